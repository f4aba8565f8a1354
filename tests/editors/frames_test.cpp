/*
 * Works the editor frames the way a user does and checks what reaches the item, the window and the
 * program's settings. The usual path is to change an item, show it in its frame, operate the
 * controls and save, then compare the item with what was expected and the window's record with the
 * events that should have been raised. Showing has to come first, as it ties the frame to the
 * item. A save without the clear flag keeps that tie, so several steps can follow on one frame.
 */
#include "editors/DataFrames.h"
#include "editors/ExtendedFrame.h"
#include "editors/FolderFrame.h"
#include "editors/SepFrame.h"
#include "editors/VarFrame.h"

#include "controls/ControlTexts.h"
#include "controls/ExHotkeyEdit.h"
#include "controls/FakeDialogService.h"
#include "controls/StdSpinEdit.h"
#include "data/DataSettings.h"
#include "data/VdkSeparator.h"
#include "editors/SecurityDialog.h"

#include "FrameFixture.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using vdkctl::TranslateStr;

namespace {

// Each test gets a new library, window and set of frames, so nothing carries over between tests.
// The frames start in expert mode; tests for the simple mode switch it on themselves. The frames
// are declared last and are therefore destroyed before what they were given.
class Frames : public ::testing::Test {
protected:
    Frames()
    {
        fPanel.setLayout(new QVBoxLayout);
        // The recording window is passed twice, once to receive the events and once to provide the
        // services.
        fFrames = std::make_unique<TDataFrames>(&fPanel, &fWindow, &fWindow);
        fFrames->SetSimpleMode(false);
    }
    // The cast is not checked: F must be the class of the frame in that slot or a base of it.
    // TTriggerFrame serves for the folder, file, variable and special file slots alike.
    template <typename F> F* Frame(int slot) { return static_cast<F*>(fFrames->Frame(slot)); }
    // What the user does: the control's own signal, as a click or a choice.
    static void Choose(QComboBox* combo, int index)
    {
        // Setting the index from code does not raise activated, which Qt keeps for choices by the
        // user, so it is emitted by hand. The index comes first because a handler may read it from
        // the combo.
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    FrameLibrary fLib;
    RecordingWindow fWindow;
    QWidget fPanel;
    std::unique_ptr<TDataFrames> fFrames;
};

// The panel's options of an item, as one comparable text.
QString Options(const TVdkData* d)
{
    // Custom characters are included only in mode 10, so sets left over from an earlier mode do
    // not count as a difference. The values are filled in one after another, so a description or
    // autotext with a place marker such as %5 in it would garble the result.
    return QStringLiteral("%1|%2|%3|L%4|R%5|%6|%7|c%8|r%9|p%10|t%11%12")
        .arg(d->Description())
        .arg(d->Hotkey())
        .arg(d->Autotext())
        .arg(d->LeftAutoCharsMode())
        .arg(d->RightAutoCharsMode())
        .arg(d->LeftAutoCharsMode() == 10 ? d->LeftChars() : QString())
        .arg(d->RightAutoCharsMode() == 10 ? d->RightChars() : QString())
        .arg(d->CaseSensitive())
        .arg(d->RemoveExecChar())
        .arg(d->AutoPaste())
        .arg(d->TimingEnabled())
        .arg(d->TimingType());
}

} // namespace

// Slots 1 to 9 must hold a frame and their neighbours 0 and 10 must give null. Every frame starts
// hidden, as no item has been shown yet.
TEST_F(Frames, TableHasTheKindsFramesNamedBySlot)
{
    const int kinds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (int slot : kinds) {
        ASSERT_NE(fFrames->Frame(slot), nullptr) << slot;
        EXPECT_EQ(fFrames->Frame(slot)->objectName(), QStringLiteral("DataFrame%1").arg(slot));
        EXPECT_TRUE(fFrames->Frame(slot)->isHidden());
    }
    for (int slot : {0, 10})
        EXPECT_EQ(fFrames->Frame(slot), nullptr) << slot;
    auto* folder = Frame<TTriggerFrame>(vdkdt::Folder);
    // Looked up by object name because the recorded events also name controls that way.
    for (const char* name : {"DescEdit", "ShortEdit", "AbbrevEdit", "RegExMemo", "LeftEdit", "RightEdit",
                             "SimpleCombo", "CaseCheck", "RemCharCheck", "AutoPasteCheck"})
        EXPECT_NE(folder->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(vdkframe::ControlIdOf(folder->LeftEdit), vdkframe::TControlId::LeftEdit);
    EXPECT_EQ(vdkframe::ControlIdOf(Frame<TVarFrame>(vdkdt::Variable)->IncEdit), vdkframe::TControlId::IncEdit);
}

// Runs each row against four kinds of items: loading must raise no event, and saving straight
// afterwards must change nothing. The rows are applied on top of each other without a reset, so
// the timing row still has the custom sets and the hotkey from the rows above. After the rows, new
// values are put into the controls to test the way back.
TEST_F(Frames, PanelLoadsAndSavesEveryOption)
{
    struct Row {
        const char* name;
        std::function<void(TVdkData*)> setup;
    };
    const Row rows[] = {
        {"defaults", [](TVdkData*) {}},
        {"hotkey and autotexts", [](TVdkData* d) { d->SetHotkey(0x441); d->SetAutotext(QStringLiteral("ab|cd")); }},
        {"letters before, refine after, case, remove",
         [](TVdkData* d) {
             d->SetLeftAutoCharsMode(3);
             d->SetRightAutoCharsMode(11);
             d->SetCaseSensitive(true);
             d->SetRemoveExecChar(true);
         }},
        {"custom sets, confirmation",
         [](TVdkData* d) {
             d->SetLeftAutoCharsMode(10);
             d->SetLeftChars(QStringLiteral("#("));
             d->SetRightAutoCharsMode(10);
             d->SetRightChars(QStringLiteral(".;"));
             d->SetAutoPaste(false);
         }},
        {"timing", [](TVdkData* d) { d->SetTimingEnabled(true); d->SetTimingType(1); }},
    };
    struct Target {
        int slot;
        TVdkData* item;
    };
    // Files are edited through their root folder, so that folder is the item shown and compared.
    const Target targets[] = {{vdkdt::Folder, fLib.Folder},
                              {vdkdt::File, fLib.File->RootFolder()},
                              {vdkdt::Variable, fLib.Variable},
                              {vdkdt::ExtendedFile, fLib.Special(vdkext::LastUsed)->RootFolder()}};
    for (const Target& target : targets) {
        for (const Row& row : rows) {
            row.setup(target.item);
            // Taken after the setup and before the frame sees the item, so any loss in loading or
            // saving shows up as a difference.
            const QString before = Options(target.item);
            fFrames->ShowItemFrame(target.item, vdkframe::ltFull);
            EXPECT_TRUE(fWindow.Calls.isEmpty()) << "loading raises nothing: " << row.name;
            auto* frame = Frame<TTriggerFrame>(target.slot);
            EXPECT_EQ(frame->curData, target.item);
            EXPECT_EQ(frame->ShortEdit->Hotkey(), target.item->Hotkey()) << row.name;
            EXPECT_EQ(frame->AbbrevEdit->text(), target.item->Autotext()) << row.name;
            EXPECT_EQ(frame->CaseCheck->isChecked(), target.item->CaseSensitive()) << row.name;
            // This box works in reverse: ticked means that auto-paste is off.
            EXPECT_EQ(frame->AutoPasteCheck->isChecked(), !target.item->AutoPaste()) << row.name;
            fFrames->SaveVisibleFrame(false, false);
            EXPECT_EQ(Options(target.item), before) << "load and save change nothing: " << row.name;
        }
        // Every control written back.
        auto* frame = Frame<TTriggerFrame>(target.slot);
        frame->DescEdit->setText(QStringLiteral("renamed"));
        frame->ShortEdit->SetHotkey(0x242);
        frame->AbbrevEdit->setText(QStringLiteral("xy"));
        // The prefix combo's index is one less than the stored mode, so 3 is saved as 4. The
        // suffix combo below uses the mode itself, so 5 stays 5.
        frame->LeftEdit->setCurrentIndex(3);
        frame->RightEdit->setCurrentIndex(5);
        frame->CaseCheck->setChecked(false);
        frame->RemCharCheck->setChecked(true);
        frame->AutoPasteCheck->setChecked(true);
        frame->TimingCheck->setChecked(false);
        frame->TimingCombo->setCurrentIndex(0);
        fFrames->SaveVisibleFrame(true, false);
        // The hotkey 0x242 is 2 * 256 + 66 = 578. The two character fields are empty because
        // neither mode is 10 any longer, and p0 comes from the ticked confirmation box.
        EXPECT_EQ(Options(target.item), QStringLiteral("renamed|578|xy|L4|R5|||c0|r1|p0|t00")) << target.slot;
        EXPECT_EQ(frame->curData, nullptr) << "saving with ClearItem detaches the item";
    }
}

// A grey box stands for a value that differs between selected items, so saving has to skip it. The
// item starts with a mix of true and false, which would reveal a grey box being saved as either
// state.
TEST_F(Frames, GreyBoxesNeverOverwriteTheItem)
{
    TVdkData* folder = fLib.Folder;
    folder->SetCaseSensitive(true);
    folder->SetAutoPaste(false);
    folder->SetTimingEnabled(true);
    fFrames->ShowItemFrame(folder, vdkframe::ltFull);
    auto* frame = Frame<TTriggerFrame>(vdkdt::Folder);
    for (QCheckBox* box : {frame->CaseCheck, frame->AutoPasteCheck, frame->TimingCheck, frame->RemCharCheck})
        frame->SetBoxGrey(box);
    // The label's mark is the counterpart of the grey state for a combo; it is set here to see
    // that the reset removes it.
    frame->MarkModeLabel(frame->LeadLbl);
    EXPECT_TRUE(frame->LabelMarked(frame->LeadLbl));
    fFrames->SaveVisibleFrame(false, false);
    EXPECT_TRUE(folder->CaseSensitive());
    EXPECT_FALSE(folder->AutoPaste());
    EXPECT_TRUE(folder->TimingEnabled());
    EXPECT_FALSE(folder->RemoveExecChar());

    // A single item again: every grey box takes the item's value and no mark stays.
    fFrames->ResetFrameMultipleEdit();
    EXPECT_EQ(frame->CaseCheck->checkState(), Qt::Checked);
    // Ticked because auto-paste is off in the item; the box shows the opposite.
    EXPECT_EQ(frame->AutoPasteCheck->checkState(), Qt::Checked);
    EXPECT_EQ(frame->RemCharCheck->checkState(), Qt::Unchecked);
    EXPECT_FALSE(frame->CaseCheck->isTristate());
    EXPECT_FALSE(frame->LabelMarked(frame->LeadLbl));
    EXPECT_TRUE(fWindow.Calls.isEmpty());
}

// Both the name and the autotext change behind the frame's back. A rename load may take over only
// the name, so the edit must still read "old"; a full load would have thrown away what the user
// was typing there.
TEST_F(Frames, RenameRefreshesOnlyTheDescription)
{
    fLib.Folder->SetAutotext(QStringLiteral("old"));
    fFrames->ShowItemFrame(fLib.Folder, vdkframe::ltFull);
    auto* frame = Frame<TTriggerFrame>(vdkdt::Folder);
    fLib.Folder->SetDescription(QStringLiteral("new name"));
    fLib.Folder->SetAutotext(QStringLiteral("new"));
    fFrames->ShowItemFrame(fLib.Folder, vdkframe::ltRename);
    EXPECT_EQ(frame->DescEdit->text(), QStringLiteral("new name"));
    EXPECT_EQ(frame->AbbrevEdit->text(), QStringLiteral("old"));
}

// Using a variable changes its value while its frame is open. The reload has to take over the new
// value without losing fields the user has edited but not saved.
TEST_F(Frames, ReloadKeepsTheUsersUnsavedEdits)
{
    TVdkVariable* v = fLib.Variable;
    v->SetValue(5);
    v->SetIncrement(2);
    fFrames->ShowItemFrame(v, vdkframe::ltFull);
    auto* frame = Frame<TVarFrame>(vdkdt::Variable);
    EXPECT_EQ(frame->ValueEdit->Position(), 5);
    // The variable is inserted while the user changes the increment and the autotext.
    frame->IncEdit->Edit->setText(QStringLiteral("9"));
    // Setting the text from code does not raise textEdited, the signal for typing, so it is
    // emitted to make this count as the user's edit.
    emit frame->IncEdit->Edit->textEdited(QStringLiteral("9"));
    frame->AbbrevEdit->setText(QStringLiteral("cnt"));
    emit frame->AbbrevEdit->textEdited(QStringLiteral("cnt"));
    // The item still has the stored increment of 2, since the typed 9 has not been saved: 5 + 2 =
    // 7.
    v->UpdateValue();
    fFrames->ReloadShownItem(v);
    EXPECT_EQ(frame->ValueEdit->Position(), 7) << "the value follows the item";
    EXPECT_EQ(frame->IncEdit->Position(), 9) << "the typed increment stays";
    EXPECT_EQ(frame->AbbrevEdit->text(), QStringLiteral("cnt"));
    fFrames->SaveVisibleFrame(false, false);
    EXPECT_EQ(v->Value(), 7);
    EXPECT_EQ(v->Increment(), 9);
    EXPECT_EQ(v->Autotext(), QStringLiteral("cnt"));
    // Without edits a reload shows the item as it is.
    v->UpdateValue();
    fFrames->ReloadShownItem(v);
    EXPECT_EQ(frame->ValueEdit->Position(), 16);
}

// The fields accept free text, so saving has to turn whatever is there into 32 bits. Both limits
// pass unchanged, text that is no number and an empty field give 0, and numbers beyond the range
// stop at the nearer limit instead of wrapping around.
TEST_F(Frames, VariableValuesAtTheEdgesOfTheRange)
{
    struct Row {
        const char* value;
        const char* increment;
        qint32 savedValue;
        qint32 savedIncrement;
    };
    const Row rows[] = {
        {"-2147483648", "-1", std::numeric_limits<qint32>::min(), -1},
        {"2147483647", "0", std::numeric_limits<qint32>::max(), 0},
        {"abc", "", 0, 0},
        {"99999999999", "-99999999999", std::numeric_limits<qint32>::max(), std::numeric_limits<qint32>::min()},
    };
    auto* frame = Frame<TVarFrame>(vdkdt::Variable);
    for (const Row& row : rows) {
        fFrames->ShowItemFrame(fLib.Variable, vdkframe::ltFull);
        frame->ValueEdit->Edit->setText(QString::fromUtf8(row.value));
        frame->IncEdit->Edit->setText(QString::fromUtf8(row.increment));
        fFrames->SaveVisibleFrame(false, false);
        EXPECT_EQ(fLib.Variable->Value(), row.savedValue) << row.value;
        EXPECT_EQ(fLib.Variable->Increment(), row.savedIncrement) << row.increment;
        // Shown again to see that the saved number also survives the way back into the control.
        fFrames->ShowItemFrame(fLib.Variable, vdkframe::ltFull);
        EXPECT_EQ(frame->ValueEdit->Position(), row.savedValue);
    }
}

// In simple mode the hotkey and autotext are hidden altogether. In expert mode they are visible
// but locked, and the hints tell why, as the variable's folder is switched off.
TEST_F(Frames, VariableInAnInactiveFolder)
{
    fLib.Folder->SetActive(false);
    auto* frame = Frame<TVarFrame>(vdkdt::Variable);
    fFrames->SetSimpleMode(true);
    fFrames->ShowItemFrame(fLib.Variable, vdkframe::ltFull);
    EXPECT_TRUE(frame->ShortEdit->isHidden());
    EXPECT_TRUE(frame->AbbrevEdit->isHidden());
    // Changing the mode must update the frame already on screen, so the item is not shown again
    // here.
    fFrames->SetSimpleMode(false);
    EXPECT_FALSE(frame->ShortEdit->isHidden());
    EXPECT_FALSE(frame->ShortEdit->isEnabled());
    EXPECT_FALSE(frame->AbbrevEdit->isEnabled());
    EXPECT_EQ(frame->HintAt(frame->ShortEdit), TranslateStr(964));
    EXPECT_EQ(frame->HintAt(frame->AbbrevEdit), TranslateStr(963));
    EXPECT_EQ(frame->HintAt(frame->AllowAppsCheck), TranslateStr(966));
}

// In simple mode one combo stands for the two boundary modes and auto-paste. The test goes through
// an accepted choice, a refused one, and the last entry, which is not a setting but a request for
// expert mode.
TEST_F(Frames, ConfirmationComboSetsTheHiddenOptions)
{
    fFrames->SetSimpleMode(true);
    fFrames->ShowItemFrame(fLib.Folder, vdkframe::ltFull);
    auto* frame = Frame<TTriggerFrame>(vdkdt::Folder);
    EXPECT_FALSE(frame->SimpleCombo->isHidden());
    EXPECT_TRUE(frame->LeftEdit->isHidden());
    EXPECT_EQ(frame->SimpleCombo->currentIndex(), 1) << "standard/standard with auto-paste";

    Choose(frame->SimpleCombo, 2);
    EXPECT_EQ(fWindow.Calls, QStringList{QStringLiteral("combo SimpleCombo")});
    // Entry 2 is saved as prefix mode 1, suffix mode 0 and auto-paste off. The save also matters
    // for the next step, where a refused choice returns to what the item holds.
    fFrames->SaveVisibleFrame(false, false);
    EXPECT_EQ(fLib.Folder->LeftAutoCharsMode(), 1);
    EXPECT_EQ(fLib.Folder->RightAutoCharsMode(), 0);
    EXPECT_FALSE(fLib.Folder->AutoPaste());

    // Refused by the window: the entry goes back to the item's.
    fWindow.Answer = false;
    Choose(frame->SimpleCombo, 0);
    EXPECT_EQ(frame->SimpleCombo->currentIndex(), 2);

    // The fourth entry asks for expert mode; refused, the combo goes back.
    fWindow.Calls.clear();
    // The window still answers false, but this entry takes the other route: it raises only
    // "extended" and no combo event.
    Choose(frame->SimpleCombo, 3);
    EXPECT_EQ(fWindow.Calls, QStringList{QStringLiteral("extended")});
    EXPECT_EQ(frame->SimpleCombo->currentIndex(), 2);
    // Accepted: the window switches to expert mode and the boundary combos show.
    fWindow.OnExtended = [this](TEditorFrame*) { fFrames->SetSimpleMode(false); };
    Choose(frame->SimpleCombo, 3);
    EXPECT_TRUE(frame->SimpleCombo->isHidden());
    EXPECT_FALSE(frame->LeftEdit->isHidden());
}

// Covers the choice of a custom character set, then the rule for which suffix modes the option to
// remove the character is available, and last a refused choice.
TEST_F(Frames, CustomCharactersAndTheRemoveCharacterRule)
{
    TFakeDialogService dialogs;
    fFrames->ShowItemFrame(fLib.Folder, vdkframe::ltFull);
    auto* frame = Frame<TTriggerFrame>(vdkdt::Folder);
    // Queued before the choice, because entry 10 asks for the characters at once.
    dialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral(".")));
    Choose(frame->RightEdit, 10);
    EXPECT_EQ(frame->RightEdit->currentIndex(), 8) << "a set of only \".\" is Point";
    EXPECT_EQ(fWindow.LastChars, QStringLiteral("."));
    EXPECT_EQ(fWindow.Calls.last(), QStringLiteral("chars RightEdit"));

