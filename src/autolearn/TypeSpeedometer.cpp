/*
 * Counts typed characters into windows and turns each long enough window into a speed. CountChar
 * opens a window at its first character and restarts the pause timer at each one; EndOfWindow,
 * reached by the timer or by Skip, stores the measure and returns to idle. Once all measures are
 * taken, further characters are ignored until Reset.
 */
#include "autolearn/TypeSpeedometer.h"

#include <QElapsedTimer>

namespace vdk {

namespace {

qint64 MonotonicMs()
{
    // Started at the first call; only differences between readings matter, so the starting point
    // is free.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

} // namespace

TSpeedometer::TSpeedometer(TClock clock, QObject* parent)
    : QObject(parent)
    , fClock(clock ? std::move(clock) : TClock(MonotonicMs))
{
    fTimer.setSingleShot(true);
    fTimer.setInterval(PauseMs);
    connect(&fTimer, &QTimer::timeout, this, [this] { EndOfWindow(); });
}

void TSpeedometer::CountChar()
{
    if (fMeasureFinished)
        return;
    if (fState == TMeasureState::msIdle) {
        fStartTime = fClock();
        fState = TMeasureState::msTyping;
    } else if (fState == TMeasureState::msPause) {
        fTimer.stop();
        fPauseTime = 0;
        fState = TMeasureState::msTyping;
    }
    ++fCount;
    // The window ends at the last character, one millisecond on, so it never lasts 0 ms.
    fPauseTime = fClock() + 1;
    fTimer.start();
    fState = TMeasureState::msPause;
}

void TSpeedometer::Skip()
{
    EndOfWindow();
}

void TSpeedometer::EndOfWindow()
{
    fTimer.stop();
    if (fCount >= MinChars) {
        if (fMeasureIndex < Measures) {
            // For example, 50 characters from 0 ms to 9999 ms end the window at 10000, giving 5
            // characters per second.
            fMeasures[fMeasureIndex] = fCount / (double(fPauseTime - fStartTime) / 1000.0);
            ++fMeasureIndex;
        }
        if (OnMeasureUpdated)
            OnMeasureUpdated();
    }
    // A window that was too short is dropped here too: its characters are not carried into the
    // next one.
    fCount = 0;
    fPauseTime = 0;
    bool finished = false;
    if (fMeasureIndex > Measures - 1) {
        // The index restarts at 0, so MeasureCount relies on fMeasureFinished to go on reporting
        // all measures.
        fMeasureIndex = 0;
        fMeasureFinished = finished = true;
    }
    fState = TMeasureState::msIdle;
    if (finished && OnMeasureFinished)
        OnMeasureFinished();
}

void TSpeedometer::Reset()
{
    fTimer.stop();
    fStartTime = fPauseTime = 0;
    fMeasureIndex = 0;
    fCount = 0;
    for (double& m : fMeasures)
        m = 0;
    fState = TMeasureState::msIdle;
    fMeasureFinished = false;
}

double TSpeedometer::TypingSpeed() const
{
    const int n = MeasureCount();
    if (n == 0)
        return 0;
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += fMeasures[i];
    return sum / n;
}

QString TSpeedometer::MeasureLog() const
{
    QStringList lines;
    for (int i = 0; i < MeasureCount(); ++i)
        lines << QStringLiteral("V%1: %2 chars per minute").arg(i + 1).arg(fMeasures[i] * 60, 8, 'f', 2);
    return lines.join(u'\r') + QStringLiteral("\rAverage: %1 chars per minute").arg(TypingSpeed() * 60, 8, 'f', 2);
}

} // namespace vdk
