// The export writers, read back with the program's own readers: a folder
// exported as a phrase archive or as plain XML imports as the same tree; CSV
// reads back with the text-list reader, the TextExpander file with its
// property-list reader; HTML is escaped.
#include "importexport/PhraseExport.h"
#include "importexport/ExportCommands.h"

#include "importexport/ImportDispatcher.h"
#include "tree/PhraseTreeEdits.h"
#include "importexport/SeparatorDetection.h"

#include "controls/FakeDialogService.h"
#include "core/Archive.h"
#include "core/Exception.h"
#include "core/HotkeyCode.h"
#include "core/TextHelpers.h"
#include "core/PhraseXMLWriter.h"
#include "data/CustomVdkFolder.h"
#include "data/DataSettings.h"
#include "data/VdkPhrase.h"
#include "data/VdkVariable.h"
#include "platform/fake/FakeDocumentConverter.h"
#include "storage/CustomVdkFile.h"
#include "storage/PhraseFileFormat.h"
#include "storage/TextExpanderFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Takes the import's calls without a main window: the box owner is null and the wait, balloon,
// selection and touch calls have empty bodies. What an import did is therefore read from the tree,
// not from the host.
class TFakeImportHost : public IImportHost {
public:
    QWidget* BoxOwner() override { return nullptr; }
    bool MainWindowVisible() override { return true; }
    void SetExpansionEnabled(bool) override {}
    void ShowWait(const QString&) override {}
    void HideWait() override {}
    void ShowBalloon(const QString&, int, int) override {}
    void SelectItem(TCustomVdkData*) override {}
    void LibraryTouched() override {}
    // Far above the 17 characters of the longest description that TLibrary builds.
    int MaxDescLength() override { return 128; }
};

// One library per test: a temporary folder, a root with one file, and the import that writes into
// it. The order of the members matters, since C++ builds them as declared and destroys them in
// reverse: Import is given Root, Host and Edits, so it has to stand below all three.
struct TLibrary {
    vdktest::TempDir Dir;
    TFakeDialogService Dialogs;
    TVdkMainFile Root{vdkdata::TUserIdentity{QStringLiteral("ann"), {}, {}}};
    // Set in the constructor from what Root.Add returns; the fixture does not delete it.
    TCustomVdkFile* File = nullptr;
    TFakeImportHost Host;
    TPhraseTreeEdits Edits;
    TImportDispatcher Import{Root, Host, Edits};
    TCustomVdkFolder* Sub = nullptr;

    // Registers the file classes before the first file is added, then fills "Letters & <notes>".
    // Its children are 0 the greeting, 1 the folder "Inner", 2 "Umlaut"; tests reach them by these
    // indexes, so a new child belongs at the end.
    TLibrary()
    {
        vdkstorage::RegisterFileClasses();
        File = vdk::FileAt(Root.Add(vdkdt::File, QStringLiteral("file"), QString(), true));
        Sub = Folder(File->RootFolder(), "Letters & <notes>");
        // Chosen to strain the writers: quotes in the description, a line break in the text, and
        // two abbreviations joined by "|", which the TextExpander export has to split.
        Phrase(Sub, "Greeting \"formal\"", "Dear Sir,\r\nyours", "dsir|dsr");
        TCustomVdkFolder* inner = Folder(Sub, "Inner");
        Phrase(inner, "Sign", "Ann <ann@example.org>", "sig");
        // Letters, a dash and a currency sign outside ASCII, so that a writer with the wrong
        // encoding shows.
        Phrase(Sub, "Umlaut", "Grüße – €5", "gru");
    }
    // Appends after the last child, so phrases stand in the order of the calls. The cast holds
    // because the node is asked for as vdkdt::Phrase. The strings are read as UTF-8, which the
    // umlauts need.
    TVdkPhrase* Phrase(TCustomVdkFolder* folder, const char* desc, const char* text, const char* autotext = "")
    {
        auto* p = static_cast<TVdkPhrase*>(
            folder->InsertNew(folder->LastChild(), vdkdt::Phrase, QString::fromUtf8(desc), QString(), true));
        p->SetDataStream(QString::fromUtf8(text), QString(), QString(), nullptr, nullptr, QString(), QString());
        p->SetAutotext(QString::fromUtf8(autotext));
        return p;
    }
    // Appends like Phrase and returns the new node as a folder, so that it can be filled at once.
    TCustomVdkFolder* Folder(TCustomVdkFolder* folder, const char* desc)
    {
        return folder->InsertNew(folder->LastChild(), vdkdt::Folder, QString::fromUtf8(desc), QString(), true)->AsFolder();
    }
    // Children described: phrases "Desc[autotext]=text", folders "[Desc: ...]".
    static QString Tree(const TCustomVdkFolder* folder)
    {
        QStringList parts;
        for (int i = 0; i < folder->Count(); ++i) {
            TCustomVdkData* c = folder->Child(i);
            if (const TCustomVdkFolder* f = const_cast<TCustomVdkData*>(c)->AsFolder())
                parts << QStringLiteral("[%1: %2]").arg(c->Description(), Tree(f));
            else if (auto* p = dynamic_cast<TVdkPhrase*>(c))
                parts << QStringLiteral("%1[%2]=%3").arg(c->Description(), p->Autotext(), p->PlainText());
            else
                parts << c->Description();
        }
        return parts.join(QStringLiteral(", "));
    }
    // Returns the full path, so that the call can stand directly as the argument of ImportBack.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        Dir.write(name, bytes);
        return Dir.file(name);
    }
    // Imports below the file's root, next to the original "Letters & <notes>". The last argument
    // is the merge switch, here off. The result can be null, as with an archive that holds no
    // phrases, so callers test it before use.
    TCustomVdkFolder* ImportBack(const QString& path)
    {
        return Import.ImportPhraseFile(path, File->RootFolder(), nullptr, QString(), true, false, false);
    }
};

