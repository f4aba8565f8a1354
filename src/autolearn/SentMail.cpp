/*
 * Reads mail messages from a Maildir folder or an mbox file and reduces each to its date and a
 * plain text body. TMailFolderSource finds out once what the path is, reads an mbox only when its
 * messages are needed, and keeps the first error for Unavailable. Read passes each raw message to
 * ParseMailMessage, which splits headers from body, searches the nested parts for text, undoes the
 * transfer encoding and then the character set. WriterText is a separate step on a finished body:
 * it removes quotes, signature and forwarded mail, and Read does not call it.
 */
#include "autolearn/SentMail.h"

#include "core/Ansi.h"
#include "core/ForeignText.h"
#include "core/Translator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace vdk {

namespace {

constexpr int kNoFolderText = 5444;
constexpr int kFolderMissingText = 5443;
// A message larger than this is no mail someone typed.
constexpr qint64 kLargestMessage = 16 * 1024 * 1024;

// One message or one piece of a multipart body, both of which have the same form. Headers stay in
// their order and repeated names are kept.
struct TPart {
    QList<QPair<QByteArray, QByteArray>> Headers;  // lower-case name, unfolded value
    QByteArray Body;

    // The first header of that name wins. The name must be given in lower case, as it is compared
    // exactly with the stored ones; a missing header and an empty one both give an empty result.
    QByteArray Header(const char* name) const
    {
        for (const auto& [key, value] : Headers)
            if (key == name)
                return value;
        return {};
    }
};

// Headers end at the first empty line; lines starting with a blank continue the one before.
TPart SplitPart(const QByteArray& raw)
{
    TPart part;
    qsizetype pos = 0;
    while (pos < raw.size()) {
        qsizetype end = raw.indexOf('\n', pos);
        if (end < 0)
            end = raw.size();
        QByteArray line = raw.mid(pos, end - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        // Moved on before the test for an empty line, so that after the break it stands on the
        // first byte of the body.
        pos = end + 1;
        if (line.isEmpty())
            break;
        if ((line.front() == ' ' || line.front() == '\t') && !part.Headers.isEmpty()) {
            // The fold and its indentation shrink to one blank: "Subject: a" followed by a line
            // with "  b" gives "a b".
            part.Headers.back().second += ' ' + line.trimmed();
            continue;
        }
        // A line without a colon, or with nothing before it, is no header and is skipped.
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        part.Headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    // Without an empty line after the headers the loop runs to the end and the body stays empty.
    part.Body = pos < raw.size() ? raw.mid(pos) : QByteArray();
    return part;
}

// "text/plain; charset=utf-8" -> "text/plain", and a parameter's value.
QByteArray MediaType(const QByteArray& contentType)
{
    const qsizetype semi = contentType.indexOf(';');
    return (semi < 0 ? contentType : contentType.left(semi)).trimmed().toLower();
}

QByteArray Parameter(const QByteArray& contentType, const QByteArray& name)
{
    // The first piece is the media type itself and is skipped. The name must be passed in lower
    // case, while the value keeps its case because a boundary has to match exactly: boundary="Ab1"
    // gives Ab1.
    for (const QByteArray& piece : contentType.split(';').mid(1)) {
        const qsizetype eq = piece.indexOf('=');
        if (eq < 0 || piece.left(eq).trimmed().toLower() != name)
            continue;
        QByteArray value = piece.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

QString DecodeCharset(const QByteArray& bytes, QByteArray charset)
{
    charset = charset.trimmed().toLower();
    if (charset == "utf-8" || charset == "utf8")
        return QString::fromUtf8(bytes);
    if (charset == "us-ascii" || charset == "iso-8859-1" || charset == "latin1")
        return QString::fromLatin1(bytes);
    if (charset == "windows-1252" || charset == "cp1252")
        return AnsiToText(bytes);
    // An unknown name leaves the decoder invalid, and the bytes then go to DecodeForeignText like
    // those without a charset.
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return DecodeForeignText(bytes);
}

// Gives bytes, not text, so the charset has to be applied to the result. fromBase64 skips the line
// breaks within the data; "7bit", "8bit" or a missing header returns the body as it is.
QByteArray DecodeTransfer(const QByteArray& body, const QByteArray& encoding)
{
    const QByteArray e = encoding.trimmed().toLower();
    if (e == "base64")
        return QByteArray::fromBase64(body, QByteArray::Base64Encoding);
    if (e == "quoted-printable")
        return DecodeQuotedPrintable(body);
    return body;
}

// A letter's HTML as plain lines: breaks and block ends become line breaks.
QString HtmlToPlain(QString html)
{
    static const QRegularExpression hidden(QStringLiteral("<(style|script|head)\\b.*?</\\1\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression breaks(QStringLiteral("<(br|/p|/div|/li|/tr|/h[1-6])\\b[^>]*>"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression quotes(QStringLiteral("<blockquote\\b.*?</blockquote\\s*>"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    static const QRegularExpression number(QStringLiteral("&#(x?)([0-9a-fA-F]+);"));
    // The order matters from here on. Hidden elements and quotes go with their content while their
    // tags still exist. Line breaks of the source are mere white space in HTML and must become
    // blanks before the real breaks are put in, or those would be lost too. The remaining tags go
    // last.
    html.remove(hidden);
    html.remove(quotes);
    html.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    html.replace(breaks, QStringLiteral("\n"));
    html.remove(tags);
    QString out;
    qsizetype last = 0;
    // Numeric references are decoded after the tags are gone, so that "&#60;" gives a '<' that is
    // not mistaken for the start of a tag.
    for (auto it = number.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(html).mid(last, m.capturedStart() - last);
        bool ok = false;
        // Decimal or, with an x, hexadecimal: "&#228;" and "&#xE4;" both give 228, "ä".
        const uint code = m.captured(2).toUInt(&ok, m.captured(1).isEmpty() ? 10 : 16);
        if (ok && code > 0 && code <= 0x10FFFF)
            out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        // Moves on even when the code was not usable, so a reference such as "&#0;" disappears
        // from the text.
        last = m.capturedEnd();
    }
    out += QStringView(html).mid(last);
    // "&amp;" must be replaced last: "&amp;lt;" stands for the visible text "&lt;" and would
    // otherwise be turned into "<".
    out.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
        .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return out;
}

// The first plain text of a part, or of its parts; HTML only when there is no plain text.
bool PartText(const TPart& part, int depth, QString& plain, QString& html)
{
    // A part without a type counts as plain text, as the mail standard has it. Returning true
    // means plain text was found and ends the search; HTML met on the way is only stored in html,
    // so a plain part after it still wins.
    const QByteArray type = part.Header("content-type");
    const QByteArray media = type.isEmpty() ? QByteArrayLiteral("text/plain") : MediaType(type);
    // An attachment is passed over whatever its type, so an attached text file is not taken for
    // the letter.
    if (part.Header("content-disposition").trimmed().toLower().startsWith("attachment"))
        return false;
    if (media.startsWith("multipart/")) {
        const QByteArray boundary = Parameter(type, "boundary");
        // The depth limit keeps deeply nested input from exhausting the stack: levels 0 to 8 are
        // opened, a multipart below them is ignored.
        if (boundary.isEmpty() || depth > 8)
            return false;
        const QByteArray marker = "--" + boundary;
        QList<QByteArray> pieces;
        qsizetype start = -1;
        qsizetype pos = 0;
        // Walks line by line; start is where the current piece begins, or -1 before the first
        // marker, so text ahead of it is ignored. For boundary b and the body
        // "pre\n--b\nA\n--b--\n" the first marker sets start to 8, and the closing one at 10
        // yields the piece "A\n" and ends the walk.
        while (pos <= part.Body.size()) {
            qsizetype end = part.Body.indexOf('\n', pos);
            if (end < 0)
                end = part.Body.size();
            QByteArray line = part.Body.mid(pos, end - pos);
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.startsWith(marker)) {
                if (start >= 0)
                    pieces << part.Body.mid(start, std::max<qsizetype>(0, pos - start));
                if (line.mid(marker.size()).startsWith("--"))
                    break;
                start = end + 1;
            }
            pos = end + 1;
        }
        // Each piece has headers of its own and may be a multipart again. The first one with plain
        // text ends the search at all levels.
        for (const QByteArray& piece : std::as_const(pieces))
            if (PartText(SplitPart(piece), depth + 1, plain, html))
                return true;
        return false;
    }
    if (media == "text/plain" || media == "text/html") {
        const QString text = DecodeCharset(DecodeTransfer(part.Body, part.Header("content-transfer-encoding")),
                                           Parameter(type, "charset"));
        if (media == "text/plain") {
            plain = text;
            return true;
        }
        // Only the first HTML part that gives any text is kept.
        if (html.isEmpty())
            html = HtmlToPlain(text);
    }
    return false;
}

bool IsQuoteLine(const QString& line)
{
    // Blanks before the '>' are allowed.
    return line.trimmed().startsWith(u'>');
}

// "On 2 May 2024, Ann wrote:" and the like: a line ending with a colon right above quoted lines.
bool IsAttribution(const QString& line)
{
    return line.trimmed().endsWith(u':');
}

bool EndsWriterText(const QString& line)
{
    static const QRegularExpression marker(
        QStringLiteral("^\\s*-{2,}\\s*(Original Message|Forwarded message|Ursprüngliche Nachricht|Weitergeleitete "
                       "Nachricht)\\s*-{2,}"),
        QRegularExpression::CaseInsensitiveOption);
    // The signature line is compared untrimmed, with or without its one trailing blank. The marker
    // needs at least two dashes on both sides of the phrase, as in "-----Original Message-----",
    // so a sentence that merely mentions these words does not end the text.
    return line == QLatin1String("-- ") || line == QLatin1String("--") || marker.match(line).hasMatch();
}

} // namespace

// Works on bytes: "=C3=A4" becomes two bytes that turn into one "ä" only when UTF-8 is decoded
// later.
QByteArray DecodeQuotedPrintable(const QByteArray& data)
{
    QByteArray out;
    out.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data.at(i);
        if (c != '=') {
            out += c;
            continue;
        }
        // A soft line break joins the lines.
        if (i + 1 < data.size() && data.at(i + 1) == '\n') {
            i += 1;
            continue;
        }
        if (i + 2 < data.size() && data.at(i + 1) == '\r' && data.at(i + 2) == '\n') {
            i += 2;
            continue;
        }
        bool ok = false;
        const int value = i + 2 < data.size() ? data.mid(i + 1, 2).toInt(&ok, 16) : 0;
        if (ok) {
            out += char(value);
            i += 2;
        } else {
            // An '=' without two hexadecimal digits behind it is kept, and the characters after it
            // are read as usual: "=ZZ" stays "=ZZ".
            out += c;
        }
    }
    return out;
}

// "From sender Tue Jan  2 10:00:00 2024" at the start of the file or after
// an empty line; a body line starting with "From" is no separator.
QList<QByteArray> SplitMbox(const QByteArray& data)
{
    // Asks for a sender without blanks and four digits at the end of the line, so "From now on we
    // meet at noon" does not match even after an empty line.
    static const QRegularExpression separator(QStringLiteral("^From \\S+ .*\\d{4}\\s*$"));
    QList<QByteArray> messages;
    qsizetype start = -1;
    qsizetype pos = 0;
    // True at first so that a separator on the very first line counts.
    bool afterEmpty = true;
    while (pos < data.size()) {
        qsizetype end = data.indexOf('\n', pos);
        if (end < 0)
            end = data.size();
        const QByteArray line = data.mid(pos, end - pos).trimmed();
        if (afterEmpty && line.startsWith("From ")
            && separator.match(QString::fromLatin1(line)).hasMatch()) {
            // The message before ends where this separator line begins. Data ahead of the first
            // separator is not returned, and without a separator the list is empty.
            if (start >= 0)
                messages << data.mid(start, pos - start);
            start = end + 1;
        }
        afterEmpty = line.isEmpty();
        pos = end + 1;
    }
    // A separator at the very end of the data adds no message.
    if (start >= 0 && start < data.size())
        messages << data.mid(start);
    return messages;
}

TSentMail ParseMailMessage(const QByteArray& raw, const QDateTime& fallback)
{
    const TPart message = SplitPart(raw);
    TSentMail mail;
    mail.Created = QDateTime::fromString(QString::fromLatin1(message.Header("date")).trimmed(), Qt::RFC2822Date);
    // For Maildir the fallback is the file's time of change. For mbox it is an invalid date, so
    // Created can stay invalid and callers have to expect that.
    if (!mail.Created.isValid())
        mail.Created = fallback;
    QString plain, html;
    // HTML stands in when no plain part was found; with neither the body is empty.
    if (!PartText(message, 0, plain, html))
        plain = html;
    mail.Body = plain;
    return mail;
}

// Quoted lines are dropped wherever they stand, while the first signature or forwarding line ends
// the text altogether. The other lines keep their order and are joined by LF.
QString WriterText(const QString& body)
{
    QStringList lines = SplitForeignLines(body);
    QStringList kept;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (EndsWriterText(line))
            break;
        if (IsQuoteLine(line))
            continue;
        // The quoting line may be followed by an empty line before the quote.
        qsizetype next = i + 1;
        while (next < lines.size() && lines.at(next).trimmed().isEmpty())
            ++next;
        // "Ann wrote:" above "> Hi" is dropped even with an empty line between them, and that
        // empty line stays. "To buy:" above "milk" is kept, because no quote follows.
        if (IsAttribution(line) && next < lines.size() && IsQuoteLine(lines.at(next)))
            continue;
        kept << line;
    }
    return kept.join(u'\n');
}

// One of the two subfolders is enough; Load gets no files from the one that is missing.
bool TMailFolderSource::IsMaildir(const QString& path)
{
    const QDir dir(path);
    return dir.exists() && (dir.exists(QStringLiteral("cur")) || dir.exists(QStringLiteral("new")));
}

void TMailFolderSource::Load()
{
    // The path is examined once per object and the outcome kept, so a folder that turns up later
    // is not noticed.
    if (fLoaded)
        return;
    fLoaded = true;
    const QFileInfo info(fPath);
    if (fPath.trimmed().isEmpty()) {
        fError = Translator().TranslateStr(kNoFolderText);
        return;
    }
    if (info.isDir()) {
        if (!IsMaildir(fPath)) {
            fError = Translator().TranslateStr(kFolderMissingText).replace(QStringLiteral("%s"), fPath);
            return;
        }
        fMaildir = true;
        // Files of "cur" come before those of "new", each sorted by name; Read returns the mails
        // in this order.
        for (const char* sub : {"cur", "new"}) {
            const QDir dir(QDir(fPath).filePath(QLatin1String(sub)));
            for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
                fFiles << file.filePath();
        }
        return;
    }
    // For a single file this only tells whether it is there and readable; LoadMbox reads it.
    if (!info.isFile() || !info.isReadable())
        fError = Translator().TranslateStr(kFolderMissingText).replace(QStringLiteral("%s"), fPath);
}

// An mbox file is read only when its messages are wanted, not to tell whether it is there.
void TMailFolderSource::LoadMbox()
{
    // Must come first, as it sets fMaildir and fError, which decide whether there is a file to
    // read at all.
    Load();
    if (fMboxRead || fMaildir || !fError.isEmpty())
        return;
    // Set before the file is opened, so a failure is not retried; its error stays and later calls
    // of Unavailable return it.
    fMboxRead = true;
    QFile file(fPath);
    if (!file.open(QIODevice::ReadOnly)) {
        fError = Translator().TranslateStr(kFolderMissingText).replace(QStringLiteral("%s"), fPath);
        return;
    }
    fMessages = SplitMbox(file.readAll());
}

// An empty result means no error so far. An mbox file that is there but cannot be opened shows up
// only after Count or Read has tried it.
QString TMailFolderSource::Unavailable()
{
    Load();
    return fError;
}

// Counts the Maildir files without opening them, so Read may return fewer mails than this.
int TMailFolderSource::Count()
{
    LoadMbox();
    return int(fMaildir ? fFiles.size() : fMessages.size());
}

QList<TSentMail> TMailFolderSource::Read(const std::function<bool(int, int)>& progress)
{
    LoadMbox();
    QList<TSentMail> mails;
    const int total = Count();
    for (int i = 0; i < total; ++i) {
        // Called with 0 to total - 1 before each message. Returning false ends the reading, and
        // the mails read so far are still returned.
        if (progress && !progress(i, total))
            break;
        if (!fMaildir) {
            mails << ParseMailMessage(fMessages.at(i), QDateTime());
            continue;
        }
        QFile file(fFiles.at(i));
        // The size is checked first so that a huge file is not loaded into memory. Files that are
        // too large or cannot be opened are skipped without an error.
        if (file.size() > kLargestMessage || !file.open(QIODevice::ReadOnly))
            continue;
        mails << ParseMailMessage(file.readAll(), QFileInfo(file).lastModified());
    }
    return mails;
}

} // namespace vdk
