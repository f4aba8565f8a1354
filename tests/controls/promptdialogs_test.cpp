/*
 * Drives the small prompt dialogs through their public controls, without a modal loop: a test sets
 * text, clicks or sends keys, then reads the answer from a method or an index field. Layout is
 * checked by relation, the top of one control against the bottom of another plus a scaled gap, so
 * the checks do not depend on the display scale; the built-in password box is measured in fixed
 * pixels instead. Where a control is hidden, Arrange() must run again before positions are read.
 * The last test covers which parent window a modal dialog keeps.
 */
#include "controls/CharsSelectDlg.h"
#include "controls/DDActDlg.h"
#include "controls/DialogLayout.h"
#include "controls/FailedSaveDlg.h"
#include "controls/HelpButton.h"
#include "controls/InputExDlg.h"
#include "controls/LearnSourceDlg.h"
#include "controls/MultAppsEditDlg.h"
#include "controls/PassDlg.h"
#include "controls/QtDialogService.h"
#include "controls/ServerSelectDlg.h"
#include "lang/LangTexts.h"

#include <QDialog>
#include <QLineEdit>
#include <QWindow>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using vdkctl::BottomOf;
using vdkctl::Scaled;

namespace {
// A control's top and bottom edge + 1 in its window, whichever box holds it.
int TopIn(const QWidget* w)
{
    // y() alone would count from the direct parent, which may be a box inside the dialog.
    return w->mapTo(w->window(), QPoint()).y();
}
int BottomIn(const QWidget* w)
{
    return TopIn(w) + w->height();
}
} // namespace

TEST(ServerSelectDlg, Answer)
{
    struct Row {
        int radio; // 0 none, 1 auto, 2 manual
        const char* ip;
        int port;
        const char* expected;
    } rows[] = {
        {1, "", 1026, "auto"},
        {1, "myhost", 99, "auto"},
        {2, "192.168.1.20", 1026, "192.168.1.20:1026"},
        {2, "nas", 1500, "nas:1500"},
        {2, "10.0.0", 1026, "10.0.0:1026"},
        {2, "  srv01 ", 2000, "srv01:2000"},
        {2, "", 1026, ""},
        {2, "   ", 1026, ""},
        {0, "", 1026, ""},
    };
    // Blanks around the name are dropped, so "  srv01 " with 2000 gives "srv01:2000" and a name of
    // blanks alone gives an empty answer. The manual name is not checked as an address: "10.0.0"
    // passes as typed.
    for (const Row& r : rows) {
        TServerSelectDlg dlg;
        // With neither button chosen, an untouched dialog answers with an empty text.
        if (r.radio == 0) {
            EXPECT_EQ(dlg.Server(), "");
            continue;
        }
        // Text and port are set before the radio button, because editing either of them selects
        // the manual choice and would undo an earlier "auto".
        dlg.IPEdit->setText(r.ip);
        dlg.PortEdit->SetPosition(r.port);
        (r.radio == 1 ? dlg.AutoRadio : dlg.ManualRadio)->setChecked(true);
        EXPECT_EQ(dlg.Server(), r.expected) << r.ip << " " << r.port;
    }
}

TEST(ServerSelectDlg, EditingSelectsManual)
{
    TServerSelectDlg dlg;
    EXPECT_EQ(dlg.objectName(), "ServerSelectDlg");
    EXPECT_EQ(dlg.windowTitle(), vdklang::Text(70));
    EXPECT_EQ(dlg.PortEdit->Position(), 1026);
    EXPECT_EQ(dlg.PortEdit->Min(), 1);
    EXPECT_EQ(dlg.HelpBtn->HelpKeyword, "net");
    dlg.AutoRadio->setChecked(true);
    dlg.PortEdit->StepUp();
    EXPECT_TRUE(dlg.ManualRadio->isChecked());
    dlg.AutoRadio->setChecked(true);
    // An empty address does not take the choice away from "auto"; the first character does.
    dlg.IPEdit->setText("");
    EXPECT_TRUE(dlg.AutoRadio->isChecked());
    dlg.IPEdit->setText("h");
    EXPECT_TRUE(dlg.ManualRadio->isChecked());
    // The IP line runs left to right, 6 pixels apart.
    EXPECT_EQ(dlg.IPEdit->x(), dlg.IPLbl->x() + dlg.IPLbl->width() + Scaled(&dlg, 6));
    EXPECT_EQ(dlg.PortEdit->x(), dlg.PortLbl->x() + dlg.PortLbl->width() + Scaled(&dlg, 6));
}