// Gives the archive's main document as text. The first two bytes are the byte order mark and are
// skipped; the rest is UTF-16, two bytes to a unit, so a document of 10 bytes gives (10 - 2) / 2 =
// 4 units.
QString MainDocument(const QByteArray& archive)
{
    // Held in a local because the pointer below leads into its bytes; fromUtf16 copies them before
    // it goes.
    const TOpenedPhraseArchive opened = OpenPhraseArchive(archive);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(opened.Document.constData() + 2),
                              (opened.Document.size() - 2) / 2);
}

} // namespace

// Each row writes the same folder with one writer, imports the file again and compares the two
// trees as strings. Afterwards both process-wide export switches have to be off, or the next
// export or import in this run would start with them set.
TEST(PhraseExport, ArchiveAndPlainXMLImportBackAsTheSameTree)
{
    struct TRow {
        const char* name;
        std::function<QByteArray(TCustomVdkFolder&)> write;
    };
    const TRow rows[] = {
        {"archive.vkp", [](TCustomVdkFolder& f) { return vdkexport::WritePhraseArchive(f, {}); }},
        {"plain.xml", [](TCustomVdkFolder& f) { return vdkexport::ExportXML(f); }},
    };
    // A new library for each row, so the import of the first does not lie in the tree of the
    // second.
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        TLibrary lib;
        // Taken before the import, and of the exported folder alone.
        const QString expected = TLibrary::Tree(lib.Sub);
        TCustomVdkFolder* back = lib.ImportBack(lib.Write(QLatin1String(row.name), row.write(*lib.Sub)));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(TLibrary::Tree(back), expected);
        EXPECT_FALSE(vdkdata::DataFlags().Exporting);
        EXPECT_FALSE(PlainXMLValues);
    }
}

// The archive's comment is read as six lines: the version first, and from index 2 four flags,
// written "-1" when set and "0" when not. With import-only and merge set on the folder, the first
// and the fourth flag are "-1".
TEST(PhraseExport, ArchiveCommentCarriesTheExportedNodesImportFlags)
{
    TLibrary lib;
    lib.Sub->SetImportOnly(true);
    lib.Sub->SetDoMerge(true);
    const QByteArray sub = vdkexport::WritePhraseArchive(*lib.Sub, {});
    const QStringList lines = OpenPhraseArchive(sub).Comment;
    // Stops the test here when the count is wrong, because at(0) below needs a line to be there.
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines.at(0), QStringLiteral("9.0.84"));
    EXPECT_EQ(lines.mid(2), (QStringList{"-1", "0", "0", "-1"}));
    // The whole file: its own flags, none set.
    const QStringList fileLines = OpenPhraseArchive(vdkexport::WritePhraseArchive(*lib.File->RootFolder(), {})).Comment;
    EXPECT_EQ(fileLines.mid(2), (QStringList{"0", "0", "0", "0"}));
}

