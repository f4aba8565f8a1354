// The tree model over the phrase library, the hit list and the sibling-only
// selection rules.
#include "tree/PhraseTreeModel.h"
#include "tree/SearchHitModel.h"
#include "tree/SiblingSelection.h"

#include "TreeFixture.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>

#include <gtest/gtest.h>

namespace {

// Reads the edit role because the display text may carry a hotkey suffix, while the edit text is
// the bare description. With the default parent, an invalid index, it lists the top level.
QStringList RowTexts(const TPhraseTreeModel& model, const QModelIndex& parent = {})
{
    QStringList texts;
    for (int r = 0; r < model.rowCount(parent); ++r)
        texts << model.index(r, 0, parent).data(Qt::EditRole).toString();
    return texts;
}

} // namespace

TEST(PhraseTreeModel, FollowsInsertsMovesAndDeletesOfTheLibrary)
{
    TreeLibrary lib;
    TCustomVdkFolder* mail = lib.Folder(lib.File->RootFolder(), "Mail");
    lib.Phrase(mail, "Hello", "hello");
    TPhraseTreeModel model(&lib.Root);
    // The tester listens to the model's signals and aborts at the first inconsistency. It has to
    // exist before the library changes, so that each step below also checks that rows are
    // announced correctly, not just that the final texts are right.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    ASSERT_EQ(RowTexts(model), QStringList({"file"}));
    const QModelIndex file = model.IndexOf(lib.File->RootFolder());
    EXPECT_EQ(model.Item(file), lib.File->RootFolder());
    EXPECT_EQ(RowTexts(model, file), QStringList({"Mail"}));
    // This is a plain index, good only while the folder keeps its row. It serves for the changes
    // inside the folder. Once "Bye" is inserted in front of "Mail" the folder moves from row 0 to
    // row 1, so later checks ask IndexOf again.
    const QModelIndex mailIndex = model.IndexOf(mail);
    EXPECT_EQ(mailIndex.parent(), file);

    // Inserted in the middle, appended, moved, removed and re-inserted elsewhere.
    TVdkPhrase* bye = lib.Phrase(mail, "Bye", "bye");
    // The new phrase goes behind the given sibling. The first child is "Hello", so "Middle" lands
    // between it and the appended "Bye".
    mail->InsertNew(mail->FirstChild(), vdkdt::Phrase, "Middle", QString(), true);
    EXPECT_EQ(RowTexts(model, mailIndex), QStringList({"Hello", "Middle", "Bye"}));
    // Remove only detaches the phrase. The same pointer is inserted again on the next line, so the
    // caller must keep hold of it in between.
    mail->Remove(bye);
    mail->InsertBefore(mail->FirstChild(), bye, false);
    EXPECT_EQ(RowTexts(model, mailIndex), QStringList({"Bye", "Hello", "Middle"}));
    mail->Remove(bye);
    // A null predecessor means the front of the folder, which puts "Bye" at row 0 ahead of "Mail".
    lib.File->RootFolder()->InsertAfter(nullptr, bye, false);
    EXPECT_EQ(RowTexts(model, file), QStringList({"Bye", "Mail"}));
    EXPECT_EQ(model.IndexOf(bye).row(), 0);

    // A sort moves rows inside their folder.
    lib.Phrase(mail, "Alpha", "a");
    mail->Sort(0, false, 0, 0);
    EXPECT_EQ(RowTexts(model, model.IndexOf(mail)), QStringList({"Alpha", "Hello", "Middle"}));

    // Deleting a folder takes its rows; its items leave no index behind.
    const QPersistentModelIndex mailRow(model.IndexOf(mail));
    // Child 1 is "Hello" after the sort. Persistent indexes are needed here because Qt invalidates
    // them when rows are removed; a plain index would go on claiming to be valid. Watching a child
    // as well shows that removing the folder's row also takes the indexes below it.
    const QPersistentModelIndex helloRow(model.IndexOf(mail->Child(1)));
    ASSERT_TRUE(mailRow.isValid() && helloRow.isValid());
    mail->Delete(false);
    EXPECT_EQ(RowTexts(model, file), QStringList({"Bye"}));
    EXPECT_FALSE(mailRow.isValid());
    EXPECT_FALSE(helloRow.isValid());

    // Descriptions reach the view.
    bye->SetDescription("Farewell");
    EXPECT_EQ(model.index(0, 0, file).data().toString(), "Farewell");
}

