// Auto-learn in the program over the fake desktop: sentences the user types
// are learned and their rest is offered at the caret; the dictionary outlives
// the run; nothing typed into a password field or a declined program is
// learned; the statistics window opens from the program.
#include "app/AutoLearnWiring.h"
#include "app/PopupWiring.h"
#include "app/ProgramWiring.h"

#include "autolearn/AutoLearnEngine.h"
#include "autolearn/AutoLearnTool.h"
#include "autolearn/LearnDlg.h"
#include "autolearn/StatsForm.h"
#include "importexport/ImportWizard.h"
#include "tree/PhraseEditor.h"
#include "controls/FakeDialogService.h"
#include "controls/VdkDialogs.h"
#include "core/Translator.h"
#include "core/VirtualKeys.h"
#include "expansion/CursorPopup.h"
#include "expansion/ExpansionEngine.h"
#include "expansion/KeyboardHookLink.h"
#include "platform/CaretLocation.h"
#include "platform/fake/FakePlatform.h"
#include "shell/Settings.h"
#include "shell/SettingsCommands.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"
#include "shell/VdkMWnd4.h"

#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace vdk;

namespace {

const QString kSentence = QStringLiteral("The quick brown fox jumps over the lazy dog.");

struct TPasswordCaret : TCaretSource {
    bool Password = false;
    bool CaretOf(TWindowId, TRect&) override { return false; }
    bool FocusIsPassword() override { return Password; }
};

struct TLearningProgram : TProgramOnTempFolders {
    TPasswordCaret Caret;
    TLearningProgram() { Platform.Caret = &Caret; }
    TAutoLearnEngine& Engine() { return Program.AutoLearn()->Engine(); }
    // Types the sentence and Enter; the hook's reports are handled before it returns.
    void TypeSentence(const QString& sentence)
    {
        Platform.Type(sentence + u'\r');
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace

TEST(AutoLearnProgram, ASentenceTypedThreeTimesIsOfferedAfterItsFirstWordAndKeptForTheNextRun)
{
    TLearningProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    ASSERT_NE(f.Program.AutoLearn(), nullptr);
    for (int i = 0; i < 3; ++i)
        f.TypeSentence(kSentence);
    ASSERT_TRUE(vdktest::waitFor([&] { return f.Engine().FindWord("dog.") != nullptr; }));
    EXPECT_EQ(f.Engine().FindWord("quick ")->Count, 3);

    TCursorPopup& popup = f.Program.Popups().CursorPopup();
    f.Platform.Sink().Events.clear();  // the Enters given back to the target
    f.Platform.Type(QStringLiteral("The "));
    ASSERT_TRUE(vdktest::waitFor([&] { return popup.Visible(); }));
    // The popup's execute key: the popup holds the keyboard, so the target never gets it.
    f.Platform.Hook().Post(THookEvent::KeyEvent(true, VK_TAB));
    f.Platform.Hook().Post(THookEvent::KeyEvent(false, VK_TAB));
    ASSERT_TRUE(vdktest::waitFor([&] { return !f.Platform.Sink().TypedText().isEmpty() && !popup.Visible(); }));
    EXPECT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText() == kSentence.mid(4); }))
        << qPrintable(f.Platform.Sink().Events.join(u','));
    const QString dictionary = f.Engine().Dictionary();
    EXPECT_TRUE(dictionary.startsWith(f.Dir.path())) << qPrintable(dictionary);
    f.Program.Stop();
    ASSERT_TRUE(QFile::exists(dictionary));

    TAutoLearnEngine again;
    again.LoadFromFile(dictionary, false);
    EXPECT_NE(again.FindWord("lazy "), nullptr);
}

