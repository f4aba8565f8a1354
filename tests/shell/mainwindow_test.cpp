/*
 * Drives the program's shell with command strings, forwarded messages, start switches and button
 * actions, and compares what it asks of its surroundings. Fake hosts write each request as a line
 * into a list, so a test checks the order of events as well as their content. Window tests build a
 * fixture with temporary folders and its own logger, then a window on it, and call FormCreate
 * before using the window. Many clear the list after that, to leave the start's own calls out of
 * the comparison.
 */
#include "core/Versions.h"
#include "shell/SettingsCommands.h"
#include "shell/FakeMainWindowHost.h"
#include "shell/ShellCommands.h"
#include "shell/VdkMWnd4.h"
#include "shell/fake/FakeSettingsCommandsHost.h"
#include "shell/fake/FakeShellCommandWindow.h"
#include "shell/fake/FakeShellHost.h"

#include "TestSupport.h"
#include "controls/FakeDialogService.h"
#include "core/Exception.h"
#include "core/Logger.h"
#include "core/Translator.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <functional>

namespace {

// Commands over a fake host and window writing into one list.
struct TRecorder {
    // Host comes first because Calls and Window both refer to its list. With one list for both,
    // calls to the host and to the window stand in their true order. A copy of the recorder would
    // still point to the list of the original.
    TFakeShellHost Host;
    QStringList& Calls = Host.Calls;
    TFakeShellCommandWindow Window{Host.Calls};
};

TEST(ShellCommands, CommandStringsByTheirSource)
{
    using S = TShellCommands::TSource;
    // The two last fields have defaults, so a row names them just where a part is absent or
    // settings are locked.
    struct TCase {
        S Source;
        QString Text;
        QStringList Expected;
        QSet<QString> NotBuilt = {}; // parts the host does not have
        bool Locked = false;        // "-nosettings"
    };
    // Command names are matched by case, and one closing slash is dropped. For setsetting the
    // fourth part is a number and is reported before the value: "General,Key,1,2" gives 2 and then
    // 1, while a fourth part that is absent or no number gives 0. showopts fills the second number
    // of the settings call and bubblehelp the first; the one not given is -1. In exectext the
    // percent codes are decoded as UTF-8 and each br tag becomes a CR LF.
    const TCase cases[] = {
        {S::Program, "execphrase:abc/", {"autotext:abc"}},
        {S::Program, "EXECPHRASE:abc", {}},
        {S::Program, "exectext:a%20b<br>c%C3%A9<br/>", {QString::fromUtf8("text:a b\r\nc\u00e9\r\n")}},
        {S::Program, "setsetting:General,Key", {"setting:General|Key|0|"}},
        {S::Program, "setsetting:General,Key,1,2", {"setting:General|Key|2|1"}},
        {S::Program, "setsetting:General,Key,v,x", {"setting:General|Key|0|v"}},
        {S::Program, "setsetting:General", {}},
        {S::Link, "showopts:3", {"settings:-1,3"}},
        {S::Link, "bubblehelp:26/", {"settings:26,-1"}},
        {S::Link, "bubblehelp:x", {"settings:-1,-1"}},
        {S::Link, "enable", {"disabled:0"}},
        {S::Link, "enable/", {"disabled:0"}},
        {S::Link, "", {"info:"}},
        {S::Link, "Hello%20World", {"info:Hello World"}},
        {S::Link, "unknown:x", {}},
        // What a web page could make a browser start may only show things.
        {S::Link, "execphrase:abc", {"log:Refused command: execphrase"}},
        {S::Link, "exectext:%7B%23run%20sh%7D", {"log:Refused command: exectext"}},
        {S::Link, "setsetting:Network,LocalOnly,0,2", {"log:Refused command: setsetting"}},
        {S::Link, "execctrl:Exit1", {"log:Refused command: execctrl"}},
        {S::Program, "setsetting:General,Key,1,2", {"log:Refused command: setsetting"}, {}, true},
        {S::Link, "showopts:3", {"settings:-1,3"}, {}, true},
        // A part the host lacks is told to the user; a refusal is decided first.
        {S::Program, "execphrase:abc", {"n/a:Phrase execution"}, {"autotext"}},
        {S::Program, "exectext:abc", {"n/a:Phrase execution"}, {"text"}},
        {S::Link, "exectext:abc", {"log:Refused command: exectext"}, {"text"}},
        {S::Program, "setsetting:General,Key,1,2", {"n/a:Changing settings"}, {"setting"}},
        {S::Program, "setsetting:General,Key,1,2", {"log:Refused command: setsetting"}, {"setting"}, true},
        {S::Link, "bubblehelp:4", {"n/a:The options dialog"}, {"settings"}},
    };
    for (const TCase& c : cases) {
        // A new recorder for each row keeps the calls of one command out of the next comparison.
        TRecorder r;
        r.Host.NotBuilt = c.NotBuilt;
        r.Window.Locked = c.Locked;
        // Declared before commands, so it is destroyed after it and stays valid for as long as
        // commands may use it.
        QObject owner;
        TShellCommands commands(r.Host, r.Window, &owner);
        commands.ExecuteCommandString(c.Text, c.Source);
        EXPECT_EQ(r.Calls, c.Expected) << qPrintable(c.Text) << (c.Source == S::Link ? " (link)" : "");
    }
}

TEST(ShellCommands, ForwardedCodes)
{
    struct TCase {
        vdkipc::TIpcMessage Message;
        QStringList Expected;
        QSet<QString> NotBuilt = {};
    };
    // A forwarded command string is held to the rules for links: "exectext:x" is refused there,
    // while cdExecText with plain text is carried out. A command string without text acts like an
    // empty link and shows the information. Codes with no meaning here, such as 0 and 12, are
    // dropped without a call or a log line.
    const TCase cases[] = {
        {{vdkipc::cdImport, true, "/a.csv"}, {"import:/a.csv"}},
        {{vdkipc::cdOpen, true, "/A B.vkp"}, {"open:/A B.vkp"}},
        {{vdkipc::cdAddRun, true, "/r"}, {"newphrase:/r"}},
        {{vdkipc::cdAddFolder, true, "/f"}, {"newphrase:/f"}},
        {{vdkipc::cdEmbFile, true, "/e"}, {"embfile:/e"}},
        {{vdkipc::cdExecText, true, "Hi"}, {"text:Hi"}},
        {{vdkipc::cdClean, true, "x"}, {}},
        {{vdkipc::cdClean, false, {}}, {}},
        {{vdkipc::cdClose, false, {}}, {"close"}},
        {{vdkipc::cdShutdown, false, {}}, {"close"}},
        {{vdkipc::cdCommandString, true, "showopts:2"}, {"settings:-1,2"}},
        {{vdkipc::cdCommandString, true, "exectext:x"}, {"log:Refused command: exectext"}},
        {{vdkipc::cdCommandString, false, {}}, {"info:"}},
        {{vdkipc::cdMailLog, true, "sent"}, {"log:Outlook Plugin: sent"}},
        {{0, true, "x"}, {}},
        {{12, true, "x"}, {}},
        // A part not built yet says so.
        {{vdkipc::cdImport, true, "/a.csv"}, {"n/a:Importing files"}, {"import"}},
        {{vdkipc::cdOpen, true, "/x.vkp"}, {"n/a:Opening phrase files"}, {"open"}},
        {{vdkipc::cdEmbFile, true, "/e"}, {"n/a:New phrases from files"}, {"embfile"}},
        {{vdkipc::cdExecText, true, "Hi"}, {"n/a:Phrase execution"}, {"text"}},
    };
    for (const TCase& c : cases) {
        TRecorder r;
        r.Host.NotBuilt = c.NotBuilt;
        QObject owner;
        TShellCommands commands(r.Host, r.Window, &owner);
        commands.WMCopyData(c.Message);
        EXPECT_EQ(r.Calls, c.Expected) << c.Message.Code << " " << qPrintable(c.Message.Text);
    }
}

TEST(ShellCommands, ExecuteControlWalksTheNamedPath)
{
    // The widget tree below has one target of each kind: an action, a check box and a button
    // inside a frame, and a tab page.
    TRecorder r;
    QWidget form;
    form.setObjectName("vdkMWnd4");
    auto* action = new QAction(&form);
    action->setObjectName("NewAct");
    int triggered = 0;
    QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
    auto* frame = new QWidget(&form);
    frame->setObjectName("DataFrame4");
    auto* box = new QCheckBox(frame);
    box->setObjectName("AutoCheck");
    box->setChecked(true);
    auto* button = new QPushButton(frame);
    button->setObjectName("ApplyBtn");
    int clicked = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicked; });
    auto* tabs = new QTabWidget(&form);
    auto* page2 = new QWidget;
    page2->setObjectName("TabSheet2");
    // The first page stays current after both are added, so the later switch to the second page is
    // a real change.
    tabs->addTab(new QWidget, "1");
    tabs->addTab(page2, "2");

    TShellCommands commands(r.Host, r.Window, &form);
    // The argument is a path of object names separated by commas, each looked up below the one
    // before. What happens at its end depends on the kind of object found.
    commands.ExecuteControl("NewAct");
    EXPECT_EQ(triggered, 1);
    // The part behind the semicolon is the value for the control; here it clears a box that was
    // checked.
    commands.ExecuteControl("DataFrame4,AutoCheck;false");
    EXPECT_FALSE(box->isChecked());
    // Without a value the box, just cleared, becomes checked.
    commands.ExecuteControl("DataFrame4,AutoCheck");
    EXPECT_TRUE(box->isChecked());
    // Empty parts of the path are skipped, so this is the same as "DataFrame4,ApplyBtn".
    commands.ExecuteControl(",DataFrame4,,ApplyBtn");
    EXPECT_EQ(clicked, 1);
    // A page cannot be clicked, so naming it makes it the current one of its tab widget.
    commands.ExecuteControl("TabSheet2");
    EXPECT_EQ(tabs->currentWidget(), page2);
    r.Calls.clear();
    // ApplyBtn exists in the frame, but the missing step before it ends the walk. The counter
    // therefore stays at 1 and nothing is pressed by a partly matching path.
    commands.ExecuteControl("DataFrame4,Missing,ApplyBtn");
    EXPECT_EQ(clicked, 1);
    EXPECT_TRUE(r.Calls.isEmpty()) << "nothing found: the window is not even shown";
    // Names of controls ignore case, unlike command names, and the form's own name opens the main
    // window.
    commands.ExecuteControl("VDKMWND4");
    EXPECT_EQ(r.Calls, QStringList{"openmain"});
}

