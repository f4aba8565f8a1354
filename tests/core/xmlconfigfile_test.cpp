/*
 * Exercises a settings store that keeps its values as an XML tree in memory and writes them to
 * disk only on UpdateFile. Most tests write a value and read it back, either from the same store
 * or from a second one opened on the saved file. Others hand the constructor a file it cannot use
 * and expect the bytes to be kept under another name while the store starts afresh with defaults.
 * Stores built with an empty file name serve the tests that need no disk.
 */
#include "core/ScopedInstance.h"
#include "core/XMLConfigFile.h"

#include "core/Exception.h"
#include "core/Logger.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace {

// A store loaded from a config.xml holding `body` inside General.
TXMLConfigFile StoreWithGeneral(const vdktest::TempDir& dir, const QByteArray& body)
{
    // The body goes in as raw markup, not escaped, so a case can supply child elements, an empty
    // element or no key at all.
    dir.write("config.xml", "<xml><vdkconfig><General>" + body + "</General></vdkconfig></xml>");
    return TXMLConfigFile(dir.file("config.xml"), TXMLConfigFile::ConfigHeader);
}

} // namespace

TEST(XMLConfigFile, NewStoreGivesDefaultsAndWritesSectionKeyElements)
{
    vdktest::TempDir dir;
    TXMLConfigFile store(dir.file("config.xml"), TXMLConfigFile::ConfigHeader);
    EXPECT_TRUE(store.ReadBool(QStringLiteral("General"), QStringLiteral("LocalOnly"), true));
    EXPECT_EQ(store.ReadString(QStringLiteral("General"), QStringLiteral("Missing"), QStringLiteral("dflt")), QStringLiteral("dflt"));
    // The reads above got defaults; they must not have created the key as a side effect.
    EXPECT_FALSE(store.ValueExists(QStringLiteral("General"), QStringLiteral("LocalOnly")));

    store.WriteBool(QStringLiteral("General"), QStringLiteral("LocalOnly"), false);
    EXPECT_FALSE(store.ReadBool(QStringLiteral("General"), QStringLiteral("LocalOnly"), true));
    // Checks the stored shape itself, xml/vdkconfig/General/LocalOnly, because reading back
    // through the store would also pass with another layout.
    const QDomElement key = store.XML().documentElement().firstChildElement(QStringLiteral("vdkconfig"))
                                .firstChildElement(QStringLiteral("General")).firstChildElement(QStringLiteral("LocalOnly"));
    ASSERT_FALSE(key.isNull());
    EXPECT_EQ(key.text(), QStringLiteral("0"));
    EXPECT_EQ(store.XML().documentElement().tagName(), QStringLiteral("xml"));

    // Spaces are dropped from section and key names, so Phrase File and PhraseFile are the same
    // element. Two names that differ only in spaces would share one value.
    store.WriteString(QStringLiteral("Phrase File"), QStringLiteral("Last Path"), QStringLiteral("/home/u/a.vkp"));
    EXPECT_EQ(store.ReadString(QStringLiteral("PhraseFile"), QStringLiteral("LastPath"), {}), QStringLiteral("/home/u/a.vkp"));
    EXPECT_TRUE(store.ValueExists(QStringLiteral("PhraseFile"), QStringLiteral("Last Path")));
}