// Letters typed on while the offer stays open are the start of the word it
// completes: they are taken back once, never left in front of it.
TEST(AutoLearnProgram, LettersTypedAtAnOfferAreReplacedByTheChosenSentence)
{
    TLearningProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    ASSERT_NE(f.Program.AutoLearn(), nullptr);
    for (int i = 0; i < 3; ++i)
        f.TypeSentence(kSentence);
    ASSERT_TRUE(vdktest::waitFor([&] { return f.Engine().FindWord("dog.") != nullptr; }));
    TCursorPopup& popup = f.Program.Popups().CursorPopup();
    const struct {
        const char* typedOn;
        int backspaces;
    } cases[] = {{"", 0}, {"q", 1}, {"qu", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typedOn);
        f.TypeSentence(QString());
        f.Platform.Sink().Events.clear();
        f.Platform.Type(QStringLiteral("The "));
        ASSERT_TRUE(vdktest::waitFor([&] { return popup.Visible(); }));
        f.Platform.Type(QString::fromLatin1(c.typedOn));
        ASSERT_TRUE(popup.Visible());
        f.Platform.Hook().Post(THookEvent::KeyEvent(true, VK_TAB));
        f.Platform.Hook().Post(THookEvent::KeyEvent(false, VK_TAB));
        ASSERT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText().endsWith(u'.'); }))
            << qPrintable(f.Platform.Sink().Events.join(u','));
        const QStringList events = f.Platform.Sink().Events;
        const QRegularExpression backspace(QStringLiteral("^down %1( |$)").arg(VK_BACK));
        EXPECT_EQ(events.filter(backspace).size(), c.backspaces) << qPrintable(events.join(u','));
        EXPECT_EQ(f.Platform.Sink().TypedText(), kSentence.mid(4));
    }
}

TEST(AutoLearnProgram, NothingIsLearnedInPasswordFieldsOrDeclinedPrograms)
{
    const struct {
        const char* name;
        bool password;
        QString declined;
        bool learned;
    } rows[] = {
        {"ordinary field", false, "", true},
        {"password field", true, "", false},
        {"declined program", false, QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(getppid())))
                                        .fileName().toLower(), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TLearningProgram f;
        f.Caret.Password = row.password;
        // The window in front belongs to the process that started the test, so it has a program name.
        f.Platform.Windows().Windows[TFakePlatform::TargetWindow].pid = getppid();
        ASSERT_TRUE(f.Program.Start(f.Input));
        f.Program.MainWindow().Settings().SetAutolearnDeclinedApps(row.declined);
        f.TypeSentence(QStringLiteral("My secret words are never kept here."));
        EXPECT_EQ(f.Engine().FindWord("secret ") != nullptr, row.learned);
        f.Program.Stop();
    }
}

// Whoever can read the dictionary must not read a protected file's phrases in it.
TEST(AutoLearnProgram, PhrasesOfAPasswordProtectedFileAreNeverLearned)
{
    const struct {
        const char* name;
        QString password;
        bool learned;
    } rows[] = {
        {"open file", QString(), true},
        {"protected file", QStringLiteral("s3cret"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TLearningProgram f;
        ASSERT_TRUE(f.Program.Start(f.Input));
        auto* file = vdk::FileAt(
            f.Program.Library().Add(vdkdt::File, QStringLiteral("Accounts"), QString(), true));
        file->SetLocation(f.Dir.file(QStringLiteral("accounts.vkp")), vdkft::Local, true);
        auto* phrase = static_cast<TVdkPhrase*>(file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, "acc", QString(), true));
        phrase->SetDataStream(QStringLiteral("Quarterly ledger balances attached herewith."), QString(), QString(),
                              nullptr, nullptr, QString(), QString());
        phrase->SetPasteType(1);
        phrase->SetAutotext(QStringLiteral("acc"));
        if (!row.password.isEmpty()) {
            ASSERT_TRUE(file->Password().Change(row.password, true, false));
        }
        f.Platform.Type(QStringLiteral("acc "));
        ASSERT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText().contains("herewith."); }));
        f.TypeSentence(QStringLiteral(" The whole team sends its thanks."));
        // The typed words are learned either way: the learning itself ran.
        ASSERT_TRUE(vdktest::waitFor([&] { return f.Engine().FindWord("team ") != nullptr; }));
        EXPECT_EQ(f.Engine().FindWord("ledger ") != nullptr, row.learned);
        f.Program.Stop();
    }
}

