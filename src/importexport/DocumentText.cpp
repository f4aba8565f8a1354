/*
 * Turns the bytes of documents, templates and word lists into plain lines or name and value
 * entries. The readers of ZIP containers take an XML part out through ReadPart, then walk it once
 * with a stream reader, gathering text in local variables as elements open and close. Nothing is
 * kept between calls, so they may be called in any order. ReadTextImportLines picks the way by
 * file extension and hands .doc files to an external converter. Damaged input ends in an EVdkError
 * rather than a partial result, except in IsAutoCorrectList, which answers false.
 */
#include "importexport/DocumentText.h"

#include "core/Archive.h"
#include "core/Exception.h"
#include "core/ForeignText.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

namespace vdkimport {

namespace {

// A document part inflates to no more than this: a crafted container cannot
// take the machine's memory.
constexpr qint64 kMaxPartBytes = qint64(64) << 20;

// The limit must be set before Read, which does the inflating. Whatever EVdkException the archive
// raises, on opening or on reading, leaves as one EVdkError with a message fit for the user.
QByteArray ReadPart(const QByteArray& bytes, const QByteArray& entry)
{
    try {
        TArchive zip = TArchive::FromBytes(bytes);
        zip.SetReadLimit(kMaxPartBytes);
        return zip.Read(entry);
    } catch (const EVdkException&) {
        throw EVdkError(QStringLiteral("The document cannot be read: it is damaged or of another kind."));
    }
}

// Paragraph, line-break and tab elements of either format, by local name.
struct TDocumentNames {
    // Not compared with an element's namespace: when it is non-empty, "h" elements count as
    // paragraphs too.
    QString Namespace;
    QString Paragraph, Text, Tab, Break, Space;
};

// Counts paragraph depth, because a paragraph can hold another, as in a note. For p(a, p(b), c)
// the depth runs 1, 2, 1, 0: the inner one neither clears the text nor ends a line, and the result
// is the single line "abc".
QStringList ReadParagraphs(const QByteArray& xml, const TDocumentNames& names)
{
    QStringList lines;
    QString current;
    bool inParagraph = false;
    int paragraphDepth = 0;
    QXmlStreamReader reader(xml);
    // Entities declared by the document are not expanded; nothing is fetched.
    reader.setEntityResolver(nullptr);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            if (name == names.Paragraph || (!names.Namespace.isEmpty() && name == u"h")) {
                if (paragraphDepth++ == 0) {
                    inParagraph = true;
                    current.clear();
                }
            } else if (name == names.Tab) {
                current += QLatin1Char('\t');
            } else if (name == names.Break || name == u"cr") {
                current += QLatin1Char('\n');
            } else if (!names.Space.isEmpty() && name == names.Space) {
                // A missing or unreadable count converts to 0 and is raised to one space; a count
                // of 3 gives three.
                const int count = reader.attributes().value(QStringLiteral("text:c")).toInt();
                current += QString(std::max(1, count), QLatin1Char(' '));
            }
        } else if (reader.isCharacters() && inParagraph) {
            current += reader.text();
        } else if (reader.isEndElement()) {
            const auto name = reader.name();
            if ((name == names.Paragraph || (!names.Namespace.isEmpty() && name == u"h")) && paragraphDepth > 0
                && --paragraphDepth == 0) {
                inParagraph = false;
                // Manual breaks were gathered as "\n", so "a\nb" yields two lines. An empty
                // paragraph yields one empty line, which keeps the spacing of the document.
                lines += current.split(QLatin1Char('\n'));
            }
        }
    }
    // atEnd() is also true after a parse error, so the loop ends normally and only this test tells
    // damage from a complete document.
    if (reader.hasError())
        throw EVdkError(QStringLiteral("The document's text is damaged: %1").arg(reader.errorString()));
    return lines;
}

} // namespace

