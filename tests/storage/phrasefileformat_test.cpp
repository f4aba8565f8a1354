/*
 * Builds phrase files in memory and checks both directions of the format: the text and bytes that
 * are written, and what comes back when they are read. A file here is an encrypted ZIP archive
 * with a plain comment, a password entry and a main document. The helpers at the top produce one
 * known sample, which later tests open, cut short, alter, store on disk or hand to an external
 * tool. Many expected values are literals, so a change to the written form fails here even when
 * the reader changes with it. The tests share constants and helpers but no changing state, so
 * their order does not matter.
 */
#include "core/Versions.h"
#include "storage/FilePassword.h"
#include "storage/PhraseFileFormat.h"

#include "core/BuiltInKeys.h"
#include "core/PhraseXMLWriter.h"
#include "core/Translator.h"

#include "TestSupport.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// Sets two flags and leaves the others at their defaults, so the written lines show both forms of
// a flag, -1 and 0. The user name needs single-byte codes above ASCII, and the total of 42 is
// looked up again by line index in the header test.
TZipCommentInfo SampleComment()
{
    TZipCommentInfo info;
    info.ProgramVersion = QStringLiteral("9.0.123");
    info.ImportOnly = true;
    info.DoMerge = true;
    info.Workgroup = QStringLiteral("WORKGROUP");
    info.Seat = QStringLiteral("desk");
    info.UserName = QStringLiteral("J\u00fcrgen \u20ac");
    info.TotalCount = 42;
    info.FolderCount = 3;
    return info;
}

// The description holds one character that Windows-1252 has and one that it lacks, so an encoding
// narrower than Unicode would lose text and break the comparisons with this document.
const QString kDocument = GenHeaderXML() + QStringLiteral("<nextid>5</nextid>\r\n<description>Caf\u00e9 \u263a</description>\r\n") + GenFooterXML();

// Follows the call order an archive needs: begin with the comment and password, add further
// entries, then finish with the document. The round trip test relies on this order when it expects
// the password entry first and the document last. With the default argument the password entry is
// still written, but empty.
QByteArray SampleArchive(const TPasswordEntry& pwd = {}, const QString& document = kDocument)
{
    TArchive zip;
    BeginPhraseArchive(zip, GetZipComment(SampleComment()), pwd);
    // The first byte is not valid text on its own, so this entry shows that attachments pass
    // through as raw bytes.
    zip.Add("html_images\\a.png", QByteArray("\x89PNG", 4));
    FinishPhraseArchive(zip, document);
    return zip.ToBytes();
}

// Takes the text through the translator, so the comparison does not depend on a fixed wording.
QString DamagedText() { return Translator().TranslateStr(vdkpf::DamagedFileText); }

} // namespace

TEST(PhraseFileFormat, CommentHasElevenLinesInWindows1252)
{
    const QByteArray comment = GetZipComment(SampleComment());
    // Line breaks separate the lines and do not end them: eleven lines give ten breaks and nothing
    // after the last.
    EXPECT_EQ(comment.count("\r\n"), 10);
    EXPECT_FALSE(comment.endsWith("\r\n"));
    EXPECT_TRUE(comment.contains("J\xFCrgen \x80"));  // u-umlaut and the euro sign as single bytes
    const QStringList lines = SplitZipComment(comment);
    ASSERT_EQ(lines.size(), 11);
    // The position of a line is its meaning, so this list pins the layout. The first line is the
    // format version, the second the writing program's version; the user name is at index 8 and
    // the total at index 9.
    EXPECT_EQ(lines, (QStringList{"9.0.84", "9.0.123", "-1", "0", "0", "-1", "WORKGROUP", "desk",
                                  QStringLiteral("J\u00fcrgen \u20ac"), "42", "3"}));
}

