// The date and time engine: options, shifts, workdays, rounding, patterns.
#include "macros/DateEngine.h"
#include "macros/MacroEngine.h"
#include "macros/fake/FakeMacroClock.h"

#include <QDateTime>
#include <gtest/gtest.h>
#include <ostream>

// It is inline because other test sources define the same function: identical inline definitions
// may be linked into one program, while ordinary ones would clash.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

using namespace vdkmacro;

namespace {

// Builds a moment from calendar parts; leaving out the time means midnight.
TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return vdk::DateTimeToTDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s)));
}

// ISO-like dates with "-" as the separator, a 24-hour clock.
TMacroLocale TestLocale()
{
    // All formats are set by hand, so the expected texts do not depend on the locale of the
    // machine that runs the tests.
    TMacroLocale l;
    l.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    l.LongDateFormat = QStringLiteral("dddd d mmmm yyyy");
    l.ShortTimeFormat = QStringLiteral("hh:nn");
    l.LongTimeFormat = QStringLiteral("hh:nn:ss");
    // The slash in a pattern is a placeholder for this character, which is why yyyy/mm/dd prints
    // 2026-01-15.
    l.DateSeparator = QLatin1Char('-');
    l.TimeSeparator = QLatin1Char(':');
    return l;
}

} // namespace

// Each row applies an option string to a fixed moment. Options work in either order, and an
// unusable value leaves the moment unchanged instead of failing, so the formatted text is still
// produced.
TEST(DateEngine, OptionsShiftsAndRounding)
{
    // The weekdays matter for the workday rows: one workday after Friday the 16th is Monday the
    // 19th, and one before that Monday is the Friday.
    const TDateTime thu = At(2026, 1, 15, 10, 52, 30);
    const TDateTime fri = At(2026, 1, 16, 9, 0, 0);
    const TDateTime mon = At(2026, 1, 19, 9, 0, 0);
    struct Row {
        TDateTime base;
        const char* args;
        const char* expected;
    };
    // Case matters in shift units: w counts workdays and W calendar days, M is months and N
    // minutes. From 10:52:30 on the 15th, -1D+3H-2N+30S goes to the 14th, then 13:52:30, 13:50:30
    // and 13:51:00. Month and year shifts stop at the last day of the month, so January 31 plus 1M
    // is February 28. Rounding with -r 15 takes 10:52 to 10:45 and -rp 15 to 11:00, while 10:00:10
    // stays at 10:00:00 because the seconds alone do not push it up.
    const Row rows[] = {
        {thu, "", "2026-01-15 10:52:30"},
        {thu, "-f yyyy/mm/dd -s +1D", "2026-01-16"},
        {thu, "-s +1D -f yyyy/mm/dd", "2026-01-16"},
        {thu, "-f yyyy/mm/dd -S +1D", "2026-01-16"},
        {thu, "-f yyyy/mm/dd -s +5", "2026-01-15"},
        {thu, "-f yyyy/mm/dd hh -s +2h", "2026-01-17 10"},   // lower-case h counts as days
        {thu, "-f yyyy/mm/dd hh -s +2H", "2026-01-15 12"},
        {thu, "-f yyyy/mm/dd hh:nn:ss -s -1D+3H-2N+30S", "2026-01-14 13:51:00"},
        {thu, "-f yyyy/mm/dd -s +1D+2D", "2026-01-17"},      // a later number of a unit replaces
        {fri, "-f yyyy/mm/dd hh:nn -s 1w", "2026-01-19 09:00"},
        {fri, "-f yyyy/mm/dd -s 1W", "2026-01-17"},
        {mon, "-f yyyy/mm/dd -s -1w", "2026-01-16"},
        {fri, "-f yyyy/mm/dd -s 6w", "2026-01-26"},
        {At(2026, 1, 17), "-f yyyy/mm/dd -s 1w", "2026-01-19"}, // from a Saturday
        {At(2026, 1, 31), "-f yyyy/mm/dd -s 1M", "2026-02-28"},
        {At(2024, 1, 31), "-f yyyy/mm/dd -s 1M", "2024-02-29"},
        {At(2024, 2, 29), "-f yyyy/mm/dd -s 1Y", "2025-02-28"},
        {At(2026, 1, 15, 10, 52), "-f hh:nn -r 15", "10:45"},
        {At(2026, 1, 15, 10, 52), "-f hh:nn -rp 15", "11:00"},
        {At(2026, 1, 15, 10, 7, 30), "-f hh:nn:ss -r 15", "10:00:00"},
        {At(2026, 1, 15, 10, 7, 30), "-f hh:nn:ss -r 0", "10:07:30"},
        {At(2026, 1, 15, 10, 7, 30), "-f hh:nn:ss -r x", "10:07:30"},
        {At(2026, 1, 15, 23, 55), "-f yyyy/mm/dd hh:nn -rp 15", "2026-01-16 00:00"},
        {At(2026, 1, 15, 10, 0, 10), "-f hh:nn:ss -rp 15", "10:00:00"},
        {At(2026, 1, 1), "-d", "1"},
        {At(2024, 12, 31), "-d", "366"},
        {At(2012, 12, 31), "-w", "1"},
        {At(2012, 12, 31), "-f x -w -d", "1"},                // the one further left wins
        {At(2012, 12, 31), "-d -w", "366"},
        {thu, "-f yyyy/mm/dd -value 2026-03-01 -s +1D", "2026-03-02"},
        {thu, "-f yyyy/mm/dd hh:nn -value 2026-03-01 08:15", "2026-03-01 08:15"},
        {At(2031, 5, 5), "-f yyyy/mm/dd -value 03-01", "2031-03-01"},   // no year: the base's year
        {thu, "-f yyyy/mm/dd -value 99-03-01", "1999-03-01"},
        // Bad input leaves the moment as it was.
        {thu, "-f yyyy/mm/dd -value garbage", "2026-01-15"},
        {thu, "-f yyyy/mm/dd -value 2026-02-30", "2026-01-15"},
        {thu, "-f yyyy/mm/dd -s +-3D", "2026-01-15"},
        {thu, "-f yyyy/mm/dd -s 99999999999D", "2026-01-15"},
        {thu, "-f yyyy/mm/dd -s 99999999Y", "2026-01-15"},
        {thu, "-f yyyy/mm/dd -s 2000000000w", "2026-01-15"},
        {thu, "-f yyyy/mm/dd -s 2000000000H", "2026-01-15"},
        {thu, "-unknown -f yyyy", "2026"},
    };
    const TMacroLocale locale = TestLocale();
    // The pattern c is the default for rows without -f and gives the short date with the long
    // time; -d and -w return a number instead.
    for (const Row& r : rows)
        EXPECT_EQ(FormatMacroDateTime(QString::fromLatin1(r.args), QStringLiteral("c"), r.base, locale),
                  QString::fromLatin1(r.expected))
            << r.args;
}

