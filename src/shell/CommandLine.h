// The first instance's command line as switches and start-up values, and the
// one argument a later instance forwards to the first. Pure functions of the
// argument list (program name excluded), so both are tested without a program.
#pragma once

#include <QString>
#include <QStringList>

struct TCommandLineOptions {
    bool Shutdown = false; // "-shutdown": end as soon as the loop starts; nothing after it was read

    bool doDebug = false;
    bool doHook = true;
    bool doEditHTML = true;
    bool doMixedPopup = true;
    bool doKeyExtraInfo = true;
    bool doHints = true;
    bool ProxyLoaded = false;
    bool fdoRegEx = false;
    bool doHideVer = false;
    bool doHidden = false;
    bool doAdds = false;
    bool doToolbar = false;
    bool doAllErrors = false;
    bool doRecurseAutotext = false;
    bool doImportWizCmd = false;
    bool doTextExp = false;
    bool doQS = false;
    bool doCanResetStats = false;
    bool doMonitor = false;
    bool doNoSettings = false;
    bool doNoEdit = false;
    bool canEditDict = false;
    bool doFilterPopup = false;
    bool doCleanExport = false;
    // Accepted so that old shortcuts still start the program, but it grants
    // nothing: a switch any user can type must not make them the super-user of
    // shared phrase files' access rights. The super-user is the account named
    // by the data model's settings only.
    bool doRoot = false;
    bool ShowLogWindow = false;
    bool PopupDragDrop = true;
    int DrawCaretMode = -1; // -1: no "-drawcaret"

    QString OpenOnStart;
    QString ImportOnStart;
    QString AddFilePhraseOnStart;
    QString EmbFileOnStart;
    QString ExecPhraseOnStart;
    QString ConfigPath;
    QString ProtocolAct; // the "vdk://" argument, run later as a command string
    QString ALPath;      // the auto-learn dictionary file

    // Proxy for this run only; ProxyLoaded tells whether any was given.
    QString ProxyUser;
    QString ProxyPassword;
    QString ProxyHost;
    int ProxyPort = 80;
};

// Reads Arguments first to last; the first switch that fits an argument wins.
// ShiftOnlyHeld: exactly Shift was held at start (switches debug mode on).
// PhraseDataFolder (ending in "/") gives the default dictionary.
TCommandLineOptions ParseCommandLine(const QStringList& Arguments, bool ShiftOnlyHeld,
                                     const QString& PhraseDataFolder);

// "--help" (or "-help", "-h", "-?") anywhere on the command line.
bool AsksForHelp(const QStringList& Arguments);
// Every switch ParseCommandLine knows, one a line, for "--help".
QString CommandLineHelp(const QString& programName);

// What a later instance sends to the first one.
struct TForwardRequest {
    enum Kind { Nothing, Command, Close };
    Kind Action = Nothing;
    quint32 Code = 0;     // of a Command
    QString Value;        // of a Command
    bool NullData = false; // a Command sent without text
    // Posted after the command: the first instance tells the user it already runs.
    bool NotifyAlreadyRunning = true;
};

TForwardRequest FindForwardRequest(const QStringList& Arguments);
