/*
 * Builds archives in memory with TArchive, reopens them from bytes or from a file, and compares
 * entries, names and comment byte for byte, with and without a password. Failure cases are made by
 * patching the finished bytes at offsets taken from the zip header layout, then checking which
 * TReason the raised EVdkArchiveError carries. SampleEntries is the shared input, and ReasonOf
 * with ReasonName turns a failing call into one readable comparison. Two tests exchange archives
 * with an external 7z, one in each direction, and are skipped where that tool is not installed.
 */
#include "core/Archive.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <QtEndian>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using TReason = EVdkArchiveError::TReason;

// Punctuation such as # ] and % reaches 7z unchanged, because RunTool hands over an argument list
// and no shell interprets it.
const QByteArray kPassword("#48Qwrtz]pohkvbx%3");

// The same seed gives the same bytes on each call, so a test can rebuild the expected data instead
// of keeping it. Random bytes hardly deflate, which keeps the stored size close to the size asked
// for.
QByteArray RandomBytes(int size, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(rng.bounded(256));
    return bytes;
}

struct TEntry {
    QByteArray name;
    QByteArray data;
};

// Tests address entries by position: 0 is pwd.xml, 1 the picture, 4 phrases.vkp. Append new
// samples at the end, or those indexes point at other data.
const QList<TEntry>& SampleEntries()
{
    // One name holds the lone byte E9, which is not valid UTF-8, and the last name is valid UTF-8;
    // both must come back unchanged. The data of phrases.vkp has zero bytes inside, so its length
    // of 8 is given explicitly: a plain C string would end at the first of them.
    static const QList<TEntry> entries = {
        {"pwd.xml", "<?xml version=\"1.0\"?>\r\n<pwd></pwd>\r\n"},
        {"html_images\\pic.png", RandomBytes(100000, 7)},
        {"empty.txt", QByteArray()},
        {"caf\xe9.txt", QByteArray(5000, 'x')},
        {"phrases.vkp", QByteArray("\xff\xfe<\0x\0>\0", 8)},
        {"\xc3\xa9t\xc3\xa9.txt", "a name that is also valid UTF-8"},
    };
    return entries;
}

QByteArray BuildSample(const QByteArray& password, const QByteArray& comment)
{
    TArchive archive;
    archive.SetPassword(password);
    archive.SetComment(comment);
    for (const auto& e : SampleEntries())
        archive.Add(e.name, e.data);
    return archive.ToBytes();
}

// An action that raises nothing is recorded as a failure by ADD_FAILURE, so the WriteFailed
// returned afterwards only satisfies the return type: a case that expects WriteFailed still fails.
// Exceptions of other types pass through to the test framework.
TReason ReasonOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EVdkArchiveError& e) {
        return e.Reason();
    }
    ADD_FAILURE() << "no EVdkArchiveError raised";
    return TReason::WriteFailed;
}

QString ReasonName(TReason reason)
{
    // The reason's integer value is the index here, so the names must follow the order of TReason,
    // and a new enumerator needs its name in the same place.
    static const char* names[] = {"FileMissing", "NotAnArchive", "Damaged", "NoEntry", "WrongPassword", "WriteFailed", "TooLarge"};
    return QString::fromLatin1(names[int(reason)]);
}

// Where the AES header of the archive's first entry starts: the salt, then the
// two password verification bytes.
qsizetype FirstEntryAesHeader(const QByteArray& zip)
{
    // Reads a little-endian 16-bit field. The casts to quint8 keep bytes from 0x80 up from being
    // sign-extended before they are combined.
    auto u16 = [&](qsizetype at) { return quint8(zip[at]) | (quint8(zip[at + 1]) << 8); };
    // A local header has 30 fixed bytes, followed by the name and the extra field, whose lengths
    // stand at 26 and 28. With a 7-byte name and an 11-byte extra field the entry's data starts at
    // 30 + 7 + 11 = 48. For an entry without encryption the same offset is the start of its
    // compressed data.
    return 30 + u16(26) + u16(28);
}

