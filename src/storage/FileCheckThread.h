// The background check of a phrase file's stored copy: whether it exists and
// when it last changed, asked on a worker thread; the answer goes to the main
// thread. The thread starts at once and deletes itself when done.
#pragma once

#include "core/DateTime.h"
#include "storage/RemoteStores.h"

#include <QThread>

#include <functional>

class TFileCheckThread : public QThread {
public:
    using TCheck = std::function<TRemoteCheck()>;
    using TProceed = std::function<void(bool exists, TDateTime date)>;
    using TError = std::function<void(const QString& message)>;

    // Proceed or Error runs on the main thread once Check has answered.
    static void Start(TCheck check, TProceed proceed, TError error);

private:
    TFileCheckThread(TCheck check, TProceed proceed, TError error);
    void run() override;
    TCheck fCheck;
    TProceed fProceed;
    TError fError;
};

// Each kind's check of a location (a local one with its variables expanded),
// for the thread: a local file's write time,
// an FTP or cloud file's stamp, a web address's Last-Modified time.
TFileCheckThread::TCheck MakeFileCheck(int kind, const QString& location);
