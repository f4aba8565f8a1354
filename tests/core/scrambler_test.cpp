#include "core/BuiltInKeys.h"
#include "core/Exception.h"
#include "core/Scrambler.h"

#include <gtest/gtest.h>

using namespace vdk;

namespace {

const QString kPhraseKey = QStringLiteral("#48Qwrtz]pohkvbx%3");

} // namespace

// Stored forms computed outside the program from the algorithm; other files hold them.
TEST(Scrambler, WritesAndReadsTheStoredForm)
{
    struct Case {
        const char* what;
        QString value;
        QString key;
        QString stored;
    };
    const Case cases[] = {
        {"key longer than the Base64 text", QStringLiteral("abc"), QStringLiteral("0123456789"),
         QString() + QStringLiteral("ifxYmlona`4") + QChar(0x1)},
        {"non-ASCII and a surrogate pair", QString::fromUtf8("Grüße € \xF0\x9F\x98\x80"), kPhraseKey,
         QString() + QStringLiteral("q") + QChar(0x7) + QStringLiteral("t") + QChar(0x15) + QChar(0x1) + QChar(0x3f) + QStringLiteral(";") + QChar(0x1c)
             + QChar(0x7) + QStringLiteral("#+") + QChar(0x1) + QChar(0xc) + QChar(0x7) + QChar(0x15) + QChar(0x1f) + QChar(0x1d)
             + QStringLiteral("y") + QChar(0x8) + QStringLiteral("m_") + QChar(0x10) + QStringLiteral("JO24") + QChar(0x2)},
        {"key shorter, Base64 over two lines",
         QStringLiteral("The quick brown fox jumps over the lazy dog, twice: the quick brown fox!"), QStringLiteral("K3y"),
         QString() + QChar(0x1d) + QStringLiteral("t") + QChar(0x11) + QStringLiteral("'z1") + QChar(0xd) + QChar(0x2) + QChar(0x18) + QChar(0x1c)
             + QStringLiteral("}") + QChar(0xb) + QChar(0x2) + QStringLiteral("t32QJ/F0") + QChar(0xc) + QStringLiteral("i") + QChar(0xf) + QStringLiteral(".p;:W.zD")
             + QChar(0x1a) + QStringLiteral("2q") + QChar(0xf) + QStringLiteral("/^/2z1") + QChar(0x19) + QChar(0x5c) + QStringLiteral("#") + QChar(0x18) + QStringLiteral("q")
             + QChar(0xa) + QChar(0x12) + QStringLiteral("k") + QChar(0x9) + QStringLiteral("~z>") + QChar(0x19) + QStringLiteral("E#2D") + QChar(0x1e) + QStringLiteral("/{")
             + QChar(0x1d) + QStringLiteral(";jK") + QChar(0x1e) + QChar(0x5) + QStringLiteral("0") + QChar(0x3) + QStringLiteral("a") + QChar(0x16) + QChar(0x11)
             + QStringLiteral("`;3>s/d") + QChar(0x15) + QStringLiteral("!R") + QChar(0x0) + QChar(0x9) + QStringLiteral("Z") + QChar(0x1a) + QStringLiteral("&") + QChar(0xa)
             + QStringLiteral("J)Z;&QJ,[98") + QChar(0x2)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScrambleStr(c.value, c.key), c.stored) << c.what;
        EXPECT_EQ(UnscrambleStr(c.stored, c.key), c.value) << c.what;
    }
}

TEST(Scrambler, EmptyValueOrKeyGivesEmpty)
{
    EXPECT_TRUE(ScrambleStr(QString(), kPhraseKey).isEmpty());
    EXPECT_TRUE(ScrambleStr(QStringLiteral("x"), QString()).isEmpty());
    EXPECT_TRUE(UnscrambleStr(QString(), kPhraseKey).isEmpty());
    EXPECT_TRUE(UnscrambleStr(QStringLiteral("x1") + QChar(1), QString()).isEmpty());
    EXPECT_TRUE(UnscrambleXorBase64(QString(), kPhraseKey).isEmpty());
    EXPECT_TRUE(UnscrambleXorBase64(QStringLiteral("abc"), QString()).isEmpty());
}

TEST(Scrambler, CraftedLengthDigitsFailCleanly)
{
    struct Case {
        const char* what;
        QString stored;
    };
    const Case cases[] = {
        {"length beyond the text", QStringLiteral("abc9999") + QChar(4)},
        {"huge length", QStringLiteral("abc99999999999999999999") + QChar(20)},
        {"digits not a number", QStringLiteral("abc1x") + QChar(2)},
        {"more digits than characters", QStringLiteral("ab") + QChar(200)},
        {"no digits", QStringLiteral("abc") + QChar(0)},
        {"only the count", QString(QChar(1))},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(UnscrambleStr(c.stored, kPhraseKey), EVdkError) << c.what;
        EXPECT_THROW(UnscrambleAnsi(c.stored, kPhraseKey), EVdkError) << c.what;
    }
}

TEST(Scrambler, ReadsTheOlderForms)
{
    const QString byteForm = QString() + QStringLiteral("s") + QChar(0xd0) + QStringLiteral("K") + QChar(0x22) + QChar(0x0) + QChar(0x1d) + QChar(0x6)
                             + QChar(0xe) + QChar(0xd) + QStringLiteral(" ") + QChar(0x3f) + QStringLiteral("8;&2(uc8") + QChar(0x1);
    EXPECT_EQ(UnscrambleAnsi(byteForm, kPhraseKey), QString::fromUtf8("Pässwort"));
    EXPECT_EQ(UnscrambleBase64Ansi(QStringLiteral("c9BLIgAdBg4NID84OyYyKHVjOAE="), kPhraseKey),
              QString::fromUtf8("Pässwort"));

    const QString keyStream = QString() + QStringLiteral("aw") + QChar(0x3) + QChar(0xd) + QChar(0x11) + QStringLiteral("G") + QChar(0x1e) + QStringLiteral("+")
                              + QChar(0x13) + QChar(0x1) + QStringLiteral("9") + QChar(0xc) + QChar(0x11) + QStringLiteral("#E") + QChar(0x18);
    EXPECT_EQ(UnscrambleXorBase64(keyStream, kPhraseKey), QString::fromUtf8("Pässwort €"));

    char buffer[4] = {};
    XorWithKey(buffer, 4, 1, "abc");
    EXPECT_EQ(QByteArray(buffer, 4), QByteArray("cabc"));
}

TEST(BuiltInKeys, DefaultIsTheFormatsValueAndCanBeOverridden)
{
    EXPECT_EQ(BuiltInKey(TBuiltInKey::PhraseFilePassword), kPhraseKey);
    SetBuiltInKey(TBuiltInKey::PhraseFilePassword, QStringLiteral("other"));
    EXPECT_EQ(BuiltInKey(TBuiltInKey::PhraseFilePassword), QStringLiteral("other"));
    SetBuiltInKey(TBuiltInKey::PhraseFilePassword, QString());
    EXPECT_EQ(BuiltInKey(TBuiltInKey::PhraseFilePassword), kPhraseKey);
}
