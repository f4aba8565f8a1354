/*
 * Computes the enabled, visible, checked and caption state of the editor's commands in two stages.
 * GatherNodeFacts reads the focused item, its parent and its file once into plain facts, and
 * ComputeActionStates turns those facts plus the window's globals into states without touching the
 * data model. There a baseline is laid down first, then one route is taken: special file, no item,
 * or the common file rules followed by list mode or tree mode. The helpers write into the same
 * state table and some read entries set just before, so the order of their lines and calls
 * matters.
 */
#include "tree/EditorActionState.h"

#include "data/CustomVdkFolder.h"
#include "storage/CustomVdkFile.h"
#include "storage/ExtendedFile.h"
#include "storage/VdkMainFile.h"

namespace {

using A = TEditorAction;

// Touches only Enabled, so the commands that create or import stay in the menu greyed unless
// another rule hides them.
void CreationBlock(TEditorActionStates& s)
{
    for (A a : {A::NewFolder, A::NewPhrase, A::NewRTFPhrase, A::NewHTMLPhrase, A::NewDocPhrase, A::NewBmpPhrase,
                A::NewVar, A::NewSep, A::Import})
        s[a].Enabled = false;
}

// Without uncheck a tick set earlier survives. List mode relies on this: it disables commands
// after FolderSwitches has set their ticks.
void Disable(TEditorActionStates& s, std::initializer_list<A> actions, bool uncheck = false)
{
    for (A a : actions) {
        s[a].Enabled = false;
        if (uncheck)
            s[a].Checked = false;
    }
}

void FolderSwitches(TEditorActionStates& s, const TNodeFacts& d)
{
    // For a phrase the IsFolder test turns both the switch and its tick off, so the folder flags
    // are never shown for an item that has none of its own.
    s[A::ShowInPopup].Enabled = d.CanChange && d.IsFolder && d.CanTogglePopup;
    s[A::ShowInPopup].Checked = d.IsFolder && d.FolderShowInPopup;
    s[A::Active].Enabled = d.CanChange && d.IsFolder;
    s[A::Active].Checked = d.IsFolder && d.FolderActive;
    s[A::TextAdd].Enabled = d.CanChange && d.IsFolder;
    s[A::Access].Enabled = d.IsFolder && d.CanChange;
}

void PassState(TEditorActionStates& s, const TNodeFacts& d)
{
    // A password can be set only where the item has a file, since CanConfig stays false without
    // one, and that file is writable. Visibility is left to the callers, whose rules differ.
    s[A::Pass].Enabled = !d.ReadOnly && d.CanConfig;
    s[A::Pass].CaptionText = d.PassOn ? 1931 : 1930;
}

bool NewFileItemVisible(const TEditorGlobals& g)
{
    return g.ConfigAllowed && !g.SettingsDisabled;
}

// Backups and passwords belong to the kinds whose file the program itself writes.
bool OwnWrittenKind(int kind)
{
    // A kind that the lookup does not find counts as not written here, so it gets neither the
    // backup nor the password command.
    const TStorageKind* facts = FindStorageKind(kind);
    return facts && facts->WrittenHere;
}

// Without a file of the focused item to act on (a special file, or nothing
// focused): only new files, and nothing offered that needs a file.
void FileRowsWithoutFile(TEditorActionStates& s, const TEditorGlobals& g, bool newItemVisible)
{
    s[A::NewFile].Enabled = true;
    s[A::OpenFile].Enabled = false;
    s[A::NewFileItem].Visible = newItemVisible;
    for (A a : {A::OpenFileItem, A::RestoreBackup, A::Database})
        s[a].Visible = false;
    s[A::Expert].Visible = g.ConfigAllowed;
}

void FileRows(TEditorActionStates& s, const TNodeFacts& d, const TEditorGlobals& g)
{
    s[A::NewFile].Enabled = d.FileOps;
    s[A::OpenFile].Enabled = d.FileOps;
    s[A::NewFileItem].Visible = NewFileItemVisible(g);
    // Reads the visibility given to NewFileItem one line above, so the two lines must keep this
    // order.
    s[A::OpenFileItem].Visible = d.CanDelete && s[A::NewFileItem].Visible;
    // Visibility follows the setting and the storage kind, while Enabled below follows this file's
    // state. With BackupCount 3 and no backup made yet, the row is shown but greyed.
    s[A::RestoreBackup].Visible = g.BackupCount >= 1 && OwnWrittenKind(d.StorageKind);
    s[A::RestoreBackup].Enabled = d.FileOps && !d.ReadOnly && d.HasBackups;
    s[A::Database].Visible = d.KeepsRows;
    s[A::Expert].Visible = g.ConfigAllowed && !d.TE;
}

void SpecialFileState(TEditorActionStates& s, const TNodeFacts& d, const TEditorGlobals& g)
{
    s.Popup = TTreePopupKind::SpecialFile;
    // Assigning a whole TActionState replaces all four fields in the order enabled, visible,
    // checked, caption, so nothing of the baseline or of earlier lines remains.
    s[A::ShowInPopup] = {true, true, d.FolderShowInPopup, 0};
    const bool folderWithChildren = d.IsFolder && d.ChildCount > 0;
    s[A::Export1].Enabled = folderWithChildren;
    s[A::CSV].Enabled = folderWithChildren;
    s[A::CSV].Visible = folderWithChildren;
    s[A::Export].Enabled = true;
    s[A::TextAdd].Enabled = true;
    s[A::Del].Enabled = true;
    // The right to move comes from the special file, even when an entry inside it is focused, but
    // the neighbours are those of the focused item.
    s[A::Up].Enabled = d.SpecialCanDeleteMove && d.HasPrev;
    s[A::Down].Enabled = d.SpecialCanDeleteMove && d.HasNext;
    s[A::Duplicate].Enabled = false;
    CreationBlock(s);
    Disable(s, {A::Sort, A::FindRep, A::Active, A::Access}, true);
    s[A::FolderProps].Visible = d.IsFolder && (!d.IsPhraseFile || d.HasFile);
    s[A::FloatData] = {true, true, d.ToolbarShown, 2875};
    s[A::SaveAs].Enabled = false;
    s[A::SaveAs].Visible = false;
    PassState(s, d);
    s[A::Pass].Visible = !g.SettingsDisabled;
    // The file itself is switched off, emptied on exit or exported; its entries are deleted.
    const bool itself = d.IsSpecialFile;
    s[A::Deactivate] = {true, itself, false, 0};
    // A password-protected file keeps its items, as its frame says.
    s[A::ClearOnExit] = {!d.PassOn, itself, d.SpecialClearOnExit, 0};
    s[A::ExportSpecial] = {true, itself, false, 0};
    // Takes over the Enabled value of Del, which therefore has to be set earlier in this function.
    // The entry command and the three for the file itself exclude each other through the flag
    // above.
    s[A::DeleteEntry] = {s[A::Del].Enabled, !itself, false, 0};
    FileRowsWithoutFile(s, g, NewFileItemVisible(g));
}

void NoItemState(TEditorActionStates& s, const TEditorGlobals& g)
{
    // New files need a library to go into, so the submenu is hidden when none exists, even if the
    // configuration allows it.
    FileRowsWithoutFile(s, g, g.LibraryExists && NewFileItemVisible(g));
    Disable(s, {A::Del, A::Up, A::Down, A::Duplicate, A::Export, A::FindRep, A::TextAdd, A::Pass, A::SaveAs,
                A::ShowInPopup, A::Sort, A::ExtFunctions, A::Export1, A::Access, A::Active},
            true);
    CreationBlock(s);
    for (A a : {A::FolderProps, A::SaveAs, A::Pass})
        s[a].Visible = false;
    s[A::FloatData].Enabled = false;
    s[A::FloatData].Checked = false;
}

// Runs before the list or tree rules and covers the commands that depend on the file and not on
// the way the items are shown. Neither of those later steps resets what is set here.
void CommonFileState(TEditorActionStates& s, const TNodeFacts& d, const TEditorGlobals& g)
{
    s[A::SaveAs].Enabled = d.FileOps && d.IsLocal;
    s[A::SaveAs].Visible = d.IsLocal && !g.SettingsDisabled;
    PassState(s, d);
    s[A::Pass].Visible = d.CanConfig && OwnWrittenKind(d.StorageKind) && !g.SettingsDisabled && !d.TE;
    s[A::FolderProps].Visible = d.IsFolder && (!d.IsPhraseFile || d.HasFile);
    FileRows(s, d, g);
    // A blocked file keeps what it holds: no toolbar window edits it.
    s[A::FloatData].Enabled = !d.Blocked;
    // Captions are text numbers: 2875 when the focused item is a folder, 2868 when it is not.
    s[A::FloatData].CaptionText = d.IsFolder ? 2875 : 2868;
    s[A::FloatData].Checked = d.ToolbarShown;
    s[A::FloatData].Visible = !d.TE;
}

// Moving, sorting, copying and exporting are off whatever the item allows; deletion and the folder
// switches still follow its rights.
void ListModeState(TEditorActionStates& s, const TNodeFacts& d)
{
    FolderSwitches(s, d);
    s[A::Del].Enabled = d.CanDelete;
    Disable(s, {A::Up, A::Down, A::Duplicate, A::Export, A::Export1, A::Sort, A::ExtFunctions, A::FindRep});
    CreationBlock(s);
}

void TreeModeState(TEditorActionStates& s, const TNodeFacts& d, const TEditorGlobals& g)
{
    s[A::Del].Enabled = d.CanDelete;
    // Moving is tied to CanDelete, which GatherNodeFacts derives from CanMove for ordinary items,
    // and to a neighbour on that side. The first child thus has Up disabled and Down enabled if a
    // second one exists.
    s[A::Up].Enabled = d.CanDelete && d.HasPrev;
    s[A::Down].Enabled = d.CanDelete && d.HasNext;
    s[A::Duplicate].Enabled = !d.IsPhraseFile && d.CanCopy && d.CanChangeLoose;
    FolderSwitches(s, d);
    // This branch must come after FolderSwitches, since it takes back the Active switch that was
    // just enabled. FileReadOnly holds only for the phrase file node itself; items inside such a
    // file go through the other branch and are held back by their own CanChangeLoose.
    if (d.FileReadOnly) {
        s[A::Active].Enabled = false;
        CreationBlock(s);
        // Exporting reads the file: a local library lets whoever may read it export.
        s[A::Export].Enabled = d.ChildCount > 0 && (d.CanCopy || (!g.LibraryIsNetwork && d.CanRead))
                               && g.NetworkFullyConnected && !d.TE;
        Disable(s, {A::Sort, A::ExtFunctions, A::FindRep});
    } else {
        const bool canCreate = !d.IsSpecialFile && d.CanChangeLoose;
        for (A a : {A::NewFolder, A::NewPhrase, A::NewRTFPhrase, A::NewHTMLPhrase, A::NewDocPhrase, A::NewBmpPhrase,
                    A::NewVar})
            s[a].Enabled = canCreate;
        // In a folder a separator needs at least one child already there; with a phrase focused
        // that test does not apply.
        s[A::NewSep].Enabled = d.IsFolder ? canCreate && d.ChildCount > 0 : canCreate;
        s[A::Import].Enabled = canCreate && !d.TE;
        s[A::Export].Enabled = d.IsFolder && d.ChildCount > 0 && g.NetworkFullyConnected && !d.TE;
        s[A::Sort].Enabled = d.CanSort && d.CanChangeLoose
                             && ((d.IsFolder && d.ChildCount > 1) || (!d.IsFolder && d.ParentChildCount > 1));
        s[A::ExtFunctions].Enabled = d.IsFolder && d.ChildCount > 0 && d.CanChange;
        // Only an empty folder has nothing to search; a phrase or a folder with children passes.
        s[A::FindRep].Enabled = !(d.IsFolder && d.ChildCount == 0);
    }
    // CSV narrows the export right, so it has to be computed after both branches have settled
    // Export. ExportAll lifts the folder's own export permission but not the other conditions.
    s[A::CSV].Enabled = s[A::Export].Enabled && (g.ExportAll || d.CanExport);
    s[A::CSV].Visible = s[A::CSV].Enabled;
    if (!d.IsFolder) {
        s[A::TextAdd].Enabled = false;
        s[A::Access] = {false, s[A::Access].Visible, false, 0};
    }

    // Visibility, later lines winning.
    for (A a : {A::NewDocPhrase, A::NewBmpPhrase, A::NewHTMLPhrase, A::NewVar, A::NewSep, A::Cut, A::Copy, A::Paste})
        s[a].Visible = !d.TE;
    s[A::Del].Visible = !d.IsLibraryRoot;
    s[A::Duplicate].Visible = s[A::Del].Visible;
    // Export1 is available when at least one of the two export ways is, hence its place after both
    // are final.
    s[A::Export1].Enabled = s[A::Export].Enabled || (s[A::CSV].Enabled && s[A::CSV].Visible);
    s[A::Access].Visible = d.IsFolder && d.CanWrite && !d.TE;
    s[A::Export1].Visible = d.IsFolder && d.CanWrite;
    s[A::Import].Visible = d.CanWrite;
    for (A a : {A::Cancel, A::Cut, A::Copy, A::Paste, A::Duplicate, A::FindRep})
        s[a].Visible = d.CanWrite;
    s[A::Active].Visible = s[A::Export1].Visible && !d.TE;
    s[A::ExtFunctions].Visible = d.IsFolder && !g.SimpleMode && d.CanWrite && !d.TE;
    s[A::Sort].Enabled = s[A::Sort].Enabled && d.IsFolder && d.CanWrite;
    // Built from the final visibility of Del and Export1: the command is missing on the library
    // root, on phrases and where CanWrite is false.
    s[A::ShowInPopup].Visible = s[A::Del].Visible && s[A::Export1].Visible && !d.TE;
}

} // namespace