    struct Row {
        int postfix;
        bool enabled;
    };
    // With suffix modes 0 and 11 the box is locked, with 2 and 7 it is free.
    for (const Row& row : {Row{0, false}, Row{11, false}, Row{2, true}, Row{7, true}}) {
        Choose(frame->RightEdit, row.postfix);
        EXPECT_EQ(frame->RemCharCheck->isEnabled(), row.enabled) << row.postfix;
        fFrames->SaveVisibleFrame(false, false);
        // Setting the texts again must not unlock or lock the box by accident, so the rule is
        // checked a second time afterwards.
        frame->Translate();
        EXPECT_EQ(frame->RemCharCheck->isEnabled(), row.enabled) << "after a language change " << row.postfix;
    }
    // Refused: combo and set come back from the item.
    fWindow.Answer = false;
    Choose(frame->LeftEdit, 5);
    // The item keeps its old mode, and the combo returns to that mode less one.
    EXPECT_EQ(frame->LeftEdit->currentIndex(), fLib.Folder->LeftAutoCharsMode() - 1);
}

// The regular expression and the autotext share one place in the frame, and only the visible one
// belongs to the current mode. The second half checks how the menu adds another autotext.
TEST_F(Frames, RegularExpressionModeAndTheAutotextMenu)
{
    fFrames->SetDoRegEx(true);
    // Mode 12 goes with the expression and has no counterpart in the prefix combo, so the combo is
    // set to index 1. After the switch to autotext that index is saved as mode 2.
    fLib.Folder->SetLeftAutoCharsMode(12);
    fLib.Folder->SetRegEx(QStringLiteral("a+b"));
    fFrames->ShowItemFrame(fLib.Folder, vdkframe::ltFull);
    auto* frame = Frame<TTriggerFrame>(vdkdt::Folder);
    EXPECT_TRUE(frame->RegExMode);
    EXPECT_FALSE(frame->RegExMemo->isHidden());
    EXPECT_TRUE(frame->AbbrevEdit->isHidden());
    EXPECT_EQ(frame->LeftEdit->currentIndex(), 1) << "Standard in the hidden prefix combo";
    frame->RegEx1Click();
    EXPECT_FALSE(frame->AbbrevEdit->isHidden());
    fFrames->SaveVisibleFrame(false, false);
    EXPECT_EQ(fLib.Folder->LeftAutoCharsMode(), 2);
    EXPECT_EQ(fLib.Folder->RegEx(), QStringLiteral("a+b")) << "the autotext mode does not save the expression";

    struct Row {
        const char* before;
        const char* after;
    };
    const QString word = TranslateStr(883);
    // A separator is added only where one is missing: "abc" becomes "abc|" before the new word,
    // while "abc|" is used as it is. With an empty edit there is nothing to add to and the entry
    // is disabled.
    for (const Row& row : {Row{"abc", "abc|"}, Row{"abc|", "abc|"}, Row{"", ""}}) {
        frame->AbbrevEdit->setText(QString::fromUtf8(row.before));
        // Called before the checks, as opening the menu is what decides whether the entry is
        // enabled.
        frame->ATextPopupPopup();
        EXPECT_TRUE(frame->AddAtextItem->isVisible()) << "the folder frame shows it, maybe disabled";
        EXPECT_EQ(frame->AddAtextItem->isEnabled(), *row.before != 0) << row.before;
        if (!frame->AddAtextItem->isEnabled())
            continue;
        frame->AddATextBtnClick();
        EXPECT_EQ(frame->AbbrevEdit->text(), QString::fromUtf8(row.after) + word);
        // The new word is left selected, so the user's typing replaces it.
        EXPECT_EQ(frame->AbbrevEdit->selectedText(), word);
    }
}

