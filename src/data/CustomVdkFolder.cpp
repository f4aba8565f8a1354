/*
 * Holds the children of a folder in the phrase tree and keeps what depends on them in step:
 * positions, counts of nodes below, nesting levels, rights, inherited settings, rows, menus and
 * the XML form. Nodes enter through LinkAt and go out through UnlinkAt, which carry the counts up
 * the ancestors. While a file loads or a subtree is taken apart, those counts are left alone, and
 * RecountTree sets them afterwards for a loaded file. Loading goes from OnTag, which makes a child
 * and hands the element over to it, to OnDataTag, which fills fields. Changes to a whole subtree
 * run on explicit stacks, parents before children.
 */
#include "data/CustomVdkFolder.h"

#include "controls/ExMenuItem.h"
#include "core/PhraseXMLWriter.h"
#include "core/TextHelpers.h"
#include "core/Translator.h"
#include "data/DataFactory.h"
#include "data/DataSettings.h"
#include "data/FolderWalk.h"
#include "data/NodeReader.h"
#include "data/NodeRowListener.h"
#include "data/PhraseFileSide.h"
#include "data/RootServices.h"
#include "data/TextDecode.h"
#include "data/TriggerRules.h"

#include <QIODevice>

#include <algorithm>
#include <vector>

namespace {

// Goes through a folder and its subfolders depth first, in the order of the
// recursive walk it stands for, on a stack of its own instead of the call
// stack, so that a tree of any depth is safe: enter(folder, parent) before a
// folder's children (parent: null for the first; false: not into it, and no
// leave), visit(folder, child) for each child in turn, which names the
// subfolder to enter next, if any, and leave(folder) after its children.
template <typename TEnter, typename TVisit, typename TLeave>
void WalkFolders(TCustomVdkFolder* top, TEnter enter, TVisit visit, TLeave leave)
{
    // When the first folder is declined, nothing is visited and leave is not called for it either,
    // so a setter whose value is already in place ends here without a trace.
    if (!enter(top, static_cast<TCustomVdkFolder*>(nullptr)))
        return;
    struct TFrame {
        TCustomVdkFolder* folder;
        int next;
    };
    // One frame for each folder on the way down, with the index of the child to visit next. The
    // vector grows with the depth of the tree, on the heap.
    std::vector<TFrame> stack{{top, 0}};
    while (!stack.empty()) {
        TCustomVdkFolder* folder = stack.back().folder;
        if (stack.back().next >= folder->Count()) {
            // The frame goes before leave runs. The folder pointer was copied out of it above, so
            // leave still gets the right folder.
            stack.pop_back();
            leave(folder);
            continue;
        }
        // The index moves on before visit and before the push below, since push_back may relocate
        // the frames. Count() is asked again each round, so the loop follows the list as it
        // stands.
        TCustomVdkData* child = folder->Child(stack.back().next++);
        TCustomVdkFolder* sub = visit(folder, child);
        if (sub && enter(sub, folder))
            stack.push_back({sub, 0});
    }
}

// Only the subfolders, each as its parent hands it on.
TCustomVdkFolder* SubfolderOf(TCustomVdkFolder*, TCustomVdkData* child)
{
    return child->AsFolder();
}

void Nothing(TCustomVdkFolder*) {}

} // namespace

// The level comes from the parent: under a folder of level 2 this one gets 3, and without a parent
// it is 0. A later move does not come back here; SetParentLinks calls UpdateLevel for that.
TCustomVdkFolder::TCustomVdkFolder(TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkData* pFile,
                                   TCustomVdkFolder* pData, const QString& nDesc, const QString& nOwner)
    : TVdkData(dataType, pMain, pFile, pData, nDesc, nOwner),
      fPermissions(std::make_unique<TVdkPermissions>(nOwner)),
      fLevel(pData ? pData->Level() + 1 : 0)
{
}

TCustomVdkFolder::~TCustomVdkFolder()
{
    // Reached only through Free, which emptied the list; this guards a direct delete.
    for (TCustomVdkData* child : std::as_const(fChildren))
        TCustomVdkData::Free(child);
}

// Empties the subtree and undoes what the folder entered elsewhere, while the object is still
// whole. Take A holding B, and B holding a phrase p: the path grows to A, B; p is deleted from B;
// B, now empty, leaves the path and is deleted from A; then A's own base part runs.
void TCustomVdkFolder::BeforeDestroy()
{
    // The flag stays set once the work has begun, so a second call returns here and nothing is
    // undone twice.
    if (isDestroying)
        return;
    isDestroying = true;
    fIsClearing = true;
    // The rows go while the child list is still full, because DeleteTreeNode finds the rows below
    // through that list.
    DeleteTreeNode();
    // Deepest first along a path of our own, so that no folder's end calls
    // another's: a tree can be nested deeper than the call stack goes. The
    // folders on the path are going too, so their counts, marks and toolbars
    // are left as they are; this folder's parent takes its whole count off.
    fTakingApart = true;
    std::vector<TCustomVdkFolder*> path{this};
    while (!path.empty()) {
        TCustomVdkFolder* folder = path.back();
        if (folder->fChildren.isEmpty()) {
            path.pop_back();
            // After the pop the back of the path is the emptied folder's parent, which deletes it.
            // The folder pointer is dead from here on, hence the continue. DoDeleteChild calls the
            // emptied folder's own BeforeDestroy, whose loop then finds no children and ends at
            // once.
            if (!path.empty())
                path.back()->DoDeleteChild(folder);
            continue;
        }
        // Taking the last child each time leaves no siblings behind it to renumber, so a wide
        // folder is emptied without shifting its list at every step.
        TCustomVdkData* last = folder->fChildren.last();
        TCustomVdkFolder* sub = last->AsFolder();
        if (sub && !sub->fChildren.isEmpty() && !sub->fTakingApart) {
            sub->fTakingApart = true;
            path.push_back(sub);
            continue;
        }
        folder->DoDeleteChild(last);
    }
    fTakingApart = false;
    fIsClearing = false;
    TVdkData::BeforeDestroy();
}

// Takes constant time by trusting Position and then proving it: the slot it names must hold this
// very node. A parent link alone is not enough. A child just made by CreateChild has this folder
// as parent but is not listed; with Position 0 it meets another node in slot 0, and the answer is
// -1.
int TCustomVdkFolder::IndexOf(const TCustomVdkData* child) const
{
    if (!child || child->ParentData() != this || Child(child->Position) != child)
        return -1;
    return child->Position;
}

// The counts climb the ancestors in a loop: a tree can be nested deeper than
// the stack could follow.
void TCustomVdkFolder::IncTotalCount(int n)
{
    // n may be negative, as DecTotalCount passes it. Each ancestor is told by TotalCountChanged
    // right after its own number changed, the nearest first.
    for (TCustomVdkFolder* f = this; f; f = f->fParentData) {
        f->fTotalCount += n;
        f->TotalCountChanged();
    }
}

void TCustomVdkFolder::DecTotalCount(int n)
{
    IncTotalCount(-n);
}

// The same climb for the number of folders below, held at zero: a count of 2 lowered by 3 becomes
// 0, not -1.
void TCustomVdkFolder::IncFolderCount(int n)
{
    for (TCustomVdkFolder* f = this; f; f = f->fParentData)
        f->fFolderCount = std::max(0, f->fFolderCount + n);
}

void TCustomVdkFolder::DecFolderCount(int n)
{
    // The assertion looks at this folder's count and works in debug builds; in a release build the
    // floor in IncFolderCount is what remains.
    Q_ASSERT(fFolderCount >= n);
    IncFolderCount(-n);
}

// A folder that belongs to no file counts at once, since nobody would recount it at the end of a
// load.
bool TCustomVdkFolder::CountsDeferred() const
{
    const TPhraseFileSide* file = FileSide();
    return file && file->Loading();
}

// Sets the counts of the whole subtree from the child lists themselves, whatever the fields held
// before, and passes the difference on to the ancestors. It makes up for the counting that LinkAt
// and UnlinkAt leave out during a load.
void TCustomVdkFolder::RecountTree()
{
    // The old numbers are kept because the ancestors already include them: if this folder goes
    // from 4 to 6, they must rise by 2, not by 6.
    const int oldTotal = fTotalCount;
    const int oldFolders = fFolderCount;
    // Children before parents, with a stack of our own.
    std::vector<std::pair<TCustomVdkFolder*, int>> stack{{this, 0}};
    while (!stack.empty()) {
        // These names refer into the vector, and emplace_back may move its elements. That is why
        // the index is raised before the push and neither name is used between the push and the
        // next round.
        auto& [folder, next] = stack.back();
        if (next < folder->Count()) {
            TCustomVdkFolder* sub = folder->Child(next++)->AsFolder();
            if (sub)
                stack.emplace_back(sub, 0);
            continue;
        }
        // Every subfolder was finished before this point, so its counts can be added as they are.
        // Two phrases and one subfolder holding three phrases give total 3 + 3 = 6 and folders 1 +
        // 0 = 1.
        int total = 0;
        int folders = 0;
        for (TCustomVdkData* child : folder->fChildren) {
            ++total;
            if (TCustomVdkFolder* sub = child->AsFolder()) {
                ++folders;
                total += sub->fTotalCount;
                folders += sub->fFolderCount;
            }
        }
        folder->fTotalCount = total;
        folder->fFolderCount = folders;
        if (folder->showToolbar)
            folder->needUpdate = true;
        stack.pop_back();
    }
    TotalCountChanged();
    if (fParentData) {
        fParentData->IncTotalCount(fTotalCount - oldTotal);
        fParentData->IncFolderCount(fFolderCount - oldFolders);
        fParentData->RefreshToolbars();
    }
}

