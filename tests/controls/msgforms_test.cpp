/*
 * Checks the size, button order and answers of the message dialogs without a person present. The
 * geometry tests set the label, then the buttons, and read positions from forms they never show.
 * The key and click tests show a form without running a dialog loop, because the events they send
 * take effect before the sending call returns. Tests that go through a dialog service do block in
 * its loop, so a timer must be armed first to end the dialog from inside. The help handler and the
 * dialog stop reach beyond one form, so the tests undo both.
 */
#include "controls/ExMsgForm.h"
#include "controls/HelpButton.h"
#include "controls/QtDialogService.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vdkdlg;

namespace {

// A control's place in its window, whichever box holds it.
QPoint PosIn(const QWidget* w)
{
    // QWidget::pos() is relative to the parent, so a button inside a nested box would report the
    // offset in that box; mapping its origin to the window makes it comparable with form.width()
    // and the label's edge.
    return w->mapTo(w->window(), QPoint());
}

QString LongText()
{
    // 26 characters times 40 gives 1040, far more than fits on one line of the 500 pixel label.
    return QString("a long message that wraps ").repeated(40);
}

} // namespace

TEST(ExMsgForm, WidthFollowsTheMessageAndTheButtons)
{
    // Each button takes 81 pixels and the row 6 more: five give 5 * 81 + 6 = 411, six give 492.
    // One button would need just 87, so the minimum of 200 holds. With the long text the label
    // decides instead: 500 plus 27 is 527.
    struct Row {
        QString text;
        TVdkDlgButtons buttons;
        int width;
    } rows[] = {
        {"Word", OK, 200},
        {"Word", Buttons({dbYes, dbNo, dbOK, dbCancel, dbAll}), 411},
        {"Word", Buttons({dbYes, dbNo, dbOK, dbCancel, dbAll, dbHelp}), 492},
        {LongText(), OKCancel, 527},
    };
    for (const Row& r : rows) {
        TExMsgForm form;
        form.SetLabel(r.text);
        form.SetButtons(r.buttons);
        EXPECT_EQ(form.width(), r.width) << r.text.left(10).toStdString() << " " << int(r.buttons);
        // QRect::bottom() is the last row inside the rectangle, hence the + 1 to get the first
        // free row below the label.
        const int labelBottom = form.MessageLbl->geometry().bottom() + 1;
        // Of these 43 pixels, 12 are the gap above the buttons, checked next; the other 31 hold
        // the buttons and the space under them.
        EXPECT_EQ(form.height(), labelBottom + 43);
        EXPECT_EQ(PosIn(form.OkBtn).y(), labelBottom + 12);
    }
}

TEST(ExMsgForm, LongMessageWrapsWithoutBeingCut)
{
    TExMsgForm form;
    form.SetLabel(LongText());
    EXPECT_TRUE(form.MessageLbl->wordWrap());
    EXPECT_EQ(form.MessageLbl->width(), 500);
    // heightForWidth gives the height the wrapped text needs at 500 pixels; a smaller label would
    // cut off the last lines.
    EXPECT_GE(form.MessageLbl->height(), form.MessageLbl->heightForWidth(500));
    EXPECT_GE(form.MessageLbl->height(), 39);
}

TEST(ExMsgForm, ButtonsAreCentredInOrder)
{
    TExMsgForm form;
    form.SetLabel("Word");
    form.SetButtons(OK);
    // Integer division: 119 / 2 is 59, so the odd pixel falls to the right of the button.
    EXPECT_EQ(PosIn(form.OkBtn).x(), (200 - 81) / 2);
    EXPECT_TRUE(form.YesBtn->isHidden());
    EXPECT_EQ(form.OkBtn->text(), "&OK");

    TExMsgForm three;
    three.SetLabel("Word");
    three.SetButtons(Buttons({dbYes, dbNo, dbCancel}));
    // Plain x() is enough for a distance between two buttons with the same parent, since the
    // parent's offset cancels out.
    EXPECT_EQ(three.NoBtn->x() - three.YesBtn->x(), 81);
    EXPECT_EQ(three.CancelBtn->x() - three.NoBtn->x(), 81);
}

