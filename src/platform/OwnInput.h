// Recognition of the program's own synthesised key events by the keyboard hook.
// X11 carries no extra-information field, so the output side announces each key
// event it sends and the hook claims it when it comes back through observation.
#pragma once

#include <QtGlobal>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>

namespace vdk {

// The synthetic-input marker the program's own output passes as extra information.
constexpr quint32 SyntheticInputMarker = 0x56444B4D;

class TOwnInput {
public:
    static TOwnInput& Instance();

    // Called by the output side just before it sends a key event.
    void Expect(quint32 keycode, bool down);
    // Called by the hook for an observed key event: true (and removed) when it is
    // the oldest announced event of that key and direction.
    bool Claim(quint32 keycode, bool down);
    void Clear();
    int Pending() const;

    // Around a run of own output the hook lifts its key grabs, which would
    // otherwise catch our own keys; set by the hook, called by the output side.
    // The call returns once the grabs are lifted (begin); at the end the hook
    // restores them, and with soon it leaves them lifted a little longer for
    // the run that follows.
    void SetOutputBracket(std::function<void(bool begin, bool soon)> bracket);
    void BeginOutput();
    // soon: another run of the same output follows at once, so that lifting
    // the grabs again for it would only cost a round of requests each way.
    void EndOutput(bool soon = false);
    // The output is over: grabs left lifted for a run that did not come back now.
    void FinishOutput();

    // Paste keys are on their way: the grabs stay lifted until the target has
    // fetched the paste, or for limit at most, so that taking them back does
    // not compete with the target's requests for the data.
    void HoldForFetch(std::chrono::milliseconds limit);
    // The paste target fetched data of our clipboard; called by its owner.
    void PasteFetched();
    // Until when the grabs stay lifted for a paste; the epoch when no paste waits.
    std::chrono::steady_clock::time_point HeldUntil() const;
    // Set by the hook: wakes it to look at the hold again.
    void SetHoldWake(std::function<void()> wake);

    // The output connection's hold of the server (other clients wait) is a
    // point in the server's order that the hook sees in its recording: the
    // sink that takes one names a resource ID of its connection, and the holds
    // are counted. A sink that goes forgets its ID.
    void ServerHoldTaken(quint32 resourceId);
    // The hold is over: the hook is woken for the requests it put off.
    void ServerHoldEnded();
    // A hold of the output connection is on now: any round trip of another
    // connection of ours waits for its end.
    bool ServerHeld() const;
    // Runs work, whose round trips must not wait for a hold, unless a hold is
    // on; a hold asked for meanwhile begins once work is done. False when it
    // did not run.
    bool RunUnlessServerHeld(const std::function<void()>& work);
    void ForgetOutputClient(quint32 resourceId);
    // A recorded request of the client with this resource-ID base is the output connection's.
    bool IsOutputClient(quint32 idBase) const;
    quint64 ServerHoldsTaken() const;

    // Esc stops an insertion only while it has output left to stop (a phrase
    // being typed, its macros); after that, an Esc the user typed while the
    // keyboard was held is theirs and goes to the window after the phrase.
    void SetOutputStoppable(bool stoppable);
    bool OutputStoppable() const;

private:
    struct Entry {
        quint32 keycode;
        bool down;
        std::chrono::steady_clock::time_point at;
    };
    void dropStale();

    std::mutex fServerUse; // taken before fMutex
    mutable std::mutex fMutex;
    std::deque<Entry> fExpected;
    std::function<void(bool, bool)> fBracket;
    int fOutputDepth = 0;
    bool fEndedSoon = false;
    std::chrono::steady_clock::time_point fHeldUntil{};
    std::function<void()> fHoldWake;
    quint32 fOutputClient = 0;
    quint64 fServerHolds = 0;
    bool fServerHeld = false;
    bool fStoppable = false;
};

// Brackets own output for its scope; soon as in TOwnInput::EndOutput.
class TOwnOutputScope {
public:
    explicit TOwnOutputScope(bool soon = false) : fSoon(soon) { TOwnInput::Instance().BeginOutput(); }
    ~TOwnOutputScope() { TOwnInput::Instance().EndOutput(fSoon); }
    TOwnOutputScope(const TOwnOutputScope&) = delete;
    TOwnOutputScope& operator=(const TOwnOutputScope&) = delete;

private:
    bool fSoon;
};

} // namespace vdk
