// The program as its own wiring builds it, over the fake desktop: what the user
// types reaches the pipeline through the hook and the phrase comes out where
// the target window gets its input.
#include "app/ProgramWiring.h"

#include "controls/DialogRules.h"
#include "controls/FakeTrayBackend.h"
#include "controls/FakeDialogService.h"
#include "core/Translator.h"
#include "data/VdkPhrase.h"
#include "data/VdkVariable.h"
#include "expansion/ExpansionEngine.h"
#include "expansion/KeyboardHookLink.h"
#include "platform/fake/FakePlatform.h"
#include "shell/IpcChannel.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"

#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <thread>

using namespace vdk;

namespace {

// A program started on folders of a temporary tree over the fake desktop.
struct TProgramFixture : TProgramOnTempFolders {
    using TProgramOnTempFolders::TProgramOnTempFolders;
    TVdkPhrase* AddPhrase(const QString& autotext, const QString& text, int pasteType)
    {
        auto* file = vdk::FileAt(
            Program.Library().Add(vdkdt::File, QStringLiteral("Program test"), QString(), true));
        auto* phrase =
            static_cast<TVdkPhrase*>(file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, autotext, QString(), true));
        phrase->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
        phrase->SetPasteType(pasteType);
        phrase->SetAutotext(autotext);
        return phrase;
    }
};

TEST(Program, TypedAbbreviationIsReplacedByThePhraseInTheTargetWindow)
{
    TProgramFixture f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    ASSERT_NE(f.Program.HookLink().HookThreadId, 0u) << "the start-up installed the hook";
    f.AddPhrase(QStringLiteral("brb"), QStringLiteral("be right back"), 1);

    f.Platform.Type(QStringLiteral("so brb "));
    ASSERT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText().endsWith("be right back "); }))
        << qPrintable(f.Platform.Sink().Events.join(", "));
    // Three Backspaces and the blank that completed the abbreviation.
    EXPECT_EQ(f.Platform.Sink().Events.count(QStringLiteral("down 8 own")), 4);
    EXPECT_EQ(f.Platform.Sink().TypedText(), QStringLiteral("be right back "));
    f.Program.Stop();
}

// Keys typed on while an expansion waits for its insertion (a phrase read
// from a slow store, a busy program) are taken back and typed again after the
// phrase: an abbreviation among them expands in turn, with what follows it
// typed on behind it once more.
TEST(Program, AnAbbreviationTypedOnBehindAnotherExpandsAfterIt)
{
    TProgramFixture f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.AddPhrase(QStringLiteral("tgr"), QStringLiteral("Thanks, greetings"), 1);
    f.AddPhrase(QStringLiteral("brb"), QStringLiteral("be right back"), 1);

    // One burst: the keys after the first blank are queued behind its match.
    f.Platform.Type(QStringLiteral("tgr brb and"));
    const QString expected = QStringLiteral("Thanks, greetings be right back and");
    EXPECT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText() == expected; }))
        << qPrintable(f.Platform.Sink().TypedText()) << "\n" << qPrintable(f.Platform.Sink().Events.join(", "));
    f.Program.Stop();
}

