// Bulk learning as the user meets it: a text split into counted sentences,
// mail bodies cleaned of headers and quotes, the filter, and the two
// windows (learn text, delete words) driven offscreen.
#include "autolearn/AutoLearnTool.h"
#include "autolearn/LearnDlg.h"
#include "autolearn/LearnText.h"
#include "autolearn/RemWordsDlg.h"
#include "controls/FakeDialogService.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using vdk::TCollectedSentence;
using vdk::TSentenceCollector;

namespace {

// Keeps the order of Sentences(), so comparing the result checks the sorting as well as the texts
// and counts.
QList<QPair<QString, int>> Listed(const TSentenceCollector& c)
{
    QList<QPair<QString, int>> list;
    for (const TCollectedSentence& s : c.Sentences())
        list.append({s.Text, s.Usage});
    return list;
}

} // namespace

TEST(LearnText, SplittingCountsRepeatedSentences)
{
    struct Row {
        const char* text;
        bool mail;
        QList<QPair<QString, int>> sentences;
    };
    // Listed texts are trimmed and short pieces are dropped: "Hi." at the very start is left out,
    // while "Bye." after two blanks is kept. A line break after a comma also ends a sentence and
    // turns into a blank, giving "Dear John, ".
    const Row rows[] = {
        {"Hi. Hello world. Hello world.", false, {{QStringLiteral("Hello world."), 2}}},
        {"Hello world.  Bye.", false, {{QStringLiteral("Hello world."), 1}, {QStringLiteral("Bye."), 1}}},
        {"Thanks a lot!\nThanks!\nSee you soon.", false,
         {{QStringLiteral("Thanks a lot!"), 1}, {QStringLiteral("Thanks!"), 1}, {QStringLiteral("See you soon."), 1}}},
        {"Thanks a lot!\nThanks!\n", true, {{QStringLiteral("Thanks a lot!"), 1}}},  // single words are no mail sentences
        {"Dear John,\r\nSee you at six.\r\n", false,
         {{QStringLiteral("Dear John, "), 1}, {QStringLiteral("See you at six."), 1}}},
        // Inside a word it is another sentence; the leading blank counts towards the length of " Stop.".
        {"Go now. Stop. Go now. xGo now.", false,
         {{QStringLiteral("Go now."), 2}, {QStringLiteral("Stop."), 1}, {QStringLiteral("xGo now."), 1}}},
        {"no end here", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TSentenceCollector c;
        c.FromMail = row.mail;
        // Split succeeds even when nothing is listed, as with "no end here", which has no end
        // mark. FromMail has to be set first because it changes which sentences are kept.
        ASSERT_TRUE(c.Split(QString::fromUtf8(row.text)));
        // Equal usages keep the order they were found in.
        EXPECT_EQ(Listed(c), row.sentences);
    }
}

TEST(LearnText, MailBodiesKeepOnlyTheWritersLines)
{
    // The header block goes up to its blank line, then the quote, "ok" and "Regards" are dropped
    // one by one. The "Original Message" line removes only itself, so "Sure thing, see you."
    // stays. The line starting with U+FFFD ends the body: neither it nor the text after it
    // survives, though the result closes with an extra line break.
    const QString body = QStringLiteral("From: ann@example.org\r\n"
                                        "Subject: lunch\r\n"
                                        "\r\n"
                                        "Dear John,\r\n"
                                        "> Shall we meet?\r\n"
                                        "Yes we shall meet at noon.\r\n"
                                        "ok\r\n"
                                        "Regards\r\n"
                                        "-----Original Message-----\r\n"
                                        "Sure thing, see you.\r\n")
        + QChar(0xFFFD) + QStringLiteral(" _____ forwarded\r\nThis line is after the marker.\r\n");
    EXPECT_EQ(vdk::StripMailHeaders(body),
              QStringLiteral("Dear John,\r\nYes we shall meet at noon.\r\nSure thing, see you.\r\n\r\n"));
    struct Row {
        const char* line;
        bool noise;
    };
    // Leading blanks do not hide a quote mark, and a line without any blank inside counts as
    // noise. Letters before ">" make a quote only in capitals: "AB> quoted" is noise, "ab> not a
    // quote" is text.
    const Row rows[] = {{"", true},          {"Re: your mail", true}, {"*important* news", true},
                        {"  ab", true},      {"   > quoted text", true}, {"Nospacehere", true},
                        {"AB> quoted", true}, {"Hello there", false}, {"ab> not a quote", false}};
    for (const Row& row : rows)
        EXPECT_EQ(vdk::IsMailHeaderLine(QString::fromUtf8(row.line)), row.noise) << row.line;
}

TEST(LearnText, FilterDefaultsAndFirstCharacters)
{
    TSentenceCollector c;
    c.Add(QStringLiteral("First sentence here."), 1);
    c.Add(QStringLiteral("Second sentence here."), 1);
    c.Add(QStringLiteral("Third sentence here."), 1);
    c.Add(QStringLiteral("Most used sentence here."), 9);
    c.SetFilterDefaults();
    // 12 uses over 4 sentences average 3, so the minimum usage can be edited. The dialog test
    // further down shows the field locked at an average of 1.
    EXPECT_TRUE(c.MinUsageEditable());
    EXPECT_EQ(c.Filter.MinUsage, 9);  // 10 proposed, clamped to the highest usage
    // Added last but listed first, since sentences stand in order of falling usage.
    EXPECT_EQ(c.Sentences().front().Text, QStringLiteral("Most used sentence here."));

    TSentenceCollector first;
    // One sentence for each class of first character: small letter, capital, digit and other sign.
    // The accented one makes sure that a letter outside ASCII is not taken for a special sign.
    for (const char* s : {"\u00e9t\u00e9 was hot here.", "Summer was hot here.", "2024 was hot here.", "(it) was hot here."})
        first.Add(QString::fromUtf8(s), 1);
    struct Row {
        bool letter, big, number, special;
        int listed;
    };
    for (const Row& row : {Row{true, true, false, false, 2}, Row{false, true, false, false, 1},
                           Row{false, false, true, true, 2}, Row{true, true, true, true, 4}}) {
        // The values are minimum length, minimum usage and then the four classes. Every sentence
        // here has at least 17 characters and one use, so only the classes decide.
        first.Filter = {15, 1, row.letter, row.big, row.number, row.special};
        // Each run judges all sentences again instead of narrowing the last result: the count goes
        // from 2 to 1, back to 2 and up to 4.
        first.ApplyFilter(true);
        EXPECT_EQ(first.Enabled().size(), row.listed);
    }
    // "Summer was hot here." is the longest of the four, so a limit that shuts it out empties the
    // list.
    first.Filter = {21, 1, true, true, true, true};  // 20 characters plus the terminator pass 20, not 21
    first.ApplyFilter(true);
    EXPECT_EQ(first.Enabled().size(), 0);
}

TEST(LearnText, TheDialogListsWhatPassesAndEndsEmptyAsCancelled)
{
    vdk::TLearnDlg dialog;
    ASSERT_TRUE(dialog.Collect(QStringLiteral("We will meet again soon. Short one. We will meet again soon. "
                                              "thanks for all the fish."),
                               false));
    ASSERT_EQ(dialog.FilterList->topLevelItemCount(), 2);  // "Short one." is below the minimum length
    EXPECT_EQ(dialog.FilterList->topLevelItem(0)->text(1), QStringLiteral("2"));
    EXPECT_FALSE(dialog.MinCountEdit->isEnabled());        // the average usage is 1
    dialog.SentenceLetterCheck->click();                    // small first letters are left out now
    EXPECT_EQ(dialog.FilterList->topLevelItemCount(), 1);
    dialog.MinLenEdit->setValue(5);
    EXPECT_TRUE(dialog.FilterTimer.isActive());             // the list follows a moment later
    // Calling the filter directly saves waiting for the timer. With a minimum of 5, "Short one."
    // joins "We will meet again soon.", while "thanks for all the fish." stays out because of its
    // small first letter.
    dialog.ApplyFilter(true);
    EXPECT_EQ(dialog.FilterList->topLevelItemCount(), 2);
    EXPECT_EQ(dialog.Chosen().size(), 2);

    vdk::TLearnDlg empty;
    empty.Collect(QStringLiteral("Tiny."), false);
    // Accepting with nothing listed ends as Rejected, so a caller that checks the result never
    // goes on to learn an empty choice.
    empty.accept();
    EXPECT_EQ(empty.result(), QDialog::Rejected);
}

TEST(RemWordsDlg, FindBlockAndClear)
{
    // Answers the question ClearBlocked asks, so no real message box waits for a user.
    TFakeDialogService service;
    QList<int> deleted;
    // Known words carry their trailing blank. The last argument is the minimum length for
    // blocking: "ab" is too short, "HEL" just long enough.
    vdk::TRemWordsDlg dialog({{QStringLiteral("about "), 4}, {QStringLiteral("an "), 9}, {QStringLiteral("Hello "), 2}},
                             {{QStringLiteral("secret"), 0}}, 3);
    dialog.OnDeleteWord = [&](int index) { deleted << index; };

    // The find text selects the first word that starts with it, ignoring case. Selection works
    // below the minimum length too; only the block button waits for it.
    dialog.FindEdit->setText(QStringLiteral("ab"));
    EXPECT_EQ(dialog.WordList->currentRow(), 0);
    EXPECT_FALSE(dialog.BlockBtn->isEnabled());  // shorter than the minimum
    dialog.FindEdit->setText(QStringLiteral("HEL"));
    EXPECT_EQ(dialog.WordList->currentRow(), 2);
    EXPECT_TRUE(dialog.BlockBtn->isEnabled());
    // Blocking a selected word reports its row for deletion, takes it off the word list, adds it
    // to the blocked list with its trailing blank and clears the find text.
    dialog.Block(0);
    EXPECT_EQ(deleted, QList<int>{2});
    EXPECT_EQ(dialog.WordList->count(), 2);
    EXPECT_TRUE(dialog.FindEdit->text().isEmpty());

    dialog.FindEdit->setText(QStringLiteral("zebra"));
    dialog.Block(1);  // no word matches: the find text is blocked as a single-word suggestion
    dialog.Block(0);  // nothing selected, nothing typed: nothing added
    EXPECT_EQ(dialog.Blocked(), (QList<QPair<QString, int>>{{QStringLiteral("secret"), 0},
                                                           {QStringLiteral("Hello "), 0},
                                                           {QStringLiteral("zebra"), 1}}));
    // Blocking typed text that matches no word deletes nothing, so the count is still the one from
    // "Hello ".
    EXPECT_EQ(deleted.size(), 1);

    // The answer has to be scripted before the call, because ClearBlocked asks while it runs. No
    // keeps all three entries; Yes empties the list and hides its panel.
    service.Script(TFakeDialogAnswer::Button(vdkdlg::IDNO));
    dialog.ClearBlocked();
    EXPECT_EQ(dialog.Blocked().size(), 3);
    service.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    dialog.ClearBlocked();
    EXPECT_TRUE(dialog.Blocked().isEmpty());
    // The dialog is never shown, so isVisible() would be false in any case; isVisibleTo tells
    // whether the panel itself was hidden.
    EXPECT_FALSE(dialog.Panel2->isVisibleTo(&dialog));
}

TEST(AutoLearnTool, MonitorRoutingPlacementAndTrackBar)
{
    vdk::TAutoMon monitor;
    // The number picks the list: 1 score, 4 sub, 5 context, 6 and 7 other. A message of kind 0
    // appears in none of the four lists checked here.
    monitor.SetMessages({{QStringLiteral("offered"), 0},
                         {QStringLiteral("score"), 1},
                         {QStringLiteral("sub"), 4},
                         {QStringLiteral("context"), 5},
                         {QStringLiteral("short"), 6},
                         {QStringLiteral("nothing"), 7}});
    const auto texts = [](QListWidget* list) {
        QStringList t;
        for (int i = 0; i < list->count(); ++i)
            t << list->item(i)->text();
        return t;
    };
    EXPECT_EQ(texts(monitor.ScoreMemo), QStringList{QStringLiteral("score")});
    EXPECT_EQ(texts(monitor.SubMemo), QStringList{QStringLiteral("sub")});
    EXPECT_EQ(texts(monitor.ContextMemo), QStringList{QStringLiteral("context")});
    EXPECT_EQ(texts(monitor.OtherMemo), (QStringList{QStringLiteral("short"), QStringLiteral("nothing")}));

    const QRect desktop(0, 0, 1920, 1080);
    EXPECT_EQ(vdk::PlaceOnDesktop(QRect(100, 50, 623, 485), desktop), QRect(100, 50, 623, 485));
    // A window beyond the right edge keeps its size and moves to the top right corner: x becomes
    // 1920 - 623 = 1297 and y goes from 50 to 0.
    EXPECT_EQ(vdk::PlaceOnDesktop(QRect(2500, 50, 623, 485), desktop), QRect(1920 - 623, 0, 623, 485));

    vdk::TAutoLearnTool tool;
    int precision = 0;
    tool.OnPrecision = [&](int p) { precision = p; };
    // The bar runs against the precision, and the two add up to 11: bar 3 gives precision 8, and
    // precision 2 puts the bar at 9.
    tool.PrecisionBar->setValue(3);
    EXPECT_EQ(precision, 8);
    EXPECT_EQ(tool.PrecLbl->text(), QStringLiteral("8"));
    tool.SetPrecision(2);  // mirrored from the settings: no echo back
    EXPECT_EQ(precision, 8);
    EXPECT_EQ(tool.PrecisionBar->value(), 9);
    tool.InsertWord(0, QStringLiteral("hello"));
    EXPECT_EQ(tool.windowTitle(), QStringLiteral("AutoLearn Toolbar (1)"));
}

// The monitor's panels keep more than 52 pixels each, the last one below the
// others as well, and the window is never lower than its upper panels allow.
TEST(AutoLearnTool, MonitorSplitterLimits)
{
    // Splitters 2 and 3 are tested only against the lower limit, splitter 4 against the space left
    // for the last panel as well.
    const struct {
        int splitter, height, area, panel1, panel2;
        bool accepted;
    } rows[] = {
        {2, 53, 600, 100, 100, true},  {2, 52, 600, 100, 100, false}, {3, 53, 600, 100, 100, true},
        {3, 52, 600, 100, 100, false}, {4, 53, 600, 100, 100, true},
        // 600 - 100 - 100 - 332 - 3 * 5 = 53 left for the last panel; one more is too much.
        {4, 332, 600, 100, 100, true}, {4, 333, 600, 100, 100, false}, {4, 52, 600, 100, 100, false},
    };
    for (const auto& r : rows)
        EXPECT_EQ(vdk::MonitorPanelHeightAccepted(r.splitter, r.height, r.area, r.panel1, r.panel2, 5), r.accepted)
            << r.splitter << " " << r.height;
    // The sum would be 3 * 53 + 3 * 5 + 53 = 227, so 301 is a floor. The next case, at 378, lies
    // above it and follows the sum.
    EXPECT_EQ(vdk::MonitorMinimumHeight(53, 53, 53, 5, 0), 301);
    EXPECT_EQ(vdk::MonitorMinimumHeight(100, 100, 100, 5, 10), 10 + 300 + 15 + 53);

    vdk::TAutoMon monitor;
    monitor.resize(434, 657);
    monitor.Splitter->setSizes({200, 200, 100, 100});
    monitor.UpdateMinimumHeight();
    // QSplitter fits the requested sizes to the room it has, so the check uses the sizes read
    // back, not the ones passed in.
    const QList<int> sizes = monitor.Splitter->sizes();
    EXPECT_GE(monitor.minimumHeight(), sizes.at(0) + sizes.at(1) + sizes.at(2) + 53);
    EXPECT_EQ(monitor.minimumWidth(), 251);
}

// The expert windows stand in for the main window while it is in the tray.
TEST(AutoLearnTool, ExpertWindowsFollowTheMainWindow)
{
    using Step = vdk::TExpertWindowsStep;
    // Hiding the main window sets the first two flags of the step. The third is set only when the
    // main window comes back and a monitor that is switched on is no longer visible; the same
    // invisible monitor means nothing while the main window hides.
    const struct {
        const char* name;
        bool mainShown, toolbar, monitor, monitorVisible;
        Step step;
    } rows[] = {
        {"main window hides", false, true, true, false, {true, true, false}},
        {"main window shows", true, true, true, true, {false, false, false}},
        {"shows after the user closed the monitor", true, true, true, false, {false, false, true}},
        {"no expert windows", false, false, false, false, {false, false, false}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(vdk::FollowMainWindow(r.mainShown, r.toolbar, r.monitor, r.monitorVisible), r.step) << r.name;
}
