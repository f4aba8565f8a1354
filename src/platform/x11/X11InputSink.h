// Synthesised input through XTest. Characters missing from the active layout,
// and keys the user still holds, go through spare keycodes that are mapped
// ahead of the keys that use them and kept mapped for the next run.
#pragma once

#include "platform/InputSink.h"

#include <QHash>
#include <QList>
#include <array>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

typedef struct _XDisplay Display;

namespace vdk {

class TX11InputSink : public TInputSink {
public:
    // On X11DisplayName() when display is empty.
    explicit TX11InputSink(const QByteArray& display = {});
    ~TX11InputSink() override;
    bool IsOpen() const { return fDisplay != nullptr; }

    // Only when every spare keycode carries a character the run still needs is a
    // keycode mapped again; the target must read the old map before that, so
    // the sink waits this long then. Never on the common path.
    void SetSettleWait(std::chrono::milliseconds wait) { fSettle = wait; }

    bool KeyEvent(quint8 vk, bool down, bool extended, quint32 extraInfo) override;
    bool UnicodeChar(char32_t ch, quint32 extraInfo) override;
    bool MouseButton(int button, bool down) override;
    bool MoveMouse(int x, int y, bool relative) override;
    quint8 ShiftState() override;
    int NumLockState() override;
    bool PasteChord(quint32 extraInfo) override;
    bool BlockInput(bool on) override;
    // Should the thread that holds the server wait on another connection
    // (which the server no longer serves), a watchdog lets it go at the end
    // of the span.
    bool HoldOtherClients(std::chrono::milliseconds span) override;
    bool HoldingOtherClients();
    bool PostCharToWindow(quint64 window, char32_t ch) override;
    void Flush() override;
    QPoint PointerPos() override;
    void BeginRun(QStringView upcoming) override;
    void EndRun(bool wait) override;
    void Settle() override;

    // Gives the borrowed keycodes back their empty mapping.
    void RestoreSpareKeys();
    // How many keycode remaps the sink has sent (for tests and benchmarks).
    int RemapCount() const { return fRemaps; }

private:
    struct KeyPlace {
        quint8 keycode = 0;
        int level = 0; // 0 plain, 1 Shift, 2 AltGr, 3 Shift+AltGr
    };
    void loadLayout();
    // Which keys the user holds (fHeldKeys, fShiftHeld). One round trip, unless
    // the physical keyboards have stayed floated since the last reading: no key
    // of theirs can have gone down or up since.
    void readHeldKeys();
    void takeEvents();
    bool placeFor(char32_t ch, KeyPlace& place);
    quint8 codeForKeysym(unsigned long keysym);
    quint8 borrowedFor(unsigned long keysym) const;
    bool mapSpares(const QList<unsigned long>& keysyms);
    void changeMapping(quint8 first, int perCode, unsigned long* keysyms, int count);
    void fakeKey(quint8 keycode, bool down, bool own);
    void holdWatch();
    void readHeldKeysInHold();
    bool heldByUser(quint8 keycode) const { return fUserDown.test(keycode); }

    Display* fDisplay = nullptr;
    int fXkbEvent = -1;
    QHash<char32_t, KeyPlace> fPlaces;
    QHash<unsigned long, quint8> fCodes; // keysym -> keycode of the layout (not borrowed)
    int fGroup = 0;
    bool fLayoutStale = false;
    quint8 fShiftKey = 0;
    std::array<std::bitset<256>, 8> fModifierCodes; // keycodes of each core modifier (Shift, Lock, Control, Mod1-5)
    quint8 fLevel3Key = 0;
    QList<quint8> fSpare;                          // keycodes without symbols
    QHash<quint8, unsigned long> fBorrowed;        // spare keycode -> keysym it carries now
    QHash<quint8, quint64> fLastUsed;              // spare keycode -> run that last sent it
    QHash<quint8, QList<unsigned long>> fOriginal; // symbols of a lent keycode that had some
    QHash<quint8, quint8> fPressedAs;              // virtual key -> keycode its press went out on
    std::bitset<256> fHeldKeys;                    // keys the user held at the last reading
    quint64 fHeldGeneration = 0;                   // keyboard float generation of that reading
    std::bitset<256> fUserDown;                    // keys the user holds, during a run
    std::bitset<256> fOwnDown;                     // keys our own events hold down now
    bool fShiftHeld = false;
    bool fCapsLocked = false;
    int fRunDepth = 0;
    bool fSentInRun = false; // a key event went out since the outermost run began
    bool fUnsettled = false; // a run ended without waiting for the server
    // The server grabbed for this connection, until the deadline at most.
    // The grab and ungrab requests go out in the order their decisions were
    // made (the watch thread's among them): fHoldOrder is held from a
    // decision to its request, and taken before fHoldMutex, which guards the
    // state and is never held while a request goes out.
    std::mutex fHoldOrder;
    std::mutex fHoldMutex;
    std::condition_variable fHoldWake;
    bool fServerHeld = false;
    quint32 fOutputId = 0; // one resource ID of this connection, for the hook
    bool fHeldReadInHold = true; // the held keys were read since the hold began
    bool fHoldWatchStop = false;
    std::chrono::steady_clock::time_point fHoldDeadline;
    std::thread fHoldWatch;
    quint64 fRun = 0;
    int fRemaps = 0;
    std::chrono::milliseconds fSettle{20};
};

} // namespace vdk