// A macro that fails while the user types in another program is told in a
// balloon and the status line, not by a box over that program: the next
// abbreviation expands at once, and a click on the balloon shows the box.
TEST(Program, AMacroErrorIsToldBesideTheTargetAndExpansionGoesOn)
{
    auto* tray = new TFakeTrayBackend;
    TProgramFixture f{std::unique_ptr<TTrayBackend>(tray)};
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.AddPhrase(QStringLiteral("zbad"), QStringLiteral("a{#focus no such window}b"), 1);
    f.AddPhrase(QStringLiteral("brb"), QStringLiteral("be right back"), 1);
    const auto told = [&] {
        for (const TFakeTrayBackend::TBalloon& b : tray->Balloons)
            if (b.Text.contains(QStringLiteral("{#focus no such window}")))
                return true;
        return false;
    };
    f.Platform.Type(QStringLiteral("zbad "));
    ASSERT_TRUE(vdktest::waitFor(told)) << tray->Balloons.size();
    EXPECT_TRUE(f.Dialogs.Calls().isEmpty()) << qPrintable(f.Dialogs.Calls().first().Text);
    f.Platform.Sink().Events.clear();
    f.Platform.Type(QStringLiteral("brb "));
    EXPECT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText().endsWith("be right back "); }))
        << qPrintable(f.Platform.Sink().Events.join(", "));
    tray->ClickBalloon();
    ASSERT_EQ(f.Dialogs.Calls().size(), 1);
    EXPECT_TRUE(f.Dialogs.Calls()[0].Text.contains(QStringLiteral("{#focus no such window}")));
    // The main window's status line says it too.
    f.Program.MainWindow().OpenMain();
    ASSERT_NE(f.Program.MainWindow().StatusLbl, nullptr);
    EXPECT_TRUE(f.Program.MainWindow().StatusLbl->text().contains(QStringLiteral("{#focus no such window}")))
        << qPrintable(f.Program.MainWindow().StatusLbl->text());
    f.Program.Stop();
}

// A phrase deleted after it was typed leaves no reference behind in the
// pipeline, and a handler of the library's own node event hears of it too.
TEST(Program, APhraseDeletedAfterItsExpansionIsForgottenByThePipeline)
{
    TProgramFixture f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    TVdkPhrase* phrase = f.AddPhrase(QStringLiteral("brb"), QStringLiteral("be right back"), 1);
    f.Platform.Type(QStringLiteral("brb "));
    ASSERT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText() == "be right back "; }))
        << qPrintable(f.Platform.Sink().Events.join(", "));
    ASSERT_EQ(f.Program.Expansion().Matcher().state().LastExpandedPhrase, phrase);
    QList<TCustomVdkData*> freed;
    f.Program.Library().DataEvents().OnFreeData = [&](TCustomVdkData* node) { freed << node; };
    phrase->ParentData()->DeleteChild(phrase);
    EXPECT_EQ(freed, QList<TCustomVdkData*>{phrase});
    EXPECT_EQ(f.Program.Expansion().Matcher().state().LastExpandedPhrase, nullptr);
    f.Program.Library().DataEvents().OnFreeData = nullptr;
    f.Program.Stop();
}

// Typing is not watched while one of the program's own windows is in front or
// while a phrase file is saved; an abbreviation typed afterwards is replaced
// again. The main window open for want of a tray holds nothing back.
TEST(Program, AbbreviationsWaitWhileTheProgramHasTheUsersAttentionOrAFileIsBusy)
{
    TProgramFixture f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.AddPhrase(QStringLiteral("brb"), QStringLiteral("be right back"), 1);
    auto* file = vdk::FileAt(f.Program.Library().LastChild());
    ASSERT_NE(file, nullptr);
    constexpr TWindowId kOwnWindow = 0x3c00001;
    TFakeDesktopWindows::Window own;
    own.pid = QCoreApplication::applicationPid();
    f.Platform.Windows().Windows.insert(kOwnWindow, own);

    using TBody = std::function<void()>;
    struct TCase {
        const char* what;
        std::function<void(const TBody&)> during;
    };
    const TCase cases[] = {
        {"own window in front",
         [&](const TBody& body) {
             f.Platform.ActivateWindow(kOwnWindow);
             body();
             f.Platform.ActivateWindow(TFakePlatform::TargetWindow);
         }},
        {"file saving",
         [&](const TBody& body) {
             file->Events.OnStartSave = [&](TCustomVdkFile*) { body(); };
             EXPECT_TRUE(file->SaveAs(f.Dir.path() + "/data/busy.vkp"));
             file->Events.OnStartSave = nullptr;
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        f.Platform.Sink().Events.clear();
        bool typed = false;
        c.during([&] {
            f.Platform.Type(QStringLiteral("so brb "));
            QCoreApplication::sendPostedEvents();
            typed = true;
        });
        ASSERT_TRUE(typed);
        EXPECT_TRUE(f.Platform.Sink().Events.isEmpty()) << qPrintable(f.Platform.Sink().Events.join(", "));
        f.Platform.Type(QStringLiteral("brb "));
        EXPECT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText() == "be right back "; }))
            << qPrintable(f.Platform.Sink().Events.join(", "));
    }
    ASSERT_TRUE(f.Program.MainWindow().isVisible()) << "no tray on the offscreen desktop";
    f.Program.Stop();
}

