#include "core/PhraseXMLReader.h"

#include "core/Ansi.h"
#include "core/Exception.h"

#include <QBuffer>
#include <QIODevice>
#include <QSysInfo>
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <deque>
#include <new>
#include <utility>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

thread_local bool XMLCancel = false;

namespace {

const QString kCRLF = QStringLiteral("\r\n");

bool IsBreak(char16_t c) { return c == '\r' || c == '\n'; }

// The scans below run over the whole document, megabytes of it: eight units
// at a time, and without the library's call setup for every tag.

// The first position at or after From whose unit Match accepts; Size when none.
// Match gets eight units and answers with the byte mask of the accepted ones.
template <typename TMatch, typename TOne>
qsizetype ScanUnits(const char16_t* p, qsizetype from, qsizetype size, TMatch match, TOne one)
{
    qsizetype i = from;
#ifdef __SSE2__
    for (; i + 8 <= size; i += 8) {
        const int mask = match(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        if (mask)
            return i + (std::countr_zero(unsigned(mask)) >> 1);
    }
#else
    Q_UNUSED(match);
#endif
    for (; i < size; ++i)
        if (one(p[i]))
            return i;
    return size;
}

// The next C at or after From; -1 when there is none.
qsizetype FindUnit(QStringView text, qsizetype from, char16_t c)
{
#ifdef __SSE2__
    const __m128i needle = _mm_set1_epi16(short(c));
    const auto match = [needle](__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi16(v, needle)); };
#else
    const auto match = [](auto) { return 0; };
#endif
    const qsizetype at = ScanUnits(text.utf16(), from, text.size(), match, [c](char16_t u) { return u == c; });
    return at < text.size() ? at : -1;
}

// The next CR or LF at or after From; -1 when there is none.
qsizetype FindBreak(QStringView text, qsizetype from)
{
#ifdef __SSE2__
    const auto match = [](__m128i v) {
        return _mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('\r')), _mm_cmpeq_epi16(v, _mm_set1_epi16('\n'))));
    };
#else
    const auto match = [](auto) { return 0; };
#endif
    const qsizetype at = ScanUnits(text.utf16(), from, text.size(), match, IsBreak);
    return at < text.size() ? at : -1;
}

// The first unit at or after From that is a control character up to CR; Size when none.
qsizetype FindLowControl(QStringView text, qsizetype from)
{
#ifdef __SSE2__
    const auto match = [](__m128i v) {
        return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16('\r')), _mm_setzero_si128()));
    };
#else
    const auto match = [](auto) { return 0; };
#endif
    return ScanUnits(text.utf16(), from, text.size(), match, [](char16_t u) { return u <= '\r'; });
}

// Lines of a text split at CR LF, CR or LF; a break at the very end starts no
// further line. Used only to place errors.
int LineOfPosition(QStringView text, qsizetype pos)
{
    int line = 1;
    for (qsizetype i = 0; i < pos && i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == '\n' || (c == '\r' && !(i + 1 < text.size() && text[i + 1] == u'\n')))
            ++line;
    }
    return line;
}

qsizetype LineStartOf(QStringView text, qsizetype pos)
{
    qsizetype i = qMin(pos, text.size());
    while (i > 0 && !IsBreak(text[i - 1].unicode()))
        --i;
    return i;
}

// The reader's own view of a text span: the lines it covers joined by CR LF,
// whatever breaks the document used.
// Whether every line break of the span is CR LF already: the span is then its own view.
bool BreaksAreCRLF(QStringView span)
{
    qsizetype i = FindLowControl(span, 0);
    for (; i < span.size(); ++i) {
        const char16_t c = span[i].unicode();
        if (c > '\r')
            continue;
        if (c == '\n' || (c == '\r' && !(i + 1 < span.size() && span[i + 1] == u'\n')))
            return false;
        if (c == '\r')
            ++i;
    }
    return true;
}

QString JoinedLines(QStringView span)
{
    if (BreaksAreCRLF(span)) {
        if (span.size() == 2 && span[0] == u'\r' && span[1] == u'\n')
            return kCRLF; // the usual text of a container element, shared
        return span.toString();
    }
    QString result;
    result.reserve(span.size() + 16);
    for (qsizetype j = 0; j < span.size(); ++j) {
        const QChar c = span[j];
        if (c == u'\r') {
            result += kCRLF;
            if (j + 1 < span.size() && span[j + 1] == u'\n')
                ++j;
        } else if (c == u'\n') {
            result += kCRLF;
        } else {
            result += c;
        }
    }
    return result;
}