// Moves all children of a detached folder to the end of this one and makes them full members of
// this tree. The nodes themselves are not copied, so ownership passes here. This folder's own
// counts are not raised; RecountTree brings them up to date.
void TCustomVdkFolder::JoinDetachedChildren(TCustomVdkFolder& from)
{
    TCustomVdkData* file = IsPhraseFile() ? this : fParentFile;
    // Remembers where the newcomers begin. The walk below starts at this index, so children that
    // were here before are not registered or given rows a second time.
    const int first = int(fChildren.size());
    for (TCustomVdkData* child : std::as_const(from.fChildren)) {
        child->fParentData = this;
        child->Position = int(fChildren.size());
        fChildren.append(child);
    }
    // Without this both folders would list the same nodes, and the end of the emptied one would
    // free what this one now holds.
    from.fChildren.clear();
    from.fTotalCount = from.fFolderCount = 0;
    const auto join = [&](TCustomVdkData* node) {
        node->fParentMainFile = fParentMainFile;
        node->fRoot = fRoot;
        // Nodes that named the detached folder as their file now name this tree's file. A node
        // inside a nested phrase file names that file instead and keeps it.
        if (node->fParentFile == &from)
            node->fParentFile = file;
        node->fHasTreeNode = false;
        // An id of -1 means that none has been taken yet, so there is nothing to register. Phrase
        // files are passed over as well.
        if (node->fID >= 0 && !node->IsPhraseFile())
            if (TPhraseFileSide* side = node->FileSide())
                side->RegisterID(node->fID, node);
        // Its own row only: the walk reaches every node below, parents first,
        // where a folder's own walk would visit its whole subtree at each level.
        node->TCustomVdkData::CreateTreeNode();
        if (auto* data = dynamic_cast<TVdkData*>(node)) {
            data->UpdateHotkey();
            data->UpdateAutotext();
        }
    };
    // Parents before children and in document order, as a parse makes them:
    // a row goes in after its parent's, a trigger sees its folder's rights and
    // switches, and the registries list equal keys in the order of the file.
    std::vector<std::pair<TCustomVdkFolder*, int>> stack{{this, first}};
    while (!stack.empty()) {
        auto& [folder, next] = stack.back();
        if (next >= folder->Count()) {
            stack.pop_back();
            continue;
        }
        TCustomVdkData* node = folder->Child(next++);
        join(node);
        if (TCustomVdkFolder* sub = node->AsFolder())
            stack.emplace_back(sub, 0);
    }
}

// Restores the rule that a node's Position is its index in this list, from the given index on.
// IndexOf, and with it every insertion and removal, depends on this.
void TCustomVdkFolder::RenumberFrom(int index)
{
    for (int i = index; i < fChildren.size(); ++i)
        fChildren[i]->Position = i;
}

// Puts the node into the list and raises the counts, nothing more: Position and the parent links
// are the caller's part. Add sets Position itself, while the insert methods go on to
// SetParentLinks. For a folder holding 3 nodes, one of them a folder, the total rises by 4 and the
// folder count by 2.
void TCustomVdkFolder::LinkAt(int index, TCustomVdkData* Data)
{
    fChildren.insert(index, Data);
    // A loading file counts its tree once when it is complete (RecountTree).
    if (CountsDeferred())
        return;
    if (TCustomVdkFolder* f = Data->AsFolder()) {
        IncFolderCount(f->FolderCount() + 1);
        IncTotalCount(f->TotalCount() + 1);
    } else {
        IncTotalCount(1);
    }
}

// Takes the node out of the list and hands it to the caller, who then either deletes it or passes
// it on. The node keeps its parent link.
void TCustomVdkFolder::UnlinkAt(int index)
{
    TCustomVdkData* Data = fChildren.takeAt(index);
    // Renumbering comes before the early return below: counts can wait for a load to end, but a
    // wrong Position would make IndexOf miss the siblings at once.
    RenumberFrom(index);
    if (CountsDeferred() || fTakingApart)
        return;
    if (TCustomVdkFolder* f = Data->AsFolder()) {
        DecFolderCount(f->FolderCount() + 1);
        DecTotalCount(f->TotalCount() + 1);
    } else {
        DecTotalCount(1);
    }
}

// Makes a node that knows its parent, file and root but is not yet in the child list; it stays the
// caller's until LinkAt. The result is null for a kind that CreateData does not build.
TCustomVdkData* TCustomVdkFolder::CreateChild(TVdkDataType dType, const QString& nDesc, const QString& nOwner)
{
    // A phrase file is itself the file of its children, while its own parent link may lead on to a
    // library.
    TCustomVdkData* file = IsPhraseFile() ? this : fParentFile;
    TCustomVdkData* child = vdkdata::CreateData(dType, fParentMainFile, file, this, nDesc, nOwner);
    // The flag is set directly instead of through SetShowInsertMenu, which would walk a subtree
    // and test rights for a folder that has just been made.
    if (TCustomVdkFolder* f = child ? child->AsFolder() : nullptr)
        f->fShowInsertMenu = fShowInsertMenu;
    return child;
}

bool TCustomVdkFolder::LoadingOrClearing() const
{
    const TPhraseFileSide* file = FileSide();
    return file && (file->Loading() || fParentFile->IsClearing());
}

// Appends a new child without testing any right, which is what a load needs. With IsNew the child
// takes this folder's settings; a load passes false, so that a node's own elements decide them. An
// empty owner becomes the current user's name when there is a root.
TCustomVdkData* TCustomVdkFolder::Add(TVdkDataType dType, const QString& nDesc, const QString& nOwner, bool IsNew)
{
    const QString owner = nOwner.isEmpty() && fRoot ? fRoot->UserName() : nOwner;
    TCustomVdkData* child = CreateChild(dType, nDesc, owner);
    if (!child)
        return nullptr;
    LinkAt(Count(), child);
    // Set before the row is made and before anything asks IndexOf, which would not find the child
    // under a stale Position.
    child->Position = Count() - 1;
    child->CreateTreeNode();
    if (IsNew)
        InheritToChild(child, true, true);
    RefreshToolbars();
    DoModified();
    return child;
}

// Links an existing, unlisted node behind Prev, or as the first child when Prev is null. It
// refuses a null node, a folder that may not be changed (except for an extended file), a Prev from
// elsewhere, a node put into itself or below itself, which would close a ring, and a node still
// listed by its parent, which must be taken out with Remove first. After a refusal the node is
// still the caller's.
bool TCustomVdkFolder::InsertAfter(TCustomVdkData* Prev, TCustomVdkData* Data, bool IsNew)
{
    if (!Data || (!CheckCanChange(false, true) && Data->DataType() != vdkdt::ExtendedFile)
        || (Prev && IndexOf(Prev) < 0) || Data == this || IsChildOf(Data)
        || (Data->ParentData() && Data->ParentData()->IndexOf(Data) >= 0))
        return false;
    // With Prev at position 2 the node goes to index 3. Once LinkAt has shifted the rest,
    // Child(index + 1) below is the node that stood at 3 before, the following neighbour.
    const int index = Prev ? Prev->Position + 1 : 0;
    LinkAt(index, Data);
    if (TCustomVdkFolder* f = Data->AsFolder())
        f->SetShowInsertMenu(fShowInsertMenu);
    // A node that is moved rather than new takes the rights and the export switch here, but keeps
    // its own autotext options and application lists.
    InheritToChild(Data, IsNew, IsNew);
    TCustomVdkData* file = IsPhraseFile() ? this : fParentFile;
    Data->SetParentLinks(Prev, Child(index + 1), this, file, true, !vdkdata::DataFlags().Importing,
                         fAddMode == TAddMode::amInsert);
    Data->CreateTreeNode();
    if (TCustomVdkFolder* f = Data->AsFolder())
        f->NoticeContentChanged();
    else if (auto* d = dynamic_cast<TVdkData*>(Data)) {
        // The triggers are registered again after the parent links are set, because the folder's
        // rights and switches decide whether they are in force.
        d->UpdateHotkey();
        d->UpdateAutotext();
    }
    RefreshToolbars();
    DoModified();
    return true;
}