TEST(CheckBoxDlg, LayoutFromTheRight)
{
    TCheckBoxDlg form;
    form.SetLabel("Word");
    form.SetButtons(OK);
    EXPECT_EQ(form.width(), 350);
    // The button row ends 6 pixels from the right edge of the 350 wide form, where TExMsgForm
    // centres it.
    EXPECT_EQ(PosIn(form.OkBtn).x() + form.OkBtn->width(), 350 - 6);
    const int labelBottom = form.MessageLbl->geometry().bottom() + 1;
    EXPECT_EQ(form.CheckBox->y(), labelBottom + 24);
    const int checkBottom = form.CheckBox->geometry().bottom() + 1;
    EXPECT_EQ(PosIn(form.OkBtn).y(), checkBottom + 12);
    EXPECT_EQ(form.height(), checkBottom + 12 + 25 + 8);

    TCheckBoxDlg two;
    two.SetLabel("Word");
    two.SetButtons(YesNo);
    // 344 is 350 - 6 again: the last button of the set takes the right edge and the earlier ones
    // move left in steps of 81.
    EXPECT_EQ(PosIn(two.NoBtn).x() + two.NoBtn->width(), 344);
    EXPECT_EQ(two.NoBtn->x() - two.YesBtn->x(), 81);

    TCheckBoxDlg wide;
    wide.SetLabel(LongText());
    EXPECT_EQ(wide.width(), 527);
    EXPECT_EQ(wide.CheckBox->width(), 500);
}

TEST(MessageForms, EnterAndEscape)
{
    // TExMsgForm finds the button for Enter itself, Yes or OK, and with All alone Enter does
    // nothing. TCheckBoxDlg answers Enter only with the button given to SetDefBtn. Escape ignores
    // the default: it gives No for YesNo and Cancel for OKCancel, and a lone OK does not answer
    // it.
    struct Row {
        bool checkBoxDlg;
        TVdkDlgButtons buttons;
        TVdkDlgButton defaultButton;
        int key;
        int result; // -1: the form stays open
    } rows[] = {
        {false, YesNo, 0, Qt::Key_Return, mrYes},
        {false, OKCancel, 0, Qt::Key_Return, mrOk},
        {false, OKCancel, 0, Qt::Key_Escape, mrCancel},
        {false, OK, 0, Qt::Key_Escape, -1},
        {false, Buttons({dbAll}), 0, Qt::Key_Return, -1},
        {true, YesNo, dbNone, Qt::Key_Return, -1},
        {true, YesNo, dbNo, Qt::Key_Return, mrNo},
        {true, YesNo, dbYes, Qt::Key_Return, mrYes},
        {true, YesNo, dbNone, Qt::Key_Escape, mrNo},
        {true, OKCancel, dbOK, Qt::Key_Escape, mrCancel},
    };
    for (const Row& r : rows) {
        std::unique_ptr<TExMessageFormBase> form;
        if (r.checkBoxDlg) {
            // The setters are called through the concrete type; after that the base pointer owns
            // the dialog and deletes it at the end of the round.
            auto* dlg = new TCheckBoxDlg;
            dlg->SetLabel("Question");
            dlg->SetButtons(r.buttons);
            dlg->SetDefBtn(r.defaultButton);
            form.reset(dlg);
        } else {
            auto* dlg = new TExMsgForm;
            dlg->SetLabel("Question");
            dlg->SetButtons(r.buttons);
            form.reset(dlg);
        }
        // Starts at the value that stands for "still open", so a key that closes nothing leaves it
        // equal to the expected -1.
        int finished = -1;
        QObject::connect(form.get(), &QDialog::finished, [&finished](int result) { finished = result; });
        form->show();
        QTest::keyClick(form.get(), static_cast<Qt::Key>(r.key));
        EXPECT_EQ(finished, r.result) << r.checkBoxDlg << " " << int(r.buttons) << " " << int(r.defaultButton)
                                      << " " << r.key;
    }
}

