// The phrase editor's left side over a small library, offscreen: the
// gestures of the views, the node actions, the clipboard format, the action
// state, the wait window and the hidden-mode rights test.
#include "storage/StorageKinds.h"
#include "tree/EditorActionState.h"
#include "tree/NodeClipboard.h"
#include "tree/PermTest.h"
#include "tree/PhraseEditor.h"
#include "tree/fake/FakeEditorHost.h"
#include "tree/PhraseTreeModel.h"

#include "TreeFixture.h"

#include "controls/FakeDialogService.h"
#include "controls/VdkDialogs.h"
#include "data/VdkVariable.h"
#include "controls/WaitForm.h"
#include "core/Exception.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDocumentConverter.h"
#include "data/VdkPhrase.h"
#include <QRadioButton>

#include <QApplication>
#include <QAction>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QDialog>
#include <QMenu>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

namespace {

// Takes the place of the frames that show an item: it remembers which item is shown and counts the
// calls, without any widgets. The tests read its counters to see how often the editor loaded
// something.
class FakeFrames : public IEditorFrames {
public:
    // Returns 0 when no item is shown, so callers need no item to ask.
    int LastVisibleData() const override { return Shown ? Shown->DataType() : 0; }
    // Counts every call, also one for the item already shown, so a needless reload shows up in
    // Loads.
    void ShowItemFrame(TCustomVdkData* item, int) override
    {
        Shown = item;
        ++Loads;
    }
    // Only clearItem has an effect here; the other two flags are ignored.
    void SaveVisibleFrame(bool clearItem, bool, bool) override
    {
        ++Saves;
        if (clearItem)
            Shown = nullptr;
    }
    void ClearFrameItem() override { Shown = nullptr; }
    // LastVisibleData reads through Shown, so the pointer must not outlive its item. Forgetting
    // any other item leaves the shown one alone.
    void ForgetItem(TCustomVdkData* item) override
    {
        if (Shown == item)
            Shown = nullptr;
    }
    void ReloadShownItem(TCustomVdkData*) override {}
    void ResetFrameMultipleEdit() override { ++Resets; }
    void FocusDescriptionEdit() override { ++DescFocus; }
    void MarkMultipleSelection() override {}
    QWidget* ShownFrameWidget() override { return nullptr; }
    void NewPhraseWizStep(int) override {}
    // Points into the test's library and is never deleted here.
    TCustomVdkData* Shown = nullptr;
    int Loads = 0, Saves = 0, Resets = 0, DescFocus = 0;
};

// A plain struct that a test creates as a local. Editor holds on to the members above it, so it is
// declared last: it is built after them and destroyed before them.
struct EditorFixture {
    TreeLibrary Lib;
    FakeFrames Frames;
    TFakeEditorHost Host;
    TFakeDialogService Dialogs;
    TPhraseEditor Editor{Lib.Root, Frames, Host, nullptr};

    // Builds the editor into the host window without showing it. Tests about the hidden editor
    // stop here; the others call Show.
    EditorFixture()
    {
        Host.Window.resize(400, 600);
        Editor.Build(&Host.Window);
    }
    // Offscreen there is no window manager to activate the window, so it is made active by hand.
    // The editor is told that it is shown only after the window really is.
    void Show()
    {
        Host.Window.show();
        QApplication::setActiveWindow(&Host.Window);
        Editor.EditorShown();
    }
    QModelIndex Index(TCustomVdkData* item) { return Editor.Model()->IndexOf(item); }
    // Clicks the middle of the item's row. The row is scrolled into view first, as a click outside
    // the viewport would miss it, and the event goes to the viewport because visualRect is in
    // viewport coordinates. Pending events are then run, so the caller sees the result.
    void Click(TCustomVdkData* item, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTreeView* tree = Editor.PhraseTree;
        tree->scrollTo(Index(item));
        const QRect r = tree->visualRect(Index(item));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, mods, r.center());
        QApplication::processEvents();
    }
    // Press and release together, so work that waits for the release is done when this returns. A
    // test that needs to look between the two calls QTest::keyPress itself.
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(Editor.PhraseTree, key, mods);
        QApplication::processEvents();
    }
    // Descriptions in the order SelectedItems gives them. The tests compare the lists exactly, and
    // expect tree order even when the selection was extended upwards.
    QStringList Selected() const
    {
        QStringList names;
        for (TCustomVdkData* item : Editor.SelectedItems())
            names << item->Description();
        return names;
    }
};

} // namespace

TEST(PhraseEditor, ClickEvaluatesOnceAndArrowKeysLoadOnRelease)
{
    EditorFixture f;
    TCustomVdkFolder* mail = f.Lib.Folder(f.Lib.File->RootFolder(), "Mail");
    TVdkPhrase* a = f.Lib.Phrase(mail, "A", "a");
    TVdkPhrase* b = f.Lib.Phrase(mail, "B", "b");
    TVdkPhrase* c = f.Lib.Phrase(mail, "C", "c");
    f.Show();
    f.Editor.SelectItem(a);
    EXPECT_EQ(f.Frames.Shown, a);

    // Read after SelectItem, so that the difference below belongs to the click alone. Press,
    // release and change of selection together must make one evaluation.
    const int before = f.Editor.EvaluationCount;
    f.Click(b);
    EXPECT_EQ(f.Editor.EvaluationCount, before + 1);
    EXPECT_EQ(f.Editor.LastSelected, b);
    EXPECT_EQ(f.Frames.Shown, b);

    // Two presses of Down before any release load only the row reached.
    const int loads = f.Frames.Loads;
    // Bare presses, as a key held down repeats them. The frame must not load for rows merely
    // passed, so the load count stays until the release and then rises by one, for C.
    QTest::keyPress(f.Editor.PhraseTree, Qt::Key_Down);
    QTest::keyPress(f.Editor.PhraseTree, Qt::Key_Down);
    EXPECT_EQ(f.Frames.Loads, loads);
    QTest::keyRelease(f.Editor.PhraseTree, Qt::Key_Down);
    EXPECT_EQ(f.Frames.Loads, loads + 1);
    EXPECT_EQ(f.Editor.LastSelected, c);

    // The clipboard keys do not reload the frame.
    const int loadsNow = f.Frames.Loads;
    // Copying is a press and a release as well. If any release loaded the frame, this one would
    // too.
    f.Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(f.Frames.Loads, loadsNow);
}

