// Sent mail as a source of sentences: the messages of a "Sent" folder that
// the user's mail program keeps on disk, as a Maildir (one file a message in
// cur/ and new/) or as an mbox file. Of each message only what the user wrote
// is kept: the plain body without headers, quoted text, the quoting line
// above it, the signature and a forwarded or original message below.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vdk {

struct TSentMail {
    QDateTime Created;
    QString Body;
};

class ISentMailSource {
public:
    virtual ~ISentMailSource() = default;
    // Empty when the mail can be read; otherwise why not, for the user.
    virtual QString Unavailable() = 0;
    // The number of messages.
    virtual int Count() = 0;
    // The messages, oldest first as stored; progress(done, total) returning false stops.
    virtual QList<TSentMail> Read(const std::function<bool(int done, int total)>& progress) = 0;
};

// A Maildir folder (with cur/ or new/) or an mbox file.
class TMailFolderSource final : public ISentMailSource {
public:
    explicit TMailFolderSource(QString path) : fPath(std::move(path)) {}
    QString Unavailable() override;
    int Count() override;
    QList<TSentMail> Read(const std::function<bool(int done, int total)>& progress) override;

    static bool IsMaildir(const QString& path);

private:
    void Load();
    void LoadMbox();

    QString fPath;
    bool fLoaded = false;
    bool fMaildir = false;
    bool fMboxRead = false;
    QStringList fFiles;          // Maildir: one file a message
    QList<QByteArray> fMessages; // mbox: the messages
    QString fError;
};

// The messages of an mbox file, each without its "From " line.
QList<QByteArray> SplitMbox(const QByteArray& data);
// One message: its date (fallback when it has none) and its plain body.
TSentMail ParseMailMessage(const QByteArray& raw, const QDateTime& fallback);
// What the writer wrote of a plain body.
QString WriterText(const QString& body);
// Quoted-printable and base64 bodies.
QByteArray DecodeQuotedPrintable(const QByteArray& data);

} // namespace vdk
