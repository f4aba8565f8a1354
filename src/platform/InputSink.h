// The seam through which the program synthesises keyboard and mouse input; the
// X11 form sends through XTest, tests use platform/fake/FakeInputSink.
#pragma once

#include <QPoint>
#include <QStringView>
#include <QtGlobal>
#include <chrono>

namespace vdk {

// Held modifiers in the program's shift-state bits.
enum : quint8 {
    ssShift = 0x02, ssAlt = 0x04, ssCtrl = 0x08, ssWin = 0x10, ssCaps = 0x20,
};

class TInputSink {
public:
    virtual ~TInputSink() = default;

    // One press or release of a virtual key. extraInfo equal to the synthetic-input
    // marker makes the event the program's own for the keyboard hook.
    virtual bool KeyEvent(quint8 vk, bool down, bool extended, quint32 extraInfo) = 0;
    // A press and a release producing one character, whatever the layout offers;
    // the modifiers it needs are pressed and released around it.
    virtual bool UnicodeChar(char32_t ch, quint32 extraInfo) = 0;
    // Mouse button 1 left, 2 right, 4 middle.
    virtual bool MouseButton(int button, bool down) = 0;
    // Absolute in screen pixels, or relative in pixels.
    virtual bool MoveMouse(int x, int y, bool relative) = 0;
    // Held modifiers and Caps Lock as the ss* bits.
    virtual quint8 ShiftState() = 0;
    // Num Lock: 1 on, 0 off, -1 when the keyboard has none or cannot say.
    virtual int NumLockState() { return -1; }
    // Ctrl+V as a paste command, on a key of the sink's own where it has one,
    // so that the user's own V (typed on behind the phrase, or held) can
    // neither swallow it nor be swallowed by it.
    virtual bool PasteChord(quint32 extraInfo) = 0;
    // Holds physical keyboard input back from applications (true) or lets it through.
    virtual bool BlockInput(bool on) = 0;
    // The server serves this sink alone for span at most (0 ends it at once;
    // a new span while one lasts replaces it): every other client's requests,
    // their synthesised keys among them, wait meanwhile. For the short stretch
    // from an abbreviation's Backspaces to the end of its typed phrase; the
    // server ends it too if the process dies.
    virtual bool HoldOtherClients(std::chrono::milliseconds span) = 0;
    // Sends a character straight to a window, bypassing the input devices.
    virtual bool PostCharToWindow(quint64 window, char32_t ch) = 0;
    // Pushes queued events to the server and waits until it has them.
    virtual void Flush() = 0;
    // A run of events sent as one batch and synced once, at its end. upcoming
    // holds the characters the run will type, so that the keys they need can be
    // prepared before the first event. Runs nest; only the outermost counts.
    // A run ended without wait only hands its events over: the next run that
    // waits, or Settle, waits for them too.
    virtual void BeginRun(QStringView upcoming) { Q_UNUSED(upcoming); }
    virtual void EndRun(bool wait)
    {
        if (wait)
            Flush();
    }
    virtual void Settle() { Flush(); }
    virtual QPoint PointerPos() = 0;
};

// The sink every synthesis routine uses; null until the program or a test sets
// one. Setting returns the previous sink.
TInputSink* InputSink();
TInputSink* SetInputSink(TInputSink* sink);

} // namespace vdk
