// A keyboard hook that records the thread messages it gets and lets a test post
// reports as the hook would.
#pragma once

#include "platform/KeyboardHook.h"

#include <QList>
#include <QSet>
#include <utility>

namespace vdk {

class TFakeKeyboardHook : public TKeyboardHook {
public:
    struct Message {
        quint32 threadId;
        quint32 msg;
        quint64 wParam;
        qint64 lParam;
        bool operator==(const Message&) const = default;
    };

    QList<Message> Received;
    quint32 NextThreadId = 4711;
    bool FailInstall = false;
    int Installs = 0;
    // Answers 1031 with 1045 at once, as the real hook does.
    bool AcknowledgeBlock = true;
    // Answers 1047 with 1048; false: the keyboard could not be grabbed.
    bool GrantPopupGrab = true;
    // False: requests for the popup's grab stay unanswered (a hook slow to grab);
    // the test answers with Post.
    bool AnswerPopupGrab = true;
    // Hotkey codes another program holds: asked to catch one, the hook answers
    // that it could not be grabbed.
    QSet<quint16> Taken;
    // The hook catches the code now (withheld from the window in front).
    bool Catches(quint16 code) const { return fCatching && fCaught.contains(code) && !Taken.contains(code); }

    quint32 SetHook(THookPost post) override;
    bool PostThreadMessage(quint32 threadId, quint32 msg, quint64 wParam, qint64 lParam) override;
    QString FailureReason() const override;
    bool WaitFinished(int) override { return true; }
    // Keys other programs synthesised before the output's hold, handed to the
    // next KeysBeforeHold; KeysBeforeHoldKnown false: the hook could not tell.
    QList<THookLateKey> LateKeys;
    // Handed to the asks after that, one list each.
    QList<QList<THookLateKey>> LaterKeys;
    bool KeysBeforeHoldKnown = true;
    int KeysBeforeHoldAsked = 0;
    // Asks (numbered as KeysBeforeHoldAsked counts them) the hook does not
    // answer in time: the keys wait for the next one.
    QList<int> Unanswered;
    bool KeysBeforeHold(QList<THookLateKey>& keys, int) override
    {
        ++KeysBeforeHoldAsked;
        keys.clear();
        if (Unanswered.contains(KeysBeforeHoldAsked))
            return false;
        keys = std::exchange(LateKeys, {});
        if (!LaterKeys.isEmpty())
            LateKeys = LaterKeys.takeFirst();
        return KeysBeforeHoldKnown;
    }

    // Posts a report as the hook thread would; nothing while no hook is set.
    void Post(const THookEvent& event);
    void Post(THookEvent::TKind kind) { Post(THookEvent{kind}); }
    // The messages of one number, in order.
    QList<Message> Of(quint32 msg) const;

private:
    void refuseTaken(quint16 code);

    THookPost fPost;
    quint32 fRunning = 0;
    bool fCatching = false;
    QSet<quint16> fCaught;
};

} // namespace vdk
