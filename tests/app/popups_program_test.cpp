// The phrase popups as the program's own wiring builds them, over the fake
// desktop: a folder placed on the desktop as a toolbar inserts its phrase into
// the window in front; the macro commands that need a choice ask in a popup.
#include "app/PopupWiring.h"
#include "app/ProgramWiring.h"

#include "controls/ExPopupLevel.h"
#include "controls/ExPopupMenu.h"
#include "controls/FakeDialogService.h"
#include "core/Translator.h"
#include "core/VirtualKeys.h"
#include "data/PopupLayout.h"
#include "expansion/CursorPopup.h"
#include "macros/PhraseChooser.h"
#include "expansion/KeyboardHookLink.h"
#include "data/FolderToolbars.h"
#include "data/VdkFolder.h"
#include "data/VdkPhrase.h"
#include "platform/CaretLocation.h"
#include "platform/fake/FakePlatform.h"
#include "platform/fake/FakeShellLauncher.h"
#include "controls/VdkDialogs.h"
#include "expansion/ExpansionEngine.h"
#include "shell/MacroTrustGate.h"
#include "shell/Settings.h"
#include "shell/VdkMWnd4.h"
#include "shell/VdkTray.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"
#include "app/MacroDialogWiring.h"
#include "macros/dialogs/MacroMenu.h"
#include "macros/dialogs/MacroPopup.h"

#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vdk;

namespace {

// Gives each test a running program on temporary folders with one phrase file in its library. A
// test calls Program.Start first, then AddFile, and only then AddPhrase on File->RootFolder() or
// on a folder below it.
struct TPopupProgram : TProgramOnTempFolders {
    // Null until AddFile has run, so nothing may go through it before that call.
    TCustomVdkFile* File = nullptr;

    void AddFile()
    {
        File = vdk::FileAt(
            Program.Library().Add(vdkdt::File, QStringLiteral("Popups"), QString(), true));
        // The file is placed inside the temporary folder, so what the program saves next to it,
        // such as vdkdesktop.xml in the same data folder, lands there too and can be looked for by
        // path.
        File->SetLocation(Dir.path() + QStringLiteral("/data/popups.vkp"), vdkft::Local, true);
    }
    TVdkPhrase* AddPhrase(TCustomVdkFolder* parent, const QString& desc, const QString& text)
    {
        // Each phrase goes in after the parent's last child, so children stand in the order of the
        // calls. The tests that count a folder's entries rely on it: Fa, Fb, Fc added in that
        // order are items 1, 2, 3.
        auto* p = static_cast<TVdkPhrase*>(parent->InsertNew(parent->LastChild(), vdkdt::Phrase, desc, QString(), true));
        p->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
        // Type 1 has the text typed key by key, so the result can be read from Sink().TypedText().
        // A phrase of type 0 is pasted through the clipboard and its text would not show up there.
        p->SetPasteType(1);
        return p;
    }
};

} // namespace

// Drives the toolbar through its level object: a press and a release on the first row stand for
// the user's click, and the phrase has to arrive in the fake target window while the toolbar stays
// open.
TEST(PopupsProgram, AToolbarRowInsertsIntoTheWindowInFrontAndKeepsItsPlace)
{
    TPopupProgram p;
    ASSERT_TRUE(p.Program.Start(p.Input));
    p.AddFile();
    auto* folder = static_cast<TVdkFolder*>(
        p.File->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("Greetings"), QString(), true));
    p.AddPhrase(folder, QStringLiteral("hello"), QStringLiteral("Hello there"));

    TFolderToolbars* toolbars = p.Program.Popups().Toolbars();
    ASSERT_NE(toolbars, nullptr);
    p.Program.Popups().ShowFolderToolbar(folder, 200, 150);
    TExPopupMenu* menu = toolbars->ToolPopup(folder);
    ASSERT_TRUE(menu && menu->PopupVisible());
    TExPopupLevel* level = menu->LevelOf(menu->Items());
    ASSERT_TRUE(level && level->Form());
    // A point inside the first row, in the coordinates of the level's window: 30 pixels from its
    // left and 3 below the row's top edge. Taking the top from RowTop keeps the click on the row
    // if the frame or the row height changes.
    const QPoint row(30, level->RowTop(TExPopupLevel::TList::Main, 0) + 3);
    level->MousePress(row, Qt::LeftButton, {});
    // The release needs the point twice, within the window and on the screen, and both must mean
    // the same spot.
    level->MouseRelease(row, level->Form()->mapToGlobal(row), Qt::LeftButton, {});
    // The insertion goes on in the event loop after the click has returned, so the text is waited
    // for and not compared at once.
    ASSERT_TRUE(vdktest::waitFor([&] { return p.Platform.Sink().TypedText() == QStringLiteral("Hello there"); }))
        << qPrintable(p.Platform.Sink().Events.join(", "));
    EXPECT_TRUE(menu->PopupVisible()) << "a toolbar stays after a click";

    // Looked for before Stop, so the toolbar's place has to be on disk while the program is still
    // running and not just after an orderly end.
    ASSERT_TRUE(QFile::exists(p.Dir.path() + QStringLiteral("/data/vdkdesktop.xml")));
    p.Program.Stop();
}

// Closing a toolbar asks whether it is only unwanted in the program in front:
// Yes keeps it and hides its folder there, No closes it.
TEST(PopupsProgram, ClosingAToolbarOffersToHideItInThisProgramOnly)
{
    TPopupProgram p;
    // The program in front is this test's own process.
    p.Platform.Windows().Windows[TFakePlatform::TargetWindow].pid = QCoreApplication::applicationPid();
    ASSERT_TRUE(p.Program.Start(p.Input));
    p.AddFile();
    auto* folder = static_cast<TVdkFolder*>(
        p.File->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("Greetings"), QString(), true));
    p.AddPhrase(folder, QStringLiteral("hello"), QStringLiteral("Hello there"));
    TFolderToolbars* toolbars = p.Program.Popups().Toolbars();
    ASSERT_NE(toolbars, nullptr);
    p.Program.Popups().ShowFolderToolbar(folder, 200, 150);
    TExPopupMenu* menu = toolbars->ToolPopup(folder);
    ASSERT_TRUE(menu && menu->PopupVisible());

    // Answers are used in the order they are scripted: Yes goes to the question about closing,
    // Accepted to the dialog that follows it. Both must be in place before the close request,
    // which opens the first dialog.
    p.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrYes));
    p.Dialogs.Script(TFakeDialogAnswer::Button(QDialog::Accepted)); // the application rules
    menu->ToolbarCloseRequest();
    EXPECT_TRUE(menu->PopupVisible());
    // The second dialog comes up after the close request has returned, so the test waits for two
    // recorded calls before it looks at the last one.
    ASSERT_TRUE(vdktest::waitFor([&] { return p.Dialogs.Calls().size() == 2; }));
    EXPECT_EQ(p.Dialogs.Calls().last().Caption, QStringLiteral("AppGridDlg"));
    // The rule is kept on the folder itself, as an entry in its list of declined programs. The
    // list was empty for this new folder, so one entry is enough to show that the answer was
    // stored.
    EXPECT_FALSE(folder->DeclinedApps().isEmpty());

    p.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrNo));
    // The toolbar is asked for again because the folder's rules have changed since the first
    // pointer was taken. The test thus does not depend on the same popup object still serving the
    // folder.
    menu = toolbars->ToolPopup(folder);
    ASSERT_NE(menu, nullptr);
    menu->ToolbarCloseRequest();
    EXPECT_FALSE(menu->PopupVisible());
    p.Program.Stop();
}