TEST(PhraseEditor, ShiftSelectionStopsAtTheLastSiblingAndAnotherLevelClearsIt)
{
    EditorFixture f;
    TCustomVdkFolder* mail = f.Lib.Folder(f.Lib.File->RootFolder(), "Mail");
    f.Lib.Phrase(mail, "A", "a");
    TVdkPhrase* b = f.Lib.Phrase(mail, "B", "b");
    f.Lib.Phrase(mail, "C", "c");
    // The row right after C but one level up, in the file's root folder. A selection that ran on
    // past C would take it in.
    f.Lib.Phrase(f.Lib.File->RootFolder(), "After", "x");
    f.Show();
    f.Editor.SelectItem(b);
    // B is the anchor. End extends to C, Down finds no further sibling and changes nothing, and
    // Home turns the range round to A and B, dropping C.
    f.Key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(f.Selected(), QStringList({"B", "C"}));
    f.Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(f.Selected(), QStringList({"B", "C"}));
    f.Key(Qt::Key_Home, Qt::ShiftModifier);
    EXPECT_EQ(f.Selected(), QStringList({"A", "B"}));

    // Select all takes the focused row's siblings only.
    f.Editor.SelectAllNodesActExecute();
    EXPECT_EQ(f.Selected(), QStringList({"A", "B", "C"}));
    f.Click(mail);
    EXPECT_EQ(f.Selected(), QStringList({"Mail"}));
}

TEST(PhraseEditor, NewItemsGoToTheInsertionPoint)
{
    EditorFixture f;
    TCustomVdkFolder* mail = f.Lib.Folder(f.Lib.File->RootFolder(), "Mail");
    TVdkPhrase* a = f.Lib.Phrase(mail, "A", "a");
    f.Lib.Phrase(mail, "B", "b");
    f.Show();

    f.Editor.SelectItem(mail);
    // With a folder selected the new item goes to the end of that folder, here after B, and
    // becomes the selected item.
    TCustomVdkData* atEnd = f.Editor.NewItem(vdkdt::Phrase, 1001);
    ASSERT_NE(atEnd, nullptr);
    EXPECT_EQ(mail->LastChild(), atEnd);
    EXPECT_EQ(f.Editor.LastSelected, atEnd);
    // One step to the description edit for one new item, so that a name can be typed at once.
    EXPECT_EQ(f.Frames.DescFocus, 1);

    f.Editor.SelectItem(a);
    // With a phrase selected the new item goes directly below it and not to the end of the folder.
    TCustomVdkData* below = f.Editor.NewItem(vdkdt::Phrase, 1001);
    EXPECT_EQ(a->NextData(), below);

    // Ctrl+New folder on a folder makes a sibling; on a phrase file a subfolder.
    f.Editor.SelectItem(mail);
    // The argument true is the Ctrl variant. The root folder holds Mail alone before this, so a
    // sibling of Mail brings it to 2; a subfolder of Mail would leave it at 1.
    f.Editor.NewFolderActExecute(true);
    EXPECT_EQ(f.Lib.File->RootFolder()->LastChild()->DataType(), vdkdt::Folder);
    EXPECT_EQ(f.Lib.File->RootFolder()->Count(), 2);
    f.Editor.SelectItem(f.Lib.File->RootFolder());
    // The root folder of a file can have no sibling within the file, so even with Ctrl the new
    // folder goes inside and the count rises to 3.
    f.Editor.NewFolderActExecute(true);
    EXPECT_EQ(f.Lib.File->RootFolder()->Count(), 3);

    // A separator takes no focus step.
    f.Editor.SelectItem(a);
    // Earlier new items raised the counter, so the check is against its value here and not against
    // zero.
    const int focus = f.Frames.DescFocus;
    f.Editor.NewSepActExecute();
    EXPECT_EQ(a->NextData()->DataType(), vdkdt::Separator);
    EXPECT_EQ(f.Frames.DescFocus, focus);
    EXPECT_EQ(f.Host.ExpansionOff, 0);
}

