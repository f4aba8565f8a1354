// The decisions of the keyboard hook, free of X11: which reports a key or
// button event becomes, which keys are to be withheld from applications, and the
// state the program sets by thread messages. The X11 side feeds it events and
// applies its grab and block wishes.
#pragma once

#include "platform/KeyboardHook.h"

#include <QList>
#include <QSet>
#include <QString>

namespace vdk {

// One observed key event, already translated.
struct THookKeyEvent {
    quint32 keycode = 0;
    bool down = true;
    bool repeat = false;   // a press while the key is already down (autorepeat)
    quint8 vk = 0;
    bool extended = false;
    QString text;          // the characters the press produces (after dead keys)
    bool own = false;      // announced by the program's own output
    bool synthetic = false; // came from an XTEST device
    // A grab of ours froze the keyboard on this press: neither it nor any key
    // after it reaches a window until the hook ends the hold (OnHoldEnd).
    bool frozen = false;
};

// A key or button the X side must grab: a virtual key (mouse codes 1, 2, 4 are
// buttons) with modifier bits 0x200 Shift, 0x400 Ctrl, 0x800 Alt, 0x1000 Win, or
// AnyModifiers for every combination.
struct THookGrab {
    quint16 code;
    // Enter or Tab held back until the program decides: the keyboard stays
    // frozen on its press, so that no later key overtakes it.
    bool hold = false;
    bool operator==(const THookGrab& other) const { return code == other.code; }
};
constexpr quint16 AnyModifiers = 0xF000;

class THookCore {
public:
    explicit THookCore(THookPost post);

    // A thread message from the program; false for WM_QUIT (the thread ends).
    bool ThreadMessage(quint32 msg, quint64 wParam, qint64 lParam);
    void Key(const THookKeyEvent& ev);
    // Button 1 left, 2 right, 4 middle; true when it was caught (withheld).
    void Button(int button, bool down);
    void Ready();
    // The hook broke after it was installed (the X connection went away).
    void Failed();

    // What must be grabbed now; changes are announced by OnGrabsChanged.
    QList<THookGrab> WantedGrabs() const;
    // The wanted grabs the X side could not take (another program holds them):
    // those keys are not caught, and the program learns which changed.
    void GrabsTaken(const QSet<quint16>& refused);
    std::function<void()> OnGrabsChanged;
    // Block wanted (true) or released (false). Wanted, it reports every key
    // that reached a window before the block held, before the program hears of it.
    std::function<void(bool)> OnBlock;
    // The popup's grab of the whole keyboard wanted (true) or given back; the
    // answer says whether it is held. Unset: held.
    std::function<bool(bool)> OnPopupGrab;
    // Key presses (keycodes) withheld by the popup's grab go to the target after
    // all, each pressed and released. While the keyboards are blocked (a row
    // was chosen and its insertion follows) they reach the target at once, and
    // are kept as keys that came after the block's answer (TakeLateKeys): the
    // insertion types them again after the phrase.
    std::function<void(const QList<quint32>&)> OnReplay;

    // A key handed back while the user still holds it cannot reach the target as
    // a new press (the server drops a press of a key that is down): the grab stays
    // until those keys are released, or until no key event came for this long.
    static constexpr qint64 GiveBackPatienceMs = 1000;
    bool GiveBackPending() const { return fGiveBackPending; }
    // The press of a hotkey caught with lParam 2 takes the whole keyboard at once
    // (OnPopupGrab), so that keys the user presses before its popup appears are
    // withheld and reported to the popup; the popup's request takes the grab on
    // with those keys counted. Unclaimed this long, the keys go to the target:
    // long enough for a first menu built on a busy machine,
    // since keys given back late are only late, and keys given back early land
    // in the document while the menu opens after all.
    static constexpr qint64 HotkeyHoldPatienceMs = 3000;
    // Takes the keyboard for a hotkey's press; true only when it is held now
    // (a grab merely wished for would let the keys reach the target as well).
    // Unset: OnPopupGrab(true).
    std::function<bool()> OnHotkeyGrab;
    bool HotkeyHoldPending() const { return fHotkeyHold; }
    // Ends a give-back whose keys were not released in time; the X side calls it
    // while one is pending.
    void Tick();
    // Ends the hold of a frozen press: true, the key goes on to the focused
    // window as it was pressed (its modifiers too), then the keys behind it;
    // false, it is dropped (the expansion took it). Set, held-back Enter and
    // Tab reports carry a number the program answers with WM_HELDKEY.
    std::function<void(bool give)> OnHoldEnd;
    // An unanswered hold ends with the key given after this long: the keyboard
    // must never stay frozen on a program that does not answer.
    static constexpr qint64 HoldPatienceMs = 1000;
    bool HoldsPending() const { return !fHolds.isEmpty(); }
    // Every unanswered hold gives its key now, in order: our own output or a
    // grab of the whole keyboard would otherwise drop it.
    void GiveHeldKeys();
    // Milliseconds of a steady clock; unset: std::chrono::steady_clock.
    std::function<qint64()> Now;