class TPhraseXMLParser {
public:
    TPhraseXMLParser(QStringView text, const TXMLTagEvent& tagEvent, const TXMLDataEvent& dataEvent)
        : fText(text)
    {
        PrepareLines();
        fStack.push_back(TXMLTag{QString(), QString(), tagEvent, dataEvent});
    }

    TXMLParseResult Run();

private:
    void PrepareLines();
    void CallData(TXMLTag& tag, const QString& text, qsizetype pos);
    [[noreturn]] void RaiseMismatch(const QString& expected, QStringView found, qsizetype lt) const;
    void CheckEnd() const;
    qsizetype OriginalPosition(qsizetype pos) const;
    QString NameCopy(QStringView name);
    const QString& ElementText(QStringView span);

    QStringView fText;          // the document, or fChanged
    QString fChanged;           // the document with its root tag cut short, for old files
    std::deque<TXMLTag> fStack; // deque: records keep their address while children come and go
    // The open elements inside one whose handlers are gone (a subtree skipped):
    // only their names, to check the end tags against; no record is made.
    std::vector<QStringView> fSkipped;
    TXMLParseResult fResult;
    qsizetype fTextStart = 0;   // start of the text not yet consumed by a tag
    // Where the attributes of the second line's "phrases" tag were taken out.
    qsizetype fCutAt = -1;
    qsizetype fCutLength = 0;
    // The text handed to the last data handler, whose memory the next element
    // reuses unless a handler kept the string.
    QString fElementText;
    // Element names repeat all through a document: share one string per name.
    std::array<QString, 64> fNames;
};

void TPhraseXMLParser::PrepareLines()
{
    // Old files carry attributes on the root element; only its bare start tag is read.
    const QStringView text(fText);
    qsizetype end1 = 0;
    while (end1 < text.size() && !IsBreak(text[end1].unicode()))
        ++end1;
    if (end1 == text.size())
        return;
    const qsizetype start2 =
        (text[end1] == u'\r' && end1 + 1 < text.size() && text[end1 + 1] == u'\n') ? end1 + 2 : end1 + 1;
    if (start2 >= text.size())
        return;
    qsizetype end2 = start2;
    while (end2 < text.size() && !IsBreak(text[end2].unicode()))
        ++end2;
    const QStringView line2 = text.mid(start2, end2 - start2);
    const qsizetype tag = line2.indexOf(u"<phrases shortcut=");
    if (tag < 0)
        return;
    const qsizetype close = line2.indexOf(u'>', tag);
    if (close < 0)
        return;
    QString newLine = QStringLiteral("<phrases>");
    newLine += line2.mid(close + 1);
    fCutAt = start2;
    fCutLength = line2.size() - newLine.size();
    fChanged = text.toString();
    fChanged.replace(start2, end2 - start2, newLine);
    fText = fChanged;
}

qsizetype TPhraseXMLParser::OriginalPosition(qsizetype pos) const
{
    if (fCutAt < 0 || pos < fCutAt)
        return pos;
    return pos + fCutLength;
}

QString TPhraseXMLParser::NameCopy(QStringView name)
{
    size_t h = 0;
    for (const QChar c : name)
        h = h * 31 + c.unicode();
    QString& slot = fNames[h % fNames.size()];
    if (slot != name)
        slot = name.toString();
    return slot;
}

const QString& TPhraseXMLParser::ElementText(QStringView span)
{
    if (span.size() == 2 && span[0] == u'\r' && span[1] == u'\n')
        return kCRLF; // the usual text of a container element, shared
    if (!BreaksAreCRLF(span)) {
        fElementText = JoinedLines(span);
        return fElementText;
    }
    // Nearly every element's text is copied as it stands: into the memory of
    // the last one when no handler kept that, instead of a new string each.
    if (fElementText.isDetached() && fElementText.capacity() >= span.size()) {
        fElementText.resize(span.size());
        std::memcpy(fElementText.data(), span.data(), size_t(span.size()) * sizeof(char16_t));
    } else {
        fElementText = span.toString();
    }
    return fElementText;
}