// The order of the steps is the rule here: later assignments override earlier ones, and the two
// early returns keep the list and tree rules away from special files and from an empty focus.
TEditorActionStates ComputeActionStates(const TNodeFacts& d, const TEditorGlobals& g)
{
    TEditorActionStates s;
    // The baseline is enabled and visible, so a command that no later rule mentions stays
    // available. FolderProps, for example, is only ever hidden, never disabled.
    for (TActionState& a : s.Actions)
        a = {true, true, false, 0};
    // These belong to the special file popup and are hidden until SpecialFileState assigns them
    // anew.
    for (A a : {A::Deactivate, A::ClearOnExit, A::ExportSpecial, A::DeleteEntry})
        s[a].Visible = false;
    s[A::TextAdd].Visible = g.TextAddShown;
    s[A::Save].Enabled = g.LibraryExists && !g.AllFilesReadOnly;
    s[A::Cancel].Enabled = true;
    s[A::SelectAll].Enabled = true;
    // Cut, copy and paste follow the item the frame shows.
    const bool cutCopy = g.LastSelectedSet && !d.IsPhraseFile && g.NetworkFullyConnected;
    // Cutting also changes the place the item is taken from, so it needs the right to change on
    // top of what copying needs.
    s[A::Cut].Enabled = cutCopy && d.CanChange;
    s[A::Copy].Enabled = cutCopy;
    s[A::Paste].Enabled = g.LastSelectedSet && d.CanChange && g.ClipboardHasNodes;
    if (d.HasItem && (d.IsSpecialFile || d.InSpecialFile)) {
        SpecialFileState(s, d, g);
        return s;
    }
    s.Popup = d.TE ? TTreePopupKind::TextExpander : TTreePopupKind::Tree;
    if (!d.HasItem) {
        NoItemState(s, g);
        // The default facts have IsPhraseFile false, so with LastSelectedSet the copy rule above
        // could have come out true without an item. The three are therefore switched off here
        // again.
        s[A::Cut].Enabled = s[A::Copy].Enabled = s[A::Paste].Enabled = false;
        return s;
    }
    CommonFileState(s, d, g);
    if (g.ListMode)
        ListModeState(s, d);
    else
        TreeModeState(s, d, g);
    return s;
}