TEST(XMLConfigFile, ReadsStoredTextsByType)
{
    struct Case { const char* stored; int asInt; bool asBool; double asFloat; };
    // A number counts only if the whole text is one, so 12a gives the default. 99999999999 is
    // above the int limit of 2147483647 and falls back to 7, yet fits a double. Decimals use a
    // comma: 1,5 reads as 1.5, while 1.5 with a point falls back to -1. Only 0 reads as false
    // here; the word False does not.
    const Case cases[] = {
        // stored text        ReadInteger(7) ReadBool(true) ReadFloat(-1)
        {"<K>12</K>",          12,  true,  12},
        {"<K>12a</K>",         7,   true,  -1},
        {"<K>-3</K>",          -3,  true,  -3},
        {"<K>0</K>",           0,   false, 0},
        {"<K>1</K>",           1,   true,  1},
        {"<K>False</K>",       7,   true,  -1},
        {"<K>1,5</K>",         7,   true,  1.5},
        {"<K>1.5</K>",         7,   true,  -1},
        {"<K>99999999999</K>", 7,   true,  99999999999.0},
        {"<K></K>",            7,   true,  -1},
        {"<K/>",               7,   true,  -1},
        {"<K><a>1</a></K>",    7,   true,  -1},
        {"",                   7,   true,  -1},
    };
    for (const Case& c : cases) {
        vdktest::TempDir dir;
        TXMLConfigFile store = StoreWithGeneral(dir, c.stored);
        const QString s = QStringLiteral("General"), k = QStringLiteral("K");
        EXPECT_EQ(store.ReadInteger(s, k, 7), c.asInt) << c.stored;
        EXPECT_EQ(store.ReadBool(s, k, true), c.asBool) << c.stored;
        EXPECT_EQ(store.ReadFloat(s, k, -1), c.asFloat) << c.stored;
        // Dates are stored as plain numbers, so they parse and fail exactly as floats do.
        EXPECT_EQ(store.ReadDateTime(s, k, -1), c.asFloat) << c.stored;
    }
}

TEST(XMLConfigFile, FloatsAreWrittenWithCommaWhateverTheLocale)
{
    const QLocale before;
    // This locale writes a decimal point, so the commas expected below cannot come from the
    // default locale. The setting is process-wide, which is why the old one is put back at the
    // end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    vdktest::TempDir dir;
    TXMLConfigFile store(QString(), TXMLConfigFile::ConfigHeader);
    struct Case { double value; const char* text; };
    // In binary 0.1 + 0.2 is 0.30000000000000004; the expected 0,3 shows that the writer rounds
    // away the last digits. EXPECT_DOUBLE_EQ tolerates that tiny difference when the value is read
    // back.
    const Case cases[] = {{1.5, "1,5"}, {0.1 + 0.2, "0,3"}, {-46369.25, "-46369,25"}, {3, "3"}};
    for (const Case& c : cases) {
        store.WriteFloat(QStringLiteral("Stats"), QStringLiteral("V"), c.value);
        EXPECT_EQ(store.ReadString(QStringLiteral("Stats"), QStringLiteral("V"), {}), QString::fromLatin1(c.text));
        EXPECT_DOUBLE_EQ(store.ReadFloat(QStringLiteral("Stats"), QStringLiteral("V"), 0), c.value);
    }
    store.WriteDateTime(QStringLiteral("Stats"), QStringLiteral("D"), 46369.75);
    EXPECT_EQ(store.ReadString(QStringLiteral("Stats"), QStringLiteral("D"), {}), QStringLiteral("46369,75"));
    QLocale::setDefault(before);
}

TEST(XMLConfigFile, BinaryValuesAreUpperCaseHex)
{
    TXMLConfigFile store(QString(), TXMLConfigFile::ConfigHeader);
    // The length is given because the zero byte would otherwise end the array after 0x11.
    QByteArray bytes("\x11\x00\xAB", 3);
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    // Writing starts at the stream's current position, so 0x11 is skipped and only 00 and AB are
    // stored.
    source.seek(1);
    store.WriteBinaryStream(QStringLiteral("UI"), QStringLiteral("Blob"), source);
    EXPECT_EQ(store.ReadString(QStringLiteral("UI"), QStringLiteral("Blob"), {}), QStringLiteral("00AB"));

    QBuffer target;
    target.open(QIODevice::ReadWrite);
    // The result is the number of bytes decoded, and the target is left rewound so that the caller
    // can read it straight away.
    EXPECT_EQ(store.ReadBinaryStream(QStringLiteral("UI"), QStringLiteral("Blob"), target), 2);
    EXPECT_EQ(target.pos(), 0);
    EXPECT_EQ(target.data(), QByteArray("\x00\xAB", 2));

    QBuffer untouched;
    untouched.open(QIODevice::ReadWrite);
    // A missing key gives 0 bytes and writes nothing to the target.
    EXPECT_EQ(store.ReadBinaryStream(QStringLiteral("UI"), QStringLiteral("Missing"), untouched), 0);
    EXPECT_EQ(untouched.size(), 0);

    // Damaged hex is decoded up to the first bad digit pair.
    store.WriteString(QStringLiteral("UI"), QStringLiteral("Bad"), QStringLiteral("41x2ff"));
    QBuffer partial;
    partial.open(QIODevice::ReadWrite);
    // 41 is the letter A, x2 is not hex and stops the decoding, so the valid ff behind it is not
    // recovered.
    EXPECT_EQ(store.ReadBinaryStream(QStringLiteral("UI"), QStringLiteral("Bad"), partial), 1);
    EXPECT_EQ(partial.data(), QByteArray("A"));
}

