/*
 * Keeps settings as an XML tree in memory, read on construction and written back to disk by
 * UpdateFile. The Read and Write methods address a value as a section and a key below the first
 * child of the document element, while the path methods reach elements by slash-separated steps.
 * Typed values go through text: reads through KeyText, which makes missing and empty values fall
 * back to the default, writes through SetText, which replaces what the key held. An existing file
 * that cannot be used is renamed before defaults are loaded, and if that fails UpdateFile refuses
 * to overwrite it.
 */
#include "core/XMLConfigFile.h"

#include "core/AtomicSave.h"
#include "core/Exception.h"
#include "core/FloatText.h"
#include "core/Logger.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QXmlStreamReader>

// The header fixes the shape of a new file: a document element whose first child holds the
// sections. The name of that child also serves the constructor as the mark by which it recognises
// a file of this kind.
const QString TXMLConfigFile::ConfigHeader = QStringLiteral("<xml>\r<vdkconfig>\r</vdkconfig>\r</xml>");
const QString TXMLConfigFile::DesktopHeader = QStringLiteral("<xml>\r<desktop>\r</desktop>\r</xml>");

namespace {

// Deeper documents are refused: the DOM walks and frees its trees recursively.
constexpr int kMaxDepth = 256;

QString RemoveBlanks(const QString& name)
{
    QString s = name;
    s.remove(QLatin1Char(' '));
    return s;
}

bool IsNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool IsValidName(const QString& name)
{
    if (name.isEmpty() || !IsNameStart(name.at(0)))
        return false;
    for (QChar c : name) {
        if (!(IsNameStart(c) || c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.')))
            return false;
    }
    return true;
}

// Blanks are taken out before the check, so "Main Window" is stored as MainWindow. Reads remove
// the same blanks but skip the check; it is creating an element under a bad name that throws.
QString CheckedName(const QString& raw)
{
    const QString name = RemoveBlanks(raw);
    if (!IsValidName(name))
        throw EVdkXMLError(QStringLiteral("\"%1\" cannot be an element name").arg(raw));
    return name;
}

// XML 1.0 cannot carry most control characters, nor unpaired surrogates.
QString XmlSafeText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        // A valid pair is copied whole and ++i steps over its second half. A lone surrogate fails
        // this test and the ranges below, which leave out 0xD800 to 0xDFFF, and so is dropped, as
        // are a zero character and 0xFFFE.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD)) {
            out += c;
        }
    }
    return out;
}

bool IsBlankText(const QDomNode& node)
{
    // Qt's isText() is also true for CDATA sections, which need their own test so that blanks
    // stored as CDATA are kept.
    return node.isText() && !node.isCDATASection() && node.nodeValue().trimmed().isEmpty();
}

