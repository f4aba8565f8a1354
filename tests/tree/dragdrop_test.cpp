// Drag and drop in the phrase tree: the drop rules as a table, where dropped
// items land, moves that are refused by the target, which must leave the
// item where it was, drops through the tree's model, drops on the shown
// phrase's text, and the hover that opens a phrase while dragging.
#include "tree/TreeDragDrop.h"
#include "tree/TreeDropHandler.h"
#include "tree/PhraseEditor.h"
#include "tree/PhraseTreeModel.h"
#include "tree/fake/FakeEditorHost.h"

#include "TreeFixture.h"

#include "controls/FakeDialogService.h"
#include "core/ForeignText.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

using vdkdnd::TDragFacts;
using vdkdnd::TDropMode;

// Each row starts from the same base facts, which are accepted as they stand, and changes just
// what its name says. A refusal can therefore be put down to that change. The first row changes
// nothing and proves that the base itself is accepted.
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
    // The change is a function rather than a full set of facts, so a row shows only what differs
    // from the base.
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
             // Below an expanded node means its first child, as the DropPlaces test shows for a
             // folder. The same mode that is fine between two phrase files would here put one
             // phrase file inside another, so the row expects a refusal.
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
             // Both facts go together: a drag from elsewhere neither starts in the tree nor
             // carries a tree item. Clearing only one would describe a drag of another kind.
             f.FromOwnTree = f.HasDragged = false;
             f.TargetTopLevel = true;
             f.Mode = TDropMode::Below;
         },
         false},
    };
    for (const TRow& row : rows) {
        // A fresh copy for each row. Changing the base itself would carry the facts of one row
        // over into the next.
        TDragFacts f = base;
        row.change(f);
        EXPECT_EQ(vdkdnd::CanDrop(f), row.accepted) << row.name;
    }
    // Of the four combinations tried, only false, true, false ends in a move. Changing any one of
    // these three arguments turns the drop into a copy.
    EXPECT_TRUE(vdkdnd::DropCopies(true, true, false));
    EXPECT_TRUE(vdkdnd::DropCopies(false, false, false));
    EXPECT_TRUE(vdkdnd::DropCopies(false, true, true));
    EXPECT_FALSE(vdkdnd::DropCopies(false, true, false));
}

// A drop place is a folder plus the child after which the item goes, and a null Prev stands for
// the front of that folder. The main phrase file holds F and then A, so F is the first node and A
// the last.
TEST(TreeDragDrop, DropPlaces)
{
    TreeLibrary lib;
    TCustomVdkFolder* folder = lib.Folder(lib.File->RootFolder(), QStringLiteral("F"));
    TVdkPhrase* a = lib.Phrase(lib.File->RootFolder(), QStringLiteral("A"), QStringLiteral("a"));
    TCustomVdkFolder* root = &lib.Root;
    // The fields from node to mode go into DropPlace, and the last two are the answer expected.
    // The caller passes the previous sibling and the expanded state, so the rule can be tested
    // without a tree view.
    struct TRow {
        const char* name;
        TCustomVdkData* node;
        TCustomVdkData* previous;
        bool expanded;
        TDropMode mode;
        TCustomVdkFolder* folder;
        TCustomVdkData* prev;
    };
    // Two rows differ only in the expanded flag: below F gives the main file's folder with Prev F
    // while F is collapsed, but F itself with a null Prev once it is expanded. Above A gives Prev
    // F, because A's previous sibling is F.
    const TRow rows[] = {
        {"on a folder: its first child", folder, nullptr, false, TDropMode::OnNode, folder, nullptr},
        {"on a phrase: after it", a, folder, false, TDropMode::OnNode, lib.File->RootFolder(), a},
        {"below a collapsed folder: after it", folder, nullptr, false, TDropMode::Below, lib.File->RootFolder(), folder},
        {"below an expanded folder: its first child", folder, nullptr, true, TDropMode::Below, folder, nullptr},
        {"above a node: after its previous sibling", a, folder, false, TDropMode::Above, lib.File->RootFolder(), folder},
        {"above the first node: the folder's front", folder, nullptr, false, TDropMode::Above, lib.File->RootFolder(), nullptr},
        {"above the first phrase file: the front of the top level", lib.File->RootFolder(), nullptr, false, TDropMode::Above, root,
         nullptr},
        {"nowhere: the end of the main phrase file", nullptr, nullptr, false, TDropMode::Nowhere, lib.File->RootFolder(), a},
    };
    // The row's name goes with both checks, since folder and predecessor can go wrong
    // independently of each other.
    for (const TRow& row : rows) {
        const vdkdnd::TDropPlace place =
            vdkdnd::DropPlace(root, lib.File->RootFolder(), row.node, row.previous, row.expanded, row.mode);
        EXPECT_EQ(place.Folder, row.folder) << row.name;
        EXPECT_EQ(place.Prev, row.prev) << row.name;
    }
}