    bool Blocked() const { return fBlocked; }
    bool Catching() const { return fCatching; }
    bool PopupGrabbed() const { return fPopupGrab; }
    bool ExpansionOff() const { return fExpansionOff; }
    bool BlockEnter() const { return fBlockEnter; }
    bool IgnoreCaps() const { return fIgnoreCaps; }
    qint32 HeldModifiers() const { return fHeld; }
    // The watchdog or a failure ended the block behind the program's back.
    void BlockEndedExternally();
    // The program's output connection holds the server (true) or let it go, as
    // the recording shows it. Other programs' synthesised keys are not held
    // back by the block: from its answer until the first such hold they reach
    // the target, and are kept for the insertion (TakeLateKeys). So are those
    // that reach it after a later hold let them go (a paste must, for its
    // target to fetch the text), as long as none of our own keys followed
    // them: those are still the last text in the target, where Backspaces
    // take them back. Keys of the first stretch are kept by that rule too
    // once it has ended, until taken.
    void OutputHold(bool held);
    // The keys kept, in order; the reports of the characters of keys kept
    // since a later hold are taken back, since the insertion records what it
    // types again itself.
    QList<THookLateKey> TakeLateKeys();

    void Log(int code, qint64 value);

private:
    void post(const THookEvent& event);
    void reportAfterOutput();
    void keyNamed(const THookKeyEvent& ev);
    void releasePopupGrab(qsizetype replayFrom);
    void holdForHotkey();
    void finishGiveBack();
    void endHolds();
    bool replayKeyHeld() const;
    qint64 now() const;
    void updateModifiers(const THookKeyEvent& ev);
    quint16 currentCode(quint8 vk) const;

    THookPost fPost;
    bool fCatching = false;
    bool fBlocked = false;
    bool fExpansionOff = false;
    bool fBlockEnter = false;
    bool fIgnoreCaps = false;
    bool fPopupGrab = false;
    QList<quint32> fWithheld;
    bool fGiveBackPending = false;
    qsizetype fReplayFrom = 0;
    qint64 fGiveBackDeadline = 0;
    QSet<quint32> fKeysDown; // keycodes of other keys than modifiers
    QSet<quint16> fRegistered;
    QSet<quint16> fKeepKeyboard; // registered codes whose press keeps the keyboard
    bool fHotkeyHold = false;
    qint64 fHotkeyHoldDeadline = 0;
    QSet<quint16> fRefused;
    QSet<quint32> fModifierKeysDown; // keycodes
    QHash<quint32, quint8> fModifierVk;
    qint32 fHeld = 0;
    struct THold {
        quint32 number;  // 0: not reported, given at once in its turn
        bool frozen;     // the server really holds it (else its end is only bookkeeping)
        int decision;    // -1 awaited, 1 give, 0 drop
        qint64 deadline;
    };
    QList<THold> fHolds;
    quint32 fLastHold = 0;
    quint32 fKeyCount = 0;
    quint32 fMouseCount = 0;
    bool lateKeysOpen() const { return fBlocked && fLateOpen && !fOutputHeld; }
    bool fLateOpen = false;
    bool fOutputHeld = false;
    QList<THookLateKey> fLate;
    // Since a later hold let other programs go: their keys after our last
    // own key, and where their characters' reports wait in fAfterOutput.
    bool fGapOpen = false;
    QList<THookLateKey> fGap;
    QList<qsizetype> fGapTyped;
    // Reports of the key or click being looked at wait for the block's end,
    // behind those of the keys before it.
    bool fAfterOutputKey = false;
    QList<THookEvent> fAfterOutput;
};

} // namespace vdk
