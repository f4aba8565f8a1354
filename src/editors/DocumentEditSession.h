// One document phrase edited in the user's word processor: the document is
// written to a private file, opened there, and every save there is read back
// and offered to the phrase. A save that cannot be taken (an empty file,
// something that is no document) is reported and never replaces the stored one.
#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

class TDocumentEditSession : public QObject {
public:
    explicit TDocumentEditSession(QObject* parent = nullptr);
    ~TDocumentEditSession() override;

    // A save was read back and is a document: the phrase takes it.
    std::function<void(const QByteArray& document)> OnSaved;
    // A save could not be taken; reason in the user's words.
    std::function<void(const QString& reason)> OnRejected;

    // Writes the document and opens it in the word processor; false with the
    // reason when it cannot be written or opened.
    bool Start(const QByteArray& document, const QString& ext, QString& error);
    bool Active() const { return fDir != nullptr; }
    QString FilePath() const { return fPath; }
    // Reads a save not yet taken at once (the frame leaves the phrase).
    void PickUp();
    // Forgets the file; it is removed.
    void Stop();

private:
    void Changed();
    void Check();

    std::unique_ptr<QTemporaryDir> fDir;
    QString fPath;
    QByteArray fLastHash;
    QFileSystemWatcher fWatcher;
    // Word processors write a save in steps; it is read once they are quiet.
    QTimer fSettle;
};
