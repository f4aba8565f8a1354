/*
 * Turns clicks on popup rows into host calls: a left click inserts or copies at once, a right
 * click builds a context menu whose slots act on the chosen item. PopupRightClick gathers facts
 * about the node into a TDataPopupInput, DataPopupRows turns them into row flags and captions, and
 * the outcome is kept in fRows, fUrlType and fUrl. The slots read those members and IgnoredPhrase
 * instead of receiving the item, so PopupRightClick has to run before them.
 */
#include "expansion/PopupCommands.h"

#include "core/Logger.h"
#include "core/TextHelpers.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/TriggerRules.h"
#include "data/VdkPhrase.h"
#include "platform/ShellLauncher.h"

#include <QFileInfo>
#include <QMenu>

namespace vdk {

// A modifier counts when it is held and not part of popupKeys, since the keys that brought up the
// popup may still be down. The single-modifier tests look at the raw held bits as well. With
// popupKeys 0x200 and held 0x600, ctrl is true and shift false; CopyFormatted is refused because
// Shift is down, and the click inserts.
TPopupClickAction PopupClickAction(bool isPhrase, TExShortcut held, TExShortcut popupKeys)
{
    if (!isPhrase)
        return TPopupClickAction::Insert;
    const bool ctrl = (held & hkCtrl) && !(popupKeys & hkCtrl);
    const bool shift = (held & hkShift) && !(popupKeys & hkShift);
    if (ctrl && shift)
        return TPopupClickAction::CopyPlain;
    if (ctrl && !(held & hkShift))
        return TPopupClickAction::CopyFormatted;
    if (shift && !(held & hkCtrl))
        return TPopupClickAction::InsertPlain;
    return TPopupClickAction::Insert;
}

namespace {

QString Shortened(const QString& text)
{
    return ShortenText(text, 80, 20, 20, QStringLiteral("/\\. "));
}

QString Caption(int number, const QString& value)
{
    QString text = Translator().TranslateStr(number);
    return text.replace(QLatin1String("%s"), value);
}

} // namespace

TDataPopupRows DataPopupRows(const TDataPopupInput& in)
{
    TDataPopupRows r;
    // A plain phrase gets just the two unformatted rows, a rich one both pairs.
    r.copy = r.paste = in.isRich;
    r.copyPlain = r.pastePlain = !in.isFolder;
    if (in.isPhrase && in.hiddenMode && in.urlType >= 0 && !in.url.isEmpty()) {
        r.open = true;
        // The address type is an offset from 2935: a file (2) takes caption 2937. The e-mail and
        // file branches below borrow 2936 and 2938, the captions of types 1 and 3, for their extra
        // row.
        r.openCaption = Caption(2935 + in.urlType, Shortened(in.url));
        if (in.urlType == 0) {
            QString domain = in.url.mid(in.url.indexOf(QLatin1Char('@')) + 1);
            if (domain.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
                domain = domain.mid(4);
            r.openDomain = !domain.isEmpty();
            r.domainUrl = QStringLiteral("http://www.") + domain;
            r.openDomainCaption = Caption(2936, r.domainUrl);
        } else if (in.urlType == 2) {
            // absolutePath drops the file name and resolves a relative path against the current
            // directory. The result feeds the caption; the click handler passes fUrl to the
            // launcher instead.
            r.folderPath = QFileInfo(in.url).absolutePath();
            r.openFolder = true;
            r.openFolderCaption = Caption(2938, Shortened(r.folderPath));
        }
    }
    if (in.canChange && !in.isTE) {
        r.placeOnDesktop = true;
        r.placeChecked = in.toolbarVisible;
        r.placeCaption = Translator().TranslateStr(in.isFolder ? 2875 : 2868);
    }
    r.edit = in.canChange;
    r.editApps = in.canChange && !in.isTE;
    r.editAppsChecked = r.editApps && in.appsEnabled;
    r.quickSearchSettings = in.configAllowed && in.quickSearchOn;
    return r;
}

TAppRuleLists AppRuleDialogLists(TAppRuleCommand command, const TAppRuleLists& item, const QString& program)
{
    // Works on a copy, so the item changes only if the dialog in AppRuleMenuClick is accepted.
    // Edit, or an empty program name, proposes the item's lists as they are.
    TAppRuleLists lists = item;
    if (program.isEmpty())
        return lists;
    if (command == TAppRuleCommand::Ignore)
        lists.Declined = vdkdata::MergeAppLists(item.Declined, program);
    else if (command == TAppRuleCommand::OnlyHere)
        lists.Allowed = vdkdata::MergeAppLists(item.Allowed, program);
    return lists;
}

void TPopupCommands::PopupClick(TExMenuItem*, TCustomVdkData* node)
{
    // A null node, or one that is no TVdkData, fails the cast and the click does nothing.
    auto* data = dynamic_cast<TVdkData*>(node);
    if (!data)
        return;
    const bool isPhrase = dynamic_cast<TVdkPhrase*>(node) != nullptr;
    switch (PopupClickAction(isPhrase, fHost.HeldModifiers(), fHost.PopupKeys())) {
    case TPopupClickAction::CopyPlain:
        fHost.CopyPhraseToClipboard(data, false);
        return;
    case TPopupClickAction::CopyFormatted:
        fHost.CopyPhraseToClipboard(data, true);
        return;
    case TPopupClickAction::InsertPlain:
        fHost.InsertPhrase(data, true);
        return;
    case TPopupClickAction::Insert:
        fHost.InsertPhrase(data, false);
        return;
    }
}

void TPopupCommands::PopupRightClick(TCustomVdkData* node, int x, int y)
{
    if (!node)
        return;
    // Set before the menu is shown, because the slots find their item here. ForgetItem clears it
    // if the node is freed meanwhile.
    IgnoredPhrase = node;
    auto* phrase = dynamic_cast<TVdkPhrase*>(node);
    TDataPopupInput in;
    in.isPhrase = phrase != nullptr;
    in.isRich = phrase && phrase->IsRichPhrase();
    in.isFolder = node->IsFolder();
    in.hiddenMode = fHost.HiddenMode();
    if (phrase) {
        TURLType type = -1;
        in.url = phrase->FindURL(type);
        // Without an address the type is forced to -1, which keeps the open rows hidden in
        // DataPopupRows.
        in.urlType = in.url.isEmpty() ? -1 : type;
    }
    in.canChange = node->CheckCanChange(false, false);
    // For a phrase the toolbar row concerns the folder it lies in, the same choice
    // FloatDataMenuClick makes.
    TCustomVdkFolder* folder = node->IsFolder() ? node->AsFolder() : node->ParentData();
    in.toolbarVisible = folder && fHost.ToolbarVisible(folder);
    if (auto* data = dynamic_cast<TVdkData*>(node))
        in.appsEnabled = data->AppsEnabled();
    in.configAllowed = fHost.ConfigAllowed();
    in.quickSearchOn = fHost.QuickSearchOn();
    fRows = DataPopupRows(in);
    fUrlType = in.urlType;
    fUrl = in.url;

    QMenu menu;
    menu.setObjectName(QStringLiteral("DataPopup"));
    const auto caption = [](int number) { return Translator().TranslateStr(number); };
    // Hidden rows are added too, so the actions and their order stay the same for any item and
    // only visibility differs.
    const auto add = [&menu](const char* name, const QString& text, bool visible, auto slot) {
        QAction* a = menu.addAction(text, slot);
        a->setObjectName(QString::fromLatin1(name));
        a->setVisible(visible);
        return a;
    };
    add("EditDataMenu", caption(5900), fRows.edit, [this] { EditDataMenuClick(); });
    menu.addSeparator()->setVisible(fRows.edit);
    add("CopyDataMenu", caption(5901), fRows.copy, [this] { CopyDataMenuClick(true); });
    add("CopyDataNoFormatMenu", caption(5902), fRows.copyPlain,
        [this] { CopyDataMenuClick(false); });
    menu.addSeparator()->setVisible(fRows.copy);
    add("DataPasteMenu", caption(5903), fRows.paste, [this] { PasteDataMenuClick(false); });
    add("PasteDataNoFormatMenu", caption(5904), fRows.pastePlain,
        [this] { PasteDataMenuClick(true); });
    add("OpenPhrasePathMenu", fRows.openCaption, fRows.open, [this] { OpenPhrasePathMenuClick(); });
    add("OpenPhraseDomainMenu", fRows.openDomainCaption, fRows.openDomain, [this] { OpenPhraseDomainMenuClick(); });
    add("OpenPhraseFolderMenu", fRows.openFolderCaption, fRows.openFolder, [this] { OpenPhraseFolderMenuClick(); });
    menu.addSeparator()->setVisible(fRows.editApps);
    add("IgnoreDataAppMenu", caption(5905), fRows.ignoreApp,
        [this] { NoPhraseInAppMenuClick(); });
    add("OnlyDataAppMenu", caption(5906), fRows.onlyApp,
        [this] { OnlyDataAppMenuClick(); });
    QAction* apps = add("EditDataAppsMenu", caption(5907), fRows.editApps,
                        [this] { EditDataAppsMenuClick(); });
    apps->setCheckable(true);
    apps->setChecked(fRows.editAppsChecked);
    menu.addSeparator()->setVisible(fRows.placeOnDesktop);
    QAction* place = add("FloatDataMenu", fRows.placeCaption, fRows.placeOnDesktop, [this] { FloatDataMenuClick(); });
    place->setCheckable(true);
    place->setChecked(fRows.placeChecked);
    menu.addSeparator()->setVisible(fRows.quickSearchSettings);
    add("QSOptsMenu", caption(5908), fRows.quickSearchSettings, [this] { QSOptsMenuClick(); });
    // The menu is a local object, so the host must be finished with it when ExecMenu returns.
    fHost.ExecMenu(menu, QPoint(x, y));
}

void TPopupCommands::CopyDataMenuClick(bool withFormat)
{
    // The cast of a null IgnoredPhrase gives null, so a forgotten item is not copied. Unlike
    // pasting and opening, copying does not hide the popups.
    if (auto* data = dynamic_cast<TVdkData*>(IgnoredPhrase))
        fHost.CopyPhraseToClipboard(data, withFormat);
}

void TPopupCommands::PasteDataMenuClick(bool withoutFormatting)
{
    // The item is looked up after the popups are hidden, so a node forgotten while they close is
    // not used.
    fHost.HidePopups();
    if (auto* data = dynamic_cast<TVdkData*>(IgnoredPhrase))
        fHost.InsertPhrase(data, withoutFormatting);
}

namespace {

void Open(const QString& target)
{
    // Without a launcher the request is dropped silently.
    if (TShellLauncher* launcher = ShellLauncher())
        launcher->OpenDocument(target);
}

void ShowInFolder(const QString& path)
{
    if (TShellLauncher* launcher = ShellLauncher())
        launcher->ShowInFolder(path);
}

} // namespace

void TPopupCommands::OpenPhrasePathMenuClick()
{
    fHost.HidePopups();
    if (!IgnoredPhrase || fUrl.isEmpty())
        return;
    // An e-mail address needs the mailto: scheme to be opened as a message, while a folder goes
    // through ShowInFolder. Any other type does nothing.
    switch (fUrlType) {
    case 0:
        Open(QStringLiteral("mailto:") + fUrl);
        break;
    case 1:
        Open(AddHTTPPrefix(fUrl));
        break;
    case 2:
        Open(fUrl);
        break;
    case 3:
        ShowInFolder(fUrl);
        break;
    default:
        break;
    }
}

void TPopupCommands::OpenPhraseDomainMenuClick()
{
    fHost.HidePopups();
    if (IgnoredPhrase && !fRows.domainUrl.isEmpty())
        Open(fRows.domainUrl);
}

void TPopupCommands::OpenPhraseFolderMenuClick()
{
    fHost.HidePopups();
    if (IgnoredPhrase && !fUrl.isEmpty())
        ShowInFolder(fUrl);
}

void TPopupCommands::EditDataMenuClick()
{
    fHost.HidePopups();
    if (IgnoredPhrase)
        fHost.EditItem(IgnoredPhrase);
}

void TPopupCommands::QSOptsMenuClick()
{
    fHost.HidePopups();
    fHost.OpenQuickSearchSettings();
}

void TPopupCommands::AppRuleMenuClick(TAppRuleCommand command)
{
    fHost.HidePopups();
    auto* item = dynamic_cast<TVdkData*>(IgnoredPhrase);
    if (!item)
        return;
    QString program, caption;
    fHost.TargetProgram(program, caption);
    const TAppRuleLists lists = AppRuleDialogLists(command, {item->AllowedApps(), item->DeclinedApps()}, program);
    QString allowed = lists.Allowed, declined = lists.Declined;
    const bool edit = command == TAppRuleCommand::Edit;
    // The dialog gets local copies of the lists, and a false return leaves the item untouched. The
    // window caption is passed for Edit alone.
    if (!fHost.EditAppLists(allowed, declined, program, edit ? caption : QString(),
                            command != TAppRuleCommand::Ignore))
        return;
    item->SetAllowedApps(allowed);
    item->SetDeclinedApps(declined);
    // The switch follows the content, whatever it was before: one non-empty list turns the rules
    // on, emptying both turns them off. The host is told last, when all three values are in place.
    item->SetAppsEnabled(!allowed.isEmpty() || !declined.isEmpty());
    fHost.AppRulesChanged(item);
}

void TPopupCommands::FloatDataMenuClick()
{
    fHost.HidePopups();
    if (!IgnoredPhrase)
        return;
    TCustomVdkFolder* folder = IgnoredPhrase->IsFolder() ? IgnoredPhrase->AsFolder() : IgnoredPhrase->ParentData();
    if (!folder)
        return;
    // The folder replaces the clicked phrase as the remembered item. A node without a parent
    // folder has already returned above.
    IgnoredPhrase = folder;
    fHost.ToggleFolderToolbar(folder);
}

} // namespace vdk