// The popup options reach every popup at once: the column layout lays out the
// rows, and the colours (by the kind of text each column shows), the font and
// the information panel reach the popup at the caret, the tray menu and the
// toolbars, which tell how they are used.
TEST(PopupsProgram, PopupOptionsReachEveryPopupAtOnce)
{
    TPopupProgram p;
    ASSERT_TRUE(p.Program.Start(p.Input));
    p.AddFile();
    auto* folder = static_cast<TVdkFolder*>(
        p.File->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("Greetings"), QString(), true));
    TVdkPhrase* phrase = p.AddPhrase(folder, QStringLiteral("hello"), QStringLiteral("Hello there"));
    phrase->SetAutotext(QStringLiteral("zhi"));
    TFolderToolbars* toolbars = p.Program.Popups().Toolbars();
    ASSERT_NE(toolbars, nullptr);
    p.Program.Popups().ShowFolderToolbar(folder, 200, 150);
    ASSERT_NE(toolbars->ToolPopup(folder), nullptr);
    EXPECT_EQ(toolbars->ToolPopup(folder)->InfoMessage(), Translator().TranslateStr(707));

    // The caret popup, the tray menu and the toolbar exist before the first setting changes. The
    // checks below therefore show that a change reaches popups already built, not just ones built
    // later from the new values.
    TVdkSettings& s = p.Program.MainWindow().Settings();
    s.SetPopupDisplayMode(7); // quick key, abbreviation, description, hotkey
    // The description and the abbreviation get different colours, so a mix-up of the two columns
    // would fail the checks on TextColor(2) and TextColor(1).
    s.SetPopupTextColor(0x0000FF);
    s.SetPopupAutoTextColor(0x00FF00);
    s.SetDoFloatingHints(true);
    s.SetPopupFontText(QStringLiteral("Serif|15|100"));
    // Quick search: not by the start only, case-sensitive, through subfolders,
    // in menu texts, extended.
    s.SetPopupSearchInline(true);
    s.SetPopupSearchCase(true);
    s.SetPopupSearchRecurse(true);
    s.SetPopupSearchText(true);
    s.SetPopupSearchExtended(true);
    s.SetPopupSearchInlineExt(false);
    s.SetPopupSearchCount(3);
    // The suggestion colours alone reach the caret popup too.
    s.SetAutoLearnColor(0x123456);
    s.SetAutoLearnTextColor(0x654321);
    EXPECT_EQ(p.Program.Popups().CursorPopup().Look().SuggestionColour, TColor(0x123456));
    EXPECT_EQ(p.Program.Popups().CursorPopup().Look().SuggestionTextColour, TColor(0x654321));
    // Columns count from 0 in the order of layout 7: quick key 0, abbreviation 1, description 2,
    // hotkey 3. That is why the colour checks below ask for column 2 for the description and
    // column 1 for the abbreviation.
    EXPECT_EQ(vdkdata::PopupColumns().DescColumn, 2);
    // The macro chooser paints its menu with the same look when it opens.
    const TPopupAppearance& chooserLook = p.Program.Popups().Chooser().Look();
    // The look keeps colours by kind of text and, apart from them, the column in which each kind
    // stands. A menu finds a column's colour by joining the two: Description has the colour
    // 0x0000FF and stands in column 2, so column 2 is painted in it.
    EXPECT_EQ(chooserLook.Kinds[TPopupAppearance::Description].Text, TColor(0x0000FF));
    EXPECT_EQ(chooserLook.Columns[TPopupAppearance::Description], 2);
    EXPECT_EQ(chooserLook.Font.pointSize(), 15);
    EXPECT_EQ(chooserLook.QuickSearchCount, 3);
    ASSERT_NE(p.Program.MainWindow().Tray(), nullptr);
    // The caret popup has to stay first: the loop over the item hints takes menus.mid(1) to leave
    // it out, since it gets those settings only when it opens.
    const QList<TExPopupMenu*> menus = {&p.Program.Popups().CursorPopup().Menu(),
                                       p.Program.MainWindow().Tray()->TrayPopup(), toolbars->ToolPopup(folder)};
    for (TExPopupMenu* menu : menus) {
        SCOPED_TRACE(menu->objectName().toStdString());
        EXPECT_EQ(menu->TextColor(2), TColor(0x0000FF)) << "the description column";
        EXPECT_EQ(menu->TextColor(1), TColor(0x00FF00)) << "the abbreviation column";
        EXPECT_TRUE(menu->ShowInfo());
        EXPECT_EQ(menu->TextFont().pointSize(), 15);
        EXPECT_TRUE(menu->TextFont().bold());
        EXPECT_EQ(menu->QuickSearchCount(), 3);
        // The menu's flag is the opposite of the setting: searching inline, set to true above,
        // means that a match need not be at the start. QuickSearchExtMustStart below is turned
        // round in the same way, so the setting false gives true here.
        EXPECT_FALSE(menu->QuickSearchMustStart);
        EXPECT_TRUE(menu->QuickSearchCase);
        EXPECT_TRUE(menu->QuickSearchRecursive);
        EXPECT_TRUE(menu->QuickSearchMenuText);
        EXPECT_TRUE(menu->QuickSeachExtended);
        EXPECT_TRUE(menu->QuickSearchExtMustStart);
    }
    // Item hints, as Options > Popups sets them, on the tray menu and the
    // toolbars at once (the caret popup takes them as it opens); a new caption
    // length reaches the tray menu at once.
    for (const bool hints : {false, true}) {
        SCOPED_TRACE(hints ? "hints on" : "hints off");
        s.SetShowPopupHints(hints);
        s.SetPopupHintLength(120);
        s.SetHintDelay(450);
        // The length differs between the two passes, 70 and then 40, so the second pass proves
        // that a changed value arrives and not that the first one was left standing.
        s.SetmaxPopupDescLength(hints ? 40 : 70);
        for (TExPopupMenu* menu : menus.mid(1)) {
            SCOPED_TRACE(menu->objectName().toStdString());
            EXPECT_EQ(menu->ShowItemHints(), hints);
            EXPECT_EQ(menu->HintLength, 120);
        }
        EXPECT_EQ(p.Program.MainWindow().Tray()->TrayPopup()->MaxCaptionLength(), hints ? 40 : 70);
    }
    // Toolbars rebuilt, as OK does after a new layout, show what it shows.
    toolbars->UpdateToolbars(true);
    // Rebuilding may replace the popup objects, so the toolbar is fetched afresh here and the
    // pointers in the list above are not used any more.
    TExPopupMenu* toolbar = toolbars->ToolPopup(folder);
    ASSERT_NE(toolbar, nullptr);
    // Walks the rows from the first to the next until one carries the phrase. The walk ends with
    // null when no row does, which the assertion after it reports. The phrase is cast to its base
    // class so that the address compared is that of the base part.
    TExMenuItem* row = toolbar->Items()->FirstChildMenu();
    while (row && row->Data != static_cast<TCustomVdkData*>(phrase))
        row = row->NextMenu();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Caption(0), QStringLiteral("hello")) << "toolbars keep the description first";
    // The abbreviation zhi is shown in square brackets, and it comes second here although layout 7
    // puts it before the description.
    EXPECT_EQ(row->Caption(1), QStringLiteral("[zhi]")) << "the layout shows abbreviations";
    p.Program.Stop();
}