TEST(TreeDragDrop, MovesKeepOrderAndARefusedMoveLosesNothing)
{
    TreeLibrary lib;
    TCustomVdkFolder* target = lib.Folder(lib.File->RootFolder(), QStringLiteral("Target"));
    lib.Phrase(target, QStringLiteral("Old"), QStringLiteral("o"));
    QList<TCustomVdkData*> items;
    for (const char* name : {"A", "B", "C"})
        items << lib.Phrase(lib.File->RootFolder(), QLatin1String(name), QStringLiteral("x"));
    // Last to first, each directly at the front: the old order stays.
    for (qsizetype i = items.size() - 1; i >= 0; --i)
        EXPECT_TRUE(vdkdnd::MoveItem(items[i], target, nullptr));
    // Target starts with Old. C goes to the front first and gives C, Old; then B gives B, C, Old;
    // then A gives A, B, C, Old. Moving first to last would have turned the three round to C, B,
    // A, Old.
    EXPECT_EQ(TreeLibrary::Children(target), (QStringList{"A", "B", "C", "Old"}));
    EXPECT_EQ(TreeLibrary::Children(lib.File->RootFolder()), (QStringList{"Target"}));

    // Into itself, into its own child, after an item of another folder: refused, nothing moves.
    TCustomVdkFolder* inner = lib.Folder(target, QStringLiteral("Inner"));
    // The first two moves would make a folder its own ancestor and cut it off from the library.
    // The third names a place that does not exist: Inner is a child of Target, so nothing in the
    // main file's folder can come after it.
    EXPECT_FALSE(vdkdnd::MoveItem(target, target, nullptr));
    EXPECT_FALSE(vdkdnd::MoveItem(target, inner, nullptr));
    EXPECT_FALSE(vdkdnd::MoveItem(items[0], lib.File->RootFolder(), inner));
    EXPECT_EQ(TreeLibrary::Children(target), (QStringList{"A", "B", "C", "Old", "Inner"}));

    // A read-only phrase file refuses the insert after the item left its
    // place: the item must come back to the very same place.
    auto* closed = vdk::FileAt(lib.Root.Add(vdkdt::File, QStringLiteral("closed"), QString(), true));
    closed->SetReadOnly(true);
    // Makes sure that the folder really refuses changes. Without this the refusal below could have
    // some other cause and would prove nothing about read-only files.
    ASSERT_FALSE(closed->RootFolder()->CheckCanChange(false, true));
    EXPECT_FALSE(vdkdnd::MoveItem(items[1], closed->RootFolder(), nullptr));
    // B was in the middle, between A and C, so an item put back at the front or at the end would
    // show up here.
    EXPECT_EQ(TreeLibrary::Children(target), (QStringList{"A", "B", "C", "Old", "Inner"}));
    // The link from the item to its parent is checked apart from the parent's list of children, as
    // a move has to keep both in step.
    EXPECT_EQ(items[1]->ParentData(), target);
    EXPECT_EQ(closed->RootFolder()->Count(), 0);
}

