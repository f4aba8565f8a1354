// The program's answers to the desktop session, from the user's side over the
// fake desktop: a locked screen sees no keystroke, a removed drive takes its
// phrase file's writes or the whole program with it, the tray's remembered
// phrase is kept out of a program, the tray's new-phrase entry, the Help and
// Tools menus, and the idle clean-up of closed windows' typed text.
#include "app/ProgramWiring.h"
#include "core/Translator.h"

#include "controls/AppRestrictDlg.h"
#include "controls/ExMenuItem.h"
#include "controls/ExPopupMenu.h"
#include "controls/HelpButton.h"
#include "data/DataTypes.h"
#include "data/VdkPhrase.h"
#include "expansion/ExpansionEngine.h"
#include "expansion/KeyboardHookLink.h"
#include "platform/fake/FakePlatform.h"
#include "platform/fake/FakeLinkScheme.h"
#include "platform/fake/FakeShellLauncher.h"
#include "platform/KeyboardHook.h"
#include "shell/IpcChannel.h"
#include "shell/PhraseAppRules.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"
#include "tree/NewPhraseDesc.h"
#include "tree/PhraseEditor.h"

#include "ProgramFixture.h"
#include "TestSupport.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

using namespace vdk;

namespace {

struct TEventsProgram : TProgramOnTempFolders {
    // A program of its own behind the target window, so that application rules can name it.
    QProcess Target;
    TFakeShellLauncher Launcher;