// The options dialog puts the floating toolbars aside while it is open and
// brings them back over the hidden main window; with the main window open
// they are its business and stay as they are.
TEST(PopupsProgram, ToolbarsStepAsideWhileTheOptionsDialogIsOpen)
{
    // One way of opening the options dialog: whether the main window is open at that moment, and
    // whether the toolbar should still be seen while the dialog is up.
    struct TRow {
        const char* what;
        bool windowOpen;
        bool visibleDuring;
    };
    const TRow rows[] = {
        {"opened from the tray", false, false},
        {"opened over the main window", true, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts a program of its own, so a window hidden or a toolbar put aside in one
        // row has no effect on the next.
        TPopupProgram p;
        ASSERT_TRUE(p.Program.Start(p.Input));
        p.AddFile();
        auto* folder = static_cast<TVdkFolder*>(
            p.File->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("Greetings"), QString(), true));
        p.AddPhrase(folder, QStringLiteral("hello"), QStringLiteral("Hello there"));
        p.Program.Popups().ShowFolderToolbar(folder, 200, 150);
        TExPopupMenu* menu = p.Program.Popups().Toolbars()->ToolPopup(folder);
        ASSERT_TRUE(menu && menu->PopupVisible());
        // Without a tray on the offscreen desktop the main window starts open.
        if (!row.windowOpen)
            p.Program.MainWindow().hide();
        // Starts as the opposite of what is expected. If the dialog never opened, Fill would not
        // run and the comparison below would fail instead of passing by chance.
        bool visibleDuring = !row.visibleDuring;
        TFakeDialogAnswer cancel = TFakeDialogAnswer::Button(vdkdlg::mrCancel);
        // Fill runs while the dialog is open, which is the only moment at which the toolbar's
        // absence can be seen. By the time OpenSettings returns, it is back.
        cancel.Fill = [&](QDialog*) { visibleDuring = menu->PopupVisible(); };
        p.Dialogs.Script(cancel);
        p.Program.MainWindow().OpenSettings(-1, -1);
        EXPECT_EQ(p.Dialogs.UnansweredCount(), 0);
        EXPECT_EQ(visibleDuring, row.visibleDuring);
        // Holds for both rows: the toolbar put aside has come back, and the one left alone is
        // still there. The dialog was cancelled, so this does not depend on saving anything.
        EXPECT_TRUE(menu->PopupVisible());
        p.Program.Stop();
    }
}

// Two phrases share the abbreviation zdup, so typing it cannot expand at once and opens the popup
// at the caret. Each row then sends keys through the hook and checks three things: what the target
// got, that the keyboard was given back, and from which key on the hook passes keys to the target.
TEST(PopupsProgram, TwoPhrasesOfOneAbbreviationOpenThePopupAndKeysChoose)
{
    TPopupProgram p;
    ASSERT_TRUE(p.Program.Start(p.Input));
    p.AddFile();
    p.AddPhrase(p.File->RootFolder(), QStringLiteral("first"), QStringLiteral("First choice"))->SetAutotext(QStringLiteral("zdup"));
    p.AddPhrase(p.File->RootFolder(), QStringLiteral("second"), QStringLiteral("Second choice"))->SetAutotext(QStringLiteral("zdup"));
    // The popup's quick search, which only hidden mode offers (without it letters
    // are the user typing on: the popup e2e tests show that).
    p.Program.MainWindow().Settings().SetPopupSearchCount(0);
    p.Program.MainWindow().Settings().SetPopupSearchText(true);
    TCursorPopup& popup = p.Program.Popups().CursorPopup();
    // As the hook reports keys: withheld from the target while the popup holds the keyboard.
    const auto key = [&p](quint8 vk, bool withheld) {
        // Only the key going down is reported as withheld. Its release is posted as an ordinary
        // key event in both cases.
        THookEvent down = withheld ? THookEvent::WithheldKey(vk) : THookEvent::KeyEvent(true, vk);
        p.Platform.Hook().Post(down);
        p.Platform.Hook().Post(THookEvent::KeyEvent(false, vk));
    };

    struct Row {
        const char* name;
        QList<quint8> keys;
        bool withheld;
        QString typed; // what the target got
        // Withheld keys are counted from 0. S, E and Enter are all used by the popup, so the first
        // one to hand on would be number 3. With Down and Space, Down is number 0 and used, while
        // Space is number 1 and goes on to the target. With no key withheld the number is 0.
        qint64 givenBackFrom; // the first withheld key the hook hands on; -1 none
    };
    const Row rows[] = {
        {"Esc cancels and keeps the abbreviation", {VK_ESCAPE}, false, QString(), 0},
        {"Down and Tab choose the second row", {VK_DOWN, VK_TAB}, false, QStringLiteral("Second choice "), 0},
        {"withheld letters search, Enter chooses", {'S', 'E', VK_RETURN}, true, QStringLiteral("Second choice "), 3},
        {"a withheld Space closes and goes on", {VK_DOWN, VK_SPACE}, true, QString(), 1},
    };
    for (const Row& row : rows) {
        // Both logs are emptied before typing, so the counts below belong to this row: one grab
        // message when the popup opens and a second when it closes.
        p.Platform.Sink().Events.clear();
        p.Platform.Hook().Received.clear();
        p.Platform.Type(QStringLiteral(" zdup "));
        ASSERT_TRUE(vdktest::waitFor([&] { return popup.Visible(); })) << row.name;
        EXPECT_EQ(popup.Menu().Items()->ChildCount(), 2) << row.name;
        ASSERT_EQ(p.Platform.Hook().Of(WM_POPUPGRAB).size(), 1) << row.name << ": the keyboard is withheld";
        // The request alone is not enough: the program holds the keyboard only after the hook has
        // answered. Waiting for that keeps the row's keys from arriving before the answer.
        EXPECT_TRUE(vdktest::waitFor([&] { return p.Program.HookLink().PopupGrabHeld(); })) << row.name;
        for (quint8 vk : row.keys)
            key(vk, row.withheld);
        ASSERT_TRUE(vdktest::waitFor([&] { return !popup.Visible(); })) << row.name;
        // The list now has two entries, the request made on opening and the release made on
        // closing. The last one tells how the popup let go: wParam 0 returns the keyboard and
        // lParam holds the number of the key to go on from.
        const auto grabs = p.Platform.Hook().Of(WM_POPUPGRAB);
        ASSERT_EQ(grabs.size(), 2) << row.name;
        EXPECT_EQ(grabs.back().wParam, 0u) << row.name << ": given back on every way out";
        EXPECT_EQ(grabs.back().lParam, row.givenBackFrom) << row.name;
        if (!row.typed.isEmpty()) {
            EXPECT_TRUE(vdktest::waitFor([&] { return p.Platform.Sink().TypedText() == row.typed; }))
                << row.name << ": " << qPrintable(p.Platform.Sink().Events.join(", "));
            // Key 8 is Backspace. Five are sent: four for zdup and one for the blank that ended
            // it. The blank typed before the abbreviation is not touched.
            EXPECT_EQ(p.Platform.Sink().Events.count(QStringLiteral("down 8 own")), 5)
                << "the abbreviation and its blank went";
        } else {
            // Nothing is expected here, so there is nothing to wait for. One round of events lets
            // typing that was already posted come out before the text is found empty. The sink's
            // text holds what the program sends, not what the test types as the user.
            QCoreApplication::processEvents();
            EXPECT_TRUE(p.Platform.Sink().TypedText().isEmpty()) << row.name;
        }
    }
    p.Program.Stop();
}

