// An upload on its way to the disk, written by a thread of its own so that the
// server's thread never waits for the disk: it hands the pieces over as they
// arrive, and stops reading the upload's socket while too much is queued.
#pragma once

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/types.h>

class QObject;

namespace vdk {
class TAtomicFileWriter;
}

class TUploadSpool {
public:
    // Pieces queued beyond this wait: the caller reads no more meanwhile.
    static constexpr qint64 QueueLimit = 1024 * 1024;

    // The temporary beside FileName (see TAtomicFileWriter); raises
    // EVdkFileError when it cannot be made. Wake runs on Receiver's thread
    // when the queue has room again, when Finish's sync has ended and when
    // Publish's folder sync has ended; never once Receiver is gone.
    TUploadSpool(const QString& fileName, mode_t mode, QObject* receiver, std::function<void()> wake);
    // Waits for the thread: what it does then is a single write or sync.
    // A temporary not published is removed.
    ~TUploadSpool();
    TUploadSpool(const TUploadSpool&) = delete;
    TUploadSpool& operator=(const TUploadSpool&) = delete;

    void Append(QByteArray piece);
    // Whether the queue has room for more.
    bool Room();
    // All is appended: the thread writes the rest and syncs the temporary.
    void Finish();
    // After Finish: whether the sync has ended; Error says why it failed.
    bool Synced(QString& error) const;
    // After the sync: the temporary becomes the file (on the caller's thread,
    // at once), and the thread makes the rename durable. Raises EVdkFileError.
    void Publish();
    // After Publish: whether the rename is durable.
    bool Durable() const;
    // No more wakes; the thread removes the temporary (unless published) and ends.
    void Cancel();
    // The thread has ended.
    bool Ended() const;

private:
    enum class TStep { Writing, Syncing, Synced, FolderSync, Durable, Failed };
    void Run();
    void WakeLocked();

    mutable std::mutex fMutex;
    std::condition_variable fChanged;
    std::deque<QByteArray> fQueue;
    qint64 fQueued = 0;
    bool fFinishing = false;
    bool fCanceled = false;
    bool fEnded = false;
    bool fWaitingForRoom = false;
    TStep fStep = TStep::Writing;
    QString fError;
    std::unique_ptr<vdk::TAtomicFileWriter> fWriter;
    QObject* fReceiver;
    std::function<void()> fWake;
    std::thread fThread;
};
