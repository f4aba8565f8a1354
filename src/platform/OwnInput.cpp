#include "platform/OwnInput.h"

namespace vdk {

namespace {
// An announced event that has not come back by then never will (the server
// refused it, or observation missed it); keeping it would swallow a user key.
// Our events come back within milliseconds; a second covers a loaded machine.
constexpr auto StaleAfter = std::chrono::seconds(1);
}

TOwnInput& TOwnInput::Instance()
{
    static TOwnInput instance;
    return instance;
}

void TOwnInput::Expect(quint32 keycode, bool down)
{
    std::lock_guard lock(fMutex);
    dropStale();
    fExpected.push_back({keycode, down, std::chrono::steady_clock::now()});
}

bool TOwnInput::Claim(quint32 keycode, bool down)
{
    std::lock_guard lock(fMutex);
    dropStale();
    for (auto it = fExpected.begin(); it != fExpected.end(); ++it) {
        if (it->keycode == keycode && it->down == down) {
            // The server hands events on in the order they were sent: announced
            // events older than this one are not coming any more (the server
            // dropped them), and left waiting they would take a user's key.
            fExpected.erase(fExpected.begin(), std::next(it));
            return true;
        }
    }
    return false;
}

void TOwnInput::Clear()
{
    std::lock_guard lock(fMutex);
    fExpected.clear();
}

int TOwnInput::Pending() const
{
    std::lock_guard lock(fMutex);
    return int(fExpected.size());
}

void TOwnInput::dropStale()
{
    const auto limit = std::chrono::steady_clock::now() - StaleAfter;
    while (!fExpected.empty() && fExpected.front().at < limit)
        fExpected.pop_front();
}

void TOwnInput::SetOutputBracket(std::function<void(bool begin, bool soon)> bracket)
{
    std::lock_guard lock(fMutex);
    fBracket = std::move(bracket);
}

void TOwnInput::BeginOutput()
{
    std::function<void(bool, bool)> bracket;
    {
        std::lock_guard lock(fMutex);
        if (fOutputDepth++ > 0)
            return;
        fEndedSoon = false;
        bracket = fBracket;
    }
    if (bracket)
        bracket(true, false);
}

void TOwnInput::EndOutput(bool soon)
{
    std::function<void(bool, bool)> bracket;
    {
        std::lock_guard lock(fMutex);
        if (fOutputDepth == 0 || --fOutputDepth > 0)
            return;
        fEndedSoon = soon;
        bracket = fBracket;
    }
    if (bracket)
        bracket(false, soon);
}

void TOwnInput::FinishOutput()
{
    std::function<void(bool, bool)> bracket;
    {
        std::lock_guard lock(fMutex);
        if (fOutputDepth > 0 || !fEndedSoon)
            return;
        fEndedSoon = false;
        bracket = fBracket;
    }
    if (bracket)
        bracket(false, false);
}

void TOwnInput::HoldForFetch(std::chrono::milliseconds limit)
{
    std::lock_guard lock(fMutex);
    fHeldUntil = std::chrono::steady_clock::now() + limit;
}

void TOwnInput::PasteFetched()
{
    std::function<void()> wake;
    {
        std::lock_guard lock(fMutex);
        if (fHeldUntil == std::chrono::steady_clock::time_point{})
            return;
        fHeldUntil = {};
        wake = fHoldWake;
    }
    if (wake)
        wake();
}

std::chrono::steady_clock::time_point TOwnInput::HeldUntil() const
{
    std::lock_guard lock(fMutex);
    return fHeldUntil;
}

void TOwnInput::SetHoldWake(std::function<void()> wake)
{
    std::lock_guard lock(fMutex);
    fHoldWake = std::move(wake);
}

void TOwnInput::ForgetOutputClient(quint32 resourceId)
{
    std::lock_guard lock(fMutex);
    if (fOutputClient == resourceId)
        fOutputClient = 0;
}

bool TOwnInput::IsOutputClient(quint32 idBase) const
{
    std::lock_guard lock(fMutex);
    // Every client's IDs lie above its base, and bases lie at least 2^18
    // apart (the server's limit of 2,048 clients).
    return fOutputClient != 0 && idBase <= fOutputClient && fOutputClient - idBase < (quint32(1) << 18);
}

void TOwnInput::ServerHoldTaken(quint32 resourceId)
{
    std::lock_guard use(fServerUse);
    std::lock_guard lock(fMutex);
    fOutputClient = resourceId;
    ++fServerHolds;
    fServerHeld = true;
}

void TOwnInput::ServerHoldEnded()
{
    std::function<void()> wake;
    {
        std::lock_guard lock(fMutex);
        fServerHeld = false;
        wake = fHoldWake;
    }
    if (wake)
        wake();
}

bool TOwnInput::ServerHeld() const
{
    std::lock_guard lock(fMutex);
    return fServerHeld;
}

void TOwnInput::SetOutputStoppable(bool stoppable)
{
    std::lock_guard lock(fMutex);
    fStoppable = stoppable;
}

bool TOwnInput::OutputStoppable() const
{
    std::lock_guard lock(fMutex);
    return fStoppable;
}

bool TOwnInput::RunUnlessServerHeld(const std::function<void()>& work)
{
    std::lock_guard use(fServerUse);
    if (ServerHeld())
        return false;
    work();
    return true;
}

quint64 TOwnInput::ServerHoldsTaken() const
{
    std::lock_guard lock(fMutex);
    return fServerHolds;
}

} // namespace vdk