// New picture phrase asks for the picture first: cancelled or unreadable, no
// phrase is made; a picture file's bytes become the new phrase's picture.
TEST(PhraseEditor, NewPicturePhraseTakesThePictureFileChosen)
{
    EditorFixture f;
    TCustomVdkFolder* mail = f.Lib.Folder(f.Lib.File->RootFolder(), "Mail");
    f.Show();
    f.Editor.SelectItem(mail);
    QTemporaryDir dir;
    // Lives in the temporary directory, which is removed together with the file when the test
    // ends.
    const QString png = dir.filePath("dot.png");
    QImage dot(2, 2, QImage::Format_RGB32);
    dot.fill(Qt::red);
    ASSERT_TRUE(dot.save(png));
    // The children column is the number in Mail after the row has run. The rows share one folder,
    // so the picture row, which adds a phrase, comes last.
    struct Row {
        const char* name;
        TFakeDialogAnswer answer;
        int children;
    };
    // The second row accepts the dialog with a path at which no file was saved. That must end like
    // a cancel, with no empty phrase left behind.
    const Row rows[] = {
        {"cancelled", TFakeDialogAnswer::Cancel(), 0},
        {"missing file", TFakeDialogAnswer::Ok(dir.filePath("none.png")), 0},
        {"picture", TFakeDialogAnswer::Ok(png), 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The answer has to be scripted before the action runs, because the action asks for the
        // file while it executes.
        f.Dialogs.Script(r.answer);
        // Selected again for every row, as a new phrase takes over the selection.
        f.Editor.SelectItem(mail);
        f.Editor.NewBmpPhraseActExecute();
        EXPECT_EQ(mail->Count(), r.children);
    }
    auto* phrase = dynamic_cast<TVdkPhrase*>(mail->LastChild());
    ASSERT_NE(phrase, nullptr);
    QImage shown;
    // Reads the picture back from the phrase. The size of 2 by 2 shows that it is the file written
    // above.
    EXPECT_TRUE(phrase->LoadGraphic(shown));
    EXPECT_EQ(shown.size(), QSize(2, 2));
    EXPECT_EQ(f.Editor.LastSelected, phrase);
    EXPECT_TRUE(f.Editor.Action(TEditorAction::NewDocPhrase)->isVisible());
}

// A new document phrase holds an empty document of the format chosen, made by
// the word processor; without one, or cancelled, no phrase is made.
TEST(PhraseEditor, NewDocumentPhraseHoldsAnEmptyDocumentOfTheChosenFormat)
{
    EditorFixture f;
    vdk::TFakeDocumentConverter converter;
    vdk::TDocumentWork work;
    // The document work is a global and this one is a local of the test, so the previous pointer
    // is kept and put back at the end. Otherwise the global would point at a destroyed object.
    vdk::TDocumentWork* previousWork = vdk::SetDocumentWork(&work);
    TCustomVdkFolder* mail = f.Lib.Folder(f.Lib.File->RootFolder(), "Mail");
    f.Show();
    // Makes an answer that presses OK after its Fill hook has worked on the open dialog. The hook
    // keeps only the pointer to the radio button's name, which is good because the callers pass
    // string literals.
    auto choose = [](const char* radio) {
        TFakeDialogAnswer answer = TFakeDialogAnswer::Button(vdkdlg::mrOk);
        answer.Fill = [radio](QDialog* dialog) {
            // The title bar shows the whole title, followed by the program's name.
            QFont bold = dialog->font();
            // The title is measured in bold, normally the wider form, so a title bar that draws it
            // bold still has room for the whole of it.
            bold.setBold(true);
            const QString title = dialog->windowTitle() + QStringLiteral(" \u2014 ") + QGuiApplication::applicationDisplayName();
            EXPECT_GT(dialog->minimumWidth(), QFontMetrics(bold).horizontalAdvance(title));
            // Found by object name. Renaming the button in the dialog makes findChild return null,
            // and the call would then go through a null pointer.
            dialog->findChild<QRadioButton*>(QLatin1String(radio))->setChecked(true);
        };
        return answer;
    };
    // The children column adds up over the rows: nothing for the first two, then 1 after odt and 2
    // after docx. A kind of None marks the rows in which no phrase may be made.
    const struct {
        const char* name;
        bool installed;
        TFakeDialogAnswer answer;
        int children;
        vdk::TDocKind kind;
        QString target;
    } rows[] = {
        {"no word processor", false, TFakeDialogAnswer::Button(vdkdlg::mrOk), 0, vdk::TDocKind::None, {}},
        {"cancelled", true, TFakeDialogAnswer::Cancel(), 0, vdk::TDocKind::None, {}},
        {"odt", true, choose("OdtRadio"), 1, vdk::TDocKind::Odt, QStringLiteral("odt")},
        {"docx", true, choose("DocxRadio"), 2, vdk::TDocKind::Docx, QStringLiteral("docx:MS Word 2007 XML")},
    };
    for (const auto& r : rows) {
        converter.Installed = r.installed;
        f.Editor.SelectItem(mail);
        // Taken before the action, so the refused rows can show that the converter was not called
        // at all, and not just that no phrase appeared.
        const int calls = converter.CallCount();
        if (r.installed)
            f.Dialogs.Script(r.answer);
        else
            f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrOk)); // the message
        f.Editor.NewDocPhraseActExecute();
        EXPECT_EQ(mail->Count(), r.children) << r.name;
        if (r.kind == vdk::TDocKind::None) {
            EXPECT_EQ(converter.CallCount(), calls) << r.name;
            continue;
        }
        auto* phrase = dynamic_cast<TVdkPhrase*>(mail->LastChild());
        ASSERT_NE(phrase, nullptr) << r.name;
        EXPECT_EQ(phrase->ViewMode(), 4) << r.name;
        // Judges the format by the stored bytes, so a phrase that merely claims to be odt or docx
        // would not pass.
        EXPECT_EQ(vdk::SniffDocument(phrase->OLEStream()), r.kind) << r.name;
        // What the converter was asked to produce. For docx the target also names the output
        // filter after the colon, while for odt the extension is enough.
        EXPECT_EQ(converter.Calls.last().Target, r.target) << r.name;
    }
    // The first call comes from the row without a word processor, which shows a message and not
    // the choice of format. Putting another row first would break this check.
    EXPECT_EQ(f.Dialogs.Calls().first().Kind, QStringLiteral("ExMessage"));
    vdk::SetDocumentWork(previousWork);
}

TEST(PhraseEditor, NewPhraseNamedDashesOrANumberChangesKind)
{
    EditorFixture f;
    TVdkPhrase* a = f.Lib.Phrase(f.Lib.File->RootFolder(), "A", "a");
    f.Show();
    f.Editor.SelectItem(a);
    // The pointer is not used again: the phrase gives way to an item of another kind, so the test
    // looks the new one up through a's next sibling.
    TCustomVdkData* p = f.Editor.NewItem(vdkdt::Phrase, 1001);
    // Stands for leaving the description edit with this text in it. The change of kind is checked
    // after the event loop has run, so it may happen later than the call itself.
    f.Editor.FrameCtrlExit("DescEdit", "---");
    QApplication::processEvents();
    EXPECT_EQ(a->NextData()->DataType(), vdkdt::Separator);
    // Still 2, so the separator took the phrase's place and was not added beside it.
    EXPECT_EQ(f.Lib.File->RootFolder()->Count(), 2);
    (void)p;

    f.Editor.SelectItem(a);
    f.Editor.NewItem(vdkdt::Phrase, 1001);
    // Unlike dashes, a number asks first, and Yes turns the phrase into a variable.
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    f.Editor.FrameCtrlExit("DescEdit", "42");
    QApplication::processEvents();
    // Asserted, because the cast on the next line is valid only for a variable.
    ASSERT_EQ(a->NextData()->DataType(), vdkdt::Variable);
    // The description "42" has become the number 42, the value of the variable.
    EXPECT_EQ(static_cast<TVdkVariable*>(a->NextData())->Value(), 42);
}