TEST(AutoLearnProgram, InsertedPhrasesCountInTheStatisticsWhichTheWindowShows)
{
    TLearningProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    TVdkSettings& settings = f.Program.MainWindow().Settings();
    ASSERT_TRUE(settings.DoStatistics());
    auto* file = vdk::FileAt(
        f.Program.Library().Add(vdkdt::File, QStringLiteral("Statistics"), QString(), true));
    auto* phrase = static_cast<TVdkPhrase*>(file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, "brb", QString(), true));
    phrase->SetDataStream(QStringLiteral("be right back"), QString(), QString(), nullptr, nullptr, QString(), QString());
    phrase->SetPasteType(1);
    phrase->SetAutotext(QStringLiteral("brb"));
    const int phrasesBefore = settings.totalPhrases(), charsBefore = settings.totalChars();
    f.Platform.Type(QStringLiteral("brb "));
    ASSERT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText().endsWith("be right back "); }));
    EXPECT_TRUE(vdktest::waitFor([&] { return settings.totalPhrases() == phrasesBefore + 1; }));
    EXPECT_GE(settings.totalChars(), charsBefore + 13);
    EXPECT_EQ(settings.todayPhrases(), settings.totalPhrases());


    // The savings show in the status bar from the first phrase on, and a click
    // on them opens the statistics.
    TCustomVdkData* folder = file->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("Letters"), QString(), true);
    ASSERT_NE(folder, nullptr);
    f.Program.MainWindow().OpenMain();
    ASSERT_NE(f.Program.PhraseEditor(), nullptr);
    f.Program.PhraseEditor()->SelectItem(folder);
    f.Program.MainWindow().UpdateStatusBar();
    QLabel* status = f.Program.MainWindow().StatusLbl;
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->text().contains(Translator().TranslateStr(9).section(QLatin1Char(':'), 0, 0)))
        << qPrintable(status->text());
    TFakeDialogAnswer answer = TFakeDialogAnswer::Ok();
    bool shown = false;
    answer.Fill = [&](QDialog* dialog) { shown = dialog->objectName() == "StatsForm"; };
    f.Dialogs.Script(answer);
    QTest::mouseClick(status, Qt::LeftButton);
    EXPECT_TRUE(shown);

    // Tools > Statistics opens them too, and is there while statistics are counted.
    QMenu* tools = f.Program.MainWindow().ToolsMenu;
    ASSERT_NE(tools, nullptr);
    auto* statsAct = tools->findChild<QAction*>(QStringLiteral("StatsAct"));
    ASSERT_NE(statsAct, nullptr);
    emit tools->aboutToShow();
    EXPECT_TRUE(statsAct->isVisible());
    shown = false;
    f.Dialogs.Script(answer);
    statsAct->trigger();
    EXPECT_TRUE(shown);
    f.Program.MainWindow().Settings().SetDoStatistics(false);
    emit tools->aboutToShow();
    EXPECT_FALSE(statsAct->isVisible());
    f.Program.Stop();
}

// The options' Learn button with the clipboard as source: the user confirms
// the listed sentences, which are learned and saved.
TEST(AutoLearnProgram, SentencesFromTheClipboardAreLearnedAfterConfirmation)
{
    TLearningProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Platform.Clipboard().Write({{QStringLiteral("text/plain"),
                                   QByteArrayLiteral("Please find the report attached. Please find the report attached. "
                                                     "Kind regards from the whole team.")}});
    QStringList listed;
    TFakeDialogAnswer answer = TFakeDialogAnswer::Ok();
    answer.Fill = [&](QDialog* dialog) {
        if (auto* learn = dynamic_cast<vdk::TLearnDlg*>(dialog))
            for (const vdk::TCollectedSentence& s : learn->Chosen())
                listed << s.Text;
    };
    f.Dialogs.Script(answer);
    f.Program.SettingsCommands().LearnSource(3);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Please find the report attached."),
                                   QStringLiteral("Kind regards from the whole team.")}));
    ASSERT_NE(f.Engine().FindWord(QStringLiteral("report ")), nullptr);
    EXPECT_NE(f.Engine().FindWord(QStringLiteral("team.")), nullptr);
    EXPECT_TRUE(QFileInfo::exists(f.Engine().Dictionary()));
    EXPECT_FALSE(f.Program.HookLink().IsDisabled());  // expansion is back on
}