// The two verification bytes WinZip AES-128 derives from a password and a salt.
QByteArray AesVerifier(const QByteArray& password, const QByteArray& salt)
{
    // The derived 34 bytes are a 16-byte encryption key, a 16-byte authentication key and the 2
    // verification bytes, which is why the result is taken from offset 32.
    unsigned char key[34];
    PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()),
                           reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), 1000,
                           sizeof key, key);
    return QByteArray(reinterpret_cast<const char*>(key + 32), 2);
}

// No local or central header carries the UTF-8 flag (bit 11).
void ExpectNamesStoredAsGiven(const QByteArray& zip)
{
    for (const char* signature : {"PK\x01\x02", "PK\x03\x04"}) {
        // The flag word stands at offset 8 in a central header and at 6 in a local one; the fourth
        // signature byte tells them apart.
        const int flagsAt = signature[3] == '\x02' ? 8 : 6;
        // Bit 11 of a little-endian word is bit 3 of its second byte, hence the + 1 and the mask
        // 0x08. Stepping on by 4 moves the search past the signature just found.
        for (qsizetype at = 0; (at = zip.indexOf(QByteArray(signature, 4), at)) >= 0; at += 4)
            EXPECT_EQ(quint8(zip[at + flagsAt + 1]) & 0x08, 0) << "UTF-8 flag at " << at;
    }
}

// Returns an empty string when 7z is not on the search path, which the two exchange tests take as
// the signal to skip.
QString SevenZip()
{
    return QStandardPaths::findExecutable(QStringLiteral("7z"));
}

// Runs the tool in dir, so the arguments can name files relative to it, and returns its standard
// output only. A tool that crashed gives the exit code -1, which cannot be mistaken for success.
QByteArray RunTool(const QString& program, const QStringList& args, const QString& dir, int* exitCode)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    // Blocks for at most 60 seconds; the exit code and the output are read only after this.
    p.waitForFinished(60000);
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return p.readAllStandardOutput();
}

} // namespace

TEST(Archive, RoundTripsEntriesNamesAndCommentWithAes)
{
    // The line breaks and the bytes E9 must survive as they are: the comment is compared as raw
    // bytes, not as text.
    const QByteArray comment("9.0.84\r\n9.0.84\r\n-1\r\n\xe9t\xe9");
    const QByteArray bytes = BuildSample(kPassword, comment);
    // PK 06 06 opens a Zip64 end record, which an archive this small does not need.
    EXPECT_FALSE(bytes.contains(QByteArray("PK\x06\x06", 4))) << "Zip64 end record written";
    ExpectNamesStoredAsGiven(bytes);

    TArchive archive = TArchive::FromBytes(bytes);
    archive.SetPassword(kPassword);
    EXPECT_EQ(archive.Comment(), comment);
    ASSERT_EQ(archive.EntryCount(), SampleEntries().size());
    for (int i = 0; i < archive.EntryCount(); ++i) {
        const TEntry& e = SampleEntries()[i];
        EXPECT_EQ(archive.EntryName(i), e.name) << i;
        EXPECT_TRUE(archive.IsEncrypted(i)) << e.name.constData();
        EXPECT_EQ(archive.Read(e.name), e.data) << e.name.constData();
    }
    // The lookup ignores case: the entry was stored as phrases.vkp.
    EXPECT_EQ(archive.IndexOf("PHRASES.VKP"), 4);

    // The same through a file, and an entry replaced in a reopened archive.
    vdktest::TempDir dir;
    const QString path = dir.file(QStringLiteral("a.vkp"));
    // Adding a name that is already there replaces the entry, so the count checked after reopening
    // is still that of the samples.
    archive.Add("pwd.xml", "changed");
    archive.SaveToFile(path);
    TArchive reread = TArchive::FromFile(path);
    reread.SetPassword(kPassword);
    EXPECT_EQ(reread.EntryCount(), SampleEntries().size());
    EXPECT_EQ(reread.Read("pwd.xml"), QByteArray("changed"));
    // This entry was not touched since the first archive was opened, so saving had to carry it
    // over from the old bytes into the new file.
    EXPECT_EQ(reread.Read("html_images\\pic.png"), SampleEntries()[1].data);
    EXPECT_EQ(reread.Comment(), comment);
    ExpectNamesStoredAsGiven(dir.read(QStringLiteral("a.vkp")));
}

