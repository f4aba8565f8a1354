/*
 * Replaces the program's launcher while the object lives and starts nothing: calls are logged with
 * their kind and answered from what the test set beforehand. The destructor puts the displaced
 * launcher back, so nested instances must end in reverse order.
 */
#include "platform/fake/FakeShellLauncher.h"

namespace vdk {

TFakeShellLauncher::TFakeShellLauncher() : fPrevious(SetShellLauncher(this)) {}

TFakeShellLauncher::~TFakeShellLauncher()
{
    SetShellLauncher(fPrevious);
}

TLaunchResult TFakeShellLauncher::StartProgram(const QString& program, const QStringList& args, const QString& workDir)
{
    Calls.append({QStringLiteral("start"), program, args, workDir, {}});
    TLaunchResult r;
    r.Code = StartCode;
    // NextPid is not advanced: two starts return the same pid unless the test changes it.
    if (StartCode == scOk)
        r.Pid = NextPid;
    return r;
}

TLaunchResult TFakeShellLauncher::OpenDocument(const QString& target)
{
    Calls.append({QStringLiteral("open"), target, {}, {}, {}});
    TLaunchResult r;
    r.Code = StartCode;
    return r;
}

TLaunchResult TFakeShellLauncher::ShowInFolder(const QString& path)
{
    Calls.append({QStringLiteral("folder"), path, {}, {}, {}});
    TLaunchResult r;
    r.Code = StartCode;
    return r;
}

TRunResult TFakeShellLauncher::Run(const QString& program, const QStringList& args, const QByteArray& input, int,
                                   const std::function<bool()>&)
{
    Calls.append({QStringLiteral("run"), program, args, {}, input});
    // Runs before RunAnswer is copied, so it can still set this call's answer. Its argument refers
    // into Calls, so it must not use it after launching something else.
    if (OnRun)
        OnRun(Calls.last());
    return RunAnswer;
}

TRunResult TFakeShellLauncher::RunPrivate(const QString& program, const QStringList& args, int)
{
    Calls.append({QStringLiteral("run private"), program, args, {}, {}});
    if (OnRun)
        OnRun(Calls.last());
    return RunAnswer;
}

} // namespace vdk
