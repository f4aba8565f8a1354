/*
 * Reads XML property lists into a tree of elements and writes such lists as text. ReadPropertyList
 * first turns the bytes into clean UTF-16, then walks the tokens with a stack of open elements,
 * giving each element its text, its children and its own source markup. Value and its companions
 * look things up in that tree by the key that precedes a value. The writer only appends to fText,
 * so its calls must come in document order, from Header to Footer.
 */
#include "core/PropertyList.h"

#include "core/Ansi.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace vdk {

namespace {

// The encoding the document declares in its first bytes; empty when none.
QByteArray declaredEncoding(const QByteArray& bytes)
{
    // Without a closing "?>" the search is limited to the first 200 bytes.
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    static const QRegularExpression re(QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._:-]+)[\"']"));
    const auto m = re.match(QString::fromLatin1(bytes.left(end < 0 ? 200 : end)));
    return m.hasMatch() ? m.captured(1).toLatin1().toLower() : QByteArray();
}

// A byte-order mark wins over the declaration, and so does the zero-byte pattern of an unmarked
// UTF-16 "<?", whose declaration could not be matched as single bytes. Without mark, pattern or
// declaration the text is read as UTF-8. On failure error is filled when it is not null.
std::optional<QString> decode(const QByteArray& bytes, QString* error)
{
    auto withDecoder = [&](QStringConverter::Encoding encoding, qsizetype skip) -> std::optional<QString> {
        QStringDecoder decoder(encoding);
        QString text = decoder.decode(QByteArrayView(bytes).sliced(skip));
        if (decoder.hasError()) {
            if (error)
                *error = QStringLiteral("the text is not valid in its encoding");
            return std::nullopt;
        }
        return text;
    };
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return withDecoder(QStringConverter::Utf8, 3);
    if (bytes.startsWith("\xFF\xFE"))
        return withDecoder(QStringConverter::Utf16LE, 2);
    if (bytes.startsWith("\xFE\xFF"))
        return withDecoder(QStringConverter::Utf16BE, 2);
    // The length is given because the pattern contains zero bytes, at which a plain C string would
    // end.
    if (bytes.startsWith(QByteArray("<\0?\0", 4)))
        return withDecoder(QStringConverter::Utf16LE, 0);
    if (bytes.startsWith(QByteArray("\0<\0?", 4)))
        return withDecoder(QStringConverter::Utf16BE, 0);

    const QByteArray name = declaredEncoding(bytes);
    if (name.isEmpty() || name == "utf-8" || name == "utf8")
        return withDecoder(QStringConverter::Utf8, 0);
    if (name == "iso-8859-1" || name == "latin1" || name == "us-ascii")
        return QString::fromLatin1(bytes);
    if (name == "windows-1252" || name == "cp1252")
        return AnsiToText(bytes);
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid()) {
        if (error)
            *error = QStringLiteral("unknown encoding %1").arg(QString::fromLatin1(name));
        return std::nullopt;
    }
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        if (error)
            *error = QStringLiteral("the text is not valid in its encoding");
        return std::nullopt;
    }
    return text;
}

// XML 1.0 allows no control characters below 0x20 except tab, LF and CR, and one stray character
// would make the reader reject the whole document.
void dropForbiddenControls(QString& text)
{
    text.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D;
    });
}

} // namespace

// Keys and values are siblings, so the value is the element right after the matching key. The loop
// stops one short of the end, so a key without a value is not found; of duplicate keys the first
// wins. The pointer leads into Children and lasts only while that list is unchanged.
const TPlistElement* TPlistElement::Value(const QString& key) const
{
    for (qsizetype i = 0; i + 1 < Children.size(); ++i)
        if (Children[i].Name == QLatin1String("key") && Children[i].Text == key)
            return &Children[i + 1];
    return nullptr;
}

QString TPlistElement::ValueText(const QString& key) const
{
    const TPlistElement* value = Value(key);
    return value ? value->Text : QString();
}

