/*
 * Tests how the program reads its start: switches into options, the help text, the one request
 * handed to a running instance, the data folders and the program's name. Most tests are tables
 * whose rows hold input and expected result, and each failure prints the row's name or arguments.
 * The help test also ties three sources together, since a switch named in the help must appear in
 * the manual with the same description. Folder layouts are computed from made-up inputs, so they
 * do not depend on the machine.
 */
#include "shell/CommandLine.h"
#include "shell/DataPaths.h"
#include "shell/IpcChannel.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <functional>

namespace {

// One command line and the condition its options must meet. Holds looks only at the fields the row
// is about, so a side effect on another field goes unnoticed, and a failure shows just Name.
struct TParseCase {
    const char* Name;
    QStringList Args;
    std::function<bool(const TCommandLineOptions&)> Holds;
};

TEST(ParseCommandLine, SwitchesAndValues)
{
    using O = TCommandLineOptions;
    // Order matters in some rows. The options -addrun and -addfolder fill the same field, so the
    // later one stays, while -shutdown ends the reading: a -debug after it is ignored, but a
    // -nohook before it still counts.
    const TParseCase cases[] = {
        {"defaults", {}, [](const O& o) {
             // The word list's default path is the folder passed as third argument plus words.wdq.
             // A DrawCaretMode of -1 means that the switch was not given.
             return !o.doDebug && o.doHook && o.doHints && !o.doHidden && o.PopupDragDrop
                    && o.ALPath == "/docs/words.wdq" && o.ProtocolAct.isEmpty() && o.DrawCaretMode == -1;
         }},
        {"mixed-case debug", {"-DeBuG"}, [](const O& o) { return o.doDebug; }},
        {"debug with a value matches nothing", {"-debug=x"}, [](const O& o) { return !o.doDebug; }},
        {"capital prefix keeps the value", {"-OPEN=/Home/A B.vkp"},
         [](const O& o) { return o.OpenOnStart == "/Home/A B.vkp"; }},
        {"addrun then addfolder: the later wins", {"-addrun=/a", "-addfolder=/b"},
         [](const O& o) { return o.AddFilePhraseOnStart == "/b"; }},
        {"embfile, import, execphrase", {"-embfile=/e", "-import=/i", "-execphrase=Hi {#x}"},
         [](const O& o) { return o.EmbFileOnStart == "/e" && o.ImportOnStart == "/i" && o.ExecPhraseOnStart == "Hi {#x}"; }},
        {"drawcaret with a letter uses mode 2", {"-drawcaret=a"}, [](const O& o) { return o.DrawCaretMode == 2; }},
        {"drawcaret with a number", {"-drawcaret:3"}, [](const O& o) { return o.DrawCaretMode == 3; }},
        {"proxyport without a number", {"-proxyport="},
         [](const O& o) { return o.ProxyPort == 80 && o.ProxyLoaded; }},
        {"proxy values", {"-proxyaddr=h", "-proxyname=u", "-proxypass=p", "-proxyport=8080"},
         [](const O& o) { return o.ProxyHost == "h" && o.ProxyUser == "u" && o.ProxyPassword == "p" && o.ProxyPort == 8080; }},
        {"shutdown stops reading", {"-shutdown", "-debug"}, [](const O& o) { return o.Shutdown && !o.doDebug; }},
        {"shutdown after others", {"-nohook", "-SHUTDOWN"}, [](const O& o) { return o.Shutdown && !o.doHook; }},
        {"hidden switches many on", {"-hidden"}, [](const O& o) {
             return o.doHidden && o.doAdds && o.canEditDict && o.doFilterPopup && o.doTextExp && o.doQS && o.doCanResetStats;
         }},
        {"plain switches", {"-nosettings", "-noedit", "-regex", "-nobeta", "-allerrors", "-recursive", "-altoolbar",
                            "-automon", "-nohints", "-logwnd", "-noextrainfo", "-root", "-cleanexp", "-importwizard"},
         [](const O& o) {
             // The "no" switches do not all work alike: -nohints and -noextrainfo clear a flag
             // that is otherwise on, while -nosettings and -noedit set one.
             return o.doNoSettings && o.doNoEdit && o.fdoRegEx && o.doHideVer && o.doAllErrors && o.doRecurseAutotext
                    && o.doToolbar && o.doMonitor && !o.doHints && o.ShowLogWindow && !o.doKeyExtraInfo && o.doRoot
                    && o.doCleanExport && o.doImportWizCmd;
         }},
        {"either TextExpander spelling", {"-textpanderexport"}, [](const O& o) { return o.doTextExp; }},
        {"files of their own", {"-dictionary=/d.wdq", "-configfile=/c.xml"},
         [](const O& o) { return o.ALPath == "/d.wdq" && o.ConfigPath == "/c.xml"; }},
        {"vdk link", {"VDK://showopts:3/"}, [](const O& o) { return o.ProtocolAct == "showopts:3/"; }},
        {"unknown and portable switches are ignored", {"-bogus", "-portable", "--debug", "open=/x"},
         [](const O& o) { return !o.doDebug && o.OpenOnStart.isEmpty(); }},
    };
    // The second argument is the state of the Shift key. It is false here, so that a row's options
    // come from its switches alone.
    for (const TParseCase& c : cases)
        EXPECT_TRUE(c.Holds(ParseCommandLine(c.Args, false, "/docs/"))) << c.Name;
    EXPECT_TRUE(ParseCommandLine({}, true, "/docs/").doDebug) << "Shift alone held at start";
}

TEST(CommandLineHelp, AskedByEveryUsualFormAndNamesEverySwitchTheManualNames)
{
    // A help switch counts at any position, but only as a whole argument: in -open=--help it is
    // the value of another switch.
    const struct {
        QStringList Args;
        bool Help;
    } asks[] = {{{"--help"}, true}, {{"-open=/a", "-h"}, true}, {{"-?"}, true}, {{"-help"}, true},
                {{"-hidden"}, false}, {{"-open=--help"}, false}, {{}, false}};
    for (const auto& a : asks)
        EXPECT_EQ(AsksForHelp(a.Args), a.Help) << qPrintable(a.Args.join(' '));

    // Each switch the help names (its value's name cut off) is one the parser
    // acts on, and the manual's page names it too.
    const QString help = CommandLineHelp(QStringLiteral("vondraskellin"));
    // Matches lines indented by two spaces and takes the switch plus any further spellings after
    // commas. A value's name is in capitals, which the pattern leaves out, so "-open=FILE" is
    // captured as "-open=".
    static const QRegularExpression name(QStringLiteral(R"re(^  ((?:-[a-z?-]+=?|vdk://)(?:, -[a-z]+)*))re"),
                                         QRegularExpression::MultilineOption);
    QStringList switches;
    for (auto m = name.globalMatch(help); m.hasNext();)
        switches += m.next().captured(1).split(QStringLiteral(", "));
    // Without this minimum, a change in the help's layout could leave the list empty and the loops
    // below would pass without checking anything.
    ASSERT_GE(switches.size(), 45) << qPrintable(help);
    for (const char* wanted : {"-editdictionary", "-hidden", "-shutdown", "-open=", "-textpanderexport", "vdk://"})
        EXPECT_TRUE(switches.contains(QLatin1String(wanted))) << wanted;
    EXPECT_TRUE(help.contains(QStringLiteral("-open=FILE"))) << "a value's name follows its switch";

    // Read from the source tree, so the test needs the manual there and not only the built
    // program.
    QFile page(vdktest::sourceDir() + QStringLiteral("/docs/manual/first-start.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString manual = QString::fromUtf8(page.readAll());
    for (const QString& s : switches)
        EXPECT_TRUE(manual.contains(QStringLiteral("<code>") + s)) << "the manual does not name " << qPrintable(s);

    // And says of each what the help says, word for word (and may say more).
    QHash<QString, QString> manualRows;
    // The dot does not match a line break, so a table row has to stand on one line in the page to
    // be found.
    static const QRegularExpression row(QStringLiteral(R"(<tr><td><code>([^<]+)</code>.*?</td><td>(.*?)</td></tr>)"));
    for (auto m = row.globalMatch(manual); m.hasNext();) {
        const QRegularExpressionMatch r = m.next();
        // Only tags are stripped. Character entities stay as written, so a description containing
        // one would not equal the help's plain text. If two rows name the same switch, the later
        // one replaces the earlier.
        manualRows.insert(r.captured(1), r.captured(2).remove(QRegularExpression(QStringLiteral("<[^>]*>"))));
    }
    // The first group is the first spelling with its value's name, such as -open=FILE, and must
    // equal the manual's code text exactly. The description follows on the same line, or on the
    // next one after 30 spaces when the switch is too long. Only its first line is captured.
    static const QRegularExpression helpRow(QStringLiteral(R"(^  ([^ \n,]+)(?:, [^ \n]+)*(?: +|\n {30})(\S.*)$)"),
                                            QRegularExpression::MultilineOption);
    int compared = 0;
    for (auto m = helpRow.globalMatch(help); m.hasNext(); ++compared) {
        const QRegularExpressionMatch h = m.next();
        // A missing row ends the test here, while a differing description below is reported and
        // the loop goes on.
        ASSERT_TRUE(manualRows.contains(h.captured(1))) << "the manual has no row for " << qPrintable(h.captured(1));
        EXPECT_TRUE(manualRows.value(h.captured(1)).startsWith(h.captured(2)))
            << qPrintable(h.captured(1)) << ": the help says \"" << qPrintable(h.captured(2)) << "\", the manual \""
            << qPrintable(manualRows.value(h.captured(1))) << "\"";
    }
    EXPECT_GE(compared, 40);
}

TEST(FindForwardRequest, FirstMatchingArgumentOnly)
{
    // Arguments and the request they must produce. NullData marks a command sent without a value,
    // and AlreadyRunning is expected where neither a value nor a close request goes to the running
    // instance.
    struct TCase {
        QStringList Args;
        TForwardRequest::Kind Action;
        quint32 Code;
        QString Value;
        bool NullData;
        bool AlreadyRunning;
    };
    using R = TForwardRequest;
    // The first argument that matches settles the result, even if it leads nowhere: "-import="
    // without a value gives Nothing and the -open after it is not tried. An empty "-clean=" is
    // still a command, sent with NullData. Arguments that do not match, such as -nohook, are
    // passed over, and -open wins over a later -shutdown.
    const TCase cases[] = {
        {{}, R::Nothing, 0, "", false, true},
        {{"-debug", "x"}, R::Nothing, 0, "", false, true},
        {{"-open=/a.vkp", "-import=/b"}, R::Command, vdkipc::cdOpen, "/a.vkp", false, false},
        {{"-IMPORT=/Home/X.csv"}, R::Command, vdkipc::cdImport, "/Home/X.csv", false, false},
        {{"-import=", "-open=/b"}, R::Nothing, 0, "", false, true},
        {{"-addrun=/r"}, R::Command, vdkipc::cdAddRun, "/r", false, false},
        {{"-addfolder=/f"}, R::Command, vdkipc::cdAddFolder, "/f", false, false},
        {{"-embfile=/e"}, R::Command, vdkipc::cdEmbFile, "/e", false, false},
        // The running instance gets the file with its full path.
        {{"-open=sub/a.vkp"}, R::Command, vdkipc::cdOpen, QDir::current().absoluteFilePath("sub/a.vkp"), false, false},
        {{"-execphrase=Hello"}, R::Command, vdkipc::cdExecText, "Hello", false, false},
        {{"-clean="}, R::Command, vdkipc::cdClean, "", true, true},
        {{"vdk://"}, R::Command, vdkipc::cdCommandString, "", true, true},
        {{"vdk://enable"}, R::Command, vdkipc::cdCommandString, "enable", false, false},
        {{"-nohook", "-shutdown"}, R::Close, 0, "", false, false},
        {{"-open=/a", "-shutdown"}, R::Command, vdkipc::cdOpen, "/a", false, false},
    };
    for (const TCase& c : cases) {
        const TForwardRequest r = FindForwardRequest(c.Args);
        const QString row = c.Args.join(' ');
        EXPECT_EQ(r.Action, c.Action) << qPrintable(row);
        EXPECT_EQ(r.Code, c.Code) << qPrintable(row);
        EXPECT_EQ(r.Value, c.Value) << qPrintable(row);
        EXPECT_EQ(r.NullData, c.NullData) << qPrintable(row);
        EXPECT_EQ(r.NotifyAlreadyRunning, c.AlreadyRunning) << qPrintable(row);
    }
}

// Stands in for the lookup of the real system folders. The data folders end in a slash and the
// others do not; expected paths rely on that, as in "/run/user/1000/vondraskellin/" +
// "VondraskellinTemp/".
TProgramFolders FakeInstalled()
{
    TProgramFolders f;
    f.CommonAppDataFolder = "/usr/share";
    f.UserAppDataFolder = "/home/u/.local/share";
    f.CommonDataFolder = "/usr/share/vondraskellin/";
    f.UserDataFolder = "/home/u/.local/share/vondraskellin/";
    f.CommonStartupFolder = "/etc/xdg/autostart";
    f.UserStartupFolder = "/home/u/.config/autostart";
    f.DesktopFolder = "/home/u/Desktop";
    f.DocumentsDataFolder = "/home/u/Documents/Vondraskellin/";
    f.TempDataFolder = "/run/user/1000/vondraskellin/";
    f.TempFolder = "/tmp";
    return f;
}

TEST(SetupDataPaths, LayoutsInOrderOfPrecedence)
{
    // Args, Removable and U3Serial are the input, and the remaining fields are what SetupDataPaths
    // must return.
    struct TCase {
        const char* Name;
        QStringList Args;
        bool Removable;
        QString U3Serial;
        bool U3, PortableApps, Portable;
        QString UserData, Report, Phrase, ProgramTemp, UserStartup;
    };
    // Each row adds a stronger trigger while keeping weaker ones, which shows the precedence. With
    // -portableapps the data folder lies two levels above the program, beside App:
    // /media/s/PA/App/Vdk/ leads to /media/s/PA/Data/. Documents go below the mount point instead.
    // The portable rows expect no startup folder.
    const TCase cases[] = {
        {"installed", {}, false, "", false, false, false, "/home/u/.local/share/vondraskellin/",
         "/home/u/.local/share/vondraskellin/", "/home/u/Documents/Vondraskellin/",
         "/run/user/1000/vondraskellin/VondraskellinTemp/", "/home/u/.config/autostart"},
        {"USB stick without switches", {}, true, "", false, false, true, "/media/s/PA/App/Vdk/", "/media/s/PA/App/Vdk/",
         "/media/s/PA/App/Vdk/", "/media/s/PA/App/Vdk/VondraskellinTemp/", ""},
        {"-portable", {"-PORTABLE"}, false, "", false, false, true, "/media/s/PA/App/Vdk/", "/media/s/PA/App/Vdk/",
         "/media/s/PA/App/Vdk/", "/media/s/PA/App/Vdk/VondraskellinTemp/", ""},
        {"-PortableApps beats -portable and the drive", {"-portable", "-portableapps"}, true, "", false, true, true,
         "/media/s/PA/Data/", "/media/s/PA/Data/", "/media/s/Documents/Vondraskellin/",
         "/media/s/PA/Data/VondraskellinTemp/", ""},
        {"U3 beats all", {"-PortableApps"}, true, "1234567890ABCDEF", true, false, true, "/u3/app/", "/u3/app/",
         "/u3/docs/Vondraskellin/", "/u3/app/VondraskellinTemp/", ""},
    };
    for (const TCase& c : cases) {
        TDataPathsInput in;
        in.Arguments = c.Args;
        in.ExeFolder = "/media/s/PA/App/Vdk/";
        in.ExeMountPoint = "/media/s";
        in.ExeOnRemovableDrive = c.Removable;
        const QString serial = c.U3Serial;
        in.Environment = [serial](const char* name) -> QString {
            // Wrapped in QByteArray to compare the characters; == on two const char pointers would
            // compare addresses. The two path variables are answered in every row, so the serial
            // is what sets the U3 row apart.
            if (QByteArray(name) == "U3_DEVICE_SERIAL")
                return serial;
            if (QByteArray(name) == "U3_APP_DATA_PATH")
                return "/u3/app";
            if (QByteArray(name) == "U3_DEVICE_DOCUMENT_PATH")
                return "/u3/docs";
            return {};
        };
        in.InstalledFolders = FakeInstalled;
        const TDataPaths p = SetupDataPaths(in);
        EXPECT_EQ(p.doU3, c.U3) << c.Name;
        EXPECT_EQ(p.doPortableApps, c.PortableApps) << c.Name;
        EXPECT_EQ(p.fDoPortable, c.Portable) << c.Name;
        EXPECT_EQ(p.UserDataFolder, c.UserData) << c.Name;
        EXPECT_EQ(p.ReportFolder, c.Report) << c.Name;
        EXPECT_EQ(p.PhraseDataFolder, c.Phrase) << c.Name;
        EXPECT_EQ(p.ProgramTempFolder, c.ProgramTemp) << c.Name;
        EXPECT_EQ(p.UserStartupFolder, c.UserStartup) << c.Name;
        // A portable layout must leave the folders shared by all users empty, so nothing is placed
        // on the host computer for them.
        if (c.Portable) {
            EXPECT_TRUE(p.CommonDataFolder.isEmpty() && p.CommonStartupFolder.isEmpty()) << c.Name;
        }
    }
}

TEST(SetupDataPaths, InstalledFolderThatCannotBeMadeStaysEmpty)
{
    TDataPathsInput in;
    in.ExeFolder = "/opt/vdk/";
    in.Environment = [](const char*) { return QString(); };
    in.InstalledFolders = [] {
        // A cleared entry represents a folder that could not be created. The report folder follows
        // the user data folder, so it must become empty too. The temp folder must not turn into a
        // bare "VondraskellinTemp/", which would be a relative path in whatever directory is
        // current.
        TProgramFolders f = FakeInstalled();
        f.UserDataFolder.clear();
        f.TempDataFolder.clear();
        return f;
    };
    const TDataPaths p = SetupDataPaths(in);
    EXPECT_TRUE(p.UserDataFolder.isEmpty());
    EXPECT_TRUE(p.ReportFolder.isEmpty()) << "no debug log anywhere else";
    EXPECT_TRUE(p.ProgramTempFolder.isEmpty());
}

TEST(ReadProgramName, FirstLineOfTheLabelFile)
{
    vdktest::TempDir dir;
    // Without a label file the built-in name is used.
    EXPECT_EQ(ReadProgramName(dir.path()), "Vondraskellin");
    // The name ends before the CR as well as the LF, and the file is read as UTF-8.
    dir.write("prglabel.txt", "Écrire vite\r\nsecond line\n");
    EXPECT_EQ(ReadProgramName(dir.path()), QString::fromUtf8("Écrire vite"));
    // An empty first line gives an empty name; neither the second line nor the built-in name takes
    // its place. The slash added to the folder makes no difference.
    dir.write("prglabel.txt", "\nName\n");
    EXPECT_EQ(ReadProgramName(dir.path() + "/"), "");
}

} // namespace
