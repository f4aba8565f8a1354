// Notices when the stored copy of an open phrase file changes: a local file
// written by another program (a sync client, a second computer on a shared
// folder) at once, through the file system's change notices; a file at a web
// address, on an FTP server or in the cloud store by a check every few
// minutes. Either way the file's background check decides what to load.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

class TVdkMainFile;

class TPhraseFileWatcher : public QObject {
public:
    // Minutes between the checks of the remote files unless the setting
    // ("RemoteCheckMinutes") says otherwise. A check never asks the user
    // anything (nor signs in).
    static constexpr int DefaultRemoteMinutes = 5;

    explicit TPhraseFileWatcher(TVdkMainFile& library, QObject* parent = nullptr);
    ~TPhraseFileWatcher() override;
    // Another interval (0 stops the checks).
    void SetRemoteInterval(int milliseconds);
    // Milliseconds between the checks; 0: none are made.
    int RemoteInterval() const { return fRemoteTimer.isActive() ? fRemoteTimer.interval() : 0; }
    // Follows the library's files as they are now (after opening, adding or moving one).
    void Resync();
    // Starts the check of every remote file now.
    void CheckRemoteFiles();
    // Starts the check of every remote file that keeps changes not yet sent:
    // the check sends them when the stored copy answers.
    void SendKept();
    // How often the files keeping changes try to send them, beside the checks.
    static constexpr int KeptRetryMs = 15'000;

private:
    void LocalChanged(const QString& path);
    TVdkMainFile& fLibrary;
    QFileSystemWatcher fWatcher;
    QTimer fRemoteTimer;
    QTimer fKeptTimer;
};
