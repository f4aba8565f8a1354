// The readers of other expanders' files, each as a table over small files
// written here from the formats' descriptions (no real files of those programs
// exist on this machine), and the helpers all of them share.
#include "importexport/DocumentText.h"
#include "importexport/ImportFormats.h"
#include "importexport/SeparatorDetection.h"
#include "importexport/SimpleFormats.h"
#include "importexport/TextFileImport.h"

#include "core/Archive.h"
#include "core/ForeignText.h"
#include "core/Translator.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace vdkimport;

namespace {

// Cuts a literal into lines as for a file from outside: CR LF, CR and LF each end a line, and a
// break at the very end adds no empty one.
QStringList Lines(const char* text)
{
    return vdk::SplitForeignLines(QString::fromUtf8(text));
}

// What the tables compare of a node; its options are checked on the node itself.
struct TFlat {
    QString Description, Text, Autotext;
};

// Phrases depth first, folders named in brackets.
QList<TFlat> Flatten(const TImportNodes& nodes)
{
    // A folder's children follow directly after its bracketed row, so one flat list shows order
    // and nesting together.
    QList<TFlat> out;
    for (const TImportNode& n : nodes) {
        if (n.IsFolder) {
            out.append({QLatin1Char('[') + n.Description + QLatin1Char(']'), {}, {}});
            out += Flatten(n.Children);
        } else {
            out.append({n.Description, n.Text, n.Autotext});
        }
    }
    return out;
}

} // namespace

// A byte order mark decides first; without one the bytes are taken as UTF-8 if they are valid,
// else as Windows-1252. In the last row E4 followed by "s" is not valid UTF-8, so E4 becomes an
// umlaut and 80 the euro sign.
TEST(ForeignText, DecodingAndEscaping)
{
    struct TRow {
        QByteArray bytes;
        QString text;
    };
    // The UTF-16 rows give their length of 6, because they hold zero bytes at which a plain
    // literal would end. The first of them is split before "A", as "A" would otherwise be read as
    // part of the hex escape.
    const TRow decode[] = {
        {"\xEF\xBB\xBFK\xC3\xA4se", QStringLiteral("K\u00E4se")},
        {QByteArray("\xFF\xFE" "A\0\xE4\0", 6), QStringLiteral("A\u00E4")},
        {QByteArray("\xFE\xFF\0A\0\xE4", 6), QStringLiteral("A\u00E4")},
        {"K\xC3\xA4se", QStringLiteral("K\u00E4se")},          // valid UTF-8
        {"K\xE4se \x80", QStringLiteral("K\u00E4se \u20AC")},   // else Windows-1252
    };
    for (const TRow& row : decode)
        EXPECT_EQ(vdk::DecodeForeignText(row.bytes), row.text) << row.bytes.toHex().constData();
    EXPECT_EQ(vdk::SplitForeignLines(QStringLiteral("a\r\nb\rc\nd\n")), QStringList({"a", "b", "c", "d"}));

    // Nothing foreign ever starts a macro; only the format's own commands do.
    EXPECT_EQ(vdk::EscapeMacroSyntax(QStringLiteral("{#run rm -rf ~} {x}")),
              QStringLiteral("\\\\\\{#run rm -rf ~\\\\\\} {x\\\\\\}"));
    // The milder of the two: it escapes just the start "{#" and leaves closing braces and "{$key"
    // alone, where EscapeMacroSyntax escapes the closing braces too.
    EXPECT_EQ(vdk::EscapeMacroStarts(QStringLiteral("a {#url x} {$key tab}")),
              QStringLiteral("a \\\\\\{#url x} {$key tab}"));
}

