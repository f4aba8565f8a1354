/*
 * Builds whole export files in memory from one folder of the tree. The archive and the phrase XML
 * let the nodes write themselves through FolderXML and ChildrenToStream, and steer them by
 * run-wide flags that a TFlagScope holds for the length of the call. CSV, HTML, the TextExpander
 * list and the word processor page walk the children instead and pick fields by the item's class.
 * Because the flags are shared, exports on several threads at once would disturb each other.
 */
#include "importexport/PhraseExport.h"

#include "core/Ansi.h"
#include "core/AtomicSave.h"
#include "core/BuiltInKeys.h"
#include "core/Exception.h"
#include "core/FloatText.h"
#include "core/HotkeyCode.h"
#include "core/PhraseXMLWriter.h"
#include "core/PropertyList.h"
#include "core/Translator.h"
#include "core/Versions.h"
#include "data/CustomVdkFolder.h"
#include "data/DataSettings.h"
#include "data/TriggerRules.h"
#include "data/VdkPhrase.h"
#include "data/VdkVariable.h"
#include "richtext/RichTextConvert.h"
#include "storage/CustomVdkFile.h"
#include "storage/PhraseFileFormat.h"
#include "storage/TextExpanderText.h"
#include "storage/TransferArchive.h"

#include <QBuffer>
#include <QRegularExpression>