QStringList ReadDocxLines(const QByteArray& bytes)
{
    // Only the text runs ("t") of the body count; deleted text ("delText") and
    // field codes ("instrText") are other elements and are left out.
    const QByteArray xml = ReadPart(bytes, "word/document.xml");
    QStringList lines;
    // One paragraph's text can come in many runs and character events, so it is gathered here and
    // becomes lines only when "p" closes.
    QString current;
    bool inText = false;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            if (name == u"p")
                current.clear();
            else if (name == u"t")
                inText = true;
            else if (name == u"tab")
                current += QLatin1Char('\t');
            else if (name == u"br" || name == u"cr")
                current += QLatin1Char('\n');
        } else if (reader.isCharacters() && inText) {
            // Indentation between elements arrives as characters too; inText keeps it out of the
            // line.
            current += reader.text();
        } else if (reader.isEndElement()) {
            const auto name = reader.name();
            if (name == u"t")
                inText = false;
            else if (name == u"p")
                lines += current.split(QLatin1Char('\n'));
        }
    }
    if (reader.hasError())
        throw EVdkError(QStringLiteral("The document's text is damaged: %1").arg(reader.errorString()));
    return lines;
}

QList<TAutoTextEntry> ReadTemplateAutoText(const QByteArray& bytes)
{
    const QByteArray xml = ReadPart(bytes, "word/glossary/document.xml");
    QList<TAutoTextEntry> entries;
    TAutoTextEntry entry;
    QString gallery;
    bool inBody = false, inText = false, firstParagraph = true;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            if (name == u"docPart") {
                // Each part starts with a fresh entry and no gallery, so nothing of the previous
                // part carries over.
                entry = TAutoTextEntry();
                gallery.clear();
                firstParagraph = true;
            } else if (name == u"name" && !inBody) {
                entry.Name = reader.attributes().value(QStringLiteral("w:val")).toString();
            } else if (name == u"gallery") {
                gallery = reader.attributes().value(QStringLiteral("w:val")).toString();
            } else if (name == u"docPartBody") {
                inBody = true;
            } else if (inBody && name == u"p") {
                // The break goes before every paragraph but the first: "Dear" and "Sir" become
                // "Dear\r\nSir", with no break at the end.
                if (!firstParagraph)
                    entry.Value += QStringLiteral("\r\n");
                firstParagraph = false;
            } else if (inBody && name == u"t") {
                inText = true;
            } else if (inBody && name == u"tab") {
                entry.Value += QLatin1Char('\t');
            } else if (inBody && (name == u"br" || name == u"cr")) {
                entry.Value += QStringLiteral("\r\n");
            }
        } else if (reader.isCharacters() && inText) {
            entry.Value += reader.text();
        } else if (reader.isEndElement()) {
            const auto name = reader.name();
            if (name == u"t") {
                inText = false;
            } else if (name == u"docPartBody") {
                inBody = false;
            } else if (name == u"docPart" && (gallery.isEmpty() || gallery == u"autoTxt")) {
                // Appended at the closing tag, when gallery and body have both been read. A part
                // that names no gallery is kept; one of another gallery is dropped.
                entries.append(entry);
            }
        }
    }
    if (reader.hasError())
        throw EVdkError(QStringLiteral("The template's building blocks are damaged: %1").arg(reader.errorString()));
    return entries;
}

QStringList ReadOdtLines(const QByteArray& bytes)
{
    const QByteArray xml = ReadPart(bytes, "content.xml");
    return ReadParagraphs(xml, {QStringLiteral("text"), QStringLiteral("p"), {}, QStringLiteral("tab"),
                                QStringLiteral("line-break"), QStringLiteral("s")});
}

namespace {
// The "block" elements of a LibreOffice block list, by their attributes' local names.
QList<QXmlStreamAttributes> ReadBlocks(const QByteArray& xml)
{
    // Blocks are taken at any depth, in file order, and matched by local name, so the prefix the
    // file uses does not matter.
    QList<QXmlStreamAttributes> blocks;
    QXmlStreamReader reader(xml);
    reader.setEntityResolver(nullptr);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"block")
            blocks.append(reader.attributes());
    }
    if (reader.hasError())
        throw EVdkError(QStringLiteral("The list is damaged: %1").arg(reader.errorString()));
    return blocks;
}

// An absent attribute and an empty one give the same empty string, so the callers' isEmpty() tests
// cover both.
QString Attribute(const QXmlStreamAttributes& attributes, QLatin1String localName)
{
    for (const QXmlStreamAttribute& a : attributes)
        if (a.name() == localName)
            return a.value().toString();
    return {};
}
} // namespace