TEST(MessageForms, ButtonResults)
{
    TExMsgForm msg;
    msg.SetLabel("x");
    msg.SetButtons(Buttons({dbAll}));
    msg.show();
    msg.AllBtn->click();
    EXPECT_EQ(msg.result(), mrAll);

    TCheckBoxDlg dlg;
    dlg.SetLabel("x");
    dlg.SetButtons(Buttons({dbAll, dbHelp}));
    dlg.show();
    dlg.AllBtn->click();
    EXPECT_TRUE(dlg.isVisible()); // All answers nothing here

    QString asked;
    // The handler is static and captures a local by reference, so it must be cleared before asked
    // goes out of scope, or a later help click would write to a dead string.
    THelpButton::SetHelpHandler([&asked](const QString& keyword) { asked = keyword; });
    dlg.HelpBtn->HelpKeyword = "private";
    dlg.HelpBtn->click();
    EXPECT_EQ(asked, "private");
    EXPECT_TRUE(dlg.isVisible());
    THelpButton::SetHelpHandler(nullptr);
}

// Error texts break their lines with CR, the XML errors among them; the
// message box shows each on a line of its own.
TEST(MessageForms, MessageBoxKeepsTheLinesOfAnErrorText)
{
    const struct {
        const char* what;
        QString text;
        QString shown;
    } rows[] = {
        {"CR", "XML Parsing Error: mismatched tag.\rExpected: </a>\rLine: 3\rColumn: 7",
         "XML Parsing Error: mismatched tag.\nExpected: </a>\nLine: 3\nColumn: 7"},
        {"CR LF", "Could not load Settings:\r\nno element", "Could not load Settings:\nno element"},
        {"LF", "one\ntwo", "one\ntwo"},
    };
    for (const auto& r : rows) {
        QString shown;
        // Answers the box as soon as it is open: the test never waits on a person.
        QTimer answer;
        // MessageBox blocks in its own event loop, where this timer keeps firing. A tick that
        // comes before the box is visible does nothing and the next one tries again. The text is
        // read before accept() closes the box.
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    shown = box->text();
                    box->accept();
                }
        });
        answer.start(5);
        ProductionDialogService().MessageBox(nullptr, r.text, "Error", MB_OK | MB_ICONERROR);
        EXPECT_EQ(shown, r.shown) << r.what;
    }
}

// A stop from outside ("-shutdown") closes the dialog that is open as
// cancelled and refuses later ones while the stop runs; once its loop has
// ended, the close the user asked for may ask its own question again.
TEST(MessageForms, AStopEndsTheOpenDialogAndTheCloseMayAskAgainAfterIt)
{
    TQtDialogService service;
    QDialog open;
    // The zero timer fires only once ExecDialog runs its loop, so the stop meets a dialog that is
    // already open.
    QTimer::singleShot(0, &open, [] { DismissDialogs(); });
    EXPECT_EQ(service.ExecDialog(&open), QDialog::Rejected);
    QDialog during;
    // No timer is set for this dialog: if it were opened after all, nothing would close it and the
    // test would hang.
    EXPECT_EQ(service.ExecDialog(&during), QDialog::Rejected) << "refused unshown";
    EXPECT_FALSE(during.isVisible());
    AllowDialogsAgain();
    QDialog closing;
    bool shown = false;
    // Visibility is sampled inside the loop, because the dialog is hidden again by the time
    // ExecDialog returns.
    QTimer::singleShot(0, &closing, [&] {
        shown = closing.isVisible();
        closing.accept();
    });
    EXPECT_EQ(service.ExecDialog(&closing), QDialog::Accepted);
    EXPECT_TRUE(shown);
}