TEST(Program, TheMainWindowHoldsExpansionBackOnlyWhileItIsTheOpenEditor)
{
    struct TCase {
        bool shown, minimized, trayAvailable, holds;
    };
    const TCase cases[] = {
        {true, false, true, true},    // the user edits phrases
        {true, true, true, false},    // minimised
        {false, false, true, false},  // closed to the tray
        {true, false, false, false},  // open because there is no tray
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TProgramWiring::MainWindowHoldsExpansion(c.shown, c.minimized, c.trayAvailable), c.holds)
            << c.shown << c.minimized << c.trayAvailable;
}

// A phrase file whose document breaks off: the user is told which file and why
// in words, and the file is neither loaded in part nor written over unless
// they restore its newest backup.
TEST(Program, PhraseFileWithXMLErrorAsksTheUserWhatBecomesOfIt)
{
    const QByteArray damaged = "<?xml version=\"1.0\"?>\r\n<phrases>\r\n<folder><description>x</descr";
    const QByteArray backup = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>9.0.84</min_ver>\r\n"
                              "<nextid>12</nextid>\r\n<folder><description>UGxhaW4=</description>\r\n</folder>\r\n"
                              "</phrases>\r\n";
    const int ok = vdkdlg::mrOk, cancel = vdkdlg::mrCancel;
    enum TBackup { None, Beside, InBackupFolder };
    struct TRow {
        const char* what;
        TBackup backupAt;
        QList<int> answers; // the dialog's result, then each box's
        int dialogs;        // how often the dialog came
        QList<int> boxes;   // the texts of the boxes that followed
        bool restored;
    };
    const TRow rows[] = {
        {"read-only", Beside, {ok, ok}, 1, {917}, false},
        {"ignore, confirmed", None, {vdkdlg::mrIgnore, ok}, 1, {912}, false},
        {"ignore, not confirmed: asked again", None, {vdkdlg::mrIgnore, cancel, ok, ok}, 2, {912, 917}, false},
        {"restore from the copy beside the file", Beside, {vdkdlg::mrYes, ok}, 1, {913}, true},
        {"restore from the backup folder", InBackupFolder, {vdkdlg::mrYes, ok}, 1, {913}, true},
    };
    for (const TRow& row : rows) {
        TProgramFixture f;
        ASSERT_TRUE(f.Program.Start(f.Input)) << row.what;
        const QString path = f.Dir.file(QStringLiteral("work.vkp"));
        f.Dir.write(QStringLiteral("work.vkp"), damaged);
        if (row.backupAt == Beside)
            f.Dir.write(QStringLiteral("work.vkp.bak"), backup);
        QStringList shown;
        bool restoreEnabled = false;
        for (int answer : row.answers) {
            TFakeDialogAnswer a = TFakeDialogAnswer::Button(answer);
            a.Fill = [&](QDialog* dialog) {
                shown << dialog->windowTitle() + QLatin1Char('|') + dialog->findChild<QLabel*>("MsgLbl")->text();
                restoreEnabled = dialog->findChild<QPushButton*>("RestoreBtn")->isEnabled();
            };
            f.Dialogs.Script(a);
        }

        auto* file = vdk::FileAt(
            f.Program.Library().Add(vdkdt::File, QStringLiteral("Work"), QString(), false));
        file->SetLocation(path, vdkft::Local, true);
        // The question comes once the load has ended; the backups made meanwhile are there by then.
        QString backupFile;
        if (row.backupAt == InBackupFolder) {
            const QString folder = file->Backups().Folder();
            ASSERT_FALSE(folder.isEmpty()) << row.what;
            ASSERT_TRUE(QDir().mkpath(folder));
            backupFile = QDir(folder).filePath(QStringLiteral("work 2026-12-14 09-00-00.vkp"));
            QFile out(backupFile);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(backup);
            out.close();
            f.Dir.write(QStringLiteral("work.vkp.bak"), "an older copy, not the newest");
        }
        ASSERT_TRUE(vdktest::waitFor([&] { return f.Dialogs.PendingAnswers() == 0; })) << row.what;
        QCoreApplication::processEvents();

        ASSERT_EQ(shown.size(), row.dialogs) << row.what;
        // Which file, and why in words: not the bytes the parser found.
        const QString offer = row.backupAt == None ? Translator().TranslateStr(5957)
                              : row.backupAt == Beside
                                  ? Translator().TranslateStr(5958).replace("%s", path + ".bak")
                                  : QString();
        const QString reason = Translator().TranslateStr(5954).replace("%s", "3");
        const QString head =
            Translator().TranslateStr(825) + '|' + vdkctl::FormatText(Translator().TranslateStr(5951), {path, reason});
        EXPECT_TRUE(shown[0].startsWith(head)) << row.what << shown[0].toStdString();
        EXPECT_FALSE(shown[0].contains("</descr")) << row.what;
        if (!offer.isEmpty())
            EXPECT_TRUE(shown[0].contains(offer)) << row.what << shown[0].toStdString();
        else
            EXPECT_TRUE(shown[0].contains(Translator().TranslateStr(5956).section("%s", 0, 0))) << row.what;
        EXPECT_TRUE(shown[0].endsWith(Translator().TranslateStr(911))) << row.what;
        EXPECT_EQ(restoreEnabled, row.backupAt != None) << row.what;
        QStringList boxes, expectedBoxes;
        for (const TFakeDialogCall& call : f.Dialogs.Calls())
            if (call.Kind == QLatin1String("MessageBox"))
                boxes << call.Text;
        for (int text : row.boxes)
            expectedBoxes << Translator().TranslateStr(text);
        EXPECT_EQ(boxes, expectedBoxes) << row.what;
        EXPECT_EQ(f.Dialogs.UnansweredCount(), 0) << row.what;
        if (row.restored) {
            EXPECT_EQ(f.Dir.read(QStringLiteral("work.vkp")), backup) << row.what;
            EXPECT_EQ(f.Dir.read(QStringLiteral("work.vkp.damaged")), damaged) << row.what;
            EXPECT_EQ(file->BlockReason(), vdkbr::NotBlocked) << row.what;
            EXPECT_EQ(file->RootFolder()->Count(), 1) << row.what;
        } else {
            EXPECT_EQ(file->BlockReason(), vdkbr::BadDocument) << row.what;
            EXPECT_EQ(file->RootFolder()->Count(), 0) << row.what;
            // Saving what is there leaves the damaged file as it was.
            file->SetModified(true);
            f.Program.Library().File().AcceptChanges(true, true);
            EXPECT_EQ(f.Dir.read(QStringLiteral("work.vkp")), damaged) << row.what;
        }
        f.Program.Stop();
    }
}