TEST(PhraseFileFormat, HeaderLinesAndMaxHeaderLength)
{
    EXPECT_EQ(GenHeaderXML(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<phrases>\r\n<min_ver>9.0.84</min_ver>\r\n"));
    EXPECT_EQ(GenFooterXML(), QStringLiteral("</phrases>\r\n"));
    EXPECT_EQ(GetMaxHeaderLength(), 2387);
}

TEST(PhraseFileFormat, HeaderElementsWriteOnlyWhatDiffers)
{
    // A new header has caching and autofind switched on and no start or expiry date. These
    // elements are left out while they keep those values, so a reader must assume the same
    // defaults.
    TFileHeader header;
    header.NextID = 17;
    header.LastEdit = 45000.5;
    header.UserName = QStringLiteral("ann");
    const QString text = GenFileHeaderElements(header);
    EXPECT_FALSE(text.contains(QLatin1String("docache")));
    EXPECT_FALSE(text.contains(QLatin1String("autofind")));
    EXPECT_TRUE(text.contains(QLatin1String("<nextid>17</nextid>")));
    // The fraction is written with a decimal comma, whatever the C++ value looks like: 45000.5
    // becomes 45000,5.
    EXPECT_TRUE(text.contains(QLatin1String("<lastedit>45000,5</lastedit>")));
    EXPECT_FALSE(text.contains(QLatin1String("<sd>")));
    EXPECT_FALSE(text.contains(QLatin1String("<ed>")));
    header.StartDate = 46000;
    header.ExpireDate = 46200.5;
    // Matching the end of the text also fixes the order, start date before expiry date. The next
    // check does the same for the two switches at the beginning.
    EXPECT_TRUE(GenFileHeaderElements(header).endsWith(QLatin1String("<sd>46000</sd>\r\n<ed>46200,5</ed>\r\n")));
    header.CanCache = false;
    header.DoUDP = false;
    EXPECT_TRUE(GenFileHeaderElements(header).startsWith(QLatin1String("<docache>False</docache>\r\n<autofind>False</autofind>\r\n")));
}

TEST(PhraseFileFormat, ReadingHeaderElements)
{
    struct Row {
        const char* tag;
        QString text;
        int version;
        // With this set, the autofind element leaves the header unchanged, and the return value is
        // not checked.
        bool root;
        std::function<bool(const TFileHeader&)> check;
    };
    // Two different dates, so that a row can tell which one replaced an unreadable value: a bad
    // last edit falls back to the file's date, a bad password date to the current time.
    const TDateTime fileDate = 44000, now = 46000;
    // Dates are accepted with a comma or a point. Unreadable text does not fail but gives a
    // fallback for that element: 2 for the next id, 0 for the start and expiry dates, and true for
    // caching. The user name depends on the version: the 9000084 row uses the encoded form, while
    // the two older versions hold plain text with XML entities.
    const std::vector<Row> rows = {
        {"nextid", "31", 9000084, false, [](auto& h) { return h.NextID == 31; }},
        {"nextid", "abc", 9000084, false, [](auto& h) { return h.NextID == 2; }},
        {"lastedit", "45000,25", 9000084, false, [](auto& h) { return h.LastEdit == 45000.25; }},
        {"lastedit", "45000.25", 9000084, false, [](auto& h) { return h.LastEdit == 45000.25; }},
        {"lastedit", "yesterday", 9000084, false, [=](auto& h) { return h.LastEdit == fileDate; }},
        {"pwddate", "45000,75", 9000084, false, [](auto& h) { return h.PasswordDate == 45000.75; }},
        {"pwddate", "45000.75", 9000084, false, [](auto& h) { return h.PasswordDate == 45000.75; }},
        {"pwddate", "x", 9000084, false, [=](auto& h) { return h.PasswordDate == now; }},
        {"sd", "46000,5", 9000084, false, [](auto& h) { return h.StartDate == 46000.5; }},
        {"sd", "46000.5", 9000084, false, [](auto& h) { return h.StartDate == 46000.5; }},
        {"sd", "soon", 9000084, false, [](auto& h) { return h.StartDate == 0; }},
        {"ed", "46200", 9000084, false, [](auto& h) { return h.ExpireDate == 46200; }},
        {"ed", "never", 9000084, false, [](auto& h) { return h.ExpireDate == 0; }},
        {"docache", "False", 9000084, false, [](auto& h) { return !h.CanCache; }},
        {"docache", "0", 9000084, false, [](auto& h) { return !h.CanCache; }},
        {"docache", "maybe", 9000084, false, [](auto& h) { return h.CanCache; }},
        {"autofind", "false", 9000084, false, [](auto& h) { return !h.DoUDP; }},
        {"autofind", "false", 9000084, true, [](auto& h) { return h.DoUDP; }},
        {"username", EncodeXMLValue(QStringLiteral("b\u00e9a")), 9000084, false, [](auto& h) { return h.UserName == QStringLiteral("b\u00e9a"); }},
        {"username", "a&amp;b", 6000100, false, [](auto& h) { return h.UserName == QLatin1String("a&b"); }},
        {"username", "a&amp;b", 7000003, false, [](auto& h) { return h.UserName == QLatin1String("a&b"); }},
    };
    for (const Row& row : rows) {
        // A fresh header for each row, so a value left by an earlier row cannot satisfy a later
        // check.
        TFileHeader header;
        const bool handled = ReadFileHeaderElement(header, QString::fromLatin1(row.tag), row.text, row.version,
                                                   fileDate, now, row.root);
        EXPECT_TRUE(handled || row.root) << row.tag << " " << row.text.toStdString();
        EXPECT_TRUE(row.check(header)) << row.tag << " " << row.text.toStdString() << " v" << row.version;
    }
    TFileHeader header;
    // An element that does not belong to the header is reported as not handled, which lets a
    // caller tell it from header data.
    EXPECT_FALSE(ReadFileHeaderElement(header, QStringLiteral("phrase"), QString(), 9000084, 0, 0, false));
}

TEST(PhraseFileFormat, VersionCheck)
{
    // The text 9.0.84 compares as the number 9000084. Only a program below that number counts as
    // older; an equal one can read the file.
    EXPECT_TRUE(IsNewerThanProgram(QStringLiteral("9.0.84"), 9000083));
    EXPECT_FALSE(IsNewerThanProgram(QStringLiteral("9.0.84"), 9000084));
    EXPECT_FALSE(IsNewerThanProgram(QStringLiteral("9.0.84"), 9000123));
    EXPECT_FALSE(IsNewerThanProgram(QStringLiteral("9.0.84")));  // this program reads its own format
}

TEST(PhraseFileFormat, ArchiveRoundTrip)
{
    // The two flags differ on purpose, so swapping them while writing or reading would be noticed.
    TPasswordEntry pwd{vdk::EncryptFilePassword(QStringLiteral("s3cret")), true, false};
    const TOpenedPhraseArchive opened = OpenPhraseArchive(SampleArchive(pwd));
    EXPECT_TRUE(opened.HasPassword);
    // Opening returns the password in its stored form; it is not decrypted on the way.
    EXPECT_EQ(opened.Password.EncryptedPassword, pwd.EncryptedPassword);
    EXPECT_TRUE(opened.Password.CheckOnStart);
    EXPECT_FALSE(opened.Password.CheckOnOpen);
    EXPECT_EQ(opened.Comment.size(), 11);
    EXPECT_FALSE(opened.WrittenByNewerProgram);
    EXPECT_EQ(opened.Document, EncodeMainEntry(kDocument));
    // The document is handed out as encoded bytes, here UTF-16 little endian with its byte order
    // mark. The length is given because the literal contains zero bytes, which would otherwise cut
    // it short.
    EXPECT_TRUE(opened.Document.startsWith(QByteArray("\xFF\xFE<\0?\0", 6)));
    EXPECT_EQ(opened.Archive.Read("html_images\\a.png"), QByteArray("\x89PNG", 4));
    // Written order: the password entry first, the document last.
    const QList<QByteArray> names = opened.Archive.EntryNames();
    EXPECT_EQ(names.first(), QByteArray("pwd.xml"));
    EXPECT_EQ(names.last(), QByteArray("phrases.vkp"));

    // One version below the format is enough to set the flag. The archive is still opened, so the
    // decision to refuse it is left to the caller.
    EXPECT_TRUE(OpenPhraseArchive(SampleArchive(), 9000083).WrittenByNewerProgram);
}

TEST(PhraseFileFormat, PasswordEntry)
{
    // Without password: an entry with an empty "pwd" element.
    const QByteArray empty = GenPasswordXML({});
    EXPECT_TRUE(empty.contains("<pwd></pwd>\r\n")) << empty.toStdString();
    TOpenedPhraseArchive opened = OpenPhraseArchive(SampleArchive());
    EXPECT_FALSE(opened.HasPassword);

    // A missing entry: no password (files of older programs).
    const QByteArray key = vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword).toUtf8();
    // Takes a pointer so that two cases stay apart: null leaves the entry out, while a pointer to
    // an empty array writes an entry with no content. The first means no password, the second a
    // damaged file.
    auto withEntry = [&](const QByteArray* pwdXml) {
        TArchive zip;
        zip.SetPassword(key);
        // Keeps the archive from being empty when the password entry is left out.
        zip.Add("other", "x");
        if (pwdXml)
            zip.Add("pwd.xml", *pwdXml);
        TArchive read = TArchive::FromBytes(zip.ToBytes());
        // The key is set again because this is a new archive object built from the bytes.
        read.SetPassword(key);
        return read;
    };
    TPasswordEntry entry;
    EXPECT_FALSE(LoadPassword(withEntry(nullptr), entry));

    // Children in any order, unknown ones skipped.
    const QByteArray reordered = "<?xml version=\"1.0\"?><xml><pwdonopen>-1</pwdonopen><x/><pwd>" +
                                 EncodeXMLValue(QStringLiteral("abc")).toLatin1() + "</pwd></xml>";
    // The text -1 reads as true, and the start flag, which has no element here, comes out false.
    EXPECT_TRUE(LoadPassword(withEntry(&reordered), entry));
    EXPECT_EQ(entry.EncryptedPassword, QStringLiteral("abc"));
    EXPECT_TRUE(entry.CheckOnOpen);
    EXPECT_FALSE(entry.CheckOnStart);

    // A broken entry is a damaged file, never "no password".
    for (const QByteArray& broken : {QByteArray("<xml><pwd>abc</pw"), QByteArray("<xml><other/></xml>"), QByteArray()}) {
        // The three cases are a cut-off tag, well-formed XML without the password element, and no
        // content. Treating one of them as "no password" would open a protected file without
        // asking.
        EXPECT_THROW(LoadPassword(withEntry(&broken), entry), EVdkFileError) << broken.toStdString();
    }
}

TEST(PhraseFileFormat, ForeignAndDamagedFilesGiveTheDamagedText)
{
    const QByteArray good = SampleArchive();
    TArchive otherKey;
    // The entry names and contents are right here, so the key is the one thing that can make
    // opening fail.
    otherKey.SetPassword("another password");
    otherKey.Add("pwd.xml", GenPasswordXML({}));
    otherKey.Add("phrases.vkp", EncodeMainEntry(kDocument));
    TArchive noMain;
    noMain.SetPassword(vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword).toUtf8());
    noMain.Add("pwd.xml", GenPasswordXML({}));
    QByteArray flipped = good;
    // The name is 11 bytes long, so an offset of 40 lands 29 bytes behind it, inside the entry's
    // own record. XOR with a value other than zero is certain to change the byte. Writing to this
    // copy leaves the good archive as it was.
    flipped[good.indexOf("phrases.vkp") + 40] = char(flipped[good.indexOf("phrases.vkp") + 40] ^ 0x55);

    struct Row {
        const char* what;
        QByteArray bytes;
    };
    const std::vector<Row> rows = {
        {"empty", QByteArray()},
        {"text", QByteArray("hello, not an archive")},
        {"truncated", good.left(good.size() / 2)},
        {"truncated directory", good.left(good.size() - 10)},
        {"other password", otherKey.ToBytes()},
        {"no main entry", noMain.ToBytes()},
        {"flipped byte", flipped},
    };
    for (const Row& row : rows) {
        // Catches the exception by hand because its message is compared too. A file that opens is
        // recorded as a failure, and the loop goes on to the next row.
        try {
            OpenPhraseArchive(row.bytes);
            ADD_FAILURE() << row.what << ": opened";
        } catch (const EVdkFileError& e) {
            EXPECT_EQ(e.Message(), DamagedText()) << row.what;
        }
    }
}

