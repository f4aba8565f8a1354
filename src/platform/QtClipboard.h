// The clipboard bridge on Qt's clipboard (on X11 the CLIPBOARD selection, whose
// owner changes Qt reports through XFixes).
#pragma once

#include "platform/Clipboard.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>

class QMimeData;

namespace vdk {

class TQtClipboard : public TClipboard {
public:
    // Needs a QGuiApplication.
    TQtClipboard();
    ~TQtClipboard() override;

    // X11 has no clipboard lock: the clipboard is never busy.
    bool Busy() override { return false; }
    QStringList Formats() override;
    QByteArray Data(const QString& format) override;
    quint64 Write(const TClipboardContent& content) override;
    bool Holds(quint64 marker) override;
    bool Fetched(quint64 marker) override;
    quint64 Requests(quint64 marker) override;
    quint64 ChangeCount() override { return fChanges; }

private:
    QObject fContext;
    QPointer<QMimeData> fLast;
    quint64 fLastMarker = 0;
    quint64 fNextMarker = 0;
    std::shared_ptr<std::atomic_int> fLastFetches;
    quint64 fChanges = 0;
};

} // namespace vdk