// Ticking the box opens the list dialog, and an accepted answer goes to the window before it
// reaches the item. The item changes at once, without a save, so the checks read it directly after
// each click.
TEST_F(Frames, ApplicationListsThroughTheWindow)
{
    fFrames->ShowItemFrame(fLib.Folder, vdkframe::ltFull);
    auto* frame = Frame<TTriggerFrame>(vdkdt::Folder);
    EXPECT_EQ(frame->AllowAppsLbl->text(), TranslateStr(719));
    fWindow.AppLists = [](QString& allowed, QString& declined) {
        allowed = QStringLiteral("gedit");
        declined.clear();
        return true;
    };
    frame->AllowAppsCheck->click();
    EXPECT_EQ(fWindow.Calls, (QStringList{QStringLiteral("applist"), QStringLiteral("apps dialog")}));
    EXPECT_EQ(fLib.Folder->AllowedApps(), QStringLiteral("gedit"));
    EXPECT_TRUE(fLib.Folder->AppsEnabled());
    EXPECT_TRUE(frame->AllowAppsCheck->isChecked());
    EXPECT_FALSE(frame->AllowAppsMoreLbl->isHidden());

    // Clearing the box, refused: the box stays ticked and the item as it was.
    fWindow.Answer = false;
    frame->AllowAppsCheck->click();
    EXPECT_TRUE(frame->AllowAppsCheck->isChecked());
    EXPECT_TRUE(fLib.Folder->AppsEnabled());
    fWindow.Answer = true;
    frame->AllowAppsCheck->click();
    EXPECT_FALSE(fLib.Folder->AppsEnabled());
    EXPECT_FALSE(frame->AllowAppsCheck->isChecked());

    // The dialog cancelled: the box goes back.
    fWindow.AppLists = nullptr;
    frame->AllowAppsCheck->click();
    EXPECT_FALSE(frame->AllowAppsCheck->isChecked());
    // Clearing the box only switched the lists off; the names are still there for the next time.
    EXPECT_EQ(fLib.Folder->AllowedApps(), QStringLiteral("gedit"));
}

