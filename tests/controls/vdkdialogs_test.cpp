/*
 * Runs the dialog functions without opening a window: a test queues answers in a fake service,
 * calls a function, then checks both its result and the request the fake recorded. Answers are
 * used up in the order they were queued, and a dialog that finds none is treated as cancelled. The
 * functions share one global state with the hint flags, the found servers and the mark for an open
 * modal dialog, so the fixture resets it around each test. The tests without the fixture cover
 * helpers for shortening paths, joining lists and preparing file dialogs.
 */
#include "controls/DialogService.h"
#include "controls/FakeDialogService.h"
#include "controls/VdkDialogs.h"
#include "lang/LangTexts.h"

#include "TestSupport.h"

#include <QDir>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vdkdlg;

namespace {

// Every test starts from the unit's initial state.
class VdkDialogs : public ::testing::Test {
protected:
    void SetUp() override { DialogState() = TVdkDialogState(); }
    // Resets once more at the end, so tests outside this fixture that run later in the same
    // program do not inherit switched-off hints.
    void TearDown() override { DialogState() = TVdkDialogState(); }
    // It is never passed to the functions under test; constructing it is enough for their dialogs
    // to arrive here.
    TFakeDialogService fake;
};

} // namespace

TEST_F(VdkDialogs, HintTableKeysAndEntries)
{
    const TVdkDialogState& s = DialogState();
    // Other code addresses hints by bare number, so these samples catch an entry inserted or
    // removed in the middle of the table.
    EXPECT_EQ(s.HintKeys[0], "ShowInsertDlg");
    EXPECT_EQ(s.HintKeys[18], "ServerFoundCheck");
    EXPECT_EQ(s.HintKeys[28], "ShowLastUsedBubble");
    EXPECT_EQ(s.DlgButtonCaptions[3], "&OK");
    EXPECT_EQ(s.DialogMessages[1].Caption, 824);
    EXPECT_EQ(s.DialogMessages[4].Buttons, OKCancelHelp);
    EXPECT_EQ(s.DialogMessages[24].Buttons, OKCancel);
    // A set built from single buttons must equal the ready-made constant, since the tests compare
    // the two forms directly.
    EXPECT_EQ(Buttons({dbOK, dbCancel, dbHelp}), OKCancelHelp);
    // Messages exist for entries 1 to 24. Each of their three text numbers must lead to a real
    // text, or a dialog would appear with an empty part.
    for (int i = 1; i <= 24; ++i) {
        for (int n : {s.DialogMessages[i].Caption, s.DialogMessages[i].Text, s.DialogMessages[i].Check})
            EXPECT_FALSE(vdklang::Text(n).isEmpty()) << "entry " << i << " text " << n;
    }
}

TEST_F(VdkDialogs, IsHintEnabled)
{
    // Without NoWarnings a hint follows its flag, and an index outside the table counts as
    // enabled. With NoWarnings only index 0 still follows its flag: index 5 is off although its
    // flag is true, and so are -1 and 29.
    struct Row {
        bool noWarnings;
        int index;
        bool flag;
        bool expected;
    } rows[] = {
        {false, 0, true, true},  {false, 5, true, true},   {false, 5, false, false},
        {true, 0, true, true},   {true, 0, false, false},  {true, 5, true, false},
        {true, -1, true, false}, {true, 29, true, false},  {false, -1, true, true},
        {false, 29, true, true}, {false, 1000, true, true},
    };
    for (const Row& r : rows) {
        DialogState() = TVdkDialogState();
        DialogState().NoWarnings = r.noWarnings;
        // Rows with an index outside the table have no flag to set; writing one would go past the
        // array.
        if (r.index >= 0 && r.index < HintCount)
            DialogState().HintFlags[r.index] = r.flag;
        EXPECT_EQ(IsHintEnabled(r.index), r.expected) << r.noWarnings << " " << r.index << " " << r.flag;
    }
}

