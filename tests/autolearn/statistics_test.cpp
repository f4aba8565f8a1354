// The statistics: saved time and money from the counters and the rates, the
// durations and texts the window shows, and the window's own behaviour.
#include "autolearn/StatsForm.h"

#include "controls/FakeDialogService.h"
#include "controls/StdSpinEdit.h"
#include "core/Translator.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace vdk;

TEST(Statistics, SavedTimeCountsWholeMinutesLessThreeSecondsAPhraseAndNeverGoesBelowZero)
{
    // First row: 600 characters at 120 a minute are 5 minutes, or 300 s; 4 phrases at 3 s each
    // take off 12, which leaves 288 s for today. At 10 an hour that is 288 / 60 * 10 / 60 = 0.8.
    // In the second row 119 characters do not fill one minute, so 0 - 3 would be negative and 0 is
    // expected. A rate of 0 must give zeros as well, not a division by zero.
    const struct {
        TStatsCounters counters;
        int rate, hourly;
        bool on;
        TStatsSaved saved;
    } rows[] = {
        {{4, 4, 600, 600}, 120, 10, true, {288, 291, 0.8, 291.0 / 60 * 10 / 60}},
        // A loss is no saving.
        {{1, 1, 119, 119}, 120, 10, true, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, 120, 10, true, {0, 0, 0, 0}},
        {{4, 4, 600, 600}, 0, 10, true, {0, 0, 0, 0}},
        {{4, 4, 600, 600}, 120, 10, false, {0, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        const TStatsSaved s = ComputeSavings(row.counters, row.rate, row.hourly, row.on);
        EXPECT_EQ(s.TodayTime, row.saved.TodayTime);
        EXPECT_EQ(s.TotalTime, row.saved.TotalTime);
        // Times are whole seconds and compared exactly; the money comes from floating-point
        // division and needs a tolerance.
        EXPECT_NEAR(s.TodayMoney, row.saved.TodayMoney, 1e-9);
        EXPECT_NEAR(s.TotalMoney, row.saved.TotalMoney, 1e-9);
    }
}

TEST(Statistics, DurationsAndTextsReadAsTheUserExpects)
{
    // Seconds short of a minute are dropped and so are units that come to zero: 3725 is 3600 + 2 *
    // 60 + 5 and gives one hour and two minutes, while two days and 120 s show no hours. Below 60
    // the text is empty. A single minute still uses the plural word.
    const struct {
        int seconds;
        QString text;
    } rows[] = {
        {0, ""}, {59, ""}, {60, "1 minutes"}, {3725, "1 hour, 2 minutes"}, {7200, "2 hours"},
        {90061, "1 day, 1 hour, 1 minutes"}, {2 * 86400 + 120, "2 days, 2 minutes"},
    };
    for (const auto& row : rows) {
        // The plurals are replaced before the singulars, because "day" also matches inside "days"
        // and would leave a stray s behind.
        const QString expected = QString(row.text)
                                     .replace("days", Translator().TranslateStr(515))
                                     .replace("day", Translator().TranslateStr(518))
                                     .replace("hours", Translator().TranslateStr(514))
                                     .replace("hour", Translator().TranslateStr(517))
                                     .replace("minutes", Translator().TranslateStr(516));
        EXPECT_EQ(FormatDuration(row.seconds), expected) << row.seconds;
    }
    // With counters at zero, message 520 is expected even though a saving of 60 s is passed in.
    EXPECT_EQ(TodayStatsText({}, {60, 0, 0, 0}), Translator().TranslateStr(520));
    // Only the figures are looked for, so the wording around them may change with the language.
    // The 0.8 must appear with two decimals.
    const QString today = TodayStatsText({4, 4, 600, 600}, {288, 291, 0.8, 0.8});
    EXPECT_TRUE(today.contains("4") && today.contains("600") && today.contains("0.80")) << qPrintable(today);
    // With 200 as the first counter the totals stay hidden at 700 and show at 801; the exact limit
    // between the two is not pinned down here.
    EXPECT_FALSE(TotalStatsVisible({200, 700, 0, 0}));
    EXPECT_TRUE(TotalStatsVisible({200, 801, 0, 0}));
    // 5.01 * 60 is 300.6 and must give 301, so the fraction may not simply be cut off.
    EXPECT_EQ(MeasuredCharsPerMinute(5.0), 300);
    EXPECT_EQ(MeasuredCharsPerMinute(5.01), 301);
}

namespace {

struct TStatsHost : IStatsHost {
    TStatsCounters counters{4, 50, 600, 90000};
    int rate = 120, hourly = 10;
    bool on = true, measured = true, canConfig = true, canReset = false;
    QStringList calls;
    TStatsCounters Counters() override { return counters; }
    int TypingRate() override { return rate; }
    int HourlyRate() override { return hourly; }
    bool DoStatistics() override { return on; }
    bool TypingMeasured() override { return measured; }
    bool CanConfigGlobal() override { return canConfig; }
    bool CanResetStats() override { return canReset; }
    void SetRates(int r, int h) override
    {
        rate = r;
        hourly = h;
        calls << QStringLiteral("rates %1 %2").arg(r).arg(h);
    }
    void ResetTypingRate() override
    {
        measured = false;
        rate = 120;
        calls << "reset rate";
    }
    void ResetStats() override
    {
        counters = {};
        calls << "reset";
    }
    void SetDoStatistics(bool value) override
    {
        on = value;
        calls << QStringLiteral("stats %1").arg(value);
    }
};

} // namespace

TEST(StatsForm, ShowsTheFiguresEditsTheRatesAndAppliesTheSwitchOnEscape)
{
    // The host is declared before the form that is given a reference to it, so it is destroyed
    // after the form.
    TStatsHost host;
    TStatsForm form(host);
    EXPECT_EQ(form.objectName(), "StatsForm");
    TFakeDialogService dialogs;
    TFakeDialogAnswer answer = TFakeDialogAnswer::Ok();
    answer.Fill = [&](QDialog* dialog) {
        EXPECT_EQ(dialog, &form);
        EXPECT_FALSE(form.ResetBtn->isVisibleTo(&form));
        EXPECT_EQ(form.SpeedEdit->Position(), 120);
        EXPECT_EQ(form.Avg1Lbl->text(), Translator().TranslateStr(509));
        EXPECT_TRUE(form.TotalGroup->isVisibleTo(&form));
        const QString today = form.TodayLbl->text();
        // Halving the rate from 120 to 60 doubles the typing time of the 600 characters to 600 s.
        // Less 12 s for the 4 phrases, today's saving rises from 288 s to 588 s, so the label has
        // to change at once.
        form.SpeedEdit->SetPosition(60);
        EXPECT_EQ(host.calls.last(), "rates 60 10");
        EXPECT_NE(form.TodayLbl->text(), today);
        // The host's reset puts the rate back to 120 and clears the measured flag, and the form
        // must read both again: the edit shows 120 and the label turns from message 509 to 506.
        form.ResetSpeedBtn->click();
        EXPECT_EQ(form.SpeedEdit->Position(), 120);
        EXPECT_EQ(form.Avg1Lbl->text(), Translator().TranslateStr(506));
        form.DoStatsCheck->click();
        EXPECT_FALSE(form.SpeedEdit->isEnabled());
        // Escape closes like OK: the switch as it stands applies.
        form.show();
        QTest::keyClick(&form, Qt::Key_Escape);
        // A plain QDialog rejects on Escape, so the form has to handle the key itself to end with
        // Accepted.
        EXPECT_EQ(form.result(), QDialog::Accepted);
    };
    dialogs.Script(answer);
    form.Open();
    // Exactly three entries: putting 120 back into the edit after the reset must not come through
    // as another "rates" call.
    EXPECT_EQ(host.calls, (QStringList{"rates 60 10", "reset rate", "stats 0"}));
}