TEST(PhraseFileFormat, ReadPhraseFileHeader)
{
    vdktest::TempDir dir;
    dir.write("good.vkp", SampleArchive());
    // A ZIP comment sits at the end of the file, so the first 100 bytes do not contain it.
    dir.write("bad.vkp", SampleArchive().left(100));
    // Reads the comment lines without being given a password. An index outside the list yields an
    // empty string, so a failed read shows as a mismatch and not as a crash.
    EXPECT_EQ(ReadPhraseFileHeader(dir.file("good.vkp")).value(8), QStringLiteral("J\u00fcrgen \u20ac"));
    EXPECT_EQ(ReadPhraseFileHeader(dir.file("good.vkp")).value(9), QStringLiteral("42"));
    // A damaged and a missing file both give an empty list, with no exception, so a caller cannot
    // tell them apart by the result.
    EXPECT_TRUE(ReadPhraseFileHeader(dir.file("bad.vkp")).isEmpty());
    EXPECT_TRUE(ReadPhraseFileHeader(dir.file("missing.vkp")).isEmpty());
}

TEST(PhraseFileFormat, StoredPasswordForm)
{
    const QString stored = vdk::EncryptFilePassword(QStringLiteral("P\u00e4ss w0rd"));
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains(QStringLiteral("P\u00e4ss")));
    EXPECT_EQ(vdk::DecryptFilePassword(stored), QStringLiteral("P\u00e4ss w0rd"));
    EXPECT_TRUE(vdk::FilePasswordMatches(stored, QStringLiteral("P\u00e4ss w0rd")));
    // Matching is case-sensitive.
    EXPECT_FALSE(vdk::FilePasswordMatches(stored, QStringLiteral("p\u00e4ss w0rd")));
    // An empty password has an empty stored form, which is how "no password" is kept. Text that
    // cannot be decoded also decrypts to an empty string.
    EXPECT_TRUE(vdk::EncryptFilePassword(QString()).isEmpty());
    EXPECT_TRUE(vdk::DecryptFilePassword(QStringLiteral("!!not base64 of a scrambled form")).isEmpty());
    // A long password wraps its Base64 at 76 characters.
    const QString longStored = vdk::EncryptFilePassword(QString(80, QLatin1Char('x')));
    EXPECT_TRUE(longStored.contains(QLatin1String("\r\n")));
    EXPECT_EQ(vdk::DecryptFilePassword(longStored), QString(80, QLatin1Char('x')));
}