// The whole trimmed text must be a number: " 12 " gives 12, while "12.5", an empty text or an
// overflow gives the fallback.
int TPlistElement::IntValue(int fallback) const
{
    bool ok = false;
    const int value = Text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

std::optional<TPlistDocument> ReadPropertyList(const QByteArray& bytes, QString* error)
{
    std::optional<QString> decoded = decode(bytes, error);
    if (!decoded)
        return std::nullopt;
    QString text = std::move(*decoded);
    if (!text.isValidUtf16()) {
        if (error)
            *error = QStringLiteral("the text is not valid in its encoding");
        return std::nullopt;
    }
    // Must happen before the reader is created: it and the cuts by offset have to work on the same
    // text.
    dropForbiddenControls(text);
    // The reader skips a leading byte-order mark without counting it in its
    // offsets, and the elements' own text is cut out by those offsets.
    qsizetype marks = 0;
    while (marks < text.size() && text.at(marks) == QChar(0xFEFF))
        ++marks;
    text.remove(0, marks);

    // The reader reports external entities and the DTD but never loads them.
    QXmlStreamReader reader(text);
    // Prefixes are part of the names: an element kept as text reads back alone.
    reader.setNamespaceProcessing(false);
    TPlistDocument document;
    // Pointers into the Children lists stay valid because a list grows only while its owner is the
    // innermost open element; its earlier children are closed by then and no longer on the stack.
    // starts runs in step with open.
    QList<TPlistElement*> open;
    QList<qint64> starts;
    bool haveRoot = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::StartElement: {
            TPlistElement* element = nullptr;
            if (open.isEmpty()) {
                if (haveRoot)
                    break;
                haveRoot = true;
                element = &document.Root;
            } else {
                open.last()->Children.append(TPlistElement());
                element = &open.last()->Children.last();
            }
            element->Name = reader.name().toString();
            // If "key" opens at offset 7, the reader stands at 12 after its start tag, and the
            // search back from 11 finds 7.
            open.append(element);
            // The start tag is the last "<" before the reader's position: a tag holds no other.
            starts.append(text.lastIndexOf(QLatin1Char('<'), qsizetype(reader.characterOffset()) - 1));
            break;
        }
        case QXmlStreamReader::EndElement: {
            TPlistElement* element = open.takeLast();
            const qint64 start = starts.takeLast();
            // Cut from the source rather than rebuilt, so entities and spacing stay as written,
            // while Text holds the resolved characters.
            element->Xml = text.mid(start, reader.characterOffset() - start);
            break;
        }
        case QXmlStreamReader::Characters:
            // Text counts only up to the first child; the line breaks between later children are
            // left out.
            if (!open.isEmpty() && open.last()->Children.isEmpty())
                open.last()->Text += reader.text();
            break;
        case QXmlStreamReader::DTD:
            // Property lists declare no entities; a document that does is refused
            // rather than expanded.
            if (!reader.entityDeclarations().isEmpty()) {
                if (error)
                    *error = QStringLiteral("the document declares entities");
                return std::nullopt;
            }
            break;
        case QXmlStreamReader::EntityReference:
            // An entity the document declares for itself is not expanded here.
            break;
        default:
            break;
        }
    }
    // An error late in the document discards the elements read before it, so callers never get
    // half a tree.
    if (reader.hasError() || !haveRoot) {
        if (error)
            *error = reader.hasError() ? reader.errorString() : QStringLiteral("no document element");
        return std::nullopt;
    }
    return document;
}

QString TPlistWriter::Escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        // XML readers turn a literal CR into LF, so only the character reference brings it back
        // unchanged.
        case '\r': out += QLatin1String("&#13;"); break;
        default: out += c;
        }
    }
    return out;
}

// The declared encoding has to agree with Utf8WithBom. headerLineEnd separates just these opening
// lines; the rest uses fLineEnd, and no line end follows the plist tag.
void TPlistWriter::Header(const QString& headerLineEnd)
{
    fText += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + headerLineEnd
        + QStringLiteral("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">")
        + headerLineEnd + QStringLiteral("<plist version=\"1.0\">");
}

void TPlistWriter::Footer()
{
    fText += QStringLiteral("</plist>");
}

// The name is written unescaped, and nothing tracks open elements: each Open needs its own Close
// with the same name.
void TPlistWriter::Open(const QString& name)
{
    fText += QLatin1Char('<') + name + QLatin1Char('>') + fLineEnd;
}

void TPlistWriter::Close(const QString& name)
{
    fText += QStringLiteral("</") + name + QLatin1Char('>') + fLineEnd;
}

// Only the value is escaped; an empty one still gets both tags.
void TPlistWriter::Leaf(const QString& name, const QString& value)
{
    fText += QLatin1Char('<') + name + QLatin1Char('>') + Escape(value) + QStringLiteral("</") + name
        + QLatin1Char('>') + fLineEnd;
}

// fText is left as it is, so more can be appended afterwards. ReadPropertyList recognizes the
// three mark bytes and skips them.
QByteArray TPlistWriter::Utf8WithBom() const
{
    return QByteArray("\xEF\xBB\xBF") + fText.toUtf8();
}

} // namespace vdk