// Builds the DOM with a stream reader so that a value made only of blanks
// survives; whitespace between elements (indentation) is dropped.
QString ParseDocument(const QByteArray& data, QDomDocument& doc)
{
    doc = QDomDocument(QDomDocumentType()); // a default-constructed document is null and refuses nodes
    QXmlStreamReader reader(data);
    reader.setNamespaceProcessing(false);
    QDomNode current = doc;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The document element counts as 1, so 256 levels pass and the 257th is refused. On an
            // error return doc may be left half built, so the caller must discard it.
            if (++depth > kMaxDepth)
                return QStringLiteral("elements nested too deeply at line %1").arg(reader.lineNumber());
            QDomElement e = doc.createElement(reader.qualifiedName().toString());
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute& a : attributes)
                e.setAttribute(a.qualifiedName().toString(), a.value().toString());
            current.appendChild(e);
            current = e;
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            current = current.parentNode();
            break;
        case QXmlStreamReader::Characters:
            if (current.isElement()) {
                if (reader.isCDATA())
                    current.appendChild(doc.createCDATASection(reader.text().toString()));
                else
                    current.appendChild(doc.createTextNode(reader.text().toString()));
            }
            break;
        case QXmlStreamReader::Comment:
            current.appendChild(doc.createComment(reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            if (reader.processingInstructionTarget().compare(QLatin1String("xml"), Qt::CaseInsensitive) != 0)
                current.appendChild(doc.createProcessingInstruction(
                    reader.processingInstructionTarget().toString(), reader.processingInstructionData().toString()));
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        return QStringLiteral("%1 (line %2, column %3)")
            .arg(reader.errorString())
            .arg(reader.lineNumber())
            .arg(reader.columnNumber());
    if (doc.documentElement().isNull())
        return QStringLiteral("no document element");

    // Drop indentation: blank text beside child elements. Iterative, the depth is bounded anyway.
    QList<QDomElement> pending{doc.documentElement()};
    while (!pending.isEmpty()) {
        QDomElement e = pending.takeLast();
        // An element without child elements keeps its blanks as a value: a key holding two spaces
        // still reads as two spaces. Beside a child element the same text is dropped.
        if (e.firstChildElement().isNull())
            continue;
        for (QDomNode n = e.firstChild(); !n.isNull();) {
            QDomNode next = n.nextSibling();
            if (IsBlankText(n))
                e.removeChild(n);
            else if (n.isElement())
                pending.append(n.toElement());
            n = next;
        }
    }
    return {};
}

// Appends a new child element; blank text the parent held while it was empty
// (the header's line breaks) would otherwise become part of mixed content.
QDomElement AppendElement(QDomDocument& doc, QDomElement parent, const QString& name)
{
    for (QDomNode n = parent.firstChild(); !n.isNull();) {
        QDomNode next = n.nextSibling();
        if (IsBlankText(n))
            parent.removeChild(n);
        n = next;
    }
    return parent.appendChild(doc.createElement(name)).toElement();
}

int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

// Falls back to Header when the name is empty, the file does not exist, or it cannot be read,
// parsed or matched to its kind. Only the failures of an existing file set an error and so have it
// put aside first.
TXMLConfigFile::TXMLConfigFile(const QString& AFileName, const QString& Header)
    : fFileName(AFileName)
{
    if (fFileName.isEmpty() || !QFileInfo::exists(fFileName)) {
        LoadHeader(Header);
        return;
    }
    QString error;
    QFile file(fFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
    } else {
        const QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError)
            error = file.errorString();
        else
            error = ParseDocument(data, fXML);
    }
    if (error.isEmpty()) {
        // Well-formed but without the section element of its kind, nothing could
        // be stored in it: damaged as much as a file that does not parse.
        QDomDocument header;
        ParseDocument(Header.toUtf8(), header);
        const QString expected = header.documentElement().firstChildElement().tagName();
        // A desktop file opened with ConfigHeader shows the use of this: expected is vdkconfig,
        // the section root is desktop, and the file counts as damaged. A header without an inner
        // element skips the test.
        if (!expected.isEmpty() && SectionRoot().tagName() != expected)
            error = QStringLiteral("no <%1> element").arg(expected);
    }
    if (!error.isEmpty()) {
        PutDamagedFileAside(error);
        LoadHeader(Header);
    }
}

void TXMLConfigFile::LoadHeader(const QString& header)
{
    if (!ParseDocument(header.toUtf8(), fXML).isEmpty())
        ParseDocument(QByteArrayLiteral("<xml><vdkconfig/></xml>"), fXML);
}

void TXMLConfigFile::PutDamagedFileAside(const QString& reason)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = fFileName + QStringLiteral(".damaged-") + stamp;
    // The stamp has a resolution of one second, so a second file in that time gets -2, then -3,
    // until a name is free.
    for (int i = 2; QFileInfo::exists(target); ++i)
        target = fFileName + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(i);
    if (QFile::rename(fFileName, target)) {
        fDamagedFileName = target;
        DebugLog().Add(QStringLiteral("Could not read %1: %2. The file was kept as %3; starting with default settings.")
                           .arg(fFileName, reason, target),
                       true, TLogger::Exceptions);
    } else {
        // Makes UpdateFile throw, since the file in place is still the only copy of what it held.
        fKeepFailed = true;
        DebugLog().Add(QStringLiteral("Could not read %1: %2. It could not be moved aside and will not be overwritten.")
                           .arg(fFileName, reason),
                       true, TLogger::Exceptions);
    }
}