// The counterpart of InsertAfter, with the same refusals and the same ownership. A null Next
// appends at the end instead of putting the node first.
bool TCustomVdkFolder::InsertBefore(TCustomVdkData* Next, TCustomVdkData* Data, bool IsNew)
{
    if (!Data || (!CheckCanChange(false, true) && Data->DataType() != vdkdt::ExtendedFile)
        || (Next && IndexOf(Next) < 0) || Data == this || IsChildOf(Data)
        || (Data->ParentData() && Data->ParentData()->IndexOf(Data) >= 0))
        return false;
    // With Next at position 2 the node takes index 2 and Next moves to 3, so Child(index - 1)
    // below is the node at 1, which did not move.
    const int index = Next ? Next->Position : Count();
    LinkAt(index, Data);
    if (TCustomVdkFolder* f = Data->AsFolder())
        f->SetShowInsertMenu(fShowInsertMenu);
    InheritToChild(Data, IsNew, IsNew);
    TCustomVdkData* file = IsPhraseFile() ? this : fParentFile;
    Data->SetParentLinks(Child(index - 1), Next, this, file, true, !vdkdata::DataFlags().Importing,
                         fAddMode == TAddMode::amInsert);
    Data->CreateTreeNode();
    if (!Data->IsFolder())
        if (auto* d = dynamic_cast<TVdkData*>(Data)) {
            d->UpdateHotkey();
            d->UpdateAutotext();
        }
    RefreshToolbars();
    DoModified();
    return true;
}

// Makes a node and links it on one side of Neighbour; the result is null when either step fails.
// CheckAccess false leaves out the early test alone: InsertAfter and InsertBefore test the right
// to change in any case.
TCustomVdkData* TCustomVdkFolder::InsertNewBeside(TCustomVdkData* Neighbour, bool Before, TVdkDataType dType,
                                                  const QString& nDesc, const QString& nOwner, bool CheckAccess)
{
    if (CheckAccess && dType != vdkdt::ExtendedFile && !CheckCanChange(false, true))
        return nullptr;
    TCustomVdkData* child = CreateChild(dType, nDesc, nOwner);
    if (!child)
        return nullptr;
    // A new folder starts as its parent is set up, but with its own description and without
    // autotext or hotkey. During an import the parent's properties are not taken.
    if (dType == vdkdt::Folder) {
        auto* f = static_cast<TCustomVdkFolder*>(child);
        if (!vdkdata::DataFlags().Importing)
            f->AssignFolderProps(this);
        f->SetDescription(nDesc);
        f->SetAutotext(QString());
        f->SetHotkey(0);
    }
    const bool linked = Before ? InsertBefore(Neighbour, child, true) : InsertAfter(Neighbour, child, true);
    // A refused insertion leaves the child unlisted and owned here, so it has to be freed or it
    // would leak.
    if (!linked) {
        TCustomVdkData::Free(child);
        return nullptr;
    }
    return child;
}

// Without a Prev the new node becomes the first child.
TCustomVdkData* TCustomVdkFolder::InsertNew(TCustomVdkData* Prev, TVdkDataType dType, const QString& nDesc,
                                            const QString& nOwner, bool CheckAccess)
{
    return InsertNewBeside(Prev, false, dType, nDesc, nOwner, CheckAccess);
}

// Without a Next the new node becomes the last child.
TCustomVdkData* TCustomVdkFolder::InsertNewBefore(TCustomVdkData* Next, TVdkDataType dType, const QString& nDesc,
                                                  const QString& nOwner, bool CheckAccess)
{
    return InsertNewBeside(Next, true, dType, nDesc, nOwner, CheckAccess);
}

// Takes a child out alive and passes it to the caller, or answers null when it is not listed here.
// Its parent link stays, but IndexOf no longer finds it in its slot, so InsertAfter and
// InsertBefore accept it.
TCustomVdkData* TCustomVdkFolder::Remove(TCustomVdkData* Data)
{
    const int index = IndexOf(Data);
    if (index < 0)
        return nullptr;
    // The row goes while the node is still linked, so that the tree position it belongs to can
    // still be told.
    Data->DeleteTreeNode();
    UnlinkAt(index);
    RefreshToolbars();
    DoModified();
    return Data;
}

// Deletes a listed child without marking the folder as modified, which is why BeforeDestroy can
// use it for a tree that is going away. DeleteChild adds the mark for a deletion meant as a
// change.
void TCustomVdkFolder::DoDeleteChild(TCustomVdkData* Data)
{
    const int index = IndexOf(Data);
    if (index < 0)
        return;
    // Children go first, each lowering the counters of every ancestor on its way.
    Data->BeforeDestroy();
    // The index is asked for again, not reused, in case the list shifted while BeforeDestroy ran.
    // The counts come off here in one step, and they need the child's own numbers, so the delete
    // has to come after.
    UnlinkAt(IndexOf(Data));
    delete Data;
    RefreshToolbars();
}

void TCustomVdkFolder::DeleteChild(TCustomVdkData* Data)
{
    if (!Data || Data->ParentData() != this)
        return;
    DoDeleteChild(Data);
    DoModified();
}

// Goes from the end so that no siblings need renumbering. Each deletion counts as a change of its
// own and marks the folder.
void TCustomVdkFolder::Clear()
{
    while (!fChildren.isEmpty())
        DeleteChild(fChildren.last());
}

// Gives the effective state: the folder's own switch and those of all folders above it must be on,
// up to the library root, which counts as shown. A folder switched on inside one switched off
// answers false.
bool TCustomVdkFolder::ShowInPopup() const
{
    // Up the chain in a loop: a library may nest deeper than the thread's stack allows.
    for (const TCustomVdkFolder* f = this; f; f = f->fParentData) {
        if (f->fParentMainFile == f)
            return true;
        if (!f->fShowPopupItem)
            return false;
    }
    return true;
}

void TCustomVdkFolder::SetShowInPopup(bool value)
{
    // The comparison is with the effective state, not with the folder's own switch. While an
    // ancestor hides the folder, asking for false therefore ends here and its own switch stays as
    // it was.
    if (value == ShowInPopup() || !CheckCanChange(false, true))
        return;
    if (fParentMainFile == this)
        return;
    fShowPopupItem = value;
    DoModified();
}

// The switch has a visible effect only when the parent itself is shown, and the library root has
// no switch to change.
bool TCustomVdkFolder::CanTogglePopup() const
{
    if (fParentMainFile == this)
        return false;
    return fParentData ? fParentData->ShowInPopup() : true;
}

// Three conditions meet: the switch derived from rights (UpdateAccess sets it), the user's wish to
// hide the menu, and the kind, as an extended file does not show it.
bool TCustomVdkFolder::ShowInsertMenu() const
{
    return fShowInsertMenu && !fHideInsertMenu && DataType() != vdkdt::ExtendedFile;
}

void TCustomVdkFolder::SetShowInsertMenu(bool value)
{
    // A subfolder shows the menu when its parent does and it may be changed.
    WalkFolders(
        this,
        [value](TCustomVdkFolder* f, TCustomVdkFolder* parent) {
            // The parent's flag was already updated when the walk entered the parent, so the new
            // value runs down level by level. Where a folder may not be changed it becomes false,
            // and then so does everything below that folder.
            const bool wanted = parent ? parent->fShowInsertMenu && f->CheckCanChange(true, true) : value;
            // Nothing below can differ on account of this folder if its own flag stays, so the
            // walk leaves out the subtree.
            if (wanted == f->fShowInsertMenu)
                return false;
            f->fShowInsertMenu = wanted;
            return true;
        },
        SubfolderOf,
        [](TCustomVdkFolder* f) {
            if (f->showToolbar)
                f->RefreshToolbars();
        });
}

void TCustomVdkFolder::SetActive(bool value)
{
    if (value == fActive || !CheckCanChange(false, false))
        return;
    {
        // The update guard lives in this block, so it has ended before the folder itself is marked
        // as modified below.
        TRootUpdate update(fRoot);
        // Subfolders follow; each one's change is noticed once its own subtree is done.
        WalkFolders(
            this,
            [this, value](TCustomVdkFolder* f, TCustomVdkFolder* parent) {
                const bool wanted = parent ? parent->fActive : value;
                // The top folder passed both tests before the walk. A subfolder that already has
                // the value, or may not be changed, is left with its whole subtree, but what was
                // read or set so far is still noticed.
                if (f != this && (wanted == f->fActive || !f->CheckCanChange(false, false))) {
                    f->NoticeContentChanged();
                    return false;
                }
                f->fActive = wanted;
                f->UpdateAutotext();
                f->UpdateHotkey();
                return true;
            },
            [](TCustomVdkFolder*, TCustomVdkData* child) -> TCustomVdkFolder* {
                if (TCustomVdkFolder* f = child->AsFolder()) {
                    // The content is read before the walk enters the folder and changes it;
                    // otherwise the later notice could store fields that were not read yet.
                    f->ReadContent();
                    return f;
                }
                if (auto* d = dynamic_cast<TVdkData*>(child)) {
                    d->UpdateAutotext();
                    d->UpdateHotkey();
                }
                return nullptr;
            },
            [this](TCustomVdkFolder* f) {
                f->UpdateTreeNode();
                f->RefreshToolbars();
                // The first folder is marked after the block, and its content notice is left to
                // the caller.
                if (f == this)
                    return;
                f->DoModified();
                f->NoticeContentChanged();
            });
    }
    DoModified();
}

