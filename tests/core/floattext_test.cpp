#include "core/FloatText.h"

#include <gtest/gtest.h>

TEST(FloatText, WritesAndReadsWithTheChosenSeparator)
{
    struct Case { double value; QChar sep; const char* text; };
    const Case cases[] = {
        {1.5, ',', "1,5"}, {-0.25, ',', "-0,25"}, {3, ',', "3"}, {1.5, '.', "1.5"},
        {46369.25, ',', "46369,25"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vdk::FloatToText(c.value, c.sep), QString::fromLatin1(c.text)) << c.text;
        EXPECT_EQ(vdk::TextToFloat(QString::fromLatin1(c.text), c.sep), c.value) << c.text;
    }
}

TEST(FloatText, RejectsWhatIsNotAPlainNumber)
{
    for (const char* bad : {"", " ", "x", "1.5", "1,5,5", "inf", "nan", "0x10", "1 000"})
        EXPECT_FALSE(vdk::TextToFloat(QString::fromLatin1(bad)).has_value()) << bad;
    EXPECT_EQ(vdk::TextToFloat(QStringLiteral(" 2,5 ")), 2.5);
}
