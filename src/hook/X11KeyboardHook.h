// Our keyboard-hook library on X11: a thread of its own that observes every key
// and button event (XRecord), turns keys into text (xkbcommon), withholds caught
// keys (passive grabs) and blocks the physical keyboards on request, reporting
// to the program by window messages.
#pragma once

#include "platform/KeyboardHook.h"

#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

namespace vdk {

class THookThread;

class TX11KeyboardHook : public TKeyboardHook {
public:
    TX11KeyboardHook();
    ~TX11KeyboardHook() override;

    void Prepare() override;
    quint32 SetHook(THookPost post) override;
    bool PostThreadMessage(quint32 threadId, quint32 msg, quint64 wParam, qint64 lParam) override;
    QString FailureReason() const override;

    bool WaitFinished(int milliseconds) override;
    bool KeysBeforeHold(QList<THookLateKey>& keys, int milliseconds) override;

private:
    mutable std::mutex fMutex;
    std::shared_ptr<THookThread> fThread;
    std::shared_ptr<THookThread> fPrepared;
    QString fFailure;
};

} // namespace vdk