TEST_F(VdkDialogs, HintMessageAsksAndStoresTheBox)
{
    // The second argument ticks the box, which is what clears HintFlags[1] below. The pressed
    // button plays no part in that.
    fake.Script(TFakeDialogAnswer::Button(mrYes, true));
    EXPECT_EQ(ShowHintMessage(1), mrYes);
    EXPECT_FALSE(DialogState().HintFlags[1]);
    ASSERT_EQ(fake.Calls().size(), 1);
    const TFakeDialogCall& call = fake.Calls().first();
    EXPECT_EQ(call.Kind, "CheckBoxMessage");
    EXPECT_EQ(call.Caption, vdklang::Text(824));
    EXPECT_EQ(call.Text, vdklang::Text(821));
    EXPECT_EQ(call.CheckCaption, vdklang::Text(830));
    EXPECT_EQ(call.Buttons, YesNo);
    EXPECT_EQ(call.DefaultButton, dbNone);
    EXPECT_FALSE(call.Checked);
    // The fake notes the mark at the moment of the call, so this pair shows that it is set while
    // the dialog is open and taken back afterwards.
    EXPECT_TRUE(call.ModalDialogActive);
    EXPECT_FALSE(DialogState().ModalDialogActive);

    // Turned off now: nothing is shown and the flag stays untouched.
    EXPECT_EQ(ShowHintMessage(1), 0);
    EXPECT_EQ(fake.Calls().size(), 1);

    QWidget owner;
    // No tick is given here, so the flag of hint 18 has to stay on.
    fake.Script(TFakeDialogAnswer::Button(mrNo));
    EXPECT_EQ(ShowHintMessageOwned(&owner, 18, "Server at nas"), mrNo);
    EXPECT_EQ(fake.Calls().last().Owner, &owner);
    EXPECT_EQ(fake.Calls().last().Caption, vdklang::Text(840));
    EXPECT_TRUE(DialogState().HintFlags[18]);

    fake.Script(TFakeDialogAnswer::Button(mrOk, false));
    // The caller's text replaces the one from the table and must arrive unchanged, even with
    // braces that look like a macro.
    EXPECT_EQ(ShowHintMessageText(3, "Macro {#x} failed"), mrOk);
    EXPECT_EQ(fake.Calls().last().Text, "Macro {#x} failed");
    EXPECT_TRUE(DialogState().HintFlags[3]);
}

TEST_F(VdkDialogs, HintIndexWithoutTableEntryIsRefused)
{
    // Index 26 has a flag, as AskDropAction shows, but no message in the table, so it is refused
    // like -1 or 128. The result 0 is also what a switched-off hint returns, so a caller cannot
    // tell the two apart.
    for (int index : {0, 25, 26, 28, 29, 127, 128, -1}) {
        EXPECT_EQ(ShowHintMessage(index), 0) << index;
        EXPECT_EQ(ShowHintMessageText(index, "x"), 0) << index;
    }
    EXPECT_TRUE(fake.Calls().isEmpty());
    EXPECT_EQ(ShowTableMessage(0), 0);
    EXPECT_EQ(ShowTableMessage(25), 0);
    EXPECT_TRUE(fake.Calls().isEmpty());
}

TEST_F(VdkDialogs, TableMessageShowsTheEntryWhateverTheFlag)
{
    // The same flag would silence ShowHintMessage; the table message ignores it and is shown
    // without a check box.
    DialogState().HintFlags[2] = false;
    fake.Script(TFakeDialogAnswer::Button(mrYes));
    EXPECT_EQ(ShowTableMessage(2), mrYes);
    ASSERT_EQ(fake.Calls().size(), 1);
    EXPECT_EQ(fake.Calls()[0].Kind, "ExMessage");
    EXPECT_EQ(fake.Calls()[0].Caption, vdklang::Text(823));
    EXPECT_EQ(fake.Calls()[0].Text, vdklang::Text(820));
    EXPECT_EQ(fake.Calls()[0].Buttons, YesNo);
}

TEST_F(VdkDialogs, UnscriptedDialogIsCancelledAndCounted)
{
    // Cancel comes back although MB_YESNO offers no such button, so callers have to expect a
    // result outside the buttons they asked for.
    EXPECT_EQ(SystemModalMessageBox(nullptr, "t", "c", MB_YESNO), IDCANCEL);
    const TCheckBoxResult r = ShowCheckBoxMessage(nullptr, "c", "t", "box", YesNo, dbNo, true);
    EXPECT_EQ(r.ModalResult, mrCancel);
    // A cancelled dialog returns the box as it was passed in, here ticked.
    EXPECT_TRUE(r.Checked);
    EXPECT_EQ(fake.UnansweredCount(), 2);
    EXPECT_FALSE(DialogState().ModalDialogActive);
}

