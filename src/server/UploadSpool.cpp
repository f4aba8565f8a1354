/*
 * Writes an upload to disk on a thread of its own while the owner feeds it pieces. The owner calls
 * Append, then Finish, waits until Synced reports no error, and calls Publish; Durable follows
 * once the folder is synced. fMutex guards the queue and fStep, fChanged wakes the thread, and the
 * owner is woken by calls posted to its receiver.
 */
#include "server/UploadSpool.h"

#include "core/AtomicSave.h"

#include <QMetaObject>
#include <QObject>

#include <exception>

TUploadSpool::TUploadSpool(const QString& fileName, mode_t mode, QObject* receiver, std::function<void()> wake)
    : fWriter(std::make_unique<vdk::TAtomicFileWriter>(fileName, mode)), fReceiver(receiver), fWake(std::move(wake))
{
    fThread = std::thread([this] { Run(); });
}

TUploadSpool::~TUploadSpool()
{
    // The join waits for a write or sync in progress; once Ended is true there is hardly anything
    // left to wait for.
    Cancel();
    fThread.join();
}

void TUploadSpool::Append(QByteArray piece)
{
    std::lock_guard lock(fMutex);
    fQueued += piece.size();
    fQueue.push_back(std::move(piece));
    fChanged.notify_all();
}

bool TUploadSpool::Room()
{
    std::lock_guard lock(fMutex);
    // A refusal is remembered, and Run wakes the owner once when the queue has drained to half the
    // limit, not at every piece.
    fWaitingForRoom = fQueued >= QueueLimit;
    return !fWaitingForRoom;
}

void TUploadSpool::Finish()
{
    std::lock_guard lock(fMutex);
    fFinishing = true;
    fChanged.notify_all();
}

bool TUploadSpool::Synced(QString& error) const
{
    std::lock_guard lock(fMutex);
    error = fError;
    return fStep == TStep::Synced || fStep == TStep::Failed;
}

void TUploadSpool::Publish()
{
    std::lock_guard lock(fMutex);
    // The thread waits now: the writer is this thread's until the folder sync.
    fWriter->Publish();
    fStep = TStep::FolderSync;
    fChanged.notify_all();
}

bool TUploadSpool::Durable() const
{
    std::lock_guard lock(fMutex);
    return fStep == TStep::Durable;
}

void TUploadSpool::Cancel()
{
    std::lock_guard lock(fMutex);
    fCanceled = true;
    fReceiver = nullptr;
    fChanged.notify_all();
}

bool TUploadSpool::Ended() const
{
    std::lock_guard lock(fMutex);
    return fEnded;
}

void TUploadSpool::WakeLocked()
{
    // Posted while the receiver is known to live: it clears itself here
    // (Cancel) before it goes, and its pending events go with it.
    if (fReceiver)
        QMetaObject::invokeMethod(fReceiver, fWake, Qt::QueuedConnection);
}

void TUploadSpool::Run()
{
    std::unique_lock lock(fMutex);
    for (;;) {
        fChanged.wait(lock, [this] {
            return fCanceled || !fQueue.empty() || (fFinishing && fStep == TStep::Writing) || fStep == TStep::FolderSync;
        });
        if (fCanceled)
            break;
        if (!fQueue.empty()) {
            const QByteArray piece = std::move(fQueue.front());
            fQueue.pop_front();
            // Unlocked while writing, so that Append and Room never wait for the disk. fQueued
            // drops only afterwards, so it includes the piece in hand.
            lock.unlock();
            // A failed write is raised again by the sync.
            fWriter->Write(piece.constData(), piece.size());
            lock.lock();
            fQueued -= piece.size();
            if (fWaitingForRoom && fQueued <= QueueLimit / 2) {
                fWaitingForRoom = false;
                WakeLocked();
            }
            continue;
        }
        // Reached only with an empty queue, so the sync covers every piece appended before it.
        if (fStep == TStep::Writing) {
            fStep = TStep::Syncing;
            lock.unlock();
            QString error;
            try {
                fWriter->Sync();
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
            }
            lock.lock();
            fError = error;
            fStep = error.isEmpty() ? TStep::Synced : TStep::Failed;
            WakeLocked();
            // The thread leaves and gives up fWriter, so Publish must not be called after a
            // failure.
            if (!error.isEmpty())
                break;
            continue;
        }
        lock.unlock();
        fWriter->SyncFolder();
        lock.lock();
        fStep = TStep::Durable;
        WakeLocked();
        break;
    }
    // A temporary that did not become the file is removed here, off the caller's thread.
    std::unique_ptr<vdk::TAtomicFileWriter> writer = std::move(fWriter);
    lock.unlock();
    writer.reset();
    lock.lock();
    // Set last, when the writer is already gone.
    fEnded = true;
}