// The options dialog, opened the way the tray and the settings hotkey open it:
// confirming it unchanged leaves config.xml byte for byte as it was, and a
// changed boundary rule is the one the next abbreviation follows.
TEST(Program, OptionsDialogLeavesTheConfigurationAsItWasWhenNothingChanged)
{
    TProgramFixture f;
    f.Program.MainWindow().Settings().Environment().Now = [] { return TDateTime(46000.25); };
    ASSERT_TRUE(f.Program.Start(f.Input));
    ASSERT_TRUE(f.Program.MainWindow().Config().SaveConfiguration());
    const QString config = f.Program.MainWindow().Config().SaveFileName();
    QFile before(config);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    const QByteArray saved = before.readAll();
    before.close();

    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrOk));
    f.Program.MainWindow().OpenSettings(-1, -1);
    ASSERT_EQ(f.Dialogs.Calls().size(), 1);
    EXPECT_EQ(f.Dialogs.Calls().at(0).Caption, "SettingsForm");
    QFile after(config);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), saved);
    f.Program.Stop();
}

TEST(Program, AbbreviationFollowsTheBoundaryRuleChangedInTheOptionsDialog)
{
    TProgramFixture f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.AddPhrase(QStringLiteral("brb"), QStringLiteral("be right back"), 1);

    // Only a full stop ends an abbreviation now.
    TFakeDialogAnswer ok = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    ok.Fill = [](QDialog* dialog) {
        auto* after = dialog->findChild<QLineEdit*>("AfterCharsEdit");
        ASSERT_NE(after, nullptr);
        after->setText(QStringLiteral("."));
    };
    f.Dialogs.Script(ok);
    f.Program.MainWindow().OpenSettings(-1, -1);
    EXPECT_EQ(f.Program.MainWindow().Settings().CharsAfter(), ".");

    f.Platform.Type(QStringLiteral("so brb then brb."));
    ASSERT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText().contains("be right back"); }))
        << qPrintable(f.Platform.Sink().Events.join(", "));
    // One expansion, after the full stop: three letters and the stop erased.
    EXPECT_EQ(f.Platform.Sink().TypedText(), QStringLiteral("be right back."));
    EXPECT_EQ(f.Platform.Sink().Events.count(QStringLiteral("down 8 own")), 4);
    f.Program.Stop();
}

