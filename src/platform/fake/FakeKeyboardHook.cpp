/*
 * Plays the hook thread without having one: accepted messages are stored in Received, and any
 * answer goes to the callback from SetHook before PostThreadMessage returns. A successful SetHook
 * hands out the id that messages must carry. WM_QUIT clears it, after which messages are rejected
 * and reports are dropped.
 */
#include "platform/fake/FakeKeyboardHook.h"

namespace vdk {

quint32 TFakeKeyboardHook::SetHook(THookPost post)
{
    // Failed attempts count too, and leave an earlier callback and id in place.
    ++Installs;
    if (FailInstall)
        return 0;
    fPost = std::move(post);
    fRunning = NextThreadId++;
    return fRunning;
}

bool TFakeKeyboardHook::PostThreadMessage(quint32 threadId, quint32 msg, quint64 wParam,
                                          qint64 lParam)
{
    if (threadId == 0 || threadId != fRunning)
        return false;
    Received << Message{threadId, msg, wParam, lParam};
    // The order matters: WM_POPUPGRAB with wParam 2 would otherwise be answered by the general
    // grab branch. That branch answers wParam 0 even when AnswerPopupGrab is false.
    if (msg == WM_QUIT)
        fRunning = 0;
    else if (msg == WM_BLOCKKEYBORD && AcknowledgeBlock)
        Post(THookEvent::BlockChanged(wParam != 0));
    else if (msg == WM_POPUPGRAB && wParam == 2)
        ; // no hotkey's press holds the keyboard here
    else if (msg == WM_POPUPGRAB && (AnswerPopupGrab || wParam == 0))
        Post(THookEvent::PopupGrabChanged(wParam != 0 && GrantPopupGrab, wParam != 0 ? quint32(lParam) : 0));
    else if (msg == WM_BLOCK) {
        // Codes are collected whether or not catching is on, so a taken code is refused at
        // whichever comes last, this switch or its WM_BLOCKKEY.
        fCatching = wParam != 0;
        if (fCatching)
            for (quint16 code : std::as_const(fCaught))
                refuseTaken(code);
    } else if (msg == WM_BLOCKKEY && lParam) {
        fCaught.insert(quint16(wParam));
        if (fCatching)
            refuseTaken(quint16(wParam));
    } else if (msg == WM_BLOCKKEY) {
        fCaught.remove(quint16(wParam));
    }
    return true;
}

void TFakeKeyboardHook::refuseTaken(quint16 code)
{
    if (Taken.contains(code))
        Post(THookEvent::GrabState(code, false));
}

QString TFakeKeyboardHook::FailureReason() const
{
    return FailInstall ? QStringLiteral("fake hook refused") : QString();
}

void TFakeKeyboardHook::Post(const THookEvent& event)
{
    // A removed hook reports nothing, as the real one whose thread has ended.
    if (fPost && fRunning != 0)
        fPost(event);
}

QList<TFakeKeyboardHook::Message> TFakeKeyboardHook::Of(quint32 msg) const
{
    QList<Message> out;
    for (const Message& m : Received)
        if (m.msg == msg)
            out << m;
    return out;
}

} // namespace vdk