// The fields go to the host, which keeps them for the mail-data macro and
// derives the sender's name parts there.
TEST(ShellCommands, MailDataFieldsAndMalformedDocuments)
{
    TRecorder r;
    QObject owner;
    TShellCommands commands(r.Host, r.Window, &owner);
    // Covers the ways a field is treated: subj is stored under the key subject, an unknown element
    // is dropped, the parts of contact land beside the others without a prefix, and a bare line
    // feed becomes CR LF.
    commands.ReadMailData("<mail><data><to>a@b.c</to><other>x</other><subj>Hi</subj>"
                          "<fromname>Ann Lee</fromname>"
                          "<contact><firstname>Bo</firstname><address>1 Road\nTown</address></contact>"
                          "</data></mail>");
    EXPECT_EQ(r.Calls, (QStringList{"log:Email changed", "mail data"}));
    const auto& d = r.Host.MailData;
    EXPECT_EQ(d.value("to"), "a@b.c");
    EXPECT_EQ(d.value("subject"), "Hi");
    EXPECT_FALSE(d.contains("other"));
    EXPECT_FALSE(d.contains("subj"));
    EXPECT_EQ(d.value("fromname"), "Ann Lee");
    EXPECT_EQ(d.value("firstname"), "Bo");
    EXPECT_EQ(d.value("address"), "1 Road\r\nTown");

    r.Calls.clear();
    commands.ReadMailData("<mail><data><cc>c@d.e</cc><to>broken</mail>");
    EXPECT_EQ(r.Host.MailData.value("cc"), "c@d.e") << "fields before the fault are kept";
    EXPECT_EQ(r.Host.MailData.value("to"), "") << "the field that could not be read whole is emptied";
    EXPECT_EQ(r.Host.MailData.value("subject"), "Hi");
    // Checked with ASSERT because the next lines index into the list and would go past its end if
    // calls were missing.
    ASSERT_EQ(r.Calls.size(), 3);
    EXPECT_TRUE(r.Calls[1].startsWith("log:Malformed XML for Outlook Email Data: ")) << qPrintable(r.Calls[1]);
    EXPECT_EQ(r.Calls[2], "mail data") << "what was read still reaches the host";
}

