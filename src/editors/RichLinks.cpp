#include "editors/RichLinks.h"

#include "richtext/RichTextConvert.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>
#include <memory>
#include <vector>

namespace vdkrichlink {

namespace {

// Calls on for each run of a link, with a cursor that selects it. The runs are
// found first: a changed format may join or split the fragments.
void ForEachLink(QTextDocument& doc, const std::function<void(QTextCursor&, const QString&)>& on)
{
    struct TRun {
        int From, To;
        QString Target;
    };
    std::vector<TRun> runs;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat f = fragment.charFormat();
            if (fragment.isValid() && f.isAnchor() && !f.anchorHref().isEmpty())
                runs.push_back({fragment.position(), fragment.position() + fragment.length(), f.anchorHref()});
        }
    }
    for (const TRun& run : runs) {
        QTextCursor cursor(&doc);
        cursor.setPosition(run.From);
        cursor.setPosition(run.To, QTextCursor::KeepAnchor);
        on(cursor, run.Target);
    }
}

} // namespace

QTextCharFormat LinkFormat(const QString& target)
{
    QTextCharFormat f;
    f.setAnchor(true);
    f.setAnchorHref(target);
    f.setFontUnderline(true);
    f.setForeground(QColor(0, 0, 255));
    return f;
}

void StyleLinks(QTextDocument& doc)
{
    // Loading is no edit the user could undo.
    const bool undo = doc.isUndoRedoEnabled();
    doc.setUndoRedoEnabled(false);
    ForEachLink(doc, [](QTextCursor& cursor, const QString& target) { cursor.mergeCharFormat(LinkFormat(target)); });
    doc.setUndoRedoEnabled(undo);
}

QString LinkedRTF(const QTextDocument& doc)
{
    std::unique_ptr<QTextDocument> copy(doc.clone());
    ForEachLink(*copy, [](QTextCursor& cursor, const QString&) {
        QTextCharFormat f;
        f.setToolTip(LinkTitle.toString());
        cursor.mergeCharFormat(f);
    });
    return vdk::rtf::RichViewToRTF(*copy);
}

} // namespace vdkrichlink