// The box shows whether writing is limited. Opening the folder takes both the window's consent and
// the right of the user, who is "ann" in this library.
TEST_F(Frames, AccessRowOnlyOpensAFolderTheUserMayChange)
{
    TCustomVdkFolder* folder = fLib.Folder;
    folder->Permissions()->SetOwner(QStringLiteral("ann"));
    folder->Permissions()->SetLists({}, {}, {}, {}, {}, QStringLiteral("ann"));
    fFrames->ShowItemFrame(folder, vdkframe::ltFull);
    auto* frame = Frame<TFolderFrame>(vdkdt::Folder);
    EXPECT_EQ(frame->AccessLbl->text(), TranslateStr(725));
    EXPECT_TRUE(frame->AccessCheck->isChecked());

    // Refused by the window: the box stays ticked, the rights as they were.
    fWindow.Answer = false;
    frame->AccessCheck->click();
    EXPECT_EQ(fWindow.Calls.last(), QStringLiteral("perms"));
    EXPECT_EQ(fWindow.LastLists.WU, QStringLiteral("ann"));
    EXPECT_TRUE(frame->AccessCheck->isChecked());
    EXPECT_TRUE(folder->AccessWritesEnabled());

    // Another user's folder: accepting the change still does not open it.
    folder->Permissions()->SetOwner(QStringLiteral("bob"));
    folder->Permissions()->SetLists({}, {}, {}, {}, {}, QStringLiteral("bob"));
    fWindow.Answer = true;
    fFrames->ShowItemFrame(folder, vdkframe::ltFull);
    // The label names the owner, so the marker in the translated text is filled in before
    // comparing.
    EXPECT_EQ(frame->AccessLbl->text(), TranslateStr(726).replace(QStringLiteral("%s"), QStringLiteral("bob")));
    EXPECT_FALSE(frame->AccessCheck->isEnabled());
    // A disabled box ignores clicks, so the state is set and the handler called directly. This
    // shows that the handler checks the right itself and does not rely on the box being locked.
    frame->AccessCheck->setChecked(false);
    frame->AccessCheckClick();
    EXPECT_TRUE(folder->AccessWritesEnabled());
    EXPECT_EQ(folder->Permissions()->WriteUsers(), QStringLiteral("bob"));

    // The owner may open it.
    folder->Permissions()->SetOwner(QStringLiteral("ann"));
    folder->Permissions()->SetLists({}, {}, {}, {}, {}, QStringLiteral("ann"));
    // The owner was changed on the item alone, so it has to be shown again before the box is
    // usable.
    fFrames->ShowItemFrame(folder, vdkframe::ltFull);
    frame->AccessCheck->click();
    EXPECT_FALSE(folder->AccessWritesEnabled());
    EXPECT_EQ(frame->AccessLbl->text(), TranslateStr(724));
}

