// Decides whether this process is the user's first instance of the program: an
// exclusive lock on a file in the user's private runtime folder, held until
// the process ends (the kernel drops it when the process dies, so a crash
// leaves nothing stale). The same folder holds the inter-process socket.
#pragma once

#include <QString>

class TSingleInstance {
public:
    // Folder: the private runtime folder (see RuntimeFolder).
    explicit TSingleInstance(const QString& Folder);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    enum TResult { First, Running, Failed };
    // Failed: the lock file cannot be made (ErrorString says why).
    TResult TryLock();
    QString ErrorString() const { return fError; }

    QString LockPath() const;
    QString SocketPath() const;

    // $XDG_RUNTIME_DIR/vondraskellin-session, else a folder in the temporary
    // folder named after the user id; made private (0700). Empty when no such
    // folder of this user can be had.
    static QString RuntimeFolder();

private:
    QString fFolder;
    QString fError;
    int fFd = -1;
};