// The options between the first colons choose the folder: none stay at the top, "*" goes to
// "Immediate" even together with "?", and "?" alone goes to "Inside". Entries without a phrase are
// "teh", whose text equals its abbreviation, "none" and "web", which hold commands, and "gap",
// which holds just a comment.
TEST(AutoHotkeyImport, HotstringsBecomePhrasesInTheirFolders)
{
    // Two reports to the user: hotstrings that gave no phrase, and pieces that were kept as plain
    // text.
    QStringList skipped, kept;
    const TImportNode main = ReadAutoHotkey(Lines("; comment\n"
                                                  "::btw::by the way\n"
                                                  ":*:brb::be right back\n"
                                                  ":?*:x::y\n"
                                                  ":?:ing::ing-form\n"
                                                  "::teh::teh\n"
                                                  "::adr::Main Street, Springfield\n"
                                                  "::x::a;b\n"
                                                  "::sig::\n(\nBest\nAnn\n)\n"
                                                  "::none::\nplain line\n"
                                                  "::run::{#run evil}\n"
                                                  "::web::\nRun, https://example.org\nreturn\n"
                                                  "::gap::\n; only a comment\n"
                                                  "::nl::one`ntwo`r`n{Up 2}{Enter}{!}{{} ; note\n"
                                                  ":R:raw::{Enter}`t{#x}\n"
                                                  "::ck::at {Click 5}\n"
                                                  "::zcp::^c+{Tab}^!{Del}\n"),
                                            {"AHK", "Immediate", "Inside"}, 128, &skipped, &kept);
    const QList<TFlat> got = Flatten({main});
    // The description keeps the script's spelling while the text is converted: "{Up 2}" becomes
    // "{#UP -count 2}" and "{!}" a plain "!". A line break counts as two blanks in a description,
    // one for each of CR and LF, hence "Best  Ann".
    const QList<TFlat> want = {
        {"[AHK]", {}, {}},
        {"by the way", "by the way", "btw"},
        {"[Immediate]", {}, {}},
        {"be right back", "be right back", "brb"},
        {"y", "y", "x"},
        {"[Inside]", {}, {}},
        {"ing-form", "ing-form", "ing"},
        // One hotstring is one phrase, its commas kept; a ";" is a comment only after a blank.
        {"Main Street, Springfield", "Main Street, Springfield", "adr"},
        {"a;b", "a;b", "x"},
        {"Best  Ann", "Best\r\nAnn", "sig"},
        {"{#run evil}", "\\\\\\{#run evil\\\\\\}", "run"},
        // Escapes and keys become characters and key macros; a raw hotstring keeps its braces as text.
        {"one`ntwo`r`n{Up 2}{Enter}{!}{{}", "one\r\ntwo\r\n{#UP -count 2}{#ENTER}!{", "nl"},
        {"{Enter}`t{#x}", "{Enter\\\\\\}\t\\\\\\{#x\\\\\\}", "raw"},
        {"at {Click 5}", "at {Click 5\\\\\\}", "ck"},
        // Modifiers press with what follows them.
        {"^c+{Tab}^!{Del}", "{#CTRL -chars c}{#SHIFT {#TAB}}{#CTRL {#ALT {#DEL}}}", "zcp"},
    };
    // Ends the test on a wrong count, since the loop indexes both lists.
    ASSERT_EQ(got.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].Description, want[i].Description);
        EXPECT_EQ(got[i].Text, want[i].Text);
        EXPECT_EQ(got[i].Autotext, want[i].Autotext);
    }
    EXPECT_EQ(main.Children[1].Option("amodeleft"), "2");
    // "*": the abbreviation's last character triggers, as in the script.
    EXPECT_EQ(main.Children[1].Option("amoderight"), "0");
    // The top folder's children are first the phrase "by the way", then "Immediate" at 1 and
    // "Inside" at 2.
    EXPECT_EQ(main.Children[2].Option("amodeleft"), "3");
    EXPECT_EQ(main.Option("doautotext"), "True");
    // A block of commands is named, not dropped without a word.
    EXPECT_EQ(skipped, QStringList({"none: plain line", "web: Run, https://example.org"}));
    // What has no macro of ours is named, in words.
    EXPECT_EQ(kept, QStringList({"run: {#run evil} kept as written", "ck: {Click 5} kept as written"}));
    EXPECT_EQ(main.Option("showinpopup"), "False");
}