// Writes the same field as SetHotkeysActive; the two differ in which triggers they register again.
// Subfolders keep their own switch, and just the folder and its direct phrases are refreshed. Use
// SetActive for a change that runs down the tree.
void TCustomVdkFolder::SetAutotextActive(bool value)
{
    if (value == fActive || !CheckCanChange(false, false))
        return;
    fActive = value;
    if (fRoot) {
        UpdateAutotext();
        for (TCustomVdkData* child : std::as_const(fChildren))
            if (!child->IsFolder())
                if (auto* d = dynamic_cast<TVdkData*>(child))
                    d->UpdateAutotext();
    }
    RepaintNode();
    DoModified();
}

void TCustomVdkFolder::SetHotkeysActive(bool value)
{
    if (value == fActive || !CheckCanChange(false, false))
        return;
    fActive = value;
    if (fRoot) {
        UpdateHotkey();
        for (TCustomVdkData* child : std::as_const(fChildren))
            if (!child->IsFolder())
                if (auto* d = dynamic_cast<TVdkData*>(child))
                    d->UpdateHotkey();
    }
    RepaintNode();
    DoModified();
}

// The texts of a folder may still lie unread in the store, so this getter and the two that follow
// ask for the content first. After the first read ReadContent has nothing to do.
QString TCustomVdkFolder::Info()
{
    ReadContent();
    return fInfo;
}

QString TCustomVdkFolder::LeftTextAdd()
{
    ReadContent();
    return fLeftTextAdd;
}

QString TCustomVdkFolder::RightTextAdd()
{
    ReadContent();
    return fRightTextAdd;
}

// The texts put around every phrase of the folder need the change right too.
void TCustomVdkFolder::SetInfo(const QString& value)
{
    if (value == fInfo || !CheckCanChange(false, false))
        return;
    fInfo = value;
    DoModified();
}

void TCustomVdkFolder::SetLeftTextAdd(const QString& value)
{
    if (value == fLeftTextAdd || !CheckCanChange(false, false))
        return;
    fLeftTextAdd = value;
    DoModified();
}

void TCustomVdkFolder::SetRightTextAdd(const QString& value)
{
    if (value == fRightTextAdd || !CheckCanChange(false, false))
        return;
    fRightTextAdd = value;
    DoModified();
}

// Tests no right to change, unlike the text setters above; a caller acting for the user has to ask
// CheckCanChange beforehand. The same holds for the other plain switches below.
void TCustomVdkFolder::SetImportOnly(bool value)
{
    if (value == fImportOnly)
        return;
    fImportOnly = value;
    DoModified();
}

void TCustomVdkFolder::SetSilent(bool value)
{
    if (value == fSilent)
        return;
    fSilent = value;
    // Marks the file directly instead of calling DoModified, so neither this folder nor those
    // between it and the file are marked.
    if (TPhraseFileSide* file = FileSide())
        file->SetModified(true);
}

void TCustomVdkFolder::SetOptimize(bool value)
{
    if (value == fOptimize)
        return;
    fOptimize = value;
    DoModified();
}

void TCustomVdkFolder::SetDoMerge(bool value)
{
    if (value == fDoMerge)
        return;
    fDoMerge = value;
    DoModified();
}

// Sets the switch through the subtree. A subfolder that already has the value is not entered, so
// differing values deeper inside it stay. The folders are marked children first, after their own
// subtrees are done.
void TCustomVdkFolder::SetCanExport(bool value)
{
    WalkFolders(
        this,
        [value](TCustomVdkFolder* f, TCustomVdkFolder*) {
            if (value == f->fCanExport)
                return false;
            f->fCanExport = value;
            return true;
        },
        SubfolderOf, [](TCustomVdkFolder* f) { f->DoModified(); });
}

void TCustomVdkFolder::SetForceReadOnly(bool value)
{
    WalkFolders(
        this,
        [value](TCustomVdkFolder* f, TCustomVdkFolder*) {
            if (value == f->fForceReadOnly)
                return false;
            f->fForceReadOnly = value;
            return true;
        },
        SubfolderOf,
        [](TCustomVdkFolder* f) {
            // Runs when the flag is set in the whole subtree below, since UpdateAccess asks
            // CheckCanChange, whose answer depends on the flag.
            f->UpdateAccess();
            f->DoModified();
        });
}

void TCustomVdkFolder::SetForceNoDelete(bool value)
{
    if (value == fForceNoDelete)
        return;
    fForceNoDelete = value;
    DoModified();
}

void TCustomVdkFolder::SetHideSubitems(bool value)
{
    if (value == fHideSubitems)
        return;
    fHideSubitems = value;
    UpdateVisuals();
    DoModified();
}

void TCustomVdkFolder::SetHideInsertMenu(bool value)
{
    if (value == fHideInsertMenu)
        return;
    fHideInsertMenu = value;
    UpdateVisuals();
    DoModified();
}

void TCustomVdkFolder::SetAccessWritesEnabled(bool value)
{
    if (!fPermissions || value == fPermissions->AccessWritesEnabled())
        return;
    fPermissions->SetAccessWritesEnabled(value);
    RepaintNode();
    DoModified();
}

// The form that tests the right first. It answers true as well when the value was in place already
// and nothing had to change.
bool TCustomVdkFolder::ChangeAccessWrites(bool value)
{
    if (!fPermissions || !CheckCanChange(false, false))
        return false;
    SetAccessWritesEnabled(value);
    return true;
}

bool TCustomVdkFolder::CanChangeStructure() const
{
    if (!KeptAsRow())
        return true;
    // Every child row lockable and none added or removed by another user
    // meanwhile: the count matches what the tree holds.
    INodeRowListener* store = RowListener();
    if (!store)
        return false;
    const int found = store->LockChildren(StoredID(), LockedChildID);
    // A negative result means that the children could not be locked. Otherwise, with 5 children in
    // the tree, 5 locks are expected, or 4 when one child is held already and LockedChildID names
    // it. Any other number means that the stored children are no longer those shown here.
    return found >= 0 && found == (LockedChildID >= 0 ? Count() - 1 : Count());
}

// Brings what follows from the rights up to date: the insert menu, an owner when none is recorded,
// and the rows. Called after a read-only switch or a permissions block has been read.
void TCustomVdkFolder::UpdateAccess()
{
    SetShowInsertMenu(CheckCanChange(true, true));
    if (fPermissions && fPermissions->Owner().isEmpty() && fRoot)
        fPermissions->SetOwner(fRoot->UserName());
    UpdateVisibility();
}

TRightsUpdateResult TCustomVdkFolder::SetPermissions(const QString& User, const QString& Domain, const QString& Group,
                                                     const QString& RG, const QString& WG, const QString& RD,
                                                     const QString& WD, const QString& RU, const QString& WU)
{
    return ApplyPermissions(User, Domain, Group, RG, WG, RD, WD, RU, WU, true);
}

// Applies rights to this folder and, with WithSubfolders, to each subfolder whose rights differ.
// The result is that of the first folder; a subfolder that refuses is passed over with its
// subtree. Without WithSubfolders the phrases directly below still get their triggers refreshed,
// since their folder's rights decide about them.
TRightsUpdateResult TCustomVdkFolder::ApplyPermissions(const QString& User, const QString& Domain,
                                                       const QString& Group, const QString& RG, const QString& WG,
                                                       const QString& RD, const QString& WD, const QString& RU,
                                                       const QString& WU, bool WithSubfolders)
{
    // The folder's own part; false (the reason in result) when it does not take the rights.
    // Below the first folder, and for a walk's folder, the parent holds these rights already.
    const auto begin = [&](TCustomVdkFolder* folder, TRightsUpdateResult& result) {
        // False for the first folder of a full walk alone, where the parent need not hold these
        // rights yet.
        const bool parentOnly = folder != this || !WithSubfolders;
        result = folder->fPermissions
                     ? folder->CheckCanSetPermissions(User, Domain, Group, RG, WG, RD, WD, RU, WU, parentOnly)
                     : ruInternalError;
        if (result != ruOK)
            return false;
        // The rights decide whether the folder's and its children's triggers are in force.
        folder->UpdateAutotext();
        folder->UpdateHotkey();
        folder->SetShowInsertMenu(folder->CheckCanChange(true, true));
        return true;
    };
    TRightsUpdateResult result = ruOK;
    if (!begin(this, result))
        return result;
    // Subfolders whose rights differ take the same, each before its parent is
    // finished; a stack of its own, as deep as the tree, instead of the call stack.
    struct TFrame {
        TCustomVdkFolder* folder;
        qsizetype next;
    };
    std::vector<TFrame> stack{{this, 0}};
    while (!stack.empty()) {
        TFrame& top = stack.back();
        TCustomVdkFolder* folder = top.folder;
        if (top.next >= folder->fChildren.size()) {
            // A full walk may refresh the rows of the subtree. For a single folder that would
            // repeat the subtree's work at every level of InheritPermissions, so just its own row
            // and its phrases are done.
            if (WithSubfolders)
                folder->UpdateVisibility();
            else
                folder->UpdateOwnVisibility();
            folder->RepaintNode();
            // A walk that reaches every folder marks the way up to the file once, at its top.
            if (WithSubfolders)
                folder->DoModified();
            else
                folder->TVdkData::DoModified();
            stack.pop_back();
            // The stack is empty after the pop for the first folder, whose content notice is left
            // to the caller. Subfolders are noticed here, once their subtree is finished.
            if (!stack.empty())
                folder->NoticeContentChanged();
            continue;
        }
        TCustomVdkData* child = folder->fChildren.at(top.next++);
        TCustomVdkFolder* f = child->AsFolder();
        if (f && !WithSubfolders)
            continue;
        // A subfolder whose rights match already falls through to the trigger refresh and is not
        // entered. The content is read before the change so that the later notice stores complete
        // fields.
        if (f && f->Permissions() && folder->fPermissions->PermissionsEqualOrBelow(f->Permissions()) != ruOK) {
            f->ReadContent();
            // A special file keeps no rights of its own (its class says so).
            TRightsUpdateResult ignored = ruOK;
            if (f->DataType() != vdkdt::ExtendedFile && begin(f, ignored))
                stack.push_back({f, 0}); // `top` is not used past this point
            else
                f->NoticeContentChanged();
        } else if (auto* d = dynamic_cast<TVdkData*>(child)) {
            d->UpdateHotkey();
            d->UpdateAutotext();
        }
    }
    return ruOK;
}