TEST(XMLConfigFile, XmlValuesKeepTheirTree)
{
    TXMLConfigFile store(QString(), TXMLConfigFile::ConfigHeader);
    // A plain text goes in first to show that WriteXML replaces the old content; appending would
    // leave the word old in the result.
    store.WriteString(QStringLiteral("Dialogs"), QStringLiteral("Grid"), QStringLiteral("old"));
    store.WriteXML(QStringLiteral("Dialogs"), QStringLiteral("Grid"), QStringLiteral("<cols><c w=\"10\">a</c><c w=\"20\"/></cols>"));
    // What comes back is wrapped in the key's own element, although only the inner markup was
    // passed in.
    EXPECT_EQ(store.ReadXML(QStringLiteral("Dialogs"), QStringLiteral("Grid"), {}),
              QStringLiteral("<Grid><cols><c w=\"10\">a</c><c w=\"20\"/></cols></Grid>"));
    EXPECT_EQ(store.ReadString(QStringLiteral("Dialogs"), QStringLiteral("Grid"), QStringLiteral("d")), QStringLiteral("d"))
        << "a key holding elements has no plain value";
    EXPECT_EQ(store.ReadXML(QStringLiteral("Dialogs"), QStringLiteral("None"), QStringLiteral("d")), QStringLiteral("d"));
    // The b element is never closed, so the fragment cannot be parsed and the write is refused.
    EXPECT_THROW(store.WriteXML(QStringLiteral("Dialogs"), QStringLiteral("Grid"), QStringLiteral("<a><b></a>")), EVdkXMLError);
}

TEST(XMLConfigFile, BadNamesAreRefusedOnWriteAndMissOnRead)
{
    TXMLConfigFile store(QString(), TXMLConfigFile::ConfigHeader);
    // The last name consists of spaces only and is empty once they are dropped. A write has to
    // throw, since such a name would make the file unreadable, whereas a read just finds nothing
    // and returns its default.
    for (const char* name : {"", "1st", "a<b", "a/b", "x&y", "   "}) {
        EXPECT_THROW(store.WriteString(QStringLiteral("General"), QString::fromLatin1(name), QStringLiteral("v")), EVdkXMLError) << name;
        EXPECT_THROW(store.WriteString(QString::fromLatin1(name), QStringLiteral("k"), QStringLiteral("v")), EVdkXMLError) << name;
        EXPECT_EQ(store.ReadString(QString::fromLatin1(name), QStringLiteral("k"), QStringLiteral("d")), QStringLiteral("d")) << name;
    }
}

