#include "storage/FileCheckThread.h"

#include "core/FileHelpers.h"
#include "data/DataTypes.h"

#include <QCoreApplication>
#include <QFileInfo>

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
        const TRemoteCheck result = fCheck();
        answer = [proceed = fProceed, result] { proceed(result.Exists, result.Exists ? result.Stamp : 0); };
    } catch (const std::exception& e) {
        answer = [error = fError, message = QString::fromUtf8(e.what())] { error(message); };
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(answer), Qt::QueuedConnection);
}

TFileCheckThread::TCheck MakeFileCheck(int kind, const QString& location)
{
    switch (kind) {
    case vdkft::Local:
        return [location] {
            TRemoteCheck check;
            check.Exists = QFileInfo(location).isFile();
            if (check.Exists)
                check.Stamp = vdk::GetFileTimeUTC(location, 1);
            return check;
        };
    case vdkft::URL: return [location] { return TURLPhraseStore(location).Check(); };
    case vdkft::FTP: return [location] { return TFTPPhraseStore(location).Check(); };
    case vdkft::Dropbox: return [location] { return TCloudPhraseStore(location).Check(); };
    default: return [] { return TRemoteCheck(); };
    }
}
