/*
 * Turns the protocol's lines, block headers, locations and passwords into bytes and back, and
 * works out the pause between connection attempts. The functions keep no state; the one buffer
 * changed is the caller's, from which TakeLine removes each complete line. Input that does not
 * parse yields nullopt, 0, an empty string or the default port.
 */
#include "server/ServerWire.h"

#include "core/Scrambler.h"

#include <QList>
#include <QtEndian>

#include <algorithm>

namespace vdknet {

std::optional<QByteArray> TakeLine(QByteArray& buffer, bool& tooLong)
{
    tooLong = false;
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        tooLong = buffer.size() > MaxLine;
        return std::nullopt;
    }
    // The CR counts too: 16384 characters and a CR put the LF at index 16385, which still passes.
    if (end > MaxLine + 1) {
        tooLong = true;
        return std::nullopt;
    }
    // A blank line comes back as an empty array, not as nullopt, which means "wait for more".
    QByteArray line = buffer.left(end);
    buffer.remove(0, end + 1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

std::optional<TReplyLine> ParseReplyLine(const QByteArray& line)
{
    if (line.size() < 3)
        return std::nullopt;
    for (int i = 0; i < 3; ++i)
        if (line[i] < '0' || line[i] > '9')
            return std::nullopt;
    TReplyLine reply;
    reply.Code = line.left(3).toInt();
    reply.Continues = line.size() > 3 && line[3] == '-';
    return reply;
}

qint64 ReplyNumber(const QByteArray& line)
{
    // Skips the code and its separator, then takes the last word: "200 content 17" gives 17, "250
    // stored" fails to convert and gives 0.
    const QList<QByteArray> words = line.mid(4).trimmed().split(' ');
    bool ok = false;
    const qint64 number = words.isEmpty() ? 0 : words.last().toLongLong(&ok);
    return ok && number > 0 ? number : 0;
}

int RetryPause(int base, int failures, TConnectFailure failure, int cap)
{
    if (failure == TConnectFailure::Refused || failure == TConnectFailure::Unreachable)
        cap = std::min(cap, 30000);
    qint64 pause = std::max(base, 1);
    // Stopping at the cap also keeps a long row of failures from overflowing. With base 5000 the
    // fourth failure reaches 40000, which a refused connection cuts to 30000. A base above the cap
    // is used as it is.
    for (int i = 1; i < failures && pause < cap; ++i)
        pause *= 2;
    return int(std::min<qint64>(pause, std::max(cap, base)));
}

QByteArray WireLine(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() + 2);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        bytes.append(u == '\r' || u == '\n' ? ' ' : u > 127 ? '?' : char(u));
    }
    // Cut before the CR LF is added, so that even an overlong text ends as a proper line.
    return bytes.left(MaxLine) + "\r\n";
}

QByteArray Reply(int code, const QString& text) { return WireLine(QString::number(code) + QLatin1Char(' ') + text); }

std::optional<qint32> BlockLength(const QByteArray& header)
{
    if (header.size() != 4)
        return std::nullopt;
    // The bytes 0, 0, 1, 0 mean 256.
    const qint32 length = qFromBigEndian<qint32>(header.constData());
    if (length < 0 || length > MaxBlock)
        return std::nullopt;
    return length;
}

QByteArray BlockHeader(qint32 length)
{
    QByteArray header(4, '\0');
    qToBigEndian<qint32>(length, header.data());
    return header;
}

THostPort SplitLocation(const QString& location)
{
    THostPort result;
    const qsizetype colon = location.indexOf(QLatin1Char(':'));
    result.Host = (colon < 0 ? location : location.left(colon)).trimmed();
    if (colon >= 0) {
        bool ok = false;
        const int port = location.mid(colon + 1).trimmed().toInt(&ok);
        if (ok && port > 0 && port <= 65535)
            result.Port = quint16(port);
    }
    return result;
}

QString EncodePassword(const QString& password, const QString& key)
{
    return QString::fromLatin1(vdk::ScrambleStr(password, key).toLatin1().toBase64());
}

QString DecodePassword(const QString& encoded, const QString& key)
{
    QByteArray base64 = encoded.toLatin1();
    base64.replace("\r", "").replace("\n", "");
    const QByteArray scrambled = QByteArray::fromBase64(base64);
    // An exception must not escape into the caller, since the value may come from a client.
    try {
        return vdk::UnscrambleStr(QString::fromLatin1(scrambled), key);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace vdknet
