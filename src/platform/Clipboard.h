// The seam to the system clipboard: every format as a MIME type with its bytes,
// a change notice, and markers that tell whether our own write is still there
// and whether another program fetched it. The Qt form is QtClipboard; tests use
// platform/fake/FakeClipboard.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vdk {

struct TClipboardItem {
    QString Format; // a MIME type
    QByteArray Data;
    bool operator==(const TClipboardItem&) const = default;
};
using TClipboardContent = QList<TClipboardItem>;

class TClipboard {
public:
    virtual ~TClipboard() = default;

    // True while another program holds the clipboard so that it cannot be used now.
    virtual bool Busy() = 0;
    virtual QStringList Formats() = 0;
    virtual QByteArray Data(const QString& format) = 0;
    // Every format with its data, in the order Formats() gives.
    virtual TClipboardContent ReadAll();
    // Replaces the whole content (empty content clears it); a marker for this
    // write, 0 when it failed.
    virtual quint64 Write(const TClipboardContent& content) = 0;
    // Whether the clipboard still holds the write of that marker.
    virtual bool Holds(quint64 marker) = 0;
    // Whether another program fetched data of that write.
    virtual bool Fetched(quint64 marker) = 0;
    // Grows with every request of another program that write answered, a
    // request for the list of targets too: a paste target is done with it
    // once this stops growing.
    virtual quint64 Requests(quint64 marker) { return Fetched(marker) ? 1 : 0; }
    // Grows with every change of the content, own or foreign.
    virtual quint64 ChangeCount() = 0;
    // The user's content, to come back on the clipboard should this process
    // end, however it ends, while the clipboard is still its own; empty: none.
    virtual void KeepOnExit(const TClipboardContent& content) { (void)content; }

    // Fired after every change of the content; only when set.
    std::function<void()> OnChanged;

protected:
    void changed()
    {
        if (OnChanged)
            OnChanged();
    }
};

} // namespace vdk
