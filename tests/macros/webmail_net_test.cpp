// The web and mail transfers over real sockets on loopback: an HTTP stub that
// the link shortener and the page wait talk to through libcurl, and an SMTP
// sink that receives a mail sent at once.
#include "macros/CurlTransfer.h"
#include "macros/MacroEngine.h"
#include "macros/MailSender.h"
#include "platform/fake/FakeShellLauncher.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vdkmacro;

namespace {

// Answers every HTTP request with the body set for its path, after an optional delay,
// and records the request lines.
class THttpStub {
public:
    // The handlers run in the thread that made the stub, and only while it processes Qt events; a
    // client call that blocks that thread without doing so gets no answer.
    THttpStub()
    {
        // Port 0 lets the system pick a free port, so parallel runs do not collide; Base() reads
        // the chosen one.
        fServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&fServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = fServer.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // TCP may deliver a request in pieces, so they are gathered per socket until
                    // the blank line that ends the headers has come.
                    fBuffers[socket] += socket->readAll();
                    const QByteArray& request = fBuffers[socket];
                    if (!request.contains("\r\n\r\n"))
                        return;
                    const QByteArray line = request.left(request.indexOf("\r\n"));
                    Requests << QString::fromLatin1(line);
                    const QByteArray path = line.split(' ').value(1);
                    // The query is cut off for the lookup, so /a?x=1 finds the body set for /a. A
                    // path without a body still gets status 200, with the text "not found".
                    const QByteArray body = Bodies.value(QString::fromLatin1(path.left(path.indexOf('?') < 0 ? path.size() : path.indexOf('?'))), "not found");
                    QTimer::singleShot(DelayMs, socket, [socket, body] {
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                                      + "\r\nConnection: close\r\n\r\n" + body);
                        socket->disconnectFromHost();
                    });
                });
            }
        });
    }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(fServer.serverPort()); }

    QHash<QString, QByteArray> Bodies;
    QStringList Requests;
    int DelayMs = 0;

private:
    QTcpServer fServer;
    QHash<QTcpSocket*, QByteArray> fBuffers;
};

// Takes one mail at a time the way an SMTP server does and keeps what it received.
class TSmtpSink {
public:
    TSmtpSink()
    {
        fServer.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&fServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = fServer.nextPendingConnection()) {
                socket->write("220 sink ESMTP\r\n");
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Serve(socket); });
            }
        });
    }
    int Port() const { return fServer.serverPort(); }
    // Taken from the RCPT commands, not from the mail's headers, so blind-copy addresses show up
    // here.
    QStringList Recipients;
    QString From;
    QByteArray Data;

private:
    void Serve(QTcpSocket* socket)
    {
        fPending += socket->readAll();
        qsizetype end;
        // Handles each complete line and leaves an unfinished one in fPending for the next read.
        while ((end = fPending.indexOf("\r\n")) >= 0) {
            const QByteArray line = fPending.left(end);
            fPending.remove(0, end + 2);
            // Must come before the verbs are looked at, or a mail line starting with QUIT would
            // end the session.
            if (fInData) {
                if (line == ".") {
                    fInData = false;
                    socket->write("250 queued\r\n");
                } else {
                    // An SMTP client doubles a leading dot so that a text line of one dot is not
                    // taken for the end of the mail; the extra dot is removed here, so ".." is
                    // kept as ".".
                    Data += (line.startsWith("..") ? line.mid(1) : line) + "\r\n";
                }
                continue;
            }
            // MAIL and RCPT addresses run from after the < to one character before the line's end,
            // which relies on the line ending in >. The one-line EHLO reply announces no
            // extensions, so the client has no cause to add parameters there.
            const QByteArray verb = line.left(4).toUpper();
            if (verb == "EHLO" || verb == "HELO")
                socket->write("250 sink\r\n");
            else if (verb == "MAIL")
                From = QString::fromLatin1(line.mid(line.indexOf('<') + 1).chopped(1)), socket->write("250 ok\r\n");
            else if (verb == "RCPT")
                Recipients << QString::fromLatin1(line.mid(line.indexOf('<') + 1).chopped(1)), socket->write("250 ok\r\n");
            else if (verb == "DATA")
                fInData = true, socket->write("354 go on\r\n");
            else if (verb == "QUIT")
                socket->write("221 bye\r\n"), socket->disconnectFromHost();
            else
                socket->write("250 ok\r\n");
        }
    }
    QTcpServer fServer;
    // Shared by all connections, like fInData, which is why only one mail at a time can be taken.
    QByteArray fPending;
    bool fInData = false;
};

} // namespace

TEST(WebNet, TheLinkShortenerAnswersThroughLibcurl)
{
    THttpStub stub;
    stub.Bodies[QStringLiteral("/v4/shorten")] = R"({"link":"http://s.io/x"})";
    TCurlHttp http;
    TMacroEngine engine;
    TMacroSystem system;
    system.Http = &http;
    system.Settings.ShortenerUrl = stub.Base();
    system.Settings.ShortenerToken = QStringLiteral("t");
    engine.SetSystem(system);
    ASSERT_TRUE(engine.ExecuteMacroCommand(QStringLiteral("bitly http://a.org/?q=1")));
    EXPECT_EQ(engine.GetLastMacroResult(), QStringLiteral("http://s.io/x"));
    ASSERT_EQ(stub.Requests.size(), 1);
    EXPECT_TRUE(stub.Requests[0].startsWith(QStringLiteral("POST /v4/shorten ")));
}

TEST(MailNet, AMailSentAtOnceReachesTheSmtpServer)
{
    TSmtpSink sink;
    TAFQuickMail mail;
    mail.Transport = QStringLiteral("smtp://127.0.0.1:%1").arg(sink.Port());
    mail.FromEmail = QStringLiteral("me@example.org");
    mail.ToEmail = {QStringLiteral("a@example.org")};
    mail.ToBCCEmail = {QStringLiteral("hidden@example.org")};
    mail.Subject = QStringLiteral("Grüße");
    // The second line is a lone dot, the very line that ends a mail in SMTP, so the text must be
    // encoded or escaped to arrive whole.
    mail.TextToSend = {QStringLiteral("Hallo"), QStringLiteral(".")};
    QString error;
    mail.OnError = [&error](const QString& text) { error = text; };
    ASSERT_TRUE(mail.Execute()) << error.toStdString();
    EXPECT_EQ(sink.From, QStringLiteral("me@example.org"));
    EXPECT_EQ(sink.Recipients, (QStringList{QStringLiteral("a@example.org"), QStringLiteral("hidden@example.org")}));
    EXPECT_TRUE(sink.Data.contains("To: a@example.org\r\n"));
    // The blind copy is among the envelope recipients above but must not appear in the mail that
    // every recipient gets.
    EXPECT_FALSE(sink.Data.contains("hidden@"));
    // The text travels as base64 with a CRLF after each line; these 10 bytes become 16 characters,
    // short enough to stand on one line.
    EXPECT_TRUE(sink.Data.contains(QByteArray("Hallo\r\n.\r\n").toBase64()));

    // Nothing is expected to listen on port 1, so the same mail object now fails to connect and
    // the callback replaces the text in error.
    mail.Transport = QStringLiteral("smtp://127.0.0.1:1");
    EXPECT_FALSE(mail.Execute());
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error sending mail (2)."))) << error.toStdString();
}