// The sentence delimiters the options set end the sentences typed, the words
// learned and the sentences split from a text, at once.
TEST(AutoLearnProgram, ChangedSentenceDelimitersReachTypingAndBulkLearning)
{
    TLearningProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().Settings().SetSentenceDelimiters(QStringLiteral("|#13"));
    for (int i = 0; i < 3; ++i)
        f.TypeSentence(QStringLiteral("Green apples taste|"));
    ASSERT_TRUE(vdktest::waitFor([&] { return f.Engine().FindWord("taste|") != nullptr; }));
    EXPECT_EQ(f.Engine().FindWord("apples ")->Count, 3);

    f.Platform.Clipboard().Write({{QStringLiteral("text/plain"),
                                   QByteArrayLiteral("Please keep this one| And this one too, please| no. end")}});
    QStringList listed;
    TFakeDialogAnswer answer = TFakeDialogAnswer::Ok();
    answer.Fill = [&](QDialog* dialog) {
        if (auto* learn = dynamic_cast<vdk::TLearnDlg*>(dialog))
            for (const vdk::TCollectedSentence& s : learn->Chosen())
                listed << s.Text;
    };
    f.Dialogs.Script(answer);
    f.Program.SettingsCommands().LearnSource(3);
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Please keep this one|"), QStringLiteral("And this one too, please|")}));
}

// A phrase's dictionary directive switches the dictionary, but never takes
// over a file that is not one.
TEST(AutoLearnProgram, TheDictionaryDirectiveSwitchesOnlyToDictionaries)
{
    TLearningProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    const QString configured = f.Engine().Dictionary();
    const QString notes = f.Dir.file(QStringLiteral("notes.txt"));
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("my own notes");
    file.close();
    const auto run = [&](const QString& text) { f.Program.Expansion().Macros().Collect(text); };
    run(QStringLiteral("{#dictionary ") + notes + u'}');
    EXPECT_EQ(f.Engine().Dictionary(), configured);
    const QString legal = f.Dir.file(QStringLiteral("legal.wdq"));
    run(QStringLiteral("{#dictionary ") + legal + QStringLiteral(" -readonly}"));
    EXPECT_EQ(f.Engine().Dictionary(), legal);
    EXPECT_TRUE(f.Engine().IsReadOnly);
    QFile check(notes);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("my own notes"));
}

// Learning from sent mail reads the Sent folder the options name: what the
// user wrote is offered, quotes and signatures are not; without a readable
// folder the user is told so and nothing is asked or learned.
TEST(AutoLearnProgram, SentMailIsLearnedFromTheNamedFolderOrItsAbsenceIsReported)
{
    const QString wrote = QStringLiteral("Please send me the quarterly figures today.");
    const auto mail = [&](const char* date) {
        return QByteArray("From: me@example.org\nDate: ") + date + "\nSubject: Figures\n\n" + wrote.toUtf8()
            + "\nOn Monday, Ann wrote:\n> Please check the old numbers again.\n-- \nMe Myself\n";
    };
    const struct {
        const char* name;
        bool folder;
        bool learned;
    } rows[] = {
        {"no folder named", false, false},
        {"a Maildir folder", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TLearningProgram f;
        ASSERT_TRUE(f.Program.Start(f.Input));
        QString folder;
        if (row.folder) {
            folder = f.Dir.file(QStringLiteral("Sent"));
            ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/cur")));
            const QString today = QDateTime::currentDateTime().toString(Qt::RFC2822Date);
            for (int i = 0; i < 2; ++i) {
                QFile file(folder + QStringLiteral("/cur/%1.mail").arg(i));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(mail(today.toLatin1().constData()));
            }
            // Older than the 30 days the user answers: left out.
            QFile old(folder + QStringLiteral("/cur/old.mail"));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("From: me@example.org\nDate: "
                      + QDateTime::currentDateTime().addDays(-60).toString(Qt::RFC2822Date).toLatin1()
                      + "\nSubject: Old\n\nThe old plans are not wanted any more.\n");
        }
        f.Program.MainWindow().Settings().SetSentMailFolder(folder);
        QStringList listed;
        TFakeDialogAnswer learn = TFakeDialogAnswer::Ok();
        learn.Fill = [&](QDialog* dialog) {
            if (auto* d = dynamic_cast<vdk::TLearnDlg*>(dialog))
                for (const vdk::TCollectedSentence& s : d->Chosen())
                    listed << s.Text;
        };
        if (row.folder)
            f.Dialogs.Script(TFakeDialogAnswer::Choice(30));
        f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK));
        f.Dialogs.Script(learn);
        f.Program.SettingsCommands().LearnSource(0);
        ASSERT_FALSE(f.Dialogs.Calls().isEmpty());
        const TFakeDialogCall& first = f.Dialogs.Calls().front();
        if (row.learned) {
            ASSERT_GE(f.Dialogs.Calls().size(), 2);
            EXPECT_EQ(f.Dialogs.Calls().at(1).Text, Translator().TranslateStr(885));
            EXPECT_EQ(listed, QStringList{wrote});
            EXPECT_NE(f.Engine().FindWord(QStringLiteral("quarterly ")), nullptr);
        } else {
            EXPECT_EQ(first.Text, Translator().TranslateStr(5444));
            EXPECT_EQ(f.Dialogs.Calls().size(), 1);
        }
        EXPECT_EQ(f.Engine().FindWord(QStringLiteral("numbers ")), nullptr) << "quoted text is not learned";
        f.Program.Stop();
    }
}

