// An in-memory clipboard for tests: another program copying, holding the
// clipboard or fetching our data is played by the test.
#pragma once

#include "platform/Clipboard.h"

namespace vdk {

class TFakeClipboard : public TClipboard {
public:
    TClipboardContent Content;
    // While true the clipboard counts as held by another program.
    bool Held = false;
    // Writes and reads, in order: "write text/plain,text/html", "read text/html".
    QStringList Log;

    bool Busy() override { return Held; }
    QStringList Formats() override;
    QByteArray Data(const QString& format) override;
    quint64 Write(const TClipboardContent& content) override;
    bool Holds(quint64 marker) override { return marker != 0 && marker == fMarker; }
    bool Fetched(quint64 marker) override { return Holds(marker) && fFetches > 0; }
    quint64 Requests(quint64 marker) override { return Holds(marker) ? fFetches : 0; }
    quint64 ChangeCount() override { return fChanges; }
    void KeepOnExit(const TClipboardContent& content) override { KeptOnExit = content; }
    // What would come back should the program end now.
    TClipboardContent KeptOnExit;

    // Another program puts content on the clipboard.
    void Copy(const TClipboardContent& content);
    // Another program (a paste target) reads our data; each call is one request.
    void Fetch() { ++fFetches; }

private:
    quint64 fMarker = 0;
    quint64 fNextMarker = 0;
    quint64 fChanges = 0;
    quint64 fFetches = 0;
};

} // namespace vdk