void TPhraseXMLParser::CallData(TXMLTag& tag, const QString& text, qsizetype pos)
{
    if (!tag.DataEvent)
        return;
    QString failure;
    try {
        tag.DataEvent(tag.Name, text);
        return;
    } catch (const EVdkException& e) {
        failure = e.Message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (fResult.HandlerErrors++ == 0) {
        fResult.FirstHandlerError = QStringLiteral("<%1> on line %2: %3")
                                        .arg(tag.Name)
                                        .arg(LineOfPosition(fText, pos))
                                        .arg(failure);
    }
}

void TPhraseXMLParser::RaiseMismatch(const QString& expected, QStringView found, qsizetype lt) const
{
    const qsizetype column = JoinedLines(QStringView(fText).mid(fTextStart, lt - fTextStart)).size() + 1;
    throw EVdkXMLError(QStringLiteral("XML Parsing Error: mismatched tag.\rExpected: </%1>\rFound: </%2>\rLine: %3\rColumn: %4")
                           .arg(expected, found.toString())
                           .arg(LineOfPosition(fText, lt))
                           .arg(column),
                       OriginalPosition(lt));
}

// At the end of the input every element but the declaration must have ended.
void TPhraseXMLParser::CheckEnd() const
{
    if (XMLCancel)
        return;
    const auto raise = [this](QStringView name) {
        const QStringView text(fText);
        const qsizetype column = text.size() - LineStartOf(text, text.size()) + 1;
        throw EVdkXMLError(QStringLiteral("XML Parsing Error: no element found.\rExpected: </%1>\rLine: %2\rColumn: %3")
                               .arg(name)
                               .arg(LineOfPosition(text, text.size()))
                               .arg(column),
                           OriginalPosition(text.size()));
    };
    for (auto it = fSkipped.rbegin(); it != fSkipped.rend(); ++it)
        if (!it->isEmpty() && *it != u"xml")
            raise(*it);
    for (auto it = fStack.rbegin(); it != fStack.rend(); ++it)
        if (!it->Name.isEmpty() && it->Name != u"xml")
            raise(it->Name);
}

TXMLParseResult TPhraseXMLParser::Run()
{
    XMLCancel = false;
    const QStringView text(fText);
    const qsizetype n = text.size();
    qsizetype firstBreak = FindBreak(text, 0);
    if (firstBreak < 0)
        firstBreak = n;

    // The next ">" and the next line break found so far: many "<" before one
    // far ">" must not make the search quadratic.
    qsizetype nextGt = -2;
    qsizetype nextBreak = -2;
    qsizetype from = 0;
    for (;;) {
        if (XMLCancel)
            return fResult;
        const qsizetype lt = FindUnit(text, from, u'<');
        if (lt >= 0 && nextGt != -1 && nextGt <= lt)
            nextGt = FindUnit(text, lt + 1, u'>');
        const qsizetype gt = lt < 0 ? -1 : nextGt;
        if (gt < 0) {
            CheckEnd();
            return fResult;
        }
        // A tag never spans lines: a "<" without its ">" on the same line is
        // text, and the search goes on at the next line.
        if (nextBreak != -1 && nextBreak <= lt)
            nextBreak = FindBreak(text, lt + 1);
        const qsizetype lineBreak = (nextBreak >= 0 && nextBreak < gt) ? nextBreak : -1;
        if (lineBreak >= 0) {
            from = lineBreak + 1;
            if (text[lineBreak] == u'\r' && from < n && text[from] == u'\n')
                ++from;
            continue;
        }

        const QStringView tagText = text.mid(lt + 1, gt - lt - 1);
        // Tag texts are a few characters long: a plain loop beats the library's search setup.
        qsizetype blank = 0;
        while (blank < tagText.size() && tagText[blank] != u' ')
            ++blank;
        QStringView name = tagText.left(blank);

        if (name.startsWith(u'/') && !fSkipped.empty()) {
            if (name.mid(1) != fSkipped.back())
                RaiseMismatch(fSkipped.back().toString(), name.mid(1), lt);
            fSkipped.pop_back();
            fTextStart = from = gt + 1;
            continue;
        }
        if (name.startsWith(u'/')) {
            TXMLTag& tag = fStack.back();
            if (name.mid(1) != tag.Name)
                RaiseMismatch(tag.Name, name.mid(1), lt);
            // A skipped element's text is never looked at: no string is made of it.
            if (tag.DataEvent)
                CallData(tag, ElementText(text.mid(fTextStart, lt - fTextStart)), lt);
            fTextStart = from = gt + 1;
            fStack.pop_back();
            if (fStack.empty()) // the root itself was closed
                return fResult;
            continue;
        }

        fTextStart = from = gt + 1;
        // A document of one line has every tag on its first line: the cheap
        // character test keeps the substring search off the common names.
        if (lt < firstBreak && name.contains(u'?') && name.contains(u"?xml"))
            name = u"xml";
        bool empty = false;
        if (name.endsWith(u'/')) {
            name.chop(1);
            empty = true;
        } else if (tagText.endsWith(u'/')) {
            // An empty element with attributes ("<a x="1"/>") is empty as well.
            empty = true;
        }
        if (name.startsWith(u'!')) {
            name.chop(1);
            empty = true;
        }

        TXMLTag& parent = fStack.back();
        // Inside a skipped element nothing is called: its children are only
        // checked to end in order.
        if (!fSkipped.empty() || (!parent.TagEvent && !parent.DataEvent && fStack.size() > 1)) {
            if (!empty)
                fSkipped.push_back(name);
            continue;
        }
        fStack.push_back(TXMLTag{NameCopy(name), QString(), parent.TagEvent, parent.DataEvent});
        TXMLTag& child = fStack.back();
        child.Offset = lt;
        if (parent.TagEvent)
            parent.TagEvent(&child);
        if (empty) {
            CallData(child, QString(), lt);
            fStack.pop_back();
        }
    }
}

[[noreturn]] void RaiseEncodingError(const QString& decodedBefore)
{
    const QStringView text(decodedBefore);
    throw EVdkXMLError(QStringLiteral("XML Parsing Error: invalid character encoding.\rLine: %1\rColumn: %2")
                           .arg(LineOfPosition(text, text.size()))
                           .arg(text.size() - LineStartOf(text, text.size()) + 1),
                       text.size());
}

// The offset of the first byte that is not part of a well-formed UTF-8
// sequence (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF); -1 when all are.
qsizetype InvalidUtf8At(const uchar* p, qsizetype n)
{
    qsizetype i = 0;
    while (i < n) {
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        uchar lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return i;
        }
        if (i + len > n)
            return i;
        if (p[i + 1] < lo || p[i + 1] > hi)
            return i;
        for (int k = 2; k < len; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF)
                return i;
        }
        i += len;
    }
    return -1;
}

