// The text forms a rich phrase is stored and sent in, made from the rich-text
// editor's document and from one another: RTF, HTML and plain text.
// Stored RTF and HTML hold their bytes one per character (Windows-1252), HTML
// as the bytes of its UTF-8 form.
#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;
class QTextEdit;

namespace vdk::rtf {

// The whole document as RTF.
QString RichViewToRTF(const QTextDocument& doc);
// The document's text with CR LF line ends; taken from UTF-16, so no character is lost.
QString RichViewToText(const QTextDocument& doc);
// The document as HTML in UTF-8; pictures go inside it as data addresses, so
// the HTML never refers to files that a clean-up may delete.
QString RichViewToHTML(const QTextDocument& doc);
// The editor's selection as RTF; empty without a selection.
QString GetRichEditSelRTF(const QTextEdit& edit);

// The RTF's bytes as stored (one per character) and back.
QByteArray StoredFormBytes(const QString& stored);
QString BytesToStoredForm(const QByteArray& bytes);

// Conversions between stored forms; an empty result when the source does not read.
QString RtfToHtml(const QString& rtf);
QString RtfToPlainText(const QString& rtf);
QString HtmlToRtf(const QString& html);

} // namespace vdk::rtf