// Can be asked about any bytes: the four-byte ZIP signature rules out other files before an
// archive is opened, and an archive that cannot be opened counts as no list.
bool IsAutoCorrectList(const QByteArray& bytes)
{
    if (!bytes.startsWith("PK\x03\x04"))
        return false;
    try {
        return TArchive::FromBytes(bytes).Contains("DocumentList.xml");
    } catch (const EVdkException&) {
        return false;
    }
}

QList<TAutoTextEntry> ReadAutoCorrectList(const QByteArray& bytes)
{
    QList<TAutoTextEntry> entries;
    for (const QXmlStreamAttributes& block : ReadBlocks(ReadPart(bytes, "DocumentList.xml"))) {
        const QString name = Attribute(block, QLatin1String("abbreviated-name"));
        const QString value = Attribute(block, QLatin1String("name"));
        // A block without a typed word is skipped, while an empty replacement is kept.
        if (!name.isEmpty())
            entries.append({name, value});
    }
    return entries;
}

QList<TAutoTextEntry> ReadAutoTextGroup(const QByteArray& bytes)
{
    QList<TAutoTextEntry> entries;
    for (const QXmlStreamAttributes& block : ReadBlocks(ReadPart(bytes, "BlockList.xml"))) {
        // The name becomes a folder in an entry path: "AB" leads to "AB/content.xml". A block
        // whose name is empty, holds a slash or starts with a dot is passed over, and the others
        // are still read. A part that fails to read, however, raises and ends the whole group.
        const QString package = Attribute(block, QLatin1String("package-name"));
        // A block's text lies in its own folder of the group's archive.
        if (package.isEmpty() || package.contains(u'/') || package.startsWith(u'.'))
            continue;
        const QStringList lines =
            ReadParagraphs(ReadPart(bytes, package.toUtf8() + "/content.xml"),
                           {QStringLiteral("text"), QStringLiteral("p"), {}, QStringLiteral("tab"),
                            QStringLiteral("line-break"), QStringLiteral("s")});
        entries.append({Attribute(block, QLatin1String("name")), lines.join(QStringLiteral("\r\n"))});
    }
    return entries;
}

QStringList ReadDocLines(const QString& fileName)
{
    struct TConverter {
        const char* Program;
        QStringList Arguments;
    };
    // In order of preference: catdoc is used only when antiword is not installed, not when
    // antiword fails on the file. Both are asked for UTF-8 and unwrapped lines, so a paragraph
    // stays one line.
    const TConverter converters[] = {
        {"antiword", {QStringLiteral("-m"), QStringLiteral("UTF-8.txt"), QStringLiteral("-w"), QStringLiteral("0")}},
        {"catdoc", {QStringLiteral("-d"), QStringLiteral("utf-8"), QStringLiteral("-w")}},
    };
    for (const TConverter& c : converters) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(c.Program));
        if (program.isEmpty())
            continue;
        QProcess process;
        // The file name goes as one argument after "--": a name that starts
        // with "-" is never read as an option.
        QStringList arguments = c.Arguments;
        arguments << QStringLiteral("--") << QFileInfo(fileName).absoluteFilePath();
        process.start(program, arguments);
        // waitForFinished is false when the program does not start or runs longer than 60 seconds.
        // A crash or a non-zero exit code counts as failure too, so partial output is never taken
        // for the document.
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0) {
            process.kill();
            throw EVdkError(QStringLiteral("The document cannot be read: %1 failed on it.").arg(QLatin1String(c.Program)));
        }
        return vdk::SplitForeignLines(vdk::DecodeForeignText(process.readAllStandardOutput()));
    }
    throw EVdkError(QStringLiteral("Documents of the older Word kind (.doc) are read through antiword or catdoc; "
                                   "install one of them (apt install antiword) and import again."));
}

QStringList ReadTextImportLines(const QString& fileName)
{
    const QString extension = QFileInfo(fileName).suffix().toLower();
    // Tested before the file is opened, since the converter reads it by path. Only the last suffix
    // counts, in any case: "report.v2.DOCX" is read as docx, and a name without one as text.
    if (extension == u"doc")
        return ReadDocLines(fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVdkError(QStringLiteral("The file cannot be read: %1").arg(file.errorString()));
    const QByteArray bytes = file.readAll();
    if (extension == u"docx")
        return ReadDocxLines(bytes);
    if (extension == u"odt")
        return ReadOdtLines(bytes);
    return vdk::SplitForeignLines(vdk::DecodeForeignText(bytes));
}

} // namespace vdkimport
