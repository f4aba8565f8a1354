// The seam through which the program starts other programs, opens documents,
// links and folders with the desktop's choice of program, and runs helper
// programs to their end (mail transfer agents, document converters). The
// Linux form starts programs from argument lists, never through a shell; tests
// use platform/fake/FakeShellLauncher.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

namespace vdk {

// Why a start failed, as the numbers the macro errors are keyed by (0: started).
enum TShellCode : int {
    scOk = 0,
    scFileNotFound = 2,
    scPathNotFound = 3,
    scAccessDenied = 5,
    scBadFormat = 11,
    scNoAssociation = 31,
    scFailed = 32,
};

struct TLaunchResult {
    int Code = scOk;
    qint64 Pid = 0;        // the started process, 0 when unknown
    QString Detail;        // plain words for the log and the error notice
};

struct TRunResult {
    bool Started = false;
    bool TimedOut = false;
    bool Canceled = false;
    int ExitCode = -1;
    QByteArray Output;     // standard output
    QByteArray Errors;     // standard error
};

class TShellLauncher {
public:
    virtual ~TShellLauncher() = default;

    // Starts the program with its arguments and working folder (empty: ours) and
    // leaves it running. A program given without folder is looked up on PATH.
    virtual TLaunchResult StartProgram(const QString& program, const QStringList& args, const QString& workDir) = 0;
    // Opens a document, a folder or a link with the program the desktop associates with it.
    virtual TLaunchResult OpenDocument(const QString& target) = 0;
    // Shows the item selected in the desktop's file manager, or opens the folder.
    virtual TLaunchResult ShowInFolder(const QString& path) = 0;
    // Runs a helper program to its end, feeding it input; gives up after timeoutMs
    // (killing it) or once canceled says so. Safe on any thread.
    virtual TRunResult Run(const QString& program, const QStringList& args, const QByteArray& input, int timeoutMs,
                           const std::function<bool()>& canceled = {}) = 0;
    // Run for a helper that writes the user's own settings files: what it
    // creates is the user's alone (0600 files, 0700 folders), whatever the
    // umask the program was started with.
    virtual TRunResult RunPrivate(const QString& program, const QStringList& args, int timeoutMs) = 0;
    // The full path of a program on PATH; empty when there is none.
    virtual QString FindProgram(const QString& name) = 0;
};

// The launcher in use; nullptr until the program or a test sets one. Setting
// returns the previous one; the caller keeps ownership.
TShellLauncher* ShellLauncher();
TShellLauncher* SetShellLauncher(TShellLauncher* launcher);

// Starts and opens with QProcess, argument lists only; documents through xdg-open,
// folders through the desktop's file-manager interface on the session bus.
class TProcessLauncher : public TShellLauncher {
public:
    TLaunchResult StartProgram(const QString& program, const QStringList& args, const QString& workDir) override;
    TLaunchResult OpenDocument(const QString& target) override;
    TLaunchResult ShowInFolder(const QString& path) override;
    TRunResult Run(const QString& program, const QStringList& args, const QByteArray& input, int timeoutMs,
                   const std::function<bool()>& canceled = {}) override;
    TRunResult RunPrivate(const QString& program, const QStringList& args, int timeoutMs) override;
    QString FindProgram(const QString& name) override;

private:
    static TRunResult RunToEnd(const QString& program, const QStringList& args, const QByteArray& input,
                               int timeoutMs, const std::function<bool()>& canceled, bool privateFiles);
};

// The shell code of a program path that cannot be started, scOk when it can.
int CheckProgramPath(const QString& path);

} // namespace vdk
