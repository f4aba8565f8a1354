/*
 * Tests how a database location is written, checked and chosen, then two smaller storage dialogs.
 * A location is an optional computer, a colon, and a path or alias; the rule functions are checked
 * first on tables, then the dialog that splits a stored location into its controls and composes
 * the answer from them. The network search behind the dialog is a fake that reports when the test
 * tells it to, so changes to the list happen at known moments. The rest covers the choice between
 * two copies of a file and the list of found files.
 */
#include "controls/FoundFilesDlg.h"
#include "controls/MergeActDlg.h"
#include "controls/QtDialogService.h"
#include "controls/SQLPathDlg.h"
#include "core/Translator.h"
#include "platform/fake/FakeComputerSearch.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vdksqlpath;
using vdk::TFakeComputerSearch;

namespace {

// Expected texts are looked up by id, so the tests compare with what the dialog shows and not with
// a copy of the words.
QString Text(int id) { return Translator().TranslateStr(id); }

// The hints shown in an untouched path edit. "Alias of the database" has no slash and would
// otherwise pass as an alias, so PathValid needs this list to refuse it.
const QStringList kDefaults{QStringLiteral("Path of the database file"), QStringLiteral("Alias of the database")};

TEST(SQLPathRules, ComputerPart)
{
    struct Row {
        // The position in the computer list, or -1 for typed text. From ciFirstFound on, the entry
        // came from the search.
        int index;
        const char* text;
        bool valid;
    };
    // The index decides before the text does. Typed text must be a host name or a whole address of
    // four numbers, with an optional port after a slash; "dbserver/70000" fails because a port
    // ends at 65535.
    const Row rows[] = {
        {ciPlaceholder, "Computername or IP Adress", false},
        {ciLocal, "Local", true},
        {ciSeparator, "-", false},
        {ciFirstFound, "nas.local", true},
        {ciFirstFound + 4, "db7", true},
        {-1, "", false},
        {-1, "   ", false},
        {-1, "dbserver", true},
        {-1, "192.168.1.20", true},
        // A dotted number that is not a whole address is a typing mistake.
        {-1, "192.168.1", false},
        {-1, "192.168.1.", false},
        // Full host names are names, not mistyped addresses.
        {-1, "db.example.org", true},
        {-1, "db-2.example.org", true},
        {-1, "db..example.org", false},
        {-1, "-db.example.org", false},
        {-1, "db.example.org.", false},
        // A server on another port.
        {-1, "dbserver/3051", true},
        {-1, "192.168.1.20/3051", true},
        {-1, "dbserver/", false},
        {-1, "dbserver/70000", false},
        {-1, "/3051", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ComputerValid(r.index, QString::fromUtf8(r.text)), r.valid) << r.index << " '" << r.text << "'";
}

TEST(SQLPathRules, PathPart)
{
    struct Row {
        int kind;
        const char* text;
        bool valid;
    };
    // Blanks around the text do not count. A path has to be absolute, in Unix or Windows form, so
    // a bare file name is refused, while an alias may contain neither kind of slash.
    const Row rows[] = {
        {pkPath, "/srv/firebird/phrases.vdksql", true},
        {pkPath, "  /srv/p.vdksql  ", true},
        {pkPath, "C:\\Data\\phrases.vdksql", true},
        {pkPath, "phrases.vdksql", false},
        {pkPath, "", false},
        {pkPath, "Path of the database file", false},
        {pkPath, "Alias of the database", false},
        {pkAlias, "phrases", true},
        {pkAlias, "phrases/team", false},
        {pkAlias, "phrases\\team", false},
        {pkAlias, "  ", false},
        {pkAlias, "Alias of the database", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(PathValid(r.kind, QString::fromUtf8(r.text), kDefaults), r.valid) << r.kind << " '" << r.text << "'";
}

// A stored location into the dialog's parts and back into the same text.
TEST(SQLPathRules, LocationSplitsAndComposesBack)
{
    struct Row {
        const char* location;
        bool local;
        const char* computer;
        const char* path;
        int kind;
    };
    // The colon of a drive letter does not name a computer, so "C:\\Data\\phrases.vdksql" is
    // local, while "server:C:\\db\\p.vdksql" splits at its first colon. A slash before the colon
    // does not always make a path: "server/3051:phrases" is a computer with its port, whereas
    // "/srv/a:b/p.vdksql" begins with the slash.
    const Row rows[] = {
        {"/srv/db/phrases.vdksql", true, "", "/srv/db/phrases.vdksql", pkPath},
        {"C:\\Data\\phrases.vdksql", true, "", "C:\\Data\\phrases.vdksql", pkPath},
        {"server:phrases", false, "server", "phrases", pkAlias},
        {"server:C:\\db\\p.vdksql", false, "server", "C:\\db\\p.vdksql", pkPath},
        {"db.example.org:/srv/db/p.vdksql", false, "db.example.org", "/srv/db/p.vdksql", pkPath},
        // A colon behind the first "/" belongs to the path.
        {"/srv/a:b/p.vdksql", true, "", "/srv/a:b/p.vdksql", pkPath},
        {"phrases", true, "", "phrases", pkAlias},
        {"server/3051:/srv/db/p.vdksql", false, "server/3051", "/srv/db/p.vdksql", pkPath},
        {"server/3051:phrases", false, "server/3051", "phrases", pkAlias},
    };
    for (const Row& r : rows) {
        const QString location = QString::fromUtf8(r.location);
        const TSplitLocation parts = SplitLocation(location);
        EXPECT_EQ(parts.Local, r.local) << r.location;
        EXPECT_EQ(parts.Computer, QString::fromUtf8(r.computer)) << r.location;
        EXPECT_EQ(parts.Path, QString::fromUtf8(r.path)) << r.location;
        EXPECT_EQ(parts.PathKind, r.kind) << r.location;
        // Composing the parts must give back the very text that was split, or opening and
        // confirming the dialog would change a stored location.
        EXPECT_EQ(ComposeLocation(parts.Local ? ciLocal : -1, parts.Computer, parts.Path), location) << r.location;
    }
    // A found computer names itself; the fixed items name no computer.
    EXPECT_EQ(ComposeLocation(ciFirstFound, "nas", "/db/p.vdksql"), "nas:/db/p.vdksql");
    EXPECT_EQ(ComposeLocation(ciPlaceholder, "Computername or IP Adress", "/db/p.vdksql"), "/db/p.vdksql");
    EXPECT_EQ(ComposeLocation(ciSeparator, "-", "alias"), "alias");
}

// The scope is a member, so the fake search is in place before a test body creates its dialog and
// stays until the body has ended.
struct SQLPathDlgTest : ::testing::Test {
    TFakeComputerSearch::TScope Search;
    // The first live search, or null when there is none; value(0) does not fail on an empty list.
    TFakeComputerSearch* Running() { return TFakeComputerSearch::Live().value(0); }
    // Sends key strokes where setText would be shorter, because the filter on typed characters has
    // to take part.
    static void Type(TSQLPathDlg& dlg, const QString& name)
    {
        dlg.CompCombo->lineEdit()->clear();
        QTest::keyClicks(dlg.CompCombo->lineEdit(), name);
    }
};

TEST_F(SQLPathDlgTest, ShowsAStoredLocationAndAnswersIt)
{
    struct Row {
        const char* location;
        int compIndex;
        const char* compText;
        int kind;
        const char* path;
    };
    const Row rows[] = {
        {"/srv/db/phrases.vdksql", ciLocal, "Local", pkPath, "/srv/db/phrases.vdksql"},
        {"server:phrases", -1, "server", pkAlias, "phrases"},
        {"server:C:\\db\\p.vdksql", -1, "server", pkPath, "C:\\db\\p.vdksql"},
    };
    for (const Row& r : rows) {
        TSQLPathDlg dlg;
        // Each location is read into a new dialog, so nothing left over from the row before can
        // make the answer right.
        dlg.SetSelectedPath(QString::fromUtf8(r.location));
        EXPECT_EQ(dlg.ComputerIndex(), r.compIndex) << r.location;
        EXPECT_EQ(dlg.CompCombo->currentText(), QString::fromUtf8(r.compText)) << r.location;
        EXPECT_EQ(dlg.PathCombo->currentIndex(), r.kind) << r.location;
        EXPECT_EQ(dlg.PathEdit->text(), QString::fromUtf8(r.path)) << r.location;
        EXPECT_TRUE(dlg.OkBtn->isEnabled()) << r.location;
        EXPECT_EQ(dlg.SelectedPath(), QString::fromUtf8(r.location));
    }
}

TEST_F(SQLPathDlgTest, OkWaitsForAValidComputerAndPath)
{
    TSQLPathDlg dlg;
    EXPECT_EQ(dlg.objectName(), "SQLPathDlg");
    EXPECT_EQ(dlg.CompCombo->currentText(), Text(2435));
    EXPECT_EQ(dlg.PathEdit->text(), Text(2439));
    EXPECT_FALSE(dlg.OkBtn->isEnabled());

    dlg.PathEdit->setText(QStringLiteral("/srv/db/p.vdksql"));
    EXPECT_FALSE(dlg.OkBtn->isEnabled()) << "the placeholder is no computer";
    // Three numbers are a mistyped address, so OK stays off although the path is already valid.
    Type(dlg, QStringLiteral("192.168.1"));
    EXPECT_EQ(dlg.ComputerIndex(), -1);
    EXPECT_FALSE(dlg.OkBtn->isEnabled());
    Type(dlg, QStringLiteral("dbserver"));
    EXPECT_TRUE(dlg.OkBtn->isEnabled());
    EXPECT_EQ(dlg.SelectedPath(), "dbserver:/srv/db/p.vdksql");

    // What would split the location cannot be typed into the name; a port can.
    Type(dlg, QStringLiteral("db:1/x\\y3051"));
    // Traced by key: the colon is dropped, "1" and "/" are taken, then x, the backslash and y are
    // dropped because digits alone may follow the slash. That leaves "db1/3051".
    EXPECT_EQ(dlg.CompCombo->currentText(), "db1/3051");
    EXPECT_TRUE(dlg.OkBtn->isEnabled());
    EXPECT_EQ(dlg.SelectedPath(), "db1/3051:/srv/db/p.vdksql");

    dlg.PathCombo->setCurrentIndex(pkAlias);
    EXPECT_EQ(dlg.PathEdit->text(), "/srv/db/p.vdksql") << "a typed path stays";
    EXPECT_FALSE(dlg.OkBtn->isEnabled()) << "an alias has no '/'";
    dlg.PathEdit->setText(QStringLiteral("phrases"));
    EXPECT_TRUE(dlg.OkBtn->isEnabled());

    dlg.CompCombo->setCurrentIndex(ciLocal);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
    // test sends it by hand.
    emit dlg.CompCombo->activated(ciLocal);
    // A local location has no computer part and no colon, so the alias stands alone.
    EXPECT_EQ(dlg.SelectedPath(), "phrases");
}

TEST_F(SQLPathDlgTest, TheUntouchedHintFollowsThePathKind)
{
    TSQLPathDlg dlg;
    dlg.PathCombo->setCurrentIndex(pkAlias);
    EXPECT_EQ(dlg.PathEdit->text(), Text(2440));
    dlg.PathCombo->setCurrentIndex(pkPath);
    EXPECT_EQ(dlg.PathEdit->text(), Text(2439));
    // An emptied edit counts as untouched: the next change of kind fills in the hint of the new
    // kind.
    dlg.PathEdit->clear();
    dlg.PathCombo->setCurrentIndex(pkAlias);
    EXPECT_EQ(dlg.PathEdit->text(), Text(2440));
}

TEST_F(SQLPathDlgTest, FoundComputersJoinTheListButNotWhileItIsOpen)
{
    // Held by pointer so that the dialog can be destroyed before the test ends and the search
    // checked after it.
    auto dlg = std::make_unique<TSQLPathDlg>();
    dlg->show();
    ASSERT_NE(Running(), nullptr);
    // Showing the dialog starts the search and the busy sign with it.
    EXPECT_TRUE(Running()->Started());
    EXPECT_FALSE(dlg->AnimImg->isHidden());

    Running()->Report(QStringLiteral("nas.local"), QStringLiteral("192.168.1.5"));
    // Three fixed entries and the computer just found, which therefore has index 3.
    ASSERT_EQ(dlg->CompCombo->count(), 4);
    EXPECT_EQ(dlg->CompCombo->itemText(ciSeparator), "-");
    EXPECT_EQ(dlg->CompCombo->itemText(ciFirstFound), "nas.local");

    dlg->CompCombo->showPopup();
    Running()->Report(QStringLiteral("db.local"), QStringLiteral("192.168.1.6"));
    // A computer without an address is still listed by its name.
    Running()->Report(QStringLiteral("ws.local"), QString());
    EXPECT_EQ(dlg->CompCombo->count(), 4) << "the open list does not change under the pointer";
    dlg->CompCombo->hidePopup();
    // Closing the list adds both waiting names at once, 4 + 2 = 6, and TempList, which held them
    // meanwhile, is empty again.
    ASSERT_EQ(dlg->CompCombo->count(), 6);
    EXPECT_EQ(dlg->CompCombo->itemText(5), "ws.local");
    EXPECT_TRUE(dlg->TempList.isEmpty());

    // A found computer is a valid choice; the search's end stops the busy sign.
    dlg->CompCombo->setCurrentIndex(ciFirstFound);
    emit dlg->CompCombo->activated(ciFirstFound);
    dlg->PathEdit->setText(QStringLiteral("/db/p.vdksql"));
    EXPECT_TRUE(dlg->OkBtn->isEnabled());
    EXPECT_EQ(dlg->SelectedPath(), "nas.local:/db/p.vdksql");
    Running()->End();
    EXPECT_TRUE(dlg->AnimImg->isHidden());

    // The search goes with the dialog: nothing reports into a dialog that is gone.
    dlg.reset();
    EXPECT_TRUE(TFakeComputerSearch::Live().isEmpty());
}

// The program's own dialog service asks through this dialog.
TEST_F(SQLPathDlgTest, TheDialogServiceAsksWithIt)
{
    QString caption, prompt;
    // SQLPath does not return until the dialog is answered, so the answer has to come from a timer
    // that fires inside the dialog's own event loop.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = qobject_cast<TSQLPathDlg*>(w); dlg && dlg->isVisible()) {
                caption = dlg->windowTitle();
                prompt = dlg->PromtLbl->text();
                // Only the path is replaced. The computer "db" comes from the location passed in,
                // which is why the result is "db:/srv/new.vdksql".
                dlg->PathEdit->setText(QStringLiteral("/srv/new.vdksql"));
                dlg->OkBtn->click();
            }
    });
    // The timer repeats every 5 ms, so a tick that comes before the dialog is visible does no
    // harm; a later one finds it.
    answer.start(5);
    const std::optional<QString> chosen =
        ProductionDialogService().SQLPath(QStringLiteral("Database"), QStringLiteral("Where?"), QStringLiteral("db:/srv/old.vdksql"));
    answer.stop();
    EXPECT_EQ(caption, "Database");
    EXPECT_EQ(prompt, "Where?");
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, "db:/srv/new.vdksql");
}