namespace {

QWidget* TopLevel(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name))
            return w;
    return nullptr;
}

} // namespace

// Started with the expert windows, they stand in for the main window while it
// is in the tray; a monitor the user closed is switched off when the main
// window comes back. The toolbar counts the suggestion popups let pass.
TEST(AutoLearnProgram, TheExpertWindowsFollowTheMainWindowAndTheToolbarCountsDeclinedPopups)
{
    TLearningProgram f;
    f.Input.Arguments = {QStringLiteral("-altoolbar"), QStringLiteral("-automon")};
    ASSERT_TRUE(f.Program.Start(f.Input));
    auto* toolbar = dynamic_cast<vdk::TAutoLearnTool*>(TopLevel("AutoLearnTool"));
    ASSERT_NE(toolbar, nullptr);
    ASSERT_NE(TopLevel("AutoMon"), nullptr);
    TvdkMWnd4& main = f.Program.MainWindow();
    EXPECT_EQ(toolbar->isVisible(), !main.isVisible());
    EXPECT_EQ(TopLevel("AutoMon")->isVisible(), !main.isVisible());

    main.OpenMain();
    EXPECT_FALSE(toolbar->isVisible());
    EXPECT_FALSE(TopLevel("AutoMon")->isVisible());
    main.hide();
    EXPECT_TRUE(toolbar->isVisible());
    EXPECT_TRUE(TopLevel("AutoMon")->isVisible());
    TopLevel("AutoMon")->close();
    main.OpenMain();
    EXPECT_FALSE(main.Settings().doMonitor());
    EXPECT_EQ(TopLevel("AutoMon"), nullptr);
    main.hide();

    for (int i = 0; i < 3; ++i)
        f.TypeSentence(kSentence);
    TCursorPopup& popup = f.Program.Popups().CursorPopup();
    // Every popup of suggestions counts one up, every accepted suggestion one down.
    const int before = toolbar->DecLbl->text().toInt();
    f.Platform.Type(QStringLiteral("The "));
    ASSERT_TRUE(vdktest::waitFor([&] { return popup.Visible(); }));
    EXPECT_EQ(toolbar->DecLbl->text().toInt(), before + 1);
    f.Platform.Hook().Post(THookEvent::KeyEvent(true, VK_TAB));
    f.Platform.Hook().Post(THookEvent::KeyEvent(false, VK_TAB));
    EXPECT_TRUE(vdktest::waitFor([&] { return toolbar->DecLbl->text().toInt() == before; }))
        << qPrintable(toolbar->DecLbl->text());
    f.Program.Stop();
}