TEST_F(VdkDialogs, PasswordInputBox)
{
    // Three answers for the three calls below. Confirming an empty field returns
    // PasswordCanceledMarker, while cancelling returns an empty string, so an empty result means
    // that no password was confirmed.
    fake.Script(TFakeDialogAnswer::Ok(""));
    fake.Script(TFakeDialogAnswer::Ok("secret"));
    fake.Script(TFakeDialogAnswer::Cancel());
    EXPECT_EQ(PasswordInputBox("c", "p"), PasswordCanceledMarker);
    EXPECT_EQ(PasswordInputBox("c", "p"), "secret");
    EXPECT_EQ(PasswordInputBox("c", "p"), "");
    EXPECT_TRUE(fake.Calls()[0].ModalDialogActive);
}

TEST_F(VdkDialogs, PromptsFallBackOnCancel)
{
    // With nothing queued, each prompt is cancelled. EditPrefixChars then gives back the
    // characters it was passed, InputTextEx gives an empty text and not its default, and the
    // numbered choices give -1.
    EXPECT_EQ(EditPrefixChars("c", "p", "\t;"), "\t;");
    EXPECT_EQ(InputTextEx("c", "p", "default"), "");
    EXPECT_EQ(SelectSQLPath("c", "p", "/db"), "");
    EXPECT_EQ(AskMaxMailAge(), -1);
    EXPECT_EQ(AskLearnSource(), -1);
    EXPECT_EQ(AskFailedSaveAction("/x"), -1);
    fake.Script(TFakeDialogAnswer::Ok(",."));
    fake.Script(TFakeDialogAnswer::Choice(30));
    EXPECT_EQ(EditPrefixChars("c", "p", "\t;"), ",.");
    EXPECT_EQ(AskMaxMailAge(), 30);
}

TEST_F(VdkDialogs, SelectServerPreparesTheChoiceAndEmptiesTheFoundList)
{
    // The current server wins over the found list; only when it is empty is the first found entry
    // used, so "srv:99" gives srv and 99. A port that is not a positive number becomes 1026, as
    // with "abc" and "-5". The automatic search is preselected when asked for, or when neither
    // source names a server.
    struct Row {
        const char* current;
        QStringList found;
        bool autoFind;
        const char* host;
        int port;
        bool autoShown;
    } rows[] = {
        {"myserver:abc", {}, false, "myserver", 1026, false},
        {"nas:1500", {"other:1"}, false, "nas", 1500, false},
        {"", {"srv:99", "x:1"}, false, "srv", 99, false},
        {"", {}, false, "", 1026, true},
        {"h:-5", {}, true, "h", 1026, true},
        {"plainhost", {}, false, "plainhost", 1026, false},
    };
    for (const Row& r : rows) {
        DialogState().FoundServerList = r.found;
        fake.Script(TFakeDialogAnswer::Ok("answer"));
        EXPECT_EQ(SelectServer(r.current, r.autoFind), "answer") << r.current;
        // The recorded call has no fields of its own for a server: Text carries the host, Buttons
        // the port and Checked the automatic search.
        const TFakeDialogCall& call = fake.Calls().last();
        EXPECT_EQ(call.Text, r.host) << r.current;
        EXPECT_EQ(call.Buttons, r.port) << r.current;
        EXPECT_EQ(call.Checked, r.autoShown) << r.current;
        EXPECT_TRUE(DialogState().FoundServerList.isEmpty()) << r.current;
    }
    // Cancelling empties the found list as well, so an old result cannot be offered the next time.
    DialogState().FoundServerList = {"a:1"};
    EXPECT_EQ(SelectServer("", false), "");
    EXPECT_TRUE(DialogState().FoundServerList.isEmpty());
}

