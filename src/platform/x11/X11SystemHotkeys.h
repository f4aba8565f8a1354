// Program hotkeys on X11: the key (or mouse button) with its modifiers grabbed on
// the root window over a connection of our own, in every Num Lock and Caps Lock
// combination; presses are reported on the main thread. Watched presses come
// as raw input events, which reach us whoever holds the key.
#pragma once

#include "platform/SystemHotkeys.h"

#include <QByteArray>
#include <QList>
#include <memory>

class QSocketNotifier;
typedef struct _XDisplay Display;

namespace vdk {

class TX11SystemHotkeys : public TSystemHotkeys {
public:
    // The display of the platform layer when name is empty.
    explicit TX11SystemHotkeys(const QByteArray& displayName = {});
    ~TX11SystemHotkeys() override;

    bool IsOpen() const { return fDpy != nullptr; }
    bool RegisterShortcutHotkey(TExShortcut code) override;
    void UnregisterShortcutHotkey(TExShortcut code) override;
    bool HeldElsewhere(TExShortcut code) override;
    void WatchPresses(bool on) override;

private:
    struct Grab {
        TExShortcut code;
        bool button;
        unsigned detail; // keycode or button number
        unsigned mods;
    };
    void grab(const Grab& g, bool on);
    // Whether another client holds code; events met on the way stay queued.
    bool probe(TExShortcut code);
    // The grab of a code on the current keyboard map; false for none.
    bool grabFor(TExShortcut code, Grab& g) const;
    void dispatch();
    // After a keyboard mapping change a key's keysym may sit on another keycode.
    void regrabKeys();
    // A watched raw key event; a combination another program holds is returned, else 0.
    TExShortcut rawKey(unsigned keycode, bool down);

    Display* fDpy = nullptr;
    std::unique_ptr<QSocketNotifier> fNotifier;
    QList<Grab> fGrabs;
    int fInputOpcode = -1; // XInput's, once presses were watched
    bool fWatching = false;
    quint8 fHeldModifiers = 0; // TVdkShiftKeys of the watched presses
};

} // namespace vdk
