// A macro clock whose time passes only when a macro waits, for tests that check
// how long a wait lasted without waiting for it. Actions may be set to happen
// at a moment of its time, as a timer would fire during a real wait.
#pragma once

#include "core/DateTime.h"
#include "macros/MacroServices.h"

#include <QCoreApplication>
#include <functional>
#include <map>

namespace vdkmacro {

class TFakeMacroClock : public IMacroClock {
public:
    explicit TFakeMacroClock(TDateTime start = 46000.5) : fStart(start) {}

    TDateTime Now() const override { return fStart + double(fElapsed) / (24.0 * 3600.0 * 1000.0); }
    std::uint32_t TickCount() const override { return std::uint32_t(fElapsed); }
    void Wait(int milliseconds) const override
    {
        const qint64 until = fElapsed + qMax(0, milliseconds);
        // Each action due on the way runs at its moment, then the queue is served.
        while (!fActions.empty() && fActions.begin()->first <= until) {
            const auto next = fActions.begin();
            fElapsed = qMax(fElapsed, next->first);
            const std::function<void()> action = next->second;
            fActions.erase(next);
            action();
        }
        fElapsed = until;
        QCoreApplication::processEvents();
    }

    // Runs action once that many more milliseconds have passed in waits.
    void After(qint64 milliseconds, std::function<void()> action)
    {
        fActions.emplace(fElapsed + milliseconds, std::move(action));
    }
    // The milliseconds waited so far.
    qint64 Elapsed() const { return fElapsed; }

private:
    TDateTime fStart;
    mutable qint64 fElapsed = 0;
    mutable std::multimap<qint64, std::function<void()>> fActions;
};

} // namespace vdkmacro
