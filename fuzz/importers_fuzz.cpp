// Feeds arbitrary bytes to the readers of other programs' files: the binary
// ShortHand records, the GhostTyper, Direct Access and TextExpander XML, espanso's
// YAML match files and AutoKey's phrase texts, the line formats,
// the CSV record reader with its delimiter detection, and word-processor
// containers. The first byte picks the reader. A refused file (EVdkException)
// is fine; a crash, a sanitizer report or a hang is a fault.
//
// VDK_FUZZ_WRITE_SEEDS=<folder> writes one small file per reader into the
// folder and ends: scripts/fuzz makes its seed corpus so.
#include "core/Archive.h"
#include "core/Exception.h"
#include "core/ForeignText.h"
#include "importexport/DocumentText.h"
#include "importexport/LinuxExpanders.h"
#include "importexport/OtherExpanders.h"
#include "importexport/SeparatorDetection.h"
#include "importexport/SimpleFormats.h"
#include "importexport/TextFileImport.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The kind is reduced modulo 12, so 13 picks case 1 just as 1 does. Where char is signed, bytes
// from 0x80 up are negative and so is a remainder other than 0: 0xFF is -1, which no case names,
// and it lands in the default branch together with 8.
void Run(char kind, const QByteArray& bytes)
{
    using namespace vdkimport;
    // Done for each kind, also those that take raw bytes, so decoding and line splitting meet
    // binary input too.
    const QStringList lines = vdk::SplitForeignLines(vdk::DecodeForeignText(bytes));
    QStringList insertions;
    QString error;
    switch (kind % 12) {
    case 0:
        (void)ReadShortHand(bytes, error);
        break;
    case 1:
        (void)ReadGhostTyper(bytes);
        break;
    case 2:
        (void)ReadDirectAccess(bytes, false, insertions);
        break;
    case 3:
        (void)ReadDirectAccess(bytes, true, insertions);
        break;
    // The three line formats have no signature to tell them apart here, so the same lines go
    // through all of them.
    case 4:
        (void)ReadAutoHotkey(lines, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, 128);
        (void)ReadTexter(lines);
        (void)ReadInstantText(lines);
        break;
    case 5: {
        // Detection may find nothing and return an empty string; the comma then stands in. The
        // lines are read anew for each layout because the layout sets the number of fields to a
        // record.
        const QString delimiter = DetectLineSeparator(lines);
        for (int layout = 0; layout < 5; ++layout)
            (void)TextRecordsToNodes(ReadTextRecords(lines, delimiter.isEmpty() ? QStringLiteral(",") : delimiter,
                                                     FieldCount(layout)),
                                     layout, 128);
        break;
    }
    // The same bytes go to each container reader in turn. An exception from one ends the run for
    // this input, so the later ones are reached when the earlier ones return normally.
    case 6:
        (void)ReadDocxLines(bytes);
        (void)ReadOdtLines(bytes);
        (void)ReadTemplateAutoText(bytes);
        break;
    case 9:
        (void)ReadTextExpander(bytes, 128, QStringLiteral("g"), QStringLiteral("s"));
        break;
    case 10:
        (void)ReadEspanso(vdk::DecodeForeignText(bytes), QStringLiteral("/c"), 128, &insertions);
        break;
    case 11:
        (void)ConvertAutoKeyPhrase(vdk::DecodeForeignText(bytes), &insertions);
        (void)StrftimeToDateFormat(vdk::DecodeForeignText(bytes), &insertions);
        break;
    case 7:
        (void)ConvertShortHandMacros(vdk::DecodeForeignText(bytes));
        (void)ConvertTexterMacros(vdk::DecodeForeignText(bytes));
        break;
    // Takes kind 8 and the negative remainders.
    default:
        (void)ConvertGhostTyperMacros(vdk::DecodeForeignText(bytes));
        (void)ConvertDirectAccessMacros(vdk::DecodeForeignText(bytes), insertions);
        break;
    }
}