// The fake hook's own answer is switched off and the test gives the answers itself. This opens up
// the time between asking for the keyboard and getting it: the popup already counts as visible,
// but its window must not be revealed yet.
TEST(PopupsProgram, ThePopupAppearsWhenTheHookAnswersItsRequestForTheKeyboard)
{
    TPopupProgram p;
    ASSERT_TRUE(p.Program.Start(p.Input));
    p.AddFile();
    p.AddPhrase(p.File->RootFolder(), QStringLiteral("first"), QStringLiteral("First choice"))->SetAutotext(QStringLiteral("zdup"));
    p.AddPhrase(p.File->RootFolder(), QStringLiteral("second"), QStringLiteral("Second choice"))->SetAutotext(QStringLiteral("zdup"));
    TCursorPopup& popup = p.Program.Popups().CursorPopup();
    TFakeKeyboardHook& hook = p.Platform.Hook();
    hook.AnswerPopupGrab = false;
    const auto settle = [] {
        // Handling one event may post another, so a single round could stop halfway. Three rounds
        // give such follow-up events their turn before the test claims that nothing happened.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };

    p.Platform.Type(QStringLiteral(" zdup "));
    ASSERT_TRUE(vdktest::waitFor([&] { return popup.Visible(); }));
    ASSERT_EQ(hook.Of(WM_POPUPGRAB).size(), 1);
    // Each request carries a number, which the hook has to repeat in its answer. It must not be 0,
    // and the test reads it here to build first a wrong answer and then the right one.
    const quint32 request = quint32(hook.Of(WM_POPUPGRAB).front().lParam);
    EXPECT_NE(request, 0u);
    settle();
    EXPECT_FALSE(popup.Menu().WindowRevealed()) << "nothing shows before the keyboard is withheld";

    // The number after the real one stands for the answer to some other request. Taking it as this
    // one's would show the popup while the target still receives the keys.
    hook.Post(THookEvent::PopupGrabChanged(true, request + 1));
    settle();
    EXPECT_FALSE(popup.Menu().WindowRevealed()) << "an answer to another request is none to this one";
    EXPECT_FALSE(p.Program.HookLink().PopupGrabHeld());

    // Withheld before the window appeared: the popup's key, used once.
    hook.Post(THookEvent::WithheldKey(VK_DOWN));
    // Down comes in before the answer and has to be kept until the popup has the keyboard. It
    // moves the choice from the first row to the second, so the text "Second choice " at the end
    // shows that the early key was not lost.
    hook.Post(THookEvent::KeyEvent(false, VK_DOWN));
    hook.Post(THookEvent::PopupGrabChanged(true, request));
    EXPECT_TRUE(vdktest::waitFor([&] { return popup.Menu().WindowRevealed(); }));
    EXPECT_TRUE(p.Program.HookLink().PopupGrabHeld());
    hook.Post(THookEvent::WithheldKey(VK_TAB));
    hook.Post(THookEvent::KeyEvent(false, VK_TAB));
    ASSERT_TRUE(vdktest::waitFor([&] { return !popup.Visible(); }));
    EXPECT_TRUE(vdktest::waitFor([&] { return p.Platform.Sink().TypedText() == QStringLiteral("Second choice "); }))
        << qPrintable(p.Platform.Sink().Events.join(", "));
    EXPECT_EQ(hook.Of(WM_POPUPGRAB).back().wParam, 0u) << "given back";
    p.Program.Stop();
}

namespace {

// The visible level window of a popup that takes the keyboard itself (the chooser).
QWidget* VisibleChooserLevel()
{
    // Takes the first window that bears the name of a popup level and is visible now. Windows that
    // exist but are hidden are passed over, so callers can use null both for "not open yet" and
    // for "closed again".
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("ExForm") && w->isVisible())
            return w;
    return nullptr;
}

} // namespace

// The macro stops in the middle of an insertion to ask, so the test cannot press keys in sequence
// after typing. A timer looks for the chooser's window every 5 milliseconds and plays the user as
// soon as it appears.
TEST(PopupsProgram, InsertAndParseAskWhichOfSeveralPhrasesInAPopup)
{
    TPopupProgram p;
    ASSERT_TRUE(p.Program.Start(p.Input));
    p.AddFile();
    p.AddPhrase(p.File->RootFolder(), QStringLiteral("first"), QStringLiteral("First"))->SetAutotext(QStringLiteral("zdup"));
    p.AddPhrase(p.File->RootFolder(), QStringLiteral("second"), QStringLiteral("Second"))->SetAutotext(QStringLiteral("zdup"));
    p.AddPhrase(p.File->RootFolder(), QStringLiteral("ins"), QStringLiteral("[{#insert zdup}]"))->SetAutotext(QStringLiteral("zins"));
    p.AddPhrase(p.File->RootFolder(), QStringLiteral("prs"), QStringLiteral("{#parse a zdup b}"))->SetAutotext(QStringLiteral("zprs"));

    struct Row {
        const char* name;
        const char* typed;
        QList<int> keys; // pressed in the chooser
        const char* inserted;
    };
    // The brackets around the macro show where the phrase ended. With a choice made, "[", the
    // text, "]" and the user's blank arrive: "[Second] ". After Esc the closing bracket is left
    // out but the blank still comes: "[ ".
    const Row rows[] = {
        {"insert: Down and Enter choose the second", " zins ", {Qt::Key_Down, Qt::Key_Return}, "[Second] "},
        {"insert: Esc ends the insertion where it stands", " zins ", {Qt::Key_Escape}, "[ "},
        {"parse: the first row is chosen at once", " zprs ", {Qt::Key_Return}, "a First b "},
        {"quick search narrows the rows", " zins ", {Qt::Key_S, Qt::Key_E, Qt::Key_Return}, "[Second] "},
    };
    for (const Row& row : rows) {
        p.Platform.Sink().Events.clear();
        // Tells three outcomes apart: -1 means the chooser was never seen, -2 that it was seen
        // together with the caret popup, and 0 that it was seen alone.
        int offered = -1;
        bool focusKept = true;
        // Remembered before typing, so that the window active while the chooser is open can be
        // compared with it. The rest of the phrase has to go to this window.
        const TWindowId target = p.Platform.Windows().ActiveWindow();
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* level = VisibleChooserLevel();
            if (!level)
                return;
            // Stopped before any key is sent: handling a key may run the event loop, and another
            // tick would then press the same keys a second time.
            poll.stop();
            offered = p.Program.Popups().CursorPopup().Visible() ? -2 : 0;
            focusKept = p.Platform.Windows().ActiveWindow() == target;
            for (int key : row.keys)
                QTest::keyClick(level, Qt::Key(key));
        });
        poll.start();
        p.Platform.Type(QString::fromLatin1(row.typed));
        EXPECT_TRUE(vdktest::waitFor([&] { return p.Platform.Sink().TypedText() == QString::fromLatin1(row.inserted); }))
            << row.name << ": " << qPrintable(p.Platform.Sink().TypedText());
        EXPECT_EQ(offered, 0) << row.name << ": the chooser showed, alone";
        EXPECT_TRUE(focusKept) << row.name;
        EXPECT_EQ(VisibleChooserLevel(), nullptr) << row.name;
    }
    p.Program.Stop();
}

