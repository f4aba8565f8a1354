// Drag and drop in the phrase tree: where a drop may land (a pure function
// of the facts under the mouse, so it is tested as a table), where it puts
// the items, and the move itself, which never loses an item: a move whose
// insert is refused puts the item back where it was.
#pragma once

#include <QList>

class TCustomVdkData;
class TCustomVdkFolder;

namespace vdkdnd {

enum class TDropMode { Nowhere, Above, OnNode, Below };

// What the tree knows about a drag over one node.
struct TDragFacts {
    bool FromOwnTree = false;    // the drag started in this phrase tree
    bool HasDragged = false;     // the dragged item is known
    bool DraggedIsFile = false;  // it is a phrase file
    bool DraggedIsTE = false;
    bool HasTarget = false;      // a node is under the mouse
    bool TargetTopLevel = false; // that node is a phrase file
    bool TargetExpanded = false;
    bool TargetChangeable = false;
    bool TargetFolderChangeable = false;
    bool TargetIsSpecial = false;       // the node is a special file
    bool TargetFolderIsSpecial = false; // it lies in a special file
    bool TargetIsTE = false;
    bool TargetInsideDragged = false;
    bool HiddenMode = false;
    TDropMode Mode = TDropMode::Nowhere;
};

// Whether a drop there is accepted.
bool CanDrop(const TDragFacts& f);

// Copy when Ctrl is held, or when the dragged item may not leave its folder.
bool DropCopies(bool ctrlHeld, bool draggedChangeable, bool draggedIsTE);

// Where dropped items go: into Folder after Prev (null: at its front).
struct TDropPlace {
    TCustomVdkFolder* Folder = nullptr;
    TCustomVdkData* Prev = nullptr;
};
// Node: the item under the mouse (null: none, then the end of the main phrase
// file); Previous: its previous sibling; Expanded: its node is expanded.
TDropPlace DropPlace(TCustomVdkFolder* libraryRoot, TCustomVdkFolder* mainFile, TCustomVdkData* node,
                     TCustomVdkData* previous, bool expanded, TDropMode mode);

// Whether Folder takes Item after Prev (null: at its front).
bool CanTakeItem(const TCustomVdkFolder* folder, const TCustomVdkData* item, const TCustomVdkData* prev);
// Moves Item into Folder after Prev, as one step: the target is asked first,
// and should it refuse after all the item goes back to its old place and false
// is returned; the item is never lost.
bool MoveItem(TCustomVdkData* item, TCustomVdkFolder* folder, TCustomVdkData* prev);
// Target takes Source's properties, then Source's children in order at its
// end. False when a child could not move: it and those after it stay in Source.
bool MergeFolderInto(TCustomVdkFolder* source, TCustomVdkFolder* target);

// The items to drop, in order: special files left out, phrase files only when
// they may be deleted, none twice.
QList<TCustomVdkData*> CollectDropItems(const QList<TCustomVdkData*>& selected);

} // namespace vdkdnd