TEST_F(VdkDialogs, AskFilePassword)
{
    const QString longName = "/home/user/some/very/deep/folder/structure/phrases.vkp";
    // Both variables start with values that differ from the expected ones, to show that cancelling
    // clears them instead of leaving them alone.
    QString password = "old";
    bool disable = true;
    EXPECT_EQ(AskFilePassword("Open %s now", longName, true, false, password, disable), mrCancel);
    EXPECT_EQ(password, "");
    EXPECT_FALSE(disable);
    const QString label = fake.Calls().last().Text;
    EXPECT_TRUE(label.startsWith("Open /home/u")) << label.toStdString();
    EXPECT_TRUE(label.endsWith("phrases.vkp now")) << label.toStdString();
    // The path has 54 characters and is shortened to at most 32 before it goes into the prompt.
    // The words around it take 9, so the label may have 41. Its start and the file name survive.
    EXPECT_LE(label.length(), QString("Open  now").length() + 32);
    EXPECT_TRUE(fake.Calls().last().Checked); // warn

    TFakeDialogAnswer ok = TFakeDialogAnswer::Ok("pw");
    // Both queued answers tick the second box. Only the call that shows this box may pass the tick
    // on, so the first leaves disable false and the second sets it.
    ok.SecondChecked = true;
    fake.Script(ok);
    fake.Script(ok);
    EXPECT_EQ(AskFilePassword("", "/a.vkp", false, false, password, disable), mrOk);
    EXPECT_EQ(password, "pw");
    EXPECT_FALSE(disable); // the box was hidden
    // An empty prompt is replaced by text 1911, with the path put in for its %s.
    EXPECT_EQ(fake.Calls().last().Text, vdklang::Text(1911).replace("%s", "/a.vkp"));
    EXPECT_EQ(AskFilePassword("", "/a.vkp", false, true, password, disable), mrOk);
    EXPECT_TRUE(disable);
}

TEST_F(VdkDialogs, AskDropAction)
{
    bool same = true;
    // Cancelling returns -1 and leaves both the caller's variable and the stored flag as they
    // were.
    EXPECT_EQ(AskDropAction("/x/a.txt", 1, true, false, same), -1);
    EXPECT_TRUE(same);
    EXPECT_TRUE(DialogState().HintFlags[26]);
    EXPECT_EQ(fake.Calls().last().Text, "/x/a.txt");

    // "Not again" also means the same action for all files, so the third row returns true although
    // that box is clear. For a single file the box for all files is not offered, and its tick is
    // ignored.
    struct Row {
        int files;
        bool sameChecked;
        bool notAgain;
        bool sameForAll;
        bool flag;
    } rows[] = {
        {3, true, false, true, true},
        {3, false, false, false, true},
        {3, false, true, true, false},
        {1, true, false, false, true}, // the box is not shown for one file
    };
    for (const Row& r : rows) {
        // Starts from the opposite value, so a row passes only if the call really writes the flag,
        // in either direction.
        DialogState().HintFlags[26] = !r.flag;
        fake.Script(TFakeDialogAnswer::Choice(2, r.sameChecked, r.notAgain));
        EXPECT_EQ(AskDropAction("a.txt", r.files, true, true, same), 2);
        EXPECT_EQ(same, r.sameForAll) << r.files << r.sameChecked << r.notAgain;
        EXPECT_EQ(DialogState().HintFlags[26], r.flag) << r.files << r.sameChecked << r.notAgain;
    }
}

TEST_F(VdkDialogs, AskMultiAppsEdit)
{
    bool items = false, folders = true;
    EXPECT_EQ(AskMultiAppsEdit(true, false, items, folders), -1);
    EXPECT_FALSE(items);
    EXPECT_TRUE(folders);
    // Choice 0 is a valid answer, which is why cancelling needs -1. The two ticks go to items and
    // folders in that order.
    fake.Script(TFakeDialogAnswer::Choice(0, true, false));
    EXPECT_EQ(AskMultiAppsEdit(true, true, items, folders), 0);
    EXPECT_TRUE(items);
    EXPECT_FALSE(folders);
}

