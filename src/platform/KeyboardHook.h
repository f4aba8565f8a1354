// The seam between the program and its keyboard-hook library: the hook runs its
// own thread, reports to the program by window messages and obeys thread
// messages. The X11 library is in src/hook; tests use platform/fake/FakeKeyboardHook.
#pragma once

#include <QChar>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <functional>

namespace vdk {

// Window messages the hook posts to the program.
enum : quint32 {
    WM_USER = 1024,
    WM_HOOKCHAR = 1025,
    WM_HOOKKEYDOWN = 1026,
    WM_HOOKCAPSNOTICE = 1027,
    WM_MOUSEHOOK = 1028,
    WM_HOOKFAILED = 1029,
    WM_HOOKLOG = 1032,
    WM_HOOKKEYUP = 1036,
    WM_HOOKNOOP = 1038,
    WM_HOOKPING = 1042,
    WM_HOOKMODIFIERS = 1044,
    WM_HOOKBLOCKSTATE = 1045,
    WM_HOOKREADY = 1046,
    WM_HOOKPOPUPGRAB = 1048,
    WM_HOOKGRAB = 1049,
};

// Thread messages the program posts to the hook.
enum : quint32 {
    WM_QUIT = 0x0012,
    WM_BLOCK = 1030,
    WM_BLOCKKEYBORD = 1031,
    WM_HOOKEXPANSION = 1033,
    // lParam 0 lets the key go; 1 catches it; 2 catches it and keeps the whole
    // keyboard from its press on, as its press may open a popup (WM_POPUPGRAB).
    WM_BLOCKKEY = 1034,
    WM_HOOKIGNORECAPS = 1035,
    WM_BLOCKENTER = 1041,
    WM_BLOCKMOD = 1043,
    // wParam 1: the whole keyboard is withheld from the target while the popup at
    // the caret shows; lParam numbers the request, and the answer carries it.
    // wParam 0: given back; the presses withheld from index lParam on reach the
    // target after the grab ends. wParam 2: the press of a hotkey that keeps the
    // keyboard was answered without a popup: the keys withheld since go on.
    WM_POPUPGRAB = 1047,
    // The program's word on a held-back Enter or Tab (a Char report with Hold
    // set): wParam 1 the key goes on to the target as pressed, 0 the expansion
    // took it; lParam the report's Hold.
    WM_HELDKEY = 1050,
};

// Mouse notifications in message 1028.
enum : qint32 {
    WM_LBUTTONDOWN = 513, WM_LBUTTONUP = 514,
    WM_RBUTTONDOWN = 516, WM_RBUTTONUP = 517,
    WM_MBUTTONDOWN = 519, WM_MBUTTONUP = 520,
};

// Held modifiers in message 1044 (a different order from the shift-state set).
enum : qint32 { hmShift = 2, hmCtrl = 4, hmAlt = 8, hmWin = 16 };

// One report of the hook. Kind is the window message it stands for, so logs and
// tests keep the numbers; only the fields of its kind are set.
struct THookEvent {
    enum TKind : quint32 {
        Char = WM_HOOKCHAR,
        KeyDown = WM_HOOKKEYDOWN,
        KeyUp = WM_HOOKKEYUP,
        CapsNotice = WM_HOOKCAPSNOTICE, // Caps Lock pressed while it is ignored
        Mouse = WM_MOUSEHOOK,
        Failed = WM_HOOKFAILED,         // the hook broke after it was installed
        Log = WM_HOOKLOG,
        Noop = WM_HOOKNOOP,
        Ping = WM_HOOKPING,
        Modifiers = WM_HOOKMODIFIERS,   // the held modifiers changed, before the key itself
        BlockState = WM_HOOKBLOCKSTATE, // the keyboard block took effect
        Ready = WM_HOOKREADY,
        PopupGrab = WM_HOOKPOPUPGRAB,   // the popup's keyboard grab was taken or given back
        Grab = WM_HOOKGRAB,             // a key to catch could not be grabbed, or could again
    };
    TKind Kind = Noop;
    quint16 Key = 0;           // Char, KeyDown, KeyUp, Modifiers: the virtual key
    QChar Character;           // Char: one UTF-16 unit
    bool Extended = false;     // Char: an extended key (the numeric pad's Enter)
    bool Injected = false;     // KeyDown, KeyUp: not pressed by the user
    bool Withheld = false;     // KeyDown: kept from the target by the popup's grab
                               // (Character: what the press types, if anything);
                               // Char: Enter or Tab held back, for the program to type
                               // back or after the phrase; without it, one that is to
                               // be held back reached the window all the same
    quint32 Hold = 0;          // Char, withheld: the hook keeps the key itself until
                               // the program answers WM_HELDKEY with this number; 0:
                               // the program types the key back itself
    int Button = 0;            // Mouse: 1 left, 2 right, 4 middle
    qint32 Notification = 0;  // Mouse: WM_LBUTTONDOWN...
    qint32 Held = 0;           // Modifiers: hm* bits
    bool Blocked = false;      // BlockState
    bool Grabbed = false;      // PopupGrab; Grab: Key (a hotkey code) is held by us
    int LogCode = 0;           // Log
    qint64 LogValue = 0;       // Log
    quint32 KeyCount = 0, MouseCount = 0; // Ping: events seen so far
    quint32 Request = 0;       // PopupGrab: the request answered; 0 when given back,
                               // or (Grabbed) held since a hotkey's press, unasked