// The tray and the editor hotkey open the editor, except while the options
// dialog is open: its changes and the editor's would cross.
TEST(Program, EditorDoesNotOpenWhileTheOptionsDialogIsOpen)
{
    TProgramFixture f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    TvdkMWnd4& window = f.Program.MainWindow();
    window.OpenMain();
    window.CancelBtn->click();
    ASSERT_FALSE(window.isVisible());

    bool openedDuringOptions = true;
    TFakeDialogAnswer ok = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    ok.Fill = [&](QDialog*) {
        window.OpenMain();
        openedDuringOptions = window.isVisible();
    };
    f.Dialogs.Script(ok);
    window.OpenSettings(-1, -1);
    EXPECT_EQ(f.Dialogs.UnansweredCount(), 0);
    EXPECT_FALSE(openedDuringOptions);
    EXPECT_FALSE(window.isVisible());
    window.OpenMain();
    EXPECT_TRUE(window.isVisible()) << "opens once the options dialog is closed";
    window.CancelBtn->click();
    f.Program.Stop();
}

// With "-recursive" a phrase that ends in another abbreviation expands it in
// turn; phrases that lead back to each other stop instead of typing for ever.
TEST(Program, RecursiveSwitchExpandsAbbreviationsInsidePhrases)
{
    struct TRow {
        const char* what;
        QStringList arguments;
        QString typed, result;
    };
    const TRow rows[] = {
        {"without the switch", {}, "aa ", "see bb "},
        {"with the switch", {"-recursive"}, "aa ", "see below "},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.what);
        TProgramFixture f;
        f.Input.Arguments = row.arguments;
        ASSERT_TRUE(f.Program.Start(f.Input));
        f.AddPhrase(QStringLiteral("aa"), QStringLiteral("see bb"), 1);
        f.AddPhrase(QStringLiteral("bb"), QStringLiteral("below"), 1);
        f.Platform.Type(row.typed);
        EXPECT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText() == row.result; }))
            << qPrintable(f.Platform.Sink().TypedText());
        f.Program.Stop();
    }

    TProgramFixture f;
    f.Input.Arguments = QStringList{"-recursive"};
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.AddPhrase(QStringLiteral("cc"), QStringLiteral("go dd"), 1);
    f.AddPhrase(QStringLiteral("dd"), QStringLiteral("to cc"), 1);
    f.Platform.Type(QStringLiteral("cc "));
    const auto expansions = [&] {
        const QString t = f.Platform.Sink().TypedText();
        return t.count(QStringLiteral("go ")) + t.count(QStringLiteral("to "));
    };
    EXPECT_TRUE(vdktest::waitFor([&] { return expansions() >= 33; })) << qPrintable(f.Platform.Sink().TypedText());
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(expansions(), 33) << qPrintable(f.Platform.Sink().TypedText());
    f.Program.Stop();
}

