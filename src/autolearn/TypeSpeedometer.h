// Measures the user's typing rate once: three windows of continuous typing,
// each closed by a pause of 2 seconds and counted only with 50 characters or
// more; the rate is their mean. The clock is monotonic and 64-bit (injected,
// so tests set the time); the pause timer's expiry is the same as Skip().
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace vdk {

enum class TMeasureState { msIdle, msTyping, msPause };

class TSpeedometer : public QObject {
public:
    // Milliseconds of a monotonic clock.
    using TClock = std::function<qint64()>;
    static constexpr int PauseMs = 2000;
    static constexpr int MinChars = 50;
    static constexpr int Measures = 3;

    explicit TSpeedometer(TClock clock = {}, QObject* parent = nullptr);

    // Fired once after the third measure, last of all: its handler may delete the speedometer.
    std::function<void()> OnMeasureFinished;
    // Fired after every window long enough to count.
    std::function<void()> OnMeasureUpdated;

    void CountChar();
    void Skip();
    void Reset();
    bool MeasureFinished() const { return fMeasureFinished; }
    TMeasureState State() const { return fState; }
    bool PauseTimerActive() const { return fTimer.isActive(); }
    int MeasureCount() const { return fMeasureFinished ? Measures : fMeasureIndex; }
    // Characters per second, the mean of the measures taken.
    double TypingSpeed() const;
    QString MeasureLog() const;

private:
    void EndOfWindow();

    TClock fClock;
    QTimer fTimer;
    TMeasureState fState = TMeasureState::msIdle;
    bool fMeasureFinished = false;
    int fCount = 0;
    qint64 fStartTime = 0;
    qint64 fPauseTime = 0;
    int fMeasureIndex = 0;
    double fMeasures[Measures] = {0, 0, 0};
};

} // namespace vdk