TEST(Archive, WithoutPasswordEntriesArePlain)
{
    // No password is ever set here, and that alone decides that the entry is stored plain.
    TArchive archive;
    archive.Add("words.wdq", "alpha\r\nbeta\r\n");
    TArchive reread = TArchive::FromBytes(archive.ToBytes());
    EXPECT_FALSE(reread.IsEncrypted(0));
    EXPECT_EQ(reread.Read("words.wdq"), QByteArray("alpha\r\nbeta\r\n"));
}

TEST(Archive, EmptyArchiveKeepsItsComment)
{
    TArchive archive;
    archive.SetComment("c");
    // Without entries the comment has only the end record to live in, so this covers writing and
    // finding that record on its own.
    const QByteArray bytes = archive.ToBytes();
    TArchive reread = TArchive::FromBytes(bytes);
    EXPECT_EQ(reread.EntryCount(), 0);
    EXPECT_EQ(reread.Comment(), QByteArray("c"));
}

TEST(Archive, ReadingFailuresAreReportedNeverGarbage)
{
    const QByteArray good = BuildSample(kPassword, QByteArray());
    const qsizetype aes = FirstEntryAesHeader(good);
    // The salt of AES-128 entries is 8 bytes long, and the two verification bytes follow it at aes
    // + 8.
    const QByteArray salt = good.mid(aes, 8);

    // A wrong password that passes the two-byte check at opening.
    const QByteArray wrong("not the password");
    QByteArray verifierPatched = good;
    // With these two bytes replaced the wrong password passes the quick check, so the mismatch has
    // to be noticed later, from the data itself.
    verifierPatched.replace(aes + 8, 2, AesVerifier(wrong, salt));
    // Compares the bytes in the file with those derived from the right password. If the offset or
    // the derivation were off, the patches would hit other bytes and the cases below would prove
    // nothing.
    ASSERT_EQ(AesVerifier(kPassword, salt), good.mid(aes + 8, 2)) << "test's AES header offset is wrong";

    QByteArray dataDamaged = good;
    // Salt and verification bytes take up the first 10 bytes, so offset 20 lies inside the
    // encrypted data. Such damage is expected as WrongPassword, the same reason as for a wrong
    // key.
    dataDamaged[aes + 20] = char(dataDamaged[aes + 20] ^ 0x55);

    TArchive plain;
    plain.Add("pwd.xml", QByteArray(4000, 'p'));
    QByteArray plainDamaged = plain.ToBytes();
    // A plain entry has no salt in front, so this offset already lies within the deflated data,
    // and the expected reason is Damaged.
    plainDamaged[FirstEntryAesHeader(plainDamaged) + 10] ^= 0x55;

    struct Case {
        const char* what;
        QByteArray bytes;
        QByteArray password;
        QByteArray entry;
        TReason reason;
    };
    const Case cases[] = {
        {"wrong password", good, "wrong", "pwd.xml", TReason::WrongPassword},
        {"wrong password passing the check", verifierPatched, wrong, "pwd.xml", TReason::WrongPassword},
        {"no password", good, QByteArray(), "pwd.xml", TReason::WrongPassword},
        {"damaged encrypted data", dataDamaged, kPassword, "pwd.xml", TReason::WrongPassword},
        {"damaged plain data", plainDamaged, QByteArray(), "pwd.xml", TReason::Damaged},
        {"missing entry", good, kPassword, "nothere.xml", TReason::NoEntry},
    };
    for (const auto& c : cases) {
        TArchive archive = TArchive::FromBytes(c.bytes);
        archive.SetPassword(c.password);
        // Comparing names rather than enumerators makes a failure print a readable reason.
        EXPECT_EQ(ReasonName(ReasonOf([&] { archive.Read(c.entry); })), ReasonName(c.reason)) << c.what;
        // The user reads these: an archive held in memory has no name to show.
        try {
            // The read is repeated because ReasonOf hands back the reason only and drops the
            // message.
            archive.Read(c.entry);
        } catch (const EVdkArchiveError& e) {
            EXPECT_FALSE(e.Message().contains(QLatin1String("memory"))) << c.what << ": " << qPrintable(e.Message());
        }
    }
}