    TEventsProgram()
    {
        Target.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        Target.waitForStarted(5000);
        auto& window = Platform.Windows().Windows[TFakePlatform::TargetWindow];
        window.pid = Target.processId();
        window.title = QStringLiteral("notes.txt - Editor");
    }
    ~TEventsProgram()
    {
        Target.kill();
        Target.waitForFinished(3000);
    }
    TVdkPhrase* AddPhrase(const QString& autotext, const QString& text)
    {
        auto* file = vdk::FileAt(Program.Library().MainFile());
        if (!file)
            file = vdk::FileAt(
                Program.Library().Add(vdkdt::File, QStringLiteral("Events test"), QString(), true));
        auto* phrase = static_cast<TVdkPhrase*>(file->RootFolder()->InsertNew(file->RootFolder()->LastChild(), vdkdt::Phrase, autotext, QString(), true));
        phrase->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
        phrase->SetPasteType(1);
        phrase->SetAutotext(autotext);
        return phrase;
    }
    // Types and tells whether the phrase came out.
    bool Expands(const QString& typed, const QString& phrase)
    {
        Platform.Sink().Events.clear();
        Platform.Type(typed);
        return vdktest::waitFor([&] { return Platform.Sink().TypedText().contains(phrase); },
                                std::chrono::milliseconds(700));
    }
    QAction* TrayItem(const char* name)
    {
        return Program.MainWindow().Tray()->TrayRightPopup()->findChild<QAction*>(QLatin1String(name));
    }
};

TEST(ProgramEvents, ALockedScreenSeesNoKeystroke)
{
    TEventsProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().hide();
    f.AddPhrase(QStringLiteral("brb"), QStringLiteral("be right back"));
    const int installs = f.Platform.Hook().Installs;

    struct Step {
        const char* what;
        bool lock;
        bool expands;
    } steps[] = {
        {"locked", true, false},
        {"unlocked again", false, true},
        {"locked a second time", true, false},
        {"and unlocked", false, true},
    };
    for (const Step& s : steps) {
        if (s.lock)
            f.Platform.Session().Lock();
        else
            f.Platform.Session().Unlock();
        EXPECT_EQ(f.Program.MainWindow().SessionLocked(), s.lock) << s.what;
        EXPECT_EQ(f.Program.HookLink().HookThreadId != 0, !s.lock) << s.what << ": the hook follows the lock";
        EXPECT_EQ(f.Expands(QStringLiteral("so brb "), QStringLiteral("be right back")), s.expands) << s.what;
        if (!s.expands) {
            EXPECT_TRUE(f.Platform.Sink().Events.isEmpty()) << s.what << ": nothing sent while locked";
        }
    }
    EXPECT_EQ(f.Platform.Hook().Installs, installs + 2) << "installed again at each unlock";
    f.Program.Stop();
}

// A drive holding a phrase file goes away: the file takes no writes until it
// is back; the drive of the program itself ends the program without a write.
TEST(ProgramEvents, ARemovedDriveKeepsItsFilesUnwrittenUntilItIsBack)
{
    TEventsProgram f;
    const QString usb = f.Dir.path() + QStringLiteral("/usb");
    QDir().mkpath(usb);
    f.Platform.Mounts().Points << usb;
    ASSERT_TRUE(f.Program.Start(f.Input));
    auto* file = vdk::FileAt(
        f.Program.Library().Add(vdkdt::File, QStringLiteral("On the stick"), QString(), true));
    ASSERT_EQ(file->SetLocation(usb + QStringLiteral("/stick.vkp"), vdkft::Local, true), 1);
    EXPECT_FALSE(file->BlockWrite()) << int(file->BlockReason());

    f.Platform.Mounts().Unmount(usb);
    EXPECT_TRUE(file->BlockWrite()) << "the file's drive is gone";
    EXPECT_FALSE(f.Program.MainWindow().DriveRemoved()) << "the program's own drive is still there";
    f.Platform.Mounts().Mount(usb);
    EXPECT_FALSE(file->BlockWrite()) << "back with its drive";

    const QString exeDrive = f.Dir.path() + QStringLiteral("/exe");
    f.Input.ExeMountPoint = exeDrive;
    f.Program.Stop();
}

TEST(ProgramEvents, RemovingTheProgramsDriveEndsItWithoutAWrite)
{
    TEventsProgram f;
    const QString exeDrive = f.Dir.path() + QStringLiteral("/exe");
    f.Input.ExeMountPoint = exeDrive;
    f.Platform.Mounts().Points << exeDrive;
    ASSERT_TRUE(f.Program.Start(f.Input));
    const QString config = f.Dir.path() + QStringLiteral("/data/config.xml");
    QFile::remove(config);
    f.Platform.Mounts().Unmount(exeDrive);
    EXPECT_TRUE(f.Program.MainWindow().DriveRemoved());
    f.Program.Stop();
    EXPECT_FALSE(QFile::exists(config)) << "closing wrote no configuration";
}

// The tray's remembered phrase (the one inserted last) is kept out of the
// program in front through the application restriction dialog, stored as an
// entry of its declined programs, and let in again from the same item.
TEST(ProgramEvents, TheRememberedPhraseIsKeptOutOfTheProgramInFront)
{
    TEventsProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().hide();
    TVdkPhrase* phrase = f.AddPhrase(QStringLiteral("brb"), QStringLiteral("be right back"));
    ASSERT_TRUE(f.Expands(QStringLiteral("brb "), QStringLiteral("be right back")));
    TVdkTray* tray = f.Program.MainWindow().Tray();
    ASSERT_NE(tray, nullptr);

    struct Row {
        const char* what;
        bool specificTitle, partial, everyProgram;
        const char* entry;
    } rows[] = {
        {"the program", false, false, false, "sleep"},
        {"the program's windows of that title", true, false, false, "sleep \"notes.txt - editor\""},
        {"a part of the title in every program", true, true, true, "\"*notes.txt - editor*\""},
    };
    for (const Row& r : rows) {
        tray->TrayRightPopupPopup();
        QAction* item = f.TrayItem("NoPhraseInAppMenu");
        ASSERT_TRUE(item->isVisible()) << r.what;
        EXPECT_FALSE(item->isChecked()) << r.what;
        EXPECT_TRUE(item->text().contains(QStringLiteral("brb"))) << qPrintable(item->text());
        TFakeDialogAnswer ok = TFakeDialogAnswer::Button(vdkdlg::mrOk);
        ok.Fill = [&](QDialog* dialog) {
            auto* d = static_cast<TAppRestrictDlg*>(dialog);
            d->show();
            (r.specificTitle ? d->TitleRadio : d->AllTitlesRadio)->setChecked(true);
            d->PartialCheck->setChecked(r.partial);
            d->NoAppCheck->setChecked(r.everyProgram);
            d->hide();
        };
        f.Dialogs.Script(ok);
        item->trigger();
        EXPECT_EQ(phrase->DeclinedApps(), QString::fromUtf8(r.entry)) << r.what;
        EXPECT_FALSE(f.Expands(QStringLiteral("brb "), QStringLiteral("be right back"))) << r.what;

        tray->TrayRightPopupPopup();
        EXPECT_TRUE(item->isChecked()) << r.what;
        item->trigger();
        EXPECT_TRUE(phrase->DeclinedApps().isEmpty()) << r.what;
        EXPECT_TRUE(f.Expands(QStringLiteral("brb "), QStringLiteral("be right back"))) << r.what << ": let in again";
    }

    // Cancelled, nothing is stored.
    tray->TrayRightPopupPopup();
    f.Dialogs.Script(TFakeDialogAnswer::Cancel());
    f.TrayItem("NoPhraseInAppMenu")->trigger();
    EXPECT_TRUE(phrase->DeclinedApps().isEmpty());
    f.Program.Stop();
}

// The phrase menu ends with the new-phrase entry: the clipboard's text
// becomes a phrase of the main phrase file, and the editor shows it.
TEST(ProgramEvents, TheTrayMenusNewPhraseEntryTakesTheClipboard)
{
    TEventsProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().hide();
    auto* file = vdk::FileAt(f.Program.Library().MainFile());
    ASSERT_NE(file, nullptr);
    const int before = file->RootFolder()->Count();
    f.Platform.Clipboard().Copy({{QStringLiteral("text/plain"), QByteArray("Kind regards,\nAnna")}});
    TVdkTray* tray = f.Program.MainWindow().Tray();
    TExPopupMenu* menu = tray->TrayPopup();
    QList<TCustomVdkData*> firstLevel;
    f.Program.Library().GetPopupFirstLevel(firstLevel);
    tray->ShowTrayPopupAt(10, 10, firstLevel);
    TExMenuItem* root = menu->Items();
    ASSERT_GE(root->StaticCount(), 1);
    TExMenuItem* entry = root->StaticItem(root->StaticCount() - 1);
    menu->Hide(1);
    ASSERT_TRUE(entry->OnClick);
    entry->OnClick(entry);
    ASSERT_EQ(file->RootFolder()->Count(), before + 1);
    auto* phrase = dynamic_cast<TVdkPhrase*>(file->RootFolder()->LastChild());
    ASSERT_NE(phrase, nullptr);
    EXPECT_EQ(phrase->Description(), QStringLiteral("Kind regards, Anna"));
    EXPECT_TRUE(f.Program.MainWindow().isVisible()) << "the editor opens on the new phrase";
    f.Program.Stop();
}

// The new-phrase hotkey: the program sends Ctrl+C to the window in front with
// the user's keyboard held back until the copy is answered, and lets it go in
// every case; what was selected becomes a phrase that expands at once.
TEST(ProgramEvents, TheNewPhraseHotkeyCopiesTheSelectionWithTheKeyboardHeldBack)
{
    TEventsProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Platform.Hook().Post(THookEvent::Ready);
    f.Program.MainWindow().hide();
    auto* file = vdk::FileAt(f.Program.Library().MainFile());
    ASSERT_NE(file, nullptr);
    constexpr quint16 kNewPhraseHotkey = 0x0C43; // Ctrl+Alt+C, the default
    const auto lastBlock = [&] {
        const auto blocks = f.Platform.Hook().Of(WM_BLOCKKEYBORD);
        return blocks.isEmpty() ? -1 : int(blocks.last().wParam);
    };

    struct TRow {
        const char* what;
        QByteArray selection; // empty: the target copies nothing
        bool made;
    } rows[] = {
        {"a selection", "Kind regards, Anna", true},
        {"nothing selected", QByteArray(), false},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.what);
        const int before = file->RootFolder()->Count();
        int blockAtCopy = -2;
        f.Platform.Sink().Events.clear();
        f.Platform.Sink().OnEvent = [&] {
            if (f.Platform.Sink().Events.last() != QStringLiteral("down 67 own"))
                return;
            blockAtCopy = lastBlock();
            if (!r.selection.isEmpty())
                f.Platform.Clipboard().Copy({{QStringLiteral("text/plain"), r.selection}});
        };
        TFakeDialogAnswer answer = TFakeDialogAnswer::Button(vdkdlg::mrOk);
        answer.Fill = [](QDialog* dialog) {
            if (auto* desc = qobject_cast<TNewPhraseDesc*>(dialog))
                desc->AbbrevEdit->setText(QStringLiteral("zkr"));
        };
        if (r.made)
            f.Dialogs.Script(answer);
        ASSERT_TRUE(f.Platform.SystemHotkeys().Registered.contains(kNewPhraseHotkey));
        f.Platform.SystemHotkeys().Press(kNewPhraseHotkey);
        EXPECT_TRUE(vdktest::waitFor([&] { return blockAtCopy != -2 && lastBlock() == 0; }))
            << qPrintable(f.Platform.Sink().Events.join(u','));
        f.Platform.Sink().OnEvent = nullptr;
        EXPECT_EQ(blockAtCopy, 1) << "the keyboard is held back while Ctrl+C goes out";
        ASSERT_EQ(file->RootFolder()->Count(), before + (r.made ? 1 : 0));
        if (!r.made)
            continue;
        auto* phrase = dynamic_cast<TVdkPhrase*>(file->RootFolder()->LastChild());
        ASSERT_NE(phrase, nullptr);
        EXPECT_EQ(phrase->Description(), QStringLiteral("Kind regards, Anna"));
        EXPECT_TRUE(f.Expands(QStringLiteral("zkr "), QStringLiteral("Kind regards, Anna")));
    }
    f.Program.Stop();
}