// With no limits set, ticking the box opens the access dialog. Cancelling must put the box back
// without a word to the window, while accepting must pass the lists on.
TEST_F(Frames, AccessDialogGoesThroughTheService)
{
    TFakeDialogService dialogs;
    fFrames->ShowItemFrame(fLib.Folder, vdkframe::ltFull);
    auto* frame = Frame<TFolderFrame>(vdkdt::Folder);
    EXPECT_FALSE(frame->AccessCheck->isChecked());
    dialogs.Script(TFakeDialogAnswer::Cancel());
    frame->AccessCheck->click();
    EXPECT_FALSE(frame->AccessCheck->isChecked()) << "cancelled: the box goes back";
    EXPECT_EQ(dialogs.Calls().last().Caption, QStringLiteral("SecurityDialog"));
    EXPECT_FALSE(fWindow.Calls.contains(QStringLiteral("perms")));
    dialogs.Script(TFakeDialogAnswer::Button(QDialog::Accepted));
    frame->AccessCheck->click();
    EXPECT_EQ(fWindow.Calls.last(), QStringLiteral("perms")) << "OK hands the lists to the window";
}

// A note that begins with "$$$" is read-only: it appears as a label without the mark, unless the
// hidden options are on, when the editor shows the raw text. A plain note is editable in expert
// mode and a label in simple mode. An empty note in simple mode shows neither.
TEST_F(Frames, NotesAndTheReadOnlyMark)
{
    auto* frame = Frame<TFolderFrame>(vdkdt::Folder);
    struct Row {
        const char* info;
        bool simple, hidden;
        bool memo, group;
        const char* shown;
    };
    const Row rows[] = {
        {"$$$fixed", true, false, false, true, "fixed"},  {"$$$fixed", false, false, false, true, "fixed"},
        {"$$$fixed", false, true, true, false, "$$$fixed"}, {"note", false, false, true, false, "note"},
        {"note", true, false, false, true, "note"},       {"", true, false, false, false, ""},
    };
    for (const Row& row : rows) {
        fLib.Folder->SetInfo(QString::fromUtf8(row.info));
        fFrames->SetSimpleMode(row.simple);
        fFrames->SetDoHidden(row.hidden);
        fFrames->ShowItemFrame(fLib.Folder, vdkframe::ltFull);
        EXPECT_EQ(!frame->InfoMemo->isHidden(), row.memo) << row.info << row.simple << row.hidden;
        EXPECT_EQ(!frame->InfoGroup->isHidden(), row.group) << row.info << row.simple << row.hidden;
        EXPECT_EQ(row.memo ? frame->InfoMemo->toPlainText() : frame->InfoText->text(), QString::fromUtf8(row.shown));
    }
    // Saving a note the user did not touch leaves the folder unmodified.
    fFrames->SetDoHidden(false);
    fFrames->SetSimpleMode(false);
    fLib.Folder->SetInfo(QStringLiteral("line one\r\nline two"));
    // Cleared after the note is set, so the flag can only come back through the save.
    fLib.File->SetModified(false);
    fFrames->ShowItemFrame(fLib.Folder, vdkframe::ltFull);
    fFrames->SaveVisibleFrame(false, false);
    // The editor gives its lines back with a bare line feed. Comparing that directly with the
    // stored text would make an untouched note look changed and lose its line ends.
    EXPECT_EQ(fLib.Folder->Info(), QStringLiteral("line one\r\nline two"));
    EXPECT_FALSE(fLib.File->Modified());
    frame->InfoMemo->setPlainText(QStringLiteral("changed"));
    fFrames->SaveVisibleFrame(false, false);
    EXPECT_EQ(fLib.Folder->Info(), QStringLiteral("changed"));
}