// An entry that inflates beyond the reader's limit is refused, encrypted or not,
// whether its directory tells the true size or a small one; within the limit
// it reads as before.
TEST(Archive, InflatingPastTheLimitIsRefused)
{
    // The 24 MiB lie between the two limits used below: 8 MiB must refuse the entry, 32 MiB must
    // let it through.
    const QByteArray big(24 << 20, 'z'); // deflates to a few tens of KB
    for (const QByteArray& password : {QByteArray(), kPassword}) {
        TArchive archive;
        archive.SetPassword(password);
        archive.Add("phrases.vkp", big);
        archive.Add("small.txt", "fine");
        QByteArray bytes = archive.ToBytes();

        TArchive reader = TArchive::FromBytes(bytes);
        reader.SetPassword(password);
        reader.SetReadLimit(8 << 20);
        EXPECT_EQ(ReasonName(ReasonOf([&] { reader.Read("phrases.vkp"); })), ReasonName(TReason::TooLarge))
            << password.isEmpty();
        EXPECT_EQ(reader.Read("small.txt"), QByteArray("fine"));
        // The same reader is used again, so a refusal must leave it able to read the entry once
        // the limit allows it.
        reader.SetReadLimit(32 << 20);
        EXPECT_EQ(reader.Read("phrases.vkp"), big);

        // The directory claims 1 KB: the data is cut off as damaged, not read on.
        for (const QByteArray& sig : {QByteArray("PK\x03\x04", 4), QByteArray("PK\x01\x02", 4)}) {
            // The first header of each kind belongs to phrases.vkp, because that entry was added
            // first.
            const qsizetype header = bytes.indexOf(sig);
            ASSERT_GE(header, 0);
            // The uncompressed size stands at offset 22 in a local header and at 24 in a central
            // one; the third signature byte is 3 for the local kind.
            const qsizetype sizeAt = header + (sig[2] == 3 ? 22 : 24);
            if (password.isEmpty())
                qToLittleEndian<quint32>(1024, bytes.data() + sizeAt);
        }
        if (password.isEmpty()) {
            TArchive lying = TArchive::FromBytes(bytes);
            lying.SetReadLimit(8 << 20);
            // A claim of 1 KB is far below the limit of 8 MiB, so TooLarge cannot be the answer;
            // the data running on past its stated size is what counts.
            EXPECT_EQ(ReasonName(ReasonOf([&] { lying.Read("phrases.vkp"); })), ReasonName(TReason::Damaged));
        }
    }
}

namespace {

// The uncompressed size the local and central headers of entry Name claim, set to Size.
void ClaimSize(QByteArray& zip, const QByteArray& name, quint32 size)
{
    auto u16 = [&](qsizetype at) { return qsizetype(quint8(zip[at]) | (quint8(zip[at + 1]) << 8)); };
    // Offsets of the uncompressed size, the name length and the name, counted from the signature,
    // which differ between the two kinds of header.
    struct THeader { QByteArray signature; int sizeAt, nameLengthAt, nameAt; };
    int patched = 0;
    for (const THeader& h : {THeader{QByteArray("PK\x03\x04", 4), 22, 26, 30}, THeader{QByteArray("PK\x01\x02", 4), 24, 28, 46}}) {
        for (qsizetype at = 0; (at = zip.indexOf(h.signature, at)) >= 0; at += 4) {
            if (zip.mid(at + h.nameAt, u16(at + h.nameLengthAt)) == name) {
                qToLittleEndian<quint32>(size, zip.data() + at + h.sizeAt);
                ++patched;
            }
        }
    }
    // One local and one central header must have matched; with fewer, the archive would still tell
    // the true size in one place.
    ASSERT_EQ(patched, 2) << name.constData();
}

} // namespace

