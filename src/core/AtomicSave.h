// The one way user data reaches the disk: a temporary file in the same folder,
// synced and renamed over the old one.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace vdk {

// Writes Bytes to FileName through a temporary in the same folder that is
// synced before it is renamed over the old file, then syncs the folder; the old
// file is never touched when anything fails. Mode is the new file's permission
// bits (user data is private). Raises EVdkFileError.
void SaveFileAtomic(const QString& fileName, const QByteArray& bytes, mode_t mode = 0600);

// The same for content that arrives in pieces and is never held whole: the
// temporary is written as the pieces come, and becomes FileName only at
// Commit. Destroyed without a Commit, it removes its temporary.
class TAtomicFileWriter {
public:
    // Raises EVdkFileError when the temporary cannot be made.
    explicit TAtomicFileWriter(const QString& fileName, mode_t mode = 0600);
    ~TAtomicFileWriter();
    TAtomicFileWriter(const TAtomicFileWriter&) = delete;
    TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

    // False on a write error; the error is raised again by Commit.
    bool Write(const char* data, qsizetype size);
    qint64 Written() const { return fWritten; }
    // Syncs the temporary, renames it over FileName and syncs the folder.
    // Raises EVdkFileError; the old file is untouched then.
    void Commit();
    // Commit in its three steps, for a caller that keeps the slow ones off
    // its thread: Sync (slow) writes the temporary through to the disk,
    // Publish (quick) renames it over FileName, SyncFolder (slow) makes the
    // rename itself durable. Sync and Publish raise EVdkFileError, and the
    // old file is untouched then.
    void Sync();
    void Publish();
    void SyncFolder() const;

private:
    void Drop();
    QString fFileName;
    QByteArray fTarget;
    QByteArray fTemp;
    QString fFolder;
    mode_t fMode;
    int fFd = -1;
    int fError = 0;
    qint64 fWritten = 0;
    bool fSynced = false;
};
// Writes all of Size bytes to a file descriptor, retrying short and interrupted
// writes; false on any other error (errno tells which).
bool WriteAll(int fd, const char* data, qsizetype size);
// Removes the temporaries SaveFileAtomic leaves beside FileName when the program
// is killed during a save.
void RemoveSaveLeftovers(const QString& fileName);
// The file a chain of symbolic links ends at (FileName itself when it is none).
QString FinalLinkTarget(const QString& fileName);

} // namespace vdk
