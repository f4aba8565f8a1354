/*
 * Answers a drop target's format queries from a list fixed at construction, and its data requests
 * from content rendered on demand and kept in fContent. FormatsOf works out such a list without
 * expanding macros or stepping a counter.
 */
#include "expansion/PhraseDragData.h"

#include "data/VdkPhrase.h"
#include "data/VdkVariable.h"
#include "expansion/ClipboardUtils.h"

#include <QImage>

namespace vdk {

TPhraseDragData::TPhraseDragData(TVdkData* item, QStringList formats, TRender render)
    : fItem(item), fFormats(std::move(formats)), fRender(std::move(render))
{
}

QStringList TPhraseDragData::FormatsOf(TVdkData* item)
{
    if (dynamic_cast<TVdkVariable*>(item))
        return {QStringLiteral("text/plain")};
    auto* phrase = dynamic_cast<TVdkPhrase*>(item);
    if (!phrase)
        return {};
    QStringList formats;
    if (phrase->Metafile())
        formats << QStringLiteral("image/png");
    const bool document = phrase->ViewMode() == 4 && phrase->HasOLE();
    // Either rich form is enough to offer both, since RenderDragText derives the missing one from
    // the other.
    const bool rich = document || !phrase->RichText().isEmpty() || !phrase->HTMLText().isEmpty();
    if (rich)
        formats << ClipboardFormats().RTF;
    // A picture without rich text thus offers image/png, HTML and text/plain, but no RTF.
    if (rich || phrase->Metafile())
        formats << ClipboardFormats().HTML;
    formats << QStringLiteral("text/plain");
    return formats;
}

QStringList TPhraseDragData::formats() const
{
    return fFormats;
}

bool TPhraseDragData::hasFormat(const QString& mimeType) const
{
    return fFormats.contains(mimeType);
}

void TPhraseDragData::NodeFreed(TCustomVdkData* node)
{
    // Content already rendered can still be fetched; otherwise later requests come back empty.
    if (node == fItem)
        fItem = nullptr;
}

QVariant TPhraseDragData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (!fFormats.contains(mimeType))
        return {};
    if (!fRendered && fItem && fRender) {
        // Set before the call, so neither a request made during it nor a failed render starts
        // another.
        fRendered = true;
        fRender(fItem, fContent);
    }
    for (const TClipboardItem& item : fContent) {
        if (item.Format != mimeType)
            continue;
        if (mimeType == QLatin1String("text/plain") && type.id() == QMetaType::QString)
            return QString::fromUtf8(item.Data);
        if (mimeType == QLatin1String("image/png") && type.id() == QMetaType::QImage)
            return QImage::fromData(item.Data, "PNG");
        return item.Data;
    }
    return {};
}

} // namespace vdk