// Read into the caller's memory gives what Read gives, asking for room as the
// data comes: a directory that claims far more than the entry holds costs no
// more memory than the data itself.
TEST(Archive, ReadsIntoCallersMemoryAsTheDataComes)
{
    QByteArray text;
    // Grows the text to just over 3 MiB, more than the fixed allowance in the bound below, so the
    // part of the bound that scales with the data is tested too.
    for (int i = 0; text.size() < (3 << 20); ++i)
        text += "line " + QByteArray::number(i) + " of a phrase document\r\n";
    for (const QByteArray& password : {QByteArray(), kPassword}) {
        TArchive archive;
        archive.SetPassword(password);
        for (const auto& e : SampleEntries())
            archive.Add(e.name, e.data);
        archive.Add("big.txt", text);
        QByteArray bytes = archive.ToBytes();

        // Plays the caller's buffer and remembers the largest size asked for, even if a later call
        // shrinks the buffer again.
        struct TTarget {
            QByteArray data;
            qint64 largest = 0;
            TArchive::TResize Resize()
            {
                // The function captures this, so the target must outlive the read. It returns the
                // address after each resize because growing may move the buffer.
                return [this](qint64 size) {
                    largest = std::max(largest, size);
                    data.resize(qsizetype(size));
                    return data.data();
                };
            }
        };
        TArchive reader = TArchive::FromBytes(bytes);
        reader.SetPassword(password);
        QList<TEntry> entries = SampleEntries();
        entries.append({"big.txt", text});
        for (const TEntry& e : entries) {
            TTarget target;
            reader.ReadInto(e.name, target.Resize());
            // The comparison includes the length, so room asked for beyond the entry's size has to
            // be given back by a last resize.
            EXPECT_EQ(target.data, e.data) << e.name.constData() << password.isEmpty();
            // For the 100000-byte picture the bound is max(200000, 1048576) + 1048576 = 2097152
            // bytes: growing by doubling fits, while asking for much more than the data does not.
            EXPECT_LE(target.largest, std::max<qint64>(2 * e.data.size(), 1 << 20) + (1 << 20)) << e.name.constData();
        }

        // 100 kB of random bytes announced as 64 MB: refused as damaged once
        // the data ends, after asking for room for what came.
        ClaimSize(bytes, "html_images\\pic.png", 64 << 20);
        TArchive lying = TArchive::FromBytes(bytes);
        lying.SetPassword(password);
        TTarget target;
        const TReason reason = ReasonOf([&] { lying.ReadInto("html_images\\pic.png", target.Resize()); });
        // With a password the same false size is expected as WrongPassword, the reason damaged
        // encrypted data gets elsewhere in these tests.
        EXPECT_EQ(ReasonName(reason), ReasonName(password.isEmpty() ? TReason::Damaged : TReason::WrongPassword));
        // The bound is 200000 + 1048576 = 1248576 bytes, far below the 67108864 the headers claim.
        EXPECT_LE(target.largest, 2 * 100000 + (1 << 20));
    }
}

TEST(Archive, OpeningFailuresNameTheKind)
{
    // The comment matters: it ends the file, so cutting off one byte shortens the comment and
    // leaves the end record itself in place.
    const QByteArray good = BuildSample(kPassword, "comment");
    QByteArray directoryDamaged = good;
    const qsizetype central = good.lastIndexOf(QByteArray("PK\x01\x02", 4));
    // The low byte of the length becomes 255 where the name has 9 bytes, so the name would reach
    // beyond its directory entry.
    directoryDamaged[central + 28] = char(0xFF);  // name length of the last directory entry

    struct Case {
        const char* what;
        QByteArray bytes;
        TReason reason;
    };
    // Cutting the file in half removes the end record, so nothing marks it as an archive any more.
    // Cutting one byte leaves the record, whose comment length no longer fits, and that is
    // Damaged.
    const Case cases[] = {
        {"empty", QByteArray(), TReason::NotAnArchive},
        {"foreign", QByteArray("<?xml version=\"1.0\"?><phrases/>"), TReason::NotAnArchive},
        {"truncated to half", good.left(good.size() / 2), TReason::NotAnArchive},
        {"truncated by a byte", good.left(good.size() - 1), TReason::Damaged},
        {"damaged directory", directoryDamaged, TReason::Damaged},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReasonName(ReasonOf([&] { TArchive::FromBytes(c.bytes); })), ReasonName(c.reason)) << c.what;

    vdktest::TempDir dir;
    EXPECT_EQ(ReasonOf([&] { TArchive::FromFile(dir.file(QStringLiteral("missing.vkp"))); }), TReason::FileMissing);
}

