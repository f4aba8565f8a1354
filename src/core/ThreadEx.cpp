#include "core/ThreadEx.h"

#include <QDeadlineTimer>

#include <algorithm>

void TThreadEx::Terminate()
{
    requestInterruption();
    QMutexLocker lock(&fMutex);
    fWake.wakeAll();
}

void TThreadEx::SleepTerminable(int count)
{
    // Slices of at most 50 ms notice a requestInterruption() that did not go
    // through Terminate and so woke nobody.
    constexpr qint64 kSlice = 50;
    QDeadlineTimer deadline(std::max(count, 0));
    QMutexLocker lock(&fMutex);
    while (!Terminated() && !deadline.hasExpired())
        fWake.wait(&fMutex, QDeadlineTimer(std::min(deadline.remainingTime(), kSlice)));
}