QDomElement TXMLConfigFile::SectionRoot() const
{
    // DOM elements are handles to shared nodes, so a change made through the returned one changes
    // fXML, even though this method is const.
    return fXML.documentElement().firstChildElement();
}

QDomElement TXMLConfigFile::FindKeyNode(const QString& Section, const QString& Name) const
{
    // When a name occurs twice, the first element is used; GetKeyNode picks the same one, so a
    // write changes the value that reads return.
    const QDomElement section = SectionRoot().firstChildElement(RemoveBlanks(Section));
    if (section.isNull())
        return {};
    return section.firstChildElement(RemoveBlanks(Name));
}

QDomElement TXMLConfigFile::GetKeyNode(const QString& Section, const QString& Name, bool Create)
{
    if (!Create)
        return FindKeyNode(Section, Name);
    // Both names are checked before the tree is touched, so a bad key name does not leave an empty
    // new section behind.
    const QString sectionName = CheckedName(Section);
    const QString keyName = CheckedName(Name);
    QDomElement root = SectionRoot();
    if (root.isNull())
        throw EVdkXMLError(QStringLiteral("The document has no element to hold sections"));
    QDomElement section = root.firstChildElement(sectionName);
    if (section.isNull())
        section = AppendElement(fXML, root, sectionName);
    QDomElement key = section.firstChildElement(keyName);
    if (key.isNull())
        key = AppendElement(fXML, section, keyName);
    return key;
}