TEST(MergeActDlg, TakingTheOtherCopyCannotBeRemembered)
{
    TMergeActDlg dlg;
    EXPECT_EQ(dlg.objectName(), "MergeActDlg");
    EXPECT_TRUE(dlg.MergeBtn->isChecked());
    EXPECT_EQ(dlg.SelectedAction, TMergeActDlg::maMerge);
    // Ticked before the loop, so that the step to the other copy has something to take back.
    dlg.SaveCheck->setChecked(true);

    struct Row {
        QRadioButton* button;
        int action;
        bool canRemember;
    };
    // The order matters: the first row leaves the tick alone, the second clears and disables it,
    // and the third enables the box again without bringing the tick back.
    const Row rows[] = {
        {dlg.RightBtn, TMergeActDlg::maKeepLoaded, true},
        {dlg.LeftBtn, TMergeActDlg::maTakeStored, false},
        {dlg.MergeBtn, TMergeActDlg::maMerge, true},
    };
    for (const Row& r : rows) {
        r.button->click();
        EXPECT_EQ(dlg.SelectedAction, r.action) << r.button->objectName().toStdString();
        EXPECT_EQ(dlg.SaveCheck->isEnabled(), r.canRemember) << r.button->objectName().toStdString();
        EXPECT_EQ(dlg.SaveCheckLbl->isEnabled(), r.canRemember) << r.button->objectName().toStdString();
    }
    EXPECT_FALSE(dlg.SaveCheck->isChecked()) << "a remembered 'take the other copy' was taken back";
}

