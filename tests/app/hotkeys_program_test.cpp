// Hotkeys as the user gives them in the phrase editor, over the program's own
// wiring and the fake desktop: in force when the editor's change is accepted,
// let go of while a hotkey field has the focus, named when another program
// holds them, and a second phrase on the same hotkey is pointed out.
#include "app/PopupWiring.h"
#include "app/ProgramWiring.h"

#include "controls/ExHotkeyEdit.h"
#include "controls/FakeTrayBackend.h"
#include "data/CustomVdkFolder.h"
#include "data/VdkPhrase.h"
#include "editors/DataFrames.h"
#include "editors/PhraseFrame.h"
#include "expansion/CursorPopup.h"
#include "expansion/ExpansionEngine.h"
#include "expansion/HKEngine.h"
#include "editors/TriggerFrame.h"
#include "core/VirtualKeys.h"
#include "core/Translator.h"
#include "platform/fake/FakePlatform.h"
#include "shell/Settings.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"
#include "tree/PhraseEditor.h"

#include "ProgramFixture.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace vdk;

namespace {

constexpr TExShortcut kCtrlAltJ = 0x0C4A;
constexpr TExShortcut kCtrlAltK = 0x0C4B;

// The program with its editor open on the main file; with a fake tray, its
// balloons are seen.
struct THotkeyProgram : TProgramOnTempFolders {
    explicit THotkeyProgram(TFakeTrayBackend* tray = nullptr)
        : TProgramOnTempFolders(std::unique_ptr<TTrayBackend>(tray))
        , Tray(tray)
    {
        EXPECT_TRUE(Program.Start(Input));
        // The hook says it is ready, as the real one does once it runs: hotkeys are caught from then on.
        Platform.Hook().Post(THookEvent::Ready);
        QCoreApplication::processEvents();
        Program.MainWindow().OpenMain();
        Editor()->SelectItem(Program.Library().MainFile());
    }
    ~THotkeyProgram()
    {
        Program.MainWindow().hide();
        Program.Stop();
    }
    TPhraseEditor* Editor() { return Program.PhraseEditor(); }
    TFakeTrayBackend* Tray = nullptr;
    TTriggerFrame* FrameOf(TVdkDataType type)
    {
        return static_cast<TTriggerFrame*>(Program.DataFrames()->Frame(type));
    }
    // A new item made with the editor's command, given a hotkey in its field;
    // the change is accepted as leaving the item does.
    TCustomVdkData* NewItemWithHotkey(TVdkDataType type, TExShortcut hotkey)
    {
        Editor()->SelectItem(Program.Library().MainFile());
        TCustomVdkData* item = Editor()->NewItem(type, type == vdkdt::Folder ? 1005 : 1001);
        if (!item)
            return nullptr;
        FrameOf(type)->ShortEdit->SetHotkey(hotkey);
        Program.DataFrames()->SaveVisibleFrame(false, false);
        return item;
    }
};

void SetText(TCustomVdkData* item, const QString& text)
{
    static_cast<TVdkPhrase*>(item)->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(),
                                                  QString());
}

TEST(ProgramHotkeys, AHotkeyGivenToANewPhraseOrFolderWorksAtOnce)
{
    THotkeyProgram f;
    TCustomVdkData* phrase = f.NewItemWithHotkey(vdkdt::Phrase, kCtrlAltJ);
    ASSERT_NE(phrase, nullptr);
    TCustomVdkData* folder = f.NewItemWithHotkey(vdkdt::Folder, kCtrlAltK);
    ASSERT_NE(folder, nullptr);
    for (const char* desc : {"one", "two"})
        SetText(folder->AsFolder()->InsertNew(nullptr, vdkdt::Phrase, QString::fromLatin1(desc), QString(), true),
                QString::fromLatin1(desc));
    f.Program.MainWindow().hide();
    // Set once the editor no longer shows it, which would write its own text back.
    SetText(phrase, QStringLiteral("From a new phrase"));

    ASSERT_TRUE(f.Platform.PressHotkey(kCtrlAltJ)) << "the new phrase's hotkey is grabbed";
    EXPECT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText().endsWith("From a new phrase"); }))
        << qPrintable(f.Platform.Sink().Events.join(u','));
    ASSERT_TRUE(f.Platform.PressHotkey(kCtrlAltK)) << "the new folder's hotkey is grabbed";
    EXPECT_TRUE(vdktest::waitFor([&] { return f.Program.Popups().CursorPopup().Visible(); }))
        << "the folder's chooser";
    f.Program.Popups().CursorPopup().HideCursorPopup();
}