TEST(Archive, SavingIsAtomicAndPrivate)
{
    vdktest::TempDir dir;
    const QString path = dir.file(QStringLiteral("phrases.vkp"));
    const QByteArray old("the old file");
    dir.write(QStringLiteral("phrases.vkp"), old);

    TArchive archive;
    archive.SetPassword(kPassword);
    archive.Add("phrases.vkp", RandomBytes(200000, 3));  // does not compress

    // A write that fails half-way (file size limit) leaves the old file whole.
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the size limit raises SIGXFSZ, which would end the test process. With the signal
    // ignored the write returns an error instead, which SaveToFile can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so it can be raised again without privileges. At 50000 bytes
    // it stops the roughly 200000-byte archive part of the way.
    small.rlim_cur = 50000;
    setrlimit(RLIMIT_FSIZE, &small);
    const TReason reason = ReasonOf([&] { archive.SaveToFile(path); });
    // Limit and handler apply to the whole process, so both are put back before the checks and the
    // next save write anything.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(reason, TReason::WriteFailed);
    EXPECT_EQ(dir.read(QStringLiteral("phrases.vkp")), old);
    // Hidden files are counted too, as a temporary file may have a name with a leading dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "temporary left behind";

    // The same object saves again after the failure, so a failed save must leave its entries
    // usable.
    archive.SaveToFile(path);
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    TArchive reread = TArchive::FromFile(path);
    reread.SetPassword(kPassword);
    EXPECT_EQ(reread.Read("phrases.vkp"), RandomBytes(200000, 3));

    // Saving does not create missing folders.
    EXPECT_EQ(ReasonOf([&] { archive.SaveToFile(dir.file(QStringLiteral("no/such/folder.vkp"))); }),
              TReason::WriteFailed);
}

