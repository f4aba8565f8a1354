// The program's own windows as its wiring sees them over the fake desktop: a
// program hotkey pressed while the phrase editor is in front is input for the
// editor, a click on an own window leaves the popup open and what was typed in
// the target as it was, and the tray icon rests while expansion is held off.
#include "app/PopupWiring.h"
#include "app/ProgramWiring.h"

#include "controls/ExHotkeyEdit.h"
#include "core/Translator.h"
#include "data/VdkPhrase.h"
#include "editors/DataFrames.h"
#include "editors/PhraseFrame.h"
#include "expansion/CursorPopup.h"
#include "expansion/KeyboardHookLink.h"
#include "platform/fake/FakePlatform.h"
#include "shell/VdkTray.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"
#include "tree/PhraseEditor.h"

#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using namespace vdk;

namespace {

constexpr TWindowId kOwnWindow = 0x3c00001;

// The program started with one more window on the desktop that is its own
// (the editor, a popup), besides the target window of another program.
struct TOwnWindowsProgram : TProgramOnTempFolders {
    TOwnWindowsProgram()
    {
        TFakeDesktopWindows::Window own;
        own.pid = QCoreApplication::applicationPid();
        Platform.Windows().Windows.insert(kOwnWindow, own);
    }
};

TEST(ProgramOwnWindows, ProgramHotkeyWithTheEditorInFrontIsTheEditorsInput)
{
    TOwnWindowsProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    constexpr TExShortcut kEnDis = 0x0C45; // Ctrl+Alt+E switches expansion off and on
    f.Program.MainWindow().Settings().SetValue(TCfgId::EnDisHotkey, int(kEnDis));
    ASSERT_TRUE(f.Platform.SystemHotkeys().Registered.contains(kEnDis));

    // A phrase open in the editor, its hotkey edit taking the keys.
    TvdkMWnd4& window = f.Program.MainWindow();
    window.OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    editor->SelectItem(f.Program.Library().MainFile());
    ASSERT_NE(editor->NewItem(vdkdt::Phrase, 1001), nullptr);
    auto* frame = static_cast<TPhraseFrame*>(f.Program.DataFrames()->Frame(vdkdt::Phrase));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    frame->ShortEdit->setFocus();
    ASSERT_TRUE(frame->ShortEdit->hasFocus());

    // With the hotkey edit focused nothing is grabbed: the key reaches it as any key.
    struct TCase {
        const char* inFront;
        TWindowId window;
        TExShortcut entered; // what the hotkey edit holds afterwards
        bool switchedOff;
    };
    const TCase cases[] = {
        {"the editor", kOwnWindow, kEnDis, false},
        {"another program", TFakePlatform::TargetWindow, 0, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.inFront);
        frame->ShortEdit->SetHotkey(0);
        f.Platform.ActivateWindow(c.window);
        if (c.window == kOwnWindow) {
            EXPECT_FALSE(f.Platform.SystemHotkeys().Registered.contains(kEnDis));
            QTest::keyClick(frame->ShortEdit, Qt::Key_E, Qt::ControlModifier | Qt::AltModifier);
        } else {
            // Another program in front: the program's window has no focus field.
            frame->ShortEdit->clearFocus();
            f.Platform.SystemHotkeys().Press(kEnDis);
        }
        EXPECT_EQ(frame->ShortEdit->Hotkey(), c.entered);
        EXPECT_EQ(f.Program.HookLink().IsDisabled(), c.switchedOff);
        f.Program.HookLink().SetIsDisabled(false);
    }
    window.hide();
    f.Program.Stop();
}

TVdkPhrase* AddPhrase(TCustomVdkFolder* file, const QString& autotext, const QString& text)
{
    auto* phrase = static_cast<TVdkPhrase*>(file->InsertNew(file->LastChild(), vdkdt::Phrase, autotext, QString(), true));
    phrase->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
    phrase->SetPasteType(1);
    phrase->SetAutotext(autotext);
    return phrase;
}

void Click(TOwnWindowsProgram& f, TWindowId pointed)
{
    f.Platform.Windows().Pointed = pointed;
    f.Platform.Hook().Post(THookEvent::MouseEvent(1, WM_LBUTTONDOWN));
    f.Platform.Hook().Post(THookEvent::MouseEvent(1, WM_LBUTTONUP));
}

// A click on the popup at the caret is the user choosing in it: the popup
// stays for its own handling. A click anywhere else closes it.
TEST(ProgramOwnWindows, ClickOnAnOwnWindowLeavesThePopupOpenAClickElsewhereClosesIt)
{
    TOwnWindowsProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    auto* file = vdk::FileAt(
        f.Program.Library().Add(vdkdt::File, QStringLiteral("Clicks"), QString(), true));
    AddPhrase(file->RootFolder(), QStringLiteral("zdup"), QStringLiteral("First"));
    AddPhrase(file->RootFolder(), QStringLiteral("zdup"), QStringLiteral("Second"));
    TCursorPopup& popup = f.Program.Popups().CursorPopup();

    struct TCase {
        const char* clicked;
        TWindowId pointed;
        bool stays;
    };
    const TCase cases[] = {
        {"own window", kOwnWindow, true},
        {"the target window", TFakePlatform::TargetWindow, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.clicked);
        f.Platform.Type(QStringLiteral(" zdup "));
        ASSERT_TRUE(vdktest::waitFor([&] { return popup.Visible(); }));
        Click(f, c.pointed);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(popup.Visible(), c.stays);
        popup.HideCursorPopup();
    }
    f.Program.Stop();
}

TEST(ProgramOwnWindows, ClickOnAnOwnWindowKeepsWhatWasTypedAClickInTheTargetEndsIt)
{
    TOwnWindowsProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    auto* file = vdk::FileAt(
        f.Program.Library().Add(vdkdt::File, QStringLiteral("Clicks"), QString(), true));
    AddPhrase(file->RootFolder(), QStringLiteral("brb"), QStringLiteral("be right back"));

    struct TCase {
        const char* clicked;
        TWindowId pointed;
        bool expands;
    };
    const TCase cases[] = {
        {"own window", kOwnWindow, true},
        {"the target window", TFakePlatform::TargetWindow, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.clicked);
        f.Platform.Sink().Events.clear();
        f.Platform.Type(QStringLiteral("so br"));
        Click(f, c.pointed);
        f.Platform.Type(QStringLiteral("b "));
        // Otherwise a fresh abbreviation expands once all before it was handled.
        if (!c.expands)
            f.Platform.Type(QStringLiteral("brb "));
        EXPECT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText().endsWith("be right back "); }))
            << qPrintable(f.Platform.Sink().Events.join(", "));
        EXPECT_EQ(f.Platform.Sink().TypedText(), "be right back ") << "one expansion";
    }
    f.Program.Stop();
}

// Held off for a dialog or a file operation, the icon has no menu and takes
// no clicks; its hint tells the user's switch.
TEST(ProgramOwnWindows, TrayIconRestsWhileExpansionIsHeldOff)
{
    TOwnWindowsProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    TVdkTray* tray = f.Program.MainWindow().Tray();
    ASSERT_NE(tray, nullptr);
    EXPECT_TRUE(tray->Active());
    f.Program.HookLink().SetExpansionEnabled(false);
    EXPECT_FALSE(tray->Active());
    EXPECT_EQ(tray->TrayIcon().PopupMenu, nullptr);
    f.Program.HookLink().SetExpansionEnabled(true);
    EXPECT_TRUE(tray->Active());
    EXPECT_EQ(tray->TrayIcon().PopupMenu, tray->TrayRightPopup());

    EXPECT_FALSE(tray->Host().StatusText().contains(Translator().TranslateStr(870)));
    f.Program.HookLink().SetIsDisabled(true);
    EXPECT_TRUE(tray->Host().StatusText().contains(Translator().TranslateStr(870)));
    f.Program.HookLink().SetIsDisabled(false);
    f.Program.Stop();
}

} // namespace
