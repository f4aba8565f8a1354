/*
 * Turns the argument text of the mail command into a background mail job or a mail program opened
 * on a prepared mail. MacroMail scans the options first and then branches on the mail mode: mode 1
 * hands a TMailJob to the mail worker, other modes build a mailto link for xdg-email or the
 * desktop's own handler. On both routes success means the mail was handed on, not that it was
 * sent.
 */
#include "core/Logger.h"
#include "macros/MacroEngine.h"
#include "macros/MacroHandlers.h"
#include "macros/MailSender.h"
#include "macros/OptionScan.h"
#include "platform/ShellLauncher.h"

namespace vdkmacro {

namespace {
enum TMailKeyword { mkTo, mkCc, mkBcc, mkSubject, mkBody, mkAttach, mkHtml, mkSend, mkFrom };
}

static TOptionScanResult ScanMailOptions(const QString& args)
{
    TOptionScanRules rules;
    // The order must match TMailKeyword, because Values and Found are indexed by its constants.
    rules.Keywords = {QStringLiteral(" -to "),     QStringLiteral(" -cc "),   QStringLiteral(" -bcc "),
                      QStringLiteral(" -subject "), QStringLiteral(" -body "), QStringLiteral(" -attach "),
                      QStringLiteral(" -html "),   QStringLiteral(" -send "), QStringLiteral(" -from ")};
    rules.ValueRightBehind = true;
    // The keywords carry a blank on each side, so the padding lets one at the very start or end
    // match too.
    TOptionScanResult r = ScanOptions(QLatin1Char(' ') + args + QLatin1Char(' '), rules);
    for (int flag : {int(mkHtml), int(mkSend)})
        r.Values[flag] = r.Found[flag] ? QStringLiteral("-1") : QString();
    return r;
}

bool MacroMail(TMacroEngine& engine, const QString& args)
{
    if (args.isEmpty())
        return engine.Fail(meEmptyArgument);
    const TOptionScanResult r = ScanMailOptions(args);
    const QStringList& v = r.Values;
    const TMacroSettings& settings = engine.System().Settings;
    // Mode 2 drives a mail client's automation, which no client here offers: the mail link stands in.
    if (settings.MailMode == 1) {
        TMailJob job{v[mkFrom], v[mkTo], v[mkCc], v[mkBcc], v[mkSubject], v[mkBody], v[mkAttach],
                     r.Found[mkSend], settings.MailTransport};
        // Returns before the job has run, so a later failure reaches the user through
        // ReportFailure and not as a macro error.
        StartMailThread(job, engine.System().ReportFailure);
        return true;
    }
    vdk::TShellLauncher* launcher = vdk::ShellLauncher();
    if (!launcher)
        return engine.Fail(meCommandFailed, QStringLiteral("No mail program can be opened here."));
    const QString link = BuildMailtoLink(v[mkTo], v[mkCc], v[mkBcc], v[mkSubject], v[mkBody]);
    QStringList attachments;
    for (const QString& file : v[mkAttach].split(QLatin1Char('|')))
        if (!file.isEmpty())
            attachments << QStringLiteral("--attach") << file;
    // Attachments cannot travel in a link; xdg-email hands them to the mail program beside it.
    if (!launcher->FindProgram(QStringLiteral("xdg-email")).isEmpty()) {
        const vdk::TLaunchResult r2 = launcher->StartProgram(QStringLiteral("xdg-email"), attachments << link, {});
        if (r2.Code == vdk::scOk)
            return true;
    }
    // Reached when xdg-email is absent or did not start.
    const vdk::TLaunchResult opened = launcher->OpenDocument(link);
    if (opened.Code != vdk::scOk) {
        engine.MapShellError(opened.Code);
        return engine.Fail(engine.GetLastMacroError(), opened.Detail);
    }
    return true;
}

} // namespace vdkmacro