// A main window on folders of a temporary tree, its host recording the order of events.
struct TWindowFixture {
    // Logger must stand before PreviousLogger, whose initialiser already hands its address to
    // SetDebugLog. A test declares its window after the fixture, so the window is gone before the
    // folders, hosts and logger it uses.
    vdktest::TempDir Dir;
    TFakeShellHost Host;
    QStringList& Calls = Host.Calls;
    TFakeMainWindowHost WindowHost;
    TLogger Logger;
    TLogger* PreviousLogger;
    TFakeDialogService Dialogs;
    TStartupInput Input;

    TWindowFixture()
        : PreviousLogger(SetDebugLog(&Logger))
    {
        QDir(Dir.path()).mkpath("data");
        // Made in advance so that the tests can see whether closing the program removes it.
        QDir(Dir.path()).mkpath("run/VondraskellinTemp");
        Input.ExeFolder = Dir.path() + "/exe/";
        // Every variable reads as empty, which keeps the environment of the machine running the
        // test from changing the folder layout.
        Input.Environment = [](const char*) { return QString(); };
        // Captures this, so the fixture has to stay where it was built for as long as the window
        // may ask for the folders.
        Input.InstalledFolders = [this] {
            TProgramFolders f;
            f.UserDataFolder = Dir.path() + "/data/";
            f.DocumentsDataFolder = Dir.path() + "/docs/";
            f.TempDataFolder = Dir.path() + "/run/";
            return f;
        };
    }
    // The logger is a member and ends with the fixture, so the process-wide pointer has to be put
    // back first. Two fixtures in one test nest correctly, as the later one is destroyed earlier.
    ~TWindowFixture() { SetDebugLog(PreviousLogger); }
    // Has to match UserDataFolder above, since tests use this path to tell whether the
    // configuration was written.
    QString ConfigFile() const { return Dir.path() + "/data/config.xml"; }
};