// The list passed in holds A twice and a null. The result keeps the order in which each item first
// came and has neither the repeat nor the null.
TEST(TreeDragDrop, CollectLeavesOutWhatMayNotBeTaken)
{
    TreeLibrary lib;
    TVdkPhrase* a = lib.Phrase(lib.File->RootFolder(), QStringLiteral("A"), QStringLiteral("a"));
    TCustomVdkFolder* f = lib.Folder(lib.File->RootFolder(), QStringLiteral("F"));
    auto* readOnly = vdk::FileAt(lib.Root.Add(vdkdt::File, QStringLiteral("ro"), QString(), true));
    readOnly->SetReadOnly(true);
    // Nothing comes twice; a read-only file still moves within the library's list.
    EXPECT_EQ(vdkdnd::CollectDropItems({a, f, a, nullptr, readOnly->RootFolder()}),
              (QList<TCustomVdkData*>{a, f, readOnly->RootFolder()}));
    // A phrase file that may not be deleted (the library's list may not change) is never taken by a drop.
    lib.Root.File().SetReadOnly(true);
    // Here the list of phrase files is what may not change, so both files drop out, even the main
    // one, which is not read-only itself. A stays because it lives inside a file that can still be
    // changed.
    EXPECT_EQ(vdkdnd::CollectDropItems({a, readOnly->RootFolder(), lib.File->RootFolder()}), (QList<TCustomVdkData*>{a}));
}

namespace {

// Records which item the editor last asked to show, so the tests can tell what is open without
// building real frames.
class ShownFrames : public TFakeEditorFrames {
public:
    void ShowItemFrame(TCustomVdkData* item, int) override { Shown = item; }
    // Saving alone leaves the item on show. Only a save that also clears the item counts as
    // closing it.
    void SaveVisibleFrame(bool clearItem, bool, bool) override
    {
        if (clearItem)
            Shown = nullptr;
    }
    TCustomVdkData* Shown = nullptr;
};

// Stands for the text field of the shown phrase. Both kinds of insertion go into one list, so
// their order can be checked too, and the ref: prefix tells a reference from plain text.
class DropTarget : public IEditorDropTarget {
public:
    TCustomVdkData* ShownPhrase() override { return Shown; }
    void InsertText(const QString& text) override { Inserted << text; }
    void InsertAutotext(const QString& autotext, bool isFolder) override
    {
        Inserted << QStringLiteral("ref:") + autotext + (isFolder ? QStringLiteral(" (folder)") : QString());
    }
    TCustomVdkData* Shown = nullptr;
    QStringList Inserted;
};

// The order of the members matters: Editor is built from Lib, Frames and Host, so it is declared
// after them. Members are destroyed in reverse order, which means the editor goes before the
// objects it was given.
struct DragEditor {
    TreeLibrary Lib;
    ShownFrames Frames;
    TFakeEditorHost Host;
    TFakeDialogService Dialogs;
    TPhraseEditor Editor{Lib.Root, Frames, Host, nullptr};

