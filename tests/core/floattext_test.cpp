#include "core/FloatText.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>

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

// Stored dates and numbers take a direct road; it must read every text exactly
// as the locale parser of the general form does.
TEST(FloatText, PlainStoredNumbersReadLikeTheGeneralForm)
{
    struct Case { const char* text; QChar sep; };
    const Case cases[] = {
        {"46369,2500115741", ','}, {"0", ','}, {"-0", ','}, {"-0,5", ','}, {"12345678901234567890", ','},
        {"0,1", ','}, {"0,30000000000000004", ','}, {"1,7976931348623157", ','}, {"2,2250738585072014", ','},
        {"9007199254740993", ','}, {"123456789012345678901234567890,123456789012345678901", ','},
        {"007", ','}, {"00,5", ','}, {"5,", ','}, {",5", ','}, {"+5", ','}, {"1,5e3", ','}, {" 7,25 ", ','},
        {"3.75", '.'}, {"-12.5", '.'},
    };
    for (const auto& c : cases) {
        QString general = QString::fromLatin1(c.text).trimmed();
        general.replace(c.sep, QLatin1Char('.'));
        bool ok = false;
        const double expected = QLocale::c().toDouble(general, &ok);
        const std::optional<double> read = vdk::TextToFloat(QString::fromLatin1(c.text), c.sep);
        ASSERT_EQ(read.has_value(), ok) << c.text;
        if (ok) {
            EXPECT_EQ(*read, expected) << c.text;
            EXPECT_EQ(std::signbit(*read), std::signbit(expected)) << c.text;
        }
    }
}
