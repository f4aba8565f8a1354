// Holds the physical keyboards back from every application by grabbing each
// of them (the server floats a grabbed slave away from its master device), so
// that only synthesised input (the XTEST devices stay attached) reaches the
// target. The keys typed meanwhile are kept and given to the focused window
// when the block ends, in order, after everything the program sent. Never
// leaves the user without a keyboard: the grabs end on release, after a
// maximum time, and with the process's connection to the server, however the
// process ends.
#pragma once

#include <QList>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <memory>

namespace vdk {

// Whether a slave keyboard of this name is held back by floating it.
bool KeyboardToFloat(const QString& deviceName);

class TKeyboardBlocker {
public:
    // The blocker the hook and the synthesis layer share.
    static TKeyboardBlocker& Instance();

    TKeyboardBlocker();
    ~TKeyboardBlocker();
    TKeyboardBlocker(const TKeyboardBlocker&) = delete;
    TKeyboardBlocker& operator=(const TKeyboardBlocker&) = delete;

    // Blocks are counted; the keyboards float while any is held. False when
    // no block could be made (no server, or none answering in time).
    bool Acquire();
    void ReleaseOne();
    // Ends every block at once (quit, watchdog).
    void ReleaseAll();
    bool IsBlocked() const;

    // Attaches again the physical keyboards a run of an older build (or a
    // crash of another program) left floating, to the first master keyboard.
    // A floating keyboard another client holds grabbed is left as it is: that
    // is a block in progress. Returns how many were attached.
    int ReattachLeftFloating();

    // The longest a block may last without being renewed by Acquire.
    void SetMaxDuration(std::chrono::milliseconds limit);
    // Called (on the blocker's thread) when the watchdog ended a block.
    void SetOnWatchdog(std::function<void()> onWatchdog);

    // The hook took an Esc of the held-back keyboards, in the given floating,
    // as the program's (it stopped an insertion): that press and its release
    // are not given to the window when the block ends. Every other Esc is.
    void EscapeTaken(quint64 generation);

    // Device ids currently held back (grabbed, so floating) by us.
    QList<int> FloatedDevices() const;
    // Tells one floating of the keyboards from the next: 0 while none are
    // floated. While it stays the same, no key of theirs reached the server.
    quint64 FloatGeneration() const;
    // The server's key map (XQueryKeymap's 32 bytes) as the keyboards were
    // floated, while that floating is the given generation; false otherwise.
    bool KeysAtFloat(quint64 generation, char keys[32]) const;

private:
    // Every request on the blocker's connection is made on one thread of its
    // own, which also ends a forgotten block; the calls above hand it their
    // job and wait for it a bounded time. The state lives as long as that
    // thread, which a server that stopped answering may keep past the object.
    struct TWorker;
    std::shared_ptr<TWorker> f;
};

} // namespace vdk
