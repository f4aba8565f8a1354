// The wait window and the phrase, file and program dialogs.
#include "controls/AppRestrictDlg.h"
#include "controls/DelDupConfDlg.h"
#include "controls/DialogLayout.h"
#include "controls/DialogRules.h"
#include "controls/FakeDialogService.h"
#include "controls/GenAtextDlg.h"
#include "controls/HiddenDlg.h"
#include "controls/NotFoundDlg.h"
#include "controls/PassEditDlg.h"
#include "controls/StdSpinEdit.h"
#include "controls/WaitForm.h"
#include "controls/XMLErrDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using vdkctl::BottomOf;

namespace {

TEST(WaitForm, LayoutWithAndWithoutBarAndButton)
{
    TWaitForm form;
    form.SetWaitString(QStringLiteral("Short"));
    const int shortHeight = form.height();
    // Each of the 40 blanks becomes "word ", 200 characters in all, too long for one line of the
    // 300 pixel label (before scaling).
    form.SetWaitString(QString(40, QLatin1Char(' ')).replace(QLatin1Char(' '), QStringLiteral("word ")));
    EXPECT_GT(form.height(), shortHeight) << "a long message wraps and the window grows";
    EXPECT_EQ(form.WaitLbl->width(), vdkctl::Scaled(&form, 300));

    // Showing a child does not lay the form out again by itself here; Arrange() is called after
    // each change of what is shown. Without the bar the button stands to the right of the label.
    form.CancelBtn->show();
    form.Arrange();
    EXPECT_EQ(form.CancelBtn->mapTo(&form, QPoint()).x(), form.WaitLbl->x() + form.WaitLbl->width() + vdkctl::Scaled(&form, 6));

    form.ProgressBar->show();
    form.ProgressBar->setRange(0, 3);
    form.ProgressBar->setValue(2);
    form.Arrange();
    // With the bar shown the button moves below it and no longer adds to the width, which is the
    // label plus the same margin on both sides.
    EXPECT_EQ(form.width(), 2 * form.WaitLbl->x() + form.WaitLbl->width());
    EXPECT_EQ(form.ProgressBar->y(), BottomOf(form.WaitLbl) + vdkctl::Scaled(&form, 8));
    EXPECT_GT(form.CancelBtn->mapTo(&form, QPoint()).y(), BottomOf(form.ProgressBar));
    // From 2 of 3 the first step reaches 3 and the second has to leave it there.
    form.IncProgress();
    form.IncProgress();
    EXPECT_EQ(form.ProgressBar->value(), 3) << "stops at the maximum";
    // Plain text keeps a message containing < or & from being read as markup.
    EXPECT_EQ(form.WaitLbl->textFormat(), Qt::PlainText);
}

TEST(DialogRules, GeneratedAbbreviation)
{
    const QString sample = QStringLiteral("Lorem ipsum dolet");
    // The first letters are taken from each word or from the whole text, then the last letters are
    // added if enough remain. "abcdef" with 2 and 3 has 6 - 2 = 4 letters left, which covers 3, so
    // it gives "ab" + "def". With eachWord, runs of blanks count as one gap: "  two   blanks "
    // gives "tw" + "bl".
    struct Row {
        QString text;
        int first;
        bool eachWord;
        int last;
        QString expected;
    } rows[] = {
        {sample, 3, true, 0, "Loripsdol"},
        {sample, 3, false, 0, "Lor"},
        {QString(300, QLatin1Char('x')), 128, false, 0, QString(128, QLatin1Char('x'))},
        {"abcd", 2, false, 3, "ab"}, // 4 - 2 < 3: no tail
        {"abcdef", 2, false, 3, "abdef"},
        {"abcdef", 0, false, 2, "ef"},
        {"  two   blanks ", 2, true, 0, "twbl"},
        {"", 3, true, 2, ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(vdkctl::GenerateAbbreviation(r.text, r.first, r.eachWord, r.last), r.expected) << r.text.toStdString();
}

TEST(DialogRules, PasswordStateAndTitlePattern)
{
    // The check boxes need two equal passwords that are not empty; OK needs that and at least one
    // box checked. The last row has equal passwords but no box, so the boxes stay usable while OK
    // is off.
    struct PassRow {
        QString pass, confirm;
        bool start, open;
        bool checks, ok;
    } passRows[] = {
        {"", "", true, true, false, false},
        {"abc", "abd", true, true, false, false},
        {"abc", "abc", true, false, true, true},
        {"abc", "abc", false, false, true, false},
    };
    for (const PassRow& r : passRows) {
        const auto s = vdkctl::PassEditState(r.pass, r.confirm, r.start, r.open);
        EXPECT_EQ(s.ChecksEnabled, r.checks) << r.pass.toStdString() << r.confirm.toStdString();
        EXPECT_EQ(s.OkEnabled, r.ok) << r.pass.toStdString() << r.start << r.open;
    }
    // A result that is not empty starts with a blank and is quoted; partial puts an asterisk at
    // each end inside the quotes. An empty title gives an empty pattern even when a specific one
    // was asked for.
    struct TitleRow {
        bool specific;
        QString title;
        bool partial;
        QString expected;
    } titleRows[] = {
        {false, "Inbox", false, ""},
        {true, "", true, ""},
        {true, "Inbox", false, " \"Inbox\""},
        {true, "Inbox", true, " \"*Inbox*\""},
    };
    for (const TitleRow& r : titleRows)
        EXPECT_EQ(vdkctl::AppTitlePattern(r.specific, r.title, r.partial), r.expected);
    // Arguments fill the placeholders from left to right, %d included although its value is a
    // string; a placeholder with no argument left stays in the text.
    EXPECT_EQ(vdkctl::FormatText("%s of %d: %s", {"a", "2"}), "a of 2: %s");
}

TEST(PhraseDialogs, PasswordDialogEnablesOkByTheRule)
{
    TPassEditDlg dlg;
    // setText() emits textChanged but not textEdited, so a handler connected to textEdited alone
    // would miss these changes.
    dlg.PassEdit->setText("secret");
    dlg.ConfirmEdit->setText("secret");
    // OK is already enabled without touching a box, so at least one of them starts out checked.
    EXPECT_TRUE(dlg.OkBtn->isEnabled());
    dlg.StartCheck->setChecked(false);
    dlg.OpenCheck->setChecked(false);
    EXPECT_FALSE(dlg.OkBtn->isEnabled()) << "both boxes unchecked";
    // Differs only in the case of the last letter, which is enough to make the passwords unequal
    // and lock the boxes.
    dlg.ConfirmEdit->setText("secreT");
    EXPECT_FALSE(dlg.StartCheck->isEnabled());
    EXPECT_EQ(dlg.PassEdit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dlg.PassEdit->maxLength(), 128);
}

TEST(PhraseDialogs, ApplicationRestriction)
{
    TAppRestrictDlg dlg;
    dlg.SetAppExe("firefox");
    dlg.SetAppName("Firefox");
    dlg.SetAppTitle("Mail - Inbox");
    EXPECT_TRUE(dlg.TipLbl->text().contains("Firefox"));
    EXPECT_EQ(dlg.NoAppCheck->text(), "In all programs");
    EXPECT_FALSE(dlg.TitleEdit->isEnabled());
    // The edit already holds the title from SetAppTitle, but it counts only while TitleRadio is
    // checked.
    EXPECT_EQ(dlg.AppTitle(), "") << "all window titles";
    dlg.TitleRadio->setChecked(true);
    EXPECT_TRUE(dlg.TitleEdit->isEnabled());
    dlg.PartialCheck->setChecked(true);
    EXPECT_EQ(dlg.AppExe(), "firefox");
    EXPECT_EQ(dlg.AppTitle(), " \"*Mail - Inbox*\"");
    dlg.TitleEdit->clear();
    dlg.NoAppCheck->setChecked(true);
    // NoAppCheck overrides the program set before: AppExe() turns empty without SetAppExe being
    // called again.
    EXPECT_EQ(dlg.AppExe(), "");
    EXPECT_EQ(dlg.AppTitle(), "");
    // Refresh brings back the title given to SetAppTitle, so the dialog has to keep it apart from
    // the edit that was just cleared.
    dlg.RefreshBtn->click();
    EXPECT_EQ(dlg.TitleEdit->text(), "Mail - Inbox");
}

TEST(PhraseDialogs, GenerateAutotextPreviewAndSource)
{
    TGenAtextDlg dlg;
    // Filled before SetMode, the call that puts this text into the window title.
    dlg.CurrentDescription = "Greeting";
    dlg.SetMode(2);
    EXPECT_EQ(dlg.windowTitle(), "Generate autotext for \"Greeting\"");
    ASSERT_EQ(dlg.SourceCombo->count(), 2);
    EXPECT_EQ(dlg.Source(), 1) << "the second of the other kinds: phrase text";
    // Three letters with mode index 0, each word, turn the sample "Lorem ipsum dolet" into Lor +
    // ips + dol.
    dlg.FirstEdit->SetPosition(3);
    dlg.ModeCombo->setCurrentIndex(0);
    dlg.UpdatePreview();
    EXPECT_EQ(dlg.GeneratedLbl->text(), "Loripsdol");
}

TEST(PhraseDialogs, SmallDialogsBehave)
{
    TDelDupConfDlg dup;
    EXPECT_FALSE(dup.FullCheck->isEnabled());
    dup.SubsCheck->setChecked(true);
    EXPECT_TRUE(dup.FullCheck->isEnabled());

    TNotFoundDlg notFound;
    EXPECT_EQ(notFound.minimumSize(), notFound.maximumSize()) << "cannot be resized";
    EXPECT_EQ(notFound.Choice(), 0);
    // A release carries the left button as its cause but no button as still held. It is sent
    // without a press before it, so the label has to react to the release alone.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(notFound.RadioLbls[2], &release);
    EXPECT_EQ(notFound.Choice(), 2) << "a click on a label checks its radio";

    THiddenDlg props;
    // 13 + 80 + 12 = 105 characters, over the limit of 60, so the label shows a shortened path and
    // the tooltip keeps the end of the full one.
    props.SetFileName("/nonexistent/" + QString(80, QLatin1Char('d')) + "/phrases.vkp");
    EXPECT_EQ(props.PathDataLbl->cursor().shape(), Qt::ArrowCursor);
    EXPECT_LE(props.PathDataLbl->text().size(), 60);
    EXPECT_TRUE(props.PathDataLbl->toolTip().endsWith("phrases.vkp"));
    int shown = 0;
    // Replaces the call that would open a file manager with a counter.
    props.ShowInFileManager = [&](const QString&) { ++shown; };
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(props.PathDataLbl, &dbl);
    EXPECT_EQ(shown, 0) << "a path that does not exist opens nothing";
}

TEST(PhraseDialogs, DamagedFileIsKeptWhateverTheAnswer)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("phrases.vkp");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("damaged content");
    // Closing flushes the content to disk; AskXMLError works from the path and would otherwise
    // copy an incomplete file.
    f.close();
    // AskXMLError is not handed a service, so creating the fake must be what puts it in place of
    // the real one.
    TFakeDialogService dialogs;
    int n = 0;
    for (int answer : {vdkdlg::mrYes, vdkdlg::mrOk, vdkdlg::mrIgnore}) {
        dialogs.Script(TFakeDialogAnswer::Button(answer));
        EXPECT_EQ(AskXMLError("The file is damaged.", file), answer);
        ++n;
        // The copies are named .damaged, .damaged-2 and .damaged-3: a later round takes a new name
        // instead of overwriting an earlier copy. Each round finds the content again, so the
        // original must stay in place.
        const QString copy = n == 1 ? file + ".damaged" : file + QString(".damaged-%1").arg(n);
        QFile c(copy);
        ASSERT_TRUE(c.open(QIODevice::ReadOnly)) << copy.toStdString();
        EXPECT_EQ(c.readAll(), "damaged content");
    }
    // One dialog per answer; ASSERT stops here if there are fewer, before Calls()[0] is read.
    ASSERT_EQ(dialogs.Calls().size(), 3);
    EXPECT_EQ(dialogs.Calls()[0].Kind, "Dialog");
    EXPECT_EQ(dialogs.Calls()[0].Caption, "XMLErrDlg");

    TXMLErrDlg dlg;
    EXPECT_TRUE(dlg.RestoreBtn->isDefault());
    // Escape in a QDialog ends in reject(), so calling it directly tests that path without a key
    // event.
    dlg.reject();
    EXPECT_EQ(dlg.result(), vdkdlg::mrOk) << "Escape uses the file read-only";
}

} // namespace