// "-item n" counts from 1 as the insert dialog writes it, stops at the last
// entry, goes one level into a folder with the same number; item 0 asks;
// "-random" never ends on a folder.
TEST(PopupsProgram, InsertByItemNumberOrAtRandomPicksWithoutAsking)
{
    TPopupProgram p;
    ASSERT_TRUE(p.Program.Start(p.Input));
    p.AddFile();
    // All three share zit, and the look-up gives the newest first: Three is item 1, Two is item 2,
    // One is item 3. The phrases in the folder below have no abbreviation and count in their order
    // there, so Fb is item 2.
    for (const char* text : {"One", "Two", "Three"})
        p.AddPhrase(p.File->RootFolder(), QString::fromLatin1(text), QString::fromLatin1(text))->SetAutotext(QStringLiteral("zit"));
    auto* folder = static_cast<TVdkFolder*>(
        p.File->RootFolder()->InsertNew(p.File->RootFolder()->LastChild(), vdkdt::Folder, QStringLiteral("Folder"), QString(), true));
    // Only the folder has this abbreviation, so the look-up finds a single entry and the number is
    // used on the folder's phrases instead.
    folder->SetAutotext(QStringLiteral("zfo"));
    for (const char* text : {"Fa", "Fb", "Fc"})
        p.AddPhrase(folder, QString::fromLatin1(text), QString::fromLatin1(text));
    // One phrase serves all rows. Its abbreviation stays zx, and each row writes its own macro
    // into the text.
    TVdkPhrase* macro = p.AddPhrase(p.File->RootFolder(), QStringLiteral("macro"), QString());
    macro->SetAutotext(QStringLiteral("zx"));

    struct Row {
        const char* macro;
        const char* inserted; // a pattern
    };
    // A number past the end stops at the last entry: item 4 of three phrases is still One, and
    // item 9 of the folder is Fc. Random rows accept each phrase that may be drawn but no folder
    // name, so they do not depend on the draw.
    const Row rows[] = {
        // Counted in the order the abbreviation's look-up gives: the newest first.
        {"{#insert zit -item 1}", "\\[Three\\] "},
        {"{#insert zit -item 3}", "\\[One\\] "},
        {"{#insert zit -item 4}", "\\[One\\] "},
        {"{#insert zfo -item 2}", "\\[Fb\\] "},
        {"{#insert zfo -item 9}", "\\[Fc\\] "},
        {"{#insert zfo -random}", "\\[F[abc]\\] "},
        {"{#insert zfo -random}", "\\[F[abc]\\] "},
        {"{#insert zit -random}", "\\[(One|Two|Three)\\] "},
        {"{#insert zit -item 0}", "\\[ "}, // asked, and the question closed: the phrase ends there
    };
    for (const Row& row : rows) {
        macro->SetDataStream(u'[' + QString::fromLatin1(row.macro) + u']', QString(), QString(), nullptr, nullptr,
                             QString(), QString());
        p.Platform.Sink().Events.clear();
        bool asked = false;
        QTimer poll;
        poll.setInterval(5);
        // This timer keeps running and closes each chooser it meets with Esc. A macro that asks
        // when it should not is thereby noted in asked and does not leave the row waiting for a
        // user.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QWidget* level = VisibleChooserLevel()) {
                asked = true;
                QTest::keyClick(level, Qt::Key_Escape);
            }
        });
        poll.start();
        p.Platform.Type(QStringLiteral(" zx "));
        // The start is anchored and the brackets are escaped in the rows, so the pattern has to
        // match from the first character typed and cannot be satisfied by text further on.
        const QRegularExpression expected(QStringLiteral("^%1$").arg(QString::fromLatin1(row.inserted)));
        EXPECT_TRUE(vdktest::waitFor([&] { return expected.match(p.Platform.Sink().TypedText()).hasMatch(); }))
            << row.macro << ": " << qPrintable(p.Platform.Sink().TypedText());
        // Only the row with "-item 0" ends in "0}", so this expects a question there and none in
        // the other rows.
        EXPECT_EQ(asked, QString::fromLatin1(row.macro).endsWith(QLatin1String("0}"))) << row.macro;
    }
    p.Program.Stop();
}

TEST(PopupsProgram, TheMacroPopupBuildsMacrosWithTheProgramsDialogs)
{
    TPopupProgram p;
    ASSERT_TRUE(p.Program.Start(p.Input));
    p.AddFile();
    p.AddPhrase(p.File->RootFolder(), QStringLiteral("signature"), QStringLiteral("Regards"))->SetAutotext(QStringLiteral("sig"));

    // The program's popup is the one every parameter field and editor reaches.
    vdkmacro::TMacroPopup& popup = vdkmacro::MacroPopup();
    // Compared by address: the popup that any caller gets from MacroPopup() has to be the one that
    // the program has connected to its dialogs, not a second object without them.
    EXPECT_EQ(&popup, &p.Program.MacroDialogs().Popup());
    // Stands in for showing the menu. It goes down three levels by the numbers stored in the
    // actions and returns the entry as if the user had picked it. If one of the numbers is not
    // found it returns null, as for a menu closed without a choice.
    popup.ExecMenu = [](QMenu* menu, const QPoint&) -> QAction* {
        for (QAction* level : menu->actions())
            if (level->data().toInt() == 1620)
                for (QAction* sub : level->menu()->actions())
                    if (sub->data().toInt() == 1194)
                        for (QAction* a : sub->menu()->actions())
                            if (a->data().toInt() == 36)
                                return a;
        return nullptr;
    };
    TFakeDialogAnswer ok = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    QStringList listed;
    QWidget* owner = nullptr;
    ok.Fill = [&](QDialog* d) {
        // The dialog's parent is noted while the dialog exists, to check afterwards that it was
        // opened over the main window.
        owner = d->parentWidget();
        d->findChild<QPlainTextEdit*>(QStringLiteral("StrEdit"))->setPlainText(QStringLiteral("ABC"));
    };
    p.Dialogs.Script(ok);
    EXPECT_EQ(popup.GetMacroString(QPoint(), vdkmacro::kFieldMacroKinds), QStringLiteral("{#lowercase ABC}"));
    EXPECT_EQ(owner, &p.Program.MainWindow());

    // The dialogs list the library's autotexts.
    ok.Fill = [&](QDialog* d) {
        auto* combo = d->findChild<QComboBox*>(QStringLiteral("ParentCombo"));
        for (int i = 0; i < combo->count(); ++i)
            listed << combo->itemText(i);
        combo->setEditText(QStringLiteral("sig"));
    };
    p.Dialogs.Script(ok);
    // The arguments passed in are taken over by the dialog as they are, and the name entered in
    // ParentCombo is added behind them as "-folder sig".
    EXPECT_EQ(vdkmacro::ShowMacroDialog(52, QStringLiteral("a,b -delim ,")), QStringLiteral("{#explode a,b -delim , -folder sig}"));
    EXPECT_TRUE(listed.contains(QStringLiteral("sig")));

    // Another phrase is inserted by its autotext; a single phrase offers no choice among items.
    bool itemChoice = true;
    ok.Fill = [&](QDialog* d) {
        auto* combo = d->findChild<QComboBox*>(QStringLiteral("AbbrevCombo"));
        combo->setCurrentIndex(combo->findText(QStringLiteral("sig")));
        itemChoice = d->findChild<QRadioButton*>(QStringLiteral("ItemRd"))->isEnabled();
    };
    p.Dialogs.Script(ok);
    // The dialog opens on "old -item 2". Choosing sig replaces the name, and since sig belongs to
    // a single phrase the item choice is disabled and "-item 2" drops out of the result.
    EXPECT_EQ(vdkmacro::ShowMacroDialog(10, QStringLiteral("old -item 2")), QStringLiteral("{#insert sig}"));
    EXPECT_FALSE(itemChoice);
    p.Program.Stop();
}

