// An input sink that records what would have been sent, for tests of the
// synthesis routines and their callers.
#pragma once

#include "platform/InputSink.h"

#include <QStringList>
#include <functional>

namespace vdk {

class TFakeInputSink : public TInputSink {
public:
    // One readable line per event: "down 16", "up 16 ext", "char é", "mouse down 1",
    // "move 10,20", "move rel 5,5", "block on", "post 42 a"; own-marked key
    // events end with " own".
    QStringList Events;
    quint8 State = 0;
    // Num Lock as NumLockState reports it; a press of the key toggles a known state.
    int NumLock = -1;
    bool Refuse = false;
    QPoint Pointer{0, 0};
    // Called after every recorded event (tests abort typing from here).
    std::function<void()> OnEvent;

    bool KeyEvent(quint8 vk, bool down, bool extended, quint32 extraInfo) override;
    bool UnicodeChar(char32_t ch, quint32 extraInfo) override;
    bool MouseButton(int button, bool down) override;
    bool MoveMouse(int x, int y, bool relative) override;
    quint8 ShiftState() override { return State; }
    int NumLockState() override { return NumLock; }
    // Recorded as the four key events of Ctrl+V.
    bool PasteChord(quint32 extraInfo) override;
    bool BlockInput(bool on) override;
    // Other clients held (the span asked for, 0 when not) and how many
    // characters and keys went out meanwhile.
    bool HoldOtherClients(std::chrono::milliseconds span) override;
    std::chrono::milliseconds Holding{0};
    int HeldEvents = 0;
    bool PostCharToWindow(quint64 window, char32_t ch) override;
    void Flush() override {}
    QPoint PointerPos() override { return Pointer; }

    // The characters and keys typed, as text: chars as themselves, Return as "\r",
    // Backspace removing the last character.
    QString TypedText() const;

private:
    bool record(const QString& line);
};

} // namespace vdk
