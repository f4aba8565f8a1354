// A launcher for tests: records what the program asked to start, open or run,
// and answers with the results the test set. Installs itself while it lives.
#pragma once

#include "platform/ShellLauncher.h"

#include <QHash>
#include <QList>

namespace vdk {

class TFakeShellLauncher : public TShellLauncher {
public:
    struct TCall {
        QString Kind;          // "start", "open", "folder", "run", "run private"
        QString Program;       // the program, or the opened target
        QStringList Args;
        QString WorkDir;
        QByteArray Input;
    };

    TFakeShellLauncher();
    ~TFakeShellLauncher() override;
    TFakeShellLauncher(const TFakeShellLauncher&) = delete;
    TFakeShellLauncher& operator=(const TFakeShellLauncher&) = delete;

    QList<TCall> Calls;
    int StartCode = scOk;                  // answer of StartProgram and OpenDocument
    qint64 NextPid = 4242;
    TRunResult RunAnswer{true, false, false, 0, {}, {}};
    // Programs FindProgram knows, by name; every other name is not installed.
    QHash<QString, QString> Installed;
    // Runs before Run answers, e.g. to write the file a converter would make.
    std::function<void(const TCall&)> OnRun;

    TLaunchResult StartProgram(const QString& program, const QStringList& args, const QString& workDir) override;
    TLaunchResult OpenDocument(const QString& target) override;
    TLaunchResult ShowInFolder(const QString& path) override;
    TRunResult Run(const QString& program, const QStringList& args, const QByteArray& input, int timeoutMs,
                   const std::function<bool()>& canceled = {}) override;
    TRunResult RunPrivate(const QString& program, const QStringList& args, int timeoutMs) override;
    QString FindProgram(const QString& name) override { return Installed.value(name); }

private:
    TShellLauncher* fPrevious;
};

} // namespace vdk
