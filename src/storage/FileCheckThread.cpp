/*
 * Runs one check on a low-priority worker thread, packs the result or the exception's text into a
 * closure, and queues that closure to the application object, so neither callback runs on the
 * worker.
 */
#include "storage/FileCheckThread.h"


#include <QCoreApplication>

void TFileCheckThread::Start(TCheck check, TProceed proceed, TError error)
{
    auto* thread = new TFileCheckThread(std::move(check), std::move(proceed), std::move(error));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::LowPriority);
}

TFileCheckThread::TFileCheckThread(TCheck check, TProceed proceed, TError error)
    : fCheck(std::move(check)), fProceed(std::move(proceed)), fError(std::move(error))
{
    // Deleted on the main thread, where its answer goes.
    if (QCoreApplication::instance())
        moveToThread(QCoreApplication::instance()->thread());
}

void TFileCheckThread::run()
{
    std::function<void()> answer;
    try {
        const TStoreCheck result = fCheck();
        // The closure holds its own copies of the callback and result, so it does not depend on
        // the thread object still existing when it runs. A missing file is reported with date 0.
        answer = [proceed = fProceed, result] { proceed(result.Exists, result.Exists ? result.Stamp : 0); };
    } catch (const std::exception& e) {
        answer = [error = fError, message = QString::fromUtf8(e.what())] { error(message); };
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(answer), Qt::QueuedConnection);
}

TFileCheckThread::TCheck MakeFileCheck(int kind, const QString& location)
{
    return [where = TStoreLocation{kind, location}] { return MakePhraseStore(where)->Check(); };
}