TEST(MergeActDlg, ClickingALabelChoosesItsButton)
{
    TMergeActDlg dlg;
    dlg.show();
    QTest::mouseClick(dlg.LeftLbl, Qt::LeftButton);
    EXPECT_TRUE(dlg.LeftBtn->isChecked());
    EXPECT_EQ(dlg.SelectedAction, TMergeActDlg::maTakeStored);
    // The label follows its check box: while the box is disabled, a click on the label must not
    // tick it.
    QTest::mouseClick(dlg.SaveCheckLbl, Qt::LeftButton);
    EXPECT_FALSE(dlg.SaveCheck->isChecked()) << "disabled for this choice";
    QTest::mouseClick(dlg.RightLbl, Qt::LeftButton);
    QTest::mouseClick(dlg.SaveCheckLbl, Qt::LeftButton);
    EXPECT_TRUE(dlg.SaveCheck->isChecked());
    EXPECT_EQ(dlg.SelectedAction, TMergeActDlg::maKeepLoaded);
}

TEST(FoundFilesDlg, ShowsShortNamesAndAnswersFullPaths)
{
    struct Row {
        const char* path;
        const char* shown;
    };
    // The name starts at the cloud folder and keeps the separators of the path. The whole folder
    // name must match, so "Dropboxes" is shown in full, as is a path without such a folder.
    const Row rows[] = {
        {"/home/ann/Dropbox/team/a.vkp", "Dropbox/team/a.vkp"},
        {"C:\\Users\\ann\\SkyDrive\\b.vkp", "SkyDrive\\b.vkp"},
        {"/home/ann/Google Drive/c.vkp", "Google Drive/c.vkp"},
        {"/home/ann/cloud/d.vkp", "/home/ann/cloud/d.vkp"},
        // Not a folder of that name.
        {"/home/ann/Dropboxes/e.vkp", "/home/ann/Dropboxes/e.vkp"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(TFoundFilesDlg::ShownName(QString::fromUtf8(r.path)), QString::fromUtf8(r.shown)) << r.path;

    QStringList files;
    // Two more than the ten rows the list makes room for, so that it has to scroll.
    for (int i = 0; i < 12; ++i)
        files << QStringLiteral("/home/ann/Dropbox/phrases/f%1.vkp").arg(i);
    TFoundFilesDlg dlg;
    dlg.SetFiles(files);
    dlg.show();
    // Lets the pending layout work finish; the sizes measured below would otherwise be too early.
    QApplication::processEvents();
    ASSERT_EQ(dlg.FilesList->count(), 12);
    EXPECT_EQ(dlg.FilesList->item(3)->text(), "Dropbox/phrases/f3.vkp");
    const int row = dlg.FilesList->sizeHintForRow(0);
    // Ten rows are expected, with one pixel either way for rounding.
    EXPECT_LE(dlg.FilesList->viewport()->height(), 10 * row + 1);
    EXPECT_GE(dlg.FilesList->viewport()->height(), 10 * row - 1);
    EXPECT_GT(dlg.FilesList->verticalScrollBar()->maximum(), 0) << "the last two rows are reached by scrolling";

    EXPECT_TRUE(dlg.GetSelectedFiles().isEmpty());
    // Ticked in reverse order on purpose: the answer follows the order of the list, and gives the
    // full paths, not the shortened names.
    dlg.FilesList->item(11)->setCheckState(Qt::Checked);
    dlg.FilesList->item(2)->setCheckState(Qt::Checked);
    EXPECT_EQ(dlg.GetSelectedFiles(), (QStringList{files[2], files[11]}));
}

} // namespace
