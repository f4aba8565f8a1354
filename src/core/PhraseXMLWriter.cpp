/*
 * Turns phrase values into element text and back. WriteXMLTag builds one element and, when asked
 * to encode, passes the value through Base64 or entity escaping, depending on the thread's
 * XMLPlain flag. Reading has no such switch: the caller picks DecodeXMLValue or UnescapeXMLText to
 * match how the value was written. Both Base64 decoders share DecodeBase64Into, which writes into
 * a buffer they size beforehand.
 */
#include "core/PhraseXMLWriter.h"

#include <QVarLengthArray>

#include <array>

thread_local bool XMLPlain = false;

namespace {

constexpr int kBase64LineLength = 76;

// Filled with -1 first, so that a character outside the alphabet, "=" included, is told apart from
// 'A', whose value is 0.
constexpr std::array<signed char, 128> kBase64Values = [] {
    std::array<signed char, 128> values{};
    for (auto& v : values)
        v = -1;
    for (int i = 0; i < 26; ++i) {
        values['A' + i] = static_cast<signed char>(i);
        values['a' + i] = static_cast<signed char>(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        values['0' + i] = static_cast<signed char>(52 + i);
    values['+'] = 62;
    values['/'] = 63;
    return values;
}();

// The range check guards the table index; a non-ASCII code unit gives -1 like any other foreign
// character.
int Base64Value(char16_t c)
{
    return c < 128 ? kBase64Values[c] : -1;
}

} // namespace

// A container takes two calls around its children: one with an empty Value and Close false, then
// one with WithValue false. Tag and an unencoded Value go in as they stand, so they must already
// be valid in the markup.
QString WriteXMLTag(const QString& Tag, const QString& Value, bool WithValue, bool Close, bool Encode)
{
    QString result;
    if (WithValue) {
        result.reserve(Tag.size() * 2 + Value.size() * 2 + 8);
        result += u'<';
        result += Tag;
        result += u'>';
        if (!Value.isEmpty()) {
            if (!Encode)
                result += Value;
            else if (XMLPlain)
                result += EscapeXMLText(Value);
            else
                result += EncodeXMLValue(Value);
        } else if (!Close) {
            result += u"\r\n";
        }
    }
    if (Close) {
        result += u"</";
        result += Tag;
        result += u">\r\n";
    }
    return result;
}

// 57 bytes give 76 characters and so end in CR LF; 58 bytes give 80, written as 76, CR LF and 4
// with no break after them.
QString EncodeXMLValue(const QByteArray& Bytes)
{
    if (Bytes.isEmpty())
        return QString();
    const QByteArray plain = Bytes.toBase64();
    QString result;
    result.reserve(plain.size() + plain.size() / kBase64LineLength * 2 + 2);
    for (qsizetype pos = 0; pos < plain.size(); pos += kBase64LineLength) {
        const qsizetype len = qMin<qsizetype>(kBase64LineLength, plain.size() - pos);
        result += QLatin1StringView(plain.constData() + pos, len);
        if (len == kBase64LineLength)
            result += u"\r\n";
    }
    return result;
}

QString EncodeXMLValue(const QString& Text)
{
    return EncodeXMLValue(Text.toUtf8());
}

namespace {

// The bytes of Text's Base64 into Out, which has room for Text.size() * 3 / 4 + 3
// of them; the end of what was written.
char* DecodeBase64Into(const QString& Text, char* out)
{
    // bits gathers six bits per character and count says how many characters of the current group
    // it holds. "QQ==" stops at "=" with count 2 and bits 16 * 64 + 16 = 1040; shifted right by 4
    // that is 65, the byte of "A".
    quint32 bits = 0;
    int count = 0;
    const char16_t* in = reinterpret_cast<const char16_t*>(Text.constData());
    const char16_t* const end = in + Text.size();
    // Whole groups of four Base64 characters, the bulk of a value, go at
    // once; line breaks and anything else are taken one by one.
    while (in != end) {
        // Only at a group boundary: with characters already pending in bits, the next four would
        // not line up with three whole bytes.
        if (count == 0 && end - in >= 4) {
            const int a = Base64Value(in[0]), b = Base64Value(in[1]), c = Base64Value(in[2]), d = Base64Value(in[3]);
            // A single -1 makes the whole OR negative, so one test covers four lookups.
            if ((a | b | c | d) >= 0) {
                const quint32 group = (quint32(a) << 18) | (quint32(b) << 12) | (quint32(c) << 6) | quint32(d);
                *out++ = char(group >> 16);
                *out++ = char(group >> 8);
                *out++ = char(group);
                in += 4;
                continue;
            }
        }
        const char16_t c = *in++;
        if (c == '=')
            break;
        const int v = Base64Value(c);
        if (v < 0)
            continue;
        bits = (bits << 6) | quint32(v);
        if (++count == 4) {
            *out++ = char(bits >> 16);
            *out++ = char(bits >> 8);
            *out++ = char(bits);
            bits = 0;
            count = 0;
        }
    }
    // A final group of two or three characters carries one or two bytes; a
    // single leftover character carries none.
    if (count == 2) {
        *out++ = char(bits >> 4);
    } else if (count == 3) {
        *out++ = char(bits >> 10);
        *out++ = char(bits >> 2);
    }
    return out;
}

} // namespace

QString DecodeXMLValue(const QString& Text)
{
    if (Text.isEmpty())
        return QString();
    // On the stack for the usual short value: every phrase text of a file passes here.
    QVarLengthArray<char, 1024> bytes(Text.size() * 3 / 4 + 3);
    const char* end = DecodeBase64Into(Text, bytes.data());
    return QString::fromUtf8(bytes.constData(), end - bytes.constData());
}

QByteArray DecodeXMLValueBytes(const QString& Text)
{
    if (Text.isEmpty())
        return QByteArray();
    // The size is an upper bound, since line breaks and padding yield no bytes; the cut to the
    // written length also drops the uninitialized rest.
    QByteArray bytes(Text.size() * 3 / 4 + 3, Qt::Uninitialized);
    bytes.truncate(DecodeBase64Into(Text, bytes.data()) - bytes.constData());
    return bytes;
}

// Reads the source once and never its own output, so the "&" of an inserted entity is not escaped
// again.
QString EscapeXMLText(const QString& Text)
{
    QString result;
    result.reserve(Text.size() + Text.size() / 8);
    for (const QChar ch : Text) {
        switch (ch.unicode()) {
        case '&': result += u"&amp;"; break;
        case '<': result += u"&lt;"; break;
        case '>': result += u"&gt;"; break;
        case '"': result += u"&quot;"; break;
        case '\'': result += u"&apos;"; break;
        default: result += ch;
        }
    }
    return result;
}

QString UnescapeXMLText(const QString& Text)
{
    if (!Text.contains(u'&'))
        return Text;
    struct Entity { QStringView name; QChar ch; };
    static const Entity entities[] = {
        {u"&amp;", u'&'}, {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&quot;", u'"'}, {u"&apos;", u'\''},
    };
    QString result;
    result.reserve(Text.size());
    const QStringView text(Text);
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype amp = text.indexOf(u'&', pos);
        if (amp < 0) {
            result += text.mid(pos);
            break;
        }
        result += text.mid(pos, amp - pos);
        pos = amp + 1;
        // Kept when no entity matches: the "&" is copied and the scan resumes right after it.
        QChar replacement = u'&';
        for (const Entity& e : entities) {
            if (text.mid(amp).startsWith(e.name)) {
                replacement = e.ch;
                // The scan goes on behind the entity, so a replacement is never read again:
                // "&amp;lt;" becomes "&lt;" and stops there.
                pos = amp + e.name.size();
                break;
            }
        }
        result += replacement;
    }
    return result;
}