// Changes the place and the width with the mouse as a user would, stops the program and starts a
// second one on the same folders. The new caret popup must have both values before it has been
// opened even once.
TEST(PopupsProgram, ThePlaceAndSizeTheUserGivesThePopupStayAfterARestart)
{
    TPopupProgram p;
    ASSERT_TRUE(p.Program.Start(p.Input));
    p.AddFile();
    // Descriptions wider than the popup, so that narrowing it cuts them.
    const QString words = QStringLiteral("a description longer than the popup shows at its width ").repeated(3);
    p.AddPhrase(p.File->RootFolder(), QStringLiteral("first ") + words, QStringLiteral("First"))->SetAutotext(QStringLiteral("zdup"));
    p.AddPhrase(p.File->RootFolder(), QStringLiteral("second ") + words, QStringLiteral("Second"))->SetAutotext(QStringLiteral("zdup"));
    TCursorPopup& popup = p.Program.Popups().CursorPopup();
    p.Platform.Type(QStringLiteral(" zdup "));
    ASSERT_TRUE(vdktest::waitFor([&] { return popup.Visible(); }));
    TExPopupLevel* level = popup.Menu().LevelOf(popup.Menu().Items());
    ASSERT_TRUE(level && level->Form());

    // A right click on its frame opens the position menu; "Above" is chosen there.
    QStringList offered;
    // The position menu is over by the time MouseRelease returns, as the entries are compared
    // right after it. The timer therefore has to be running before the click, to act while the
    // menu is open.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || menu->objectName() != QLatin1String("CursorPosPopup"))
            return;
        poll.stop();
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator())
                offered << a->text();
        // Triggering an action from code does not close a QMenu, so the menu is closed separately
        // to let the right click finish.
        menu->findChild<QAction*>(QStringLiteral("Above1"))->trigger();
        menu->close();
    });
    poll.start();
    // One pixel from the left edge is still on the popup's frame. A point further in, such as the
    // 30 pixels used for toolbar rows, would be on the row itself.
    const QPoint frame(1, level->RowTop(TExPopupLevel::TList::Main, 0) + 4);
    level->MouseRelease(frame, level->Form()->mapToGlobal(frame), Qt::RightButton, {});
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Automatic"), QStringLiteral("Below"), QStringLiteral("Above"),
                                    QStringLiteral("Cursor")}));
    EXPECT_EQ(p.Program.MainWindow().Settings().PopupPositionMode(), 2);

    // Narrowed by its right edge: the next popups keep the width.
    const QRect g = level->Form()->geometry();
    // Two pixels inside the right edge at half height, where a press begins resizing. The moves
    // below need screen points, so the window's corner is added; going 200 pixels left makes the
    // popup narrower.
    const QPoint edge(g.width() - 2, g.height() / 2);
    level->MousePress(edge, Qt::LeftButton, {});
    ASSERT_TRUE(level->Tracking());
    level->TrackMove(g.topLeft() + edge - QPoint(200, 0));
    level->TrackRelease(g.topLeft() + edge - QPoint(200, 0));
    // The width is kept as a caption length. Its exact value is not laid down here: it is read
    // once and then compared with the setting and with the second program's popup.
    const int narrowed = popup.Menu().MaxCaptionLength();
    EXPECT_LT(narrowed, 96);
    p.Platform.Hook().Post(THookEvent::WithheldKey(VK_ESCAPE));
    ASSERT_TRUE(vdktest::waitFor([&] { return !popup.Visible(); }));
    // Read after the popup has closed, so the setting holds the final width.
    EXPECT_EQ(p.Program.MainWindow().Settings().maxPopupDescLength(), narrowed);
    p.Program.Stop();

    // Started only after the first program has stopped, since both work on the same fake desktop.
    // The temporary folders belong to p and are still there, so the values come from what the
    // first run saved.
    TProgramWiring again{p.Platform};
    ASSERT_TRUE(again.Start(p.Input));
    EXPECT_EQ(again.Popups().CursorPopup().Settings.PopupPositionMode, 2);
    EXPECT_EQ(again.Popups().CursorPopup().Settings.MaxCaptionLength, narrowed);
    again.Stop();
}

