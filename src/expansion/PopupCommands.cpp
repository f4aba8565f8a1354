#include "expansion/PopupCommands.h"

#include "core/Logger.h"
#include "core/TextHelpers.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/VdkPhrase.h"
#include "platform/DesktopShell.h"

#include <QFileInfo>
#include <QMenu>

namespace vdk {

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
    r.copy = r.paste = in.isRich;
    r.copyPlain = r.pastePlain = !in.isFolder;
    if (in.isPhrase && in.hiddenMode && in.urlType >= 0 && !in.url.isEmpty()) {
        r.open = true;
        r.openCaption = Caption(2935 + in.urlType, Shortened(in.url));
        if (in.urlType == 0) {
            QString domain = in.url.mid(in.url.indexOf(QLatin1Char('@')) + 1);
            if (domain.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
                domain = domain.mid(4);
            r.openDomain = !domain.isEmpty();
            r.domainUrl = QStringLiteral("http://www.") + domain;
            r.openDomainCaption = Caption(2936, r.domainUrl);
        } else if (in.urlType == 2) {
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
    return r;
}

void TPopupCommands::PopupClick(TExMenuItem*, TCustomVdkData* node)
{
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
        in.urlType = in.url.isEmpty() ? -1 : type;
    }
    in.canChange = node->CheckCanChange(false, false);
    TCustomVdkFolder* folder = node->IsFolder() ? node->AsFolder() : node->ParentData();
    in.toolbarVisible = folder && fHost.ToolbarVisible(folder);
    fRows = DataPopupRows(in);
    fUrlType = in.urlType;
    fUrl = in.url;

    QMenu menu;
    menu.setObjectName(QStringLiteral("DataPopup"));
    const auto add = [&menu](const char* name, const QString& text, bool visible, auto slot) {
        QAction* a = menu.addAction(text, slot);
        a->setObjectName(QString::fromLatin1(name));
        a->setVisible(visible);
        return a;
    };
    add("CopyDataMenu", QStringLiteral("Copy to clipboard"), fRows.copy, [this] { CopyDataMenuClick(true); });
    add("CopyDataNoFormatMenu", QStringLiteral("Copy to clipboard without formatting"), fRows.copyPlain,
        [this] { CopyDataMenuClick(false); });
    menu.addSeparator()->setVisible(fRows.copy);
    add("DataPasteMenu", QStringLiteral("Paste"), fRows.paste, [this] { PasteDataMenuClick(false); });
    add("PasteDataNoFormatMenu", QStringLiteral("Paste without formatting"), fRows.pastePlain,
        [this] { PasteDataMenuClick(true); });
    add("OpenPhrasePathMenu", fRows.openCaption, fRows.open, [this] { OpenPhrasePathMenuClick(); });
    add("OpenPhraseDomainMenu", fRows.openDomainCaption, fRows.openDomain, [this] { OpenPhraseDomainMenuClick(); });
    add("OpenPhraseFolderMenu", fRows.openFolderCaption, fRows.openFolder, [this] { OpenPhraseFolderMenuClick(); });
    menu.addSeparator()->setVisible(fRows.placeOnDesktop);
    QAction* place = add("FloatDataMenu", fRows.placeCaption, fRows.placeOnDesktop, [this] { FloatDataMenuClick(); });
    place->setCheckable(true);
    place->setChecked(fRows.placeChecked);
    fHost.ExecMenu(menu, QPoint(x, y));
}

void TPopupCommands::CopyDataMenuClick(bool withFormat)
{
    if (auto* data = dynamic_cast<TVdkData*>(IgnoredPhrase))
        fHost.CopyPhraseToClipboard(data, withFormat);
}

void TPopupCommands::PasteDataMenuClick(bool withoutFormatting)
{
    fHost.HidePopups();
    if (auto* data = dynamic_cast<TVdkData*>(IgnoredPhrase))
        fHost.InsertPhrase(data, withoutFormatting);
}

void TPopupCommands::OpenPhrasePathMenuClick()
{
    fHost.HidePopups();
    if (!IgnoredPhrase || fUrl.isEmpty())
        return;
    switch (fUrlType) {
    case 0:
        DesktopShell().OpenUrl(QUrl(QStringLiteral("mailto:") + fUrl));
        break;
    case 1:
        DesktopShell().OpenUrl(QUrl(AddHTTPPrefix(fUrl)));
        break;
    case 2:
        DesktopShell().OpenUrl(QUrl::fromLocalFile(fUrl));
        break;
    case 3:
        DesktopShell().ShowInFileManager(fUrl);
        break;
    default:
        break;
    }
}

void TPopupCommands::OpenPhraseDomainMenuClick()
{
    fHost.HidePopups();
    if (IgnoredPhrase && !fRows.domainUrl.isEmpty())
        DesktopShell().OpenUrl(QUrl(fRows.domainUrl));
}

void TPopupCommands::OpenPhraseFolderMenuClick()
{
    fHost.HidePopups();
    if (IgnoredPhrase && !fUrl.isEmpty())
        DesktopShell().ShowInFileManager(fUrl);
}

void TPopupCommands::FloatDataMenuClick()
{
    fHost.HidePopups();
    if (!IgnoredPhrase)
        return;
    TCustomVdkFolder* folder = IgnoredPhrase->IsFolder() ? IgnoredPhrase->AsFolder() : IgnoredPhrase->ParentData();
    if (!folder)
        return;
    IgnoredPhrase = folder;
    fHost.ToggleFolderToolbar(folder);
}

} // namespace vdk