// Hands this folder's rights and export switch to a child, and on request its options and
// application lists. Nodes that are not TVdkData, having no such settings, are left alone.
void TCustomVdkFolder::InheritToChild(TCustomVdkData* Data, bool InheritOptions, bool InheritAppLists)
{
    auto* d = dynamic_cast<TVdkData*>(Data);
    if (!d)
        return;
    TCustomVdkFolder* f = Data->AsFolder();
    // Rights are set just where they differ, which spares the walk that SetPermissions starts.
    // Without a root there is no user or domain to set them for.
    if (fRoot && f && fPermissions && fPermissions->PermissionsEqualOrBelow(f->Permissions()) != ruOK) {
        const TVdkPermissions& p = *fPermissions;
        f->SetPermissions(fRoot->UserName(), fRoot->WorkDomain(), fRoot->UserGroups(), p.ReadGroups(),
                          p.WriteGroups(), p.ReadDomains(), p.WriteDomains(), p.ReadUsers(), p.WriteUsers());
        f->SetAccessWritesEnabled(AccessWritesEnabled());
    }
    if (f)
        f->SetCanExport(fCanExport);
    if (InheritOptions) {
        d->SetLeftAutoCharsMode(LeftAutoCharsMode());
        d->SetRightAutoCharsMode(RightAutoCharsMode());
        d->SetLeftChars(LeftChars());
        d->SetRightChars(RightChars());
        d->SetReplaceAutotext(ReplaceAutotext());
        d->SetRemoveExecChar(RemoveExecChar());
        d->SetAutoPaste(AutoPaste());
        d->SetAllowedApps(AllowedApps());
        d->SetDeclinedApps(DeclinedApps());
        d->SetCaseSensitive(CaseSensitive());
        d->SetTimingType(TimingType());
        d->SetTimingInterval(TimingInterval());
        d->SetTimingEnabled(TimingEnabled());
        if (f) {
            f->SetActive(fActive);
            f->SetHideInsertMenu(fHideInsertMenu);
            f->SetHideSubitems(fHideSubitems);
        }
    }
    // The lists are passed with the options too, but the switch that puts them in force is passed
    // here alone.
    if (InheritAppLists) {
        d->SetAllowedApps(AllowedApps());
        d->SetDeclinedApps(DeclinedApps());
        d->SetAppsEnabled(fAppsEnabled);
    }
}

namespace {

// Calls passOn(parent, child) for every child that takes what its folder
// passes on, parents before their children, so that each folder passes on what
// it was just given; a stack of its own instead of the call stack, for trees
// of any depth.
template <typename TPassOn>
void PassDown(TCustomVdkFolder* top, bool recurse, TPassOn passOn)
{
    std::vector<TCustomVdkFolder*> stack{top};
    while (!stack.empty()) {
        TCustomVdkFolder* folder = stack.back();
        stack.pop_back();
        // Marks where this folder's subfolders begin on the stack. They are pushed as A, B and
        // then reversed to B, A, so that A is popped first and its subtree is done before B, as in
        // a recursive walk.
        const size_t first = stack.size();
        for (int i = 0; i < folder->Count(); ++i) {
            TCustomVdkData* child = folder->Child(i);
            auto* d = dynamic_cast<TVdkData*>(child);
            if (!d || (child->IsFolder() && !recurse))
                continue;
            passOn(*folder, *d);
            if (TCustomVdkFolder* f = child->AsFolder())
                stack.push_back(f);
        }
        std::reverse(stack.begin() + qsizetype(first), stack.end());
    }
}

} // namespace

// Copies the stored fields directly, past the setters that InheritToChild uses. Without Recurse
// the subfolders are left out and keep their options.
void TCustomVdkFolder::InheritAutotextOptions(bool Recurse)
{
    PassDown(this, Recurse, [](const TCustomVdkFolder& from, TVdkData& d) {
        d.fLeftAutoCharsMode = from.fLeftAutoCharsMode;
        d.fRightAutoCharsMode = from.fRightAutoCharsMode;
        d.TakeStoredChars(from);
        d.fDoReplace = from.fDoReplace;
        d.fRemoveChar = from.fRemoveChar;
        d.fAutoPaste = from.fAutoPaste;
        d.fCaseSensitive = from.fCaseSensitive;
        d.fTimingType = from.fTimingType;
        d.SetStoredTimingInterval(from.StoredTimingInterval());
        d.fTimingEnabled = from.fTimingEnabled;
    });
}

void TCustomVdkFolder::InheritApps(bool Recurse)
{
    PassDown(this, Recurse, [](const TCustomVdkFolder& from, TVdkData& d) {
        d.SetAllowedApps(from.AllowedApps());
        d.SetDeclinedApps(from.DeclinedApps());
        d.SetAppsEnabled(from.fAppsEnabled);
    });
}

void TCustomVdkFolder::InheritPermissions()
{
    // Top down, each folder passing on the rights it was just given; each
    // folder takes them for itself only, the walk reaching every one once,
    // so that the cost grows with the tree, not with its depth squared.
    std::vector<TCustomVdkFolder*> stack{this};
    while (!stack.empty()) {
        TCustomVdkFolder* folder = stack.back();
        stack.pop_back();
        // A folder without rights has nothing to pass on, and the walk does not go below it.
        if (!folder->fPermissions)
            continue;
        const TVdkPermissions& p = *folder->fPermissions;
        TVdkRootServices* root = folder->fRoot;
        const qsizetype first = qsizetype(stack.size());
        for (TCustomVdkData* child : std::as_const(folder->fChildren)) {
            TCustomVdkFolder* f = child->AsFolder();
            if (!f)
                continue;
            const QString user = root ? root->UserName() : QString();
            const QString domain = root ? root->WorkDomain() : QString();
            const QString groups = root ? root->UserGroups() : QString();
            // A phrase file keeps its own rules for its rights.
            if (f->IsPhraseFile())
                f->SetPermissions(user, domain, groups, p.ReadGroups(), p.WriteGroups(), p.ReadDomains(),
                                  p.WriteDomains(), p.ReadUsers(), p.WriteUsers());
            else
                f->ApplyPermissions(user, domain, groups, p.ReadGroups(), p.WriteGroups(), p.ReadDomains(),
                                    p.WriteDomains(), p.ReadUsers(), p.WriteUsers(), false);
            // Set before the child is taken off the stack, so that the child passes this switch on
            // to its own subfolders in turn.
            f->SetAccessWritesEnabled(folder->AccessWritesEnabled());
            stack.push_back(f);
        }
        std::reverse(stack.begin() + first, stack.end());
    }
    // One mark at the top suffices for the way up to the file; the folders below were marked one
    // by one when they took their rights.
    DoModified();
}

