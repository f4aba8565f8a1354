// The transfers of remote phrase files over libcurl: HTTP(S) requests for web
// addresses and the cloud store, and an FTP(S) client whose paths all count
// from the login directory. Calls block; the fetch and check threads make them.
#pragma once

#include "core/DateTime.h"
#include "core/TextHelpers.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace vdkremote {

// The proxy a transfer goes through; no host means a direct connection.
struct TProxy {
    QString Host;
    int Port = 0;
    QString User;
    QString Password;
    // The program-wide proxy settings as they are now (read on the calling thread).
    static TProxy ProgramWide();
};

// A file of certificate authorities trusted beside the system's (a company's
// own authority); empty: the system's only. Set on the main thread.
QString ExtraCAFile();
void SetExtraCAFile(const QString& path);

using THeaders = QList<QPair<QByteArray, QByteArray>>;

struct THttpCall {
    QString Url;
    QByteArray Method = "GET";
    QByteArray Body;
    QByteArray ContentType;
    THeaders Headers; // sent beside the content type
    int MaxRedirects = 0;
    bool Cookies = false;
    int ConnectTimeoutMs = 5000;
    int TimeoutMs = 10'000; // without progress for this long, the transfer fails
    TProxy Proxy;
};

struct THttpResult {
    bool Ok = false; // an answer came (of any status)
    int Status = 0;
    QByteArray Body;
    THeaders Headers; // of the last answer, names lower-cased
    QString Error;    // when not Ok: why, for the user (never with a password)
    bool NoAnswer = false; // not Ok because no server answered (none there, or it went silent)
    QByteArray Header(const QByteArray& name) const;
};

// Certificates and host names are always verified; only http and https are spoken.
THttpResult HttpRequest(const THttpCall& call);

struct TFtpEntry {
    QString Name;
    bool IsDir = false;
    QString Permissions; // as the listing shows them ("-rw-r--r--")
};

enum class TFtpResult { Ok, Missing, Failed };

// The FTP client of a location (each call makes its own connection).
// Every path counts from the login directory. TLS is used where the server
// offers it, with its certificate verified.
class TFtpClient {
public:
    TFtpClient(const vdk::TFTPLocation& location, const TProxy& proxy);
    ~TFtpClient();
    TFtpClient(const TFtpClient&) = delete;
    TFtpClient& operator=(const TFtpClient&) = delete;

    bool Connect();
    // Missing only when the listing confirms that the file is not there (a
    // refused download of a listed file is a failure).
    TFtpResult Download(const QString& path, QByteArray& data);
    // Stores under a temporary name beside the file, then renames it over the
    // file, so that a broken transfer never leaves half a file behind.
    bool Upload(const QString& path, const QByteArray& data);
    bool List(const QString& dir, QList<TFtpEntry>& entries);
    // Makes the folder Path, failing when it is there already: the one step of
    // FTP that only one client can win, so it serves as a lock.
    bool MakeDir(const QString& path);
    // Removes the empty folder Path; true also when it is gone already.
    bool RemoveDir(const QString& path);
    bool FileExists(const QString& path);
    bool FileReadOnly(const QString& path);
    // The modification time (UTC); 0 when the server does not tell.
    TDateTime FileDate(const QString& path);
    QString Error() const { return fError; }
    // Whether the last failure was the server refusing the login, or no
    // server answering at all.
    bool LoginRefused() const;
    bool NoAnswer() const;

private:
    bool Perform(const QString& path, const std::function<void(void*)>& setup);
    // One command; a leading "*" lets it fail unnoticed.
    bool Command(const QByteArray& command);
    QString Url(const QString& path) const;
    vdk::TFTPLocation fLocation;
    TProxy fProxy;
    void* fCurl = nullptr;
    QString fError;
    int fLastCode = 0;
    bool fClearData = false; // the server's data connections fail under TLS
};

// The directory and the file name of a path ("a/b/c.vkp" -> "a/b", "c.vkp").
QPair<QString, QString> SplitRemotePath(const QString& path);
// Reads a Unix-style LIST answer; lines it cannot read are skipped.
QList<TFtpEntry> ParseFtpListing(const QByteArray& listing);

} // namespace vdkremote