TEST(ShortenPath, Table)
{
    // The first path has 39 characters. At limit 30 the start, the dots and "Folder\file.txt" make
    // 27, and adding "Documents\" would make 37. At 20 only the file name fits behind the dots,
    // filling the limit exactly. Leading "..\..\" steps shrink to one "...\" even when the path is
    // short enough.
    struct Row {
        const char* path;
        int maxLen;
        const char* expected;
    } rows[] = {
        {R"(C:\Users\Name\Documents\Folder\file.txt)", 30, R"(C:\Users\...Folder\file.txt)"},
        {R"(C:\Users\Name\Documents\Folder\file.txt)", 20, R"(C:\Users\...file.txt)"},
        {R"(C:\Users\Name\Documents\Folder\file.txt)", 100, R"(C:\Users\Name\Documents\Folder\file.txt)"},
        {R"(..\..\data\x.txt)", 100, R"(...\data\x.txt)"},
        {"/home/user/Documents/Folder/file.txt", 25, "/home/user/...file.txt"},
        {"../../data/x.txt", 100, ".../data/x.txt"},
        // A name with no folder to drop stays as it is instead of vanishing.
        {"abcdefghijklmnopqrstuvwxyz", 10, "abcdefghijklmnopqrstuvwxyz"},
        {"/abcdefghijklmnopqrstuvwxyz", 10, "/abcdefghijklmnopqrstuvwxyz"},
        {"", 10, ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ShortenPath(QString::fromUtf8(r.path), r.maxLen), QString::fromUtf8(r.expected))
            << r.path << " " << r.maxLen;
    // Limits below what the shortest form needs, down to 0, must still give some text. The result
    // can therefore be longer than the limit.
    for (int len = 0; len < 40; ++len)
        EXPECT_FALSE(ShortenPath("/home/user/Documents/Folder/file.txt", len).isEmpty()) << len;
}

TEST(JoinListText, KeepsTheOrder)
{
    // Items are split at commas and empty ones dropped, so "a,,b" reads like "a,b". Spaces are
    // kept, which explains the double space in the last row.
    struct Row {
        const char* list;
        const char* expected;
    } rows[] = {
        {"a", "a"},
        {"a,b", "a and b"},
        {"a,b,c", "a, b and c"},
        {"a,,b", "a and b"},
        {",x,", "x"},
        {"", ""},
        {" a, b", " a and  b"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(JoinListText(r.list), QString::fromUtf8(r.expected)) << r.list;
}

// File dialogs start where the user keeps files, never in the folder the
// program happened to be started from.
TEST(FileDialogStart, GivenPlaceOrTheUsersDocuments)
{
    vdktest::TempDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    dir.write("sub/phrases.xml", "x");
    const QString home = QDir::homePath();
    const QString fallback = FileDialogStartFolder();
    EXPECT_TRUE(fallback.startsWith(home)) << fallback.toStdString();
    // When the tests run in the home folder, the fallback may rightly equal the current one. The
    // dash then stands in as a value no folder matches.
    EXPECT_NE(fallback, QDir::currentPath() == home ? QStringLiteral("-") : QDir::currentPath());

    // An existing folder is used itself, and a file name gives its folder even if the file does
    // not exist yet. A missing folder, a relative name or an empty one leads to the fallback.
    const struct {
        QString given;
        QString expected;
    } rows[] = {
        {dir.file("sub"), dir.file("sub")},
        {dir.file("sub/phrases.xml"), dir.file("sub")},
        {dir.file("sub/new name.xml"), dir.file("sub")},
        {dir.file("gone/new.xml"), fallback},
        {QStringLiteral("relative.xml"), fallback},
        {QString(), fallback},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FileDialogStartFolder(row.given), row.expected) << row.given.toStdString();
}

// The file dialog's filter names each pattern once, whatever way the text wrote its label.
TEST(FileDialogFilters, EachLabelNamesItsPatternsOnce)
{
    // Labels and patterns alternate, separated by bars. Brackets that only repeat the patterns are
    // replaced, while "(encrypted)" is part of the name and stays. Semicolons become spaces, "*.*"
    // becomes "*", and the entries are joined with ";;" as Qt expects.
    const struct {
        const char* pairs;
        const char* filter;
    } rows[] = {
        {"CSV files (*.csv)|*.csv", "CSV files (*.csv)"},
        {"Texter files|*.texter", "Texter files (*.texter)"},
        {"Phrase files (encrypted)|*.vkp", "Phrase files (encrypted) (*.vkp)"},
        {"Text files (*.txt;*.csv)|*.txt;*.csv|All files|*.*", "Text files (*.txt *.csv);;All files (*)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FileDialogFilter(QString::fromLatin1(row.pairs)).toStdString(), row.filter) << row.pairs;
}
