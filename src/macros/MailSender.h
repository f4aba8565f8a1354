// One e-mail handed to the desktop: with a compose window (the user's mail
// program through xdg-email) or sent at once (a sendmail-compatible program, or
// an SMTP server through libcurl). The mail command's worker thread and the
// error report use it.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace vdkmacro {

// Results kept from the mail interface the phrases were written for.
enum TMailResult : int {
    mrSent = 0,
    mrUserAbort = 1,
    mrFailure = 2,
    mrTooManyFiles = 9,
    mrTooManyRecipients = 10,
    mrAttachmentNotFound = 11,
    mrAttachmentOpenFailure = 12,
    mrTextTooLarge = 18,
};

class TAFQuickMail {
public:
    QString FromEmail;
    QStringList TextToSend;
    QStringList ToEmail, ToCCEmail, ToBCCEmail;
    QString Subject;
    QStringList FileNames;
    bool ShowDialog = false;
    // The sendmail-compatible program, or an smtp:// / smtps:// server address.
    QString Transport = QStringLiteral("sendmail");

    QString ErrorMessage() const { return fErrorMessage; }
    void SetErrorMessage(const QString& text)
    {
        fErrorMessage = text.isEmpty() ? QStringLiteral("Error sending mail") : text;
    }

    // Called instead of the error report for the matching result.
    std::function<void()> OnAttachmentNotFound, OnAttachmentOpenFailure, OnTooManyFiles, OnTooManyRecips,
        OnTextTooLarge, OnUserAbort;
    // The error report: ErrorMessage, the result code and why.
    std::function<void(const QString& text)> OnError;

    // True when the mail was handed over.
    bool Execute();
    void ResetAll();

    // The whole message as it is sent (headers, UTF-8 text, attachments in base64);
    // empty with code set when an attachment cannot be read.
    QByteArray BuildMessage(int& code, QString& detail) const;
    // The arguments of xdg-email for the compose window.
    QStringList ComposeArguments() const;

private:
    bool Fail(int code, const QString& detail);
    QString fErrorMessage = QStringLiteral("Error sending mail");
};

// The recipients of a text: split at "," and ";", blank pieces dropped.
QStringList SplitRecipients(const QString& text);

// A mailto link (RFC 6068): recipients, then cc, bcc, subject and body, each UTF-8 percent-encoded.
QString BuildMailtoLink(const QString& to, const QString& cc, const QString& bcc, const QString& subject,
                        const QString& body);

// The mail command's worker: sends one mail beside the main thread and tells
// reportFailure (on the main thread) when it could not.
struct TMailJob {
    QString From, To, Cc, Bcc, Subject, Body, Attach;
    bool DoSend = false;
    QString Transport;
};
void StartMailThread(const TMailJob& job, std::function<void(const QString& text)> reportFailure);
// Waits until every started mail thread has ended (tests, shutdown).
void WaitForMailThreads();

} // namespace vdkmacro