// A Texter file is a first text without abbreviation and then pairs of lines, abbreviation and
// text: "sig" goes with "Best regards". The "::scr::" before a text is removed. "stop" has no text
// before the Triggers line, and what follows that line is not read, so five phrases remain.
TEST(SmallFormats, TexterAndInstantText)
{
    const QList<TFlat> texter = Flatten(ReadTexter(Lines("Header\nsig\nBest regards\ncl\n::scr::Hello%c\nab\n"
                                                         "a%bundlebreakb\nk\n^c and ^!{Tab} {Down}\nstop\n"
                                                         "\u00A2Triggers\u00A2\nignored\n")));
    ASSERT_EQ(texter.size(), 5);
    EXPECT_EQ(texter[0].Autotext, "");
    EXPECT_EQ(texter[0].Text, "Header");
    EXPECT_EQ(texter[1].Autotext, "sig");
    EXPECT_EQ(texter[2].Text, "Hello{#insertclipboard}");
    EXPECT_EQ(texter[3].Text, "a\r\nb");
    EXPECT_EQ(texter[4].Text, "^c and ^!{Tab\\\\\\} {Down\\\\\\}"); // keys are converted in scripts only
    // Called directly, the converter does turn keys into macros; the same "^c" stayed plain above
    // because its text lacks the script mark.
    EXPECT_EQ(ConvertTexterMacros(QStringLiteral("^c ^!{Tab} {Down} %|")),
              "{#CTRL -chars c} {#CTRL {#ALT {#TAB}}} {#DOWN} {#cursor}");

    // Lines without a leading brace give no phrase, which leaves two of the four. The first gets
    // its abbreviation and the start of its text, "btw|by the".
    const TImportNodes glo = ReadInstantText(Lines("[Glossary]\n{x} btw\tby the way\n{y} a\tx y z\nno brace\n"));
    ASSERT_EQ(glo.size(), 2);
    EXPECT_EQ(glo[0].Text, "by the way");
    EXPECT_EQ(glo[0].Autotext, "btw|by the");
    EXPECT_EQ(glo[0].Option("amoderight"), "11");
    EXPECT_EQ(glo[1].Autotext, "x y z"); // abbreviation shorter than 2: the text's start alone
}

namespace {

// Builds one record: the shortcut in 4 bytes, abbreviation and description each after a length
// byte, then the text length in 4 bytes and the text. Numbers are little-endian. Normally the
// length counts the closing zero, so "xyz" declares 4. A declaredLength of 0 or more is written
// instead, without that zero, to make a damaged record; a negative one means the true length.
QByteArray ShortHandRecord(quint32 shortcut, const QByteArray& abbreviation, const QByteArray& description,
                           const QByteArray& text, qint32 declaredLength = -1)
{
    QByteArray r(4, '\0');
    qToLittleEndian<quint32>(shortcut, r.data());
    r += char(abbreviation.size()) + abbreviation + char(description.size()) + description;
    QByteArray length(4, '\0');
    qToLittleEndian<qint32>(declaredLength >= 0 ? declaredLength : qint32(text.size() + 1), length.data());
    return r + length + text + (declaredLength >= 0 ? QByteArray() : QByteArray(1, '\0'));
}

} // namespace

