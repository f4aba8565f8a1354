// Drops as the program's own wiring takes them, over the fake desktop: a tree
// item and files dropped on the text of the phrase in the editor, files and
// text dropped on a floating toolbar, a folder dragged out of the tray menu,
// and Ctrl on the arrow buttons, which moves the selection to a folder's end.
#include "app/PopupWiring.h"
#include "app/ProgramWiring.h"

#include "controls/ExMenuItem.h"
#include "controls/ExPopupLevel.h"
#include "controls/ExPopupMenu.h"
#include "controls/FakeDialogService.h"
#include "controls/VdkDialogs.h"
#include "core/HotkeyCode.h"
#include "data/FolderToolbars.h"
#include "data/VdkPhrase.h"
#include "editors/DataFrames.h"
#include "editors/PhraseFrame.h"
#include "importexport/DroppedFiles.h"
#include "platform/fake/FakePlatform.h"
#include "shell/Settings.h"
#include "shell/VdkMWnd4.h"
#include "shell/VdkTray.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"
#include "tree/NewPhraseCapture.h"
#include "tree/PhraseEditor.h"
#include "tree/PhraseTreeModel.h"

#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Base of the three tests below. Each calls Program.Start first, then AddFile, and only then uses
// File, which stays null until AddFile has run.
struct TDropProgram : TProgramOnTempFolders {
    TCustomVdkFile* File = nullptr;

    void AddFile()
    {
        File = vdk::FileAt(
            Program.Library().Add(vdkdt::File, QStringLiteral("Drops"), QString(), true));
        // The path lies under the fixture's own Dir, so the phrase file is kept with the rest of
        // the test's data.
        File->SetLocation(Dir.path() + QStringLiteral("/data/drops.vkp"), vdkft::Local, true);
    }
    // Appends after the last child, so the order of the calls becomes the order in the folder. The
    // Ctrl test counts on this when it addresses A to D as children 0 to 3.
    TVdkPhrase* AddPhrase(TCustomVdkFolder* parent, const QString& desc, const QString& text,
                          const QString& autotext = QString())
    {
        // The downcast is unchecked and holds because the kind asked for is vdkdt::Phrase.
        auto* p = static_cast<TVdkPhrase*>(parent->InsertNew(parent->LastChild(), vdkdt::Phrase, desc, QString(), true));
        p->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
        // Without an autotext the setter is not called at all. The first test gives "sig" to the
        // signature, and that is the name its insert macro carries.
        if (!autotext.isEmpty())
            p->SetAutotext(autotext);
        return p;
    }
    // A drop on a widget at a point, as the window system delivers it.
    static Qt::DropAction DropOn(QWidget* widget, QPoint at, const QMimeData* data)
    {
        // Qt delivers a drop to the widget that accepted the enter event, so the enter event has
        // to go first.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &enter);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &drop);
        // dropAction() can name an action even when nobody took the drop, so a refused one is
        // reported as IgnoreAction.
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }
};

} // namespace

