// Drag and drop in the phrase tree: the drop rules as a table, where dropped
// items land, and moves that are refused by the target, which must leave the
// item where it was.
#include "tree/TreeDragDrop.h"

#include "TreeFixture.h"

#include <gtest/gtest.h>

using vdkdnd::TDragFacts;
using vdkdnd::TDropMode;

TEST(TreeDragDrop, DropRules)
{
    // A changeable phrase dragged from the tree over a changeable node.
    TDragFacts base;
    base.FromOwnTree = true;
    base.HasDragged = true;
    base.HasTarget = true;
    base.TargetChangeable = true;
    base.TargetFolderChangeable = true;
    base.Mode = TDropMode::OnNode;
    struct TRow {
        const char* name;
        std::function<void(TDragFacts&)> change;
        bool accepted;
    };
    const TRow rows[] = {
        {"phrase on a node", [](TDragFacts&) {}, true},
        {"nothing under the mouse", [](TDragFacts& f) { f.HasTarget = false; }, false},
        {"read-only target", [](TDragFacts& f) { f.TargetChangeable = f.TargetFolderChangeable = false; }, false},
        {"beside a read-only node in a changeable folder",
         [](TDragFacts& f) { f.TargetChangeable = false; f.Mode = TDropMode::Below; }, true},
        {"on a special file", [](TDragFacts& f) { f.TargetIsSpecial = true; }, false},
        {"into a special file", [](TDragFacts& f) { f.TargetFolderIsSpecial = true; }, false},
        {"onto a node inside the dragged folder", [](TDragFacts& f) { f.TargetInsideDragged = true; }, false},
        {"item between phrase files", [](TDragFacts& f) { f.TargetTopLevel = true; f.Mode = TDropMode::Above; }, false},
        {"item on a phrase file", [](TDragFacts& f) { f.TargetTopLevel = true; }, true},
        {"phrase file between phrase files",
         [](TDragFacts& f) { f.DraggedIsFile = f.TargetTopLevel = true; f.Mode = TDropMode::Above; }, true},
        {"phrase file on a phrase file", [](TDragFacts& f) { f.DraggedIsFile = f.TargetTopLevel = true; }, false},
        {"phrase file below an expanded phrase file",
         [](TDragFacts& f) {
             f.DraggedIsFile = f.TargetTopLevel = f.TargetExpanded = true;
             f.Mode = TDropMode::Below;
         },
         false},
        {"phrase file into a folder", [](TDragFacts& f) { f.DraggedIsFile = true; f.Mode = TDropMode::Below; }, false},
        {"into a TextExpander group", [](TDragFacts& f) { f.TargetIsTE = true; }, false},
        {"into a TextExpander group in hidden mode", [](TDragFacts& f) { f.TargetIsTE = f.HiddenMode = true; }, true},
        {"text from outside on a phrase file",
         [](TDragFacts& f) { f.FromOwnTree = f.HasDragged = false; f.TargetTopLevel = true; }, true},
        {"text from outside beside a phrase file",
         [](TDragFacts& f) {
             f.FromOwnTree = f.HasDragged = false;
             f.TargetTopLevel = true;
             f.Mode = TDropMode::Below;
         },
         false},
    };
    for (const TRow& row : rows) {
        TDragFacts f = base;
        row.change(f);
        EXPECT_EQ(vdkdnd::CanDrop(f), row.accepted) << row.name;
    }
    EXPECT_TRUE(vdkdnd::DropCopies(true, true, false));
    EXPECT_TRUE(vdkdnd::DropCopies(false, false, false));
    EXPECT_TRUE(vdkdnd::DropCopies(false, true, true));
    EXPECT_FALSE(vdkdnd::DropCopies(false, true, false));
}