// Checks the pattern letters one group at a time. The meaning of m depends on its neighbours: in
// hh:mm it is the minute, in mm/dd the month.
TEST(DateEngine, Patterns)
{
    // A TDateTime counts days, so 0.089 / 86400 adds 89 milliseconds, which z prints as 89 and zzz
    // as 089.
    const TDateTime morning = At(2026, 1, 5, 9, 4, 7) + 0.089 / 86400;
    const TDateTime afternoon = At(2026, 1, 15, 14, 5, 0);
    // Half past midnight is the edge of the 12-hour clock: hour 0 has to print as 12 with AM.
    const TDateTime midnight = At(2026, 1, 15, 0, 30, 0);
    struct Row {
        TDateTime moment;
        const char* pattern;
        const char* expected;
    };
    // An am/pm marker also changes hours that stand before it, so hh AMPM gives 02 PM while hh
    // alone gives 14. Quoted text is copied without its quotes, and an empty pattern gives an
    // empty string, not the default format.
    const Row rows[] = {
        {morning, "d dd ddd dddd", "5 05 Mon Monday"},
        {morning, "m mm mmm mmmm yy yyyy", "1 01 Jan January 26 2026"},
        {morning, "h hh n nn s ss z zzz", "9 09 4 04 7 07 89 089"},
        {morning, "hh:mm", "09:04"},                  // m after an hour is the minute
        {morning, "mm/dd", "01-05"},
        {morning, "ddddd", "2026-01-05"},
        {morning, "dddddd", "Monday 5 January 2026"},
        {morning, "t|tt", "09:04|09:04:07"},
        {morning, "c", "2026-01-05 09:04:07"},
        {afternoon, "h:nn am/pm", "2:05 pm"},
        {afternoon, "h:nn AM/PM", "2:05 PM"},
        {afternoon, "h:nn a/p", "2:05 p"},
        {afternoon, "hh AMPM", "02 PM"},
        {midnight, "h:nn ampm", "12:30 AM"},
        {afternoon, "'at' hh\"h\" x", "at 14h x"},
        {afternoon, "DD.MM.YYYY", "15.01.2026"},     // specifiers ignore case
        {afternoon, "e gg", "2026 A.D."},
        {afternoon, "", ""},
    };
    const TMacroLocale locale = TestLocale();
    for (const Row& r : rows)
        EXPECT_EQ(FormatDateTimePattern(QString::fromLatin1(r.pattern), r.moment, locale),
                  QString::fromLatin1(r.expected))
            << r.pattern;
}