TEST(PhraseEditor, DeleteAsksOnceAndSelectsTheNeighbour)
{
    EditorFixture f;
    TCustomVdkFolder* one = f.Lib.Folder(f.Lib.File->RootFolder(), "One");
    TCustomVdkFolder* two = f.Lib.Folder(f.Lib.File->RootFolder(), "Two");
    f.Lib.Phrase(one, "x", "x");
    f.Lib.Phrase(two, "y", "y");
    TVdkPhrase* last = f.Lib.Phrase(f.Lib.File->RootFolder(), "Last", "z");
    f.Show();
    f.Editor.SelectItem(one);
    // Extends the selection from One to its sibling Two, so that a single delete covers two
    // folders, each with a phrase inside.
    f.Key(Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(f.Selected(), QStringList({"One", "Two"}));

    // No must leave the tree as it was, with all three children of the root folder.
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDNO));
    f.Key(Qt::Key_Delete);
    EXPECT_EQ(f.Lib.File->RootFolder()->Count(), 3);
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    f.Key(Qt::Key_Delete);
    // The calls add up over the test: one for No and one for Yes. A question per folder would make
    // more.
    EXPECT_EQ(f.Dialogs.Calls().size(), 2); // one question per delete
    EXPECT_EQ(TreeLibrary::Children(f.Lib.File->RootFolder()), QStringList({"Last"}));
    // The next sibling of the deleted range takes the selection.
    EXPECT_EQ(f.Editor.LastSelected, last);

    // The last child selects its previous sibling; the only child its folder.
    TCustomVdkFolder* solo = f.Lib.Folder(f.Lib.File->RootFolder(), "Solo");
    TVdkPhrase* only = f.Lib.Phrase(solo, "only", "o");
    f.Editor.SelectItem(only);
    // With this flag off the delete goes ahead without a scripted answer. It is shared state
    // outside the fixture, so it is switched on again at the end for the tests that follow.
    DialogState().HintFlags[1] = false;
    f.Editor.DelActExecute();
    EXPECT_EQ(f.Editor.LastSelected, solo);
    f.Editor.SelectItem(solo);
    f.Editor.DelActExecute(); // an empty folder asks no question
    // Solo was added after Last and has no next sibling, so the selection goes back to the
    // previous one.
    EXPECT_EQ(f.Editor.LastSelected, last);
    DialogState().HintFlags[1] = true;
}

TEST(PhraseEditor, CopyAndPasteCarryItemsBetweenFilesAndSelectExactlyThem)
{
    EditorFixture f;
    TCustomVdkFolder* mail = f.Lib.Folder(f.Lib.File->RootFolder(), "Mail");
    TVdkPhrase* hi = f.Lib.Phrase(mail, "Hi", "hello there", "hth");
    f.Lib.Phrase(mail, "Bye", "bye");
    // A second file in the same library, so that the paste has to cross from one file to another.
    auto* other = vdk::FileAt(f.Lib.Root.Add(vdkdt::File, "other", QString(), true));
    TVdkPhrase* anchor = f.Lib.Phrase(other->RootFolder(), "Anchor", "a");
    f.Lib.Phrase(other->RootFolder(), "Tail", "t");
    f.Show();
    // The copy and paste keys are sent to the tree, so it gets the focus first.
    f.Editor.PhraseTree->setFocus();

    f.Editor.SelectItem(hi);
    // Extends from Hi to the end of Mail, so Hi and Bye are copied together.
    f.Key(Qt::Key_End, Qt::ShiftModifier);
    f.Key(Qt::Key_C, Qt::ControlModifier);
    // Stops here if nothing was copied in the node format, since the pastes below depend on it.
    ASSERT_TRUE(f.Host.Clip.Formats().contains(vdknodeclip::MimeType));

    // Onto a phrase: right below it, exactly the pasted items selected.
    f.Editor.SelectItem(anchor);
    f.Key(Qt::Key_V, Qt::ControlModifier);
    // The items come between Anchor and Tail, in the order they were copied.
    EXPECT_EQ(TreeLibrary::Children(other->RootFolder()), QStringList({"Anchor", "Hi", "Bye", "Tail"}));
    EXPECT_EQ(f.Selected(), QStringList({"Hi", "Bye"}));
    // Index 1 is the pasted Hi, right after Anchor. Its text and autotext must have come across
    // along with the description.
    auto* copy = static_cast<TVdkPhrase*>(other->RootFolder()->Child(1));
    EXPECT_EQ(copy->GetPlainText(false), "hello there");
    EXPECT_EQ(copy->Autotext(), "hth");

    // Onto a folder: appended at its end.
    f.Editor.SelectItem(mail);
    // The clipboard still holds the nodes after the first paste. The copies stand beside their
    // originals, and equal names are no obstacle.
    f.Editor.PasteNodeActExecute();
    EXPECT_EQ(TreeLibrary::Children(mail), QStringList({"Hi", "Bye", "Hi", "Bye"}));
}

TEST(PhraseEditor, CutPasteMovesOnceAndNeverIntoTheCutItem)
{
    EditorFixture f;
    TCustomVdkFolder* mail = f.Lib.Folder(f.Lib.File->RootFolder(), "Mail");
    f.Lib.Phrase(mail, "Hi", "hi");
    TCustomVdkFolder* target = f.Lib.Folder(f.Lib.File->RootFolder(), "Target");
    f.Show();
    f.Editor.SelectItem(mail);
    // Cutting only marks: Mail stays in the tree, drawn grey, until a paste moves it.
    f.Editor.CutNodeActExecute();
    EXPECT_TRUE(f.Editor.IsCutting);
    EXPECT_EQ(f.Editor.Model()->IndexOf(mail).data(Qt::ForegroundRole).value<QColor>(), QColor(150, 150, 150));

    // Into the cut folder itself: refused, both copies kept.
    f.Editor.SelectItem(mail->FirstChild());
    // Answers the message that the refused paste brings up.
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK));
    f.Editor.PasteNodeActExecute();
    EXPECT_EQ(TreeLibrary::Children(mail), QStringList({"Hi"}));
    EXPECT_EQ(TreeLibrary::Children(f.Lib.File->RootFolder()), QStringList({"Mail", "Target"}));

    // A cut item deleted meanwhile leaves the cut list.
    f.Editor.SelectItem(target);
    // Pastes without cutting again, so the refusal before must have left the cut pending. Mail
    // moves with its content: the root folder keeps only Target, and Hi is still inside Mail.
    f.Editor.PasteNodeActExecute();
    EXPECT_EQ(TreeLibrary::Children(f.Lib.File->RootFolder()), QStringList({"Target"}));
    ASSERT_EQ(target->Count(), 1);
    EXPECT_EQ(TreeLibrary::Children(target->Child(0)->AsFolder()), QStringList({"Hi"}));
    // The move ends the cut, so a further paste does not try to move the same items again.
    EXPECT_FALSE(f.Editor.IsCutting);
    EXPECT_TRUE(f.Editor.CutList.isEmpty());
}