// Help buttons, the Help menu and "Show configuration file" hand their files
// to the desktop's opener.
TEST(ProgramEvents, HelpAndToolsMenusOpenTheManualAndTheConfiguration)
{
    TEventsProgram f;
    const QString manual = vdktest::sourceDir() + QStringLiteral("/docs/manual/");
    QDir().mkpath(f.Input.ExeFolder + QStringLiteral("manual"));
    for (const QString& name : QDir(manual).entryList(QDir::Files))
        QFile::copy(manual + name, f.Input.ExeFolder + QStringLiteral("manual/") + name);
    ASSERT_TRUE(f.Program.Start(f.Input));
    TvdkMWnd4& window = f.Program.MainWindow();
    window.OpenMain();
    ASSERT_NE(window.HelpMenu, nullptr);
    EXPECT_EQ(window.menuBar()->actions().constLast(), window.HelpMenu->menuAction()) << "Help closes the bar";

    // A counter variable shown in the editor: its topic is the variables'.
    auto* file = vdk::FileAt(f.Program.Library().Add(vdkdt::File, QStringLiteral("Help"), QString(), true));
    TCustomVdkData* counter = file->RootFolder()->InsertNew(nullptr, vdkdt::Variable, QStringLiteral("Count"), QString(), true);
    ASSERT_NE(counter, nullptr);
    ASSERT_NE(f.Program.PhraseEditor(), nullptr);
    QPushButton* helpBtn = window.OldFilePanel->findChild<QPushButton*>("HelpBtn");
    ASSERT_NE(helpBtn, nullptr);
    EXPECT_NE(window.OldFilePanel->findChild<QPushButton*>("ExpertBtn"), nullptr);
    const QString redirect = QStringLiteral("/run/VondraskellinTemp/help.html");
    struct Row {
        const char* what;
        std::function<void()> act;
        const char* opened;
        const char* topic; // the page and anchor the opened file leads to
    } rows[] = {
        {"Help > User manual with a phrase file shown", [&] {
             f.Program.PhraseEditor()->SelectItem(file->RootFolder());
             window.HelpMenu->findChild<QAction*>("HelpItem")->trigger();
         },
         "/run/VondraskellinTemp/help.html", "phrases.html#editor"},
        {"the editor's Help button with a counter shown", [&] {
             f.Program.PhraseEditor()->SelectItem(counter);
             helpBtn->click();
         },
         "/run/VondraskellinTemp/help.html", "phrases.html#variables"},
        {"a dialog's Help button", [] {
             THelpButton button;
             button.HelpKeyword = QStringLiteral("apps");
             button.click();
         },
         "/run/VondraskellinTemp/help.html", "abbreviations.html#apps"},
        {"Tools > Show configuration file", [&] {
             window.OkBtnAction(true); // the settings are written first
             window.ToolsMenu->findChild<QAction*>("ShowConfigItem")->trigger();
         },
         "/data/config.xml", ""},
    };
    for (const Row& r : rows) {
        f.Launcher.Calls.clear();
        r.act();
        ASSERT_EQ(f.Launcher.Calls.size(), 1) << r.what;
        EXPECT_EQ(QDir::cleanPath(f.Launcher.Calls[0].Program).toStdString(),
                  QDir::cleanPath(f.Dir.path() + QString::fromUtf8(r.opened)).toStdString())
            << r.what;
        if (*r.topic) {
            EXPECT_TRUE(f.Dir.read(redirect.mid(1)).contains(r.topic)) << r.what;
        }
    }
    // The support pages show once their addresses are configured.
    QAction* forum = window.HelpMenu->findChild<QAction*>("Supportforum1");
    QAction* phrases = window.HelpMenu->findChild<QAction*>("Downloadphrases1");
    ASSERT_TRUE(forum && phrases);
    EXPECT_FALSE(forum->isVisible());
    EXPECT_FALSE(phrases->isVisible());
    window.Settings().SetSupportForumUrl(QStringLiteral("https://forum.example.org/vdk"));
    window.Settings().SetPhraseDownloadUrl(QStringLiteral("https://example.org"));
    emit window.HelpMenu->aboutToShow();
    EXPECT_TRUE(forum->isVisible());
    EXPECT_TRUE(phrases->isVisible());
    f.Launcher.Calls.clear();
    forum->trigger();
    phrases->trigger();
    ASSERT_EQ(f.Launcher.Calls.size(), 2);
    EXPECT_EQ(f.Launcher.Calls[0].Program, QStringLiteral("https://forum.example.org/vdk"));
    EXPECT_TRUE(f.Launcher.Calls[1].Program.startsWith(QStringLiteral("https://example.org/docs9/")));
    EXPECT_TRUE(f.Launcher.Calls[1].Program.endsWith(QStringLiteral("/phrases.php")));
    window.OpenMain();
    f.Launcher.Calls.clear();
    window.hide();
    window.HelpMenu->findChild<QAction*>("HelpItem")->trigger();
    ASSERT_EQ(f.Launcher.Calls.size(), 1);
    EXPECT_TRUE(f.Launcher.Calls[0].Program.endsWith(QLatin1String("/exe/manual/index.html")))
        << "without the editor the manual opens at its start";
    EXPECT_FALSE(window.ToolsMenu->findChild<QAction*>("LogItem")->isVisible()) << "only in debug mode";
    EXPECT_FALSE(window.ToolsMenu->findChild<QAction*>("Test1")->isVisible()) << "only in hidden mode";

    // Tools > Options opens the options dialog, as the tray's menu does.
    QString shown;
    TFakeDialogAnswer options = TFakeDialogAnswer::Cancel();
    options.Fill = [&](QDialog* dialog) { shown = dialog->objectName(); };
    f.Dialogs.Script(options);
    QAction* settings = window.ToolsMenu->findChild<QAction*>("SettingsItem");
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    settings->trigger();
    EXPECT_EQ(shown, QStringLiteral("SettingsForm"));
    f.Program.Stop();
}