namespace vdkexport {

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Sets a flag for a scope and puts back what it was, also when a writer raises.
class TFlagScope {
public:
    // fOld takes the flag's value before the body overwrites it. Nested scopes on one flag end in
    // reverse order, so the outermost puts back the first value.
    TFlagScope(bool& flag, bool value) : fFlag(flag), fOld(flag) { fFlag = value; }
    ~TFlagScope() { fFlag = fOld; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& fFlag;
    bool fOld;
};

QString FlagText(bool value) { return value ? QStringLiteral("-1") : QStringLiteral("0"); }

QByteArray ExportComment(const TCustomVdkFolder& node)
{
    const QStringList lines{QString::fromLatin1(vdkpf::FormatVersionText),
                            vdk::ProgramVersionStr().section(QLatin1Char('.'), 0, 2),
                            FlagText(node.ImportOnly()),
                            FlagText(node.Silent()),
                            FlagText(node.Optimize()),
                            FlagText(node.DoMerge())};
    return vdk::TextToAnsi(lines.join(CRLF));
}

// Appends every write: a QBuffer resizes its array to the exact new size on
// each write, which copies the whole document again for every node.
class TAppendDevice : public QIODevice {
public:
    explicit TAppendDevice(QByteArray& out) : fOut(out) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        fOut.append(data, size);
        return size;
    }

private:
    QByteArray& fOut;
};

// Takes two bytes per character, low byte first: 0x42 0x00 gives "B". A little-endian machine can
// read the array as it lies. An odd last byte is dropped by the division.
QString Utf16Text(const QByteArray& bytes)
{
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
        return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(ushort(uchar(bytes[2 * i]) | (uchar(bytes[2 * i + 1]) << 8)));
    return text;
}

// The children as the node writers put them into a stream (UTF-16LE).
QString ChildrenText(TCustomVdkFolder& folder)
{
    QByteArray bytes;
    TAppendDevice device(bytes);
    folder.ChildrenToStream(device, true);
    return Utf16Text(bytes);
}

// Inner quotes are doubled before the outer ones go on, or those would be doubled too: say "hi"
// becomes "say ""hi""";
QString CsvField(const QString& value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QStringLiteral("\";");
}

QString Html(const QString& text) { return text.toHtmlEscaped(); }

// A "}" or "{#" the user wrote as text is stored escaped so that the macro scan
// passes it; it expands to itself, and so a reader of the export sees it. Inside
// a macro the escape is part of the command and stays; "{#" keeps its escape where
// the file may be read back (a bare one there would become a command).
QString ExportedText(const QString& stored, bool textOpenings)
{
    static const QString kEscClose = QStringLiteral("\\\\\\}");
    static const QString kEscOpen = QStringLiteral("\\\\\\{#");
    static const QString kOpen = QStringLiteral("{#");
    QString out;
    out.reserve(stored.size());
    // Number of macros open at this place. The stored text a\\\}b{#x \\\}} comes out as a}b{#x
    // \\\}}: at depth 0 the escape is reduced, at depth 1 it is copied.
    int depth = 0;
    for (qsizetype i = 0; i < stored.size();) {
        const QStringView rest = QStringView(stored).mid(i);
        // Escapes are taken whole, so that their braces never reach the depth count below.
        if (rest.startsWith(kEscClose)) {
            out += depth == 0 ? QStringLiteral("}") : kEscClose;
            i += kEscClose.size();
        } else if (rest.startsWith(kEscOpen)) {
            out += depth == 0 && textOpenings ? kOpen : kEscOpen;
            i += kEscOpen.size();
        } else if (rest.startsWith(kOpen)) {
            ++depth;
            out += kOpen;
            i += kOpen.size();
        } else {
            // A closing brace with no macro open is plain text and must not push the depth below
            // zero, or a later macro would be taken for text.
            if (stored[i] == QLatin1Char('}') && depth > 0)
                --depth;
            out += stored[i];
            ++i;
        }
    }
    return out;
}

// A subfolder adds the phrases of all its levels, but not itself. The class tested is the one
// ExportCSV picks its lines by, so the two have to change together.
int AllPhrases(TCustomVdkFolder& folder)
{
    int count = 0;
    for (int i = 0; i < folder.Count(); ++i) {
        TCustomVdkData* child = folder.Child(i);
        if (TCustomVdkFolder* sub = child->AsFolder())
            count += AllPhrases(*sub);
        else if (dynamic_cast<TCustomVdkPhrase*>(child))
            ++count;
    }
    return count;
}

// Headed by the folder's path from the exported folder down: the reader sees
// what was exported, not where it sits in the library.
void WriteHtmlFolder(TCustomVdkFolder& folder, const QString& path, QString& out)
{
    if (!folder.CanExport() || folder.Count() == 0)
        return;
    out += QStringLiteral("<h2>") + Html(path) + QStringLiteral("</h2>") + CRLF;
    for (int i = 0; i < folder.Count(); ++i) {
        TCustomVdkData* child = folder.Child(i);
        TCustomVdkFolder* sub = child->AsFolder();
        if (sub && sub->CanExport()) {
            out += QStringLiteral("<hr size=\"6\">") + CRLF;
            WriteHtmlFolder(*sub, path + QStringLiteral(" \\ ") + sub->Description(), out);
            continue;
        }
        auto* data = dynamic_cast<TVdkData*>(child);
        if (!data)
            continue; // separators
        out += QStringLiteral("<h3>") + Html(data->Description()) + QStringLiteral("</h3>") + CRLF;
        if (!data->Autotext().isEmpty())
            out += QStringLiteral("<h4>") + Html(data->Autotext()) + QStringLiteral("</h4>") + CRLF;
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(child)) {
            const QString text = ExportedText(phrase->GetPlainText(false), true);
            // Escaping has to come first, or the tags put in for line breaks would be escaped and
            // show as text. A CR LF pair gives one break and a line feed, which HTML reads as
            // white space.
            if (!text.isEmpty())
                out += QStringLiteral("<p>") + Html(text).replace(QLatin1Char('\r'), QStringLiteral("<br/>"))
                       + QStringLiteral("</p>") + CRLF;
        }
        out += QStringLiteral("<hr>") + CRLF;
    }
}

QString PlistLeaf(const QString& name, const QString& value)
{
    return QLatin1Char('<') + name + QLatin1Char('>') + value + QStringLiteral("</") + name + QLatin1Char('>') + CRLF;
}