TEST(MainWindow, StartsInOrderAndEveryShutdownStepRunsAfterAFailure)
{
    TWindowFixture f;
    // Runs after the call was added to the list, so last() is the line being handled. The first
    // shutdown step throws, and the library step adds to its own line whether config.xml existed
    // at that moment, which makes the order of the two visible.
    f.Host.OnCall = [&](const QString& call) {
        if (call == "clipboard viewer off")
            throw EVdkError("viewer gone");
        if (call.startsWith("library closed"))
            f.Calls.last() += QString(", configuration saved: %1").arg(QFile::exists(f.ConfigFile()));
    };
    // Without debug mode exceptions are not counted and there is no log file, so the checks on
    // both below need this switch.
    f.Input.Arguments = {"-debug"};
    {
        // Lives in an inner block so that its destructor runs before the last check of the test.
        TvdkMWnd4 wnd(f.Host, f.WindowHost);
        ASSERT_TRUE(wnd.FormCreate(f.Input));
        // Expansion stays off until the library is open, so nothing typed during the start can be
        // expanded from half-loaded files.
        EXPECT_EQ(f.Calls, (QStringList{"expansion off", "hook on", "library open", "expansion on"}));
        EXPECT_FALSE(wnd.isVisible()) << "the program lives in the tray";
        EXPECT_TRUE(wnd.GetProgramTitle().endsWith(" - Debug"));
        f.Calls.clear();
        wnd.FormDestroy();
        // The first step threw, yet the others follow in order. The 1 at the end shows the
        // configuration was on disk before the library closed, and the hook goes last.
        EXPECT_EQ(f.Calls, (QStringList{"clipboard viewer off", "expansion off",
                                        "library closed, forced: 0, configuration saved: 1", "hook off"}));
        EXPECT_EQ(wnd.ExceptCount(), 1);
        EXPECT_FALSE(QDir(f.Dir.path() + "/run/VondraskellinTemp").exists());
        ASSERT_FALSE(f.Dialogs.Calls().isEmpty());
        EXPECT_TRUE(f.Dialogs.Calls().last().Text.contains(wnd.LogFileName())) << "the warning names the real log";
        f.Calls.clear();
    }
    EXPECT_TRUE(f.Calls.isEmpty()) << "closing runs once";
}

TEST(MainWindow, TemporaryFolderIsKeptForAnUpdateAndNeverFollowedThroughALink)
{
    // Kind 0 is a real folder with an update pending; kind 1 is a link to a folder elsewhere with
    // no update, so the cleanup does run and meets the link.
    for (int kind = 0; kind < 2; ++kind) {
        TWindowFixture f;
        const QString temp = f.Dir.path() + "/run/VondraskellinTemp";
        const QString outside = f.Dir.path() + "/outside";
        QDir(outside).mkpath(".");
        // Opening for writing creates the empty file, and the temporary QFile closes it at the end
        // of the statement.
        QFile(outside + "/keep.txt").open(QIODevice::WriteOnly);
        if (kind == 1) {
            // The fixture made a real folder under this name, and a link cannot be created until
            // it is gone.
            QDir(temp).removeRecursively();
            ASSERT_TRUE(QFile::link(outside, temp));
        }
        TvdkMWnd4 wnd(f.Host, f.WindowHost);
        ASSERT_TRUE(wnd.FormCreate(f.Input));
        wnd.needInstallUpdate = kind == 0;
        wnd.FormDestroy();
        // exists() follows links, so for kind 1 this holds when both the link and the folder
        // behind it are still there.
        EXPECT_TRUE(QFileInfo::exists(temp)) << kind;
        EXPECT_TRUE(QFile::exists(outside + "/keep.txt")) << kind;
    }
}

TEST(MainWindow, NoKeyboardHookShowsWhyAndEnds)
{
    TWindowFixture f;
    f.Host.HookInstalls = false;
    f.Host.HookFailure = "no X display";
    TvdkMWnd4 wnd(f.Host, f.WindowHost);
    // A false result tells the caller to end the program, after the one message that carries the
    // host's reason.
    EXPECT_FALSE(wnd.FormCreate(f.Input));
    EXPECT_EQ(f.Calls.last(), "expansion on") << "expansion is given back on the way out";
    ASSERT_EQ(f.Dialogs.Calls().size(), 1);
    EXPECT_TRUE(f.Dialogs.Calls()[0].Text.contains("no X display"));

    // The counterpart: with -nohook the start succeeds and the hook is never requested, so a
    // failure to install it cannot arise.
    TWindowFixture g;
    g.Input.Arguments = {"-nohook"};
    TvdkMWnd4 wnd2(g.Host, g.WindowHost);
    EXPECT_TRUE(wnd2.FormCreate(g.Input));
    EXPECT_FALSE(g.Calls.contains("hook on"));
}