// A file opens on its notes in simple mode and on its settings in expert mode, and switching the
// mode turns the page of the file already shown.
TEST_F(Frames, FilePagesAndTheEnableLine)
{
    auto* file = Frame<TFileFrame>(vdkdt::File);
    fFrames->SetSimpleMode(true);
    fFrames->ShowItemFrame(fLib.File->RootFolder(), vdkframe::ltFull);
    EXPECT_EQ(file->FileControl->currentWidget(), file->InfoTab);
    EXPECT_EQ(file->InfoLabel1->text(), TranslateStr(75));
    fFrames->SetSimpleMode(false);
    EXPECT_EQ(file->FileControl->currentWidget(), file->SettingsTab);

    auto* folder = Frame<TFolderFrame>(vdkdt::Folder);
    fLib.Folder->SetActive(false);
    fFrames->SetSimpleMode(true);
    fFrames->ShowItemFrame(fLib.Folder, vdkframe::ltFull);
    EXPECT_TRUE(file->isHidden()) << "another kind hides the file frame";
    EXPECT_FALSE(folder->EndisLbl->isHidden());
    EXPECT_FALSE(folder->EnDisBtn->isHidden());
    // The button acts on the folder at once, with no save in between.
    folder->EnDisBtn->click();
    EXPECT_TRUE(fLib.Folder->Active());
    // isHidden tells only whether that widget itself was hidden, so the parent is asked as well.
    EXPECT_TRUE(folder->EndisLbl->isHidden() || folder->EndisLbl->parentWidget()->isHidden());
}