// A macro that fails ends the insertion: the target keeps what the user typed,
// a notice names the macro and why, and the keyboard and the clipboard are the
// user's again. With the notice switched off the failure is passed over.
TEST(PopupsProgram, AFailingMacroNamesItselfAndLeavesTheTargetAsTyped)
{
    TPopupProgram p;
    ASSERT_TRUE(p.Program.Start(p.Input));
    p.AddFile();
    TFakeShellLauncher launcher;
    // Each start of a program is answered with "file not found". The run macro thus fails in the
    // same way on any computer, and the notice below must give that reason.
    launcher.StartCode = scFileNotFound;
    // The user's clipboard is kept around insertions.
    p.Program.MainWindow().Settings().SetValue(TCfgId::ClipboardBackup, true);
    struct Row {
        const char* name;
        const char* text;
        int pasteType; // 1 typed, 0 pasted
        bool noticeOn;
        const char* inserted; // what the target shows after the user's " zrun "
        // Five stand for zrun and its blank. "Hello " adds 6. "Hello", a line break, "world" and a
        // blank add 5 + 1 + 5 + 1 = 12, the break counting once although it is two characters in
        // the text.
        int backspaces;       // the abbreviation with its blank, and what was taken back
    };
    const Row rows[] = {
        {"typed: the text before the macro is taken back", "Hello {#run /no/such/tool} there", 1, true, "zrun ", 5 + 6},
        {"pasted: a line break is one Backspace", "Hello\r\nworld {#run /no/such/tool} there", 0, true, "zrun ",
         5 + 12},
        {"in another macro's argument", "Hi {#uppercase {#run /no/such/tool}}", 1, true, "zrun ", 5},
        {"notice off: the failure is passed over", "Hello {#run /no/such/tool}there", 1, false, "Hello there ", 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TVdkPhrase* phrase = p.AddPhrase(p.File->RootFolder(), QStringLiteral("run"), QString::fromLatin1(row.text));
        p.Program.MacroTrustGate().WrittenHere(*phrase, {}); // as the user writes it in the editor
        phrase->SetAutotext(QStringLiteral("zrun"));
        // Overrides the type 1 that AddPhrase has set, so the same loop covers typed and pasted
        // phrases.
        phrase->SetPasteType(row.pasteType);
        // The switch for the notice is program-wide state and not part of this program object, so
        // it is set for each row and put back to true after the loop.
        DialogState().HintFlags[3] = row.noticeOn;
        p.Platform.Clipboard().Copy({{QStringLiteral("text/plain"), QByteArray("the user's own")}});
        p.Platform.Sink().Events.clear();
        // The dialog log grows through all rows. Its length before typing marks where this row's
        // calls begin.
        const qsizetype callsBefore = p.Dialogs.Calls().size();
        p.Platform.Type(QStringLiteral(" zrun "));
        // Both conditions are needed: the text may already be right while the insertion is still
        // being wound up, and the checks on the keyboard and the dialogs count on its being over.
        EXPECT_TRUE(vdktest::waitFor([&] {
            return !p.Program.Expansion().Insertion().Inserting()
                && p.Platform.Sink().TypedText() == QString::fromLatin1(row.inserted);
        })) << qPrintable(p.Platform.Sink().TypedText());
        EXPECT_EQ(p.Platform.Sink().Events.count(QStringLiteral("down 8 own")), row.backspaces);
        const QList<TFakeDialogCall> calls = p.Dialogs.Calls().mid(callsBefore);
        if (row.noticeOn) {
            ASSERT_EQ(calls.size(), 1);
            EXPECT_TRUE(calls.front().Text.contains(QStringLiteral("{#run /no/such/tool}"))) << qPrintable(calls.front().Text);
            EXPECT_TRUE(calls.front().Text.contains(QStringLiteral("The file was not found."))) << qPrintable(calls.front().Text);
        } else {
            EXPECT_TRUE(calls.isEmpty());
        }
        // The program blocks the user's keys during an insertion and releases them with wParam 0.
        // The last message decides, because blocks and releases may alternate before it.
        const auto blocks = p.Platform.Hook().Of(WM_BLOCKKEYBORD);
        ASSERT_FALSE(blocks.isEmpty());
        EXPECT_EQ(blocks.back().wParam, 0u) << "the keyboard is the user's again";
        EXPECT_TRUE(vdktest::waitFor([&] {
            return p.Platform.Clipboard().Data(QStringLiteral("text/plain")) == QByteArray("the user's own");
        })) << "the clipboard is the user's again";
        // Takes the phrase out before the next row adds its own. Two phrases with the abbreviation
        // zrun would open the popup instead of expanding.
        phrase->Delete(false);
    }
    DialogState().HintFlags[3] = true;
    p.Program.Stop();
}

// A row's hint shows its phrase with the value macros worked out; commands
// that act are named, never run, however long the hint stays.
TEST(PopupsProgram, ARowsHintPreviewsItsPhraseAndRunsNothing)
{
    TPopupProgram p;
    ASSERT_TRUE(p.Program.Start(p.Input));
    p.AddFile();
    TFakeShellLauncher launcher;
    p.AddPhrase(p.File->RootFolder(), QStringLiteral("total"), QStringLiteral("Total: {#uppercase abc} {#run /bin/tool}"))
        ->SetAutotext(QStringLiteral("zhint"));
    p.AddPhrase(p.File->RootFolder(), QStringLiteral("plain"), QStringLiteral("Plain words"))->SetAutotext(QStringLiteral("zhint"));
    TCursorPopup& popup = p.Program.Popups().CursorPopup();
    p.Platform.Type(QStringLiteral(" zhint "));
    ASSERT_TRUE(vdktest::waitFor([&] { return popup.Visible(); }));
    // The hint is a window of its own, so it is looked for among the top-level windows. An empty
    // text means that no hint is showing.
    const auto hintText = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("ItemHint") && w->isVisible())
                return static_cast<QLabel*>(w)->text();
        return QString();
    };
    QStringList seen;
    // The first Down moves to one row and the second to the other. Which hint comes first is left
    // open: both texts are collected and checked after the loop.
    for (int row = 0; row < 2; ++row) {
        p.Platform.Hook().Post(THookEvent::WithheldKey(VK_DOWN));
        p.Platform.Hook().Post(THookEvent::KeyEvent(false, VK_DOWN));
        QString shown;
        EXPECT_TRUE(vdktest::waitFor([&] {
            shown = hintText();
            // After a key the previous hint may still be on screen for a moment, so a text counts
            // only if it has not been seen before.
            return !shown.isEmpty() && !seen.contains(shown);
        })) << "row " << row;
        seen << shown;
    }
    // The value macro is worked out, "abc" becoming ABC, while the command that would start a
    // program is shown only by its name in brackets.
    EXPECT_TRUE(seen.contains(QStringLiteral("Total: ABC [run]"))) << qPrintable(seen.join(u'/'));
    EXPECT_TRUE(seen.contains(QStringLiteral("Plain words"))) << qPrintable(seen.join(u'/'));
    EXPECT_TRUE(launcher.Calls.isEmpty()) << "a hint runs no program";
    p.Platform.Hook().Post(THookEvent::WithheldKey(VK_ESCAPE));
    ASSERT_TRUE(vdktest::waitFor([&] { return !popup.Visible(); }));
    p.Program.Stop();
}

// The tray's phrase menu searches under the same settings as the caret popup,
// from the start and after every change in the options.
TEST(PopupsProgram, TrayMenuQuickSearchFollowsTheSettings)
{
    TPopupProgram p;
    ASSERT_TRUE(p.Program.Start(p.Input));
    TVdkTray* tray = p.Program.MainWindow().Tray();
    ASSERT_NE(tray, nullptr);
    TExPopupMenu& menu = *tray->TrayPopup();
    TVdkSettings& s = p.Program.MainWindow().Settings();
    // At start the menu is compared with the settings and not with fixed numbers, so the check
    // still holds if the default values change.
    EXPECT_EQ(menu.QuickSearchCount(), s.PopupSearchCount()) << "at start";
    EXPECT_EQ(menu.QuickSearchMustStart, !s.PopupSearchInline()) << "at start";

    struct Row {
        int count;
        bool inlineSearch, caseSensitive, recurse, menuText;
    };
    // Over the three rows each flag is set both ways and the count changes each time. A setting
    // that no longer reached the menu would therefore show up in at least one row.
    const Row rows[] = {
        {0, true, false, false, false},
        {3, false, true, true, true},
        {1, true, true, false, true},
    };
    for (const Row& row : rows) {
        s.SetPopupSearchCount(row.count);
        s.SetPopupSearchInline(row.inlineSearch);
        s.SetPopupSearchCase(row.caseSensitive);
        s.SetPopupSearchRecurse(row.recurse);
        s.SetPopupSearchText(row.menuText);
        EXPECT_EQ(menu.QuickSearchCount(), row.count) << row.count;
        EXPECT_EQ(menu.QuickSearchMustStart, !row.inlineSearch) << row.count;
        EXPECT_EQ(menu.QuickSearchCase, row.caseSensitive) << row.count;
        EXPECT_EQ(menu.QuickSearchRecursive, row.recurse) << row.count;
        EXPECT_EQ(menu.QuickSearchMenuText, row.menuText) << row.count;
    }
    p.Program.Stop();
}

