/*
 * Carries out the macro commands that reach outside the text, such as starting programs, opening
 * documents, focusing windows, typing and reading the environment. Each handler takes the engine
 * and the raw argument text, leaves any output in the engine and returns true on success. Options
 * are read by ScanOptions and then addressed by keyword index. Commands that start something get
 * the launcher through Launcher and report its refusals through LaunchFailed; both record the
 * error in the engine.
 */
#include "core/Logger.h"
#include "core/SystemHelpers.h"
#include "core/TextHelpers.h"
#include "core/Versions.h"
#include "macros/MacroEngine.h"
#include "macros/MacroHandlers.h"
#include "macros/MacroWaits.h"
#include "macros/OptionScan.h"
#include "platform/DesktopWindows.h"
#include "platform/InputSink.h"
#include "platform/OwnInput.h"
#include "platform/ShellLauncher.h"
#include "platform/SyntheticInput.h"

#include <QDir>
#include <QFileInfo>
#include <QHostInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <optional>

namespace vdkmacro {

using vdk::MatchesWildcard;
using vdk::TrimQuotes;

namespace {

constexpr int kReadyForInputMs = 2000;

// Windows names of common variables, for phrases written there.
QString EnvValue(const QString& upperName, bool& found)
{
    // A variable that is really set wins over the substitutes below. The name arrives in upper
    // case from MacroEnv, and where the environment is case-sensitive only a variable spelled that
    // way is found.
    const QByteArray name = upperName.toLocal8Bit();
    found = qEnvironmentVariableIsSet(name.constData());
    if (found)
        return qEnvironmentVariable(name.constData());
    // Assumed found from here on, so a substitute counts even if its value is empty; only falling
    // through them all resets it.
    found = true;
    if (upperName == u"USERNAME")
        return qEnvironmentVariable("USER");
    if (upperName == u"USERPROFILE")
        return QDir::homePath();
    if (upperName == u"TEMP" || upperName == u"TMP")
        return QDir::tempPath();
    if (upperName == u"APPDATA")
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (upperName == u"COMPUTERNAME")
        return QHostInfo::localHostName();
    found = false;
    return {};
}

// On nullptr the error is already recorded, so callers just return false.
vdk::TShellLauncher* Launcher(TMacroEngine& engine)
{
    vdk::TShellLauncher* launcher = vdk::ShellLauncher();
    if (!launcher)
        engine.Fail(meShellFailed, QStringLiteral("Programs cannot be started here."));
    return launcher;
}

bool LaunchFailed(TMacroEngine& engine, const vdk::TLaunchResult& r)
{
    // This must come first: the code read back through GetLastMacroError below is the one derived
    // here from the launcher's.
    engine.MapShellError(r.Code);
    DebugLog().Add(QStringLiteral("Macro %1: %2").arg(engine.CurrentCommandName(), r.Detail), false, TLogger::Exceptions);
    return engine.Fail(engine.GetLastMacroError(), r.Detail);
}

bool LooksLikeLink(const QString& target)
{
    // A scheme needs at least two characters, which keeps a drive letter out: "C:\x" has its colon
    // at 1 and is no link, "mailto:a" has it at 6 and is one.
    const qsizetype colon = target.indexOf(QLatin1Char(':'));
    return colon > 1 && target.left(colon).contains(QRegularExpression(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$")));
}

} // namespace

bool MacroEnv(TMacroEngine& engine, const QString& args)
{
    if (args.isEmpty())
        return engine.Fail(meEmptyArgument);
    const QString text = args.toUpper();
    QString result;
    qsizetype i = 0;
    // Each round moves i to close or beyond it, so the loop ends. "50% %TEMP%" first tries the
    // name " ", keeps "50% " and resumes at the second "%", which then opens TEMP.
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('%'), i);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0) {
            result += text.mid(i);
            break;
        }
        bool found = false;
        const QString value = close > open + 1 ? EnvValue(text.mid(open + 1, close - open - 1), found) : QString();
        if (found) {
            result += text.mid(i, open - i) + value;
            i = close + 1;
        } else {
            // Not a variable: the first "%" stays, the second may open the next reference.
            result += text.mid(i, close - i);
            i = close;
        }
    }
    engine.SetOutsideResult(result);
    return true;
}