// One frame serves several kinds of special files and shows each kind only its own options. Some
// of these belong to the file and some to the program as a whole, and the two are stored at
// different times.
TEST_F(Frames, SpecialFileOptionsByKind)
{
    auto* frame = Frame<TExtendedFrame>(vdkdt::ExtendedFile);
    struct Row {
        TExtendedType kind;
        bool clipboard, autoCorrect, sentences;
    };
    const Row rows[] = {{vdkext::Clipboard, true, false, false},
                        {vdkext::LastUsed, false, false, false},
                        {vdkext::AutoCorrect, false, true, false},
                        {vdkext::LastSentence, false, false, true}};
    for (const Row& row : rows) {
        fFrames->ShowItemFrame(fLib.Special(row.kind)->RootFolder(), vdkframe::ltFull);
        EXPECT_EQ(!frame->DoFormatedCheck->isHidden(), row.clipboard) << row.kind;
        EXPECT_EQ(!frame->TrimCheck->isHidden(), row.clipboard) << row.kind;
        // The edit is hidden together with the widget around it, so the parent has to be asked.
        EXPECT_EQ(!frame->MinACLengthEdit->parentWidget()->isHidden(), row.autoCorrect) << row.kind;
        EXPECT_EQ(!frame->LSLengthEdit->parentWidget()->isHidden(), row.sentences) << row.kind;
        EXPECT_FALSE(frame->ClearCheck->isHidden());
    }
    // The space keeps "settings" entries from matching.
    EXPECT_FALSE(fWindow.Calls.join(u' ').contains(QStringLiteral("set "))) << "showing writes no setting";
    EXPECT_EQ(frame->MinACLengthEdit->Position(), 4);

    TExtendedFile* used = fLib.Special(vdkext::LastUsed);
    for (int i = 0; i < 5; ++i)
        used->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("p%1").arg(i), QString(), true);
    fFrames->ShowItemFrame(used->RootFolder(), vdkframe::ltFull);
    // The starting state is not assumed; the click just has to reverse it.
    const bool clear = used->ClearOnExit();
    frame->ClearCheck->click();
    EXPECT_EQ(used->ClearOnExit(), !clear) << "stored at once, before any save";
    EXPECT_EQ(fWindow.Calls.last(), QStringLiteral("clear"));
    frame->MaxEdit->SetPosition(2);
    // Saving the lower limit also removes what is over it: of the five phrases two remain.
    fFrames->SaveVisibleFrame(false, false);
    EXPECT_EQ(used->MaxItemsCount(), 2);
    EXPECT_EQ(used->RootFolder()->Count(), 2);

    fFrames->ShowItemFrame(fLib.Special(vdkext::AutoCorrect)->RootFolder(), vdkframe::ltFull);
    // Goes to the window's setting without a save, unlike the item count above.
    frame->MinACLengthEdit->SetPosition(6);
    EXPECT_EQ(fWindow.MinLength, 6) << "a program setting changes at once";
    // Without the right to configure the program its options stay locked.
    fFrames->SetCanConfig(false);
    EXPECT_FALSE(frame->MinACLengthEdit->isEnabled());
}

