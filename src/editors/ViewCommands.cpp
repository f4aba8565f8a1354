#include "editors/ViewCommands.h"

#include "data/CustomVdkFolder.h"
#include "editors/PhraseFrame.h"

#include <QAction>

namespace vdkview {

vdkperm::TPermLists AccessWriteLists(TAccessCommand command, const QString& user, const QString& groups)
{
    vdkperm::TPermLists lists;
    switch (command) {
    case TAccessCommand::All: lists.WU = QStringLiteral("*"); break;
    case TAccessCommand::OnlyMe: lists.WU = user; break;
    case TAccessCommand::OnlyMyGroup: lists.WG = groups; break;
    }
    return lists;
}

bool NeedForce(TAccessCommand command, const TCustomVdkFolder* folder, const QString& user, const QString& domain,
               const QString& groups, const vdkperm::TPermLists& l)
{
    if (command == TAccessCommand::All || !folder)
        return false;
    return folder->CheckNeedForcePermissions(user, domain, groups, l.RG, l.WG, l.RD, l.WD, l.RU, l.WU);
}

QString HelpKeyword(int dataType)
{
    return dataType == 5 ? QStringLiteral("var") : QStringLiteral("edit");
}

QAction* FormatItemAction(TEditorFrame* shownFrame, TFormatItem item)
{
    auto* phrase = dynamic_cast<TPhraseFrame*>(shownFrame);
    if (!phrase || shownFrame->isHidden())
        return nullptr;
    switch (item) {
    case TFormatItem::Plain: return phrase->PlainAct;
    case TFormatItem::RTF: return phrase->RTFAct;
    case TFormatItem::HTML: return phrase->HTMLAct;
    // No word processor can be hosted here, and "Image" never did anything.
    case TFormatItem::Word:
    case TFormatItem::Image: break;
    }
    return nullptr;
}

void TActionHotkeys::Enable(const QList<QAction*>& actions, bool value)
{
    if (!value) {
        fSaved.clear();
        for (QAction* a : actions) {
            fSaved.append(a->shortcut());
            a->setShortcut(QKeySequence());
        }
        return;
    }
    if (fSaved.size() < actions.size())
        return;
    for (qsizetype i = 0; i < actions.size(); ++i)
        actions[i]->setShortcut(fSaved[i]);
}

} // namespace vdkview