TEST(Archive, OurArchiveOpensIn7z)
{
    if (SevenZip().isEmpty())
        GTEST_SKIP() << "7z not installed";
    vdktest::TempDir dir;
    TArchive archive;
    archive.SetPassword(kPassword);
    // The picture's bytes are stored under the name phrases.vkp here, so the loop below has to
    // translate between sample and stored name.
    archive.Add("phrases.vkp", SampleEntries()[1].data);
    archive.Add("pwd.xml", SampleEntries()[0].data);
    archive.SaveToFile(dir.file(QStringLiteral("a.vkp")));

    int code = 0;
    // The switch -slt prints the technical details of each entry, among them the Method line
    // checked below; the password follows -p without a space.
    const QByteArray listing = RunTool(SevenZip(), {"l", "-slt", "-p" + QString::fromLatin1(kPassword), "a.vkp"},
                                   dir.path(), &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(listing.contains("Method = AES-128 Deflate")) << listing.constData();
    for (const auto& e : {SampleEntries()[1], SampleEntries()[0]}) {
        const QString name = e.name == "pwd.xml" ? QStringLiteral("pwd.xml") : QStringLiteral("phrases.vkp");
        // With -so the entry goes to standard output, so RunTool returns its content and no file
        // is written.
        const QByteArray out = RunTool(SevenZip(), {"x", "-so", "-p" + QString::fromLatin1(kPassword), "a.vkp", name},
                                   dir.path(), &code);
        EXPECT_EQ(code, 0) << name.toStdString();
        EXPECT_EQ(out, name == "pwd.xml" ? SampleEntries()[0].data : SampleEntries()[1].data) << name.toStdString();
    }
}

TEST(Archive, SevenZipAesArchiveOpensInOurs)
{
    if (SevenZip().isEmpty())
        GTEST_SKIP() << "7z not installed";
    vdktest::TempDir dir;
    const QByteArray text = QByteArray("phrase text\r\n").repeated(1000);
    const QByteArray binary = RandomBytes(70000, 11);
    dir.write(QStringLiteral("text.txt"), text);
    dir.write(QStringLiteral("binary.bin"), binary);
    int code = 0;
    RunTool(SevenZip(), {"a", "-tzip", "-mem=AES128", "-p" + QString::fromLatin1(kPassword), "made.zip", "text.txt", "binary.bin"},
        dir.path(), &code);
    ASSERT_EQ(code, 0);

    TArchive archive = TArchive::FromFile(dir.file(QStringLiteral("made.zip")));
    archive.SetPassword(kPassword);
    EXPECT_TRUE(archive.IsEncrypted(archive.IndexOf("text.txt")));
    EXPECT_EQ(archive.Read("text.txt"), text);
    EXPECT_EQ(archive.Read("binary.bin"), binary);

    // A password set on an open archive counts from the next read on, even after successful reads
    // with the right one.
    archive.SetPassword("wrong password");
    EXPECT_EQ(ReasonOf([&] { archive.Read("binary.bin"); }), TReason::WrongPassword);
}

namespace {

// The archive with the DOS time and date of its one entry cleared in the
// local header and in the directory: two builds a second apart differ there.
QByteArray WithoutEntryTime(QByteArray zip)
{
    const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    // Without an end record the bytes come back unchanged.
    if (end < 0)
        return zip;
    // The end record holds the start of the directory at its offset 16.
    const quint32 directory = qFromLittleEndian<quint32>(zip.constData() + end + 16);
    // Time and date are four bytes together, at 10 in the local header and at 12 in the central
    // one. The only entry's local header starts at 0, so 10 needs no base.
    for (qsizetype at : {qsizetype(10), qsizetype(directory) + 12})
        if (at + 4 <= zip.size())
            std::memset(zip.data() + at, 0, 4);
    return zip;
}

} // namespace

TEST(Archive, DeflatedContentIsStoredAsAddStoresIt)
{
    QByteArray text;
    for (int i = 0; i < 60000; ++i)
        text += "<phrase><id>" + QByteArray::number(i) + "</id><text>Dear customer</text></phrase>\r\n";
    // Noise between two stretches of repetitive text makes the deflater meet data it can and
    // cannot shrink within one stream.
    const QByteArray mixed = text.left(700000) + RandomBytes(300000, 11) + text.mid(700000);
    struct TCase {
        const char* name;
        QByteArray data;
        QList<int> pieces; // sizes written in turn, the last repeated; empty: at once
    };
    const TCase cases[] = {
        {"empty", QByteArray(), {}},
        {"short", "<?xml version=\"1.0\"?>", {1}},
        {"text in odd pieces", text, {1, 7, 300000, 13}},
        {"text at once", text, {}},
        {"text and noise", mixed, {65536, 262144, 262145}},
    };
    for (const QByteArray& password : {QByteArray(), kPassword})
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (password.isEmpty() ? "" : " with password"));
            TDeflateDevice device;
            qsizetype at = 0;
            // The index stops at the last piece, so {1, 7, 300000, 13} writes 1, 7 and 300000
            // bytes and then 13 at a time. With an empty list it is not used, as the first write
            // takes all the data.
            for (int i = 0; at < c.data.size(); i = std::min<int>(i + 1, c.pieces.size() - 1)) {
                const qsizetype n = c.pieces.isEmpty() ? c.data.size() : std::min<qsizetype>(c.pieces[i], c.data.size() - at);
                ASSERT_EQ(device.write(c.data.constData() + at, n), n);
                at += n;
            }
            TArchive deflated;
            deflated.SetPassword(password);
            // Finish comes after the last write, and its result is handed over as already deflated
            // content; Read must then give the original bytes.
            deflated.AddDeflated("phrases.vkp", device.Finish());
            const QByteArray bytes = deflated.ToBytes();
            TArchive reread = TArchive::FromBytes(bytes);
            reread.SetPassword(password);
            EXPECT_EQ(reread.IsEncrypted(0), !password.isEmpty());
            EXPECT_EQ(reread.Read("phrases.vkp"), c.data);
            // Only plain archives with content are compared byte for byte with what Add writes;
            // the others end with the round trip.
            if (!password.isEmpty() || c.data.isEmpty())
                continue;
            TArchive added;
            added.Add("phrases.vkp", c.data);
            const QByteArray expected = WithoutEntryTime(added.ToBytes());
            // Comparing inside EXPECT_TRUE keeps whole archives out of the failure output; sizes
            // and the first 48 bytes are printed instead.
            EXPECT_TRUE(WithoutEntryTime(bytes) == expected)
                << bytes.size() << " bytes, " << expected.size() << " by Add; heads " << bytes.left(48).toHex().constData()
                << " / " << expected.left(48).toHex().constData();
        }
}