// With null data the defaults are returned, and HasItem false makes ComputeActionStates take the
// route without an item.
TNodeFacts GatherNodeFacts(TCustomVdkData* data)
{
    TNodeFacts d;
    if (!data)
        return d;
    d.HasItem = true;
    d.TE = data->IsTE();
    d.IsLibraryRoot = data->DataType() == vdkdt::MainFile;
    d.IsPhraseFile = data->IsPhraseFile();
    d.IsSpecialFile = data->DataType() == vdkdt::ExtendedFile;
    TCustomVdkFolder* parent = data->ParentData();
    // Only the direct parent is looked at, so an item two levels below a special file does not
    // count as being in it.
    d.InSpecialFile = parent && parent->DataType() == vdkdt::ExtendedFile;
    TCustomVdkFolder* folder = data->AsFolder();
    d.IsFolder = folder != nullptr;
    d.ChildCount = folder ? folder->Count() : 0;
    d.HasSubFolders = folder && folder->HasSubFolders();
    d.ParentChildCount = parent ? parent->Count() : 0;
    d.HasPrev = data->PrevData() != nullptr;
    d.HasNext = data->NextData() != nullptr;
    auto* file = vdk::FileOf(data);
    // While the file loads, saves or clears its tree, its items count as unchangeable. An item
    // without a file counts as idle.
    const bool fileIdle = !file || (!file->Loading() && !file->IsSaving() && !file->RootFolder()->IsClearing());
    d.CanChange = data->CheckCanChange(false, false) && fileIdle;
    d.CanChangeLoose = data->CheckCanChange(false, true) && fileIdle;
    d.CanMove = data->CheckCanMove();
    d.CanCopy = data->CheckCanCopy();
    d.CanSort = data->CheckCanSort();
    const bool fileIsRoot = file && file->IsLibraryRoot();
    if (d.IsLibraryRoot) {
        // A local library root keeps its file commands even when it cannot be changed, but it can
        // never be deleted.
        d.FileOps = d.CanChange || (file && file->VdkFileType() == vdkft::Local);
        d.CanDelete = false;
    } else if (d.IsPhraseFile) {
        d.FileOps = file && file->CheckCanDelete() && !d.IsSpecialFile;
        d.CanDelete = file && file->CheckCanDelete();
    } else if (fileIsRoot) {
        d.FileOps = d.CanChange || file->VdkFileType() == vdkft::Local;
        d.CanDelete = d.CanMove;
    } else if (file) {
        d.FileOps = file->CheckCanDelete() && !file->IsSpecialFile();
        d.CanDelete = d.CanMove;
    } else {
        // Without a file FileOps stays false, so no file command is enabled.
        d.CanDelete = d.CanMove;
    }
    if (file) {
        d.ReadOnly = file->IsReadOnly();
        d.CanConfig = true;
        d.CanWrite = file->CanWrite();
        d.IsLocal = file->VdkFileType() == vdkft::Local;
        d.HasFile = d.IsPhraseFile && file->HasFile();
    } else {
        // ReadOnly keeps the password command disabled, while CanWrite true keeps the editing
        // commands visible for an item without a file.
        d.ReadOnly = true;
        d.CanWrite = true;
    }
    d.FileReadOnly = d.IsPhraseFile && d.ReadOnly;
    d.CanRead = data->CheckCanRead();
    if (file) {
        d.StorageKind = file->VdkFileType();
        // Only a store already made for the file's location is asked: looking
        // at a file makes none (nor drops the one a load may be using).
        d.KeepsRows = file->StoreIfMade() && file->RowStore();
        d.Blocked = file->BlockWrite();
        // The storage kind is tested first, so the backup list is asked for only where the kind
        // can have backups.
        d.HasBackups = OwnWrittenKind(d.StorageKind) && !file->Backups().List().empty();
    }
    d.PassOn = file && file->Password().Enabled();
    // An entry of a special file takes its folder flags from that file, not from itself; other
    // folders answer for themselves, and an ordinary phrase leaves the flags false.
    TCustomVdkFolder* special = d.IsSpecialFile ? folder : (d.InSpecialFile ? parent : nullptr);
    if (TCustomVdkFolder* f = special ? special : folder) {
        d.FolderActive = f->Active();
        d.FolderShowInPopup = f->ShowInPopup();
        d.CanTogglePopup = f->CanTogglePopup();
        d.CanExport = f->CanExport();
    }
    if (special) {
        auto* specialFile = vdk::FileAt(static_cast<TCustomVdkData*>(special));
        d.SpecialCanDeleteMove = specialFile && specialFile->CheckCanDelete() && special->CheckCanMove();
        if (auto* extended = vdk::FileAt<TExtendedFile>(static_cast<TCustomVdkData*>(special)))
            d.SpecialClearOnExit = extended->ClearOnExit();
    }
    TCustomVdkFolder* toolbarFolder = folder ? folder : parent;
    d.ToolbarShown = toolbarFolder && toolbarFolder->ToolbarVisible();
    return d;
}

// Items without a file and files of other kinds count as connected, since there is no server
// content to wait for. A network file whose store has not been made yet has no status and so
// counts as not connected.
bool FileFullyConnected(TCustomVdkData* data)
{
    auto* file = vdk::FileOf(data);
    if (!file || file->VdkFileType() != vdkft::Network)
        return true;
    // Only a store already made is asked: looking at a file makes none.
    const IStoreStatus* status = file->StoreStatus();
    return status && status->FullyConnected();
}
