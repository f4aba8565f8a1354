/*
 * Xors text with a repeating key, combined in most forms with Base64, and undoes it. UnscrambleStr
 * reverses ScrambleStr, while the other readers take layouts that are not written here.
 * UnscrambleStr and UnscrambleAnsi first ask PayloadLength where the value ends;
 * UnscrambleBase64Ansi removes an outer Base64 layer and passes the rest to UnscrambleAnsi.
 * UnscrambleXorBase64 works through XorWithKey and has no length tail.
 */
#include "core/Scrambler.h"

#include "core/Ansi.h"
#include "core/Exception.h"

namespace vdk {

namespace {

// Base64 with a CR LF after every 76 characters and none after the last line.
QString Base64Lines(const QByteArray& bytes)
{
    const QByteArray plain = bytes.toBase64();
    QString text;
    text.reserve(plain.size() + plain.size() / 38);
    for (qsizetype i = 0; i < plain.size(); i += 76) {
        if (i > 0)
            text += QLatin1String("\r\n");
        text += QLatin1String(plain.mid(i, 76));
    }
    return text;
}

bool IsBase64Char(char16_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
           || c == '=';
}

// Decodes Base64, skipping every character outside its alphabet.
QByteArray DecodeBase64Lenient(const QString& text)
{
    // The line breaks put in by Base64Lines are dropped here, and so is whatever a wrong key
    // produces outside the alphabet.
    QByteArray clean;
    clean.reserve(text.size());
    for (QChar c : text)
        if (IsBase64Char(c.unicode()))
            clean += char(c.unicode());
    return QByteArray::fromBase64(clean);
}

// The payload length written before the last character. Everything is checked
// against the text's own size: the digits come from stored data.
qsizetype PayloadLength(const QString& text)
{
    // In a text ending in "8" and a character with code 1, digits is 1 and number is "8". The call
    // to back() needs a non-empty text.
    const qsizetype digits = text.back().unicode() & 0xFF;
    const qsizetype available = text.size() - 1;
    if (digits == 0 || digits > available)
        throw EVdkError(QStringLiteral("Scrambled value has no valid length"));
    const QString number = text.mid(available - digits, digits);
    qsizetype length = 0;
    for (QChar c : number) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            throw EVdkError(QStringLiteral("'%1' is not a valid integer value").arg(number));
        length = length * 10 + (c.unicode() - '0');
        // Stopping here keeps length from overflowing on a long run of digits; the check below
        // then raises.
        if (length > available)
            break;
    }
    if (length > available - digits)
        throw EVdkError(QStringLiteral("Scrambled value is shorter than its length says"));
    return length;
}

} // namespace

QString ScrambleStr(const QString& text, const QString& key)
{
    if (text.isEmpty() || key.isEmpty())
        return QString();
    const QString p = Base64Lines(text.toUtf8());
    // Past its end the payload is padded with its first character. "abc" is "YWJj" in Base64; with
    // a 10-character key that makes 10 characters, then "4" and a character with code 1: 12 in
    // all.
    const qsizetype n = std::max(p.size(), key.size());
    QString result;
    result.reserve(n + 12);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t plain = i < p.size() ? p[i].unicode() : p[0].unicode();
        result += QChar(char16_t(plain ^ key[i % key.size()].unicode()));
    }
    const QString digits = QString::number(p.size());
    result += digits;
    result += QChar(char16_t(digits.size()));
    return result;
}

QString UnscrambleStr(const QString& text, const QString& key)
{
    if (text.isEmpty() || key.isEmpty())
        return QString();
    const qsizetype length = PayloadLength(text);
    QString base64;
    base64.reserve(length);
    for (qsizetype j = 0; j < length; ++j)
        base64 += QChar(char16_t(text[j].unicode() ^ key[j % key.size()].unicode()));
    return QString::fromUtf8(DecodeBase64Lenient(base64));
}

QString UnscrambleAnsi(const QString& text, const QString& key)
{
    if (text.isEmpty() || key.isEmpty())
        return QString();
    const QByteArray bytes = TextToAnsi(text);
    // The loop below relies on one character per byte, so that a length counted in characters fits
    // bytes.
    const qsizetype length = PayloadLength(AnsiToText(bytes));
    QByteArray value(length, '\0');
    for (qsizetype j = 0; j < length; ++j)
        value[j] = char(bytes[j] ^ char(key[j % key.size()].unicode() & 0xFF));
    return AnsiToText(value);
}

QString UnscrambleBase64Ansi(const QString& text, const QString& key)
{
    return UnscrambleAnsi(AnsiToText(DecodeBase64Lenient(text)), key);
}

QString UnscrambleXorBase64(const QString& text, const QString& key)
{
    if (text.isEmpty() || key.isEmpty())
        return QString();
    QByteArray bytes = TextToAnsi(text);
    // The xor lies outside the Base64 here, so it comes off first.
    XorWithKey(bytes.data(), bytes.size(), 0, TextToAnsi(key));
    return AnsiToText(DecodeBase64Lenient(QString::fromUtf8(bytes)));
}

void XorWithKey(char* buffer, qsizetype length, qsizetype start, const QByteArray& key)
{
    if (key.isEmpty() || !buffer)
        return;
    // With a 3-byte key and start 0 the bytes use key[1], key[2], key[0], then key[1] again.
    // Passing the count of bytes already done as start continues the stream over several buffers.
    for (qsizetype i = 0; i < length; ++i)
        buffer[i] = char(buffer[i] ^ key[(start + i + 1) % key.size()]);
}

} // namespace vdk