// Carries out the inherit switches that OnDataTag reads from a document. Unlike PassDown, each
// folder on the way decides with its own switches whether its children take anything.
void TCustomVdkFolder::ProcOldInheritance()
{
    // Each folder hands its settings to its children before their own children
    // take them, as the files of that age expect. A subtree whose rights were
    // just passed all the way down (InheritPermissions) holds them already:
    // passing them again inside it would change nothing, at a cost that grows
    // with the square of its depth.
    struct TFrame {
        TCustomVdkFolder* folder;
        qsizetype next;
        bool rightsDone;
    };
    std::vector<TFrame> stack{{this, 0, false}};
    while (!stack.empty()) {
        TFrame& top = stack.back();
        TCustomVdkFolder* folder = top.folder;
        if (top.next >= folder->fChildren.size()) {
            stack.pop_back();
            continue;
        }
        // Copied out of the frame now, because the push at the end may move the frames and leave
        // the reference dangling.
        const bool rightsDone = top.rightsDone;
        TCustomVdkData* child = folder->fChildren.at(top.next++);
        auto* d = dynamic_cast<TVdkData*>(child);
        if (!d)
            continue;
        TCustomVdkFolder* f = child->AsFolder();
        // Phrases need the first switch alone, subfolders need both. With fInheritAO on and
        // fInheritSubs off, a phrase takes the options and a subfolder beside it keeps its own.
        if (folder->fInheritAO && (!f || folder->fInheritSubs)) {
            d->fLeftAutoCharsMode = folder->fLeftAutoCharsMode;
            d->fRightAutoCharsMode = folder->fRightAutoCharsMode;
            d->TakeStoredChars(*folder);
            d->fDoReplace = folder->fDoReplace;
            d->fRemoveChar = folder->fRemoveChar;
            d->fAutoPaste = folder->fAutoPaste;
            d->fCaseSensitive = folder->fCaseSensitive;
            d->fTimingType = folder->fTimingType;
            d->SetStoredTimingInterval(folder->StoredTimingInterval());
            d->fTimingEnabled = folder->fTimingEnabled;
        }
        if (folder->fInheritApps && (!f || folder->fInheritSubApps)) {
            d->SetAllowedApps(folder->AllowedApps());
            d->SetDeclinedApps(folder->DeclinedApps());
            d->SetAppsEnabled(folder->fAppsEnabled);
        }
        bool childRightsDone = rightsDone;
        // The highest folder with this switch sends its rights all the way down, and the frames
        // below carry rightsDone. A deeper folder with the same switch then skips this step, while
        // its options and application lists are still passed.
        if (f && !rightsDone && folder->fInheritPermissions && folder->fPermissions) {
            const TVdkPermissions& p = *folder->fPermissions;
            TVdkRootServices* root = folder->fRoot;
            f->SetPermissions(root ? root->UserName() : QString(), root ? root->WorkDomain() : QString(),
                              root ? root->UserGroups() : QString(), p.ReadGroups(), p.WriteGroups(),
                              p.ReadDomains(), p.WriteDomains(), p.ReadUsers(), p.WriteUsers());
            f->SetAccessWritesEnabled(folder->AccessWritesEnabled());
            f->InheritPermissions();
            childRightsDone = true;
        }
        if (f)
            stack.push_back({f, 0, childRightsDone}); // `top` is not used past this point
    }
}

// Copies the folder settings through their setters, so rights are tested, rows refreshed, and some
// values run down to the subfolders. Description, triggers and rights lists are not part of it;
// Assign adds the rights and the base's share.
void TCustomVdkFolder::AssignFolderProps(TCustomVdkData* Data)
{
    TCustomVdkFolder* f = Data ? Data->AsFolder() : nullptr;
    if (!f)
        return;
    SetShowInPopup(f->fShowPopupItem);
    SetShowInsertMenu(f->fShowInsertMenu);
    SetActive(f->fActive);
    SetInfo(f->fInfo);
    SetColor(f->Color());
    SetImportOnly(f->fImportOnly);
    SetSilent(f->fSilent);
    SetOptimize(f->fOptimize);
    SetDoMerge(f->fDoMerge);
    SetCanExport(f->fCanExport);
    // Has to follow SetShowInPopup, SetActive and SetInfo: outside a load, a folder in a file that
    // is forced read-only fails CheckCanChange, and those setters would then change nothing.
    SetForceReadOnly(f->fForceReadOnly);
    SetForceNoDelete(f->fForceNoDelete);
    SetHideSubitems(f->fHideSubitems);
    SetHideInsertMenu(f->fHideInsertMenu);
    DoModified();
}

void TCustomVdkFolder::Assign(TCustomVdkData* Data)
{
    AssignFolderProps(Data);
    if (TCustomVdkFolder* f = Data ? Data->AsFolder() : nullptr)
        if (fPermissions && f->fPermissions && DataType() != vdkdt::ExtendedFile)
            fPermissions->Assign(*f->fPermissions);
    TVdkData::Assign(Data);
    DoModified();
}

QString TCustomVdkFolder::DefaultDescription() const
{
    return Translator().TranslateStr(1005);
}

void TCustomVdkFolder::RefreshToolbars()
{
    // The toolbars themselves come with the menus; here only the mark that a
    // rebuild is due, for this folder and every ancestor that shows it. A
    // loading file marks its folders once it is complete (RecountTree).
    if (CountsDeferred() || fTakingApart)
        return;
    for (TCustomVdkFolder* f = this; f; f = f->fParentData)
        if (f->showToolbar)
            f->needUpdate = true;
}

void TCustomVdkFolder::UpdateChildNodes()
{
    if (!fRoot)
        return;
    TRootUpdate update(fRoot);
    WalkFolders(
        this, [](TCustomVdkFolder* f, TCustomVdkFolder*) { return f->fRoot != nullptr; },
        [](TCustomVdkFolder*, TCustomVdkData* child) -> TCustomVdkFolder* {
            if (TCustomVdkFolder* f = child->AsFolder())
                return f;
            child->UpdateTreeNode();
            return nullptr;
        },
        [](TCustomVdkFolder* f) { f->RepaintNode(); });
}

void TCustomVdkFolder::UpdateChildVisibility()
{
    for (TCustomVdkData* child : std::as_const(fChildren))
        child->UpdateVisibility();
}

void TCustomVdkFolder::UpdateFloat()
{
    if (!isDestroying)
        RefreshToolbars();
}

void TCustomVdkFolder::UpdateAppVisibility(const QString& AppExe, const QString& AppTitle)
{
    WalkFolders(
        this,
        [&](TCustomVdkFolder* f, TCustomVdkFolder*) {
            // The call is qualified on purpose: the folder's own override would start another walk
            // from here, and each level would repeat the work of all levels below it.
            f->TVdkData::UpdateAppVisibility(AppExe, AppTitle);
            return true;
        },
        [&](TCustomVdkFolder*, TCustomVdkData* child) -> TCustomVdkFolder* {
            if (TCustomVdkFolder* f = child->AsFolder())
                return f;
            if (auto* d = dynamic_cast<TVdkData*>(child))
                d->UpdateAppVisibility(AppExe, AppTitle);
            return nullptr;
        },
        Nothing);
}

void TCustomVdkFolder::UpdateOwnVisibility()
{
    // Hiding takes the rows below along, whatever their rights.
    if (!CheckCanRead() || IsPhraseFile()) {
        UpdateVisibility();
        return;
    }
    // Makes this folder's row and shows its phrases. Subfolders are left out, because the walk
    // that calls this reaches each of them itself.
    TVdkData::CreateTreeNode();
    for (TCustomVdkData* child : std::as_const(fChildren))
        if (!child->AsFolder())
            child->ShowNode(true);
    RepaintNode();
}

// Both walk the subtree with a stack of their own (a tree can be nested deeper
// than the call stack goes): rows appear parents first, and go children first.
void TCustomVdkFolder::CreateTreeNode()
{
    TVdkData::CreateTreeNode();
    std::vector<std::pair<TCustomVdkFolder*, int>> stack{{this, 0}};
    while (!stack.empty()) {
        auto& [folder, next] = stack.back();
        if (next >= folder->Count()) {
            // The name refers to the stack element that the pop removes, so the pointer is copied
            // first.
            TCustomVdkFolder* done = folder;
            stack.pop_back();
            if (done != this)
                done->UpdateTreeNode();
            continue;
        }
        TCustomVdkData* child = folder->Child(next++);
        TCustomVdkFolder* sub = child->AsFolder();
        if (!sub) {
            child->ShowNode(true);
            continue;
        }
        // A folder that has its row already does not get a second one, but the walk still goes
        // below it, where rows may be missing.
        if (!sub->HasTreeNode())
            sub->TVdkData::CreateTreeNode();
        stack.emplace_back(sub, 0);
    }
}

void TCustomVdkFolder::DeleteTreeNode()
{
    std::vector<std::pair<TCustomVdkFolder*, int>> stack{{this, 0}};
    while (!stack.empty()) {
        auto& [folder, next] = stack.back();
        if (next >= folder->Count()) {
            TCustomVdkFolder* done = folder;
            stack.pop_back();
            // Reached when the rows of all children are gone, so a parent's row outlives those
            // below it. The qualified call handles this one row without walking again.
            done->TVdkData::DeleteTreeNode();
            continue;
        }
        TCustomVdkData* child = folder->Child(next++);
        if (TCustomVdkFolder* sub = child->AsFolder())
            stack.emplace_back(sub, 0);
        else
            child->ShowNode(false);
    }
}

bool TCustomVdkFolder::Delete(bool OnlyFromMemory)
{
    if (!OnlyFromMemory && showToolbar)
        showToolbar = false;
    return TVdkData::Delete(OnlyFromMemory);
}

