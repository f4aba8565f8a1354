// Holds the physical keyboards back from every application by floating them
// (detaching them from their master device), so that only synthesised input
// (the XTEST devices stay attached) reaches the target. Never leaves the user
// without a keyboard: the devices are reattached on release, after a maximum
// time, at normal exit and on a fatal signal.
#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

typedef struct _XDisplay Display;

namespace vdk {

class TKeyboardBlocker {
public:
    // The blocker the hook and the synthesis layer share.
    static TKeyboardBlocker& Instance();

    TKeyboardBlocker();
    ~TKeyboardBlocker();
    TKeyboardBlocker(const TKeyboardBlocker&) = delete;
    TKeyboardBlocker& operator=(const TKeyboardBlocker&) = delete;

    // Blocks are counted; the keyboards float while any is held.
    bool Acquire();
    void ReleaseOne();
    // Ends every block at once (quit, watchdog).
    void ReleaseAll();
    bool IsBlocked() const;

    // The longest a block may last without being renewed by Acquire.
    void SetMaxDuration(std::chrono::milliseconds limit);
    // Called (on the watchdog thread) when the watchdog ended a block.
    void SetOnWatchdog(std::function<void()> onWatchdog);

    // Device ids currently floated by us.
    QList<int> FloatedDevices() const;
    // Tells one floating of the keyboards from the next: 0 while none are
    // floated. While it stays the same, no key of theirs reached the server.
    quint64 FloatGeneration() const;
    // The server's key map (XQueryKeymap's 32 bytes) as the keyboards were
    // floated, while that floating is the given generation; false otherwise.
    bool KeysAtFloat(quint64 generation, char keys[32]) const;

    // Reattaches from a signal handler: only async-signal-safe calls.
    static void EmergencyRelease();

private:
    bool detachLocked();
    void attachLocked();
    void watchdogLoop();
    bool ensureDisplayLocked();

    mutable std::mutex fMutex;
    std::condition_variable fWake;
    Display* fDisplay = nullptr;
    int fXiOpcode = 0;
    int fCount = 0;
    struct Floated {
        int device;
        int master;
    };
    QList<Floated> fFloated;
    char fKeysAtFloat[32] = {};
    quint64 fGeneration = 0;
    quint64 fLastGeneration = 0;
    std::function<void()> fOnWatchdog;
    std::chrono::milliseconds fMax{30000};
    std::chrono::steady_clock::time_point fDeadline;
    bool fStop = false;
    std::thread fWatchdog;
};

} // namespace vdk