// While a hotkey field has the focus the program grabs nothing: the field
// takes any key, the program's own hotkeys and the one it shows too.
TEST(ProgramHotkeys, AHotkeyFieldWithTheFocusGetsKeysTheProgramGrabs)
{
    THotkeyProgram f;
    constexpr TExShortcut kEnDis = 0x0C45;
    f.Program.MainWindow().Settings().SetValue(TCfgId::EnDisHotkey, int(kEnDis));
    TCustomVdkData* phrase = f.NewItemWithHotkey(vdkdt::Phrase, kCtrlAltJ);
    ASSERT_NE(phrase, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.Program.MainWindow()));
    TExHotkeyEdit* field = f.FrameOf(vdkdt::Phrase)->ShortEdit;

    struct TStep {
        const char* focus;
        bool grabbed;
    };
    for (const TStep& s : {TStep{"hotkey field", false}, TStep{"description", true}}) {
        SCOPED_TRACE(s.focus);
        if (s.grabbed)
            f.FrameOf(vdkdt::Phrase)->DescEdit->setFocus();
        else
            field->setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(f.Platform.SystemHotkeys().Registered.contains(kEnDis), s.grabbed);
        EXPECT_EQ(f.Platform.Hook().Catches(kCtrlAltJ), s.grabbed);
    }
    field->setFocus();
    QCoreApplication::processEvents();
    for (TExShortcut code : {kCtrlAltJ, kEnDis}) {
        QTest::keyClick(field, Qt::Key(Qt::Key_A + (code & 0xFF) - 'A'), Qt::ControlModifier | Qt::AltModifier);
        EXPECT_EQ(field->Hotkey(), code);
    }
}

TEST(ProgramHotkeys, AHotkeyAnotherProgramHoldsIsNamedAndNotActedOn)
{
    THotkeyProgram f;
    f.Platform.Hook().Taken.insert(kCtrlAltJ);
    TCustomVdkData* phrase = f.NewItemWithHotkey(vdkdt::Phrase, kCtrlAltJ);
    ASSERT_NE(phrase, nullptr);
    QCoreApplication::processEvents();
    f.Program.MainWindow().hide();
    SetText(phrase, QStringLiteral("Never"));

    EXPECT_TRUE(f.Program.Expansion().Hotkeys().IsRefused(kCtrlAltJ));
    // The key is the other program's: a press seen by the hook does nothing here.
    EXPECT_FALSE(f.Platform.PressHotkey(kCtrlAltJ));
    f.Platform.Hook().Post(THookEvent::ModifiersChanged(VK_CONTROL, hmCtrl | hmAlt));
    f.Platform.Hook().Post(THookEvent::KeyEvent(true, 'J'));
    f.Platform.Hook().Post(THookEvent::KeyEvent(false, 'J'));
    f.Platform.Hook().Post(THookEvent::ModifiersChanged(VK_CONTROL, 0));
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.Platform.Sink().TypedText().contains(QStringLiteral("Never")));
}

// The user's side of a hotkey another program took: the next start names it
// once in a balloon and the key does nothing here; the editor names a taken
// key the moment its change is accepted.
TEST(ProgramHotkeys, AHotkeyHeldElsewhereIsNamedOnceAtStartAndInTheEditor)
{
    const auto names = [](const QString& text, TExShortcut code) {
        return text == Translator().TranslateStr(4100).replace(QStringLiteral("%s"), HotkeyToText(code));
    };
    THotkeyProgram first(new TFakeTrayBackend);
    TCustomVdkData* phrase = first.NewItemWithHotkey(vdkdt::Phrase, kCtrlAltJ);
    ASSERT_NE(phrase, nullptr);
    first.Program.MainWindow().hide();
    SetText(phrase, QStringLiteral("Never here"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(first.Tray->Balloons.isEmpty()) << "a free key is named";
    EXPECT_TRUE(first.Dialogs.Calls().isEmpty());
    first.Program.Stop();

    // Another program took Ctrl+Alt+J before the next start.
    TFakeDialogService dialogs;
    TFakePlatform platform;
    platform.Hook().Taken << kCtrlAltJ << kCtrlAltK;
    auto* tray = new TFakeTrayBackend;
    TProgramWiring program{platform, std::unique_ptr<TTrayBackend>(tray)};
    ASSERT_TRUE(program.Start(first.Input));
    platform.Hook().Post(THookEvent::Ready);
    QCoreApplication::processEvents();
    const auto balloonsNaming = [&](TExShortcut code) {
        int n = 0;
        for (const TFakeTrayBackend::TBalloon& b : tray->Balloons)
            n += names(b.Text, code) ? 1 : 0;
        return n;
    };
    EXPECT_TRUE(vdktest::waitFor([&] { return balloonsNaming(kCtrlAltJ) == 1; }))
        << tray->Balloons.size() << " balloons";
    // The grabs are made again (catching off and on): no second balloon.
    program.HookLink().PostToHook(WM_BLOCK, 0);
    program.HookLink().PostToHook(WM_BLOCK, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(balloonsNaming(kCtrlAltJ), 1);
    EXPECT_FALSE(platform.PressHotkey(kCtrlAltJ));
    platform.Hook().Post(THookEvent::ModifiersChanged(VK_CONTROL, hmCtrl | hmAlt));
    platform.Hook().Post(THookEvent::KeyEvent(true, 'J'));
    platform.Hook().Post(THookEvent::KeyEvent(false, 'J'));
    platform.Hook().Post(THookEvent::ModifiersChanged(VK_CONTROL, 0));
    QCoreApplication::processEvents();
    EXPECT_FALSE(platform.Sink().TypedText().contains(QStringLiteral("Never here")));

    // In the editor the user gives the phrase Ctrl+Alt+K, taken as well: the
    // acceptance names it.
    program.MainWindow().OpenMain();
    QList<TVdkData*> owners;
    program.Library().FindHotkey(kCtrlAltJ, owners);
    ASSERT_EQ(owners.size(), 1) << "the phrase was kept";
    TVdkData* again = owners.first();
    program.PhraseEditor()->SelectItem(again);
    auto* frame = static_cast<TTriggerFrame*>(program.DataFrames()->Frame(vdkdt::Phrase));
    dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrOk));
    frame->ShortEdit->SetHotkey(kCtrlAltK);
    program.DataFrames()->SaveVisibleFrame(false, false);
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.Calls().size(), 1);
    EXPECT_TRUE(names(dialogs.Calls().first().Text, kCtrlAltK)) << qPrintable(dialogs.Calls().first().Text);
    program.MainWindow().hide();
    program.Stop();
}