void TCustomVdkFolder::UpdateLevel()
{
    WalkFolders(
        this,
        [](TCustomVdkFolder* f, TCustomVdkFolder*) {
            // The walk enters parents first, so the parent's level is final here. A folder moved
            // from level 3 to level 1 takes its subfolders from 4 to 2; where a level stays the
            // same, all those below it stay too.
            const int level = f->fParentData ? f->fParentData->Level() + 1 : 0;
            if (level == f->fLevel)
                return false;
            f->fLevel = level;
            return true;
        },
        SubfolderOf, Nothing);
}

// Reads everything below the folder but not the folder itself. A subfolder is read before the walk
// goes through its children.
void TCustomVdkFolder::ReadAllContent()
{
    WalkFolders(
        this, [](TCustomVdkFolder*, TCustomVdkFolder*) { return true; },
        [](TCustomVdkFolder*, TCustomVdkData* child) {
            child->ReadContent();
            return child->AsFolder();
        },
        Nothing);
}

void TCustomVdkFolder::SetParentLinks(TCustomVdkData* APrev, TCustomVdkData* ANext, TCustomVdkFolder* AParent,
                                      TCustomVdkData* AFile, bool MoveNode, bool SaveSelf, bool SaveFollowing)
{
    // Content that is read on demand comes from the file holding the node. On a move to another
    // file it must be fetched before the links change, as afterwards the request would go to the
    // new file, which does not have it.
    const bool changesFile = fParentFile && !IsPhraseFile() && AFile != fParentFile;
    if (changesFile)
        ReadAllContent();
    TVdkData::SetParentLinks(APrev, ANext, AParent, AFile, MoveNode, SaveSelf, SaveFollowing);
    // The level is taken from the parent, so this has to wait until the base has set the new
    // parent link.
    UpdateLevel();
    if (changesFile)
        for (TCustomVdkData* child : std::as_const(fChildren))
            child->ReassignFile(AFile);
}

void TCustomVdkFolder::ReassignFile(TCustomVdkData* AFile)
{
    TVdkData::ReassignFile(AFile);
    // Folders take their own part here; the walk goes below them.
    vdkdata::FirstBelow(this, [AFile](TCustomVdkData* node) {
        // A folder takes its own part through the qualified call; its override would walk the
        // subtree again, once for each level above a node.
        if (TCustomVdkFolder* folder = node->AsFolder())
            folder->TVdkData::ReassignFile(AFile);
        else
            node->ReassignFile(AFile);
        return false;
    });
}

void TCustomVdkFolder::DoModified()
{
    // Up to the file in a loop; a loading file marks nothing.
    for (TCustomVdkFolder* f = this; f; f = f->fParentData) {
        // The mark comes before the test, so the file at the top of the way is marked too and the
        // library above it is not.
        f->TVdkData::DoModified();
        if (f->IsPhraseFile() || f->LoadingOrClearing())
            break;
    }
}

bool TCustomVdkFolder::CheckCanChange(bool IgnoreLoad, bool IgnoreFailedLock) const
{
    const bool result = TVdkData::CheckCanChange(IgnoreLoad, IgnoreFailedLock);
    // The read-only switch can take a right away but not grant one: what the base refuses stays
    // refused.
    if (!result || !fForceReadOnly)
        return result;
    const TPhraseFileSide* file = FileSide();
    if (!file)
        return result;
    const bool loading = file->Loading() || fParentFile->IsClearing();
    // For a forced read-only folder inside a file, at rest the answer is false. While the file
    // loads or clears it is true with IgnoreLoad false, so the reader can fill the folder, and
    // false with IgnoreLoad true, so UpdateAccess does not show the insert menu even during a
    // load.
    if (fParentFile != this && !IsPhraseFile())
        return loading && !IgnoreLoad;
    // The phrase file itself is the other case: forced read-only, it may be changed just while it
    // loads or clears and the caller passes IgnoreLoad.
    return IgnoreLoad && loading;
}

// Asks a question of all nodes below and stops at the first no. Check is the full question, own
// the part of a single folder. Asking a plain folder the full one would start a new walk inside
// this walk at every level.
bool TCustomVdkFolder::EveryNodeBelow(bool (TCustomVdkData::*check)() const,
                                      bool (TCustomVdkData::*own)() const) const
{
    // A phrase file below (only a library holds any) answers for itself, with
    // its own rules; every other folder with its own part, its children
    // following on the walk's stack.
    std::vector<std::pair<const TCustomVdkFolder*, qsizetype>> stack{{this, 0}};
    while (!stack.empty()) {
        const TCustomVdkFolder* folder = stack.back().first;
        // The index is raised in the frame itself, before a push can move the frames.
        const qsizetype index = stack.back().second++;
        if (index >= folder->fChildren.size()) {
            stack.pop_back();
            continue;
        }
        TCustomVdkData* child = folder->fChildren.at(index);
        const TCustomVdkFolder* sub = child->AsFolder();
        if (!sub || sub->IsPhraseFile()) {
            if (!(child->*check)())
                return false;
        } else if (!(sub->*own)()) {
            return false;
        } else {
            stack.emplace_back(sub, 0);
        }
    }
    return true;
}

bool TCustomVdkFolder::CheckCanCopy() const
{
    return TVdkData::CheckCanCopy()
           && EveryNodeBelow(&TCustomVdkData::CheckCanCopy, &TCustomVdkData::CanCopyItself);
}

bool TCustomVdkFolder::CheckCanMove() const
{
    return TVdkData::CheckCanMove()
           && EveryNodeBelow(&TCustomVdkData::CheckCanMove, &TCustomVdkData::CanMoveItself);
}

bool TCustomVdkFolder::CheckCanSort() const
{
    return CheckCanChange(false, true);
}

QString TCustomVdkFolder::GenXMLNode(bool IncludePermissions)
{
    return OptionsXML(true, IncludePermissions);
}

// Writes the switches that differ from what the reader assumes when an element is absent; ce is
// written in either state. The element names must stay those that OnDataTag knows. RightsOptions
// false leaves out the four restrictions ro, nodel, hidesubs and hideinsert.
QString TCustomVdkFolder::OptionsXML(bool RightsOptions, bool IncludePermissions)
{
    using vdkdata::BoolToStr;
    QString s;
    if (fImportOnly)
        s += WriteXMLTag(QStringLiteral("onlyimport"), BoolToStr(true));
    if (fSilent)
        s += WriteXMLTag(QStringLiteral("silent"), BoolToStr(true));
    if (fOptimize)
        s += WriteXMLTag(QStringLiteral("ignoreduplicates"), BoolToStr(true));
    if (fDoMerge)
        s += WriteXMLTag(QStringLiteral("domerge"), BoolToStr(true));
    s += WriteXMLTag(QStringLiteral("ce"), BoolToStr(fCanExport));
    if (RightsOptions) {
        if (fForceReadOnly)
            s += WriteXMLTag(QStringLiteral("ro"), BoolToStr(true));
        if (fForceNoDelete)
            s += WriteXMLTag(QStringLiteral("nodel"), BoolToStr(true));
        if (fHideSubitems)
            s += WriteXMLTag(QStringLiteral("hidesubs"), BoolToStr(true));
        if (fHideInsertMenu)
            s += WriteXMLTag(QStringLiteral("hideinsert"), BoolToStr(true));
    }
    if (!fShowPopupItem)
        s += WriteXMLTag(QStringLiteral("showinpopup"), BoolToStr(false));
    if (!fActive)
        s += WriteXMLTag(QStringLiteral("active"), BoolToStr(false));
    if (!fInfo.isEmpty())
        s += WriteXMLTag(QStringLiteral("info"), fInfo, true, true, true);
    if (!fLeftTextAdd.isEmpty())
        s += WriteXMLTag(QStringLiteral("leftadd"), fLeftTextAdd, true, true, true);
    if (!fRightTextAdd.isEmpty())
        s += WriteXMLTag(QStringLiteral("rightadd"), fRightTextAdd, true, true, true);
    const TDataFlags& flags = vdkdata::DataFlags();
    // The rights are left out when the caller does not want them, and in an export that is also
    // marked as clean; one of the two flags alone does not suppress them.
    if (IncludePermissions && fPermissions && !(flags.CleanExport && flags.Exporting))
        s += fPermissions->GenXMLNode();
    return s + TVdkData::GenXMLNode(IncludePermissions);
}

QString TCustomVdkFolder::ChildrenToXML()
{
    QString s;
    for (TCustomVdkData* child : std::as_const(fChildren)) {
        s += child->GenXMLNode(true);
        // After a cancel the text holds the children written so far, including the one just
        // finished. The caller has to look at the same flag before using it as complete.
        if (vdkdata::DataFlags().OperationCanceled)
            break;
    }
    return s;
}