// Tab and Enter live in two toggle buttons and the other characters in the edit. Chars() joins
// them in a fixed order, tab, return, then the text, so "\t\r,;" comes back unchanged.
TEST(CharsSelectDlg, CharsAndToggles)
{
    TCharsSelectDlg dlg;
    dlg.SetChars("\t\r,;");
    EXPECT_TRUE(dlg.TabBtn->isChecked());
    EXPECT_TRUE(dlg.EnterBtn->isChecked());
    EXPECT_EQ(dlg.CharsEdit->text(), ",;");
    EXPECT_EQ(dlg.Chars(), "\t\r,;");
    // A new text replaces the toggles too: there is no tab in it, so the button set before goes
    // off.
    dlg.SetChars("\r.");
    EXPECT_EQ(dlg.Chars(), "\r.");
    EXPECT_FALSE(dlg.TabBtn->isChecked());
    dlg.TabBtn->click();
    EXPECT_EQ(dlg.Chars(), "\t\r.");
    EXPECT_TRUE(dlg.TabBtn->isChecked());
}

TEST(CharsSelectDlg, KeysInTheEdit)
{
    TCharsSelectDlg dlg;
    dlg.show();
    dlg.CharsEdit->setFocus();
    dlg.SetChars(",");
    // In this edit Return and Tab switch their toggles. Return does not confirm the dialog, and
    // Tab does not move the focus, so the second Tab below still arrives here and switches tab off
    // again.
    QTest::keyClick(dlg.CharsEdit, Qt::Key_Return);
    QTest::keyClick(dlg.CharsEdit, Qt::Key_Tab);
    EXPECT_EQ(dlg.Chars(), "\t\r,");
    EXPECT_TRUE(dlg.isVisible());
    QTest::keyClick(dlg.CharsEdit, Qt::Key_Tab);
    EXPECT_EQ(dlg.Chars(), "\r,");
    EXPECT_EQ(dlg.CharsEdit->text(), ",");
    // With Ctrl held, Return confirms and leaves the Enter toggle alone, so the characters stay
    // the same.
    QTest::keyClick(dlg.CharsEdit, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(dlg.Chars(), "\r,");
}

TEST(LearnSourceDlg, OutlookOnlyWhenInstalled)
{
    TLearnSourceDlg without;
    EXPECT_FALSE(without.LearnOLBtn->isEnabled());
    EXPECT_TRUE(without.LearnTxtBtn->isChecked());
    EXPECT_EQ(without.SourceIndex, 1);
    without.LearnVizBtn->click();
    EXPECT_EQ(without.SourceIndex, 2);

    // The second argument says that Outlook is there; it then becomes the first choice, index 0,
    // in place of the text file, index 1.
    TLearnSourceDlg with(nullptr, true);
    EXPECT_TRUE(with.LearnOLBtn->isChecked());
    EXPECT_EQ(with.SourceIndex, 0);
    const int gap = Scaled(&with, 6);
    EXPECT_EQ(with.LearnTxtBtn->y(), BottomOf(with.LearnOLBtn) + gap);
    EXPECT_EQ(TopIn(with.OkBtn), BottomOf(with.LearnVizBtn) + Scaled(&with, 12));
}

TEST(PassDlg, CannotConfirmAnEmptyPassword)
{
    TPassDlg dlg;
    dlg.show();
    EXPECT_FALSE(dlg.OkBtn->isEnabled());
    // Return must not get round the disabled OK button.
    QTest::keyClick(&dlg, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    QTest::keyClicks(dlg.PassEdit, "pw");
    EXPECT_TRUE(dlg.OkBtn->isEnabled());
    EXPECT_EQ(dlg.PassEdit->maxLength(), 128);
    EXPECT_EQ(dlg.PassEdit->echoMode(), QLineEdit::Password);
    dlg.PassEdit->clear();
    EXPECT_FALSE(dlg.OkBtn->isEnabled());
}

TEST(PassDlg, ButtonsBelowTheLowestControl)
{
    TPassDlg dlg;
    dlg.Arrange();
    EXPECT_EQ(TopIn(dlg.OkBtn), BottomOf(dlg.DisableCheck) + Scaled(&dlg, 12));
    // The dialog is never shown in this test, so isVisible() is false for all its controls. The
    // layout has to tell a hidden check box by its own hidden state.
    dlg.DisableCheck->hide();
    dlg.Arrange();
    EXPECT_EQ(TopIn(dlg.OkBtn), BottomOf(dlg.PassEdit) + Scaled(&dlg, 12));
    EXPECT_EQ(dlg.height(), BottomIn(dlg.OkBtn) + Scaled(&dlg, 8));
}

TEST(DDActDlg, ChoicesAndLayout)
{
    TDDActDlg dlg;
    // A single file: the check box for treating several alike is hidden, and the tip names the
    // file without its folder.
    dlg.Setup("/home/u/docs/report.txt", 1, false, false);
    EXPECT_TRUE(dlg.SameActCheck->isHidden());
    EXPECT_TRUE(dlg.NotAgainCheck->isHidden());
    EXPECT_FALSE(dlg.NotAgainCheck->isChecked());
    EXPECT_TRUE(dlg.TipLbl->text().contains("report.txt"));
    EXPECT_FALSE(dlg.TipLbl->text().contains("/home"));
    EXPECT_TRUE(dlg.InsertRadio->isChecked());
    EXPECT_EQ(dlg.DDActIndex, 1);
    // The embed choice takes no room in this setup, so insert follows the tip directly; the import
    // choice is left out below in the same way.
    EXPECT_EQ(TopIn(dlg.InsertRadio), BottomOf(dlg.TipLbl) + Scaled(&dlg, 18));
    EXPECT_EQ(TopIn(dlg.OkBtn), BottomIn(dlg.OpenLbl) + Scaled(&dlg, 12));

    // A bare release on the label is enough to choose its radio button; no press comes before it.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(dlg.OpenLbl, &release);
    EXPECT_TRUE(dlg.OpenRadio->isChecked());
    EXPECT_EQ(dlg.DDActIndex, 2);

    // Setup on a used dialog must bring back the hidden controls and replace the choice made by
    // the click. The indexes are embed 0, insert 1, open 2 and import 3.
    dlg.Setup("a.txt", 3, true, true);
    EXPECT_FALSE(dlg.SameActCheck->isHidden());
    EXPECT_EQ(dlg.SameActCheck->text(), vdklang::Text(2056).replace("%d", "3"));
    EXPECT_TRUE(dlg.EmbedRadio->isChecked());
    EXPECT_EQ(dlg.DDActIndex, 0);
    EXPECT_EQ(TopIn(dlg.InsertRadio), BottomIn(dlg.EmbedLbl) + Scaled(&dlg, 10));
    EXPECT_EQ(TopIn(dlg.EmbedLbl), TopIn(dlg.EmbedRadio) + Scaled(&dlg, 2));
    EXPECT_EQ(dlg.SameActCheck->y(), BottomIn(dlg.ImportLbl) + Scaled(&dlg, 24));
    EXPECT_EQ(TopIn(dlg.OkBtn), BottomOf(dlg.SameActCheck) + Scaled(&dlg, 12));
    dlg.ImportRadio->click();
    EXPECT_EQ(dlg.DDActIndex, 3);
}

TEST(MultAppsEditDlg, OptionsAndLayout)
{
    TMultAppsEditDlg dlg;
    EXPECT_EQ(dlg.CheckedOption(), 1);
    dlg.CloneRadio->setChecked(true);
    EXPECT_EQ(dlg.CheckedOption(), 0);
    dlg.Arrange();
    // Each control hangs below the nearest one that is not hidden: the second check box moves up
    // when the first goes, and the buttons when both are gone.
    EXPECT_EQ(dlg.SubFoldersCheck->y(), BottomOf(dlg.SubItemsCheck) + Scaled(&dlg, 8));
    dlg.SubItemsCheck->hide();
    dlg.Arrange();
    EXPECT_EQ(dlg.SubFoldersCheck->y(), BottomOf(dlg.ChangesRadio) + Scaled(&dlg, 12));
    dlg.SubFoldersCheck->hide();
    dlg.Arrange();
    EXPECT_EQ(TopIn(dlg.OkBtn), BottomOf(dlg.ChangesRadio) + Scaled(&dlg, 12));
}

TEST(InputExDlg, OnlyTheWidthFollowsTheUser)
{
    TInputExDlg dlg;
    // Four repeats make the prompt long enough to wrap, so that a change of width changes its
    // height.
    dlg.PromtLbl->setText(QString("a prompt that needs several lines when narrow ").repeated(4));
    dlg.show();
    dlg.Arrange();
    const int wideHeight = dlg.height();
    // Minimum and maximum are the same height, which is why the extra 100 pixels asked for below
    // have no effect.
    EXPECT_EQ(dlg.minimumHeight(), wideHeight);
    EXPECT_EQ(dlg.maximumHeight(), wideHeight);
    dlg.resize(dlg.width(), wideHeight + 100);
    EXPECT_EQ(dlg.height(), wideHeight);
    // At 200 pixels the prompt wraps into more lines. The dialog must work out its height again
    // and move that fixed height along with it.
    dlg.resize(200, wideHeight);
    EXPECT_GT(dlg.height(), wideHeight);
    EXPECT_EQ(dlg.PromtLbl->width(), 200 - 2 * dlg.PromtLbl->x());
    EXPECT_EQ(TopIn(dlg.OkBtn), BottomOf(dlg.Edit) + Scaled(&dlg, 18));
}

TEST(FailedSaveDlg, MessageAndChoice)
{
    TFailedSaveDlg dlg;
    // The shortened path is for the message; the full one is kept for FileName and for finding the
    // folder.
    dlg.SetFile("/data/phrases/main.vkp", "/data/…/main.vkp");
    EXPECT_EQ(dlg.MsgLbl->text(), vdklang::Text(2230).replace("%s", "/data/…/main.vkp"));
    EXPECT_EQ(dlg.FileName, "/data/phrases/main.vkp");
    EXPECT_EQ(dlg.ContainingFolder(), "/data/phrases");
    EXPECT_EQ(dlg.ActionIndex(), 0);
    dlg.OtherPlaceRadio->setChecked(true);
    EXPECT_EQ(dlg.ActionIndex(), 1);
    const int okMiddle = TopIn(dlg.OkBtn) + dlg.OkBtn->height() / 2;
    // Middles are compared with one pixel to spare, since halving an odd height rounds down.
    EXPECT_NEAR(TopIn(dlg.OpenFolderLbl) + dlg.OpenFolderLbl->height() / 2, okMiddle, 1);
}

TEST(PasswordInputBox, BuiltInCode)
{
    // The caller owns the returned box. Its controls are found by object name, so renaming one
    // breaks the lookups below.
    std::unique_ptr<QDialog> box(CreatePasswordBox("Caption", "Enter the password"));
    auto* ok = box->findChild<QPushButton*>("OkBtn");
    auto* cancel = box->findChild<QPushButton*>("CancelBtn");
    auto* edit = box->findChild<QLineEdit*>("PassEdit");
    ASSERT_TRUE(ok && cancel && edit);
    EXPECT_EQ(box->width(), 300);
    // OK ends at 77 + 70 = 147 and Cancel starts at 153, which leaves 6 pixels between them.
    EXPECT_EQ(QRect(ok->mapTo(box.get(), QPoint()), ok->size()), QRect(77, BottomOf(edit) + 15, 70, 25));
    EXPECT_EQ(cancel->mapTo(box.get(), QPoint()).x(), 77 + 76);
    EXPECT_EQ(box->height(), BottomIn(cancel) + 13);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(ok->isDefault());
}

// A modal window of ours stands above the whole program, but one that a macro
// shows over another program's window stays with that window.
TEST(ModalWindows, KeepTheOtherProgramTheyWereShownOver)
{
    KeepModalWindowsAboveTheProgram();
    QWindow own;
    QWindow foreign;
    // The flag alone marks this window as belonging to another program, so no second program is
    // needed.
    foreign.setFlag(Qt::ForeignWindow);
    for (QWindow* parent : {&own, &foreign}) {
        QDialog dialog;
        dialog.setWindowModality(Qt::ApplicationModal);
        // winId() forces the native window into being; before that windowHandle() can be null.
        dialog.winId();
        dialog.windowHandle()->setTransientParent(parent);
        dialog.show();
        // Showing the dialog drops a parent of the program's own and keeps the foreign one.
        EXPECT_EQ(dialog.windowHandle()->transientParent(), parent == &foreign ? parent : nullptr);
        dialog.hide();
    }
}