// The import wizard with sent mail as the only thing found: choosing it
// learns from the mail and ends the wizard.
TEST(AutoLearnProgram, TheImportWizardLearnsFromSentMail)
{
    TLearningProgram f;
    const QByteArray oldPrefix = qgetenv("WINEPREFIX");
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", f.Dir.path().toUtf8());  // nothing of the machine's own user is found
    qputenv("WINEPREFIX", f.Dir.file(QStringLiteral("wine")).toUtf8());
    ASSERT_TRUE(f.Program.Start(f.Input));
    const QString folder = f.Dir.file(QStringLiteral("Sent"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/new")));
    for (int i = 0; i < 2; ++i) {
        QFile file(folder + QStringLiteral("/new/%1.mail").arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("From: me@example.org\nSubject: Plans\n\nWe meet at the station at nine tomorrow.\n");
    }
    f.Program.MainWindow().Settings().SetSentMailFolder(folder);
    f.Program.MainWindow().OpenMain();
    TPhraseEditor* editor = f.Program.PhraseEditor();
    ASSERT_NE(editor, nullptr);
    auto* menu = editor->FileMenu->findChild<QMenu*>(QStringLiteral("ImportMenu"));
    ASSERT_NE(menu, nullptr);
    QAction* wizardAction = menu->findChild<QAction*>(QStringLiteral("ImpWizAct"));
    ASSERT_NE(wizardAction, nullptr);

    TFakeDialogAnswer run = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    run.Fill = [](QDialog* dialog) {
        auto* w = dynamic_cast<TImportWizard*>(dialog);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->OLCheck->isEnabled());
        EXPECT_TRUE(w->OLCheck->isChecked());
        w->NextPage();
        w->NextPage();
        EXPECT_TRUE(w->FinishedOK());
        EXPECT_EQ(w->Page(), 3);
    };
    f.Dialogs.Script(run);
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK));  // read the sent mail?
    f.Dialogs.Script(TFakeDialogAnswer::Ok());                   // the sentences found
    wizardAction->trigger();
    qputenv("WINEPREFIX", oldPrefix);
    qputenv("HOME", oldHome);
    const TALWord* word = f.Engine().FindWord(QStringLiteral("station "));
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(word->Count, 2) << "weighed by its usage";
    f.Program.Stop();
}

// The part keys chosen in the options reach the cursor popup at once, not at
// the next change of some other popup setting.
TEST(AutoLearnProgram, ThePartKeysReachTheCursorPopupAtOnce)
{
    TLearningProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    TVdkSettings& settings = f.Program.MainWindow().Settings();
    const TCursorPopupSettings& popup = f.Program.Popups().CursorPopup().Settings;
    settings.SetPartExecKey(0x2070);
    EXPECT_EQ(popup.PartExecKey, TExShortcut(0x2070));
    settings.SetBigPartExecKey(0x2071);
    EXPECT_EQ(popup.BigPartExecKey, TExShortcut(0x2071));
    f.Program.Stop();
}

// The commands of a suggestion's own menu in the running program.
TEST(AutoLearnProgram, TheSuggestionMenuCommandsChangeOnlyWhatTheyName)
{
    using TCommand = vdk::TCursorPopup::TSuggestionCommand;
    TLearningProgram f;
    f.Platform.Windows().Windows[TFakePlatform::TargetWindow].pid = getppid();
    ASSERT_TRUE(f.Program.Start(f.Input));
    TVdkSettings& settings = f.Program.MainWindow().Settings();
    settings.SetDeclinedGlobalApps(QStringLiteral("other"));
    vdk::TCursorPopup& popup = f.Program.Popups().CursorPopup();
    ASSERT_TRUE(popup.OnSuggestionCommand);
    for (int i = 0; i < 3; ++i)
        f.TypeSentence(kSentence);

    // A single word the user keeps (No) is blocked as a suggestion, in the settings too.
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDNO));
    popup.OnSuggestionCommand(TCommand::Remove, QStringLiteral("lazy "));
    ASSERT_EQ(f.Dialogs.Calls().size(), 1);
    EXPECT_TRUE(settings.GetAutoLearnBlockLists().contains(qMakePair(QStringLiteral("lazy"), 1)));
    EXPECT_TRUE(f.Engine().IsSingleBlocked(QStringLiteral("lazy")));

    // No more suggestions here: the program joins the auto-learn list only, and
    // phrases still expand there.
    popup.OnSuggestionCommand(TCommand::NoMoreInApp, QStringLiteral("quick brown fox "));
    const QString program =
        QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(getppid()))).fileName().toLower();
    EXPECT_TRUE(settings.AutolearnDeclinedApps().contains(program)) << qPrintable(settings.AutolearnDeclinedApps());
    EXPECT_EQ(settings.DeclinedGlobalApps(), QStringLiteral("other"));

    EXPECT_TRUE(f.Engine().Active);
    popup.OnSuggestionCommand(TCommand::TurnOff, QStringLiteral("quick brown fox "));
    EXPECT_FALSE(settings.AutoLearnActive());
    EXPECT_FALSE(f.Engine().Active);
    f.Program.Stop();
}

