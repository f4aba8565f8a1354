/*
 * Turns argument lists into start-up options, a help text or a message for an instance that
 * already runs. ParseCommandLine and CommandLineHelp share the table in Switches, so what is
 * parsed and what is explained come from the same rows. FindForwardRequest has a small table of
 * its own, because just a few arguments make sense to a running program. "-shutdown" stands
 * outside Switches and is treated by hand in each of the three.
 */
#include "shell/CommandLine.h"

#include <QFileInfo>

#include "shell/IpcChannel.h"

#include <functional>
#include <vector>

namespace {

// One row of the switch table. Name must be in lower case, since the argument is lowered before
// the comparison. Apply gets the rest of the argument in its original case, or an empty string for
// a switch without a value.
struct TSwitch {
    const char* Name;
    bool IsValue; // value switches match by prefix and keep the rest of the argument
    const char* Help; // what --help says of it (a value's name first); null: an alias of the next row
    std::function<void(TCommandLineOptions&, const QString& value)> Apply;
};

// The whole text must be a number once blanks around it are cut: " 3 " gives 3, while "3px", an
// empty text or a number too large for int give the fallback.
int NumberOr(const QString& text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

// Sets the fields that -textadd, -editdictionary, -filterpopup, -textexpanderexport, -quicksearch
// and -resetstat set one by one, and doHidden, which no other switch sets.
void SetHidden(TCommandLineOptions& o)
{
    o.doHidden = o.doAdds = o.doEditHTML = o.canEditDict = o.doFilterPopup = true;
    o.doTextExp = o.doQS = o.doCanResetStats = o.PopupDragDrop = true;
}

const std::vector<TSwitch>& Switches()
{
    using O = TCommandLineOptions;
    using V = const QString&;
    // Built at the first call and then kept. Order matters: the parser takes the first row that
    // fits, the help follows the rows, and an alias must stand right above the row it belongs to.
    // -addrun and -addfolder fill the same field, so the later argument wins. -drawcaret has no
    // "=" in its name so that it also works bare: "-drawcaret=3" passes "=3" and gives 3,
    // "-drawcaret" passes nothing and gives 2.
    static const std::vector<TSwitch> table = {
        {"-import=", true, "FILE  import the phrases of FILE into the main phrase file",
         [](O& o, V v) { o.ImportOnStart = v; }},
        {"-open=", true, "FILE  open FILE as a phrase file of the library", [](O& o, V v) { o.OpenOnStart = v; }},
        {"-addrun=", true, "PATH  make a new phrase that runs or opens PATH",
         [](O& o, V v) { o.AddFilePhraseOnStart = v; }},
        {"-addfolder=", true, "FOLDER  make a new phrase that opens FOLDER",
         [](O& o, V v) { o.AddFilePhraseOnStart = v; }},
        {"-embfile=", true, "FILE  make the word-processor document FILE a new document phrase", [](O& o, V v) { o.EmbFileOnStart = v; }},
        {"-execphrase=", true, "TEXT  run TEXT as a phrase in the window that has the focus",
         [](O& o, V v) { o.ExecPhraseOnStart = v; }},
        {"-importwizard", false, "offer the import wizard after the start", [](O& o, V) { o.doImportWizCmd = true; }},
        {"-debug", false, "debug mode: a log file, the log menu and the bug-report question at the close",
         [](O& o, V) { o.doDebug = true; }},
        {"-nosettings", false, "the options cannot be changed and are not saved",
         [](O& o, V) { o.doNoSettings = true; }},
        {"-noedit", false, "phrase files cannot be changed", [](O& o, V) { o.doNoEdit = true; }},
        {"-regex", false, "regular-expression abbreviations can be edited", [](O& o, V) { o.fdoRegEx = true; }},
        {"-textadd", false, "show the text-addition command", [](O& o, V) { o.doAdds = true; }},
        {"-nobeta", false, "leave the version out of the title", [](O& o, V) { o.doHideVer = true; }},
        {"-allerrors", false, "log unexpected errors also while the program closes",
         [](O& o, V) { o.doAllErrors = true; }},
        {"-recursive", false, "inserted text may expand a further abbreviation",
         [](O& o, V) { o.doRecurseAutotext = true; }},
        // Its value begins behind the switch and one separator character.
        {"-drawcaret", true, "[=N]  mark the caret the program finds (style N, default 2)",
         [](O& o, V v) { o.DrawCaretMode = NumberOr(v.mid(1), 2); }},
        {"-hidden", false, "hidden mode: every extra command and the word-list editor", [](O& o, V) { SetHidden(o); }},
        {"-nohook", false, "do not watch the keyboard (no expansion)", [](O& o, V) { o.doHook = false; }},
        {"-csvexport", false, "nothing more to show: export to CSV and HTML is always offered where a folder may be exported", [](O&, V) {}},
        {"-altoolbar", false, "show the auto-learn toolbar", [](O& o, V) { o.doToolbar = true; }},
        {"-automon", false, "show the auto-learn monitor", [](O& o, V) { o.doMonitor = true; }},
        {"-url", false, "nothing more to offer: phrase files behind a web address are always offered", [](O&, V) {}},
        {"-ftp", false, "nothing more to offer: phrase files on an FTP server are always offered", [](O&, V) {}},
        {"-dropbox", false, "nothing more to offer: phrase files in the cloud store are always offered", [](O&, V) {}},
        {"-sql", false, "nothing more to offer: phrase files in a database are always offered", [](O&, V) {}},
        {"-filterpopup", false, "leave out of the popup phrases whose text another row already shows",
         [](O& o, V) { o.doFilterPopup = true; }},
        {"-cleanexp", false, "export phrase files without access rights", [](O& o, V) { o.doCleanExport = true; }},
        {"-root", false, "accepted for old shortcuts; grants nothing", [](O& o, V) { o.doRoot = true; }},
        {"-dictionary=", true, "FILE  use FILE as the auto-learn word list", [](O& o, V v) { o.ALPath = v; }},
        {"-configfile=", true, "FILE  use FILE as the configuration file", [](O& o, V v) { o.ConfigPath = v; }},
        {"-editdictionary", false, "the word-list editor in the options", [](O& o, V) { o.canEditDict = true; }},
        {"-nohints", false, "no tooltips", [](O& o, V) { o.doHints = false; }},
        {"-logwnd", false, "show the log window at once", [](O& o, V) { o.ShowLogWindow = true; }},
        {"-textpanderexport", false, nullptr, [](O& o, V) { o.doTextExp = true; }},
        {"-textexpanderexport", false, "show export to TextExpander", [](O& o, V) { o.doTextExp = true; }},
        {"-noextrainfo", false, "synthesised keys carry no mark of the program",
         [](O& o, V) { o.doKeyExtraInfo = false; }},
        {"-proxyname=", true, "NAME  proxy user name for this run",
         [](O& o, V v) { o.ProxyUser = v; o.ProxyLoaded = true; }},
        {"-proxypass=", true, "PASSWORD  proxy password for this run",
         [](O& o, V v) { o.ProxyPassword = v; o.ProxyLoaded = true; }},
        {"-proxyaddr=", true, "HOST  proxy host for this run",
         [](O& o, V v) { o.ProxyHost = v; o.ProxyLoaded = true; }},
        {"-proxyport=", true, "PORT  proxy port for this run (default 80)",
         [](O& o, V v) { o.ProxyPort = NumberOr(v, 80); o.ProxyLoaded = true; }},
        {"-quicksearch", false, "show the quick-search settings in the options", [](O& o, V) { o.doQS = true; }},
        {"-resetstat", false, "the statistics window can reset its counters",
         [](O& o, V) { o.doCanResetStats = true; }},
        {"vdk://", true, "COMMAND  run a link command (vdk://execphrase:..., vdk://showopts:...)",
         [](O& o, V v) { o.ProtocolAct = v; }},
    };
    return table;
}

} // namespace

// Compares exactly, case included, unlike the parser: "--HELP" is not taken for a request.
bool AsksForHelp(const QStringList& Arguments)
{
    for (const QString& arg : Arguments)
        if (arg == QLatin1String("--help") || arg == QLatin1String("-help") || arg == QLatin1String("-h")
            || arg == QLatin1String("-?"))
            return true;
    return false;
}

QString CommandLineHelp(const QString& programName)
{
    // Built from the table the parser reads, so a switch cannot be added
    // without being named here.
    QString text = QStringLiteral("Usage: %1 [SWITCH]...\n"
                                  "Starts the program in the tray, or hands the switches to the running one.\n\n")
                       .arg(programName);
    // The first two blanks in a row split a help text, so "FILE  open FILE..." with the name
    // "-open=" becomes "-open=FILE" and "open FILE...". A text without a value's name must
    // therefore not contain two blanks together.
    const auto row = [&text](QString name, QString help) {
        // A value's name is written right behind its switch: "-open=FILE".
        if (const int gap = help.indexOf(QLatin1String("  ")); gap > 0) {
            name += help.left(gap);
            help = help.mid(gap + 2);
        }
        name.prepend(QStringLiteral("  "));
        // The column is 30 wide with the indent of two, and a name of up to 29 leaves at least one
        // blank before the help. The pair "-textpanderexport, -textexpanderexport" makes 40, so
        // its help goes to a line of its own, behind 30 blanks.
        text += name.size() < 30 ? name.leftJustified(30) : name + QLatin1Char('\n') + QString(30, QLatin1Char(' '));
        text += help + QLatin1Char('\n');
    };
    // Added by hand, because ParseCommandLine handles it before it looks at the table.
    row(QStringLiteral("-shutdown"), QStringLiteral("close the running program"));
    QString aliases;
    for (const TSwitch& s : Switches()) {
        // Names without help gather here until the next row that has one, and are printed in front
        // of that row's name.
        if (!s.Help) {
            aliases += QLatin1String(s.Name) + QStringLiteral(", ");
            continue;
        }
        row(aliases + QLatin1String(s.Name), QString::fromUtf8(s.Help));
        aliases.clear();
    }
    row(QStringLiteral("--help"), QStringLiteral("show this text and end"));
    return text;
}

TCommandLineOptions ParseCommandLine(const QStringList& Arguments, bool ShiftOnlyHeld,
                                     const QString& PhraseDataFolder)
{
    TCommandLineOptions o;
    // Only a starting value: "-debug" can switch the mode on as well, and no switch turns it off.
    o.doDebug = ShiftOnlyHeld;
    // Joined as plain text, so the folder must bring its own closing slash. "-dictionary="
    // replaces the whole path.
    o.ALPath = PhraseDataFolder + QStringLiteral("words.wdq");
    for (const QString& arg : Arguments) {
        // What came before keeps its effect and the rest is not read: "-nohook -shutdown -debug"
        // gives doHook false and Shutdown true, and leaves doDebug as it was.
        if (arg.compare(QLatin1String("-shutdown"), Qt::CaseInsensitive) == 0) {
            o.Shutdown = true;
            return o;
        }
        const QString lower = arg.toLower();
        for (const TSwitch& s : Switches()) {
            const QLatin1String name(s.Name);
            // A switch without a value must be the whole argument, so "-debugger" does not count
            // as "-debug". An argument that fits no row is passed over without a message.
            if (s.IsValue ? lower.startsWith(name) : lower == name) {
                // Cut from the argument as typed, not from the lowered copy, because paths,
                // passwords and phrase texts depend on case.
                s.Apply(o, arg.mid(name.size()));
                break;
            }
        }
    }
    return o;
}

// The first argument that fits a form decides, and those after it are ignored. When none fits, for
// instance with "-debug" alone, the result keeps its defaults: nothing to send, but the user is
// told that the program runs.
TForwardRequest FindForwardRequest(const QStringList& Arguments)
{
    struct TForm {
        const char* Prefix;
        quint32 Code;
        // Whether the command is sent even when nothing follows its prefix.
        bool SendEmpty;
    };
    static const TForm forms[] = {
        {"-import=", vdkipc::cdImport, false},       {"-open=", vdkipc::cdOpen, false},
        {"-addrun=", vdkipc::cdAddRun, false},       {"-addfolder=", vdkipc::cdAddFolder, false},
        {"-embfile=", vdkipc::cdEmbFile, false},     {"-execphrase=", vdkipc::cdExecText, false},
        {"-clean=", vdkipc::cdClean, true},          {nullptr, 0, false}, // "-shutdown"
        {"vdk://", vdkipc::cdCommandString, true},
    };
    TForwardRequest r;
    for (const QString& arg : Arguments) {
        for (const TForm& f : forms) {
            if (!f.Prefix) {
                // The row without a prefix stands for "-shutdown", which must match as a whole.
                // Arguments are the outer loop, so in "-open=a.vkp -shutdown" the file is sent and
                // the shutdown is not reached.
                if (arg.compare(QLatin1String("-shutdown"), Qt::CaseInsensitive) == 0) {
                    r.Action = TForwardRequest::Close;
                    r.NotifyAlreadyRunning = false;
                    return r;
                }
                continue;
            }
            const QLatin1String prefix(f.Prefix);
            if (!arg.startsWith(prefix, Qt::CaseInsensitive))
                continue;
            // The range test below counts on the order of the codes: those from cdImport to
            // cdEmbFile carry paths. A code for plain text placed between them would have its text
            // turned into a path.
            r.Value = arg.mid(prefix.size());
            // The running instance works in a folder of its own: a file named
            // relative to this one's is handed over with its full path.
            if (f.Code >= vdkipc::cdImport && f.Code <= vdkipc::cdEmbFile && !r.Value.isEmpty())
                r.Value = QFileInfo(r.Value).absoluteFilePath();
            // "-open=" with nothing behind it sends no command, and the user just learns that the
            // program runs. "-clean=" with nothing is sent with NullData set, and that notice
            // follows as well. With a value the command goes alone.
            if (!r.Value.isEmpty() || f.SendEmpty) {
                r.Action = TForwardRequest::Command;
                r.Code = f.Code;
                r.NullData = r.Value.isEmpty();
            }
            r.NotifyAlreadyRunning = r.Value.isEmpty();
            return r;
        }
    }
    return r;
}
