// Tells the program when the clipboard content changed, once per burst of
// changes and never for the program's own ping format.
#pragma once

#include "platform/Clipboard.h"

#include <QObject>
#include <QTimer>
#include <functional>

namespace vdk {

class TClipboardViewer : public QObject {
    Q_OBJECT
public:
    // Not connected after creation.
    explicit TClipboardViewer(TClipboard& clipboard, QObject* parent = nullptr);
    ~TClipboardViewer() override;

    bool Connected() const { return fClbConnected; }
    void SetConnected(bool value);
    void Reconnect();
    // A change notice waits for the debounce.
    bool ChangePending() const { return DrawClbTimer.isActive(); }
    // The next change is the program's own: it clears the mark instead of being reported.
    void SkipNextChange(bool skip = true) { fSkipClbChange = skip; }
    bool SkippingNextChange() const { return fSkipClbChange; }

    // Fired DrawClbTimer's interval after the last of a burst of changes.
    std::function<void(TClipboardViewer* sender)> OnClipboardChanged;

    QTimer DrawClbTimer; // 250 ms

private:
    void clipboardChanged();

    TClipboard& fClipboard;
    bool fClbConnected = false;
    bool fSkipClbChange = false;
};

} // namespace vdk