TEST(XMLConfigFile, SavedFileReloadsEveryValue)
{
    vdktest::TempDir dir;
    const QString path = dir.file("config.xml");
    // Mixes markup characters, a CR LF pair, a tab and a character outside the 16-bit range. XML
    // parsers turn a literal CR LF into LF, so the CR survives only if it is written as a
    // character reference.
    const QString tricky = QStringLiteral("a < b & \"c\" 'd' > e\r\nline 2\ttab \U0001F600 äöü");
    {
        TXMLConfigFile store(path, TXMLConfigFile::ConfigHeader);
        store.WriteString(QStringLiteral("General"), QStringLiteral("Text"), tricky);
        // A value of nothing but white space is easily lost when XML is loaded, so it gets its own
        // key.
        store.WriteString(QStringLiteral("General"), QStringLiteral("Blank"), QStringLiteral(" "));
        // XML 1.0 cannot hold these control characters, and the store leaves them out: abc is
        // expected after reloading. The literal is split because b and c are hex digits and would
        // be read as part of the escapes.
        store.WriteString(QStringLiteral("General"), QStringLiteral("Control"), QStringLiteral("a\x01" "b\x1f" "c"));
        store.WriteInteger(QStringLiteral("Main Window"), QStringLiteral("Left"), -20);
        store.UpdateFile();
        // Changed after the first save, so the reload can find 5 only if the second save took
        // effect.
        store.WriteInteger(QStringLiteral("Main Window"), QStringLiteral("Left"), 5);
        store.UpdateFile(); // replaces the file it wrote before
    }
    const QByteArray saved = dir.read("config.xml");
    EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << saved.constData();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The saved file may be read and written by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Hidden files are listed too, so a leftover temporary file with a leading dot would also be
    // noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"config.xml"})) << "no temporary file left";

    TXMLConfigFile again(path, TXMLConfigFile::ConfigHeader);
    EXPECT_TRUE(again.DamagedFileName().isEmpty());
    EXPECT_EQ(again.ReadString(QStringLiteral("General"), QStringLiteral("Text"), {}), tricky);
    EXPECT_EQ(again.ReadString(QStringLiteral("General"), QStringLiteral("Blank"), {}), QStringLiteral(" "));
    EXPECT_EQ(again.ReadString(QStringLiteral("General"), QStringLiteral("Control"), {}), QStringLiteral("abc"));
    EXPECT_EQ(again.ReadInteger(QStringLiteral("MainWindow"), QStringLiteral("Left"), 0), 5);
}

TEST(XMLConfigFile, DamagedFileIsKeptAsideAndNeverOverwritten)
{
    // Conversion from a C string stops at the first zero byte, so the last entry is three bytes
    // long: FF, FE and <, which is half a UTF-16 unit.
    const QByteArray damaged[] = {
        "<xml><vdkconfig><General><LocalOnly>0</LocalOnly></Gen",   // truncated
        "",                                                         // emptied by a crash
        "not xml at all",
        "<xml><vdkconfig></vdkconfig></xml><second/>",
        QByteArray("<a>").repeated(5000),                           // absurd nesting
        "\xFF\xFE<\x00x\x00",                                       // UTF-16 cut in the middle
    };
    for (const QByteArray& bytes : damaged) {
        vdktest::TempDir dir;
        TLogger log;
        log.SetFileName(dir.file("log.txt"));
        dir.write("config.xml", bytes);
        // The logger is needed only while the constructor loads the file. Holding the scope in an
        // optional lets reset() end it before the log is read, and the logger is declared earlier
        // so that it outlives the scope.
        std::optional<vdk::TScopedInstance<TLogger>> logScope(std::in_place, SetDebugLog, &log);
        TXMLConfigFile store(dir.file("config.xml"), TXMLConfigFile::ConfigHeader);
        logScope.reset();
        log.Flush(); // lines are written by the logger's own thread
        const QString aside = store.DamagedFileName();
        // An assertion that ends the test, because the checks below read the file under this name.
        ASSERT_FALSE(aside.isEmpty()) << bytes.left(40).constData();
        EXPECT_TRUE(QFileInfo(aside).fileName().startsWith(QStringLiteral("config.xml.damaged-")));
        EXPECT_EQ(dir.read(QFileInfo(aside).fileName()), bytes);
        EXPECT_TRUE(dir.read("log.txt").contains("config.xml.damaged-")) << "the failure is logged";

        EXPECT_FALSE(store.ReadBool(QStringLiteral("General"), QStringLiteral("LocalOnly"), false)) << "defaults";
        // A store that put its file aside must still be able to save: the new value lands in
        // config.xml, and the kept copy stays byte for byte the same.
        store.WriteInteger(QStringLiteral("General"), QStringLiteral("Fresh"), 1);
        store.UpdateFile();
        EXPECT_EQ(dir.read(QFileInfo(aside).fileName()), bytes) << "the kept copy survives saving";
        EXPECT_EQ(TXMLConfigFile(dir.file("config.xml"), TXMLConfigFile::ConfigHeader)
                      .ReadInteger(QStringLiteral("General"), QStringLiteral("Fresh"), 0), 1);
    }
}

