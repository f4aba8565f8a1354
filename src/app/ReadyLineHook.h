// The platform's keyboard hook, reporting on stderr the moment its thread
// watches the keyboard.
#pragma once

#include "platform/KeyboardHook.h"

// The hook starts before the phrase library is in place, so that keys typed
// while it loads are recorded; the main thread handles them, in the order
// typed, once the library is there. Tests and the start-up benchmark wait
// for this line.
class TReadyLineHook : public vdk::TKeyboardHook {
public:
    explicit TReadyLineHook(vdk::TKeyboardHook& hook) : fHook(hook) {}
    void Prepare() override;
    quint32 SetHook(vdk::THookPost post) override;
    bool PostThreadMessage(quint32 threadId, quint32 msg, quint64 wParam, qint64 lParam) override;
    QString FailureReason() const override;
    bool WaitFinished(int milliseconds) override;
    bool KeysBeforeHold(QList<vdk::THookLateKey>& keys, int milliseconds) override;

private:
    vdk::TKeyboardHook& fHook;
};