// Tries the text as one program first and only then as a program with arguments; a document given
// with its path is opened instead of started. Once any option is present, text in front of the
// options is ignored.
bool MacroRun(TMacroEngine& engine, const QString& args)
{
    if (args.isEmpty())
        return engine.Fail(meEmptyArgument);
    TOptionScanRules rules;
    rules.Keywords = {QStringLiteral("-file"), QStringLiteral("-params"), QStringLiteral("-workdir")};
    rules.WholeWord = true;
    const TOptionScanResult r = ScanOptions(args, rules);
    const bool anyOption = r.Found.contains(true);
    QString file = TrimQuotes(anyOption ? r.Values[0] : args.trimmed());
    QStringList params = QProcess::splitCommand(TrimQuotes(r.Values[1]));
    const QString workDir = TrimQuotes(r.Values[2]);
    vdk::TShellLauncher* launcher = Launcher(engine);
    if (!launcher)
        return false;
    // "{#run program arguments}": unless the whole text names a file or a program
    // (a path with blanks), its first word is the program and the rest its arguments.
    if (!anyOption && !QFileInfo::exists(file) && launcher->FindProgram(file).isEmpty()) {
        // args is split rather than file, because TrimQuotes may have taken quotes that hold a
        // path with blanks together. "gedit notes.txt" becomes the program "gedit" with one
        // argument.
        QStringList words = QProcess::splitCommand(args.trimmed());
        if (words.size() > 1) {
            file = words.takeFirst();
            params = words;
        }
    }
    // Also reached when options are given without -file, since Values[0] is empty then.
    if (file.isEmpty())
        return engine.Fail(meFileNotFound, QStringLiteral("The command names no program."));
    // Phrases written for Windows name their programs with ".exe".
    if (!file.contains(QLatin1Char('/')) && file.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)
        && launcher->FindProgram(file).isEmpty())
        file.chop(4);
    // A document named instead of a program opens with its program, as the desktop associates it.
    const QFileInfo info(file);
    // A bare name without "/" is left to StartProgram even if such a file exists in the current
    // directory. params and workDir play no part in opening a document.
    if (file.contains(QLatin1Char('/')) && info.isFile() && !info.isExecutable()) {
        const vdk::TLaunchResult opened = launcher->OpenDocument(file);
        return opened.Code == vdk::scOk ? true : LaunchFailed(engine, opened);
    }
    // The parameters are split as a command line would be, but never run through a shell.
    const vdk::TLaunchResult started = launcher->StartProgram(file, params, workDir);
    if (started.Code != vdk::scOk)
        return LaunchFailed(engine, started);
    // The command has succeeded once the program is started; what comes of the wait for its window
    // does not change that.
    WaitForProgramWindow(engine, started.Pid, kReadyForInputMs);
    return true;
}

bool MacroOpen(TMacroEngine& engine, const QString& args)
{
    if (args.isEmpty())
        return engine.Fail(meEmptyArgument);
    vdk::TShellLauncher* launcher = Launcher(engine);
    if (!launcher)
        return false;
    // A link has no file to look up, so only other targets must exist.
    if (!LooksLikeLink(args) && !QFileInfo::exists(args))
        return engine.Fail(meFileNotFound, QStringLiteral("\"%1\" does not exist.").arg(args));
    const vdk::TLaunchResult r = launcher->OpenDocument(args);
    return r.Code == vdk::scOk ? true : LaunchFailed(engine, r);
}

bool MacroOpenFolder(TMacroEngine& engine, const QString& args)
{
    if (args.isEmpty())
        return engine.Fail(meEmptyArgument);
    vdk::TShellLauncher* launcher = Launcher(engine);
    if (!launcher)
        return false;
    // "/select,path" (the file manager's form for one item shown selected) or a folder.
    QString path = args.trimmed();
    bool select = false;
    if (path.startsWith(QLatin1String("/select,"), Qt::CaseInsensitive)) {
        // The prefix is 8 characters long. Quotes come off after it, because they enclose the path
        // alone: /select,"/home/a b" gives /home/a b.
        path = path.mid(8).trimmed();
        select = true;
    }
    path = TrimQuotes(path);
    const vdk::TLaunchResult r = select ? launcher->ShowInFolder(path) : launcher->OpenDocument(path);
    return r.Code == vdk::scOk ? true : LaunchFailed(engine, r);
}