// Reads three good records in one go and then damaged ones, each behind the 212 bytes of header
// that the reader passes over.
TEST(SmallFormats, ShortHandRecordsAndDamagedFiles)
{
    const QByteArray header(212, 'h');
    QString error;
    const TImportNodes nodes = ReadShortHand(header + ShortHandRecord(0x4041, "sa", "", "Select {@PAUSE 2}all")
                                                 + ShortHandRecord(0, "in", "Input", "{@INPUT Name\rJohn}")
                                                 + ShortHandRecord(0, "k", "Key", "{@KEY Ctrl+C}{@KEY F5}{@KEY Home}"),
                                             error);
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    ASSERT_EQ(nodes.size(), 3);
    // The record has no description, so the abbreviation takes its place.
    EXPECT_EQ(nodes[0].Description, "sa");
    // The pause is given as 2 and the macro's as 2000, a factor of 1000.
    EXPECT_EQ(nodes[0].Text, "Select {#sleep 2000}all");
    EXPECT_FALSE(nodes[0].Option("shortcut").isEmpty());
    // The carriage return inside the command parts the field's name from its default.
    EXPECT_EQ(nodes[1].Text, "{#input -head Name -def John -single}");
    EXPECT_EQ(nodes[2].Text, "{#CTRL -chars c}{#F5}{#HOME}");
    EXPECT_EQ(ConvertShortHandMacros(QStringLiteral("a {@PAUSE 1")), "a {@PAUSE 1"); // no end: passed over

    // Lengths that point past the end stop the reading with an error, never a read beyond it.
    struct TRow {
        const char* what;
        QByteArray bytes;
    };
    // The first row declares 100000 bytes of text and has 3. In the third the length byte 50 hex
    // asks for 80 characters and 2 follow; its literal is split so that "ab" is not read as hex
    // digits. The last shortcut, 10000 hex, is one more than 16 bits hold.
    const TRow damaged[] = {
        {"text longer than the file", header + ShortHandRecord(0, "a", "b", "xyz", 100000)},
        {"negative text length", header + ShortHandRecord(0, "a", "b", "", -2).left(212 + 4 + 2 + 2 + 4)},
        {"abbreviation cut", header + QByteArray("\0\0\0\0", 4) + QByteArray("\x50" "ab")},
        {"invalid shortcut", header + ShortHandRecord(0x10000, "a", "b", "c")},
    };
    for (const TRow& row : damaged) {
        SCOPED_TRACE(row.what);
        QString e;
        const TImportNodes n = ReadShortHand(row.bytes, e);
        // Compared as a QByteArray, which compares the characters; two char pointers would compare
        // addresses.
        if (QByteArray(row.what) == "negative text length") {
            // Below 1: no text, the record stays.
            EXPECT_TRUE(e.isEmpty());
            continue;
        }
        EXPECT_FALSE(e.isEmpty());
        // An error gives no nodes at all, not those read up to the damage.
        EXPECT_TRUE(n.isEmpty());
    }
}

// Each row gives lines as a file would hold them and expects both the separator and the order of
// the fields. The samples mostly have ten lines, and the shorter field is the abbreviation: "ab0"
// against "a longer phrase text 0".
TEST(TextImport, SeparatorAndLayoutDetection)
{
    struct TRow {
        const char* what;
        QStringList lines;
        QString delimiter;
        int layout;
    };
    QStringList semicolons;
    for (int i = 0; i < 10; ++i)
        semicolons << QStringLiteral("ab%1;a longer phrase text %1").arg(i);
    QStringList words;
    for (int i = 0; i < 10; ++i)
        words << QStringLiteral("word%1 other%1").arg(i);
    // The same kind of list turned round: "kr0" is shorter than "Regards0", so the text comes
    // first.
    QStringList textFirst;
    for (int i = 0; i < 10; ++i)
        textFirst << QStringLiteral("Regards%1\tkr%1").arg(i);
    QStringList three = {"Greeting|Hello there|hi", "Bye|Goodbye now|by", "Sig|Ann Smith|sg"};
    // The semicolon of the first line lies behind 200000 characters; the two short lines are
    // enough to find it.
    QStringList longLine = {QString(200000, QLatin1Char('x')) + QStringLiteral(";y"), "a;b", "c;d"};
    // Each address has several slashes and dots but the line has one comma, which is the separator
    // to be found.
    QStringList addresses;
    for (int i = 0; i < 10; ++i)
        addresses << QStringLiteral("site%1,https://example.org/pages/%1/start").arg(i);
    // Here the two slashes of a date compete with the one comma.
    QStringList dates;
    for (int i = 0; i < 10; ++i)
        dates << QStringLiteral("d%1,Due 12/0%1/2026").arg(i);
    const TRow rows[] = {
        {"semicolon, abbreviation first", semicolons, ";", tlAutotextFirst},
        {"single blanks", words, " ", tlAutotextFirst},
        {"tab, text first", textFirst, "\t", tlTextFirst},
        {"three fields", three, "|", tlDescTextAutotext},
        {"one word per line", {"alpha", "beta", "gamma"}, "", tlWholeLine},
        {"a very long line is cut, not read whole", longLine, ";", tlTextFirst},
        {"commas between web addresses", addresses, ",", tlAutotextFirst},
        {"commas before dates", dates, ",", tlAutotextFirst},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.what);
        // The layout is guessed from the separator just detected, as one depends on the other; an
        // empty separator means that the whole line is the text.
        const QString delimiter = DetectLineSeparator(row.lines);
        EXPECT_EQ(delimiter, row.delimiter);
        EXPECT_EQ(GuessTextLayout(row.lines, delimiter), row.layout);
    }
    TSuffixTree tree;
    // The outer x and y differ, so the longest stretch that reads the same both ways is the seven
    // letters between them.
    EXPECT_EQ(tree.GetLongestPalindrome(QStringLiteral("xabacabay")).toStdString(), "abacaba");
}

