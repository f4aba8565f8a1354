// What a click on a phrase in a phrase popup (the popup at the cursor, the tray
// menu, a floating toolbar) does, and the context menu of a popup row: copy,
// paste with or without formatting, open the address the phrase holds, place a
// folder on the desktop.
#pragma once

#include "core/HotkeyCode.h"

#include <QPoint>
#include <QString>
#include <memory>

class QMenu;
class TCustomVdkData;
class TCustomVdkFolder;
class TExMenuItem;
class TVdkData;

namespace vdk {

// A left click with modifiers: insert, insert without formatting, or copy.
enum class TPopupClickAction { Insert, InsertPlain, CopyFormatted, CopyPlain };
// held and popupKeys hold the modifier bits 0x200 Shift, 0x400 Ctrl (of the
// popup modifier and the execute key); a modifier that belongs to them does not copy.
TPopupClickAction PopupClickAction(bool isPhrase, TExShortcut held, TExShortcut popupKeys);

// The context menu's rows for one item.
struct TDataPopupInput {
    bool isPhrase = false, isRich = false, isFolder = false, isTE = false;
    bool hiddenMode = false;
    int urlType = -1; // -1 no address, 0 e-mail, 1 web, 2 file, 3 folder
    QString url;
    bool canChange = false;
    bool toolbarVisible = false;
};
struct TDataPopupRows {
    bool copy = false, copyPlain = false, paste = false, pastePlain = false;
    bool open = false, openDomain = false, openFolder = false;
    bool placeOnDesktop = false, placeChecked = false;
    QString openCaption, openDomainCaption, openFolderCaption, placeCaption;
    QString domainUrl;   // the web address of an e-mail address's domain
    QString folderPath;  // the folder of a file path
};
TDataPopupRows DataPopupRows(const TDataPopupInput& in);

// What the commands need of the program around them.
class IPopupCommandsHost {
public:
    virtual ~IPopupCommandsHost() = default;
    virtual void CopyPhraseToClipboard(TVdkData* item, bool withFormat) = 0;
    // Inserts into the window that was in front of the popup.
    virtual void InsertPhrase(TVdkData* item, bool withoutFormatting) = 0;
    virtual void HidePopups() = 0;
    virtual bool HiddenMode() const = 0;
    // The popup modifier and the execute key as modifier bits.
    virtual TExShortcut PopupKeys() const = 0;
    virtual TExShortcut HeldModifiers() const = 0;
    virtual bool ToolbarVisible(TCustomVdkFolder* folder) const = 0;
    // Opens the folder as a toolbar at the next free place, or closes it.
    virtual void ToggleFolderToolbar(TCustomVdkFolder* folder) = 0;
    // Shows the context menu at a screen point (tests replace it).
    virtual void ExecMenu(QMenu& menu, const QPoint& at) = 0;
};

class TPopupCommands {
public:
    explicit TPopupCommands(IPopupCommandsHost& host) : fHost(host) {}

    // The library root's popup-click event.
    void PopupClick(TExMenuItem* item, TCustomVdkData* node);
    // The popup right-click event: the row's context menu.
    void PopupRightClick(TCustomVdkData* node, int x, int y);
    // The item the context menu was opened for (IgnoredPhrase).
    TCustomVdkData* IgnoredPhrase = nullptr;
    // A freed node is forgotten.
    void ForgetItem(TCustomVdkData* node)
    {
        if (IgnoredPhrase == node)
            IgnoredPhrase = nullptr;
    }

    void CopyDataMenuClick(bool withFormat);
    void PasteDataMenuClick(bool withoutFormatting);
    void OpenPhrasePathMenuClick();
    void OpenPhraseDomainMenuClick();
    void OpenPhraseFolderMenuClick();
    void FloatDataMenuClick();

private:
    IPopupCommandsHost& fHost;
    TDataPopupRows fRows;
    int fUrlType = -1;
    QString fUrl;
};

} // namespace vdk