// Walks the switches that shape an archive. NoStartDate removes the date and leaves the rights;
// Clean and the run-wide CleanExport each remove the rights and leave the date. The last two rows
// differ in which of the two is set and must give the same document parts.
TEST(PhraseExport, StartDateAndRightsFollowTheOptionsAndTheRunWideSwitch)
{
    TLibrary lib;
    // Gives the folder rights to write; without them the rows that expect none would prove
    // nothing.
    lib.Sub->SetPermissions(QStringLiteral("ann"), {}, {}, {}, {}, {}, {}, QStringLiteral("ann"), QStringLiteral("ann"));
    // Set on the file although the folder is what gets exported. The half day makes the decimal
    // sign visible: the document has "46000,5" with a comma.
    lib.File->SetStartDate(46000.5);
    struct TRow {
        bool noStartDate, clean, runWideClean;
        bool hasDate, hasRights;
    };
    const TRow rows[] = {
        {false, false, false, true, true},
        {true, false, false, false, true},
        {false, true, false, true, false},
        {false, false, true, true, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.noStartDate << row.clean << row.runWideClean);
        vdkdata::DataFlags().CleanExport = row.runWideClean;
        // Made anew for each row, so no option is left over from the row before.
        vdkexport::TArchiveExportOptions options;
        options.NoStartDate = row.noStartDate;
        options.Clean = row.clean;
        const QString document = MainDocument(vdkexport::WritePhraseArchive(*lib.Sub, options));
        // The date is that of the file the folder belongs to.
        EXPECT_EQ(document.contains(QStringLiteral("<sd>46000,5</sd>")), row.hasDate);
        // Counted as well as searched for, since contains would also accept a date written twice.
        EXPECT_EQ(document.count(QStringLiteral("<sd>")), row.hasDate ? 1 : 0);
        EXPECT_EQ(document.contains(QStringLiteral("<permissions>")), row.hasRights);
        // The one-export option leaves the run-wide switch as it was.
        EXPECT_EQ(vdkdata::DataFlags().CleanExport, row.runWideClean);
        // Whatever the options leave out, the document keeps its frame of header and footer.
        EXPECT_TRUE(document.startsWith(GenHeaderXML()));
        EXPECT_TRUE(document.endsWith(GenFooterXML()));
    }
    // The switch is shared by the whole process; the third row is not the last to set it, but the
    // fourth leaves it on, and tests run later would then export without rights.
    vdkdata::DataFlags().CleanExport = false;
}

// An archive carries the dates of the file it was exported from; the file it
// is imported into, merged or as a new folder, keeps its own.
TEST(PhraseExport, AnImportLeavesTheTargetFilesDatesAsTheyWere)
{
    // Both ways of importing run against a fresh library, since each changes the target file.
    for (const bool merge : {false, true}) {
        SCOPED_TRACE(merge ? "merged" : "as a folder");
        TLibrary lib;
        // A second file in the same root serves as the source, so its dates can differ from those
        // of the target.
        TCustomVdkFile* source = vdk::FileAt(lib.Root.Add(vdkdt::File, QStringLiteral("source"), QString(), true));
        source->SetStartDate(46000);
        source->SetExpireDate(46300);
        lib.Phrase(source->RootFolder(), "Came along", "from the source");
        const QByteArray archive = vdkexport::WritePhraseArchive(*source->RootFolder(), {});
        // Makes sure the archive does carry the date; otherwise the target's dates would stay the
        // same for want of anything to take over.
        ASSERT_TRUE(MainDocument(archive).contains(QStringLiteral("<sd>46000</sd>")));
        const QString path = lib.Write(QStringLiteral("dated.vkp"), archive);
        // Both values differ from the source, 45000 against 46000 and 0 against 46300, so a date
        // that was taken over shows in either check.
        lib.File->SetStartDate(45000);
        lib.File->SetExpireDate(0);
        lib.Import.ImportPhraseFile(path, lib.File->RootFolder(), nullptr, QString(), true, false, merge);
        // Shows that the phrase arrived, so the unchanged dates are not those of an import that
        // did nothing.
        EXPECT_TRUE(TLibrary::Tree(lib.File->RootFolder()).contains(QStringLiteral("Came along")));
        EXPECT_EQ(lib.File->StartDate(), 45000);
        EXPECT_EQ(lib.File->ExpireDate(), 0);
    }
}