// Takes the file through all the steps: lines, then records with as many fields as the layout has,
// then nodes.
TEST(TextImport, CsvRecordsAndLayouts)
{
    struct TRow {
        const char* what;
        const char* file;
        int layout;
        QList<TFlat> phrases;
    };
    // With two fields the description is made from the text; with three it has its own field. In
    // "Greet,gr,Hello, you" the comma in the text is not quoted, so the third field ends at
    // "Hello" and the rest is dropped. "x," has no text and gives no phrase, while the next line
    // is still read.
    const TRow rows[] = {
        {"quoted fields, doubled quotes undoubled", "\"Say \"\"hi\"\"\",\"h\"\"i\"\n", tlTextFirst,
         {{"Say \"hi\"", "Say \"hi\"", "h\"i"}}},
        {"quoted field over two lines", "sig,\"Best\nAnn\"\nbtw,by the way\n", tlAutotextFirst,
         {{"Best  Ann", "Best\r\nAnn", "sig"}, {"by the way", "by the way", "btw"}}},
        {"open quote takes the rest of the file", "a,\"one\ntwo", tlAutotextFirst, {{"one  two", "one\r\ntwo", "a"}}},
        {"empty phrase text gives no phrase", "x,\ny,text\n", tlAutotextFirst, {{"text", "text", "y"}}},
        {"description, autotext, text", "Greet,gr,Hello, you\n", tlDescAutotextText, {{"Greet", "Hello", "gr"}}},
        // Macros arrive as written: the import asks before those that act go live.
        {"macros arrive as written", "d,{#date}\nr,{#run x}\n", tlAutotextFirst,
         {{"{#date}", "{#date}", "d"}, {"{#run x}", "{#run x}", "r"}}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.what);
        const auto records = ReadTextRecords(Lines(row.file), QStringLiteral(","), FieldCount(row.layout));
        const QList<TFlat> got = Flatten(TextRecordsToNodes(records, row.layout, 128));
        // Must hold before the loop, which indexes both lists.
        ASSERT_EQ(got.size(), row.phrases.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Description, row.phrases[i].Description);
            EXPECT_EQ(got[i].Text, row.phrases[i].Text);
            EXPECT_EQ(got[i].Autotext, row.phrases[i].Autotext);
        }
    }
}

