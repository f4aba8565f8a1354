// The main window's commands on one phrase file or folder as a whole: its
// password and its properties (location, size, dates, counts, write state and,
// in the hidden mode, the import instructions). Each asks through the dialog
// service and reports its outcome in a message box.
#pragma once

#include <QString>
#include <functional>

class TCustomVdkData;
class TCustomVdkFile;
class THiddenDlg;

class TFileCommands {
public:
    // The program runs in its hidden mode ("-hidden"); unset: it does not.
    std::function<bool()> HiddenMode;
    // The item commands' state after a change.
    std::function<void()> UpdateFocusedNodeActions;
    // Shows a path selected in the desktop's file manager; unset: nothing happens.
    std::function<void(const QString& path)> ShowInFolder;

    // "Password protection" of the selected item's phrase file: a password
    // that is set is removed once the user gives it; otherwise the password
    // dialog sets one.
    void PassActExecute(TCustomVdkData* selected);
    // "Properties" of a folder or phrase file; nothing for other items.
    void FolderPropsActExecute(TCustomVdkData* selected);

    // The dialog as the properties command fills it for the item (tests read it).
    void FillProperties(THiddenDlg& dlg, TCustomVdkData* item, bool hidden) const;
    // OK in the hidden mode: the import instructions go back to the item.
    static void StoreHiddenOptions(const THiddenDlg& dlg, TCustomVdkData* item);
};

// The phrase file the item belongs to (the item itself when it is one); nullptr for none.
TCustomVdkFile* PhraseFileOf(TCustomVdkData* item);