// Typed text of windows that were closed is dropped while the program idles.
TEST(ProgramEvents, ClosedWindowsLoseTheirTypedTextWhileIdle)
{
    TEventsProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().hide();
    constexpr TWindowId kOther = 0x5a00001;
    TFakeDesktopWindows::Window other;
    other.pid = f.Target.processId();
    f.Platform.Windows().Windows.insert(kOther, other);
    f.Platform.ActivateWindow(kOther);
    f.Platform.Type(QStringLiteral("draft"));
    f.Platform.ActivateWindow(TFakePlatform::TargetWindow);
    f.Platform.Type(QStringLiteral("note"));
    const auto records = [&] { return f.Program.Expansion().Mirror().WordRecs().size(); };
    ASSERT_TRUE(vdktest::waitFor([&] { return records() >= 2; }));
    f.Platform.Windows().Windows.remove(kOther);
    EXPECT_TRUE(vdktest::waitFor([&] { return records() == 1; }, std::chrono::seconds(3)));
    f.Program.Stop();
}

// A restart closes the program and main() starts it again once it has ended.
TEST(ProgramEvents, ARestartRequestClosesTheProgramForANewStart)
{
    TEventsProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    TvdkMWnd4& window = f.Program.MainWindow();
    EXPECT_FALSE(window.RestartRequested());
    window.RestartProgram();
    EXPECT_TRUE(window.RestartRequested());
    f.Program.Stop();
}