    explicit THookEvent(TKind kind = Noop) : Kind(kind) {}
    quint32 Message() const { return Kind; }
    bool operator==(const THookEvent&) const = default;

    static THookEvent Typed(QChar ch, quint16 vk, bool extended = false)
    {
        THookEvent e{Char};
        e.Character = ch;
        e.Key = vk;
        e.Extended = extended;
        return e;
    }
    static THookEvent KeyEvent(bool down, quint16 vk, bool injected = false)
    {
        THookEvent e{down ? KeyDown : KeyUp};
        e.Key = vk;
        e.Injected = injected;
        return e;
    }
    static THookEvent MouseEvent(int button, qint32 notification)
    {
        THookEvent e{Mouse};
        e.Button = button;
        e.Notification = notification;
        return e;
    }
    static THookEvent LogLine(int code, qint64 value)
    {
        THookEvent e{Log};
        e.LogCode = code;
        e.LogValue = value;
        return e;
    }
    static THookEvent PingReply(quint32 keys, quint32 mice)
    {
        THookEvent e{Ping};
        e.KeyCount = keys;
        e.MouseCount = mice;
        return e;
    }
    static THookEvent ModifiersChanged(quint16 vk, qint32 held)
    {
        THookEvent e{Modifiers};
        e.Key = vk;
        e.Held = held;
        return e;
    }
    static THookEvent BlockChanged(bool blocked)
    {
        THookEvent e{BlockState};
        e.Blocked = blocked;
        return e;
    }
    static THookEvent PopupGrabChanged(bool grabbed, quint32 request = 0)
    {
        THookEvent e{PopupGrab};
        e.Grabbed = grabbed;
        e.Request = request;
        return e;
    }
    static THookEvent GrabState(quint16 code, bool grabbed)
    {
        THookEvent e{Grab};
        e.Key = code;
        e.Grabbed = grabbed;
        return e;
    }
    static THookEvent WithheldKey(quint16 vk, QChar ch = {})
    {
        THookEvent e = KeyEvent(true, vk);
        e.Withheld = true;
        e.Character = ch;
        return e;
    }
};

// A key press or click that reached the window in front while the keyboard
// block held: other programs' synthesised keys are not held back with the
// physical keyboards.
struct THookLateKey {
    quint16 vk = 0;  // a virtual key; 1, 2, 4 a mouse button
    QString text;    // the characters the press produces (Backspace, Enter, Tab, Esc
                     // as control characters); empty for a key without one
    qint32 held = 0; // hm* bits of the modifiers held with it
    bool operator==(const THookLateKey&) const = default;
};

// Called on the hook's thread for every report; the receiver queues it to its
// own thread.
using THookPost = std::function<void(const THookEvent& event)>;

class TKeyboardHook {
public:
    virtual ~TKeyboardHook() = default;
    // Begins the hook's set-up ahead of SetHook, so that it overlaps other
    // start-up work; nothing is reported before SetHook.
    virtual void Prepare() {}
    // Installs the hook reporting to post; the hook thread's id, 0 on failure
    // (FailureReason() then says why).
    virtual quint32 SetHook(THookPost post) = 0;
    // False when no hook thread of that id runs (a post to an ended hook fails silently).
    virtual bool PostThreadMessage(quint32 threadId, quint32 msg, quint64 wParam,
                                   qint64 lParam) = 0;
    virtual QString FailureReason() const = 0;
    // Waits until the hook thread has ended after WM_QUIT; false on time-out.
    virtual bool WaitFinished(int milliseconds) = 0;
    // The presses that reached a window after the latest keyboard block's
    // answer and before the output connection's latest hold of the server
    // (taken, and answered by the server, before the call), in order: those
    // before its first hold, and those after a hold's end that no key of the
    // program's own output followed, each given once. Waits at most this long
    // for the hook to have seen that hold; false when it has not (keys holds
    // what it saw), and the presses are left for the next call.
    virtual bool KeysBeforeHold(QList<THookLateKey>& keys, int milliseconds) = 0;
};

} // namespace vdk