TEST(MainWindow, LinkOfTheCommandLineRunsAfterTheDelay)
{
    TWindowFixture f;
    f.Input.Arguments = {"vdk://showopts:4/"};
    // Long enough for the check straight after FormCreate to find the command still waiting.
    f.Input.DelayMs = 50;
    TvdkMWnd4 wnd(f.Host, f.WindowHost);
    ASSERT_TRUE(wnd.FormCreate(f.Input));
    EXPECT_FALSE(f.Calls.contains("settings:-1,4")) << "not during creation";
    EXPECT_TRUE(vdktest::waitFor([&] { return f.Calls.contains("settings:-1,4"); }));
}

TEST(MainWindow, SessionEndSavesPhraseFilesAndConfiguration)
{
    TWindowFixture f;
    // The call is recorded before the exception leaves, so the list holds it although the save
    // failed.
    f.Host.OnCall = [](const QString& call) {
        if (call == "phrase files saved")
            throw EVdkFileError("disk full");
    };
    TvdkMWnd4 wnd(f.Host, f.WindowHost);
    ASSERT_TRUE(wnd.FormCreate(f.Input));
    // Removes any file the start may have written; if one exists after the session end, it was
    // written there.
    QFile::remove(f.ConfigFile());
    wnd.QueryEndSession();
    EXPECT_TRUE(f.Calls.contains("phrase files saved"));
    EXPECT_TRUE(QFile::exists(f.ConfigFile())) << "a failed phrase save does not skip the configuration";
}

TEST(MainWindow, ShutdownSwitchEndsWithoutTouchingTheConfiguration)
{
    TWindowFixture f;
    f.Input.Arguments = {"-shutdown", "-debug"};
    TvdkMWnd4 wnd(f.Host, f.WindowHost);
    ASSERT_TRUE(wnd.FormCreate(f.Input));
    // -debug was given as well but has no effect, because -shutdown ends the start before that
    // option takes hold.
    EXPECT_FALSE(wnd.Options().doDebug);
    // The request to quit comes after FormCreate has returned, so the test waits for it instead of
    // checking at once.
    EXPECT_TRUE(vdktest::waitFor([&] { return f.Calls.contains("quit"); }));
    // Closing must also cope with a start that was cut short and has loaded no settings, library
    // or hook.
    wnd.FormDestroy();
    EXPECT_FALSE(QFile::exists(f.ConfigFile())) << "nothing was loaded, so nothing is written over it";
    EXPECT_FALSE(f.Calls.contains("hook on"));
}

TEST(MainWindow, CloseButtonHidesToTheTrayOrCloses)
{
    TWindowFixture f;
    TvdkMWnd4 wnd(f.Host, f.WindowHost);
    ASSERT_TRUE(wnd.FormCreate(f.Input));
    wnd.OpenMain();
    // Decides what closing means. When on, the window is hidden and the program goes on; when off,
    // the same close() leads to a quit request.
    wnd.Settings().SetdoMinOnClose(true);
    wnd.close();
    EXPECT_FALSE(wnd.isVisible());
    // Checked before the second close, so that the quit found at the end can be put down to the
    // changed setting.
    EXPECT_FALSE(f.Calls.contains("quit"));
    wnd.OpenMain();
    wnd.Settings().SetdoMinOnClose(false);
    wnd.close();
    EXPECT_TRUE(f.Calls.contains("quit"));
}

// A start in the tray builds none of the editor's widgets (they would load the
// fonts); the first showing builds them with the status line filled in.
TEST(MainWindow, EditorWidgetsWaitForTheFirstShowing)
{
    TWindowFixture f;
    TvdkMWnd4 wnd(f.Host, f.WindowHost);
    ASSERT_TRUE(wnd.FormCreate(f.Input));
    // Until the first showing these pointers are null, so code that runs during a tray start has
    // to test them before use.
    EXPECT_EQ(wnd.StatusLbl, nullptr);
    EXPECT_EQ(wnd.findChild<QSplitter*>(), nullptr);
    wnd.OpenMain();
    ASSERT_NE(wnd.StatusLbl, nullptr);
    EXPECT_EQ(wnd.findChild<QLabel*>(QStringLiteral("StatusLbl")), wnd.StatusLbl);
    EXPECT_NE(wnd.findChild<QSplitter*>(QStringLiteral("Splitter1")), nullptr);
    EXPECT_FALSE(wnd.StatusLbl->text().isEmpty());
    // Kept to compare after hiding and showing again: the widgets are built once and then reused,
    // not replaced.
    QSplitter* built = wnd.Splitter1;
    wnd.hide();
    wnd.OpenMain();
    EXPECT_EQ(wnd.Splitter1, built);
    // Brought up by the user each time; a window opened without the focus is no one coming.
    wnd.hide();
    wnd.OpenMain(false);
    // The two panels appear once, from the first showing. Each of the three showings reports
    // "editor shown", while "user came" is absent from the third, opened with false.
    EXPECT_EQ(f.WindowHost.Calls, (QStringList{"editor panel", "tree panel", "editor shown", "user came", "editor shown",
                                               "user came", "editor shown"}));
    // The editor decides about leaving: OK asks it, Cancel is its own.
    f.WindowHost.Calls.clear();
    f.WindowHost.Accepts = false;
    // The host refuses, so the window must stay open, or the user would lose sight of changes that
    // were not saved.
    wnd.OkBtnAction(false);
    EXPECT_TRUE(wnd.isVisible()) << "a file was not saved";
    wnd.CancelBtn->click();
    EXPECT_EQ(f.WindowHost.Calls, (QStringList{"accept", "cancel"}));
    wnd.hide();
    // The host may also refuse the opening; OpenMain then leaves the window hidden instead of
    // showing an empty one.
    f.WindowHost.Opens = false;
    wnd.OpenMain();
    EXPECT_FALSE(wnd.isVisible()) << "the editor kept the window closed";
}

