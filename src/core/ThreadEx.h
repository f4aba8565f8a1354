// Base of the program's worker threads: a QThread that can be asked to stop and
// whose waits end as soon as it is.
#pragma once

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

class TThreadEx : public QThread {
public:
    explicit TThreadEx(QObject* parent = nullptr) : QThread(parent) {}

    // Asks the thread to stop and wakes it from SleepTerminable; any thread may call it.
    void Terminate();
    bool Terminated() const { return isInterruptionRequested(); }

protected:
    // Sleeps Count milliseconds on the thread itself, returning as soon as the
    // thread is asked to stop (also through QThread::requestInterruption).
    void SleepTerminable(int count);

private:
    QMutex fMutex;
    QWaitCondition fWake;
};