bool MacroUrl(TMacroEngine& engine, const QString& args)
{
    if (args.isEmpty())
        return engine.Fail(meEmptyArgument);
    TOptionScanRules rules;
    rules.Keywords = {QStringLiteral("-wait"), QStringLiteral("-timeout")};
    rules.Trim = TOptionTrim::None;
    const TOptionScanResult r = ScanOptions(args, rules);
    bool ok = false;
    // A missing, unreadable or negative timeout becomes 0. It matters only together with -wait.
    int timeout = r.Values[1].toInt(&ok);
    if (!ok || timeout < 0)
        timeout = 0;
    const QString address = r.MainText.trimmed();
    // The presence of -wait decides, not its value. The address then goes to WaitForWebPage and
    // the launcher below is not used.
    if (r.Found[0]) {
        QString failure;
        return WaitForWebPage(engine, address, timeout, failure) ? true : engine.Fail(meWaitFailed, failure);
    }
    vdk::TShellLauncher* launcher = Launcher(engine);
    if (!launcher)
        return false;
    // The options are not part of the address.
    const vdk::TLaunchResult opened = launcher->OpenDocument(address);
    return opened.Code == vdk::scOk ? true : LaunchFailed(engine, opened);
}

bool MacroFocus(TMacroEngine& engine, const QString& args)
{
    using TState = vdk::TDesktopWindows::TWindowState;
    if (args.isEmpty())
        return engine.Fail(meEmptyArgument);
    TOptionScanRules rules;
    rules.Keywords = {QStringLiteral("-windowstate")};
    const TOptionScanResult r = ScanOptions(args, rules);
    const QString stateText = r.Values[0].toLower();
    // Stays empty for a missing or unknown state; the window is then just brought up.
    std::optional<TState> state;
    if (stateText == u"maximize")
        state = TState::Maximize;
    else if (stateText == u"minimize")
        state = TState::Minimize;
    else if (stateText == u"restore")
        state = TState::Restore;
    else if (stateText == u"hide")
        state = TState::Hide;
    else if (stateText == u"show")
        state = TState::Show;
    const QString pattern = r.MainText.trimmed().toLower();
    vdk::TDesktopWindows* windows = vdk::DesktopWindows();
    vdk::TWindowId found = 0;
    if (windows) {
        for (vdk::TWindowId w : windows->Stacking()) {
            const QString title = windows->WindowTitle(w).left(260).trimmed().toLower();
            if (!title.isEmpty() && MatchesWildcard(pattern, title)) {
                found = w;
                break;
            }
        }
    }
    // Without a window system found is still 0, so windows is not null past this point.
    if (!found)
        return engine.Fail(meNoWindow, QStringLiteral("No window's title matches \"%1\".").arg(pattern));
    // An empty state also differs from Minimize, so a minimized window is restored unless
    // minimizing was asked for.
    if (windows->IsMinimized(found) && state != TState::Minimize)
        windows->Restore(found);
    windows->Activate(found);
    // The state is set after the activation, so that minimize or hide has the last word.
    if (state)
        windows->SetWindowState(found, *state);
    PumpUntil(engine, {}, 300);
    return true;
}

bool MacroRnd(TMacroEngine& engine, const QString& args)
{
    int range = 100;
    // Empty or unreadable text is no error here but means 100; zero or a negative number gives the
    // result 0.
    if (!TextToInt(args, range))
        range = 100;
    engine.SetResult(QString::number(range > 0 ? engine.Random(quint32(range)) : 0));
    return true;
}

bool MacroAsc(TMacroEngine& engine, const QString& args)
{
    if (args.isEmpty())
        return engine.Fail(meEmptyArgument);
    int code = 0;
    if (!TextToInt(args, code))
        return engine.Fail(meNotANumber);
    // Only the low 16 bits count: 65 gives "A", and so does 65601, which is 65536 + 65.
    engine.SetResult(QString(QChar(char16_t(quint32(code) & 0xFFFF))));
    return true;
}

