/*
 * Turns rich-text documents into RTF, HTML and plain text, and converts between those forms. A
 * conversion that starts from a string first reads it into a temporary QTextDocument and then uses
 * the function that writes a document, so RTF to HTML is ReadRtf followed by RichViewToHTML.
 * StoredFormBytes and BytesToStoredForm cross between strings with one byte per character and the
 * raw bytes the RTF reader and writer work on.
 */
#include "richtext/RichTextConvert.h"

#include "core/Ansi.h"
#include "core/TextHelpers.h"
#include "richtext/RtfReader.h"
#include "richtext/RtfWriter.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QUrl>

#include <memory>

namespace vdk::rtf {

namespace {

// A resource may be an image, a pixmap or the encoded bytes of a file; anything else, or bytes
// that do not decode, gives a null image.
QImage ResourceImage(const QTextDocument& doc, const QString& name)
{
    const QVariant resource = doc.resource(QTextDocument::ImageResource, QUrl(name));
    QImage image;
    if (resource.typeId() == QMetaType::QImage)
        image = resource.value<QImage>();
    else if (resource.typeId() == QMetaType::QPixmap)
        image = resource.value<QPixmap>().toImage();
    else if (resource.typeId() == QMetaType::QByteArray)
        image.loadFromData(resource.toByteArray());
    return image;
}

// The picture's address as data: the original bytes of pictures a browser
// shows, the decoded picture as PNG otherwise; empty when there is none.
QString DataAddress(const QTextDocument& doc, const QTextImageFormat& f)
{
    // The RTF reader leaves these two properties on JPEGs and on pictures it did not decode. A PNG
    // it decoded has neither and is encoded anew below.
    const QByteArray raw = f.property(PictDataProperty).toByteArray();
    const QString kind = f.property(PictKindProperty).toString();
    if (!raw.isEmpty() && (kind == u"png" || kind == u"jpeg"))
        return QStringLiteral("data:image/%1;base64,").arg(kind) + QString::fromLatin1(raw.toBase64());
    const QImage image = ResourceImage(doc, f.name());
    if (image.isNull())
        return QString();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

} // namespace

QByteArray StoredFormBytes(const QString& stored)
{
    if (std::optional<QByteArray> bytes = TextToAnsiExact(stored))
        return *bytes;
    return stored.toUtf8();
}

QString BytesToStoredForm(const QByteArray& bytes)
{
    return AnsiToText(bytes);
}

QString RichViewToRTF(const QTextDocument& doc)
{
    return BytesToStoredForm(WriteRtf(doc));
}

QString RichViewToText(const QTextDocument& doc)
{
    QString text = doc.toPlainText();
    // Both kinds of break become a bare line feed first, so the single replacement below gives
    // either one CR LF.
    text.replace(QChar::LineSeparator, u'\n');
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return text;
}

QString RichViewToHTML(const QTextDocument& doc)
{
    // The names are changed in a clone, since doc is const and its names are still needed to find
    // the pictures.
    std::unique_ptr<QTextDocument> copy(doc.clone());
    // Point every picture at its data before Qt writes the page.
    for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            QTextImageFormat f = fragment.charFormat().toImageFormat();
            const QString address = DataAddress(doc, f);
            if (address.isEmpty())
                continue;
            f.setName(address);
            QTextCursor cursor(copy.get());
            cursor.setPosition(fragment.position());
            // Equal pictures side by side form one fragment, so its whole length is selected.
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(f);
        }
    }
    return UTF8BytesStr(copy->toHtml());
}

QString GetRichEditSelRTF(const QTextEdit& edit)
{
    const QTextCursor selection = edit.textCursor();
    if (!selection.hasSelection())
        return QString();
    QTextDocument part;
    // Set before the insert so that text without a font of its own is written with the editor's
    // font.
    part.setDefaultFont(edit.document()->defaultFont());
    QTextCursor(&part).insertFragment(selection.selection());
    // The fragment carries picture names, not the pictures.
    for (QTextBlock block = part.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QString name = f.toImageFormat().name();
            const QImage image = ResourceImage(*edit.document(), name);
            if (!image.isNull())
                part.addResource(QTextDocument::ImageResource, QUrl(name), image);
        }
    }
    return RichViewToRTF(part);
}

QString RtfToHtml(const QString& rtf)
{
    QTextDocument doc;
    // Ok stays true for a damaged document, so whatever could be read is still converted; input
    // that is not RTF gives the empty string.
    if (!ReadRtf(StoredFormBytes(rtf), doc).Ok)
        return QString();
    return RichViewToHTML(doc);
}

QString RtfToPlainText(const QString& rtf)
{
    QTextDocument doc;
    if (!ReadRtf(StoredFormBytes(rtf), doc).Ok)
        return QString();
    return RichViewToText(doc);
}

QString HtmlToRtf(const QString& html)
{
    if (html.isEmpty())
        return QString();
    // Stored HTML is UTF-8 bytes one per character; clipboard HTML may be real Unicode.
    QString page = html;
    if (std::optional<QByteArray> bytes = TextToAnsiExact(html)) {
        // Bytes that form valid UTF-8 are taken as such: the characters C3 A9 become one e with
        // acute. A lone E9 before a tag is an error, and the page stays as it came. Stateless
        // makes a sequence cut off at the end count as an error too.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder(*bytes);
        if (!decoder.hasError())
            page = decoded;
    }
    QTextDocument doc;
    doc.setHtml(page);
    return RichViewToRTF(doc);
}

} // namespace vdk::rtf