    // The tree must be built and its window shown before a test asks for the rectangle of an item.
    // The fixed size leaves room for the labels and for a point well to the right of them.
    void Show()
    {
        Host.Window.resize(400, 600);
        Editor.Build(&Host.Window);
        Host.Window.show();
        Editor.EditorShown();
    }
    // An index is looked up anew for each use, because a model index may no longer be valid after
    // items were added, moved or removed.
    QModelIndex Index(TCustomVdkData* item) { return Editor.Model()->IndexOf(item); }
    // What a drag of these items out of the tree carries.
    std::unique_ptr<QMimeData> Drag(const QList<TCustomVdkData*>& items)
    {
        QModelIndexList indexes;
        for (TCustomVdkData* item : items)
            indexes << Index(item);
        // The model's mimeData creates a new object and leaves it to the caller, so the unique_ptr
        // takes it over here.
        return std::unique_ptr<QMimeData>(Editor.Model()->mimeData(indexes));
    }
    // The list must not be empty, since its first item becomes the current one.
    void Select(const QList<TCustomVdkData*>& items)
    {
        QItemSelection selection;
        for (TCustomVdkData* item : items)
            selection.select(Index(item), Index(item));
        // NoUpdate moves the current index without touching the selection. The line after it then
        // replaces the whole selection in one step.
        Editor.PhraseTree->selectionModel()->setCurrentIndex(Index(items.first()), QItemSelectionModel::NoUpdate);
        Editor.PhraseTree->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        // Called directly, so that the editor has dealt with the new selection when Select
        // returns. Tests look at the shown item right afterwards, without waiting.
        Editor.DoSelectionChanged(Editor.PhraseTree);
    }
};

// Runs the event loop until the condition holds or five seconds are over. Work that the editor
// puts off until after a drop gets done only while events are processed, so a plain sleep would
// not do.
bool WaitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so that a condition met by the very last round of events still counts. It
    // is evaluated several times and should therefore change nothing.
    return condition();
}

} // namespace