std::optional<QString> TXMLConfigFile::KeyText(const QString& Section, const QString& Name) const
{
    const QDomElement key = FindKeyNode(Section, Name);
    // A key with child elements holds XML and has no plain value, so ReadString gives its default
    // rather than the joined texts of the children.
    if (key.isNull() || !key.firstChildElement().isNull())
        return std::nullopt;
    QString text = key.text();
    // An element written as empty counts as having no value: after WriteString with an empty
    // string, ReadString returns Default while ValueExists is true.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

void TXMLConfigFile::SetText(QDomElement element, const QString& value)
{
    while (element.hasChildNodes())
        element.removeChild(element.firstChild());
    const QString safe = XmlSafeText(value);
    if (!safe.isEmpty())
        element.appendChild(fXML.createTextNode(safe));
}

QString TXMLConfigFile::ReadString(const QString& Section, const QString& Name, const QString& Default) const
{
    return KeyText(Section, Name).value_or(Default);
}

int TXMLConfigFile::ReadInteger(const QString& Section, const QString& Name, int Default) const
{
    const auto text = KeyText(Section, Name);
    if (!text)
        return Default;
    bool ok = false;
    // Text such as "12px", "0x1F" or "3000000000", which is beyond int, clears ok and gives
    // Default.
    const int value = text->toInt(&ok, 10);
    return ok ? value : Default;
}

bool TXMLConfigFile::ReadBool(const QString& Section, const QString& Name, bool Default) const
{
    const auto text = KeyText(Section, Name);
    if (!text)
        return Default;
    // Only "0" is false; "false" and "no" read as true.
    return *text != QLatin1String("0");
}

double TXMLConfigFile::ReadFloat(const QString& Section, const QString& Name, double Default) const
{
    const auto text = KeyText(Section, Name);
    if (!text)
        return Default;
    return vdk::TextToFloat(*text, QLatin1Char(',')).value_or(Default);
}

TDateTime TXMLConfigFile::ReadDateTime(const QString& Section, const QString& Name, TDateTime Default) const
{
    return ReadFloat(Section, Name, Default);
}

QString TXMLConfigFile::ReadXML(const QString& Section, const QString& Name, const QString& Default) const
{
    const QDomElement key = FindKeyNode(Section, Name);
    if (key.isNull())
        return Default;
    QString text;
    QTextStream stream(&text);
    key.save(stream, -1);
    return text;
}

bool TXMLConfigFile::ValueExists(const QString& Section, const QString& Name) const
{
    return !FindKeyNode(Section, Name).isNull();
}

void TXMLConfigFile::WriteString(const QString& Section, const QString& Name, const QString& Value)
{
    SetText(GetKeyNode(Section, Name, true), Value);
}

void TXMLConfigFile::WriteInteger(const QString& Section, const QString& Name, int Value)
{
    WriteString(Section, Name, QString::number(Value));
}

void TXMLConfigFile::WriteBool(const QString& Section, const QString& Name, bool Value)
{
    WriteString(Section, Name, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TXMLConfigFile::WriteFloat(const QString& Section, const QString& Name, double Value)
{
    // At most 15 significant digits, so 0.1 + 0.2 is stored as 0,3.
    const double rounded = QString::number(Value, 'g', 15).toDouble();
    WriteString(Section, Name, vdk::FloatToText(rounded, QLatin1Char(',')));
}

void TXMLConfigFile::WriteDateTime(const QString& Section, const QString& Name, TDateTime Value)
{
    WriteFloat(Section, Name, Value);
}

void TXMLConfigFile::WriteXML(const QString& Section, const QString& Name, const QString& Value)
{
    QDomDocument value;
    // Parsed into a document of its own first, so invalid text throws while the stored value is
    // still intact.
    const QString error = ParseDocument(Value.toUtf8(), value);
    if (!error.isEmpty())
        throw EVdkXMLError(QStringLiteral("Invalid XML value: %1").arg(error));
    QDomElement key = GetKeyNode(Section, Name, true);
    while (key.hasChildNodes())
        key.removeChild(key.firstChild());
    // Nodes belong to the document that made them, so a deep copy is imported; comments around the
    // value's document element are not taken.
    key.appendChild(fXML.importNode(value.documentElement(), true));
}

int TXMLConfigFile::ReadBinaryStream(const QString& Section, const QString& Name, QIODevice& Value) const
{
    const auto text = KeyText(Section, Name);
    if (!text)
        return 0;
    QByteArray bytes;
    bytes.reserve(text->size() / 2);
    // Two digits make a byte: "4A" gives 4 * 16 + 10 = 74. Decoding ends at the first pair with
    // another character and keeps what came before; a single digit left at the end is ignored.
    for (qsizetype i = 0; i + 1 < text->size(); i += 2) {
        const int hi = HexValue(text->at(i));
        const int lo = HexValue(text->at(i + 1));
        if (hi < 0 || lo < 0)
            break;
        bytes.append(char(hi * 16 + lo));
    }
    const qint64 start = Value.pos();
    if (!bytes.isEmpty()) {
        Value.write(bytes);
        Value.seek(start);
    }
    return int(qMax<qint64>(0, Value.size() - start));
}

void TXMLConfigFile::WriteBinaryStream(const QString& Section, const QString& Name, QIODevice& Value)
{
    // Takes the data from the stream's current position to its end, so a stream just written must
    // be rewound first.
    WriteString(Section, Name, QString::fromLatin1(Value.readAll().toHex().toUpper()));
}

QDomNode TXMLConfigFile::SelectNode(const QString& APath) const
{
    const QString path = APath.trimmed();
    if (path.isEmpty())
        return fXML.documentElement();
    QList<QDomNode> current;
    QStringList steps = path.split(QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/'))) {
        // The split leaves an empty step before a leading slash. Dropping it and starting at the
        // document makes the next step name the document element, as in /xml/vdkconfig; without
        // the slash the same place is just vdkconfig.
        steps.removeFirst();
        current.append(fXML);
    } else {
        current.append(fXML.documentElement());
    }
    for (const QString& step : std::as_const(steps)) {
        QList<QDomNode> next;
        if (step == QLatin1String(".")) {
            next = current;
        } else if (step == QLatin1String("..")) {
            for (const QDomNode& n : std::as_const(current)) {
                const QDomNode parent = n.parentNode();
                if (!parent.isNull() && !next.contains(parent))
                    next.append(parent);
            }
        } else if (step == QLatin1String("*") || IsValidName(step)) {
            const bool any = step == QLatin1String("*");
            for (const QDomNode& n : std::as_const(current)) {
                for (QDomElement e = n.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
                    if (any || e.tagName() == step)
                        next.append(e);
                }
            }
        } else {
            // Other XPath syntax ends here, as does an empty step, so "a//b" and "a/" find
            // nothing.
            return {};
        }
        if (next.isEmpty())
            return {};
        current = next;
    }
    return current.first();
}

bool TXMLConfigFile::PathExists(const QString& APath) const
{
    return !SelectNode(APath).isNull();
}

QString TXMLConfigFile::SelectXPath(const QString& APath) const
{
    const QDomNode node = SelectNode(APath);
    if (node.isElement())
        return node.toElement().text();
    if (node.isDocument())
        return node.toDocument().documentElement().text();
    return {};
}

void TXMLConfigFile::WriteValue(const QString& APath, const QString& Name, const QString& Value)
{
    QDomElement parent = SelectNode(APath).toElement();
    // Does nothing without a parent, so ForceNodes has to create the path first.
    if (parent.isNull())
        return;
    const QString name = CheckedName(Name);
    QDomElement child = parent.firstChildElement(name);
    if (child.isNull())
        child = AppendElement(fXML, parent, name);
    // An empty Value only makes sure that the element exists; text already in it stays.
    if (!Value.isEmpty())
        SetText(child, Value);
}

void TXMLConfigFile::ForceNodes(const QString& APath)
{
    QDomElement node = fXML.documentElement();
    if (node.isNull())
        throw EVdkXMLError(QStringLiteral("The document has no document element"));
    // Empty parts are skipped and the walk starts at the document element, so "/a/b" and "a/b"
    // create the same elements. The steps ".", ".." and "*" fail the name check and throw.
    const QStringList steps = APath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& step : steps) {
        const QString name = CheckedName(step);
        QDomElement child = node.firstChildElement(name);
        if (child.isNull())
            child = AppendElement(fXML, node, name);
        node = child;
    }
}

void TXMLConfigFile::DeleteNode(const QString& AParent, const QString& ANode)
{
    QDomElement parent = SelectNode(AParent).toElement();
    if (parent.isNull())
        return;
    const QDomElement child = parent.firstChildElement(RemoveBlanks(ANode));
    if (!child.isNull())
        parent.removeChild(child);
}

void TXMLConfigFile::UpdateFile()
{
    if (fFileName.isEmpty())
        throw EVdkFileError(QStringLiteral("No file name to save the settings to"));
    if (fKeepFailed)
        throw EVdkFileError(QStringLiteral("%1 could not be read and could not be moved aside; it is not overwritten")
                                .arg(fFileName));

    const QString declaration = QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"");
    // The parser keeps no declaration, so the first save inserts one. A later save by the same
    // object finds it as the first node and rewrites it, as a second would make the file
    // ill-formed.
    QDomNode first = fXML.firstChild();
    if (first.isProcessingInstruction() && first.nodeName() == QLatin1String("xml"))
        first.setNodeValue(declaration);
    else
        fXML.insertBefore(fXML.createProcessingInstruction(QStringLiteral("xml"), declaration), first);
    vdk::SaveFileAtomic(fFileName, fXML.toByteArray(2));
}