// An archive without a password still has the password entry, with an empty value in it. The
// folder has no children, so the same archive also shows that a document without phrases can be
// opened and imported.
TEST(PhraseExport, ArchiveHasAnEmptyPasswordEntryAndEmptyFoldersStayValid)
{
    TLibrary lib;
    TCustomVdkFolder* empty = lib.Folder(lib.File->RootFolder(), "Empty");
    const TOpenedPhraseArchive opened = OpenPhraseArchive(vdkexport::WritePhraseArchive(*empty, {}));
    EXPECT_TRUE(opened.Archive.Contains(vdkpf::PasswordEntryName));
    EXPECT_TRUE(opened.Password.EncryptedPassword.isEmpty());
    TCustomVdkFolder* back = lib.ImportBack(lib.Write(QStringLiteral("empty.vkp"),
                                                      vdkexport::WritePhraseArchive(*empty, {})));
    // An empty import makes no folder; what matters is that it read without error.
    if (back) {
        EXPECT_EQ(back->Count(), 0);
    }
}

// Tells the three outcomes apart: a cancelled export returns false and keeps the old bytes, a
// finished one returns true and replaces them, and one that cannot write its file throws.
TEST(PhraseExport, FileExportIsAtomicAndACancelledOneLeavesTheOldFile)
{
    TLibrary lib;
    const QString path = lib.Write(QStringLiteral("old.vkp"), "previous content");
    // Set before the call, so the export finds itself cancelled while the old file is in place.
    vdkdata::DataFlags().OperationCanceled = true;
    EXPECT_FALSE(vdkexport::ExportPhraseArchiveToFile(*lib.Sub, path, {}));
    // Cleared at once, because the flag is process-wide and the export below would be cancelled
    // too.
    vdkdata::DataFlags().OperationCanceled = false;
    EXPECT_EQ(lib.Dir.read(QStringLiteral("old.vkp")), QByteArray("previous content"));

    EXPECT_TRUE(vdkexport::ExportPhraseArchiveToFile(*lib.Sub, path, {}));
    // "PK" are the first two bytes of a ZIP archive; the old content began with "pr".
    EXPECT_TRUE(lib.Dir.read(QStringLiteral("old.vkp")).startsWith("PK"));
    // Neither the group nor others may read the exported file; the mask leaves out the owner's
    // bits.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    // A folder that cannot take the file raises and leaves nothing behind.
    const QString missing = lib.Dir.file(QStringLiteral("no/such/folder/x.vkp"));
    EXPECT_THROW(vdkexport::ExportPhraseArchiveToFile(*lib.Sub, missing, {}), EVdkException);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// Writes a folder as CSV and reads it with ReadTextRecords, so quoting and line breaks are tested
// by what comes back rather than by the raw text alone.
TEST(PhraseExport, CsvReadsBackFieldForFieldAsUtf8)
{
    TLibrary lib;
    // Added last, so its line is the last of the records; its value 42 comes back as the text
    // "42".
    auto* counter = static_cast<TVdkVariable*>(
        lib.Sub->InsertNew(lib.Sub->LastChild(), vdkdt::Variable, QStringLiteral("Count"), QString(), true));
    counter->SetValue(42);
    counter->SetHotkey(vdk::TextToHotkey(QStringLiteral("Ctrl-K")));
    // The dynamic_cast gives null if the folder object is not a TVdkData, hence the check before
    // its hotkey is set.
    auto* folderItself = dynamic_cast<TVdkData*>(static_cast<TCustomVdkData*>(lib.Sub));
    ASSERT_NE(folderItself, nullptr);
    folderItself->SetHotkey(vdk::TextToHotkey(QStringLiteral("Ctrl-L")));
    const QByteArray bytes = vdkexport::ExportCSV(*lib.Sub);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Skips the three bytes of the UTF-8 mark, which are not part of the first field.
    const QString text = QString::fromUtf8(bytes.mid(3));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    // This also cuts the greeting in two, because its text holds a line break; the reader has to
    // join the halves through the open quote. The file ends with a line break, so split leaves an
    // empty last element, which is removed.
    QStringList lines = text.split(QStringLiteral("\r\n"));
    lines.removeLast();
    // Leaves out the heading line. The four fields are description, abbreviation, hotkey and
    // value.
    const std::vector<TTextRecord> records = ReadTextRecords(lines.mid(1), QStringLiteral(";"), 4);
    struct TRow {
        QString desc, autotext, hotkey, value;
    };
    // The folder's own hotkey leads; no hotkey is an empty field, not a word.
    const TRow expected[] = {
        {QStringLiteral("Letters & <notes>"), QString(), vdk::HotkeyToText(folderItself->Hotkey()), QString()},
        {QStringLiteral("Greeting \"formal\""), QStringLiteral("dsir|dsr"), QString(),
         QStringLiteral("Dear Sir,\r\nyours")},
        {QStringLiteral("Umlaut"), QStringLiteral("gru"), QString(), QStringLiteral("Grüße – €5")},
        {QStringLiteral("Count"), QString(), vdk::HotkeyToText(counter->Hotkey()), QStringLiteral("42")},
    };
    // Four records: the folder itself, two phrases and the variable. The check has to stop the
    // test, because the loop uses the same index for both lists.
    ASSERT_EQ(records.size(), std::size(expected)); // the sub-folder gives no line
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].Fields, (QStringList{expected[i].desc, expected[i].autotext, expected[i].hotkey,
                                                  expected[i].value}));
    }
    // The raw form: the field is quoted and each quote inside it is doubled.
    EXPECT_TRUE(text.contains(QStringLiteral("\"Greeting \"\"formal\"\"\";")));

    TCustomVdkFolder* onlyFolders = lib.Folder(lib.File->RootFolder(), "Only folders");
    lib.Folder(onlyFolders, "A");
    // With nothing but sub-folders and no hotkey of its own, the folder gives the heading alone,
    // so there is one line break.
    EXPECT_EQ(QString::fromUtf8(vdkexport::ExportCSV(*onlyFolders).mid(3)).count(QStringLiteral("\r\n")), 1);
}