// A counter's next number is on disk as soon as the expansion used it: a
// program that never gets to close does not hand the same number out again.
TEST(Program, CounterAdvancedByAnExpansionIsSavedAtOnce)
{
    TProgramFixture f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    auto* file = vdk::FileAt(f.Program.Library().MainFile());
    ASSERT_NE(file, nullptr);
    auto* counter = static_cast<TVdkVariable*>(
        file->RootFolder()->InsertNew(nullptr, vdkdt::Variable, QStringLiteral("Invoice"), QString(), true));
    counter->SetValue(41);
    counter->SetAutotext(QStringLiteral("inv"));
    ASSERT_TRUE(file->AcceptChanges(false, true));
    // The save comes after the keyboard is given back: none of the user's
    // keys wait for it.
    QList<quint64> blockAtSave;
    const auto reported = file->Events.OnFileModified;
    file->Events.OnFileModified = [&](TCustomVdkFile* changed, bool modified) {
        if (!modified) {
            const auto blocks = f.Platform.Hook().Of(vdk::WM_BLOCKKEYBORD);
            blockAtSave << (blocks.isEmpty() ? 0 : blocks.last().wParam);
        }
        if (reported)
            reported(changed, modified);
    };

    f.Platform.Type(QStringLiteral("no inv "));
    ASSERT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText().endsWith("41 "); }))
        << qPrintable(f.Platform.Sink().Events.join(", "));
    EXPECT_EQ(counter->Value(), 42);
    EXPECT_TRUE(vdktest::waitFor([&] { return !file->Modified(); }));
    EXPECT_EQ(blockAtSave, QList<quint64>{0});
    file->Events.OnFileModified = reported;

    // The file as a later start reads it.
    const QString copyPath = f.Dir.path() + "/data/copy.vkp";
    ASSERT_TRUE(QFile::copy(file->GetCurrentFile(false), copyPath));
    auto* copy = vdk::FileAt(
        f.Program.Library().Add(vdkdt::File, QStringLiteral("Copy"), QString(), false));
    copy->SetLocation(copyPath, vdkft::Local, true);
    ASSERT_TRUE(vdktest::waitFor([&] { return copy->RootFolder()->Count() > 0; }));
    TVdkVariable* stored = nullptr;
    for (int i = 0; i < copy->RootFolder()->Count(); ++i)
        if (copy->RootFolder()->Child(i)->Description() == "Invoice")
            stored = dynamic_cast<TVdkVariable*>(copy->RootFolder()->Child(i));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->Value(), 42);
    f.Program.Stop();
}

// Numpad keys for the popup need Num Lock: the options dialog asks to switch it
// on only when the keyboard says it is off, and Yes presses it through the
// program's own input.
TEST(Program, NumpadChoiceOffersToSwitchNumLockOnWhenTheKeyboardSaysItIsOff)
{
    struct Row {
        const char* name;
        int state;
        bool asked;
        int after;
    };
    const Row rows[] = {
        {"off", 0, true, 1},
        {"on", 1, false, 1},
        // A keyboard that cannot say is not offered a press that might switch it off.
        {"unknown", -1, false, -1},
    };
    for (const Row& r : rows) {
        TProgramFixture f;
        ASSERT_TRUE(f.Program.Start(f.Input));
        f.Platform.Sink().NumLock = r.state;
        TFakeDialogAnswer ok = TFakeDialogAnswer::Button(vdkdlg::mrOk);
        ok.Fill = [](QDialog* dialog) {
            auto* range = dialog->findChild<QComboBox*>("PopRangeCombo");
            ASSERT_NE(range, nullptr);
            range->setCurrentIndex(2);
            emit range->activated(2);
        };
        f.Dialogs.Script(ok);
        if (r.asked)
            f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrYes));
        f.Program.MainWindow().OpenSettings(-1, -1);
        EXPECT_EQ(f.Dialogs.Calls().size(), r.asked ? 2 : 1) << r.name;
        EXPECT_EQ(f.Platform.Sink().Events.count(QStringLiteral("down 144 own")), r.asked ? 1 : 0) << r.name;
        EXPECT_EQ(f.Platform.Sink().NumLock, r.after) << r.name;
        EXPECT_EQ(f.Dialogs.UnansweredCount(), 0) << r.name;
        f.Program.Stop();
    }
}