TEST(DragDropProgram, ATreeItemAndFilesDroppedOnAPhrasesText)
{
    TDropProgram p;
    ASSERT_TRUE(p.Program.Start(p.Input));
    p.AddFile();
    TVdkPhrase* letter = p.AddPhrase(p.File->RootFolder(), QStringLiteral("Letter"), QStringLiteral("Dear Sir"));
    TVdkPhrase* signature = p.AddPhrase(p.File->RootFolder(), QStringLiteral("Signature"), QStringLiteral("Ann"), QStringLiteral("sig"));
    p.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = p.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    editor->SelectItem(letter);
    auto* frame = static_cast<TPhraseFrame*>(p.Program.DataFrames()->Frame(vdkdt::Phrase));
    ASSERT_TRUE(frame->isVisible());
    // Makes sure the frame is editing the letter; otherwise the drops below would change another
    // phrase's text.
    ASSERT_EQ(frame->curData, letter);

    // The signature dragged from the tree onto the letter's text: its insert macro where it was let go.
    QModelIndexList rows{editor->Model()->IndexOf(signature)};
    // mimeData() leaves the object to its caller, hence the unique_ptr, which keeps it alive
    // through the drop.
    const std::unique_ptr<QMimeData> item(editor->Model()->mimeData(rows));
    // With the caret at the end, its rectangle gives a point just behind "Dear Sir". cursorRect()
    // is in viewport coordinates, which is why the drop is sent to the viewport and not to Memo.
    frame->Memo->moveCursor(QTextCursor::End);
    const QPoint end = frame->Memo->cursorRect().center();
    // It has to be a copy: the signature is only referred to by the macro and must stay in the
    // tree. The count of 2 at the end confirms that it does.
    EXPECT_EQ(TDropProgram::DropOn(frame->Memo->viewport(), end, item.get()), Qt::CopyAction);
    EXPECT_EQ(frame->Memo->toPlainText(), QStringLiteral("Dear Sir{#insert sig}"));

    // A file dropped there: the question offers neither embedding nor import, and its macro goes in too.
    const QString notes = p.Dir.path() + QStringLiteral("/notes.txt");
    p.Dir.write(QStringLiteral("notes.txt"), "notes");
    // The answer is queued before the drop, so that it is ready whenever the question comes up.
    p.Dialogs.Script(TFakeDialogAnswer::Choice(vdkdrop::Insert));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(notes)});
    EXPECT_EQ(TDropProgram::DropOn(frame->Memo->viewport(), frame->Memo->cursorRect().center(), &files),
              Qt::CopyAction);
    // The drop may return before the macro has reached the phrase, so the test polls the phrase
    // itself and compares the editor's text with it afterwards.
    ASSERT_TRUE(vdktest::waitFor([&] { return letter->PlainText().contains(QStringLiteral("{#insertfile")); }))
        << letter->PlainText().toStdString();
    EXPECT_TRUE(letter->PlainText().startsWith(QStringLiteral("Dear Sir{#insert sig}{#insertfile ")));
    ASSERT_FALSE(p.Dialogs.Calls().isEmpty());
    EXPECT_EQ(p.Dialogs.Calls().last().Kind, QStringLiteral("DropAction"));
    EXPECT_EQ(p.Dialogs.Calls().last().DefaultButton, 0);
    EXPECT_EQ(frame->Memo->toPlainText(), letter->PlainText());
    // Still the letter and the signature: neither drop added an item to the folder.
    EXPECT_EQ(p.File->RootFolder()->Count(), 2);
    p.Program.MainWindow().hide();
    p.Program.Stop();
}

TEST(DragDropProgram, DropsOnAFloatingToolbarAndAFolderDraggedOutOfTheTrayMenu)
{
    TDropProgram p;
    ASSERT_TRUE(p.Program.Start(p.Input));
    p.AddFile();
    auto* folder = p.File->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("Greetings"), QString(), true)->AsFolder();
    p.AddPhrase(folder, QStringLiteral("hello"), QStringLiteral("Hello there"));
    DialogState().HintFlags[0] = false; // no description asked for a dropped text

    TFolderToolbars* toolbars = p.Program.Popups().Toolbars();
    ASSERT_NE(toolbars, nullptr);
    p.Program.Popups().ShowFolderToolbar(folder, 200, 150);
    TExPopupMenu* menu = toolbars->ToolPopup(folder);
    ASSERT_TRUE(menu && menu->PopupVisible());
    TExPopupLevel* level = menu->LevelOf(menu->Items());
    ASSERT_TRUE(level && level->Form());
    // Three pixels below the top of row 0, which is "hello", the folder's only child so far.
    const QPoint row(30, level->RowTop(TExPopupLevel::TList::Main, 0) + 3);
    // Qt passes over widgets that do not accept drops, so without this the drop below could not
    // arrive.
    EXPECT_TRUE(level->Form()->acceptDrops());

    // Text dropped on the row of "hello" becomes a phrase right after it.
    QMimeData text;
    text.setText(QStringLiteral("See you"));
    EXPECT_NE(TDropProgram::DropOn(level->Form(), row, &text), Qt::IgnoreAction);
    ASSERT_EQ(folder->Count(), 2);
    EXPECT_EQ(static_cast<TVdkPhrase*>(folder->Child(1))->PlainText(), QStringLiteral("See you"));

    // A folder row dragged out of the tray menu and let go stays on the desktop as a toolbar.
    auto* other = p.File->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("Other"), QString(), true)->AsFolder();
    TExPopupMenu* tray = p.Program.MainWindow().Tray()->TrayPopup();
    // The test calls the handlers directly, in the order a real drag would, so both must have been
    // set by the program's wiring.
    ASSERT_TRUE(tray->OnDragStart && tray->OnDragEnd);
    TExMenuItem dragged;
    dragged.Data = other;
    // Passed by reference through both handlers: the start turns pdtNone into pdtFolder, and the
    // end gets that value and sets it back to pdtNone.
    TExPopupDragType type = TExPopupDragType::pdtNone;
    tray->OnDragStart(tray, &dragged, 5, 5, type);
    EXPECT_EQ(type, TExPopupDragType::pdtFolder);
    tray->OnDragEnd(tray, &dragged, 300, 400, type);
    EXPECT_EQ(type, TExPopupDragType::pdtNone);
    EXPECT_TRUE(toolbars->Toolbars().contains(other));
    // A phrase row carries its content out to another program instead.
    TExMenuItem phraseRow;
    phraseRow.Data = folder->Child(0);
    // type is pdtNone again here, so pdtItem can only come from this call.
    tray->OnDragStart(tray, &phraseRow, 5, 5, type);
    EXPECT_EQ(type, TExPopupDragType::pdtItem);
    // Puts back the flag that was cleared at the start of the test.
    DialogState().HintFlags[0] = true;
    p.Program.Stop();
}