TEST(PhraseFileFormat, WhenALoadAsksForThePassword)
{
    struct Row {
        // As the rows show, the first flag permits asking at all, the second marks program start,
        // and the third marks a refresh, where the old and new stored passwords are compared.
        TPasswordAskModes modes;
        const char* oldStored;
        const char* stored;
        bool onStart;
        bool ask;
    };
    const std::vector<Row> rows = {
        {{true, false, false}, "", "A", false, true},
        {{true, false, false}, "", "", false, false},     // no password: nothing to ask
        {{false, false, false}, "", "A", true, false},
        {{false, false, true}, "A", "A", false, false},   // refresh, same password
        {{false, false, true}, "A", "B", false, true},    // refresh, password changed elsewhere
        {{true, true, false}, "", "A", false, false},     // program start, file does not ask on start
        {{true, true, false}, "", "A", true, true},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        // The rows carry no label, so a failure is identified by its index.
        EXPECT_EQ(MustAskFilePassword(r.modes, QString::fromLatin1(r.oldStored), QString::fromLatin1(r.stored), r.onStart), r.ask)
            << "row " << i;
    }
}

TEST(PhraseFileFormat, OurArchiveOpensIn7z)
{
    // Gives an empty string when the tool is not installed, and the test is then skipped instead
    // of failing.
    const QString sevenZip = QStandardPaths::findExecutable(QStringLiteral("7z"));
    if (sevenZip.isEmpty())
        GTEST_SKIP() << "7z not installed";
    vdktest::TempDir dir;
    TPasswordEntry pwd{vdk::EncryptFilePassword(QStringLiteral("pw")), false, true};
    dir.write("f.vkp", SampleArchive(pwd));
    const QString key = vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword);
    // Uses checks that do not abort, since the fatal ones cannot be used in a function that
    // returns a value. Output and errors are read separately, so messages do not mix with the
    // extracted bytes.
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(sevenZip, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    };
    // The entry is extracted to standard output and compared byte for byte, so an independent
    // program confirms the encryption, the compression and the entry name.
    EXPECT_EQ(run({"x", "-so", "-p" + key, dir.file("f.vkp"), "phrases.vkp"}), EncodeMainEntry(kDocument));
    EXPECT_EQ(run({"x", "-so", "-p" + key, dir.file("f.vkp"), "pwd.xml"}), GenPasswordXML(pwd));
    // The detailed listing shows the method of the entries and the archive comment, which the
    // extraction above does not reveal.
    const QByteArray listing = run({"l", "-slt", "-p" + key, dir.file("f.vkp")});
    EXPECT_TRUE(listing.contains("AES-128")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("Deflate")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("9.0.84") && listing.contains("WORKGROUP")) << listing.toStdString();
}