// Every popup opens where the user types, with the mouse pointer far away:
// the popup of an abbreviation, the choice of one hotkey given to two phrases,
// a folder's hotkey menu and the macro chooser.
TEST(PopupsProgram, EveryPopupOpensAtTheCaretNotAtThePointer)
{
    struct TCaret : TCaretSource {
        bool CaretOf(TWindowId, TRect& rect) override
        {
            // A caret 2 pixels wide and 16 high, with its top left at 120,140. Its lower left
            // corner, 120,156, is the point from which the popups' distance is measured.
            rect = {120, 140, 122, 156};
            return true;
        }
        bool FocusIsPassword() override { return false; }
    } caret;
    // The high byte 0x0C stands for Ctrl+Alt and the low byte is the key's letter: 'K' is 0x4B,
    // which gives 0x0C4B.
    constexpr TExShortcut kCtrlAltK = 0x0C00 | 'K';
    constexpr TExShortcut kCtrlAltG = 0x0C00 | 'G';
    const QPoint belowCaret(120, 156);
    TPopupProgram p;
    p.Platform.Caret = &caret;
    // The pointer is 880 pixels across and 444 down from the point below the caret. A popup opened
    // at the pointer would miss the limit of 40 by far.
    p.Platform.Sink().Pointer = QPoint(1000, 600);
    ASSERT_TRUE(p.Program.Start(p.Input));
    p.Platform.Hook().Post(THookEvent::Ready);
    p.AddFile();
    p.AddPhrase(p.File->RootFolder(), QStringLiteral("first"), QStringLiteral("First"))->SetAutotext(QStringLiteral("zdup"));
    p.AddPhrase(p.File->RootFolder(), QStringLiteral("second"), QStringLiteral("Second"))->SetAutotext(QStringLiteral("zdup"));
    p.AddPhrase(p.File->RootFolder(), QStringLiteral("k1"), QStringLiteral("Kay one"))->SetHotkey(kCtrlAltK);
    p.AddPhrase(p.File->RootFolder(), QStringLiteral("k2"), QStringLiteral("Kay two"))->SetHotkey(kCtrlAltK);
    p.AddPhrase(p.File->RootFolder(), QStringLiteral("ins"), QStringLiteral("[{#insert zdup}]"))->SetAutotext(QStringLiteral("zins"));
    auto* folder = static_cast<TVdkFolder*>(
        p.File->RootFolder()->InsertNew(p.File->RootFolder()->LastChild(), vdkdt::Folder, QStringLiteral("Signatures"), QString(), true));
    p.AddPhrase(folder, QStringLiteral("formal"), QStringLiteral("Kind regards"));
    p.AddPhrase(folder, QStringLiteral("short"), QStringLiteral("Cheers"));
    folder->SetHotkey(kCtrlAltG);
    QCoreApplication::processEvents();

    TCursorPopup& popup = p.Program.Popups().CursorPopup();
    struct Row {
        const char* name;
        const char* typed;   // typed, or else the hotkey pressed
        TExShortcut hotkey;
        bool chooser;        // the macro chooser, else the popup at the caret
    };
    const Row rows[] = {
        {"two phrases of one abbreviation", " zdup ", 0, false},
        {"one hotkey of two phrases", nullptr, kCtrlAltK, false},
        {"a folder's hotkey", nullptr, kCtrlAltG, false},
        {"the macro chooser", " zins ", 0, true},
    };
    for (const Row& row : rows) {
        // Stays at -1 until the timer has seen the chooser, which is what the wait below tests
        // for.
        QPoint at(-1, -1);
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* level = VisibleChooserLevel();
            if (!level)
                return;
            poll.stop();
            at = level->geometry().topLeft();
            QTest::keyClick(level, Qt::Key_Escape);
        });
        // The timer runs only for the chooser. In the other rows it could send its Esc to the
        // popup that the row is about to measure.
        if (row.chooser)
            poll.start();
        if (row.typed)
            p.Platform.Type(QString::fromLatin1(row.typed));
        else
            ASSERT_TRUE(p.Platform.PressHotkey(row.hotkey)) << row.name;
        if (row.chooser) {
            ASSERT_TRUE(vdktest::waitFor([&] { return at.x() >= 0; })) << row.name;
        } else {
            ASSERT_TRUE(vdktest::waitFor([&] { return popup.Visible(); })) << row.name;
            // The position is read while the popup is open and before it is hidden.
            at = popup.Menu().LevelOf(popup.Menu().Items())->Form()->geometry().topLeft();
            popup.HideCursorPopup();
        }
        // The distance is the sum of the offsets across and down. A popup at 130,170 gives 10 + 14
        // = 24 and passes, so a small gap or frame is allowed for.
        EXPECT_LE((at - belowCaret).manhattanLength(), 40)
            << row.name << ": at " << at.x() << "," << at.y() << ", the caret's line ends at 120,156";
        QCoreApplication::processEvents();
    }
    p.Program.Stop();
}

// The program's own macro windows, cancelled or answered: a cancel ends the
// phrase where it stands, the same for a form and an input window (the
// abbreviation goes, what came before the question stays, the delimiter typed
// after the abbreviation stays the user's); an answer given after the target
// window closed goes nowhere.
TEST(PopupsProgram, MacroQuestionsEndThePhraseOneWayAndNeverReachAnotherWindow)
{
    TPopupProgram p;
    ASSERT_TRUE(p.Program.Start(p.Input));
    p.AddFile();
    p.AddPhrase(p.File->RootFolder(), QStringLiteral("form"), QStringLiteral("Dear {#formeditbox -text Name}, bye"))
        ->SetAutotext(QStringLiteral("zfm"));
    p.AddPhrase(p.File->RootFolder(), QStringLiteral("input"), QStringLiteral("Dear {#input -head Name}, bye"))
        ->SetAutotext(QStringLiteral("zin"));
    const TWindowId target = p.Platform.Windows().ActiveWindow();
    // A copy of the target's entry on the fake desktop, kept because some rows remove the window
    // and the next row needs it back.
    const auto targetWindow = p.Platform.Windows().Windows.value(target);
    // Counts Backspace presses. The pattern wants a blank or the end after the 8, so that keys
    // with longer numbers, such as 80, are not counted.
    const auto backspaces = [&] { return int(p.Platform.Sink().Events.filter(QRegularExpression(QStringLiteral("^down 8( |$)"))).size()); };
    struct Row {
        const char* name;
        const char* typed;
        const char* window;
        bool targetCloses; // the answer comes after the target went
        const char* inserted;
    };
    // The form is asked before anything is typed, so cancelling it leaves just the user's blank.
    // The input window opens after "Dear " has been typed, so cancelling leaves that and the
    // blank: two blanks in a row. With the target gone, the blank does not arrive either.
    const Row rows[] = {
        {"form cancelled", " zfm ", "Formular", false, " "},
        {"input cancelled", " zin ", "InputForm", false, "Dear  "},
        {"form answered, target gone", " zfm ", "Formular", true, ""},
        {"input answered, target gone", " zin ", "InputForm", true, "Dear "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        p.Platform.Sink().Events.clear();
        const qsizetype asked = p.Dialogs.Calls().size();
        if (row.targetCloses) {
            TFakeDialogAnswer answer = TFakeDialogAnswer::Button(vdkdlg::mrOk);
            // The answer is filled in first, and then the target is taken off the desktop while
            // the question is still open. When OK takes effect, the window that the text was meant
            // for no longer exists.
            answer.Fill = [&](QDialog* d) {
                if (auto* edit = d->findChild<QPlainTextEdit*>())
                    edit->setPlainText(QStringLiteral("Ann"));
                p.Platform.Windows().Windows.remove(target);
            };
            p.Dialogs.Script(answer);
        } else {
            p.Dialogs.Script(TFakeDialogAnswer::Cancel());
        }
        p.Platform.Type(QString::fromLatin1(row.typed));
        ASSERT_TRUE(vdktest::waitFor([&] { return p.Dialogs.Calls().size() > asked; }));
        EXPECT_EQ(p.Dialogs.Calls().back().Caption, QString::fromLatin1(row.window));
        EXPECT_TRUE(vdktest::waitFor([&] { return p.Platform.Sink().TypedText() == QString::fromLatin1(row.inserted); }))
            << qPrintable(p.Platform.Sink().Events.join(", "));
        // The right text may be there before unwanted typing starts. The short wait gives a late
        // answer or the rest of the phrase the time to show up before the text is compared again.
        QTest::qWait(50);
        EXPECT_EQ(p.Platform.Sink().TypedText(), QString::fromLatin1(row.inserted)) << "and nothing after it";
        EXPECT_FALSE(p.Platform.Sink().TypedText().contains(QStringLiteral("Ann")));
        // Three for the abbreviation and one for its blank make 4. The count is checked only where
        // the target stayed open.
        if (!row.targetCloses) {
            EXPECT_EQ(backspaces(), 4) << "the abbreviation and its blank";
        }
        // Puts the target back and in front, whether or not this row removed it, since the next
        // row types into it.
        p.Platform.Windows().Windows.insert(target, targetWindow);
        p.Platform.Windows().Active = target;
    }
    p.Program.Stop();
}
