// What a phrase or counter dragged out of a popup offers another program. The
// content is made when the target first asks for it, once per drag however
// often it asks (a counter advances once), and not at all for a drag that is
// cancelled or whose item is freed meanwhile.
#pragma once

#include "data/DataObserver.h"
#include "platform/Clipboard.h"

#include <QMimeData>
#include <functional>

class TVdkData;

namespace vdk {

class TPhraseDragData : public QMimeData, public TDataObserver {
public:
    using TRender = std::function<bool(TVdkData* item, TClipboardContent& content)>;
    // formats: what the item can give, known before its content is made.
    TPhraseDragData(TVdkData* item, QStringList formats, TRender render);

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;
    void NodeFreed(TCustomVdkData* node) override;

    // The formats a phrase or counter offers; empty for any other item.
    static QStringList FormatsOf(TVdkData* item);

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    TVdkData* fItem;
    QStringList fFormats;
    TRender fRender;
    mutable bool fRendered = false;
    mutable TClipboardContent fContent;
};

} // namespace vdk