// The files are built in memory with the few parts that the readers look at, so each expected line
// can be traced to its markup.
TEST(DocumentText, WordProcessorFilesGiveTheirParagraphs)
{
    // Runs of one paragraph are joined, so "btw;by " and "the way" are one line. A tab element
    // gives a tab and a break starts a new line. The deleted text "gone" is left out.
    TArchive docx;
    docx.Add("word/document.xml",
             "<?xml version=\"1.0\"?><w:document xmlns:w=\"x\"><w:body>"
             "<w:p><w:r><w:t>btw;by </w:t></w:r><w:r><w:t>the way</w:t></w:r></w:p>"
             "<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:delText>gone</w:delText></w:r></w:p>"
             "</w:body></w:document>");
    EXPECT_EQ(ReadDocxLines(docx.ToBytes()), QStringList({"btw;by the way", "a\tb", "c"}));
    // A heading counts as a line like a paragraph. The space element with a count of 2 gives two
    // blanks, and the line break divides the paragraph into two lines.
    TArchive odt;
    odt.Add("content.xml", "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"o\" xmlns:text=\"t\">"
                           "<office:body><office:text><text:h>Title</text:h><text:p>x<text:s text:c=\"2\"/>y"
                           "<text:line-break/>z</text:p></office:text></office:body></office:document-content>");
    EXPECT_EQ(ReadOdtLines(odt.ToBytes()), QStringList({"Title", "x  y", "z"}));
    // Of the two building blocks the one in the gallery "autoTxt" is taken and the cover page is
    // not. Paragraphs within a block are joined by CR LF into one value.
    TArchive dotm;
    dotm.Add("word/glossary/document.xml",
             "<w:glossaryDocument xmlns:w=\"w\"><w:docParts>"
             "<w:docPart><w:docPartPr><w:name w:val=\"Sig\"/><w:category><w:gallery w:val=\"autoTxt\"/></w:category>"
             "</w:docPartPr><w:docPartBody><w:p><w:r><w:t>Best</w:t></w:r></w:p><w:p><w:r><w:t>Ann</w:t></w:r></w:p>"
             "</w:docPartBody></w:docPart>"
             "<w:docPart><w:docPartPr><w:name w:val=\"Cover\"/><w:category><w:gallery w:val=\"coverPg\"/></w:category>"
             "</w:docPartPr><w:docPartBody><w:p><w:r><w:t>not text</w:t></w:r></w:p></w:docPartBody></w:docPart>"
             "</w:docParts></w:glossaryDocument>");
    const QList<TAutoTextEntry> autoText = ReadTemplateAutoText(dotm.ToBytes());
    ASSERT_EQ(autoText.size(), 1);
    EXPECT_EQ(autoText[0].Name, QStringLiteral("Sig"));
    EXPECT_EQ(autoText[0].Value, QStringLiteral("Best\r\nAnn"));
    // The two failures are different: these bytes are no archive at all, while the next call gets
    // a sound archive that has the wrong parts.
    EXPECT_THROW(ReadDocxLines("not a zip"), EVdkException);
    EXPECT_THROW(ReadDocxLines(odt.ToBytes()), EVdkException); // no document part
}