// The dictionary is read on a worker while the program starts: the start
// does not wait for it, and a sentence typed at once is learned on top of
// the words the file held, none of them lost and nothing learned twice.
TEST(AutoLearnProgram, TheDictionaryLoadsBesideTheStartAndTypingMeanwhileIsKept)
{
    TLearningProgram f;
    const QString path = f.Dir.path() + QStringLiteral("/docs/mine.wdq");
    {
        TAutoLearnEngine earlier;
        earlier.LoadFromFile(path, false);
        const auto learn = [&](const QStringList& words) {
            for (const QString& w : words)
                earlier.LearnWord(w, 1);
            earlier.LearnBuffer(1, true);
            earlier.ClearLastWords();
        };
        for (int i = 0; i < 2; ++i)
            learn({QStringLiteral("quick "), QStringLiteral("brown "), QStringLiteral("fox.")});
        learn({QStringLiteral("zebra "), QStringLiteral("crossing.")});
        earlier.SaveToFile();
        TAutoLearnEngine probe;
        probe.LoadFromFile(path, false);
        ASSERT_NE(probe.FindWord("zebra "), nullptr);
        ASSERT_NE(probe.FindWord("quick "), nullptr);
        ASSERT_EQ(probe.FindWord("quick ")->Count, probe.FindWord("zebra ")->Count + 1);
    }
    f.Input.Arguments << QStringLiteral("-dictionary=") + path;
    ASSERT_TRUE(f.Program.Start(f.Input));
    ASSERT_NE(f.Program.AutoLearn(), nullptr);
    EXPECT_TRUE(f.Program.AutoLearn()->DictionaryPending()) << "the start went on without waiting for the file";
    f.TypeSentence(kSentence);
    ASSERT_TRUE(vdktest::waitFor([&] { return !f.Program.AutoLearn()->DictionaryPending(); }));
    TAutoLearnEngine& engine = f.Engine();
    EXPECT_EQ(engine.Dictionary(), path);
    ASSERT_NE(engine.FindWord("zebra "), nullptr) << "a word only the file held";
    ASSERT_NE(engine.FindWord("quick "), nullptr);
    EXPECT_EQ(engine.FindWord("quick ")->Count, engine.FindWord("zebra ")->Count + 2)
        << "one more than zebra in the file, and one more typed";
    ASSERT_NE(engine.FindWord("lazy "), nullptr) << "typed while the file was read";
    EXPECT_EQ(engine.FindWord("lazy ")->Count, 1);
    f.Program.Stop();
}

// "Edit word list" shows on the auto-learn page when the program was started
// with "-editdictionary", and opens the word-list editor; otherwise it is not there.
TEST(AutoLearnProgram, TheWordListEditorIsReachedWithItsSwitch)
{
    for (const bool withSwitch : {false, true}) {
        TLearningProgram f;
        if (withSwitch)
            f.Input.Arguments = QStringList{QStringLiteral("-editdictionary")};
        ASSERT_TRUE(f.Program.Start(f.Input));
        bool shown = false;
        QStringList opened;
        TFakeDialogAnswer options = TFakeDialogAnswer::Cancel();
        options.Fill = [&](QDialog* dialog) {
            auto* button = dialog->findChild<QPushButton*>(QStringLiteral("RemwordsBtn"));
            ASSERT_NE(button, nullptr);
            shown = !button->isHidden();
            if (shown && button->isEnabled())
                button->click();
        };
        f.Dialogs.Script(options);
        if (withSwitch) {
            TFakeDialogAnswer words = TFakeDialogAnswer::Cancel();
            words.Fill = [&](QDialog* dialog) { opened << dialog->objectName(); };
            f.Dialogs.Script(words);
        }
        f.Program.SettingsCommands().SettingsActExecute();
        EXPECT_EQ(shown, withSwitch);
        EXPECT_EQ(opened, withSwitch ? QStringList{QStringLiteral("RemWordsDlg")} : QStringList()) << withSwitch;
        f.Program.Stop();
    }
}