TEST(NodeClipboard, DamagedOrForeignDataAddsNothing)
{
    TreeLibrary lib;
    TVdkPhrase* p = lib.Phrase(lib.File->RootFolder(), "P", "text");
    // The undamaged bytes of one phrase. The damaged cases are made from them and the last check
    // decodes them unchanged.
    QByteArray good = vdknodeclip::EncodeNodes({p});
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not an archive", QByteArray("<phrases><phrase/></phrases>")},
        {"truncated", good.left(good.size() / 2)},
        {"flipped bytes", QByteArray(good).replace(40, 8, "XXXXXXXX")},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(vdknodeclip::DecodeNodes(c.bytes, lib.File->RootFolder(), nullptr), EVdkFileError) << c.name;
        // Still the one original phrase. Decoding must not leave items behind when it fails half
        // way.
        EXPECT_EQ(lib.File->RootFolder()->Count(), 1) << c.name;
    }
    // The same call accepts the good bytes, so the failures above come from the damage and not
    // from the target folder.
    EXPECT_EQ(vdknodeclip::DecodeNodes(good, lib.File->RootFolder(), nullptr).size(), 1);
}

TEST(PhraseEditor, UpAndDownWrapAndCtrlGoesToTheEnds)
{
    EditorFixture f;
    for (const char* name : {"A", "B", "C", "D"})
        f.Lib.Phrase(f.Lib.File->RootFolder(), name, name);
    f.Show();
    f.Editor.SelectItem(f.Lib.File->RootFolder()->Child(0));
    f.Key(Qt::Key_Down, Qt::ShiftModifier);
    // Both selected items move one after the other: A B C D becomes B C D A, then C D A B. Their
    // order is kept because A goes first.
    f.Editor.UpActExecute();
    // A has no previous sibling and goes to the end; then so does B.
    EXPECT_EQ(TreeLibrary::Children(f.Lib.File->RootFolder()), QStringList({"C", "D", "A", "B"}));
    EXPECT_EQ(f.Selected().size(), 2);
    // Child 1 is now D. The argument true sends it straight to the end, past A and B, which gives
    // C A B D.
    f.Editor.SelectItem(f.Lib.File->RootFolder()->Child(1));
    f.Editor.DownActExecute(true);
    EXPECT_EQ(TreeLibrary::Children(f.Lib.File->RootFolder()), QStringList({"C", "A", "B", "D"}));
    f.Editor.DuplicateActExecute();
    // The duplicate comes directly after its original.
    EXPECT_EQ(TreeLibrary::Children(f.Lib.File->RootFolder()), QStringList({"C", "A", "B", "D", "D"}));
}

namespace {

// One command's expected state for the facts of an item.
struct TStateRow {
    const char* name;
    TNodeFacts facts;
    TEditorGlobals globals;
    TEditorAction action;
    bool enabled;
    bool visible;
};

// Taking the array by reference lets the compiler find the number of rows. States are computed
// afresh for each row, and enabled and visible are checked apart, because a hidden command may
// still be enabled. The row's name in the message tells which one failed.
template <size_t N>
void ExpectStates(const TStateRow (&rows)[N])
{
    for (const TStateRow& r : rows) {
        const TEditorActionStates s = ComputeActionStates(r.facts, r.globals);
        EXPECT_EQ(s[r.action].Enabled, r.enabled) << r.name;
        EXPECT_EQ(s[r.action].Visible, r.visible) << r.name;
    }
}

} // namespace