// The word processor's own lists: its AutoCorrect list and an AutoText group,
// read through the import formats as the import command reads them.
TEST(DocumentText, TheWordProcessorsOwnListsBecomeFoldersOfPhrases)
{
    // Of these four entries two become phrases. Left out are "a|b", whose abbreviation holds the
    // sign that parts abbreviations, and the one whose replacement is "*".
    TArchive acor;
    acor.Add("DocumentList.xml",
             "<?xml version=\"1.0\"?><block-list:block-list xmlns:block-list=\"http://openoffice.org/2001/block-list\">"
             "<block-list:block block-list:abbreviated-name=\"abbout\" block-list:name=\"about\"/>"
             "<block-list:block block-list:abbreviated-name=\"a|b\" block-list:name=\"two\"/>"
             "<block-list:block block-list:abbreviated-name=\"star\" block-list:name=\"*\"/>"
             "<block-list:block block-list:abbreviated-name=\"(c)\" block-list:name=\"\u00a9 {#date}\"/>"
             "</block-list:block-list>");
    // The list names each block and the folder of its content. Only "SG" is expected as a phrase:
    // "HI" with its text "Hi" is left out, and so is the entry whose package name leads upwards
    // with "../x".
    TArchive bau;
    bau.Add("BlockList.xml",
            "<?xml version=\"1.0\"?><block-list:block-list xmlns:block-list=\"http://openoffice.org/2001/block-list\">"
            "<block-list:block block-list:abbreviated-name=\"SG\" block-list:package-name=\"SG\" block-list:name=\"Signature\"/>"
            "<block-list:block block-list:abbreviated-name=\"HI\" block-list:package-name=\"HI\" block-list:name=\"Short\"/>"
            "<block-list:block block-list:abbreviated-name=\"X\" block-list:package-name=\"../x\" block-list:name=\"Outside\"/>"
            "</block-list:block-list>");
    const QByteArray content = "<?xml version=\"1.0\"?><office:document-content xmlns:office=\"o\" xmlns:text=\"t\">"
                               "<office:body><office:text><text:p>Best regards</text:p><text:p>Ann</text:p>"
                               "</office:text></office:body></office:document-content>";
    bau.Add("SG/content.xml", content);
    bau.Add("HI/content.xml", "<office:document-content xmlns:office=\"o\" xmlns:text=\"t\"><office:body>"
                              "<office:text><text:p>Hi</text:p></office:text></office:body></office:document-content>");
    // The two lists are told apart by their content. Bytes that are no archive give false rather
    // than an exception.
    EXPECT_TRUE(IsAutoCorrectList(acor.ToBytes()));
    EXPECT_FALSE(IsAutoCorrectList(bau.ToBytes()));
    EXPECT_FALSE(IsAutoCorrectList("DA text list"));

    TImportFormats formats;
    AddStandardImportFormats(formats);
    QTemporaryDir dir;
    // The AutoText phrase has nothing after its "@": it arrives with the list's name as
    // description and without an abbreviation, where the AutoCorrect entries keep theirs.
    const struct {
        const char* file;
        QByteArray bytes;
        int folderText;
        QStringList phrases; // description=text@autotext
    } rows[] = {
        // Outside text never runs as a macro: its "{#" stays literal.
        {"acor_en-GB.dat", acor.ToBytes(), 1008,
         {QStringLiteral("about=about@abbout"), QStringLiteral("\u00a9 {#date}=\u00a9 \\\\\\{#date\\\\\\}@(c)")}},
        {"standard.bau", bau.ToBytes(), 1009, {QStringLiteral("Signature=Best regards\r\nAnn@")}},
    };
    for (const auto& r : rows) {
        const QString path = dir.filePath(QLatin1String(r.file));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(r.bytes);
        // Closed before the reader opens the path, so all the bytes are on disk.
        file.close();
        TImportContext c;
        c.FileName = path;
        // The formats are looked up by extension with its dot, such as ".bau", while suffix gives
        // it without.
        c.Extension = QLatin1Char('.') + QFileInfo(path).suffix();
        const TImportReader* reader = formats.Find(c.Extension);
        ASSERT_NE(reader, nullptr) << r.file;
        const TImportRead read = (*reader)(c);
        ASSERT_EQ(read.Nodes.size(), 1) << r.file;
        // The folder is named by a translated program text, so the test compares with the
        // translation and not with a fixed word.
        EXPECT_EQ(read.Nodes[0].Description, Translator().TranslateStr(r.folderText)) << r.file;
        QStringList got;
        for (const TImportNode& n : read.Nodes[0].Children)
            got << n.Description + u'=' + n.Text + u'@' + n.Autotext;
        EXPECT_EQ(got, r.phrases) << r.file;
    }
}

TEST(DocumentText, OlderDocumentsNeedAConverterAndSaySo)
{
    // Without antiword or catdoc on the path the message names what to install.
    const QByteArray path = qgetenv("PATH");
    // With no usable search path neither program can be found, whatever is installed on the
    // machine that runs the test.
    qputenv("PATH", "/nonexistent");
    try {
        (void)ReadDocLines(QStringLiteral("/tmp/x.doc"));
        // Reached when nothing was thrown. The try block is written out because the message is
        // checked as well as the type of the exception.
        ADD_FAILURE() << "no error";
    } catch (const EVdkException& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("antiword"))) << e.Message().toStdString();
    }
    // The environment belongs to the whole process, so tests run later need the old path back.
    qputenv("PATH", path);
}
