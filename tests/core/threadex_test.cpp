/*
 * Runs a worker thread that sleeps, and checks that either kind of stop request ends the sleep
 * early while an undisturbed sleep lasts its count.
 */
#include "core/ThreadEx.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>

namespace {

class TSleeper : public TThreadEx {
public:
    explicit TSleeper(int count) : fCount(count) {}
    std::atomic<bool> fStarted{false};
    std::atomic<qint64> fSlept{-1};

protected:
    void run() override
    {
        QElapsedTimer timer;
        timer.start();
        fStarted = true;
        SleepTerminable(fCount);
        fSlept = timer.elapsed();
    }

private:
    int fCount;
};

} // namespace

TEST(ThreadEx, SleepEndsWhenTheThreadIsAskedToStop)
{
    for (bool direct : {false, true}) {
        TSleeper sleeper(600000);
        sleeper.start();
        // The flag is set just before the sleep, so the request never precedes run(); wait() then
        // allows 10 seconds of the 600.
        while (!sleeper.fStarted)
            QThread::yieldCurrentThread();
        if (direct)
            sleeper.requestInterruption();
        else
            sleeper.Terminate();
        EXPECT_TRUE(sleeper.wait(10000)) << (direct ? "requestInterruption" : "Terminate");
    }
}

TEST(ThreadEx, SleepLastsItsCountOtherwise)
{
    TSleeper sleeper(120);
    sleeper.start();
    ASSERT_TRUE(sleeper.wait(10000));
    // The bound sits 5 ms under the count of 120, so a slightly short measurement still passes.
    EXPECT_GE(sleeper.fSlept.load(), 115);
    EXPECT_FALSE(sleeper.Terminated());
}