void TCustomVdkFolder::ChildrenToStream(QIODevice& stream, bool CheckPermissions)
{
    for (TCustomVdkData* child : std::as_const(fChildren)) {
        child->SaveToStream(stream, CheckPermissions);
        if (vdkdata::DataFlags().OperationCanceled)
            break;
    }
}

// Called when an element begins inside the folder's own. Three outcomes are possible: it is no
// node and is left to OnDataTag, it is skipped whole, or a child is made and takes over the
// element.
void TCustomVdkFolder::OnTag(TXMLTag* Tag)
{
    const QString& name = Tag->Name;
    if (name == u"permissions") {
        if (fPermissions) {
            // The list is emptied when the block begins, so names set earlier do not mix with
            // those in the document. A block without writers leaves the list empty.
            fPermissions->SetWriteUsers(QString());
            fPermissions->OldWriteUsers.clear();
        }
        return;
    }
    const TVdkDataType code = vdkdata::DataTypeOfElement(name);
    if (code == 0)
        return;
    // Phrase files are taken just below a root that accepts them, and not in a file stored row by
    // row. Separators can be switched off for an import.
    if ((code == vdkdt::File && (KeptAsRow() || !fRoot || !fRoot->AcceptsFileNodes()))
        || (code == vdkdt::Separator && vdkdata::DataFlags().ImportSkipSeparators)) {
        Tag->TagEvent = nullptr;
        Tag->DataEvent = nullptr;
        return;
    }
    TCustomVdkData* child = nullptr;
    // Insertion at a place is used when the chosen neighbour is still a child here, or for an
    // import into a file stored row by row. Otherwise the child is appended.
    if ((fAddMode == TAddMode::amInsert && fAddAfter && IndexOf(fAddAfter) >= 0)
        || (vdkdata::DataFlags().Importing && KeptAsRow())) {
        child = InsertNew(fAddAfter, code, QString(), QString(), false);
        // The next element goes behind this one, which keeps the document's order: A and then B
        // inserted after X give X, A, B, not X, B, A.
        if (child)
            fAddAfter = child;
    } else {
        child = Add(code, QString(), QString(), false);
    }
    if (!child) {
        // A kind this program does not build: its element is skipped whole.
        Tag->TagEvent = nullptr;
        Tag->DataEvent = nullptr;
        return;
    }
    // A nested file starts with the version of the file around it. The version decides how encoded
    // texts are read, so it has to be set before the child sees its first element.
    if (code == vdkdt::File)
        if (TPhraseFileSide* side = child->FileSide())
            side->SetFileVersion(FileVersion());
    vdkdata::HandOver(Tag, child);
}

// Called when an element has ended, with its raw text. Most values go straight into the fields,
// since a load is not a change. The end of the permissions block calls UpdateAccess, when all its
// lists are in place, and names not known here go to the base.
void TCustomVdkFolder::OnDataTag(const QString& TagName, const QString& TagText)
{
    using vdkdata::StrToBoolDef;
    // Decoding is wrapped in a function so that it is done just for the rights elements; all other
    // elements pass by without the cost.
    const auto permissionText = [&] {
        return vdkdata::DecodeTriggerText(vdkdata::TextDecodeMode(FileVersion()), TagText);
    };
    if (TagName == u"version" || TagName == u"min_ver") {
        ReadVersionElement(TagName, TagText);
    } else if (TagName == u"pastepos") {
        bool ok = false;
        // Text that is not a number gives 0, while surrounding spaces do no harm: " 3 " is read as
        // 3.
        const int v = TagText.trimmed().toInt(&ok);
        SetPastePos(ok ? v : 0);
    } else if (TagName == u"inheritao" || TagName == u"inheritsubs" || TagName == u"inheritapps"
               || TagName == u"inheritsubapps" || TagName == u"inheritaccess") {
        // Picks the field by name and writes it once below; the last alternative stands for
        // inheritaccess. ProcOldInheritance acts on these five switches later.
        bool& flag = TagName == u"inheritao"     ? fInheritAO
                     : TagName == u"inheritsubs" ? fInheritSubs
                     : TagName == u"inheritapps" ? fInheritApps
                     : TagName == u"inheritsubapps" ? fInheritSubApps
                                                    : fInheritPermissions;
        flag = StrToBoolDef(TagText, false);
    } else if (TagName == u"showinpopup")
        SetShowInPopup(StrToBoolDef(TagText, true));
    else if (TagName == u"doshortcuts")
        SetHotkeysActive(StrToBoolDef(TagText, true));
    else if (TagName == u"doautotext")
        SetAutotextActive(StrToBoolDef(TagText, true));
    else if (TagName == u"active")
        fActive = StrToBoolDef(TagText, true);
    else if (TagName == u"onlyimport")
        fImportOnly = StrToBoolDef(TagText, false);
    else if (TagName == u"silent")
        fSilent = StrToBoolDef(TagText, false);
    else if (TagName == u"ignoreduplicates" || TagName == u"optimize")
        fOptimize = StrToBoolDef(TagText, false);
    else if (TagName == u"ce")
        fCanExport = StrToBoolDef(TagText, true);
    else if (TagName == u"domerge")
        fDoMerge = StrToBoolDef(TagText, false);
    else if (TagName == u"ro") {
        fForceReadOnly = StrToBoolDef(TagText, false);
        // The insert menu and rows depend on the switch just read, so they are brought up to date
        // at once.
        UpdateAccess();
    } else if (TagName == u"nodel")
        fForceNoDelete = StrToBoolDef(TagText, false);
    else if (TagName == u"hidesubs")
        fHideSubitems = StrToBoolDef(TagText, false);
    else if (TagName == u"hideinsert")
        fHideInsertMenu = StrToBoolDef(TagText, false);
    else if (TagName == u"info")
        fInfo = DecodeXMLValue(TagText);
    else if (TagName == u"leftadd")
        fLeftTextAdd = DecodeXMLValue(TagText);
    else if (TagName == u"rightadd")
        fRightTextAdd = DecodeXMLValue(TagText);
    else if (fPermissions && TagName == u"owner")
        fPermissions->SetOwner(permissionText());
    else if (fPermissions && TagName == u"readusers")
        fPermissions->SetReadUsers(permissionText());
    else if (fPermissions && TagName == u"writeusers")
        fPermissions->SetWriteUsers(permissionText());
    else if (fPermissions && TagName == u"readfroups")
        fPermissions->SetReadDomains(permissionText());
    else if (fPermissions && TagName == u"writegroups")
        fPermissions->SetWriteDomains(permissionText());
    else if (fPermissions && TagName == u"readgr")
        fPermissions->SetReadGroups(permissionText());
    else if (fPermissions && TagName == u"writegr")
        fPermissions->SetWriteGroups(permissionText());
    else if (TagName == u"permissions")
        UpdateAccess();
    else
        TVdkData::OnDataTag(TagName, TagText);
}

// Fills a menu with this folder's entries and, through the queue, the submenus of its subfolders.
// The submenu item waits in the queue beside its folder, so each folder's entries land under its
// own item, whatever the order of the work.
void TCustomVdkFolder::NewFolderMenu(TExMenuItem* parentMenu, const QString& appExe, const QString& wndTitle,
                                     bool showAds)
{
    if (!parentMenu)
        return;
    // Each folder's entries, then those of its subfolders; a queue of its own,
    // as long as the tree is deep, instead of the call stack.
    std::vector<std::pair<TCustomVdkFolder*, TExMenuItem*>> pending{{this, parentMenu}};
    // Whether a folder shows depends on the folders above it: known for those
    // queued, so the test stays one step per folder however deep it lies.
    const bool topShown = ShowInPopup();
    while (!pending.empty()) {
        auto [owner, menu] = pending.back();
        pending.pop_back();
        // A folder that hides its contents, or does not suit the target application, keeps its own
        // entry, made while its parent was handled, but gets nothing beneath it.
        if (owner->HideSubitems() || !owner->CanPasteToApp(appExe, wndTitle))
            continue;
        // A folder enters the queue after passing the test below, so it is known to be shown. For
        // the first one this has to be asked.
        const bool ownerShown = owner == this ? topShown : true;
        menu->Data = owner;
        for (TCustomVdkData* child : std::as_const(owner->fChildren)) {
            TCustomVdkFolder* folder = child->AsFolder();
            // Gives the same answer as ShowInPopup, from the folder's own switch and its owner's
            // state, without climbing the ancestors. A library root is exempt from the switch.
            if (folder && folder->fParentMainFile != folder && !(folder->fShowPopupItem && ownerShown))
                continue;
            // Just phrases are left out here for the target application; a folder is tested when
            // it comes off the queue.
            if (auto* data = dynamic_cast<TVdkData*>(child); data && !folder && !data->CanPasteToApp(appExe, wndTitle))
                continue;
            TExMenuItem* entry = child->GenMenuItem(showAds);
            if (!entry)
                continue;
            child->UpdatePopupItem(entry, showAds);
            // Behind the last entry so far, so the menu keeps the order of the child list.
            menu->InsertAfter(menu->LastChildMenu(), entry);
            if (folder)
                pending.emplace_back(folder, entry);
        }
    }
}