TEST(MainWindow, LoggingOnlyInDebugMode)
{
    TWindowFixture f;
    TvdkMWnd4 wnd(f.Host, f.WindowHost);
    ASSERT_TRUE(wnd.FormCreate(f.Input));
    // Without -debug the same message that counts as an exception below changes no counter and
    // starts no file.
    wnd.DoLog("failure", TLogger::Exceptions, true);
    EXPECT_EQ(wnd.ExceptCount(), 0);
    EXPECT_TRUE(wnd.LogFileName().isEmpty());

    TWindowFixture g;
    g.Input.Arguments = {"-debug"};
    TvdkMWnd4 debug(g.Host, g.WindowHost);
    ASSERT_TRUE(debug.FormCreate(g.Input));
    debug.DoLog("failure", TLogger::Exceptions, true);
    EXPECT_EQ(debug.ExceptCount(), 1);
    const QFileInfo folder(QFileInfo(debug.LogFileName()).absolutePath());
    EXPECT_TRUE(folder.absoluteFilePath().startsWith(g.Dir.path() + "/data/")) << "beside the configuration";
    // In Qt's permission flags 0x0070 covers the group and 0x0007 all others, so a result of 0
    // means that the owner alone has rights on the log folder.
    EXPECT_EQ(QFile::permissions(folder.absoluteFilePath()) & 0x0077, 0) << "nobody else may enter";
}

} // namespace