// A phrase file whose document cannot be read leaves its report in error.txt
// before the user is asked what becomes of the file.
TEST(ProgramEvents, AnUnreadablePhraseFileLeavesItsReportBeforeTheQuestion)
{
    TEventsProgram f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Dir.write("bad.xml", QByteArray("<?xml version=\"1.0\"?>\r\n<phrases>\r\n<folder><description>x</descr"));
    const int asked = int(f.Dialogs.Calls().size());
    auto* file = vdk::FileAt(
        f.Program.Library().Add(vdkdt::File, QStringLiteral("Damaged"), QString(), true));
    file->SetLocation(f.Dir.file("bad.xml"), vdkft::Local, true);
    const QByteArray report = f.Dir.read("data/error.txt");
    EXPECT_TRUE(report.startsWith("Error log: \r\n" + f.Program.MainWindow().GetProgramTitle().toUtf8())) << report.constData();
    EXPECT_TRUE(report.contains("\r\nSystem Version: "));
    EXPECT_EQ(int(f.Dialogs.Calls().size()), asked) << "nothing asked yet";
    f.Program.Stop();
}

// In debug mode the close offers the log for a bug report, in the desktop's
// mail composer, also when a later start asks with "-shutdown" over the
// command socket; a close asked for from outside (a signal, the session's
// end) asks nothing.
TEST(ProgramEvents, ClosingInDebugModeOffersTheLogForABugReport)
{
    enum TWay { ByTheUser, ByShutdownSwitch, ByCloseCommand, FromOutside, BySignal, BySessionEnd };
    const struct {
        const char* what;
        TWay way;
    } ways[] = {{"closed by the user", ByTheUser},
                {"-shutdown from a later start", ByShutdownSwitch},
                {"the close command", ByCloseCommand},
                {"from outside", FromOutside},
                {"a signal", BySignal},
                {"the session ends", BySessionEnd}};
    for (const auto& [what, way] : ways) {
        SCOPED_TRACE(what);
        const bool fromOutside = way == FromOutside || way == BySignal || way == BySessionEnd;
        TEventsProgram f;
        f.Input.Arguments = {QStringLiteral("-debug")};
        f.Input.CommandSocket = f.Dir.path() + QStringLiteral("/run/commands.sock");
        ASSERT_TRUE(f.Program.Start(f.Input));
        f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
        if (way == FromOutside)
            f.Program.MainWindow().CloseFromOutside();
        if (way == ByCloseCommand)
            f.Program.MainWindow().HandleIpcMessage({vdkipc::cdClose, false, {}});
        if (way == BySignal)
            f.Program.RequestStop();
        if (way == BySessionEnd) {
            f.Program.MainWindow().QueryEndSession();
            f.Program.RequestStop();
        }
        if (way == ByShutdownSwitch) {
            // As a second start sends it, answered on the program's own loop.
            std::atomic<bool> done{false};
            vdkipc::TSendResult result = vdkipc::TSendResult::Failed;
            std::thread second([&] {
                result = vdkipc::StopInstance(f.Input.CommandSocket, 5000, 5000);
                done = true;
            });
            vdktest::waitFor([&] { return done.load(); });
            second.join();
            EXPECT_EQ(result, vdkipc::TSendResult::Handled);
            EXPECT_TRUE(f.Program.StopRequested());
        }
        f.Program.Stop();
        const auto asked = std::count_if(f.Dialogs.Calls().cbegin(), f.Dialogs.Calls().cend(), [](const TFakeDialogCall& c) {
            return c.Text == Translator().TranslateStr(2665);
        });
        const auto mail = std::find_if(f.Launcher.Calls.cbegin(), f.Launcher.Calls.cend(),
                                       [](const auto& c) { return c.Program == QStringLiteral("xdg-email"); });
        if (fromOutside) {
            EXPECT_EQ(asked, 0);
            EXPECT_EQ(mail, f.Launcher.Calls.cend());
            continue;
        }
        EXPECT_EQ(asked, 1);
        // A normal close: the question must not say the program failed.
        EXPECT_FALSE(Translator().TranslateStr(2665).contains(QStringLiteral("unexpected"), Qt::CaseInsensitive));
        ASSERT_NE(mail, f.Launcher.Calls.cend());
        const qsizetype attach = mail->Args.indexOf(QStringLiteral("--attach"));
        ASSERT_GE(attach, 0) << qPrintable(mail->Args.join(u' '));
        EXPECT_TRUE(QFileInfo(mail->Args.value(attach + 1)).isFile());
        EXPECT_TRUE(mail->Args.contains(Translator().TranslateStr(2666)));
    }
}

