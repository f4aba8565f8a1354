// XML property lists: a reader that turns the document into a small element
// tree (keeping each element's XML text as it stood, so that parts a caller
// does not understand can be written back unchanged), and a writer that builds
// the text element by element. The reader decodes by the document's own
// encoding (byte-order mark, then the XML declaration, else UTF-8) and never
// loads a DTD or an external entity.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vdk {

struct TPlistElement {
    QString Name;                  // "dict", "array", "key", "string", "integer", "date", "true"...
    QString Text;                  // the character data of a leaf element
    QList<TPlistElement> Children; // child elements in document order ("key" and value alternate in a dict)
    QString Xml;                   // the element's XML text as it stood in the file

    bool IsDict() const { return Name == QLatin1String("dict"); }
    bool IsArray() const { return Name == QLatin1String("array"); }
    // In a dict: the element following the "key" whose text equals key; nullptr when none.
    const TPlistElement* Value(const QString& key) const;
    // Its text; empty when there is no such key.
    QString ValueText(const QString& key) const;
    // The text as an integer; fallback when it is not one.
    int IntValue(int fallback) const;
};

struct TPlistDocument {
    TPlistElement Root; // the "plist" element (or whatever the document element is)
    // The first element inside the root: the top dict of most files.
    const TPlistElement* Top() const { return Root.Children.isEmpty() ? nullptr : &Root.Children.first(); }
};

// The document from the file's bytes; nullopt with the reason in error when it
// is not well-formed. Characters XML forbids (C0 controls other than tab, LF
// and CR) are dropped before parsing.
std::optional<TPlistDocument> ReadPropertyList(const QByteArray& bytes, QString* error = nullptr);

// Builds a property-list text. Every element ends its line with LineEnd.
class TPlistWriter {
public:
    explicit TPlistWriter(QString lineEnd = QStringLiteral("\r\n")) : fLineEnd(std::move(lineEnd)) {}
    // The XML declaration, the property-list DOCTYPE and "<plist version="1.0">",
    // separated by headerLineEnd.
    void Header(const QString& headerLineEnd);
    void Footer(); // "</plist>"
    void Open(const QString& name);  // "<dict>", "<array>"
    void Close(const QString& name); // "</dict>"
    void Key(const QString& key) { Leaf(QStringLiteral("key"), key); }
    void String(const QString& value) { Leaf(QStringLiteral("string"), value); }
    void Integer(qint64 value) { Leaf(QStringLiteral("integer"), QString::number(value)); }
    void Date(const QString& isoText) { Leaf(QStringLiteral("date"), isoText); }
    void Leaf(const QString& name, const QString& value);
    // XML text kept from a file, written as it stands.
    void Raw(const QString& xml) { fText += xml; }
    const QString& Text() const { return fText; }
    // UTF-8 with a byte-order mark.
    QByteArray Utf8WithBom() const;

    static QString Escape(const QString& text);

private:
    QString fLineEnd;
    QString fText;
};

} // namespace vdk