// Writes one seed for each case of Run. The first byte of a seed equals the case label and the
// number in its file name, so a new case needs a matching byte here.
void WriteSeeds(const QString& folder)
{
    QDir().mkpath(folder);
    QByteArray record = QByteArray(212, 'h') + QByteArray("\x41\x40\0\0", 4) + "\x02" "sa" "\x00";
    const QByteArray text = "Hi {@PAUSE 1}{@INPUT a\rb}{@KEY Ctrl+C}";
    // The length includes the closing NUL: the text has 38 bytes, so n is 39. It goes into the
    // record as four bytes in the machine's own order, ahead of the text.
    const qint32 n = qint32(text.size() + 1);
    record += QByteArray(reinterpret_cast<const char*>(&n), 4) + text + '\0';
    // A container with the document part alone, built in memory so that the seed is a real archive
    // and not just its XML.
    TArchive docx;
    docx.Add("word/document.xml", "<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>a;b</w:t><w:tab/></w:r></w:p></w:body></w:document>");
    // The CSV seed splits its literal after the selector because a hexadecimal escape swallows
    // each hexadecimal digit that follows: joined with the "a" behind it, \x05 would become \x05a.
    // Selector 0 is added as a character, since a C string would end at it.
    const QList<QPair<const char*, QByteArray>> seeds = {
        {"0-shorthand", '\0' + record},
        {"1-gtx", "\x01<GhostTyper><Folder><Caption>F</Caption><ItemText><Caption>I</Caption>"
                  "<Variables><VariableLogical><Caption>M</Caption><FalseValue>n</FalseValue></VariableLogical></Variables>"
                  "<Content>%M% {$key ctrl+a,2}{$loop 2}x{$endloop}{$execute a,b}</Content></ItemText></Folder></GhostTyper>"},
        {"2-da", "\x02<D><Data><Group description=\"G\"><Confirm>2</Confirm><Command><ObjectType>4</ObjectType>"
                 "<MailTo>a</MailTo></Command><Command><Target>#Input(\"a\",\"b\") #Date(dd{+1d},x) #Key(ctrl c)</Target>"
                 "</Command></Group></Data></D>"},
        {"3-dat", "\x03<Data><Group><Text><target>a\n\nb #Autotext(x)</target></Text></Group></Data>"},
        {"4-lines", "\x04::btw::by the way\n:*:a::b,c;d\n::s::\n(\nx\n)\n{x} y\tz\n"},
        {"5-csv", "\x05" "a;\"b\"\"c\"\nd;\"e\nf\"\ng;h\n"},
        {"6-docx", '\x06' + docx.ToBytes()},
        {"7-macros", "\x07{@INPUT a\rb\rc}{@KEY F5}^!{Tab}%c{@"},
        {"8-macros", "\x08{$date dd}#Env(x)#|#Key(a"},
        {"9-textexpander", "\x09<plist><dict><key>groupsTE2</key><array><dict><key>name</key><string>G</string>"
                           "<key>expandAfterMode</key><integer>0</integer><key>snippetUUIDs</key><array>"
                           "<string>A</string></array></dict></array><key>snippetsTE2</key><array><dict>"
                           "<key>uuidString</key><string>a</string><key>plainText</key><string>%fill:x% {#run y}"
                           "</string><key>abbreviation</key><string>z</string></dict></array></dict></plist>"},
        {"10-espanso", "\x0aglobal_vars:\n  - {name: d, type: date, params: {format: \"%d.%m %I %p\", offset: 60}}\n"
                       "matches:\n  - triggers: [\":a\", 'b']\n    replace: |\n      x {{d}} $|$ {{c}}\n    word: true\n"
                       "    vars:\n      - name: c\n        type: clipboard\n  - trigger: \":f\"\n"
                       "    form: \"[[n]] \\u00e9\"\n    form_fields: {n: {multiline: true}}\n"},
        {"11-autokey", "\x0b<ctrl>+<shift>+v <enter><date format=%Y-%m-%d> <file name='/x'> <cursor> <script name=a args=>"},
    };
    for (const auto& [name, bytes] : seeds) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        // A seed whose file cannot be opened is passed over and the others are still written.
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Handled before fuzzing starts: with the variable set, the process ends here with code 0 and
    // no input is run.
    if (const char* seeds = std::getenv("VDK_FUZZ_WRITE_SEEDS")) {
        WriteSeeds(QString::fromLocal8Bit(seeds));
        std::exit(0);
    }
    return 0;
}

// The first byte selects the reader and the rest is its input. An empty input has no selector and
// is ignored; one of a single byte gives the reader an empty file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    // Only the program's own exception counts as a refusal. Another type leaves this function
    // uncaught and ends the process, which the fuzzer records as a crash.
    try {
        Run(char(data[0]), bytes);
    } catch (const EVdkException&) {
    }
    return 0;
}
