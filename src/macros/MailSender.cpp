/*
 * Builds one mail and hands it to a mail program, an SMTP server or a sendmail-compatible program.
 * StartMailThread fills a TAFQuickMail from the job on a pool thread, and Execute picks the route:
 * a compose window when ShowDialog is set, otherwise the message from BuildMessage goes out the
 * way Transport names. Failures pass through Fail, which calls the matching handler or else logs
 * and calls OnError; the worker queues that text to the main thread. BuildMailtoLink stands apart
 * from this path and only composes a link.
 */
#include "macros/MailSender.h"

#include "core/Logger.h"
#include "macros/CurlTransfer.h"
#include "platform/ShellLauncher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrl>
#include <QUuid>

namespace vdkmacro {

namespace {

// Bounds each external program run by Execute, so a hanging one cannot hold the pool thread for
// good.
constexpr int kSendTimeoutMs = 60'000;
// 64 MiB for each file, not for the mail as a whole; a file of exactly this size still passes.
constexpr qint64 kMaxAttachmentBytes = 64 * 1024 * 1024;

// Header values never carry a line break: it would start a header of its own.
QString HeaderSafe(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

// Printable ASCII (32 to 126) stays as it is; a single character outside that range turns the
// whole text into one base64 word. "Grüße" becomes =?UTF-8?B?R3LDvMOfZQ==?=.
QByteArray EncodedWord(const QString& text)
{
    const QString safe = HeaderSafe(text);
    bool ascii = true;
    for (QChar c : safe)
        ascii = ascii && c.unicode() >= 32 && c.unicode() < 127;
    if (ascii)
        return safe.toLatin1();
    return "=?UTF-8?B?" + safe.toUtf8().toBase64() + "?=";
}

// Mail limits the length of a line, so the base64 text is cut every 76 characters: 100 bytes give
// 136 characters, in lines of 76 and 60. Empty data gives no line at all.
QByteArray Base64Lines(const QByteArray& data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

QByteArray AddressList(const QStringList& list)
{
    return HeaderSafe(list.join(QStringLiteral(", "))).toUtf8();
}

// One pool shared by StartMailThread and WaitForMailThreads, which is why waiting on it covers
// every job started here. It is created at the first call.
QThreadPool& MailPool()
{
    static QThreadPool pool;
    return pool;
}

} // namespace

// The text is copied before the replacement, since replace() changes its string in place. "a@x;
// b@y,,c@z" gives three trimmed entries.
QStringList SplitRecipients(const QString& text)
{
    QStringList out;
    for (const QString& part : QString(text).replace(QLatin1Char(';'), QLatin1Char(',')).split(QLatin1Char(',')))
        if (!part.trimmed().isEmpty())
            out << part.trimmed();
    return out;
}

QString BuildMailtoLink(const QString& to, const QString& cc, const QString& bcc, const QString& subject,
                        const QString& body)
{
    // RFC 6068: each address and field value percent-encoded as UTF-8; "," separates addresses.
    const auto encode = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
    // Encodes each address by itself, so the commas between addresses stay literal separators
    // while "@" becomes %40.
    const auto addresses = [&](const QString& s) {
        QStringList parts;
        for (const QString& a : SplitRecipients(s))
            parts << encode(a);
        return parts.join(QLatin1Char(','));
    };
    QString link = QStringLiteral("mailto:") + addresses(to);
    QStringList fields;
    // Tests the split list and not the raw text, so a value such as " ; " adds no empty cc field.
    if (!SplitRecipients(cc).isEmpty())
        fields << QStringLiteral("cc=") + addresses(cc);
    if (!SplitRecipients(bcc).isEmpty())
        fields << QStringLiteral("bcc=") + addresses(bcc);
    if (!subject.isEmpty())
        fields << QStringLiteral("subject=") + encode(subject);
    if (!body.isEmpty()) {
        QString crlf = body;
        // All line breaks are first reduced to LF and then widened to CR LF. Widening directly
        // would double the CR of breaks that are already complete: "a\r\nb\rc" must end as
        // a%0D%0Ab%0D%0Ac.
        crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        fields << QStringLiteral("body=") + encode(crlf);
    }
    if (!fields.isEmpty())
        link += QLatin1Char('?') + fields.join(QLatin1Char('&'));
    return link;
}

// Clears the recipients, files, subject and text. The sender, ShowDialog, Transport, the error
// message and the handlers keep their values for the next mail.
void TAFQuickMail::ResetAll()
{
    ToEmail.clear();
    ToCCEmail.clear();
    ToBCCEmail.clear();
    FileNames.clear();
    TextToSend.clear();
    Subject.clear();
}

// Blind-copy recipients are left out of the headers on purpose of the callers' split: Execute
// passes them to the transport separately. On failure code and detail are set and the result is
// empty, so callers must test code before using the message.
QByteArray TAFQuickMail::BuildMessage(int& code, QString& detail) const
{
    code = mrSent;
    QString text;
    for (const QString& line : TextToSend)
        text += line + QStringLiteral("\r\n");
    QByteArray headers;
    if (!FromEmail.isEmpty())
        headers += "From: " + HeaderSafe(FromEmail).toUtf8() + "\r\n";
    if (!ToEmail.isEmpty())
        headers += "To: " + AddressList(ToEmail) + "\r\n";
    if (!ToCCEmail.isEmpty())
        headers += "Cc: " + AddressList(ToCCEmail) + "\r\n";
    headers += "Subject: " + EncodedWord(Subject) + "\r\n";
    headers += "Date: " + QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss t")).toLatin1() + "\r\n";
    headers += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@"
        + QHostInfo::localHostName().toLatin1() + ">\r\n";
    headers += "MIME-Version: 1.0\r\n";
    // Begins with its own content headers and the blank line after them. It can therefore complete
    // the main headers of a plain mail or stand as the first part of a multipart one. Base64 keeps
    // the UTF-8 text within ASCII.
    const QByteArray textPart = QByteArray("Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n") + Base64Lines(text.toUtf8());
    if (FileNames.isEmpty())
        return headers + textPart;
    // The underscore does not occur in base64, so no encoded line can be mistaken for the
    // boundary. The "=" is why the boundary parameter is quoted in the header.
    const QByteArray boundary = "=_" + QUuid::createUuid().toString(QUuid::Id128).toLatin1();
    QByteArray body = "--" + boundary + "\r\n" + textPart;
    QMimeDatabase mime;
    for (const QString& path : FileNames) {
        QFile file(path);
        if (!file.exists()) {
            code = mrAttachmentNotFound;
            detail = QStringLiteral("The attachment \"%1\" does not exist.").arg(path);
            return {};
        }
        // The size is tested before opening, so an oversized file is refused without being read
        // into memory.
        if (file.size() > kMaxAttachmentBytes || !file.open(QIODevice::ReadOnly)) {
            code = mrAttachmentOpenFailure;
            detail = QStringLiteral("The attachment \"%1\" cannot be read.").arg(path);
            return {};
        }
        // The name stands inside a quoted string in both headers, where a double quote of its own
        // would end it early.
        const QByteArray name = EncodedWord(QFileInfo(path).fileName()).replace('"', '\'');
        body += "--" + boundary + "\r\nContent-Type: " + mime.mimeTypeForFile(path).name().toLatin1() + "; name=\"" + name
            + "\"\r\nContent-Disposition: attachment; filename=\"" + name
            + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(file.readAll());
    }
    // The two trailing dashes mark the end of the last part.
    body += "--" + boundary + "--\r\n";
    return headers + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n" + body;
}

// Each cc, bcc and file gets its own option, and the To addresses come last as plain arguments. An
// empty subject or text adds no option.
QStringList TAFQuickMail::ComposeArguments() const
{
    QStringList args{QStringLiteral("--utf8")};
    for (const QString& cc : ToCCEmail)
        args << QStringLiteral("--cc") << cc;
    for (const QString& bcc : ToBCCEmail)
        args << QStringLiteral("--bcc") << bcc;
    if (!Subject.isEmpty())
        args << QStringLiteral("--subject") << Subject;
    if (!TextToSend.isEmpty())
        args << QStringLiteral("--body") << TextToSend.join(QLatin1Char('\n'));
    for (const QString& file : FileNames)
        args << QStringLiteral("--attach") << file;
    args << ToEmail;
    return args;
}

// Returns false in every case, so that callers can write "return Fail(...)". A handler set for the
// code replaces both the log entry and OnError; without one, the text reads like "Error sending
// mail (2)." followed by the detail.
bool TAFQuickMail::Fail(int code, const QString& detail)
{
    const std::function<void()>* handler = nullptr;
    switch (code) {
    case mrUserAbort: handler = &OnUserAbort; break;
    case mrTooManyFiles: handler = &OnTooManyFiles; break;
    case mrTooManyRecipients: handler = &OnTooManyRecips; break;
    case mrAttachmentNotFound: handler = &OnAttachmentNotFound; break;
    case mrAttachmentOpenFailure: handler = &OnAttachmentOpenFailure; break;
    case mrTextTooLarge: handler = &OnTextTooLarge; break;
    default: break;
    }
    if (handler && *handler) {
        (*handler)();
        return false;
    }
    const QString text = QStringLiteral("%1 (%2).").arg(fErrorMessage).arg(code);
    DebugLog().Add(text + QLatin1Char(' ') + detail, false, TLogger::Exceptions);
    if (OnError)
        OnError(detail.isEmpty() ? text : text + QLatin1Char(' ') + detail);
    return false;
}

bool TAFQuickMail::Execute()
{
    vdk::TShellLauncher* launcher = vdk::ShellLauncher();
    if (ShowDialog) {
        // Checked here because this route does not go through BuildMessage, which does the same
        // test for mails sent at once.
        for (const QString& path : FileNames)
            if (!QFileInfo::exists(path))
                return Fail(mrAttachmentNotFound, QStringLiteral("The attachment \"%1\" does not exist.").arg(path));
        if (!launcher || launcher->FindProgram(QStringLiteral("xdg-email")).isEmpty())
            return Fail(mrFailure, QStringLiteral("xdg-email is not installed, so no mail program can be opened."));
        const vdk::TRunResult run = launcher->Run(QStringLiteral("xdg-email"), ComposeArguments(), {}, kSendTimeoutMs);
        if (!run.Started || run.ExitCode != 0)
            return Fail(mrFailure, QStringLiteral("The mail program could not be opened."));
        return true;
    }
    // The SMTP route needs all three groups as its recipient list: the message itself does not
    // name the blind copies.
    const QStringList recipients = ToEmail + ToCCEmail + ToBCCEmail;
    if (recipients.isEmpty())
        return Fail(mrFailure, QStringLiteral("The mail names no recipient."));
    int code = mrSent;
    QString detail;
    QByteArray message = BuildMessage(code, detail);
    if (code != mrSent)
        return Fail(code, detail);
    if (Transport.startsWith(QLatin1String("smtp://"), Qt::CaseInsensitive)
        || Transport.startsWith(QLatin1String("smtps://"), Qt::CaseInsensitive)) {
        TSmtpMessage smtp;
        smtp.ServerUrl = Transport;
        // Without a sender the login name and host name form one, such as user@host.
        smtp.From = FromEmail.isEmpty() ? qEnvironmentVariable("USER") + u'@' + QHostInfo::localHostName() : FromEmail;
        smtp.Recipients = recipients;
        smtp.Message = message;
        QString error;
        return SendSmtp(smtp, error) ? true : Fail(mrFailure, error);
    }
    // Tested only now because the SMTP route above works without a launcher.
    if (!launcher)
        return Fail(mrFailure, QStringLiteral("No mail transport."));
    // Blind copies go to the transport in its own header, which it removes before sending.
    if (!ToBCCEmail.isEmpty())
        message.prepend("Bcc: " + AddressList(ToBCCEmail) + "\r\n");
    // A value with a slash is taken as a path and used unchanged. A bare name is looked up first
    // and then tried in /usr/sbin, which is often not on an ordinary user's search path.
    QString program = Transport.trimmed().isEmpty() ? QStringLiteral("sendmail") : Transport.trimmed();
    if (!program.contains(QLatin1Char('/'))) {
        const QString found = launcher->FindProgram(program);
        if (found.isEmpty() && QFileInfo(QStringLiteral("/usr/sbin/") + program).isExecutable())
            program = QStringLiteral("/usr/sbin/") + program;
        else if (found.isEmpty())
            return Fail(mrFailure, QStringLiteral("No mail transport: \"%1\" is not installed.").arg(program));
        else
            program = found;
    }
    // With -t the program takes the recipients from the headers, hence the Bcc line put in front.
    // With -i a line holding a single dot does not end the message.
    const vdk::TRunResult run = launcher->Run(program, {QStringLiteral("-t"), QStringLiteral("-i")}, message, kSendTimeoutMs);
    if (!run.Started)
        return Fail(mrFailure, QStringLiteral("\"%1\" could not be started.").arg(program));
    // The program's own error output is the best reason available; it is cut to 300 characters to
    // keep the report readable.
    if (run.TimedOut || run.ExitCode != 0)
        return Fail(mrFailure, QStringLiteral("\"%1\" did not accept the mail: %2")
                                   .arg(program, QString::fromLocal8Bit(run.Errors).trimmed().left(300)));
    return true;
}

// The job and the callback are captured by value, since the caller's objects may be gone when the
// pool thread runs.
void StartMailThread(const TMailJob& job, std::function<void(const QString& text)> reportFailure)
{
    MailPool().start([job, report = std::move(reportFailure)] {
        TAFQuickMail mail;
        mail.FromEmail = job.From;
        mail.ToEmail = SplitRecipients(job.To);
        mail.ToCCEmail = SplitRecipients(job.Cc);
        mail.ToBCCEmail = SplitRecipients(job.Bcc);
        for (const QString& file : job.Attach.split(QLatin1Char('|')))
            if (!file.isEmpty())
                mail.FileNames << file;
        mail.Subject = job.Subject;
        // CR LF comes first in the pattern, so that it counts as one break and leaves no empty
        // line between.
        mail.TextToSend = job.Body.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
        mail.ShowDialog = !job.DoSend;
        mail.Transport = job.Transport;
        // The failure goes to the main thread, which tells the user.
        QString failure;
        // Capturing by reference holds because Execute calls OnError on this same thread, while
        // failure is still alive.
        mail.OnError = [&failure](const QString& text) { failure = text; };
        // An exception leaving the pool thread would end the whole program, so it is turned into a
        // failure text.
        try {
            mail.Execute();
        } catch (const std::exception&) {
            failure = QStringLiteral("Error sending mail.");
        }
        // The queued call runs in the application object's thread, once its event loop gets to it.
        // It carries copies, because this function's locals are gone by then.
        if (!failure.isEmpty() && report && QCoreApplication::instance())
            QMetaObject::invokeMethod(QCoreApplication::instance(), [report, failure] { report(failure); },
                                      Qt::QueuedConnection);
    });
}

// Failure reports queued by the finished jobs may still be pending afterwards; they run when the
// main thread next handles its events.
void WaitForMailThreads()
{
    MailPool().waitForDone();
}

} // namespace vdkmacro