TEST(XMLConfigFile, SavingIntoAMissingFolderFails)
{
    vdktest::TempDir dir;
    // The folder gone does not exist and is not created. Opening the store works all the same,
    // because a missing file just means defaults; only saving throws.
    TXMLConfigFile store(dir.file("gone/config.xml"), TXMLConfigFile::ConfigHeader);
    store.WriteBool(QStringLiteral("General"), QStringLiteral("X"), true);
    EXPECT_THROW(store.UpdateFile(), EVdkFileError);
    // An empty name gives a store that lives in memory, so there is nowhere to save it.
    TXMLConfigFile nameless(QString(), TXMLConfigFile::ConfigHeader);
    EXPECT_THROW(nameless.UpdateFile(), EVdkFileError);
}

// Well-formed, but without the element its settings live in: nothing could be
// saved into it, so it is kept aside like a damaged file and saving works again.
TEST(XMLConfigFile, DocumentWithoutSectionElementIsPutAside)
{
    // All three parse without error, but none has vdkconfig under the root. The last one holds
    // desktop, the section element of the other layout, which does not count here.
    const QByteArray odd[] = {"<xml>just text</xml>", "<xml/>", "<xml><desktop/></xml>"};
    for (const QByteArray& bytes : odd) {
        vdktest::TempDir dir;
        dir.write("config.xml", bytes);
        TXMLConfigFile store(dir.file("config.xml"), TXMLConfigFile::ConfigHeader);
        ASSERT_FALSE(store.DamagedFileName().isEmpty()) << bytes.constData();
        EXPECT_EQ(dir.read(QFileInfo(store.DamagedFileName()).fileName()), bytes);
        EXPECT_EQ(store.ReadInteger(QStringLiteral("General"), QStringLiteral("K"), 4), 4);
        store.WriteInteger(QStringLiteral("General"), QStringLiteral("K"), 1);
        store.UpdateFile();
        EXPECT_EQ(TXMLConfigFile(dir.file("config.xml"), TXMLConfigFile::ConfigHeader)
                      .ReadInteger(QStringLiteral("General"), QStringLiteral("K"), 0), 1);
    }
}

