/*
 * Passes each call straight to the wrapped hook and returns its answer, stepping in only at
 * SetHook, where the event callback is wrapped to spot Ready.
 */
#include "app/ReadyLineHook.h"

#include <cstdio>

void TReadyLineHook::Prepare()
{
    fHook.Prepare();
}

quint32 TReadyLineHook::SetHook(vdk::THookPost post)
{
    // The closure owns the caller's callback and holds no pointer to this object.
    return fHook.SetHook([post = std::move(post)](const vdk::THookEvent& event) {
        if (event.Kind == vdk::THookEvent::Ready)
            std::fprintf(stderr, "Vondraskellin hook ready\n");
        // Every event goes on, Ready included, so the line is printed before the receiver learns
        // of it.
        post(event);
    });
}

bool TReadyLineHook::PostThreadMessage(quint32 threadId, quint32 msg, quint64 wParam, qint64 lParam)
{
    return fHook.PostThreadMessage(threadId, msg, wParam, lParam);
}

QString TReadyLineHook::FailureReason() const
{
    return fHook.FailureReason();
}

bool TReadyLineHook::WaitFinished(int milliseconds)
{
    return fHook.WaitFinished(milliseconds);
}

bool TReadyLineHook::KeysBeforeHold(QList<vdk::THookLateKey>& keys, int milliseconds)
{
    return fHook.KeysBeforeHold(keys, milliseconds);
}
