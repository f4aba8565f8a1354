/*
 * Checks that all 256 byte values survive the way to text and back, and that a character without a
 * byte is replaced or, in the exact form, makes the conversion fail.
 */
#include "core/Ansi.h"

#include <gtest/gtest.h>

TEST(Ansi, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all += char(b);
    const QString text = vdk::AnsiToText(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text.at(0x80), QChar(0x20AC));
    EXPECT_EQ(text.at(0x81), QChar(0x81)); // undefined in the code page: kept as is
    EXPECT_EQ(text.at(0x9F), QChar(0x178));
    EXPECT_EQ(text.at(0xE9), QChar(0xE9));
    EXPECT_EQ(vdk::TextToAnsi(text), all);
    EXPECT_EQ(vdk::TextToAnsiExact(text), std::optional<QByteArray>(all));
}

TEST(Ansi, MissingCharacters)
{
    const QString text = QStringLiteral("a\u20ACb\u0416c");
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \x80 escape.
    EXPECT_EQ(vdk::TextToAnsi(text), QByteArray("a\x80" "b?c"));
    EXPECT_EQ(vdk::TextToAnsi(text, '_'), QByteArray("a\x80" "b_c"));
    EXPECT_FALSE(vdk::TextToAnsiExact(text).has_value());
    EXPECT_FALSE(vdk::AnsiCharToByte(QChar(0x0416)).has_value());
}
