/*
 * Decides whether a drop is allowed, turns the spot under the mouse into a folder and a previous
 * sibling, and moves items there. CanDrop and DropCopies judge plain flags and touch no data.
 * DropPlace yields the pair that MoveItem takes, and MoveItem asks CanTakeItem before it changes
 * anything. MergeFolderInto is built on MoveItem and so inherits its checks and its way back.
 */
#include "tree/TreeDragDrop.h"

#include "core/Logger.h"
#include "data/CustomVdkFolder.h"
#include "storage/CustomVdkFile.h"

namespace vdkdnd {

bool CanDrop(const TDragFacts& f)
{
    if (!f.HasTarget)
        return false;
    // A locked node still allows a drop beside it if its folder may change: Above passes this
    // test, OnNode does not.
    const bool ok = f.TargetChangeable || (f.Mode != TDropMode::OnNode && f.TargetFolderChangeable);
    if (!ok || (f.TargetIsSpecial && f.Mode == TDropMode::OnNode) || f.TargetFolderIsSpecial)
        return false;
    if (f.HasDragged && !f.DraggedIsTE && f.TargetIsTE && !f.HiddenMode)
        return false;
    if (!f.FromOwnTree)
        return !f.TargetTopLevel || f.Mode == TDropMode::OnNode;
    if (!f.HasDragged)
        return false;
    // Below an expanded file is refused as well, because DropPlace reads that spot as the front of
    // the file's own children.
    if (f.DraggedIsFile) {
        // Phrase files are placed only between phrase files.
        if (!f.TargetTopLevel || f.Mode == TDropMode::OnNode || (f.Mode == TDropMode::Below && f.TargetExpanded))
            return false;
    } else if (f.TargetTopLevel && f.Mode != TDropMode::OnNode) {
        return false; // items go into phrase files, not between them
    }
    return !f.TargetInsideDragged;
}

bool DropCopies(bool ctrlHeld, bool draggedChangeable, bool draggedIsTE)
{
    return ctrlHeld || !draggedChangeable || draggedIsTE;
}

TDropPlace DropPlace(TCustomVdkFolder* libraryRoot, TCustomVdkFolder* mainFile, TCustomVdkData* node,
                     TCustomVdkData* previous, bool expanded, TDropMode mode)
{
    // With siblings A, B, C, a drop above B is anchored at A and goes after it. Above A there is
    // no previous sibling, so the parent is the anchor and the item goes to its front. Below an
    // expanded folder means the front of that folder.
    TCustomVdkData* anchor = nullptr;
    bool after = false;
    if (mode == TDropMode::Nowhere) {
        // Below the last item of the main phrase file.
        node = mainFile ? mainFile->LastChild() : nullptr;
        mode = TDropMode::Below;
        expanded = false;
        if (!node) {
            anchor = mainFile;
            after = false;
        }
    }
    if (node) {
        if (mode == TDropMode::Above) {
            anchor = previous ? previous : node->ParentData();
            after = previous != nullptr;
        } else {
            anchor = node;
            after = mode == TDropMode::Below && !expanded;
        }
    } else if (!anchor) {
        anchor = mainFile;
    }
    TDropPlace place;
    if (!anchor || anchor == libraryRoot) {
        place.Folder = libraryRoot;
        return place;
    }
    if (TCustomVdkFolder* folder = anchor->AsFolder(); folder && !after) {
        place.Folder = folder;
        return place;
    }
    // Reached for a spot after the anchor, and also for a drop on a node that is no folder: the
    // item then becomes its next sibling.
    place.Folder = anchor->ParentData();
    place.Prev = anchor;
    return place;
}

bool CanTakeItem(const TCustomVdkFolder* folder, const TCustomVdkData* item, const TCustomVdkData* prev)
{
    if (!item || !folder || !item->ParentData() || item == folder || folder->IsChildOf(item) || item == prev
        || (prev && prev->ParentData() != folder))
        return false;
    return folder->CheckCanChange(false, true) || item->DataType() == vdkdt::ExtendedFile;
}

bool MoveItem(TCustomVdkData* item, TCustomVdkFolder* folder, TCustomVdkData* prev)
{
    // Asked before the item leaves its place: a refusal then costs nothing.
    if (!CanTakeItem(folder, item, prev))
        return false;
    TCustomVdkFolder* from = item->ParentData();
    // The old neighbour must be read before Remove, as the way back depends on it; null stands for
    // the front.
    const int oldIndex = from->IndexOf(item);
    TCustomVdkData* oldPrev = oldIndex > 0 ? from->Child(oldIndex - 1) : nullptr;
    if (!from->Remove(item))
        return false;
    if (folder->InsertAfter(prev, item, false))
        return true;
    // The target refused it after all: the item goes back where it was.
    if (!from->InsertAfter(oldPrev, item, false))
        DebugLog().Add(QStringLiteral("A refused move could not be taken back"), true, TLogger::Data);
    return false;
}

bool MergeFolderInto(TCustomVdkFolder* source, TCustomVdkFolder* target)
{
    if (!source || !target || source == target || target->IsChildOf(source))
        return false;
    target->Assign(source);
    // Each move takes the first child away, so the loop ends when none is left. Reading LastChild
    // anew each time keeps the order.
    while (source->Count() > 0)
        if (!MoveItem(source->FirstChild(), target, target->LastChild()))
            return false;
    return true;
}

QList<TCustomVdkData*> CollectDropItems(const QList<TCustomVdkData*>& selected)
{
    QList<TCustomVdkData*> items;
    for (TCustomVdkData* item : selected) {
        if (!item || items.contains(item) || item->DataType() == vdkdt::ExtendedFile)
            continue;
        if (item->IsPhraseFile()) {
            auto* file = vdk::FileAt(item);
            if (!file || !file->CheckCanDelete())
                continue;
        }
        items.append(item);
    }
    return items;
}

} // namespace vdkdnd
