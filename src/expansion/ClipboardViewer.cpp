/*
 * Reports clipboard changes to a listener once they settle. Each change restarts a single-shot
 * timer, so changes at 0, 100 and 200 ms give one call at about 450.
 */
#include "expansion/ClipboardViewer.h"

#include "expansion/ClipboardUtils.h"

namespace vdk {

TClipboardViewer::TClipboardViewer(TClipboard& clipboard, QObject* parent) : QObject(parent), fClipboard(clipboard)
{
    DrawClbTimer.setSingleShot(true);
    DrawClbTimer.setInterval(250);
    connect(&DrawClbTimer, &QTimer::timeout, this, [this] {
        if (fSkipClbChange) {
            fSkipClbChange = false;
            return;
        }
        if (OnClipboardChanged)
            OnClipboardChanged(this);
    });
}

TClipboardViewer::~TClipboardViewer()
{
    SetConnected(false);
}

void TClipboardViewer::SetConnected(bool value)
{
    if (value == fClbConnected)
        return;
    DrawClbTimer.stop();
    // The callback captures this, so the destructor has to clear it.
    fClipboard.OnChanged = value ? std::function<void()>([this] { clipboardChanged(); }) : nullptr;
    fClbConnected = value;
}

void TClipboardViewer::Reconnect()
{
    SetConnected(false);
    SetConnected(true);
}

void TClipboardViewer::clipboardChanged()
{
    // Stopping first means that content offering the Ping format also cancels a report still
    // waiting.
    DrawClbTimer.stop();
    if (!fClipboard.Formats().contains(ClipboardFormats().Ping))
        DrawClbTimer.start();
}

} // namespace vdk
