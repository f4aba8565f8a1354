// Which commands of the phrase editor are enabled, visible and checked for
// the focused item: a plain function from what is known of the item and the
// window to the state of every command, so that the rules read as tables.
#pragma once

#include <QString>
#include <array>

class TCustomVdkData;

enum class TEditorAction {
    NewFolder, NewPhrase, NewRTFPhrase, NewHTMLPhrase, NewDocPhrase, NewBmpPhrase, NewVar, NewSep,
    Del, Up, Down, Duplicate, Cut, Copy, Paste,
    Active, ShowInPopup, TextAdd, Access,
    Export, Export1, CSV, Import, Sort, ExtFunctions, FindRep,
    Pass, SaveAs, FolderProps, FloatData, Save, Cancel, SelectAll,
    // The special-file popup's own: switching the special file off, its
    // "Clear on exit", its export menu and the deletion of its entries.
    Deactivate, ClearOnExit, ExportSpecial, DeleteEntry,
    // The File menu's: the New and Open rows of every storage kind, the New
    // and Open submenus, Restore backup, the Database submenu; and the
    // Expert button beside OK.
    NewFile, OpenFile, NewFileItem, OpenFileItem, RestoreBackup, Database, Expert,
    Count
};

struct TActionState {
    bool Enabled = false;
    bool Visible = true;
    bool Checked = false;
    int CaptionText = 0; // 0: the action's own caption
    bool operator==(const TActionState&) const = default;
};

// Which popup the tree offers.
enum class TTreePopupKind { Tree, SpecialFile, TextExpander };

struct TEditorActionStates {
    std::array<TActionState, size_t(TEditorAction::Count)> Actions{};
    TTreePopupKind Popup = TTreePopupKind::Tree;
    TActionState& operator[](TEditorAction a) { return Actions[size_t(a)]; }
    const TActionState& operator[](TEditorAction a) const { return Actions[size_t(a)]; }
};

// What is known of the focused item D (HasItem false: no node or no item).
struct TNodeFacts {
    bool HasItem = false;
    bool TE = false;                // a TextExpander item
    bool IsLibraryRoot = false;
    bool IsPhraseFile = false;
    bool IsSpecialFile = false;     // D is a special file
    bool InSpecialFile = false;     // D's parent is a special file
    bool IsFolder = false;
    int ChildCount = 0;
    bool HasSubFolders = false;
    int ParentChildCount = 0;
    bool HasPrev = false, HasNext = false;
    bool CanChange = false;         // CheckCanChange(false, false) and its file idle
    bool CanChangeLoose = false;    // the same ignoring a failed database lock
    bool CanMove = false, CanCopy = false, CanSort = false;
    bool FileOps = false, CanDelete = false;
    bool ReadOnly = false, CanConfig = false, CanWrite = true, IsLocal = false;
    bool FileReadOnly = false;      // D is a phrase file that is read-only
    bool FolderActive = false, FolderShowInPopup = false, CanTogglePopup = false, CanExport = false;
    bool SpecialCanDeleteMove = false; // the special file may be deleted and moved
    bool SpecialClearOnExit = false;   // the special file is emptied when the program ends
    bool PassOn = false;            // D's file asks for a password
    bool ToolbarShown = false;      // of D's folder (D itself when a folder)
    bool HasFile = false;           // a phrase file with a location
    int StorageKind = 0;            // of D's file (vdkft)
    bool KeepsRows = false;         // D's file is kept in a database
    bool HasBackups = false;        // D's file has backups in its backup folder
    bool Blocked = false;           // D's file has a block reason
    bool CanRead = false;           // D may be read
};

struct TEditorGlobals {
    bool ListMode = false;
    bool LibraryExists = true;
    bool AllFilesReadOnly = false;
    bool ExportAll = false;         // hidden mode
    bool SimpleMode = true;
    bool SettingsDisabled = false;
    bool NetworkFullyConnected = true;
    bool ClipboardHasNodes = false;
    bool LastSelectedSet = false;
    bool ConfigAllowed = true;
    int BackupCount = 0;            // backups kept per file; 0 = none
    bool LibraryIsNetwork = false;  // the library root is a phrase server file
    bool TextAddShown = true;       // the text-addition command is offered at all
};

TEditorActionStates ComputeActionStates(const TNodeFacts& d, const TEditorGlobals& g);

// The facts of an item as the data model tells them.
TNodeFacts GatherNodeFacts(TCustomVdkData* data);
// False while the item's file is on a phrase server whose content has not
// (yet) been received over the current connection.
bool FileFullyConnected(TCustomVdkData* data);
