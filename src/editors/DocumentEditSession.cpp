/*
 * Lets a document be edited in an outside program and hands saved changes back. Start writes the
 * bytes to a temporary folder, watches file and folder, and opens the file. Watcher signals pass
 * through Changed into a timer, after which Check compares hashes and calls OnSaved or OnRejected.
 * PickUp checks without waiting for the timer. Stop ends the watch and drops the folder; Start
 * calls it first to end any earlier session.
 */
#include "editors/DocumentEditSession.h"

#include "core/Translator.h"
#include "platform/DocumentConverter.h"

#include <QDir>
#include <QFile>

namespace {
constexpr qint64 kMaxDocumentBytes = qint64(64) << 20;
}

TDocumentEditSession::TDocumentEditSession(QObject* parent) : QObject(parent)
{
    fSettle.setSingleShot(true);
    // Each signal restarts the timer, so a burst of them leads to one check, 250 ms after the
    // last.
    fSettle.setInterval(250);
    connect(&fSettle, &QTimer::timeout, this, [this] { Check(); });
    connect(&fWatcher, &QFileSystemWatcher::fileChanged, this, [this] { Changed(); });
    connect(&fWatcher, &QFileSystemWatcher::directoryChanged, this, [this] { Changed(); });
}

TDocumentEditSession::~TDocumentEditSession()
{
    Stop();
}

bool TDocumentEditSession::Start(const QByteArray& document, const QString& ext, QString& error)
{
    Stop();
    // Kept in a local until the file is written, so an early failure removes the folder and leaves
    // the session stopped.
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vdk-edit-XXXXXX"));
    if (!dir->isValid()) {
        error = dir->errorString();
        return false;
    }
    const QString path = dir->filePath(QStringLiteral("phrase.") + ext);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(document) != document.size() || !file.flush()) {
        error = file.errorString();
        return false;
    }
    file.close();
    vdk::TDocumentOpener* opener = vdk::DocumentOpener();
    if (!opener) {
        error = QStringLiteral("no word processor");
        return false;
    }
    fDir = std::move(dir);
    fPath = path;
    fLastHash = vdk::TDocumentWork::Hash(document);
    // The folder too: a word processor may save by replacing the file.
    fWatcher.addPath(fDir->path());
    fWatcher.addPath(fPath);
    if (!opener->Open(fPath, error)) {
        Stop();
        return false;
    }
    return true;
}

void TDocumentEditSession::Changed()
{
    if (!fDir)
        return;
    // QFileSystemWatcher drops a file that was deleted or renamed, so a replaced file must be
    // added again.
    if (!fWatcher.files().contains(fPath) && QFile::exists(fPath))
        fWatcher.addPath(fPath);
    fSettle.start();
}

void TDocumentEditSession::PickUp()
{
    if (fDir)
        Check();
}

void TDocumentEditSession::Check()
{
    fSettle.stop();
    QFile file(fPath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return; // between the steps of a save
    if (file.size() > kMaxDocumentBytes) {
        // Forgetting the hash makes the next file of acceptable size count as new, even if it
        // equals the last one seen.
        fLastHash.clear();
        if (OnRejected)
            OnRejected(QStringLiteral("the saved file is larger than 64 MB"));
        return;
    }
    const QByteArray bytes = file.readAll();
    const QByteArray hash = vdk::TDocumentWork::Hash(bytes);
    if (hash == fLastHash)
        return;
    // Stored before the content tests, so the same rejected bytes are reported once, not at every
    // signal.
    fLastHash = hash;
    if (bytes.isEmpty()) {
        if (OnRejected)
            OnRejected(Translator().TranslateStr(5413));
        return;
    }
    if (vdk::SniffDocument(bytes) == vdk::TDocKind::None) {
        if (OnRejected)
            OnRejected(Translator().TranslateStr(5414));
        return;
    }
    if (OnSaved)
        OnSaved(bytes);
}

void TDocumentEditSession::Stop()
{
    fSettle.stop();
    const QStringList watched = fWatcher.files() + fWatcher.directories();
    if (!watched.isEmpty())
        fWatcher.removePaths(watched);
    fDir.reset();
    fPath.clear();
    fLastHash.clear();
}
