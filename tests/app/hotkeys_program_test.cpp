// Hotkeys as the user gives them in the phrase editor, over the program's own
// wiring and the fake desktop: in force when the editor's change is accepted,
// let go of while a hotkey field has the focus, named when another program
// holds them, and a second phrase on the same hotkey is pointed out.
#include "app/PopupWiring.h"
#include "app/ProgramWiring.h"

#include "controls/ExHotkeyEdit.h"
#include "data/CustomVdkFolder.h"
#include "data/VdkPhrase.h"
#include "editors/DataFrames.h"
#include "editors/PhraseFrame.h"
#include "expansion/CursorPopup.h"
#include "expansion/ExpansionEngine.h"
#include "expansion/HKEngine.h"
#include "editors/TriggerFrame.h"
#include "core/VirtualKeys.h"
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

// The program with its editor open on the main file.
struct THotkeyProgram : TProgramOnTempFolders {
    THotkeyProgram()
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
