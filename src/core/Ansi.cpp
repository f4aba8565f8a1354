/*
 * Converts between Windows-1252 bytes and UTF-16 text, one byte to one code unit. The two
 * single-character functions hold the mapping, sharing the kHigh table, and the string functions
 * loop over them. The encoders differ in what an unmappable character does: TextToAnsi
 * substitutes, TextToAnsiExact gives up on the whole text.
 */
#include "core/Ansi.h"

namespace vdk {

namespace {

// Bytes 0x80..0x9F; the rest of the code page is Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QChar AnsiByteToChar(unsigned char byte)
{
    return (byte >= 0x80 && byte < 0xA0) ? QChar(kHigh[byte - 0x80]) : QChar(byte);
}

std::optional<char> AnsiCharToByte(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    // U+20AC is found at index 0 and gives 0x80; U+0081 is found at index 1, while U+0080 is not
    // in the table and has no byte.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u)
            return char(0x80 + i);
    return std::nullopt;
}

QString AnsiToText(const QByteArray& bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = AnsiByteToChar(static_cast<unsigned char>(bytes[i])).unicode();
    return text;
}

QByteArray TextToAnsi(const QString& text, char replacement)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    // A character beyond U+FFFF is two code units, so it becomes two replacement bytes.
    for (QChar c : text)
        bytes += AnsiCharToByte(c).value_or(replacement);
    return bytes;
}

std::optional<QByteArray> TextToAnsiExact(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
        const std::optional<char> b = AnsiCharToByte(c);
        if (!b)
            return std::nullopt;
        bytes += *b;
    }
    return bytes;
}

} // namespace vdk