TEST(DateEngine, WorkdaysKeepTheTime)
{
    const TDateTime fri = At(2026, 1, 16, 17, 45);
    // The flag makes Saturday count as a workday: from Friday the 16th one step ends on Monday the
    // 19th without it and on Saturday the 17th with it.
    EXPECT_EQ(ShiftWorkdays(1, false, fri), At(2026, 1, 19, 17, 45));
    EXPECT_EQ(ShiftWorkdays(1, true, fri), At(2026, 1, 17, 17, 45));
    EXPECT_EQ(ShiftWorkdays(-5, false, fri), At(2026, 1, 9, 17, 45));
    // A shift of zero does not move a Sunday on to the next workday.
    EXPECT_EQ(ShiftWorkdays(0, false, At(2026, 1, 18)), At(2026, 1, 18));
}

TEST(DateEngine, CommandsUseTheClockAndTheLocaleFormats)
{
    // The clock stands still at a known moment, and it is declared before the engine so that it
    // outlives the engine that is given its address.
    TFakeMacroClock clock(At(2026, 7, 4, 8, 9, 10));
    TMacroServices services;
    services.Clock = &clock;
    services.Locale = TestLocale();
    TMacroEngine engine(services);
    struct Row {
        const char* macro;
        const char* expected;
    };
    // Without -f each command takes its format from the locale: date the short date and time the
    // long time, which shows the seconds. Command names are accepted in any case.
    const Row rows[] = {
        {"datetime", "2026-07-04 08:09:10"},
        {"DATETIME -f yyyy", "2026"},
        {"date", "2026-07-04"},
        {"date -s +1D", "2026-07-05"},
        {"time", "08:09:10"},
        {"time -rp 30", "08:30:00"},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(engine.ExecuteMacroCommand(QString::fromLatin1(r.macro))) << r.macro;
        EXPECT_EQ(engine.GetLastMacroResult(), QString::fromLatin1(r.expected)) << r.macro;
    }
}

// Qt writes months as M and minutes as m, whereas the engine's patterns use m and n, so the
// formats must be converted. Formatting a known moment with the converted patterns shows that
// month and minute were not mixed up.
TEST(DateEngine, LocaleFromQtPatterns)
{
    // The locales are named explicitly, but their texts come from the locale data that Qt ships,
    // so the expected strings rest on that data.
    const TMacroLocale de = TMacroLocale::FromQLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.DateSeparator, QLatin1Char('.'));
    EXPECT_EQ(de.DecimalSeparator, QLatin1Char(','));
    EXPECT_EQ(de.ThousandSeparator, QLatin1Char('.'));
    EXPECT_EQ(FormatDateTimePattern(de.ShortDateFormat, At(2026, 3, 9, 7, 5), de), u"09.03.26"_qs);
    EXPECT_EQ(FormatDateTimePattern(de.ShortTimeFormat, At(2026, 3, 9, 7, 5), de), u"07:05"_qs);
    const TMacroLocale us = TMacroLocale::FromQLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(FormatDateTimePattern(us.ShortDateFormat, At(2026, 3, 9, 17, 5), us), u"3/9/26"_qs);
    EXPECT_EQ(FormatDateTimePattern(us.ShortTimeFormat, At(2026, 3, 9, 17, 5), us), u"5:05 PM"_qs);
    // Parsing takes more than the short formats print: a year with four digits here, and seconds
    // in the German text below.
    EXPECT_EQ(ParseLocaleDateTime(u"3/9/2026 5:05 PM"_qs, us), At(2026, 3, 9, 17, 5));
    EXPECT_EQ(ParseLocaleDateTime(u"09.03.2026 07:05:30"_qs, de), At(2026, 3, 9, 7, 5, 30));
    // Impossible dates and times give an empty optional; they are not rolled over into March 3 or
    // the next day.
    EXPECT_FALSE(ParseLocaleDateTime(u"31.02.2026"_qs, de).has_value());
    EXPECT_FALSE(ParseLocaleDateTime(u"09.03.2026 25:00"_qs, de).has_value());
}