TEST(EditorActionState, TableOfCommandStates)
{
    using A = TEditorAction;
    // The base for the facts below: each set starts as a copy of another and changes a few fields,
    // so a change here reaches nearly every row of the table.
    TNodeFacts phrase;
    phrase.HasItem = true;
    phrase.CanChange = phrase.CanChangeLoose = phrase.CanMove = phrase.CanCopy = phrase.CanSort = true;
    phrase.CanDelete = true;
    phrase.ParentChildCount = 5;
    // Nothing here says that there is a next sibling, which is why the table expects Up to be
    // enabled and Down to be disabled.
    phrase.HasPrev = true;
    TNodeFacts folder = phrase;
    folder.IsFolder = true;
    // One child leaves nothing to sort, while the folder with three below can be sorted. The pair
    // shows that Sort depends on the number of children and not just on being a folder.
    folder.ChildCount = 1;
    TNodeFacts bigFolder = folder;
    bigFolder.ChildCount = 3;
    TNodeFacts readOnlyFile = folder;
    readOnlyFile.IsPhraseFile = readOnlyFile.FileReadOnly = readOnlyFile.ReadOnly = true;
    TNodeFacts te = phrase;
    te.TE = true;
    TNodeFacts clipEntry = phrase;
    clipEntry.InSpecialFile = true;
    TNodeFacts clipFile = bigFolder;
    clipFile.IsPhraseFile = clipFile.IsSpecialFile = clipFile.SpecialClearOnExit = true;
    TNodeFacts lockedClipFile = clipFile;
    // Differs from clipFile only in the password. That alone turns Clear on exit from enabled to
    // disabled, though it stays visible.
    lockedClipFile.PassOn = true;
    TEditorGlobals tree;
    tree.LastSelectedSet = true;
    TEditorGlobals list = tree;
    // The same facts under list mode: New phrase, Up, Duplicate and Import go off, while Delete
    // stays on.
    list.ListMode = true;
    TEditorGlobals offline = tree;
    offline.NetworkFullyConnected = false;
    TEditorGlobals noTextAdd = tree;
    noTextAdd.TextAddShown = false;

    // Read the last two columns as enabled, then visible. "true, false" is a hidden command whose
    // enabled state was left on, as for New separator on a TE item.
    const TStateRow rows[] = {
        {"sort off on a phrase", phrase, tree, A::Sort, false, true},
        {"sort off on a folder with one child", folder, tree, A::Sort, false, true},
        {"sort on a folder with many", bigFolder, tree, A::Sort, true, true},
        {"up with a previous sibling", phrase, tree, A::Up, true, true},
        {"down without a next one", phrase, tree, A::Down, false, true},
        {"new phrase in the tree", phrase, tree, A::NewPhrase, true, true},
        {"list mode: no new phrase", phrase, list, A::NewPhrase, false, true},
        {"list mode: no up", phrase, list, A::Up, false, true},
        {"list mode: no duplicate", phrase, list, A::Duplicate, false, true},
        {"list mode: delete", phrase, list, A::Del, true, true},
        {"read-only file: no new folder", readOnlyFile, tree, A::NewFolder, false, true},
        {"read-only file: export", readOnlyFile, tree, A::Export, true, true},
        {"TE hides new separator", te, tree, A::NewSep, true, false},
        {"TE hides access rights", te, tree, A::Access, false, false},
        {"special-file entry: delete", clipEntry, tree, A::Del, true, true},
        {"special-file entry: no new phrase", clipEntry, tree, A::NewPhrase, false, true},
        {"no item: delete off", TNodeFacts{}, tree, A::Del, false, true},
        {"paste needs the node format", phrase, tree, A::Paste, false, true},
        {"special file: deactivate", clipFile, tree, A::Deactivate, true, true},
        {"special file: clear on exit", clipFile, tree, A::ClearOnExit, true, true},
        {"special file with a password keeps its items", lockedClipFile, tree, A::ClearOnExit, false, true},
        {"special file: export menu", clipFile, tree, A::ExportSpecial, true, true},
        {"special file: no delete entry", clipFile, tree, A::DeleteEntry, true, false},
        {"special-file entry: delete entry", clipEntry, tree, A::DeleteEntry, true, true},
        {"special-file entry: no deactivate", clipEntry, tree, A::Deactivate, true, false},
        {"special-file entry: no export menu", clipEntry, tree, A::ExportSpecial, true, false},
        {"ordinary folder: no deactivate", bigFolder, tree, A::Deactivate, true, false},
        {"server file not received: no export", bigFolder, offline, A::Export, false, true},
        {"server file not received: no copy", phrase, offline, A::Copy, false, true},
        {"place a folder on the desktop", bigFolder, tree, A::FloatData, true, true},
        {"TE: not on the desktop", te, tree, A::FloatData, true, false},
        {"text addition on a folder", bigFolder, tree, A::TextAdd, true, true},
        {"text addition not offered", bigFolder, noTextAdd, A::TextAdd, true, false},
        {"text addition not offered in a special file", clipFile, noTextAdd, A::TextAdd, true, false},
        {"import on a folder", bigFolder, tree, A::Import, true, true},
        {"list mode: no import", bigFolder, list, A::Import, false, true},
        {"read-only file: no import", readOnlyFile, tree, A::Import, false, true},
        {"special file: no import", clipFile, tree, A::Import, false, true},
    };
    ExpectStates(rows);
    // The kind of popup menu follows the item as well: one for entries of a special file, another
    // for TE items.
    EXPECT_EQ(ComputeActionStates(clipEntry, tree).Popup, TTreePopupKind::SpecialFile);
    EXPECT_EQ(ComputeActionStates(te, tree).Popup, TTreePopupKind::TextExpander);
    // The caption number depends on the item: 2875 for a folder and 2868 for a phrase, although
    // the command is the same.
    EXPECT_EQ(ComputeActionStates(folder, tree)[A::FloatData].CaptionText, 2875);
    EXPECT_EQ(ComputeActionStates(phrase, tree)[A::FloatData].CaptionText, 2868);
    // The check mark comes from SpecialClearOnExit, which clipFile has set.
    EXPECT_TRUE(ComputeActionStates(clipFile, tree)[A::ClearOnExit].Checked);
    EXPECT_EQ(ComputeActionStates(bigFolder, tree)[A::Pass].CaptionText, 1930);
    // A password switches the caption of the password command, from 1930 without one to 1931 with
    // it.
    EXPECT_EQ(ComputeActionStates(lockedClipFile, tree)[A::Pass].CaptionText, 1931);
}