TEST(PhraseTreeModel, FocusedNodeShowsNoHotkeyAndHintsNeedFiftyItems)
{
    TreeLibrary lib;
    TVdkPhrase* p = lib.Phrase(lib.File->RootFolder(), "Sig", "text");
    p->SetHotkey(vdk::hkCtrl | 'S');
    TPhraseTreeModel model(&lib.Root);
    // The index stays usable through the whole test because the phrases added later are appended
    // behind this one, which keeps its row.
    const QModelIndex i = model.IndexOf(p);
    EXPECT_TRUE(i.data().toString().startsWith("Sig ("));
    // Focus is set by item, not by index. The display text then loses the bracketed hotkey and
    // equals the edit text.
    model.SetFocusedItem(p);
    EXPECT_EQ(i.data().toString(), "Sig");
    EXPECT_EQ(i.data(Qt::EditRole).toString(), "Sig");

    EXPECT_TRUE(i.data(Qt::ToolTipRole).toString().isEmpty());
    // Stops one item short of the threshold. The literal 49 below ties the constant to 50, so
    // changing it fails here; one more phrase then makes the tooltip appear.
    while (lib.Root.TotalCount() < vdktree::MinItemsForHints - 1)
        lib.Phrase(lib.File->RootFolder(), "x", "x");
    EXPECT_EQ(lib.Root.TotalCount(), 49);
    EXPECT_TRUE(i.data(Qt::ToolTipRole).toString().isEmpty());
    lib.Phrase(lib.File->RootFolder(), "x", "x");
    EXPECT_TRUE(i.data(Qt::ToolTipRole).toString().contains("file")); // where it lives
}