// Each row builds its own library and editor, as a drop changes both folders. The source lies in a
// second phrase file, which can be made read-only without closing the target as well.
TEST(TreeDragDrop, DropsThroughTheModelMoveCopyAndKeepOrder)
{
    struct TRow {
        const char* name;
        bool copy;
        bool sourceReadOnly;
        QStringList target; // the target folder afterwards
        QStringList source;
    };
    const TRow rows[] = {
        {"a move takes the items, in order, to the folder's front", false, false, {"A", "B", "Old"}, {"C"}},
        {"Copy leaves them", true, false, {"A", "B", "Old"}, {"A", "B", "C"}},
        {"a read-only folder gives copies", false, true, {"A", "B", "Old"}, {"A", "B", "C"}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        DragEditor f;
        auto* other = vdk::FileAt(f.Lib.Root.Add(vdkdt::File, QStringLiteral("other"), QString(), true));
        TCustomVdkFolder* source = f.Lib.Folder(other->RootFolder(), "Source");
        TVdkPhrase* a = f.Lib.Phrase(source, "A", "a");
        TVdkPhrase* b = f.Lib.Phrase(source, "B", "b");
        f.Lib.Phrase(source, "C", "c");
        TCustomVdkFolder* target = f.Lib.Folder(f.Lib.File->RootFolder(), "Target");
        f.Lib.Phrase(target, "Old", "o");
        f.Show();
        f.Editor.PhraseTree->expandAll();
        f.Select({a, b});
        // Set only after the folder has been filled and its phrases selected, so that the
        // read-only state bears on nothing but the drag and the drop.
        other->SetReadOnly(row.sourceReadOnly);
        const std::unique_ptr<QMimeData> data = f.Drag({a, b});
        TPhraseTreeModel* model = f.Editor.Model();
        // The read-only row asks for a move like the first one. That its source still holds A, B
        // and C afterwards shows that the drop itself turned the move into a copy.
        const Qt::DropAction action = row.copy ? Qt::CopyAction : Qt::MoveAction;
        // In Qt's model a row of -1 means a drop directly on the parent index, not between its
        // children. On a folder this is the place in front of its first child.
        ASSERT_TRUE(model->canDropMimeData(data.get(), action, -1, 0, f.Index(target)));
        EXPECT_TRUE(model->dropMimeData(data.get(), action, -1, 0, f.Index(target)));
        EXPECT_EQ(TreeLibrary::Children(target), row.target);
        EXPECT_EQ(TreeLibrary::Children(source), row.source);
        EXPECT_EQ(f.Host.ExpansionOff, 0);
        // The editor shows an item again once the drop is over, also when the shown one moved.
        EXPECT_TRUE(WaitFor([&] { return f.Editor.LastSelected != nullptr; }));
        // Into itself or below itself: refused while dragging.
        const std::unique_ptr<QMimeData> folder = f.Drag({target});
        EXPECT_FALSE(model->canDropMimeData(folder.get(), Qt::MoveAction, -1, 0, f.Index(target)));
    }
}

TEST(TreeDragDrop, TextAndFilesFromOutsideBecomePhrases)
{
    DragEditor f;
    TCustomVdkFolder* folder = f.Lib.Folder(f.Lib.File->RootFolder(), "Folder");
    TVdkPhrase* a = f.Lib.Phrase(folder, "A", "a");
    f.Show();
    TPhraseTreeModel* model = f.Editor.Model();
    QStringList droppedFiles;
    TCustomVdkFolder* filesFolder = nullptr;
    TCustomVdkData* filesAfter = nullptr;
    f.Editor.DropHandler()->OnDropFiles = [&](const QStringList& files, TCustomVdkFolder* into,
                                              TCustomVdkData* after) {
        droppedFiles = files;
        filesFolder = into;
        filesAfter = after;
    };
    // Short enough to cut the text dropped below. Its line break becomes a space, and the first 12
    // characters of "Dear Sir, thanks" are "Dear Sir, th".
    f.Editor.DropHandler()->MaxDescLength = [] { return 12; };

    // Text on a phrase: a phrase after it, the description cut and without line breaks, its macros kept literal.
    QMimeData text;
    text.setText(QStringLiteral("Dear Sir,\nthanks {#run x}"));
    const QModelIndex onA = f.Index(a);
    ASSERT_TRUE(model->canDropMimeData(&text, Qt::CopyAction, -1, 0, onA));
    ASSERT_TRUE(model->dropMimeData(&text, Qt::CopyAction, -1, 0, onA));
    // The cast gives null both when nothing follows A and when what follows is not a phrase, so
    // the check after it covers the place and the kind of the new item.
    auto* made = dynamic_cast<TVdkPhrase*>(a->NextData());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Description(), QStringLiteral("Dear Sir, th"));
    // Only the description is shortened and put on one line. The content keeps its full length and
    // its line break.
    EXPECT_EQ(made->PlainText(), vdk::EscapeMacroSyntax(QStringLiteral("Dear Sir,\nthanks {#run x}")));
    EXPECT_EQ(f.Editor.LastSelected, made);

    // Text beside a phrase file is refused; on it, it is taken.
    const QModelIndex top = f.Index(f.Lib.File->RootFolder()).parent();
    // Row 0 under the top level is the gap before the first phrase file, while -1 with the file's
    // own index, as in the next check, is a drop on the file.
    EXPECT_FALSE(model->canDropMimeData(&text, Qt::CopyAction, 0, 0, top));
    EXPECT_TRUE(model->canDropMimeData(&text, Qt::CopyAction, -1, 0, f.Index(f.Lib.File->RootFolder())));

    // Files on a folder go to the file handling, at the folder's front.
    QMimeData files;
    // Only the first address names a local file. The web address is left out of the list handed
    // on.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")), QUrl(QStringLiteral("https://x.org/"))});
    ASSERT_TRUE(model->dropMimeData(&files, Qt::CopyAction, -1, 0, f.Index(folder)));
    EXPECT_EQ(droppedFiles, QStringList{QStringLiteral("/tmp/a.txt")});
    EXPECT_EQ(filesFolder, folder);
    EXPECT_EQ(filesAfter, nullptr);
}