// The first start tells the desktop that vdk:// links open the program; a
// handler the user chose meanwhile is left alone.
TEST(ProgramEvents, TheFirstStartRegistersTheLinkSchemeOnce)
{
    vdk::TFakeLinkSchemes schemes;
    for (const char* chosen : {"", "other-browser-helper.desktop"}) {
        SCOPED_TRACE(*chosen ? "a handler chosen" : "none yet");
        schemes.Handlers.clear();
        schemes.Registrations = 0;
        if (*chosen)
            schemes.Handlers[QStringLiteral("vdk")] = QString::fromLatin1(chosen);
        TEventsProgram f;
        f.Input.LinkSchemes = &schemes;
        ASSERT_TRUE(f.Program.Start(f.Input));
        f.Program.Stop(); // waits for the desktop's tools
        EXPECT_EQ(schemes.Registrations, *chosen ? 0 : 1);
        EXPECT_EQ(schemes.Handlers.value(QStringLiteral("vdk")).isEmpty(), false);
    }
}

// Started with "-hidden" and "-debug", the Tools menu offers the scrambler
// check and the log; the check gives back what went in.
TEST(ProgramEvents, HiddenAndDebugModesShowTheirToolsItems)
{
    TEventsProgram f;
    f.Input.Arguments = {QStringLiteral("-hidden"), QStringLiteral("-debug")};
    ASSERT_TRUE(f.Program.Start(f.Input));
    TvdkMWnd4& window = f.Program.MainWindow();
    window.OpenMain();
    EXPECT_TRUE(window.ToolsMenu->findChild<QAction*>("LogItem")->isVisible());
    QAction* test = window.ToolsMenu->findChild<QAction*>("Test1");
    ASSERT_TRUE(test->isVisible());
    f.Dialogs.Script(TFakeDialogAnswer::Ok(QStringLiteral("Grüße 42")));
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrOk));
    test->trigger();
    ASSERT_GE(f.Dialogs.Calls().size(), 2);
    const TFakeDialogCall& shown = f.Dialogs.Calls().constLast();
    EXPECT_EQ(shown.Kind, QStringLiteral("MessageBox"));
    EXPECT_EQ(shown.Text, QStringLiteral("Original: Grüße 42\nDecrypted: Grüße 42"));
    f.Program.Stop();
}

} // namespace