// Writes one dict per abbreviation, all with the same label and text, so a phrase without
// abbreviations adds nothing. Macros are converted before escaping; the other way round, the
// conversion would meet entities instead of the characters themselves.
void WriteTextExpanderSnippet(TVdkPhrase& phrase, QString& out)
{
    const QString text = vdk::TPlistWriter::Escape(vdkte::MacrosToTextExpander(phrase.GetPlainText(false)));
    for (const QString& abbreviation : vdkdata::SplitAutotext(phrase.Autotext())) {
        if (abbreviation.isEmpty())
            continue;
        out += QStringLiteral("<dict>") + CRLF;
        out += QStringLiteral("<key>creationDate</key>\r\n<date>2010-03-30T10:03:17Z</date>\r\n"
                              "<key>flags</key>\r\n<integer>0</integer>\r\n");
        out += PlistLeaf(QStringLiteral("key"), QStringLiteral("abbreviation"));
        out += PlistLeaf(QStringLiteral("string"), vdk::TPlistWriter::Escape(abbreviation));
        out += PlistLeaf(QStringLiteral("key"), QStringLiteral("label"));
        out += PlistLeaf(QStringLiteral("string"), vdk::TPlistWriter::Escape(phrase.Description()));
        out += PlistLeaf(QStringLiteral("key"), QStringLiteral("plainText"));
        out += PlistLeaf(QStringLiteral("string"), text);
        out += PlistLeaf(QStringLiteral("key"), QStringLiteral("abbreviationMode"));
        out += PlistLeaf(QStringLiteral("integer"), phrase.CaseSensitive() ? QStringLiteral("0") : QStringLiteral("1"));
        out += QStringLiteral("</dict>") + CRLF;
    }
}

} // namespace

QByteArray WritePhraseArchive(TCustomVdkFolder& node, const TArchiveExportOptions& options, bool* cancelled)
{
    TDataFlags& flags = vdkdata::DataFlags();
    TCustomVdkFile* file = vdk::FileOf(&node);
    TArchive zip;
    BeginPhraseArchive(zip, ExportComment(node), TPasswordEntry());
    TFlagScope exporting(flags.Exporting, true);
    // The option can add to the run-wide switch but not undo it: with CleanExport already on, a
    // false options.Clean leaves it on. Both scopes have to stand before FolderXML and
    // ChildrenToStream, where the nodes are written.
    TFlagScope clean(flags.CleanExport, flags.CleanExport || options.Clean);
    QString head = GenHeaderXML();
    if (!options.NoStartDate && file)
        head += WriteXMLTag(QStringLiteral("sd"), vdk::FloatToText(file->StartDate()));
    head += node.FolderXML();
    // The children are deflated as the node writers hand them over: the
    // document of a large folder is some hundred megabytes, which only cost
    // time to hold whole (fresh memory for every copy) before being deflated.
    TDeflateDevice entry;
    entry.write(EncodeMainEntry(head));
    {
        TTransferArchive transfer(file, &zip);
        node.ChildrenToStream(entry, true);
    }
    // EncodeMainEntry puts a two-byte mark in front of what it encodes. The head has brought one
    // already, and here it would be a stray character inside the document, so mid(2) cuts it off.
    // The footer is written after a cancel too, which keeps the document closed.
    entry.write(EncodeMainEntry(GenFooterXML()).mid(2));
    if (cancelled)
        *cancelled = flags.OperationCanceled;
    // Finish may come only after the last write. Its output is compressed already, so the entry is
    // added without deflating it again.
    zip.AddDeflated(vdkpf::MainEntryName, entry.Finish());
    try {
        return zip.ToBytes();
    } catch (const EVdkArchiveError& e) {
        throw EVdkFileError(e.Message());
    }
}

// The archive is complete in memory before the target is touched, and a cancelled run returns
// ahead of the one line that writes. Mode 0600 lets only the owner read and write the file.
bool ExportPhraseArchiveToFile(TCustomVdkFolder& node, const QString& fileName, const TArchiveExportOptions& options)
{
    bool cancelled = false;
    const QByteArray bytes = WritePhraseArchive(node, options, &cancelled);
    if (cancelled)
        return false;
    vdk::SaveFileAtomic(fileName, bytes, 0600);
    return true;
}