TEST(TreeDragDrop, WhatADropOnAPhrasesTextDoes)
{
    DragEditor f;
    TVdkPhrase* shown = f.Lib.Phrase(f.Lib.File->RootFolder(), "Shown", "s");
    TVdkPhrase* other = f.Lib.Phrase(f.Lib.File->RootFolder(), "Other", "o");
    TCustomVdkData* sep = f.Lib.File->RootFolder()->InsertNew(nullptr, vdkdt::Separator, "-", "ann", true);
    using K = TEditorDropKind;
    struct TRow {
        const char* name;
        TCustomVdkData* dragged;
        TCustomVdkData* shownPhrase;
        bool files, text;
        K kind;
    };
    // The order of the rules shows where several apply. The shown phrase dragged onto itself gives
    // nothing although text is there too, so a tree item is never taken as mere text. Files with
    // text count as files.
    const TRow rows[] = {
        {"a tree item: its reference", other, shown, false, false, K::InsertReference},
        {"the shown phrase on itself: nothing", shown, shown, false, true, K::None},
        {"a separator: nothing", sep, shown, false, false, K::None},
        {"no phrase on show: nothing", other, nullptr, false, false, K::None},
        {"files", nullptr, shown, true, true, K::AddFiles},
        {"text", nullptr, shown, false, true, K::InsertText},
        {"neither", nullptr, shown, false, false, K::None},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(EditorDropKind(row.dragged, row.shownPhrase, row.files, row.text), row.kind) << row.name;

    struct TAuto {
        const char* description;
        int number;
        const char* autotext;
    };
    // The spaces are taken out, at most six characters are kept, and the number follows: "Kind
    // regards" becomes "Kindregards", then "Kindre", then "##Kindre_42". A description of nothing
    // but spaces still gives a usable form, "##_7".
    const TAuto autos[] = {
        {"Kind regards", 42, "##Kindre_42"},
        {"a b", 10, "##ab_10"},
        {"   ", 7, "##_7"},
    };
    for (const TAuto& a : autos)
        EXPECT_EQ(DropAutotext(QString::fromUtf8(a.description), a.number), QLatin1String(a.autotext))
            << a.description;
}

TEST(TreeDragDrop, AnItemDroppedOnAPhrasesTextBecomesItsReference)
{
    DragEditor f;
    TVdkPhrase* shown = f.Lib.Phrase(f.Lib.File->RootFolder(), "Shown", "s");
    TVdkPhrase* named = f.Lib.Phrase(f.Lib.File->RootFolder(), "Named", "n", "sig");
    TVdkPhrase* bare = f.Lib.Phrase(f.Lib.File->RootFolder(), "My address", "a");
    TCustomVdkFolder* folder = f.Lib.Folder(f.Lib.File->RootFolder(), "Folder");
    f.Show();
    DropTarget target;
    target.Shown = shown;

    // The answer is a copy even for a tree item, so the dragged phrase stays where it is and only
    // its reference goes into the text.
    EXPECT_EQ(f.Editor.EditorDrop(f.Drag({named}).get(), target), Qt::CopyAction);
    EXPECT_EQ(target.Inserted, QStringList{"ref:sig"});
    // An abbreviation that is already there is used as it is and not replaced by a made-up one.
    EXPECT_EQ(named->Autotext(), QStringLiteral("sig"));

    // Without an abbreviation the item gets one first.
    EXPECT_EQ(f.Editor.EditorDrop(f.Drag({bare}).get(), target), Qt::CopyAction);
    // Only the start is compared, because the number at the end is not fixed by this test. The
    // next check makes sure that the text received exactly what the phrase now bears.
    EXPECT_TRUE(bare->Autotext().startsWith(QStringLiteral("##Myaddr_"))) << bare->Autotext().toStdString();
    EXPECT_EQ(target.Inserted.value(1), QStringLiteral("ref:") + bare->Autotext());
    f.Editor.EditorDrop(f.Drag({folder}).get(), target);
    EXPECT_TRUE(target.Inserted.value(2).endsWith(QStringLiteral("(folder)")));

    // The shown phrase on its own text: nothing.
    const int before = int(target.Inserted.size());
    EXPECT_EQ(f.Editor.EditorDrop(f.Drag({shown}).get(), target), Qt::IgnoreAction);
    EXPECT_EQ(target.Inserted.size(), before);

    // Text from elsewhere goes in at the caret; the source never loses it (a copy).
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_EQ(f.Editor.EditorDrop(&text, target), Qt::CopyAction);
    EXPECT_EQ(target.Inserted.last(), QStringLiteral("hello"));

    // Files are handed on once the drop is over, with the phrase that showed.
    QStringList files;
    TCustomVdkData* into = nullptr;
    // The list is stored before the phrase, so once the wait below sees the phrase the files are
    // there as well.
    f.Editor.OnFilesIntoPhrase = [&](const QStringList& list, TCustomVdkData* phrase) {
        files = list;
        into = phrase;
    };
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.png"))});
    EXPECT_TRUE(f.Editor.EditorDropAccepted(&dropped, target));
    EXPECT_EQ(f.Editor.EditorDrop(&dropped, target), Qt::CopyAction);
    // Still empty straight after the drop: the files are passed on from the event loop, which the
    // wait after this keeps running.
    EXPECT_TRUE(files.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return into != nullptr; }));
    EXPECT_EQ(into, shown);
    EXPECT_EQ(files, QStringList{QStringLiteral("/tmp/x.png")});

    // A phrase freed before the files arrive takes none.
    into = nullptr;
    f.Editor.EditorDrop(&dropped, target);
    // Deleted between the drop and the next round of events, while the files are still waiting to
    // be handed on.
    shown->Delete(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(into, nullptr);
}

