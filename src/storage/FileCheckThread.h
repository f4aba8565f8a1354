// The background check of a phrase file's stored copy: whether it exists and
// when it last changed, asked on a worker thread; the answer goes to the main
// thread. The thread starts at once and deletes itself when done.
#pragma once

#include "core/DateTime.h"
#include "storage/PhraseStore.h"

#include <QThread>

#include <functional>

class TFileCheckThread : public QThread {
public:
    using TCheck = std::function<TStoreCheck()>;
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

// The check of a location by its kind's store (a local file's write time, an
// FTP or cloud file's stamp, a web address's Last-Modified time), made on the
// thread with a store of its own.
TFileCheckThread::TCheck MakeFileCheck(int kind, const QString& location);