QString DecodeUtf8(const QByteArray& bytes, qsizetype start)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + start;
    const qsizetype n = bytes.size() - start;
    const qsizetype bad = InvalidUtf8At(p, n);
    if (bad >= 0)
        RaiseEncodingError(QString::fromUtf8(reinterpret_cast<const char*>(p), bad));
    return QString::fromUtf8(reinterpret_cast<const char*>(p), n);
}

// Surrogates must come in pairs; a lone half cannot be read as text.
void CheckSurrogates(QStringView text)
{
    // Most documents hold none: blocks without any are passed over whole,
    // four units to a 64-bit word (a unit is a surrogate when its top five
    // bits are 11011, so its lane is zero after masking and flipping them).
    constexpr qsizetype kBlock = 256;
    constexpr quint64 kTop = 0xF800F800F800F800ULL, kSurrogate = 0xD800D800D800D800ULL;
    constexpr quint64 kOnes = 0x0001000100010001ULL, kHigh = 0x8000800080008000ULL;
    const char16_t* p = text.utf16();
    const qsizetype units = text.size();
    for (qsizetype i = 0; i < units; ++i) {
        if (i % kBlock == 0 && i + kBlock <= units) {
            quint64 any = 0;
            for (qsizetype k = i; k < i + kBlock; k += 4) {
                quint64 w;
                std::memcpy(&w, p + k, sizeof w);
                const quint64 v = (w & kTop) ^ kSurrogate;
                any |= (v - kOnes) & ~v & kHigh;
            }
            if (!any) {
                i += kBlock - 1;
                continue;
            }
        }
        const char16_t c = p[i];
        if (c < 0xD800 || c > 0xDFFF)
            continue;
        if (c <= 0xDBFF && i + 1 < units && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        RaiseEncodingError(text.left(i).toString());
    }
}

QString DecodeUtf16(const QByteArray& bytes, qsizetype start, bool bigEndian)
{
    const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + start;
    const qsizetype units = (bytes.size() - start) / 2;
    QString text(units, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    if (!bigEndian && QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        std::memcpy(out, p, size_t(units) * 2);
    } else {
        for (qsizetype i = 0; i < units; ++i) {
            out[i] = bigEndian ? char16_t((p[2 * i] << 8) | p[2 * i + 1])
                               : char16_t(p[2 * i] | (p[2 * i + 1] << 8));
        }
    }
    CheckSurrogates(text);
    if ((bytes.size() - start) % 2 != 0)
        RaiseEncodingError(text); // the last character was cut in half
    return text;
}

} // namespace

TXMLParseResult ParseXMLText(const QString& Text, const TXMLTagEvent& TagEvent, const TXMLDataEvent& DataEvent)
{
    return ParseXMLView(Text, TagEvent, DataEvent);
}

TXMLParseResult ParseXMLView(QStringView Text, const TXMLTagEvent& TagEvent, const TXMLDataEvent& DataEvent)
{
    TPhraseXMLParser parser(Text, TagEvent, DataEvent);
    return parser.Run();
}

TXMLParseResult ParseXMLStream(QIODevice& Stream, const TXMLTagEvent& TagEvent, const TXMLDataEvent& DataEvent)
{
    // An unreadable stream must not pass for an empty document.
    if (!Stream.isReadable())
        throw EVdkXMLError(QStringLiteral("XML Parsing Error: the document cannot be read."), 0);
    if (!Stream.isSequential())
        Stream.seek(0);
    // A buffer in binary mode hands over its bytes without a copy: a phrase
    // file's document is tens of megabytes.
    QByteArray bytes;
    auto* buffer = qobject_cast<QBuffer*>(&Stream);
    if (buffer && !(buffer->openMode() & QIODevice::Text) && buffer->pos() == 0) {
        bytes = buffer->data();
        buffer->seek(bytes.size());
    } else {
        bytes = Stream.readAll();
    }
    return ParseXMLText(DecodeXMLDocument(bytes), TagEvent, DataEvent);
}

bool HasUnicodeMark(const QByteArray& bytes)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    return (bytes.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        || (bytes.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)));
}