// Another program writes one key: the value is read back at once and the
// tray's notice leads to that setting's help balloon in the options dialog.
TEST(Program, SettingWrittenFromOutsideIsReloadedAndPointsAtItsOption)
{
    TProgramFixture f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    IShellHost& host = f.Program.MainWindow().Host();
    EXPECT_EQ(host.SetSetting(QStringLiteral("Expert"), QStringLiteral("CharsBefore"), 0, QStringLiteral("#9 ")),
              TShellAnswer::Done);
    EXPECT_EQ(f.Program.MainWindow().Settings().CharsBefore(), "#9 ");
    ASSERT_NE(f.Program.MainWindow().Tray(), nullptr);
    EXPECT_EQ(f.Program.MainWindow().Tray()->BalloonHelp, 0);
    (void)host.SetSetting(QStringLiteral("Expert"), QStringLiteral("TakeClbFrom"), 1, QStringLiteral("none"));
    EXPECT_EQ(f.Program.MainWindow().Settings().TakeClbFrom(), 0) << "no number is 0";
    EXPECT_EQ(f.Program.MainWindow().Tray()->BalloonHelp, 35);
    (void)host.SetSetting(QStringLiteral("Expert"), QStringLiteral("ClipboardBackup"), 2, QStringLiteral("yes"));
    EXPECT_TRUE(f.Program.MainWindow().Settings().ClipboardBackup());
    EXPECT_EQ(f.Program.MainWindow().Tray()->BalloonHelp, -1);
    f.Program.Stop();
}

// What later instances, links and the mail add-in send reaches the program
// through the main window's host: a text runs in the window in front, a link
// may not run one, the mail fields reach the mail-data macro, and a file to
// import goes to the import.
TEST(Program, CommandsOfOtherInstancesReachThePartsThatHandleThem)
{
    using namespace vdkipc;
    const QString mail = QStringLiteral(
        "<mail><data><fromname>Dr. Ann Lee</fromname><subj>{#uppercase x}</subj></data></mail>");
    struct TRow {
        const char* what;
        QList<TIpcMessage> messages;
        QString typed;  // what the window in front got
        QString notice; // the part the user is told is missing; empty: none
    };
    const TRow rows[] = {
        {"a text with macros", {{cdExecText, true, "a {#uppercase b}"}}, "a B", {}},
        {"a link may not run a text", {{cdCommandString, true, "exectext:zq"}}, {}, {}},
        // The mail's own text is never read as macros.
        {"mail fields for the mail-data macro",
         {{cdMailData, true, mail}, {cdExecText, true, "{#olmaildata fromfirstname}: {#olmaildata subject}"}},
         "Ann: {#uppercase x}", {}},
        // A file to import that does not exist: nothing to do, nothing to ask (imports: import_program_test).
        {"importing a missing file", {{cdImport, true, "/nonexistent/x.csv"}}, {}, {}},
        {"opening a missing file that would be imported", {{cdOpen, true, "/nonexistent/x.csv"}}, {}, {}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.what);
        TProgramFixture f;
        ASSERT_TRUE(f.Program.Start(f.Input));
        if (!row.notice.isEmpty())
            f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrOk));
        for (const TIpcMessage& message : row.messages)
            f.Program.MainWindow().HandleIpcMessage(message);
        if (!row.typed.isEmpty()) {
            EXPECT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText() == row.typed; }))
                << qPrintable(f.Platform.Sink().Events.join(", "));
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(f.Platform.Sink().TypedText(), row.typed);
        QStringList notices;
        for (const TFakeDialogCall& call : f.Dialogs.Calls())
            notices << call.Text;
        EXPECT_EQ(notices, row.notice.isEmpty() ? QStringList()
                                                : QStringList{row.notice + " is not available in this version."});
        f.Program.Stop();
    }
}