// The separator has nothing to edit, so saving it must neither change the file nor let go of the
// item, even with the clear flag set. The rest checks that frames are swapped by kind and not by
// item.
TEST_F(Frames, SeparatorPageKeepsNothing)
{
    fFrames->ShowItemFrame(fLib.Folder, vdkframe::ltFull);
    auto* sep = static_cast<TVdkSeparator*>(
        fLib.Folder->InsertNew(fLib.Folder->LastChild(), vdkdt::Separator, QString(), QString(), true));
    // Cleared after the insertion, which is a change of its own and would hide one made by the
    // save.
    fLib.File->SetModified(false);
    fFrames->ShowItemFrame(sep, vdkframe::ltFull);
    EXPECT_TRUE(fFrames->Frame(vdkdt::Folder)->isHidden());
    EXPECT_FALSE(fFrames->Frame(vdkdt::Separator)->isHidden());
    EXPECT_EQ(fFrames->LastVisibleData, vdkdt::Separator);
    fFrames->SaveVisibleFrame(true, false);
    EXPECT_EQ(fFrames->Frame(vdkdt::Separator)->curData, sep) << "the separator page keeps its item";
    EXPECT_FALSE(fLib.File->Modified());
    // The same kind again re-uses the shown frame.
    fFrames->ShowItemFrame(fLib.Folder, vdkframe::ltFull);
    TEditorFrame* folderFrame = fFrames->Frame(vdkdt::Folder);
    auto* other = fLib.File->RootFolder()->InsertNew(fLib.File->RootFolder()->LastChild(), vdkdt::Folder, QStringLiteral("other"), QString(), true);
    // A second folder takes over the visible frame, which must now point to it and not to the
    // first.
    fFrames->ShowItemFrame(other, vdkframe::ltFull);
    EXPECT_FALSE(folderFrame->isHidden());
    EXPECT_EQ(folderFrame->curData, other);
}

// Checks which events and settings pages the controls lead to, first for a box and the timing
// combo, then for the menu of the boundary combos under different choices.
TEST_F(Frames, BoxesTimingAndMenusReachTheWindow)
{
    fFrames->SetDoHidden(true);
    fFrames->ShowItemFrame(fLib.Folder, vdkframe::ltFull);
    auto* frame = Frame<TTriggerFrame>(vdkdt::Folder);
    EXPECT_FALSE(frame->TimingCheck->isHidden() && frame->TimingCheck->parentWidget()->isHidden());
    frame->CaseCheck->click();
    // Choosing a timing type also switches timing on, so the box is ticked without a click of its
    // own.
    Choose(frame->TimingCombo, 1);
    EXPECT_EQ(fWindow.Calls, (QStringList{QStringLiteral("checkbox CaseCheck"),
                                          QStringLiteral("timing %1 1").arg(vdkdata::DataSettings().GlobalTimingInterval())}));
    EXPECT_TRUE(frame->TimingCheck->isChecked());
    fFrames->SaveVisibleFrame(false, false);
    EXPECT_TRUE(fLib.Folder->CaseSensitive());
    EXPECT_EQ(fLib.Folder->TimingType(), 1);

    struct Row {
        QComboBox* combo;
        int index;
        bool offered;
        const char* call; // the menu's "Configure", when it has it
    };
    // The first number of an expected call is the settings page: 0 for the prefix, 1 for the
    // suffix, 2 for refining. An empty text means that the menu has no entry for the settings, so
    // nothing may be recorded.
    const Row rows[] = {
        {frame->LeftEdit, 1, true, "settings 0 -1"},  // Standard before
        {frame->RightEdit, 2, true, "settings 1 -1"}, // Standard after
        {frame->RightEdit, 11, true, "settings 2 -1"}, // Refine
        {frame->RightEdit, 10, true, ""},              // Custom: only "Edit"
        {frame->LeftEdit, 3, false, ""},               // Numbers: nothing to offer
    };
    for (const Row& row : rows) {
        // Set without the activated signal, so the window hears nothing of it and only the menu is
        // tested.
        row.combo->setCurrentIndex(row.index);
        EXPECT_EQ(frame->RightEditContextPopup(row.combo), row.offered) << row.index;
        fWindow.Calls.clear();
        // Clicked only when visible, as a user could; otherwise the record stays empty and matches
        // the empty text.
        if (frame->ConfigDelimItem->isVisible())
            frame->ConfigDelimItemClick();
        EXPECT_EQ(fWindow.Calls.join(u','), QString::fromUtf8(row.call)) << row.index;
    }
    frame->ChangeExecKeyClick();
    EXPECT_EQ(fWindow.Calls.last(), QStringLiteral("settings 4 -1"));
    fFrames->SetCanConfig(false);
    // The same choice offered the menu in the rows above, so the refusal here comes from the
    // missing right alone.
    frame->RightEdit->setCurrentIndex(2);
    EXPECT_FALSE(frame->RightEditContextPopup(frame->RightEdit)) << "no configuration without the right to it";
    EXPECT_FALSE(frame->ChangeExecKey->isVisible());
}