// Checks the page piece by piece, then exports again after each change to the tree. The string
// html stays that of the first export; the later ones have their own.
TEST(PhraseExport, HtmlEscapesTextsAndHonoursTheExportSwitch)
{
    TLibrary lib;
    const QString html = QString::fromUtf8(vdkexport::ExportHTML(*lib.Sub));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Letters &amp; &lt;notes&gt;</title>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<p>Ann &lt;ann@example.org&gt;</p>")));
    // The text's line break becomes a break element followed by a plain newline, without the
    // carriage return.
    EXPECT_TRUE(html.contains(QStringLiteral("<p>Dear Sir,<br/>\nyours</p>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<h3>Greeting &quot;formal&quot;</h3>")));
    // Headed by the exported folder and the path below it; no empty abbreviation lines.
    EXPECT_TRUE(html.contains(QStringLiteral("<body>\r\n<h2>Letters &amp; &lt;notes&gt;</h2>\r\n")));
    // A sub-folder's heading holds the path from the exported folder on, joined by a backslash
    // between blanks.
    EXPECT_TRUE(html.contains(QStringLiteral("<h2>Letters &amp; &lt;notes&gt; \\ Inner</h2>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<h4>dsir|dsr</h4>")));
    // Child 0 is the greeting. Without an abbreviation its h4 line has to go entirely, not stay as
    // an empty element.
    static_cast<TVdkPhrase*>(lib.Sub->Child(0))->SetAutotext(QString());
    EXPECT_FALSE(QString::fromUtf8(vdkexport::ExportHTML(*lib.Sub)).contains(QStringLiteral("<h4></h4>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<notes>")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</body>\r\n</html>\r\n")));

    // A sub-folder closed to export is an item without its contents.
    lib.Sub->Child(1)->AsFolder()->SetCanExport(false);
    const QString closed = QString::fromUtf8(vdkexport::ExportHTML(*lib.Sub));
    // "Inner" is now an h3 item like a phrase, no longer an h2 heading with its phrases below; the
    // address stood in its phrase "Sign".
    EXPECT_TRUE(closed.contains(QStringLiteral("<h3>Inner</h3>")));
    EXPECT_FALSE(closed.contains(QStringLiteral("ann@example.org")));
    // A folder closed to export gives the head and the foot alone.
    lib.Sub->SetCanExport(false);
    const QString none = QString::fromUtf8(vdkexport::ExportHTML(*lib.Sub));
    EXPECT_FALSE(none.contains(QStringLiteral("<h")) && none.contains(QStringLiteral("<h3>")));
    EXPECT_TRUE(none.endsWith(QStringLiteral("<body>\r\n</body>\r\n</html>\r\n")));
}

// "}" and "{#" written as text are stored escaped and expand to themselves: a
// reader of the export sees them so. Inside a macro the escape belongs to the
// command; a CSV file, which may be imported again, keeps "{#" escaped.
TEST(PhraseExport, CsvAndHtmlWriteTextBracesAsTheyExpand)
{
    struct TRow {
        const char* stored;
        const char* csv;
        const char* html;
    };
    // In these literals six backslashes stand for three, the stored escape. Row one: the text
    // brace loses it in both outputs. Row two: the brace inside the msgbox macro keeps it, while
    // the one after the macro loses it. Row three: CSV keeps the escape before "{#date}" and HTML
    // drops it.
    const TRow rows[] = {
        {"int f() { return 1; \\\\\\}", "int f() { return 1; }", "int f() { return 1; }"},
        {"{#msgbox a\\\\\\}b} \\\\\\}", "{#msgbox a\\\\\\}b} }", "{#msgbox a\\\\\\}b} }"},
        {"\\\\\\{#date}", "\\\\\\{#date}", "{#date}"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.stored);
        TLibrary lib;
        TCustomVdkFolder* folder = lib.Folder(lib.File->RootFolder(), "Code");
        lib.Phrase(folder, "Snippet", row.stored);
        const QString csv = QString::fromUtf8(vdkexport::ExportCSV(*folder).mid(3));
        // Looked for with its opening quote, closing quote and semicolon, so the whole field has
        // to match and not just a part of it.
        EXPECT_TRUE(csv.contains(QLatin1Char('"') + QString::fromUtf8(row.csv) + QStringLiteral("\";"))) << csv.toStdString();
        const QString html = QString::fromUtf8(vdkexport::ExportHTML(*folder));
        EXPECT_TRUE(html.contains(QStringLiteral("<p>") + QString::fromUtf8(row.html) + QStringLiteral("</p>")))
            << html.toStdString();
    }
}

// The plain XML starts with the mark FF FE, and its first line names UTF-16 to match. The lines
// are compared after decoding, so a declaration that disagrees with the bytes would show.
TEST(PhraseExport, PlainXMLDeclaresItsRealEncodingAndMinimumVersionZero)
{
    TLibrary lib;
    const QByteArray bytes = vdkexport::ExportXML(*lib.Sub);
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                            (bytes.size() - 2) / 2);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // value gives an empty string for a missing line, so a short file fails the comparison instead
    // of stopping the run.
    EXPECT_EQ(lines.value(0), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>"));
    EXPECT_EQ(lines.value(1), QStringLiteral("<phrases>"));
    EXPECT_EQ(lines.value(2), QStringLiteral("<min_ver>0</min_ver>"));
    EXPECT_TRUE(text.contains(QStringLiteral("Grüße")));
}

// The greeting's "dsir|dsr" becomes two snippets with the same label, in the order written. "Sign"
// in the sub-folder gives none, so three snippets are expected.
TEST(PhraseExport, TextExpanderGivesOneSnippetPerAbbreviation)
{
    TLibrary lib;
    lib.Sub->SetRightAutoCharsMode(vdkacm::Standard);
    const QByteArray bytes = vdkexport::ExportTextExpander(*lib.Sub);
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.endsWith("</plist>"));
    EXPECT_TRUE(bytes.contains("<key>snippetsTE2</key><array>\r\n"));
    const std::optional<vdkte::TTEDocument> document = vdkte::ReadTextExpanderDocument(bytes);
    // The reader returns an optional, which has to hold a document before the lines below go into
    // it.
    ASSERT_TRUE(document);
    struct TRow {
        QString abbreviation, label;
    };
    const TRow expected[] = {{"dsir", "Greeting \"formal\""}, {"dsr", "Greeting \"formal\""}, {"gru", "Umlaut"}};
    ASSERT_EQ(document->Snippets.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < document->Snippets.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(document->Snippets[i].Autotext, expected[i].abbreviation);
        EXPECT_EQ(document->Snippets[i].Desc, expected[i].label);
    }
    EXPECT_TRUE(document->Snippets[2].Plain.contains(QStringLiteral("Grüße")));

    struct TMode {
        TAutotextCharsMode mode;
        int expected;
    };
    // Standard maps to 1 and All to 2; None and Custom both fall to 0.
    for (const TMode& m : {TMode{vdkacm::Standard, 1}, TMode{vdkacm::All, 2}, TMode{vdkacm::None, 0},
                           TMode{vdkacm::Custom, 0}})
        EXPECT_EQ(vdkexport::ExpandAfterModeOf(m.mode), m.expected) << int(m.mode);
}

namespace {

// Records how an export treats its window. Expansion, Saving and Waits go up and down with paired
// calls, so each is 0 again once what was begun has been ended: switching expansion off and on
// gives -1 + 1. FramesSaved counts upwards only.
class TFakeExportHost : public IExportHost {
public:
    TCustomVdkData* FocusedItem() override { return Focused; }
    QWidget* BoxOwner() override { return nullptr; }
    void SetExpansionEnabled(bool enabled) override { Expansion += enabled ? 1 : -1; }
    void SaveVisibleFrame() override { ++FramesSaved; }
    void SetSaveProgress(bool running) override { Saving += running ? 1 : -1; }
    void ShowWait(const QString&) override { ++Waits; }
    void HideWait() override { --Waits; }
    TCustomVdkData* Focused = nullptr;
    int Expansion = 0, Saving = 0, Waits = 0, FramesSaved = 0;
};

} // namespace

// Runs four formats through the same commands, one of them into a folder that does not exist, and
// checks that the host's counters are level again in every case.
TEST(ExportCommands, TheFrameIsUndoneAfterSuccessAndFailureAndFailuresAreShown)
{
    TLibrary lib;
    TFakeExportHost host;
    host.Focused = lib.Sub;
    TExportCommands commands(host);
    struct TRow {
        TExportCommands::TFormat format;
        const char* name;
        bool ok;
        int framesSaved;
        int boxes;
    };
    // A failure is told; so is what a CSV file leaves out (the phrase of the
    // sub-folder); a success is otherwise silent (the file has no password).
    const TRow rows[] = {
        {TExportCommands::TFormat::PhraseFile, "out.vkp", true, 1, 0},
        {TExportCommands::TFormat::CSV, "out.csv", true, 0, 1},
        {TExportCommands::TFormat::HTML, "no/such/folder/out.html", false, 0, 1},
        {TExportCommands::TFormat::TextExpander, "out.textexpander", true, 1, 0},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The counters for pairs return to 0 by themselves; this one does not, so each row starts
        // it anew.
        host.FramesSaved = 0;
        // The dialogs' list of calls keeps growing over the rows, so a row is judged by the
        // difference.
        const int boxes = int(lib.Dialogs.Calls().size());
        const QString path = lib.Dir.file(QLatin1String(row.name));
        EXPECT_EQ(commands.ExportTo(row.format, *lib.Sub, path, {}), row.ok);
        EXPECT_EQ(QFileInfo::exists(path), row.ok);
        EXPECT_EQ(host.Expansion, 0);
        EXPECT_EQ(host.Saving, 0);
        EXPECT_EQ(host.Waits, 0);
        EXPECT_EQ(host.FramesSaved, row.framesSaved);
        EXPECT_EQ(int(lib.Dialogs.Calls().size()) - boxes, row.boxes);
        if (row.format == TExportCommands::TFormat::CSV) {
            // The 1 is the phrase "Sign" in "Inner", which the CSV file does not hold.
            EXPECT_TRUE(lib.Dialogs.Calls().last().Text.contains(QStringLiteral("the 1 phrases in its subfolders")));
        }
    }
    // The menu command asks for the name first; cancelled, nothing is written.
    commands.CSVActExecute();
    // The focused item set above is what the menu command works on; its description is the text of
    // the last call.
    ASSERT_FALSE(lib.Dialogs.Calls().isEmpty());
    EXPECT_EQ(lib.Dialogs.Calls().last().Kind, QStringLiteral("SaveFileName"));
    EXPECT_EQ(lib.Dialogs.Calls().last().Text, QStringLiteral("Letters & <notes>"));
}

// The word-processor export: the phrases' contents one after another (a
// document phrase through the HTML the word processor gives of it), written
// by the word processor; a failure writes nothing and keeps the old file.
TEST(ExportCommands, AWordProcessorDocumentHoldsThePhrasesOneAfterAnother)
{
    // Adds a phrase with HTML and one with a document to the usual library, exports them all, and
    // looks at what the converter was given. The second half makes the converter fail in three
    // ways over the same target file.
    TLibrary lib;
    TFakeExportHost host;
    TExportCommands commands(host);
    vdk::TFakeDocumentConverter converter;
    vdk::TDocumentWork work;
    // The work object is a local, so the previous pointer is kept and put back at the end of the
    // test.
    vdk::TDocumentWork* previousWork = vdk::SetDocumentWork(&work);
    TVdkPhrase* rich = lib.Phrase(lib.Sub, "Rich", "");
    rich->SetDataStream(QStringLiteral("x"), QString(), vdk::UTF8BytesStr(QStringLiteral("<html><body><i>Kind</i> regards</body></html>")),
                        nullptr, nullptr, QString(), QString());
    TVdkPhrase* doc = lib.Phrase(lib.Sub, "Doc", "");
    // This phrase has no text of its own; its part of the output is the "<b>Bold</b> words" of the
    // HTML that the fake converter gives for it.
    const QByteArray document = vdk::TFakeDocumentConverter::StandInDocument(QStringLiteral("docx"));
    doc->SetDataStream(QString(), QString(), QString(), nullptr, &document, QString(), QString());
    doc->SetViewMode(4);

    const QString path = lib.Dir.file(QStringLiteral("letters.odt"));
    ASSERT_TRUE(commands.ExportTo(TExportCommands::TFormat::Word, *lib.Sub, path, {}));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(vdk::SniffDocument(written.readAll()), vdk::TDocKind::Odt);
    // The same QFile is opened again in the loop below, which fails while it is still open.
    written.close();
    const auto& made = converter.Calls.last();
    EXPECT_EQ(made.InputExt, QStringLiteral("html"));
    EXPECT_EQ(made.Target, QStringLiteral("odt"));
    const QString html = QString::fromUtf8(made.Input);
    const QStringList inOrder = {QStringLiteral("Dear Sir,<br>yours"), QStringLiteral("Ann &lt;ann@example.org&gt;"),
                                 QStringLiteral("Grüße – €5"), QStringLiteral("<i>Kind</i> regards"),
                                 QStringLiteral("<b>Bold</b> words")};
    // Each part is searched from where the one before was found. A missing or misplaced part gives
    // -1 and fails; max then keeps the position, so the parts after it are still checked from the
    // last good place.
    qsizetype at = 0;
    for (const QString& part : inOrder) {
        const qsizetype found = html.indexOf(part, at);
        EXPECT_GE(found, at) << part.toStdString() << "\n" << html.toStdString();
        at = std::max(at, found);
    }
    EXPECT_FALSE(html.contains(QStringLiteral("Greeting"))) << "no descriptions";
    EXPECT_FALSE(html.contains(QStringLiteral("dsir"))) << "no abbreviations";

    // No converter, a converter that reports a timeout, and one that reports success but returns
    // bytes that are no document.
    const struct {
        const char* name;
        bool installed;
        vdk::TConversion answer;
    } failures[] = {
        {"no word processor", false, {}},
        {"timed out", true, {vdk::ceTimeout, {}, {}}},
        {"not a document", true, {vdk::ceNone, "plain bytes", {}}},
    };
    for (const auto& f : failures) {
        converter.Installed = f.installed;
        // Conversions to HTML still get a proper answer, so the document phrase can be read and
        // the failure falls on the writing of the final file.
        converter.Answer = [&f](const QByteArray&, const QString&, const QString& target) {
            return target.startsWith(QLatin1String("html")) ? vdk::TFakeDocumentConverter::StandIn({}, target) : f.answer;
        };
        const int boxes = int(lib.Dialogs.Calls().size());
        EXPECT_FALSE(commands.ExportTo(TExportCommands::TFormat::Word, *lib.Sub, path, {})) << f.name;
        EXPECT_EQ(int(lib.Dialogs.Calls().size()) - boxes, 1) << f.name;
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // The file still holds the ODT of the successful export above, so neither a partial nor an
        // empty file took its place.
        EXPECT_EQ(vdk::SniffDocument(written.readAll()), vdk::TDocKind::Odt) << f.name << ": the old file stays";
        written.close();
        EXPECT_EQ(host.Waits, 0) << f.name;
    }
    vdk::SetDocumentWork(previousWork);
}