QString DecodeXMLDocument(const QByteArray& bytes)
{
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    if (bytes.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return DecodeUtf8(bytes, 3);
    if (bytes.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        return DecodeUtf16(bytes, 2, false);
    if (bytes.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        return DecodeUtf16(bytes, 2, true);
    return vdk::AnsiToText(bytes);
}

TXMLDocumentBuffer::~TXMLDocumentBuffer()
{
    Clear();
}

TXMLDocumentBuffer::TXMLDocumentBuffer(TXMLDocumentBuffer&& other) noexcept
    : fMemory(std::move(other.fMemory)), fBytes(std::exchange(other.fBytes, 0)),
      fDecoded(std::exchange(other.fDecoded, false)), fInPlace(std::exchange(other.fInPlace, false)),
      fCopy(std::move(other.fCopy))
{
}

TXMLDocumentBuffer& TXMLDocumentBuffer::operator=(TXMLDocumentBuffer&& other) noexcept
{
    if (this != &other) {
        Clear();
        fMemory = std::move(other.fMemory);
        fBytes = std::exchange(other.fBytes, 0);
        fDecoded = std::exchange(other.fDecoded, false);
        fInPlace = std::exchange(other.fInPlace, false);
        fCopy = std::move(other.fCopy);
    }
    return *this;
}

void TXMLDocumentBuffer::Reserve(qint64 bytes)
{
    // Never written pages are no memory: the reservation is address space only.
    fMemory.Reserve(size_t(std::max<qint64>(bytes, 0)));
}

char* TXMLDocumentBuffer::Resize(qint64 bytes)
{
    fDecoded = false;
    fInPlace = false;
    fCopy = QString();
    // Growth past a reservation moves the pages, never their content.
    fBytes = bytes;
    return fMemory.Resize(size_t(bytes));
}

bool TXMLDocumentBuffer::HasUnicodeMark() const
{
    return ::HasUnicodeMark(QByteArray::fromRawData(fMemory.Data(), qsizetype(std::min<qint64>(fBytes, 3))));
}

void TXMLDocumentBuffer::Decode()
{
    if (fDecoded)
        return;
    const bool littleEndianText = QSysInfo::ByteOrder == QSysInfo::LittleEndian && fBytes % 2 == 0 && fBytes >= 2
        && quint8(fMemory.Data()[0]) == 0xFF && quint8(fMemory.Data()[1]) == 0xFE;
    if (littleEndianText)
        CheckSurrogates(Text0());
    else // copied, for documents the program does not write
        fCopy = DecodeXMLDocument(QByteArray::fromRawData(fMemory.Data(), qsizetype(fBytes)));
    fInPlace = littleEndianText;
    fDecoded = true;
}

QStringView TXMLDocumentBuffer::Text0() const
{
    return QStringView(reinterpret_cast<const char16_t*>(fMemory.Data()) + 1, qsizetype(fBytes / 2 - 1));
}

QStringView TXMLDocumentBuffer::Text() const
{
    if (!fDecoded)
        return {};
    return fInPlace ? Text0() : QStringView(fCopy);
}

QString TXMLDocumentBuffer::TakeText()
{
    Decode();
    QString text = fInPlace ? Text0().toString() : std::move(fCopy);
    Clear();
    return text;
}

QByteArray TXMLDocumentBuffer::TakeBytes()
{
    QByteArray bytes(fMemory.Data(), qsizetype(fBytes));
    Clear();
    return bytes;
}

void TXMLDocumentBuffer::Clear()
{
    fMemory.Release();
    fBytes = 0;
    fDecoded = false;
    fInPlace = false;
    fCopy = QString();
}