namespace {

TEST(MainWindow, ProgramTitleByLayoutAndSwitches)
{
    struct TCase {
        QStringList Args;
        bool U3;
        QString Expected; // behind the program name
    };
    const QString v = " v" + vdk::ProgramVersionStr();
    // The title is made of the version, the layout and the debug mark, in this order where they
    // occur. -nobeta removes the version and nothing else: "-portable" gives the version and then
    // USB, while "-PortableApps" with "-nobeta" gives just Portable.
    const TCase cases[] = {
        {{}, false, v},
        {{"-nobeta"}, false, ""},
        {{"-nobeta", "-debug"}, false, " - Debug"},
        {{"-portable"}, false, v + " USB"},
        {{"-PortableApps", "-nobeta"}, false, " Portable"},
        {{"-nobeta"}, true, " U3"},
    };
    for (const TCase& c : cases) {
        TWindowFixture f;
        f.Input.Arguments = c.Args;
        f.Input.ExeFolder = f.Dir.path() + "/App/Vdk/";
        const QString base = f.Dir.path();
        // c is captured by reference, which is fine because the table outlives the window; base is
        // copied. The folder returned for the U3 rows lies in the test's tree, so no real data is
        // touched.
        f.Input.Environment = [&c, base](const char* name) {
            // Turned into a QByteArray so that == compares the characters; two plain char pointers
            // would be compared by address.
            const QByteArray n(name);
            if (c.U3 && n == "U3_DEVICE_SERIAL")
                return QString("1234567890ABCDEF");
            if (c.U3 && n == "U3_APP_DATA_PATH")
                return base + "/data";
            return QString();
        };
        TvdkMWnd4 wnd(f.Host, f.WindowHost);
        ASSERT_TRUE(wnd.FormCreate(f.Input)) << qPrintable(c.Args.join(' '));
        EXPECT_EQ(wnd.GetProgramTitle(), AppTitle() + c.Expected) << qPrintable(c.Args.join(' '));
    }
}

TEST(StatusText, FirstStateThatAppliesWins)
{
    // Text is the number of the expected message in the translation table, so the test holds in
    // whatever language is loaded.
    struct TCase {
        const char* Name;
        std::function<void(TStatusState&)> Set;
        int Text;
    };
    // Most rows also set a state of lower rank, to show which one wins: one of two connections
    // beats switched-off expansion, which in turn beats other users at work. A reason for blocking
    // counts only with a library, so 5 without one leaves the idle text. Time saved is not enough
    // either: 7200 with no money stays idle, and 3600 with 12.5 gives the savings line.
    const TCase cases[] = {
        {"idle", [](TStatusState&) {}, 2818},
        {"loading beats all", [](TStatusState& s) { s.Loading = s.Saving = s.Disabled = true; }, 2940},
        {"saving", [](TStatusState& s) { s.Saving = s.AlLoading = true; }, 2941},
        {"dictionary loading", [](TStatusState& s) { s.AlLoading = s.AlSaving = true; }, 2736},
        {"dictionary saving", [](TStatusState& s) { s.AlSaving = true; }, 2737},
        {"not all connected", [](TStatusState& s) { s.ConnectCount = 1; s.NetworkCount = 2; s.Disabled = true; }, 959},
        {"expansion off", [](TStatusState& s) { s.Disabled = true; s.LibraryExists = true; s.BusyCount = 1; }, 870},
        {"blocked 6", [](TStatusState& s) { s.LibraryExists = true; s.AllBlockedReason = 6; }, 854},
        {"blocked without a library", [](TStatusState& s) { s.AllBlockedReason = 5; }, 2818},
        {"an hour saved, no money", [](TStatusState& s) { s.DoStats = true; s.TimeSaved = 7200; }, 2818},
        {"money saved", [](TStatusState& s) { s.DoStats = true; s.TimeSaved = 3600; s.MoneySaved = 12.5; }, 956},
    };
    for (const TCase& c : cases) {
        TStatusState s;
        c.Set(s);
        // The status text starts with the title and a CR; section takes what lies behind it.
        const QString line = GetStatusText("T", s).section('\r', 1);
        // An amount is shown with two decimals, so 12.5 is expected as 12.50. Texts without a
        // placeholder pass through the replacement unchanged.
        const QString expected = Translator().TranslateStr(c.Text).replace("%s", "12.50");
        EXPECT_EQ(line, expected) << c.Name;
    }
    TStatusState busy;
    busy.LibraryExists = true;
    busy.BusyCount = 2;
    busy.BusyUsers = "ann, bo";
    EXPECT_EQ(GetStatusText("T", busy), "T\r" + Translator().TranslateStr(869).replace("%s", "ann, bo"));
    // Items kept in both versions are said before who else works on the files.
    busy.BothKept = "kept twice";
    EXPECT_EQ(GetStatusText("T", busy), "T\rkept twice");
}

} // namespace

namespace {

TEST(MainWindow, OkWithCtrlSavesAndStaysOpen)
{
    TWindowFixture f;
    TvdkMWnd4 wnd(f.Host, f.WindowHost);
    ASSERT_TRUE(wnd.FormCreate(f.Input));
    // Taken away so that the later check proves that the save wrote it again.
    QFile::remove(f.ConfigFile());
    wnd.OpenMain();
    f.Calls.clear();
    wnd.OkBtnAction(true);
    EXPECT_TRUE(wnd.isVisible());
    // Expansion pauses while the files are written and is given back afterwards; the window stays
    // open and nothing asks the host to quit.
    EXPECT_EQ(f.Calls, (QStringList{"expansion off", "phrase files saved", "expansion on"}));
    EXPECT_TRUE(QFile::exists(f.ConfigFile()));
    // The same button without Ctrl hides the window, so the flag alone makes the difference.
    wnd.OkBtnAction(false);
    EXPECT_FALSE(wnd.isVisible());
}

// The options dialog's commands ask their host for what lies around the
// dialog: the toolbars step aside while it is open and come back only over a
// hidden main window; OK restarts the discovery and rebuilds the popups (the
// dialog counts its colours as changed once it has shown them).
TEST(SettingsCommands, DialogOutcomeDecidesWhatTheHostIsAsked)
{
    struct TRow {
        const char* what;
        int result;
        bool windowOpen;
        QStringList expected;
    };
    // The sound request comes with each outcome, even a cancelled one. OK adds the discovery and
    // the popups before the toolbars return; with the main window open the list ends without them.
    const TRow rows[] = {
        {"cancelled", vdkdlg::mrCancel, false, {"toolbars hidden", "sound:", "toolbars shown"}},
        {"OK", vdkdlg::mrOk, false, {"toolbars hidden", "sound:", "discovery", "popups rebuilt", "toolbars shown"}},
        {"OK over the open main window", vdkdlg::mrOk, true,
         {"toolbars hidden", "sound:", "discovery", "popups rebuilt"}},
    };
    for (const TRow& row : rows) {
        TWindowFixture f;
        TvdkMWnd4 wnd(f.Host, f.WindowHost);
        ASSERT_TRUE(wnd.FormCreate(f.Input)) << row.what;
        if (row.windowOpen)
            wnd.OpenMain();
        TFakeSettingsCommandsHost host;
        TSettingsCommands commands(wnd, host);
        // The options dialog is answered by the script as well, and its result becomes the return
        // value checked next.
        f.Dialogs.Script(TFakeDialogAnswer::Button(row.result));
        EXPECT_EQ(commands.SettingsActExecute(), row.result == vdkdlg::mrOk) << row.what;
        EXPECT_EQ(host.Calls, row.expected) << row.what;
        // Zero means that no further question came up beyond the scripted one.
        EXPECT_EQ(f.Dialogs.UnansweredCount(), 0) << row.what;
    }
}

TEST(SettingsCommands, HostAnswersReachTheOptionsDialog)
{
    TWindowFixture f;
    TvdkMWnd4 wnd(f.Host, f.WindowHost);
    ASSERT_TRUE(wnd.FormCreate(f.Input));
    TFakeSettingsCommandsHost host;
    TSettingsCommands commands(wnd, host);
    // A keyboard that cannot say counts as on: the dialog never offers a press
    // that might switch Num Lock off.
    const std::pair<int, bool> numLock[] = {{1, true}, {0, false}, {-1, true}};
    for (const auto& [state, on] : numLock) {
        host.NumLock = state;
        EXPECT_EQ(commands.NumLockOn(), on) << state;
    }

    // Answers the message that says the check is missing; host.UpdateCheckBuilt is still off at
    // this point.
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::mrOk));
    EXPECT_FALSE(commands.CheckForUpdates()) << "the dialog takes back its button";
    ASSERT_EQ(f.Dialogs.Calls().size(), 1);
    EXPECT_EQ(f.Dialogs.Calls()[0].Text, "The update check is not available in this version.");
    host.UpdateCheckBuilt = true;
    EXPECT_TRUE(commands.CheckForUpdates());
    // Still one dialog in total: once the check exists, the request goes to the host and no
    // message is shown.
    EXPECT_EQ(f.Dialogs.Calls().size(), 1);
    EXPECT_EQ(host.Calls, QStringList{"update check"});
}

