// The clipboard on X11. What the program writes is served by a selection owner
// of its own, on its own connection and thread: a paste target's requests are
// answered while the main thread is still busy with the insertion, and the
// target is offered only the targets a text paste needs, each of which a
// requestor may have to look up by name. Foreign content is read, and changes
// are heard, through Qt's clipboard; content too large for one request goes
// through Qt's clipboard too, which transfers it piece by piece.
// Another program's copy is read ahead, when the change is heard, by a reader
// of its own connection and thread, up to kReadAheadLimit bytes: saving the
// user's clipboard around a paste then asks nothing of the copying program.
#pragma once

#include "platform/QtClipboard.h"

#include <QHash>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

typedef struct xcb_connection_t xcb_connection_t;
struct xcb_selection_request_event_t;

namespace vdk {

class TX11Clipboard : public TClipboard {
public:
    // Needs a QGuiApplication; on X11DisplayName(), or display when given.
    explicit TX11Clipboard(const QByteArray& display = {});
    ~TX11Clipboard() override;
    TX11Clipboard(const TX11Clipboard&) = delete;
    TX11Clipboard& operator=(const TX11Clipboard&) = delete;

    // False when the own owner could not be set up: every write then goes through Qt.
    bool OwnOwner() const { return fConnection != nullptr; }

    // A copy larger than this, one the copying program does not hand over
    // within kReadAheadMs, or one made in pieces, is read when it is needed.
    static constexpr qsizetype kReadAheadLimit = 1 << 20;
    static constexpr int kReadAheadMs = 500;

    bool Busy() override { return false; }
    // Another program's copy as read ahead when it is still the clipboard's,
    // else read now.
    TClipboardContent ReadAll() override;
    // The read-ahead of the latest copy has ended (tests).
    bool ReadAheadDone();
    QStringList Formats() override;
    QByteArray Data(const QString& format) override;
    quint64 Write(const TClipboardContent& content) override;
    bool Holds(quint64 marker) override;
    bool Fetched(quint64 marker) override;
    quint64 Requests(quint64 marker) override;
    quint64 ChangeCount() override { return fQt.ChangeCount(); }
    // Kept by the helper that outlives this process.
    void KeepOnExit(const TClipboardContent& content) override;

private:
    // How a target is answered from the content.
    enum class TForm { Raw, Utf8, Latin1 };
    struct TServed {
        qsizetype item;
        TForm form;
    };
    struct TConverted {
        QByteArray Data;
        quint32 Type = 0;
        quint8 Format = 8;
    };
    void serve();
    // True when content was handed over (not only its list of targets).
    bool answer(const xcb_selection_request_event_t& request);
    // The content in the form a target asks for; false when there is none.
    bool convert(quint32 target, TConverted& out);
    void put(quint32 window, quint32 property, const TConverted& value);
    quint32 atomFor(const QString& name);
    // True while the own owner holds the clipboard with the current content.
    bool ownHolds() const;
    // False when no program holds the clipboard; true when one does or it cannot be told.
    bool anyOwner();

    struct TForeign {
        quint64 Generation = 0;
        quint32 Owner = 0;
        bool Complete = false;
        TClipboardContent Content;
    };
    void readAhead();
    TForeign fetchForeign(xcb_connection_t* c, quint32 window, quint64 generation);
    // Asks the reader to read the clipboard as it is now.
    void wantReadAhead();
    quint32 currentOwner();

    TQtClipboard fQt;
    xcb_connection_t* fConnection = nullptr;
    quint32 fWindow = 0;
    // Fixed before the owner thread starts.
    struct TAtoms {
        quint32 Clipboard, Targets, Timestamp, Multiple, Utf8, Text, Stamp;
    } fFixed{};
    quint32 fMaxBytes = 0;
    std::unique_ptr<QThread> fThread;

    mutable std::mutex fMutex; // guards everything below
    QHash<QString, quint32> fAtoms;
    TClipboardContent fContent;
    QHash<quint32, TServed> fTargets;
    QList<quint32> fOffered;
    quint32 fOwnSequence = 0; // request that took the clipboard for the content
    quint32 fOwnedSince = 0;  // server time of that, for TIMESTAMP
    bool fOwned = false;
    bool fStopping = false;
    int fFetches = 0;
    quint64 fRequests = 0; // of any target, for the current content

    // The reader's; fReadMutex guards what follows it.
    xcb_connection_t* fReadConnection = nullptr;
    quint32 fReadWindow = 0;
    std::unique_ptr<QThread> fReader;
    std::mutex fReadMutex;
    std::condition_variable fReadWake;
    quint64 fReadWanted = 0; // grows with every change heard
    quint64 fReadDone = 0;
    bool fReadStopping = false;
    TForeign fForeign;

    quint64 fMarker = 0;   // of the last write
    quint64 fQtMarker = 0; // Qt's marker when the last write went through Qt
    quint64 fNextMarker = 0;
};

} // namespace vdk