TEST(PhraseTreeModel, RenameGoesThroughTheEditorAndFreedHitsLeaveTheList)
{
    TreeLibrary lib;
    TVdkPhrase* a = lib.Phrase(lib.File->RootFolder(), "A", "a");
    TVdkPhrase* b = lib.Phrase(lib.File->RootFolder(), "B", "b");
    TPhraseTreeModel model(&lib.Root);
    QString asked;
    // The callback does the renaming itself and reports success. It captures a local by reference,
    // so the model must not call it after this test's scope ends.
    model.OnRename = [&](TCustomVdkData* item, const QString& text) {
        asked = text;
        item->SetDescription(text);
        return true;
    };
    EXPECT_TRUE(model.flags(model.IndexOf(a)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.setData(model.IndexOf(a), "Renamed"));
    EXPECT_EQ(asked, "Renamed");
    EXPECT_EQ(a->Description(), "Renamed");

    TSearchHitModel hits(&lib.Root);
    QAbstractItemModelTester tester(&hits, QAbstractItemModelTester::FailureReportingMode::Fatal);
    hits.SetItems({a, b});
    EXPECT_EQ(hits.rowCount(), 2);
    // Nothing is told to the hit model directly. It has to notice the deletion through the
    // library, or it would keep a pointer to a phrase that is gone.
    b->Delete(false);
    EXPECT_EQ(hits.rowCount(), 1);
    EXPECT_EQ(hits.Item(hits.index(0)), a);
}

TEST(SiblingSelection, ShiftExtensionStaysAmongSiblingsAndShrinksBack)
{
    // One row of the table: the selection and focus before the key, the direction, and what both
    // should be afterwards. A target of -1 means as far as the siblings go in that direction.
    struct Case {
        const char* name;
        std::vector<bool> selected;
        int focus;
        bool down;
        int target;
        std::vector<bool> expected;
        int expectedFocus;
    };
    // A run stores no anchor, so it follows from the end opposite the focus. In "past the anchor"
    // rows 2 to 4 are selected with focus on 4, so the anchor is 2; going up to 0 leaves rows 0 to
    // 2. In "pressing back" the anchor is 3, so moving the focus from 1 to 2 drops only row 1.
    const std::vector<Case> cases = {
        {"shift+end from a single row", {0, 1, 0, 0}, 1, true, -1, {0, 1, 1, 1}, 3},
        {"shift+home from a single row", {0, 0, 1, 0}, 2, false, -1, {1, 1, 1, 0}, 0},
        {"shift+end on the last sibling stays", {0, 0, 0, 1}, 3, true, -1, {0, 0, 0, 1}, 3},
        {"past the anchor moves the anchor", {0, 0, 1, 1, 1}, 4, false, 0, {1, 1, 1, 0, 0}, 0},
        {"pressing back shrinks the run", {0, 1, 1, 1}, 1, true, 2, {0, 0, 1, 1}, 2},
        {"down to a target in the middle", {1, 0, 0, 0, 0}, 0, true, 2, {1, 1, 1, 0, 0}, 2},
        {"no focused row does nothing", {0, 1, 0}, -1, true, -1, {0, 1, 0}, -1},
    };
    for (const Case& c : cases) {
        // Each case needs a run of its own, since the extend functions change it in place.
        vdktree::TSiblingRun run{c.selected, c.focus};
        if (c.down)
            vdktree::ExtendSelectionDown(run, c.target);
        else
            vdktree::ExtendSelectionUp(run, c.target);
        EXPECT_EQ(run.Selected, c.expected) << c.name;
        EXPECT_EQ(run.Focus, c.expectedFocus) << c.name;
    }
    // The arguments are the sibling count, the row and the page size. 2 + 4 gives 6, while 8 + 4
    // would be 12 and is held at the last row, 9. Going up, 2 - 4 is held at 0.
    EXPECT_EQ(vdktree::PageDownSibling(10, 2, 4), 6);
    EXPECT_EQ(vdktree::PageDownSibling(10, 8, 4), 9);
    EXPECT_EQ(vdktree::PageDownSibling(10, 9, 4), 9);
    EXPECT_EQ(vdktree::PageUpSibling(2, 4), 0);
    EXPECT_EQ(vdktree::PageUpSibling(7, 4), 3);
}

TEST(SiblingSelection, SelectionModelKeepsOneFolderLevel)
{
    TreeLibrary lib;
    TCustomVdkFolder* mail = lib.Folder(lib.File->RootFolder(), "Mail");
    TVdkPhrase* inMail = lib.Phrase(mail, "In mail", "x");
    TVdkPhrase* top1 = lib.Phrase(lib.File->RootFolder(), "Top 1", "x");
    TVdkPhrase* top2 = lib.Phrase(lib.File->RootFolder(), "Top 2", "x");
    TPhraseTreeModel model(&lib.Root);
    TSiblingSelectionModel sel(&model);

    // A range across levels keeps the siblings of the focused row.
    sel.setCurrentIndex(model.IndexOf(top1), QItemSelectionModel::NoUpdate);
    QItemSelection across;
    across.select(model.IndexOf(inMail), model.IndexOf(inMail));
    across.select(model.IndexOf(top1), model.IndexOf(top2));
    sel.select(across, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(sel.selectedIndexes().size(), 2);
    EXPECT_FALSE(sel.isSelected(model.IndexOf(inMail)));

    // Ctrl-adding a row of another folder starts over there.
    sel.setCurrentIndex(model.IndexOf(inMail), QItemSelectionModel::NoUpdate);
    // Although NoUpdate was passed, moving the current row into another folder drops the selection
    // held in the old one.
    EXPECT_FALSE(sel.hasSelection());
    sel.select(model.IndexOf(inMail), QItemSelectionModel::Select);
    // Select without Clear would normally add to the selection. Here the newly chosen row wins
    // over the one in "Mail", even though the current row is still there.
    sel.select(model.IndexOf(top2), QItemSelectionModel::Select);
    EXPECT_EQ(sel.selectedIndexes().size(), 1);
    EXPECT_TRUE(sel.isSelected(model.IndexOf(top2)));
}