// The File menu's rows and the Expert button, by what the focused item's file allows.
TEST(EditorActionState, FileMenuRowsFollowTheFocusedFile)
{
    using A = TEditorAction;
    // A phrase file in local storage with the needed rights and with backups. The other items are
    // copies with one or a few facts changed, so a row that differs from the local one points at
    // the fact responsible.
    TNodeFacts local;
    local.HasItem = true;
    local.IsFolder = local.IsPhraseFile = true;
    local.ChildCount = 2;
    local.FileOps = local.CanDelete = local.CanConfig = local.CanChange = true;
    local.StorageKind = vdkft::Local;
    local.HasBackups = true;
    // A phrase inside the same file: the facts about the file stay, the item itself is neither
    // folder nor file and cannot be deleted. It shows that the Open menu goes by the focused item.
    TNodeFacts phraseInLocal = local;
    phraseInLocal.IsFolder = phraseInLocal.IsPhraseFile = false;
    phraseInLocal.CanDelete = false;
    TNodeFacts ftp = local;
    ftp.StorageKind = vdkft::FTP;
    TNodeFacts cloud = local;
    cloud.StorageKind = vdkft::Dropbox;
    TNodeFacts server = local;
    server.StorageKind = vdkft::Network;
    server.HasBackups = false;
    TNodeFacts sql = local;
    sql.StorageKind = vdkft::SQL;
    // The database menu appears for this item and for none of the others in the table.
    sql.KeepsRows = true;
    sql.HasBackups = false;
    TNodeFacts readOnly = local;
    readOnly.ReadOnly = readOnly.FileReadOnly = true;
    TNodeFacts noBackups = local;
    noBackups.HasBackups = false;
    TNodeFacts noFileOps = local;
    noFileOps.FileOps = noFileOps.CanDelete = false;
    TNodeFacts blocked = local;
    blocked.Blocked = true;
    TNodeFacts te = local;
    te.TE = true;
    TNodeFacts special = local;
    special.IsSpecialFile = true;
    TEditorGlobals tree;
    tree.LastSelectedSet = true;
    // Backups are kept, so Restore backup may be offered. With 0 below, the row is hidden even for
    // a file that has backups.
    tree.BackupCount = 5;
    TEditorGlobals noBackupsKept = tree;
    noBackupsKept.BackupCount = 0;
    TEditorGlobals noSettings = tree;
    noSettings.SettingsDisabled = true;
    TEditorGlobals noConfig = tree;
    noConfig.ConfigAllowed = false;
    TEditorGlobals noLibrary = tree;
    noLibrary.LibraryExists = false;

    // Restore backup shows the two ways to refuse: it stays visible but disabled where the file
    // has no backups, is read-only or lacks file rights, and it is hidden for server, database and
    // special files.
    const TStateRow rows[] = {
        {"database menu hidden on a local file", local, tree, A::Database, true, false},
        {"database menu on a database file", sql, tree, A::Database, true, true},
        {"database menu hidden on a special file", special, tree, A::Database, true, false},
        {"database menu hidden without an item", TNodeFacts{}, tree, A::Database, true, false},
        {"restore backup of a local file with backups", local, tree, A::RestoreBackup, true, true},
        {"restore backup of an FTP file", ftp, tree, A::RestoreBackup, true, true},
        {"restore backup of a cloud file", cloud, tree, A::RestoreBackup, true, true},
        {"no restore backup on a server file", server, tree, A::RestoreBackup, false, false},
        {"no restore backup on a database file", sql, tree, A::RestoreBackup, false, false},
        {"no restore backup when none are kept", local, noBackupsKept, A::RestoreBackup, true, false},
        {"restore backup off without backups", noBackups, tree, A::RestoreBackup, false, true},
        {"restore backup off on a read-only file", readOnly, tree, A::RestoreBackup, false, true},
        {"restore backup off without file rights", noFileOps, tree, A::RestoreBackup, false, true},
        {"no restore backup on a special file", special, tree, A::RestoreBackup, true, false},
        {"new file rows with file rights", local, tree, A::NewFile, true, true},
        {"new file rows off without file rights", noFileOps, tree, A::NewFile, false, true},
        {"open file rows off without file rights", noFileOps, tree, A::OpenFile, false, true},
        {"new file rows on a special file", special, tree, A::NewFile, true, true},
        {"open file rows off on a special file", special, tree, A::OpenFile, false, true},
        {"new file rows without an item", TNodeFacts{}, tree, A::NewFile, true, true},
        {"open file rows off without an item", TNodeFacts{}, tree, A::OpenFile, false, true},
        {"new menu", local, tree, A::NewFileItem, true, true},
        {"no new menu with settings disabled", local, noSettings, A::NewFileItem, true, false},
        {"no new menu without configuration", local, noConfig, A::NewFileItem, true, false},
        {"no new menu without a library", TNodeFacts{}, noLibrary, A::NewFileItem, true, false},
        {"open menu where the file may be removed", local, tree, A::OpenFileItem, true, true},
        {"no open menu on a phrase", phraseInLocal, tree, A::OpenFileItem, true, false},
        {"no open menu without the new menu", local, noSettings, A::OpenFileItem, true, false},
        {"no open menu on a special file", special, tree, A::OpenFileItem, true, false},
        {"password of a local file", local, tree, A::Pass, true, true},
        {"password of an FTP file", ftp, tree, A::Pass, true, true},
        {"password of a cloud file", cloud, tree, A::Pass, true, true},
        {"no password on a server file", server, tree, A::Pass, true, false},
        {"no password with settings disabled", local, noSettings, A::Pass, true, false},
        {"no password on a TE item", te, tree, A::Pass, true, false},
        {"password off on a read-only file", readOnly, tree, A::Pass, false, true},
        {"expert button", local, tree, A::Expert, true, true},
        {"no expert button without configuration", local, noConfig, A::Expert, true, false},
        {"no expert button on a TE item", te, tree, A::Expert, true, false},
        {"expert button on a special file", special, tree, A::Expert, true, true},
        {"expert button without an item", TNodeFacts{}, tree, A::Expert, true, true},
        {"place on desktop", local, tree, A::FloatData, true, true},
        {"place on desktop off for a blocked file", blocked, tree, A::FloatData, false, true},
    };
    ExpectStates(rows);
}

// A read-only file is exported by whoever may read it while the library is
// local; a server library asks that its items may be copied.
TEST(EditorActionState, ReadOnlyFileExportsWhenItMayBeReadOrCopied)
{
    // A read-only file with neither the right to copy nor the right to read; each row below adds
    // its own.
    TNodeFacts readOnly;
    readOnly.HasItem = readOnly.IsFolder = readOnly.IsPhraseFile = true;
    readOnly.ReadOnly = readOnly.FileReadOnly = true;
    readOnly.ChildCount = 2;
    TEditorGlobals local;
    TEditorGlobals server;
    server.LibraryIsNetwork = true;
    // Copying is enough even on a server, while reading is enough only in a local library: the
    // second and third rows differ in nothing but the library and give opposite results.
    const struct {
        const char* name;
        bool canCopy, canRead;
        TEditorGlobals globals;
        bool enabled;
    } rows[] = {
        {"copy allowed", true, false, server, true},
        {"read in a local library", false, true, local, true},
        {"read alone in a server library", false, true, server, false},
        {"neither", false, false, local, false},
    };
    for (const auto& r : rows) {
        TNodeFacts d = readOnly;
        d.CanCopy = r.canCopy;
        d.CanRead = r.canRead;
        EXPECT_EQ(ComputeActionStates(d, r.globals)[TEditorAction::Export].Enabled, r.enabled) << r.name;
    }
}

TEST(PhraseEditor, WaitWindowShowsOnlyWithTheEditorAndCancelIsOneFlag)
{
    EditorFixture f;
    // The fixture has not been shown, so the call must not bring up a wait window on its own. It
    // is still paired with HideWaitForm.
    f.Editor.ShowWaitForm("hidden", 5);
    EXPECT_FALSE(WaitForm().isVisible());
    f.Editor.HideWaitForm();

    f.Show();
    // A total of 0 means the amount of work is unknown: the window appears without a progress bar.
    // With 3 further down the bar is there.
    f.Editor.ShowWaitForm("no bar", 0);
    EXPECT_TRUE(WaitForm().isVisible());
    EXPECT_FALSE(WaitForm().ProgressBar->isVisible());
    // The editor's window takes no input during the wait and is enabled again by HideWaitForm.
    EXPECT_FALSE(f.Host.Window.isEnabled());
    WaitForm().CancelBtn->click();
    // The second click must leave the flag set; a cancel that toggled would be taken back here.
    WaitForm().CancelBtn->click();
    EXPECT_TRUE(f.Editor.WaitCancelled);
    f.Editor.HideWaitForm();
    // Hiding clears the flag, so a cancelled wait does not cancel the next one before it starts.
    EXPECT_FALSE(f.Editor.WaitCancelled);
    EXPECT_TRUE(f.Host.Window.isEnabled());
    f.Editor.ShowWaitForm("bar", 3);
    EXPECT_FALSE(f.Editor.WaitCancelled);
    EXPECT_TRUE(WaitForm().ProgressBar->isVisible());
    f.Editor.HideWaitForm();
}