TEST(TreeDragDrop, ADragRestingOnAPhrasesLabelOpensIt)
{
    DragEditor f;
    TVdkPhrase* a = f.Lib.Phrase(f.Lib.File->RootFolder(), "A", "a");
    TVdkPhrase* b = f.Lib.Phrase(f.Lib.File->RootFolder(), "Bravo", "b");
    TCustomVdkFolder* folder = f.Lib.Folder(f.Lib.File->RootFolder(), "Folder");
    f.Show();
    f.Editor.PhraseTree->expandAll();
    f.Select({a});
    ASSERT_EQ(f.Frames.Shown, a);
    // A short interval keeps the waits in this test brief.
    f.Editor.DragTimer->setInterval(20);
    const std::unique_ptr<QMimeData> drag = f.Drag({a});
    // The x is counted from the left edge of the item's rectangle, so 5 lies on the label. The
    // height is always the middle of the row.
    const auto moveOver = [&](TCustomVdkData* item, int x, const QMimeData* data) {
        const QRect r = f.Editor.PhraseTree->visualRect(f.Index(item));
        // An enter is delivered as it is, wherever it is sent; it moves over the view as a move does.
        QDragEnterEvent move(QPoint(r.left() + x, r.center().y()), Qt::CopyAction | Qt::MoveAction, data,
                             Qt::LeftButton, Qt::NoModifier);
        // sendEvent returns only after the view has handled the event, so the event can live on
        // the stack and the timer can be checked at once.
        QApplication::sendEvent(f.Editor.PhraseTree->viewport(), &move);
    };

    // Over a folder's label nothing opens; a foreign drag never opens anything.
    QMimeData foreign;
    foreign.setText(QStringLiteral("x"));
    moveOver(b, 5, &foreign);
    EXPECT_FALSE(f.Editor.DragTimer->isActive());
    moveOver(folder, 5, drag.get());
    ASSERT_TRUE(WaitFor([&] { return !f.Editor.DragTimer->isActive(); }));
    EXPECT_EQ(f.Frames.Shown, a);

    // Resting on a phrase's label opens it; the tree's selection stays.
    moveOver(b, 5, drag.get());
    EXPECT_TRUE(f.Editor.DragTimer->isActive());
    ASSERT_TRUE(WaitFor([&] { return f.Frames.Shown == b; }));
    EXPECT_EQ(f.Editor.LastSelected, b);
    // The opened phrase and the selected one differ from here on: B is shown while A, the one
    // being dragged, stays selected.
    EXPECT_EQ(f.Editor.SelectedItems(), QList<TCustomVdkData*>{a});

    // Past the end of a label the timer stops.
    moveOver(a, 5, drag.get());
    EXPECT_TRUE(f.Editor.DragTimer->isActive());
    // The same row as before, only much further to the right. What counts is the label and not the
    // whole row.
    moveOver(a, f.Editor.PhraseTree->viewport()->width() - 2, drag.get());
    EXPECT_FALSE(f.Editor.DragTimer->isActive());
}