// The shortcut field names a key another program holds the moment the user
// types it, before anything is accepted.
TEST(ProgramHotkeys, TheShortcutFieldNamesAKeyHeldElsewhereAsItIsTyped)
{
    THotkeyProgram f;
    f.Platform.SystemHotkeys().Taken << kCtrlAltK;
    TCustomVdkData* phrase = f.NewItemWithHotkey(vdkdt::Phrase, kCtrlAltJ);
    ASSERT_NE(phrase, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.Program.MainWindow()));
    TExHotkeyEdit* field = f.FrameOf(vdkdt::Phrase)->ShortEdit;
    field->setFocus();
    QCoreApplication::processEvents();
    const struct {
        TExShortcut code;
        bool named;
    } rows[] = {{kCtrlAltK, true}, {kCtrlAltJ, false}, {kCtrlAltK, true}};
    for (const auto& row : rows) {
        QTest::keyClick(field, Qt::Key(Qt::Key_A + (row.code & 0xFF) - 'A'), Qt::ControlModifier | Qt::AltModifier);
        EXPECT_EQ(field->Hotkey(), row.code);
        const QString named = Translator().TranslateStr(4100).replace(QStringLiteral("%s"), HotkeyToText(row.code));
        EXPECT_EQ(field->toolTip(), row.named ? named : QString()) << qPrintable(HotkeyToText(row.code));
    }
}

// A key another program holds never reaches the field: it goes to that
// program. While a shortcut field has the focus, the desktop tells of such a
// press, and the field takes the key and names it; elsewhere nothing is watched.
TEST(ProgramHotkeys, AKeyAnotherProgramTakesIsNamedInTheShortcutFieldWithTheFocus)
{
    THotkeyProgram f;
    TFakeSystemHotkeys& desktop = f.Platform.SystemHotkeys();
    desktop.Taken << kCtrlAltK << kCtrlAltJ;
    TCustomVdkData* phrase = f.NewItemWithHotkey(vdkdt::Phrase, 0);
    ASSERT_NE(phrase, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.Program.MainWindow()));
    TTriggerFrame* frame = f.FrameOf(vdkdt::Phrase);
    TExHotkeyEdit* field = frame->ShortEdit;
    const QString named = Translator().TranslateStr(4100).replace(QStringLiteral("%s"), HotkeyToText(kCtrlAltK));
    const struct {
        const char* name;
        QWidget* focus;
        TExShortcut pressed;
        TExShortcut shown;
        QString tip;
    } rows[] = {
        {"in the field", field, kCtrlAltK, kCtrlAltK, named},
        {"in the description", frame->DescEdit, kCtrlAltJ, kCtrlAltK, named},
        {"back in the field, the key cleared", field, 0, 0, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.focus->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == row.focus; }, 5000));
        EXPECT_EQ(desktop.Watching, row.focus == field);
        if (row.pressed)
            desktop.PressElsewhere(row.pressed);
        else
            QTest::keyClick(field, Qt::Key_Backspace);
        EXPECT_EQ(field->Hotkey(), row.shown);
        EXPECT_EQ(field->toolTip(), row.tip);
    }
}

TEST(ProgramHotkeys, ASecondPhraseOnTheSameHotkeyIsPointedOut)
{
    THotkeyProgram f;
    TCustomVdkData* first = f.NewItemWithHotkey(vdkdt::Phrase, kCtrlAltJ);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(f.Dialogs.Calls().isEmpty());
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrOk));
    ASSERT_NE(f.NewItemWithHotkey(vdkdt::Phrase, kCtrlAltJ), nullptr);
    ASSERT_EQ(f.Dialogs.Calls().size(), 1);
    EXPECT_TRUE(f.Dialogs.Calls().first().Text.contains(HotkeyToText(kCtrlAltJ)));
    EXPECT_TRUE(f.Dialogs.Calls().first().Text.contains(u'"' + first->Description() + u'"'));
}

} // namespace
