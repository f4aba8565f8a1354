// The typing speedometer over a clock the test sets: windows of continuous
// typing, their closing pause, the repeat rule of the callers, and the mean.
#include "autolearn/TypeSpeedometer.h"

#include <gtest/gtest.h>

using namespace vdk;

namespace {

struct TMeter {
    qint64 now = 1'000'000'000'000;  // far beyond what a 32-bit tick could hold
    TSpeedometer meter{[this] { return now; }};
    int updated = 0, finished = 0;
    TMeter()
    {
        meter.OnMeasureUpdated = [this] { ++updated; };
        meter.OnMeasureFinished = [this] { ++finished; };
    }
    // Count characters, the first at the current time, the last lastMs later.
    void Type(int count, qint64 lastMs)
    {
        const qint64 start = now;
        for (int i = 0; i < count; ++i) {
            now = start + (count > 1 ? lastMs * i / (count - 1) : 0);
            meter.CountChar();
        }
    }
};

} // namespace

TEST(Speedometer, AWindowCountsFromItsFirstToItsLastCharacterWhenLongEnough)
{
    const struct {
        int chars;
        qint64 lastMs;
        int measures;
        double rate;  // characters per second
    } rows[] = {
        {49, 5000, 0, 0},
        {50, 9999, 1, 5.0},
        {60, 1999, 1, 30.0},
    };
    for (const auto& row : rows) {
        TMeter m;
        m.Type(row.chars, row.lastMs);
        EXPECT_EQ(m.meter.State(), TMeasureState::msPause);
        EXPECT_TRUE(m.meter.PauseTimerActive());
        m.meter.Skip();  // the pause's end, or Enter
        EXPECT_EQ(m.meter.State(), TMeasureState::msIdle);
        EXPECT_EQ(m.meter.MeasureCount(), row.measures) << row.chars;
        EXPECT_EQ(m.updated, row.measures) << row.chars;
        if (row.measures) {
            EXPECT_DOUBLE_EQ(m.meter.TypingSpeed(), row.rate) << row.chars;
        }
    }
    TMeter m;
    m.Type(50, 9999);
    m.meter.Skip();
    EXPECT_TRUE(m.meter.MeasureLog().startsWith("V1:   300.00 chars per minute\rAverage:   300.00"))
        << qPrintable(m.meter.MeasureLog());
}

TEST(Speedometer, ThreeMeasuresFinishOnceAndTheLastEventMayDeleteTheMeter)
{
    qint64 now = 0;
    auto* meter = new TSpeedometer([&now] { return now; });
    int finished = 0;
    double speed = 0;
    meter->OnMeasureFinished = [&] {
        ++finished;
        speed = meter->TypingSpeed();
        // The handler goes with the meter: nothing of it may be touched after the delete.
        TSpeedometer*& slot = meter;
        TSpeedometer* doomed = slot;
        slot = nullptr;
        delete doomed;
    };
    for (const int perSecond : {4, 5, 6}) {
        // 60 characters over 60 / perSecond seconds, less the one millisecond the window adds.
        const qint64 start = now;
        for (int i = 0; i < 60; ++i) {
            now = start + (60'000 / perSecond - 1) * i / 59;
            meter->CountChar();
        }
        meter->Skip();
        now += 5000;
    }
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(meter, nullptr);
    EXPECT_NEAR(speed, 5.0, 1e-9);
}

TEST(Speedometer, AFinishedOrResetMeterStartsOverOnlyAfterReset)
{
    TMeter m;
    for (int i = 0; i < 3; ++i) {
        m.Type(50, 9999);
        m.meter.Skip();
    }
    ASSERT_TRUE(m.meter.MeasureFinished());
    m.Type(80, 1000);
    EXPECT_FALSE(m.meter.PauseTimerActive());
    EXPECT_EQ(m.updated, 3);
    m.meter.Reset();
    EXPECT_FALSE(m.meter.MeasureFinished());
    EXPECT_EQ(m.meter.MeasureCount(), 0);
    m.Type(50, 4999);
    m.meter.Skip();
    EXPECT_DOUBLE_EQ(m.meter.TypingSpeed(), 10.0);
}