bool MacroSleep(TMacroEngine& engine, const QString& args)
{
    if (args.isEmpty())
        return engine.Fail(meEmptyArgument);
    int ms = 0;
    if (!TextToInt(args, ms))
        return engine.Fail(meNotANumber);
    // The wait is held between 0 and 10000 ms: 60000 is cut to ten seconds, a negative number to
    // no wait.
    PumpUntil(engine, {}, qBound(0, ms, 10'000));
    return true;
}

bool MacroSetLayout(TMacroEngine&, const QString& args)
{
    vdk::SwitchKeyboardLayout(args.trimmed());
    return true;
}

bool MacroGetLayout(TMacroEngine& engine, const QString&)
{
    engine.SetResult(vdk::LayoutToText(vdk::GetWindowKeyboardLayout(vdk::FindActivatableWindow(0))));
    return true;
}

bool MacroConvertLayout(TMacroEngine& engine, const QString& args)
{
    TOptionScanRules rules;
    rules.Keywords = {QStringLiteral("-text"), QStringLiteral("-layout")};
    const TOptionScanResult r = ScanOptions(args, rules);
    // Keyboard groups are server-wide on X11: the user's group comes back afterwards.
    vdk::TDesktopWindows* windows = vdk::DesktopWindows();
    // Read before the switch, as the old group is not known afterwards. -1 stands for no window
    // system and rules out the restore below.
    const int group = windows ? windows->KeyboardGroup() : -1;
    if (!r.Values[1].isEmpty())
        vdk::SwitchKeyboardLayout(r.Values[1]);
    // The text is typed while the wanted layout is active, so the order of switching, typing and
    // restoring matters.
    vdk::TypeTextInLayout(r.Values[0], 0, vdk::SyntheticInputMarker, false);
    if (windows && group >= 0 && windows->KeyboardGroup() != group)
        windows->LockKeyboardGroup(group);
    engine.SetResult({});
    return true;
}

bool MacroMousePosition(TMacroEngine& engine, const QString& args)
{
    TOptionScanRules rules;
    rules.Keywords = {QStringLiteral("-x"), QStringLiteral("-y"), QStringLiteral("-rel")};
    const TOptionScanResult r = ScanOptions(args, rules);
    int x = 0, y = 0;
    // A missing or unreadable coordinate becomes 0, so "-x 10 -rel" passes (10, 0) as a relative
    // move.
    if (!TextToInt(r.Values[0], x))
        x = 0;
    if (!TextToInt(r.Values[1], y))
        y = 0;
    engine.SetResult({});
    return vdk::MoveMouse(x, y, r.Found[2]);
}

bool MacroMouseX(TMacroEngine& engine, const QString&)
{
    vdk::TInputSink* sink = vdk::InputSink();
    // Without an input sink the answer is 0, which cannot be told from a pointer really at 0.
    engine.SetResult(QString::number(sink ? sink->PointerPos().x() : 0));
    return true;
}

bool MacroMouseY(TMacroEngine& engine, const QString&)
{
    vdk::TInputSink* sink = vdk::InputSink();
    engine.SetResult(QString::number(sink ? sink->PointerPos().y() : 0));
    return true;
}

bool MacroVdkVersion(TMacroEngine& engine, const QString&)
{
    // ProgramTitle is optional; when it is not set, a fixed name and the version stand in.
    const auto& title = engine.System().ProgramTitle;
    engine.SetResult(title ? title() : QStringLiteral("Vondraskellin ") + vdk::ProgramVersionStr());
    return true;
}

bool MacroOs(TMacroEngine& engine, const QString&)
{
    engine.SetResult(vdk::GetWindowsVersionText());
    return true;
}

bool MacroCursor(TMacroEngine& engine, const QString&)
{
    // From here on the insertion counts what it writes, to put the caret back here at its end.
    engine.State().CursorCount = 0;
    engine.SetResult({});
    return true;
}

} // namespace vdkmacro