TEST(PhraseEditor, OpeningWhileTheOptionsAreShownDoesNothing)
{
    EditorFixture f;
    f.Host.OptionsShown = true;
    // Refused without any change: the call returns false and editing has not begun. The same call
    // succeeds once the options are closed, so the refusal leaves nothing behind.
    EXPECT_FALSE(f.Editor.EditPhrasesMenuClick());
    EXPECT_FALSE(f.Editor.Editing());
    f.Host.OptionsShown = false;
    EXPECT_TRUE(f.Editor.EditPhrasesMenuClick());
    EXPECT_TRUE(f.Editor.Editing());
}

// The hidden-mode rights test: each item checks the right its caption names,
// for the user, group and domain typed into its form, on the focused folder.
TEST(PhraseEditor, RightsTestItemsCheckTheRightTheyNameForTheUserTypedIn)
{
    EditorFixture f;
    TCustomVdkFolder* folder = f.Lib.Folder(f.Lib.File->RootFolder(), "Shared");
    TVdkPhrase* phrase = f.Lib.Phrase(folder, "Hello", "hello");
    // Set once for all rows. The last row relies on it: ann is in no list and may write all the
    // same.
    folder->Permissions()->SetOwner("ann");
    // Added after the editor has been built, so the popup already holds the two test items. They
    // must still be its last two actions.
    f.Editor.AddCommand(TEditorAction::FolderProps, "FolderPropsAct", 0, "Properties", [] {});
    const QList<QAction*> popup = f.Editor.TreePopup->actions();
    EXPECT_EQ(popup.mid(popup.size() - 2), (QList<QAction*>{f.Editor.CanReadItem, f.Editor.CanWriteItem}))
        << "commands added later go before them";
    f.Editor.SelectItem(folder);
    EXPECT_FALSE(f.Editor.CanReadItem->isVisible());
    EXPECT_FALSE(f.Editor.CanWriteItem->isVisible());
    f.Host.Hidden = true;
    // Changing the host's flag does not reach the actions by itself; their visibility is worked
    // out again here.
    f.Editor.UpdateFocusedNodeActions();
    EXPECT_TRUE(f.Editor.CanReadItem->isVisible());
    EXPECT_TRUE(f.Editor.CanWriteItem->isVisible());

    // One row has three parts: the lists set on the folder, the names typed into the form, and the
    // answer expected. writeItem chooses which of the two actions is triggered.
    struct TRow {
        const char* name;
        bool writeItem;
        const char *writeUsers, *readUsers, *writeGroups, *readDomains;
        const char *user, *group, *domain;
        const char* answer;
    };
    // Writing includes reading but not the reverse: bob, listed only as a writer, may read, while
    // carl, listed only as a reader, may not write. Groups and domains count like users, and "*"
    // lets anyone in.
    const TRow rows[] = {
        {"writer may write", true, "bob", "carl", "", "", "bob", "", "", "Yes"},
        {"reader may not write", true, "bob", "carl", "", "", "carl", "", "", "No"},
        {"reader may read", false, "bob", "carl", "", "", "carl", "", "", "Yes"},
        {"writer may read", false, "bob", "carl", "", "", "bob", "", "", "Yes"},
        {"stranger may not read", false, "bob", "carl", "", "", "dave", "", "", "No"},
        {"group of writers", true, "bob", "", "editors", "", "eve", "editors", "", "Yes"},
        {"other group", true, "bob", "", "editors", "", "eve", "guests", "", "No"},
        {"domain of readers reads", false, "bob", "", "", "office", "x", "", "office", "Yes"},
        {"domain of readers does not write", true, "bob", "", "", "office", "x", "", "office", "No"},
        {"open to everybody", true, "*", "", "", "", "dave", "", "", "Yes"},
        {"the owner", true, "bob", "", "", "", "ann", "", "", "Yes"},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.name);
        // Replaces the lists from the row before, so no right is carried over. The two empty
        // strings are lists that this table does not use.
        folder->Permissions()->SetLists("", r.writeGroups, r.readDomains, "", r.readUsers, r.writeUsers);
        TFakeDialogAnswer typed = TFakeDialogAnswer::Button(QDialog::Accepted);
        // Runs while the form is open. Capturing the row by reference is enough, because the form
        // is asked for within the same turn of the loop.
        typed.Fill = [&r](QDialog* dialog) {
            auto* form = static_cast<TPermTest*>(dialog);
            form->Edit1->setText(r.user);
            form->Edit2->setText(r.group);
            form->Edit3->setText(r.domain);
        };
        // Answers are used in the order scripted: first the form with the names, then the message
        // box with the result.
        f.Dialogs.Script(typed);
        f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrOk));
        (r.writeItem ? f.Editor.CanWriteItem : f.Editor.CanReadItem)->trigger();
        // The next line counts back two from the end, so there must be at least two calls.
        ASSERT_GE(f.Dialogs.Calls().size(), 2);
        // The calls add up over the rows, so the current pair is read from the end of the list.
        EXPECT_EQ(f.Dialogs.Calls()[f.Dialogs.Calls().size() - 2].Caption, "PermTest");
        EXPECT_EQ(f.Dialogs.Calls().last().Kind, "MessageBox");
        EXPECT_EQ(f.Dialogs.Calls().last().Text, r.answer);
    }

    // A closed form tests nothing; neither item acts on a phrase.
    const qsizetype asked = f.Dialogs.Calls().size();
    f.Dialogs.Script(TFakeDialogAnswer::Cancel());
    f.Editor.CanWriteItem->trigger();
    // One call more than before: the form was asked for and cancelled, and no message with an
    // answer followed.
    EXPECT_EQ(f.Dialogs.Calls().size(), asked + 1) << "only the form";
    // With a phrase focused both triggers must do nothing. No answers are scripted for them, and
    // the number of calls stays where the cancelled form left it.
    f.Editor.SelectItem(phrase);
    f.Editor.CanReadItem->trigger();
    f.Editor.CanWriteItem->trigger();
    EXPECT_EQ(f.Dialogs.Calls().size(), asked + 1);
}