// A later instance reaches the running program over its command socket: the
// text it sends is typed before the sender hears back, and once the program
// stops nobody answers there any more.
TEST(Program, CommandSocketCarriesALaterInstancesCommandUntilTheProgramStops)
{
    using namespace vdkipc;
    TProgramFixture f;
    f.Input.CommandSocket = f.Dir.path() + QStringLiteral("/run/commands.sock");
    ASSERT_TRUE(f.Program.Start(f.Input));
    // The sender waits for the answer, which the program gives on this thread's loop.
    const auto send = [&](const TIpcMessage& message) {
        std::atomic<bool> done{false};
        TSendResult result = TSendResult::Failed;
        std::thread sender([&] {
            result = SendMessage(f.Input.CommandSocket, message, 5000);
            done = true;
        });
        vdktest::waitFor([&] { return done.load(); });
        sender.join();
        return result;
    };
    EXPECT_EQ(send({cdExecText, true, QStringLiteral("a {#uppercase b}")}), TSendResult::Handled);
    EXPECT_EQ(f.Platform.Sink().TypedText(), QStringLiteral("a B")) << qPrintable(f.Platform.Sink().Events.join(", "));
    f.Program.Stop();
    EXPECT_EQ(send({cdExecText, true, QStringLiteral("c")}), TSendResult::NoInstance);
    EXPECT_EQ(f.Platform.Sink().TypedText(), QStringLiteral("a B"));
}

// A later instance's close command ends the event loop even with the main
// window open, where closing the window would only hide it.
// The running program reports its hook ready before it puts up the tray icon,
// the popups and the session's watch; the first keys after the report find
// them in place. Without a hook no report comes, and nothing waits for one;
// without a tray the main window opens before the report, as the program's
// only place on the desktop.
TEST(Program, WhatWatchingTheKeyboardDoesNotNeedFollowsTheHooksReadyReport)
{
    struct TCase {
        const char* what;
        QStringList arguments;
        bool trayAvailable;
        bool waits;
    };
    const TCase cases[] = {
        {"a hook that reports", {}, true, true},
        {"no hook", {QStringLiteral("-nohook")}, true, false},
        {"no tray", {}, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto* tray = new TFakeTrayBackend;
        tray->Available = c.trayAvailable;
        TProgramOnTempFolders f(std::unique_ptr<TTrayBackend>{tray});
        f.Input.WaitForHookReady = true;
        f.Input.Arguments = c.arguments;
        ASSERT_TRUE(f.Program.Start(f.Input));
        EXPECT_EQ(tray->Shown, c.trayAvailable && !c.waits);
        EXPECT_EQ(f.Program.MainWindow().isVisible(), !c.trayAvailable);
        if (!c.waits) {
            f.Program.Stop();
            continue;
        }
        auto* file = vdk::FileAt(
            f.Program.Library().Add(vdkdt::File, QStringLiteral("Program test"), QString(), true));
        auto* phrase = static_cast<TVdkPhrase*>(file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, "omw", QString(), true));
        phrase->SetDataStream(QStringLiteral("on my way"), QString(), QString(), nullptr, nullptr, QString(), QString());
        phrase->SetPasteType(1);
        phrase->SetAutotext(QStringLiteral("omw"));

        f.Platform.Hook().Post(THookEvent::Ready);
        f.Platform.Type(QStringLiteral("omw "));
        ASSERT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText() == "on my way "; }))
            << qPrintable(f.Platform.Sink().Events.join(", "));
        EXPECT_EQ(tray->Shown, c.trayAvailable);
        if (c.trayAvailable) {
            EXPECT_EQ(tray->AddCount, 1);
        }
        // A locked screen takes the hook with it from now on.
        f.Platform.Session().Lock();
        EXPECT_EQ(f.Program.HookLink().HookThreadId, 0u);
        f.Program.Stop();
    }
}

TEST(Program, CloseCommandEndsTheLoopWithTheWindowOpen)
{
    TProgramFixture f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().Settings().SetdoMinOnClose(true);
    f.Program.MainWindow().OpenMain();
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] { f.Program.MainWindow().HandleIpcMessage({vdkipc::cdClose, false, {}}); });
    QTimer::singleShot(10000, &loop, [&] { loop.exit(2); }); // deadline
    EXPECT_EQ(loop.exec(), 0);
    f.Program.Stop();
}

} // namespace
