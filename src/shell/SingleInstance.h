// Decides whether this process is the first instance of the program on its data
// folder: an exclusive lock on a file in that private folder, held until the
// process ends (the kernel drops it when the process dies, so a crash leaves
// nothing stale). Whatever the environment says about runtime folders, two
// processes on the same data see the same lock. The first instance writes the
// path of its command socket into the lock file; a later one reads it there.
#pragma once

#include <QString>

class TSingleInstance {
public:
    // LockFolder: the private data folder; SocketFolder: where this instance's
    // command socket goes (see RuntimeFolder). One folder serves both.
    explicit TSingleInstance(const QString& LockFolder, const QString& SocketFolder = QString());
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    enum TResult { First, Running, Failed };
    // Failed: the lock file cannot be made (ErrorString says why).
    TResult TryLock();
    QString ErrorString() const { return fError; }

    QString LockPath() const;
    // This instance's socket when it is the first; the first instance's when
    // another one holds the lock.
    QString SocketPath() const;

    // $XDG_RUNTIME_DIR/vondraskellin-session, else a folder in the temporary
    // folder named after the user id; made private (0700) and refused when
    // another user owns it. Failing both, a new private folder of this process
    // in the temporary folder, removed when the process ends.
    static QString RuntimeFolder();

private:
    QString ownSocketPath() const;

    QString fLockFolder;
    QString fSocketFolder;
    QString fOtherSocket;
    QString fError;
    int fFd = -1;
};