TEST(TreeDragDrop, DropPlaces)
{
    TreeLibrary lib;
    TCustomVdkFolder* folder = lib.Folder(lib.File, QStringLiteral("F"));
    TVdkPhrase* a = lib.Phrase(lib.File, QStringLiteral("A"), QStringLiteral("a"));
    TCustomVdkFolder* root = &lib.Root;
    struct TRow {
        const char* name;
        TCustomVdkData* node;
        TCustomVdkData* previous;
        bool expanded;
        TDropMode mode;
        TCustomVdkFolder* folder;
        TCustomVdkData* prev;
    };
    const TRow rows[] = {
        {"on a folder: its first child", folder, nullptr, false, TDropMode::OnNode, folder, nullptr},
        {"on a phrase: after it", a, folder, false, TDropMode::OnNode, lib.File, a},
        {"below a collapsed folder: after it", folder, nullptr, false, TDropMode::Below, lib.File, folder},
        {"below an expanded folder: its first child", folder, nullptr, true, TDropMode::Below, folder, nullptr},
        {"above a node: after its previous sibling", a, folder, false, TDropMode::Above, lib.File, folder},
        {"above the first node: the folder's front", folder, nullptr, false, TDropMode::Above, lib.File, nullptr},
        {"above the first phrase file: the front of the top level", lib.File, nullptr, false, TDropMode::Above, root,
         nullptr},
        {"nowhere: the end of the main phrase file", nullptr, nullptr, false, TDropMode::Nowhere, lib.File, a},
    };
    for (const TRow& row : rows) {
        const vdkdnd::TDropPlace place =
            vdkdnd::DropPlace(root, lib.File, row.node, row.previous, row.expanded, row.mode);
        EXPECT_EQ(place.Folder, row.folder) << row.name;
        EXPECT_EQ(place.Prev, row.prev) << row.name;
    }
}

TEST(TreeDragDrop, MovesKeepOrderAndARefusedMoveLosesNothing)
{
    TreeLibrary lib;
    TCustomVdkFolder* target = lib.Folder(lib.File, QStringLiteral("Target"));
    lib.Phrase(target, QStringLiteral("Old"), QStringLiteral("o"));
    QList<TCustomVdkData*> items;
    for (const char* name : {"A", "B", "C"})
        items << lib.Phrase(lib.File, QLatin1String(name), QStringLiteral("x"));
    // Last to first, each directly at the front: the old order stays.
    for (qsizetype i = items.size() - 1; i >= 0; --i)
        EXPECT_TRUE(vdkdnd::MoveItem(items[i], target, nullptr));
    EXPECT_EQ(TreeLibrary::Children(target), (QStringList{"A", "B", "C", "Old"}));
    EXPECT_EQ(TreeLibrary::Children(lib.File), (QStringList{"Target"}));

    // Into itself, into its own child, after an item of another folder: refused, nothing moves.
    TCustomVdkFolder* inner = lib.Folder(target, QStringLiteral("Inner"));
    EXPECT_FALSE(vdkdnd::MoveItem(target, target, nullptr));
    EXPECT_FALSE(vdkdnd::MoveItem(target, inner, nullptr));
    EXPECT_FALSE(vdkdnd::MoveItem(items[0], lib.File, inner));
    EXPECT_EQ(TreeLibrary::Children(target), (QStringList{"A", "B", "C", "Old", "Inner"}));

    // A read-only phrase file refuses the insert after the item left its
    // place: the item must come back to the very same place.
    auto* closed = static_cast<TCustomVdkFile*>(lib.Root.Add(vdkdt::File, QStringLiteral("closed"), QString(), true));
    closed->SetReadOnly(true);
    ASSERT_FALSE(closed->CheckCanChange(false, true));
    EXPECT_FALSE(vdkdnd::MoveItem(items[1], closed, nullptr));
    EXPECT_EQ(TreeLibrary::Children(target), (QStringList{"A", "B", "C", "Old", "Inner"}));
    EXPECT_EQ(items[1]->ParentData(), target);
    EXPECT_EQ(closed->Count(), 0);
}

TEST(TreeDragDrop, CollectLeavesOutWhatMayNotBeTaken)
{
    TreeLibrary lib;
    TVdkPhrase* a = lib.Phrase(lib.File, QStringLiteral("A"), QStringLiteral("a"));
    TCustomVdkFolder* f = lib.Folder(lib.File, QStringLiteral("F"));
    auto* readOnly = static_cast<TCustomVdkFile*>(lib.Root.Add(vdkdt::File, QStringLiteral("ro"), QString(), true));
    readOnly->SetReadOnly(true);
    // A phrase file that may not be deleted is never taken by a drop; nothing comes twice.
    EXPECT_EQ(vdkdnd::CollectDropItems({a, f, a, nullptr, readOnly}), (QList<TCustomVdkData*>{a, f}));
}
