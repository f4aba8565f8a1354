#include "core/DateTime.h"

#include <gtest/gtest.h>

TEST(TDateTime, ConvertsBothWays)
{
    struct Case { QDateTime dt; double value; };
    const Case cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(12, 0)), 2.5},
        {QDateTime(QDate(2026, 12, 13), QTime(6, 0)), 46369.25},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(vdk::DateTimeToTDateTime(c.dt), c.value) << c.dt.toString().toStdString();
        EXPECT_EQ(vdk::TDateTimeToDateTime(c.value), c.dt) << c.value;
    }
}

// The UTC clock is read without a QDateTime; it must land where the converted
// QDateTime of the same moment does.
TEST(TDateTime, NowUtcMatchesTheConvertedClock)
{
    const TDateTime before = vdk::DateTimeToTDateTime(QDateTime::currentDateTimeUtc());
    const TDateTime now = vdk::NowUTC();
    const TDateTime after = vdk::DateTimeToTDateTime(QDateTime::currentDateTimeUtc());
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}
