#include "shell/CommandLine.h"

#include <QFileInfo>

#include "shell/IpcChannel.h"

#include <functional>
#include <vector>

namespace {

struct TSwitch {
    const char* Name;
    bool IsValue; // value switches match by prefix and keep the rest of the argument
    std::function<void(TCommandLineOptions&, const QString& value)> Apply;
};

int NumberOr(const QString& text, int fallback)
{
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

void SetHidden(TCommandLineOptions& o)
{
    o.doHidden = o.doAdds = o.doEditHTML = o.doCSV = o.canEditDict = true;
    o.doURL = o.doFTP = o.doSQL = o.doDropBox = o.doFilterPopup = true;
    o.doTextExp = o.doQS = o.doCanResetStats = o.PopupDragDrop = true;
}

const std::vector<TSwitch>& Switches()
{
    using O = TCommandLineOptions;
    using V = const QString&;
    static const std::vector<TSwitch> table = {
        {"-import=", true, [](O& o, V v) { o.ImportOnStart = v; }},
        {"-open=", true, [](O& o, V v) { o.OpenOnStart = v; }},
        {"-addrun=", true, [](O& o, V v) { o.AddFilePhraseOnStart = v; }},
        {"-addfolder=", true, [](O& o, V v) { o.AddFilePhraseOnStart = v; }},
        {"-embfile=", true, [](O& o, V v) { o.EmbFileOnStart = v; }},
        {"-execphrase=", true, [](O& o, V v) { o.ExecPhraseOnStart = v; }},
        {"-importwizard", false, [](O& o, V) { o.doImportWizCmd = true; }},
        {"-debug", false, [](O& o, V) { o.doDebug = true; }},
        {"-nosettings", false, [](O& o, V) { o.doNoSettings = true; }},
        {"-noedit", false, [](O& o, V) { o.doNoEdit = true; }},
        {"-regex", false, [](O& o, V) { o.fdoRegEx = true; }},
        {"-textadd", false, [](O& o, V) { o.doAdds = true; }},
        {"-nobeta", false, [](O& o, V) { o.doHideVer = true; }},
        {"-allerrors", false, [](O& o, V) { o.doAllErrors = true; }},
        {"-recursive", false, [](O& o, V) { o.doRecurseAutotext = true; }},
        // Its value begins behind the switch and one separator character.
        {"-drawcaret", true, [](O& o, V v) { o.DrawCaretMode = NumberOr(v.mid(1), 2); }},
        {"-hidden", false, [](O& o, V) { SetHidden(o); }},
        {"-nohook", false, [](O& o, V) { o.doHook = false; }},
        {"-csvexport", false, [](O& o, V) { o.doCSV = true; }},
        {"-altoolbar", false, [](O& o, V) { o.doToolbar = true; }},
        {"-automon", false, [](O& o, V) { o.doMonitor = true; }},
        {"-url", false, [](O& o, V) { o.doURL = true; }},
        {"-ftp", false, [](O& o, V) { o.doFTP = true; }},
        {"-dropbox", false, [](O& o, V) { o.doDropBox = true; }},
        {"-sql", false, [](O& o, V) { o.doSQL = true; }},
        {"-filterpopup", false, [](O& o, V) { o.doFilterPopup = true; }},
        {"-cleanexp", false, [](O& o, V) { o.doCleanExport = true; }},
        {"-root", false, [](O& o, V) { o.doRoot = true; }},
        {"-dictionary=", true, [](O& o, V v) { o.ALPath = v; }},
        {"-configfile=", true, [](O& o, V v) { o.ConfigPath = v; }},
        {"-editdictionary", false, [](O& o, V) { o.canEditDict = true; }},
        {"-nohints", false, [](O& o, V) { o.doHints = false; }},
        {"-logwnd", false, [](O& o, V) { o.ShowLogWindow = true; }},
        {"-textpanderexport", false, [](O& o, V) { o.doTextExp = true; }},
        {"-textexpanderexport", false, [](O& o, V) { o.doTextExp = true; }},
        {"-noextrainfo", false, [](O& o, V) { o.doKeyExtraInfo = false; }},
        {"-proxyname=", true, [](O& o, V v) { o.ProxyUser = v; o.ProxyLoaded = true; }},
        {"-proxypass=", true, [](O& o, V v) { o.ProxyPassword = v; o.ProxyLoaded = true; }},
        {"-proxyaddr=", true, [](O& o, V v) { o.ProxyHost = v; o.ProxyLoaded = true; }},
        {"-proxyport=", true, [](O& o, V v) { o.ProxyPort = NumberOr(v, 80); o.ProxyLoaded = true; }},
        {"-quicksearch", false, [](O& o, V) { o.doQS = true; }},
        {"-resetstat", false, [](O& o, V) { o.doCanResetStats = true; }},
        {"vdk://", true, [](O& o, V v) { o.ProtocolAct = v; }},
    };
    return table;
}

} // namespace

TCommandLineOptions ParseCommandLine(const QStringList& Arguments, bool ShiftOnlyHeld,
                                     const QString& PhraseDataFolder)
{
    TCommandLineOptions o;
    o.doDebug = ShiftOnlyHeld;
    o.ALPath = PhraseDataFolder + QStringLiteral("words.wdq");
    for (const QString& arg : Arguments) {
        if (arg.compare(QLatin1String("-shutdown"), Qt::CaseInsensitive) == 0) {
            o.Shutdown = true;
            return o;
        }
        const QString lower = arg.toLower();
        for (const TSwitch& s : Switches()) {
            const QLatin1String name(s.Name);
            if (s.IsValue ? lower.startsWith(name) : lower == name) {
                s.Apply(o, arg.mid(name.size()));
                break;
            }
        }
    }
    o.doSQL = true;
    return o;
}

TForwardRequest FindForwardRequest(const QStringList& Arguments)
{
    struct TForm {
        const char* Prefix;
        quint32 Code;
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
            r.Value = arg.mid(prefix.size());
            // The running instance works in a folder of its own: a file named
            // relative to this one's is handed over with its full path.
            if (f.Code >= vdkipc::cdImport && f.Code <= vdkipc::cdEmbFile && !r.Value.isEmpty())
                r.Value = QFileInfo(r.Value).absoluteFilePath();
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