TEST(DragDropProgram, CtrlOnTheArrowButtonsTakesTheSelectionToTheFolderEnds)
{
    TDropProgram p;
    ASSERT_TRUE(p.Program.Start(p.Input));
    p.AddFile();
    auto* folder = p.File->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("Folder"), QString(), true)->AsFolder();
    for (const char* name : {"A", "B", "C", "D"})
        p.AddPhrase(folder, QLatin1String(name), QStringLiteral("x"));
    p.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = p.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    editor->SelectItem(folder->Child(2));
    QItemSelectionModel* selection = editor->PhraseTree->selectionModel();
    // Select adds D to the selection and keeps C; a flag that clears first would leave a single
    // row to move.
    selection->select(editor->Model()->IndexOf(folder->Child(3)), QItemSelectionModel::Select);
    // Called by hand so that the editor has taken in both rows before a button is pressed.
    editor->DoSelectionChanged(editor->PhraseTree);
    const auto order = [folder] {
        QStringList names;
        for (int i = 0; i < folder->Count(); ++i)
            names << folder->Child(i)->Description();
        return names;
    };
    // Ctrl is given twice, as key state in the fake platform and as modifier of the mouse event,
    // so both sources agree. The state is cleared again at the end.
    p.Platform.Sink().State = quint8(vdk::ShiftKeyBit(vdk::skCtrl));
    QTest::mousePress(editor->UpBtn, Qt::LeftButton, Qt::ControlModifier);
    // C and D go from places 2 and 3 to 0 and 1 and keep their order. A single step up would give
    // A, C, D, B. The check comes before the release, so the press alone must do the move.
    EXPECT_EQ(order(), (QStringList{"C", "D", "A", "B"}));
    // Released outside the button, so Qt emits no clicked signal that could add a second move.
    QTest::mouseRelease(editor->UpBtn, Qt::LeftButton, Qt::ControlModifier, QPoint(-5, -5));
    QTest::mousePress(editor->DownBtn, Qt::LeftButton, Qt::ControlModifier);
    // C and D are still selected and go from 0 and 1 back to 2 and 3, which restores the starting
    // order.
    EXPECT_EQ(order(), (QStringList{"A", "B", "C", "D"}));
    QTest::mouseRelease(editor->DownBtn, Qt::LeftButton, Qt::ControlModifier, QPoint(-5, -5));
    p.Platform.Sink().State = 0;
    p.Program.MainWindow().hide();
    p.Program.Stop();
}