// An item that is not a TVdkData gives an empty string rather than an empty line, so callers can
// append the result untested. A counter "Invoice" with the value 7 and no abbreviation or hotkey
// gives "Invoice";"";"";"7"; and an item that is neither phrase nor counter leaves the last field
// empty.
QString FormatCsvLine(TCustomVdkData* item)
{
    auto* data = dynamic_cast<TVdkData*>(item);
    if (!data)
        return QString();
    QString value;
    if (auto* phrase = dynamic_cast<TVdkPhrase*>(item))
        value = ExportedText(phrase->GetPlainText(false), false);
    else if (auto* counter = dynamic_cast<TVdkVariable*>(item))
        value = QString::number(counter->Value());
    // No hotkey is an empty field: a word there would read as a key's name.
    const QString hotkey = data->Hotkey() ? vdk::HotkeyToText(data->Hotkey()) : QString();
    return CsvField(data->Description()) + CsvField(data->Autotext()) + CsvField(hotkey) + CsvField(value) + CRLF;
}

QByteArray ExportCSV(TCustomVdkFolder& folder)
{
    QString text = Translator().TranslateStr(807) + CRLF;
    // The folder's own hotkey (the one that opens its popup) leads, without a text.
    if (auto* own = dynamic_cast<TVdkData*>(static_cast<TCustomVdkData*>(&folder)); own && own->Hotkey())
        text += FormatCsvLine(own);
    for (int i = 0; i < folder.Count(); ++i)
        if (dynamic_cast<TCustomVdkPhrase*>(folder.Child(i)))
            text += FormatCsvLine(folder.Child(i));
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// Starts one level down, as direct phrases do get a line. Two direct phrases and a subfolder of
// three that holds another folder of four make 7.
int PhrasesLeftOutOfCsv(TCustomVdkFolder& folder)
{
    int count = 0;
    for (int i = 0; i < folder.Count(); ++i)
        if (TCustomVdkFolder* sub = folder.Child(i)->AsFolder())
            count += AllPhrases(*sub);
    return count;
}

QByteArray ExportHTML(TCustomVdkFolder& folder)
{
    QString out = QStringLiteral("<html>\r\n<head>\r\n"
                                 "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\r\n<title>")
                  + Html(folder.Description()) + QStringLiteral("</title>\r\n</head>\r\n<body>") + CRLF;
    WriteHtmlFolder(folder, folder.Description(), out);
    out += QStringLiteral("</body>\r\n</html>\r\n");
    return out.toUtf8();
}

namespace {
// Stored HTML holds its UTF-8 bytes one per character.
QString StoredHtml(const QString& stored)
{
    // The two characters with the codes C3 and A9, read as bytes, decode to one "é". Text for
    // which the conversion yields no bytes is returned as it stands.
    if (std::optional<QByteArray> bytes = vdk::TextToAnsiExact(stored))
        return QString::fromUtf8(*bytes);
    return stored;
}

// Goes depth first, so a subfolder's phrases stand where the subfolder stands among its siblings.
// documentBody is called for document phrases alone; an empty function would raise
// std::bad_function_call at the first of them.
void AppendWordHtml(TCustomVdkFolder& folder, const std::function<QString(TVdkPhrase&)>& documentBody, QString& html)
{
    for (int i = 0; i < folder.Count(); ++i) {
        TCustomVdkData* item = folder.Child(i);
        if (auto* sub = dynamic_cast<TCustomVdkFolder*>(item)) {
            AppendWordHtml(*sub, documentBody, html);
            continue;
        }
        auto* phrase = dynamic_cast<TVdkPhrase*>(item);
        if (!phrase)
            continue;
        // The order of the tests ranks the forms: document, stored HTML, RTF turned into HTML,
        // plain text. A phrase with both HTML and RTF thus gives its HTML.
        if (phrase->ViewMode() == 4 && phrase->HasOLE()) {
            html += documentBody(*phrase);
        } else if (!phrase->HTMLText().isEmpty() || !phrase->RichText().isEmpty()) {
            const QString page = StoredHtml(!phrase->HTMLText().isEmpty() ? phrase->HTMLText()
                                                                          : vdk::rtf::RtfToHtml(phrase->RichText()));
            // Each page is cut down to its body, since the result has a single html and body
            // element around everything.
            html += HtmlBody(page);
        } else {
            QString text = phrase->GetPlainText(true).toHtmlEscaped();
            text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            html += QStringLiteral("<p>") + text.replace(QLatin1String("\n"), QLatin1String("<br>")) + QStringLiteral("</p>");
        }
        html += u'\n';
    }
}
} // namespace

// The closing tag is looked for behind the opening one. Without a closing tag the length is -1,
// which makes mid return everything to the end.
QString HtmlBody(const QString& page)
{
    static const QRegularExpression open(QStringLiteral("<body[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression close(QStringLiteral("</body\\s*>"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch start = open.match(page);
    if (!start.hasMatch())
        return page;
    const qsizetype from = start.capturedEnd();
    const QRegularExpressionMatch end = close.match(page, from);
    return page.mid(from, end.hasMatch() ? end.capturedStart() - from : -1);
}

// The page declares UTF-8 but is returned as a QString, so whoever writes it out has to encode it
// as UTF-8.
QString WordExportHtml(TCustomVdkFolder& folder, const std::function<QString(TVdkPhrase&)>& documentBody)
{
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n");
    AppendWordHtml(folder, documentBody, html);
    return html + QStringLiteral("</body></html>\n");
}

QByteArray ExportXML(TCustomVdkFolder& folder)
{
    TDataFlags& flags = vdkdata::DataFlags();
    TFlagScope exporting(flags.Exporting, true);
    TFlagScope plain(PlainXMLValues, true);
    // The document is UTF-16, and says so: other readers trust the declaration.
    QString document = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<phrases>\r\n")
                       + WriteXMLTag(QStringLiteral("min_ver"), QStringLiteral("0"));
    document += folder.FolderXML();
    document += ChildrenText(folder);
    // The footer has to close the phrases element opened in the literal above. Encoding the whole
    // text in one go gives it a single byte-order mark.
    document += GenFooterXML();
    return EncodeMainEntry(document);
}

// Modes other than Standard and All, also ones added later, fall to 0.
int ExpandAfterModeOf(TAutotextCharsMode mode)
{
    switch (mode) {
    case vdkacm::Standard:
        return 1;
    case vdkacm::All:
        return 2;
    default:
        return 0;
    }
}

QByteArray ExportTextExpander(TCustomVdkFolder& folder)
{
    TFlagScope plain(PlainXMLValues, true);
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                 "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                 "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\r\n"
                                 "<plist version=\"1.0\">\r\n");
    out += QStringLiteral("<dict>") + CRLF;
    // The description is filled in last: a "%1" inside it would be taken for a place marker if
    // another arg followed.
    out += QStringLiteral("<key>groupInfo</key>\r\n<dict>\r\n<key>expandAfterMode</key>\r\n<integer>%1</integer>\r\n"
                          "<key>groupName</key>\r\n<string>%2</string>\r\n</dict>\r\n<key>snippetsTE2</key>")
               .arg(ExpandAfterModeOf(folder.RightAutoCharsMode()))
               .arg(vdk::TPlistWriter::Escape(folder.Description()));
    out += QStringLiteral("<array>") + CRLF;
    for (int i = 0; i < folder.Count(); ++i)
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(folder.Child(i)))
            WriteTextExpanderSnippet(*phrase, out);
    out += QStringLiteral("</array>\r\n</dict>\r\n</plist>");
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

} // namespace vdkexport
