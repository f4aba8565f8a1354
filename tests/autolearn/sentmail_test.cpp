// Sent mail read from the Sent folder a mail program keeps on disk: the
// messages of a Maildir or an mbox file, their dates, and of each body only
// what the user wrote.
#include "autolearn/SentMail.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace vdk;

namespace {

// The headers passed in must each end with CRLF, because the lone CRLF added after them is the
// empty line that ends the header block. With empty headers the three fixed ones are followed
// directly by that line and the body.
QByteArray Message(const QByteArray& headers, const QByteArray& body)
{
    return "From: me@example.org\r\nTo: you@example.org\r\nSubject: Test\r\n" + headers + "\r\n" + body;
}

// A failed ASSERT returns from this helper only, so the calling test goes on and fails later at
// its counts. The directory must exist already. The QFile destructor closes the file on return, so
// the data is on disk before a source reads it.
void Write(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

TEST(SentMail, TheBodyIsThePlainTextWhateverItsEncoding)
{
    // In the base64 row the bytes E9 and 80 are é and € in Windows-1252, so base64 is undone
    // before the charset applies. The literal is split after \x80 because the 5 would otherwise be
    // read as a further hex digit. In the quoted-printable row the "=" at the line end vanishes
    // with its break, which joins K and ö to Köln. The multipart rows keep the line break that
    // stands before the next boundary.
    const struct {
        const char* name;
        QByteArray raw;
        QString body;
    } rows[] = {
        {"plain, no headers of its own", Message("", "Hello there.\r\n"), QStringLiteral("Hello there.\r\n")},
        {"quoted-printable UTF-8 with a soft break",
         Message("Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n",
                 "Gr=C3=BC=C3=9Fe aus K=\r\n=C3=B6ln."),
         QStringLiteral("Grüße aus Köln.")},
        {"base64 in Windows-1252",
         Message("Content-Type: text/plain; charset=windows-1252\r\nContent-Transfer-Encoding: base64\r\n",
                 QByteArray("Caf\xe9 \x80" "5.").toBase64()),
         QStringLiteral("Café €5.")},
        {"the plain part of an alternative, not the HTML",
         Message("Content-Type: multipart/alternative; boundary=\"b1\"\r\n",
                 "--b1\r\nContent-Type: text/html\r\n\r\n<p>Rich</p>\r\n--b1\r\nContent-Type: text/plain\r\n\r\n"
                 "Plain words.\r\n--b1--\r\n"),
         QStringLiteral("Plain words.\r\n")},
        {"an attachment is no text of the writer",
         Message("Content-Type: multipart/mixed; boundary=b2\r\n",
                 "--b2\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=a.txt\r\n\r\n"
                 "Attached file.\r\n--b2\r\nContent-Type: text/plain\r\n\r\nMy note.\r\n--b2--\r\n"),
         QStringLiteral("My note.\r\n")},
        {"HTML alone becomes lines",
         Message("Content-Type: text/html; charset=utf-8\r\n",
                 "<html><head><style>p{}</style></head><body><p>First line &amp; more.</p>Second&nbsp;line"
                 "<blockquote>quoted</blockquote></body></html>"),
         QStringLiteral("First line & more.\nSecond line")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The date passed is an invalid QDateTime; the rows compare only Body, so no row depends
        // on it.
        EXPECT_EQ(ParseMailMessage(row.raw, QDateTime()).Body, row.body);
    }
}

TEST(SentMail, OnlyWhatTheWriterWroteIsKept)
{
    // The first row loses the "wrote:" line and both ">" lines but keeps the empty line between
    // them, hence the two line breaks before "See you.". For a signature or a forwarded message
    // the cut runs to the end of the text and takes the line break before the marker with it.
    const struct {
        const char* name;
        QString body;
        QString kept;
    } rows[] = {
        {"quoted lines and the line that introduces them",
         QStringLiteral("Thanks, I will come.\nOn Monday, Ann wrote:\n\n> Will you come?\n> Ann\nSee you."),
         QStringLiteral("Thanks, I will come.\n\nSee you.")},
        {"the signature", QStringLiteral("Best wishes to all.\n-- \nJohn Smith\nACME"),
         QStringLiteral("Best wishes to all.")},
        {"a forwarded message",
         QStringLiteral("Have a look at this.\n---------- Forwarded message ---------\nFrom: Bob\nText of Bob."),
         QStringLiteral("Have a look at this.")},
        {"a colon without a quote below stays", QStringLiteral("The list is:\nmilk and bread."),
         QStringLiteral("The list is:\nmilk and bread.")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WriterText(row.body), row.kept);
    }
}

TEST(SentMail, MaildirAndMboxFoldersGiveTheirMessagesWithTheirDates)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray first = Message("Date: Tue, 02 Jan 2024 10:00:00 +0000\r\n", "First mail.\r\n");
    // This message has no Date header, so its date is left unchecked below. Its body opens with
    // "From " straight after the empty line that ends the headers, which is just how an mbox
    // separator looks.
    const QByteArray second = Message("", "From the start of a line.\r\nSecond mail.\r\n");

    const QString maildir = dir.filePath(QStringLiteral("Sent"));
    ASSERT_TRUE(QDir().mkpath(maildir + QStringLiteral("/cur")));
    ASSERT_TRUE(QDir().mkpath(maildir + QStringLiteral("/new")));
    // The ":2,S" suffix is how Maildir marks a message as seen. The file in new has no such
    // suffix, and both directories must be read to reach a count of 2.
    Write(maildir + QStringLiteral("/cur/1.mail:2,S"), first);
    Write(maildir + QStringLiteral("/new/2.mail"), second);

    const QString mbox = dir.filePath(QStringLiteral("Sent.mbox"));
    // The first message ends in CRLF, so the extra line feed makes the empty line before the
    // second separator. Separators end in a bare line feed while the messages use CRLF, so both
    // endings occur in one file.
    Write(mbox, "From me@example.org Tue Jan  2 10:00:00 2024\n" + first + "\nFrom me@example.org Wed Jan  3 10:00:00 2024\n"
                    + second);

    for (const QString& path : {maildir, mbox}) {
        SCOPED_TRACE(qPrintable(path));
        TMailFolderSource source(path);
        EXPECT_TRUE(source.Unavailable().isEmpty());
        // The size checks are ASSERTs because at() below needs both elements to exist. A failure
        // leaves the whole test, so the mbox pass is then skipped too.
        ASSERT_EQ(source.Count(), 2);
        const QList<TSentMail> mails = source.Read({});
        ASSERT_EQ(mails.size(), 2);
        // The first mbox separator carries the same time as the Date header, so this check holds
        // whichever of the two supplied it. In the Maildir pass there is only the header.
        EXPECT_EQ(mails.at(0).Created, QDateTime(QDate(2024, 1, 2), QTime(10, 0), QTimeZone::utc()));
        EXPECT_TRUE(mails.at(0).Body.startsWith(QStringLiteral("First mail.")));
        EXPECT_TRUE(mails.at(1).Body.contains(QStringLiteral("Second mail.")));
        EXPECT_TRUE(mails.at(1).Body.startsWith(QStringLiteral("From the start"))) << "a body line is no separator";
    }

    // Said plainly, never an empty list that looks like no mail.
    for (const QString& path : {QString(), dir.filePath(QStringLiteral("missing")), dir.path()}) {
        // Three kinds of unusable path: an empty one, one that does not exist, and a directory
        // that exists but has no cur or new of its own, since the mail lies one level deeper in
        // Sent.
        TMailFolderSource source(path);
        EXPECT_FALSE(source.Unavailable().isEmpty()) << qPrintable(path);
        EXPECT_EQ(source.Count(), 0);
    }
}