TEST(TreeDragDrop, SelectedItemsMoveIntoAFolderInOrder)
{
    DragEditor f;
    TCustomVdkFolder* folder = f.Lib.Folder(f.Lib.File->RootFolder(), "Folder");
    TVdkPhrase* a = f.Lib.Phrase(folder, "A", "a");
    f.Lib.Phrase(folder, "B", "b");
    TVdkPhrase* c = f.Lib.Phrase(folder, "C", "c");
    TVdkPhrase* d = f.Lib.Phrase(folder, "D", "d");
    f.Show();
    f.Select({c, d});
    // A null predecessor means the front, so A, B, C, D becomes C, D, A, B. The selected pair
    // moves as a block and keeps its order.
    f.Editor.MoveSelectedInto(folder, nullptr);
    EXPECT_EQ(TreeLibrary::Children(folder), (QStringList{"C", "D", "A", "B"}));
    // The last child is now B, which is not selected and so stays put as the anchor. C and D go
    // after it, which restores the first order.
    f.Editor.MoveSelectedInto(folder, folder->LastChild());
    EXPECT_EQ(TreeLibrary::Children(folder), (QStringList{"A", "B", "C", "D"}));
    // The moved items are still the selected ones, so a second move can follow without selecting
    // them again.
    EXPECT_EQ(f.Editor.SelectedItems(), (QList<TCustomVdkData*>{c, d}));
    EXPECT_EQ(f.Host.ExpansionOff, 0);

    // A selected folder holding the target: nothing moves.
    TCustomVdkFolder* inner = f.Lib.Folder(folder, "Inner");
    f.Select({folder});
    // Inner lies inside the selected folder, so this move would put the folder into its own child.
    f.Editor.MoveSelectedInto(inner, nullptr);
    EXPECT_EQ(folder->ParentData(), f.Lib.File->RootFolder());
    EXPECT_EQ(inner->Count(), 0);
    EXPECT_EQ(a->ParentData(), folder);
}

TEST(TreeDragDrop, MergeFolderIntoTakesPropertiesAndChildrenAndLosesNothing)
{
    TreeLibrary lib;
    TCustomVdkFolder* source = lib.Folder(lib.File->RootFolder(), "Source");
    source->SetInfo(QStringLiteral("from the source"));
    for (const char* name : {"A", "B"})
        lib.Phrase(source, QLatin1String(name), QStringLiteral("x"));
    TCustomVdkFolder* target = lib.Folder(lib.File->RootFolder(), "Target");
    lib.Phrase(target, "Old", "o");
    EXPECT_TRUE(vdkdnd::MergeFolderInto(source, target));
    // The children go to the end, after what the target already held, and in their old order. The
    // source remains as an empty folder.
    EXPECT_EQ(TreeLibrary::Children(target), (QStringList{"Old", "A", "B"}));
    EXPECT_EQ(source->Count(), 0);
    EXPECT_EQ(target->Info(), QStringLiteral("from the source"));

    // A target in a read-only file takes nothing: the children stay where they were.
    lib.Phrase(source, "C", "c");
    auto* closed = vdk::FileAt(lib.Root.Add(vdkdt::File, QStringLiteral("closed"), QString(), true));
    // The folder is made while its file can still be changed; only then is the file closed.
    TCustomVdkFolder* shut = lib.Folder(closed->RootFolder(), "Shut");
    closed->SetReadOnly(true);
    EXPECT_FALSE(vdkdnd::MergeFolderInto(source, shut));
    EXPECT_EQ(TreeLibrary::Children(source), QStringList{"C"});
    EXPECT_EQ(shut->Count(), 0);
    // A folder merged into itself is refused rather than counted as done.
    EXPECT_FALSE(vdkdnd::MergeFolderInto(target, target));
}