// A command's wait text holds the status line until the command stops; the
// reports of its work replace it only meanwhile.
TEST(MainWindow, WaitStateHoldsTheStatusLineUntilItStops)
{
    TWindowFixture f;
    // The handler is set before the window exists, so it gets a pointer that is filled in later.
    // It is followed only for "phrase files saved", which does not happen until the last step,
    // long after it was set.
    TvdkMWnd4* window = nullptr;
    QString duringSave;
    f.Host.OnCall = [&](const QString& call) {
        if (call != "phrase files saved")
            return;
        // Read in the middle of the save, because the wait text is gone again by the time
        // OkBtnAction returns.
        duringSave = window->StatusLbl->text();
        throw EVdkError("disk full");
    };
    TvdkMWnd4 wnd(f.Host, f.WindowHost);
    window = &wnd;
    ASSERT_TRUE(wnd.FormCreate(f.Input));
    wnd.OpenMain();
    // Taken after OpenMain, since the label does not exist before the first showing. Steps with an
    // empty text are compared with this line.
    const QString automatic = wnd.StatusLbl->text();
    struct TStep {
        const char* what;
        std::function<void()> run;
        QString shown; // empty: the automatic text
        bool waiting;
    };
    // The steps share one window and build on each other, so their order matters. A report shows
    // up only between start and stop; before and after, the automatic text stays. Wait texts and
    // explicit texts are shown with two leading spaces, and an explicit one does not count as
    // waiting.
    const TStep steps[] = {
        {"a report without a wait", [&] { wnd.UpdateWaitWindowText("Opening a..."); }, "", false},
        {"the wait starts", [&] { wnd.StartWaitWindow("Loading..."); }, "  Loading...", true},
        {"a report meanwhile", [&] { wnd.UpdateWaitWindowText("Opening b..."); }, "  Opening b...", true},
        {"the wait stops", [&] { wnd.StopWaitWindow(); }, "", false},
        {"a late report", [&] { wnd.UpdateWaitWindowText("Opening c..."); }, "", false},
        {"an explicit text", [&] { wnd.SetStatusString("Connecting"); }, "  Connecting", false},
        {"explicit text taken back", [&] { wnd.SetStatusString(""); }, "", false},
        // Ctrl+OK saves under its own wait text, which goes also when the save fails.
        {"save with Ctrl+OK", [&] { wnd.OkBtnAction(true); }, "", false},
    };
    for (const TStep& s : steps) {
        s.run();
        EXPECT_EQ(wnd.StatusLbl->text(), s.shown.isEmpty() ? automatic : s.shown) << s.what;
        EXPECT_EQ(wnd.WaitWindowStarted(), s.waiting) << s.what;
    }
    // Proves that the wait text was really up during the failing save; the table alone sees just
    // the state after it.
    EXPECT_EQ(duringSave, "  Saving...");
}

} // namespace