TEST(XMLConfigFile, PathOperationsForTheDesktopLayout)
{
    TXMLConfigFile store(QString(), TXMLConfigFile::DesktopHeader);
    const QString section = QStringLiteral("desktop/file_0cc175b9c0f1b6a8/folder_12");
    EXPECT_FALSE(store.PathExists(section));
    // Creates every missing element along the path. A leading slash is accepted and the path still
    // starts below the root element, unlike in the lookups further down.
    store.ForceNodes(QLatin1Char('/') + section);
    ASSERT_TRUE(store.PathExists(section));
    store.WriteValue(section, QStringLiteral("x"), QStringLiteral("40"));
    store.WriteValue(section, QStringLiteral("visible"), QStringLiteral("-1"));
    store.WriteValue(section, QStringLiteral("x"), QString()); // keeps 40
    store.WriteValue(QStringLiteral("desktop/none"), QStringLiteral("x"), QStringLiteral("1")); // selects nothing
    // Shares its first two elements with folder_12; they have to be reused, and the values written
    // above must stay.
    store.ForceNodes(QStringLiteral("desktop/file_0cc175b9c0f1b6a8/folder_13"));

    struct Case { const char* path; bool exists; const char* text; };
    // Relative paths start at the root element, absolute ones above it, so /xml/desktop is found
    // and /desktop is not. The text of an element joins all the texts below it: 40 and -1 give
    // 40-1 for the empty path, and .. reaches the document around the root with the same result.
    // Names, *, . and .. work as steps; empty steps, [1], @attr and functions select nothing and
    // do not throw.
    const Case cases[] = {
        {"desktop/file_0cc175b9c0f1b6a8/folder_12/x", true, "40"},
        {"desktop/file_0cc175b9c0f1b6a8/folder_12/visible", true, "-1"},
        {"/xml/desktop/file_0cc175b9c0f1b6a8/folder_12/x", true, "40"},
        {"desktop/*/folder_12/./x", true, "40"},
        {"desktop/file_0cc175b9c0f1b6a8/folder_13/../folder_12/x", true, "40"},
        {"", true, "40-1"},
        {"desktop/none", false, ""},
        {"/desktop", false, ""},
        {"desktop//x", false, ""},
        {"desktop/file_0cc175b9c0f1b6a8/folder_12[1]/x", false, ""},
        {"desktop/@attr", false, ""},
        {"count(desktop)", false, ""},
        {"..", true, "40-1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(store.PathExists(QString::fromLatin1(c.path)), c.exists) << c.path;
        EXPECT_EQ(store.SelectXPath(QString::fromLatin1(c.path)), QString::fromLatin1(c.text)) << c.path;
    }

    // Removes the named child together with its values; the sibling folder_13 must remain. When
    // the parent is missing, as in the next call, nothing happens.
    store.DeleteNode(QStringLiteral("desktop/file_0cc175b9c0f1b6a8"), QStringLiteral("folder_12"));
    store.DeleteNode(QStringLiteral("desktop/missing"), QStringLiteral("folder_12"));
    EXPECT_FALSE(store.PathExists(section));
    EXPECT_TRUE(store.PathExists(QStringLiteral("desktop/file_0cc175b9c0f1b6a8/folder_13")));
    // 2nd starts with a digit and cannot be an element name, so the path is refused.
    EXPECT_THROW(store.ForceNodes(QStringLiteral("desktop/file 1/2nd")), EVdkXMLError);
}

TEST(XMLConfigFile, EveryTruncationOfASavedFileLoadsOrIsPutAside)
{
    vdktest::TempDir dir;
    const QString path = dir.file("config.xml");
    {
        TXMLConfigFile store(path, TXMLConfigFile::ConfigHeader);
        store.WriteString(QStringLiteral("General"), QStringLiteral("Name"), QStringLiteral("äö <&> \U0001F600"));
        store.WriteXML(QStringLiteral("UI"), QStringLiteral("Grid"), QStringLiteral("<g a=\"1\"><c/></g>"));
        store.UpdateFile();
    }
    const QByteArray full = dir.read("config.xml");
    // Cuts the file after every byte count from 0 to one short of the whole, which also splits the
    // multi-byte characters of the name. No cut may crash the loader or make it throw.
    for (qsizetype length = 0; length < full.size(); ++length) {
        const QByteArray bytes = full.left(length);
        dir.write("config.xml", bytes);
        TXMLConfigFile store(path, TXMLConfigFile::ConfigHeader);
        // Either outcome is accepted, but a file that was put aside must hold exactly the bytes
        // that were cut.
        if (!store.DamagedFileName().isEmpty()) {
            EXPECT_EQ(dir.read(QFileInfo(store.DamagedFileName()).fileName()), bytes) << length;
            // Cleared away so that the copies of earlier lengths do not pile up in the folder.
            QFile::remove(store.DamagedFileName());
        }
        // This key was never written, so the default is right whether or not the cut file loaded;
        // the read shows that the store is usable in both cases.
        EXPECT_EQ(store.ReadString(QStringLiteral("General"), QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
    }
}
