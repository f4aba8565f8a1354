// The cloud store's client (HTTP API version 1): file dates, existence,
// download, upload, listing and copying in the application folder, every
// request signed with OAuth 1.0 and sent over verified HTTPS. Without an
// access token the first request runs the authorisation: the service's page
// opens in the user's browser and its answer comes back to a listener on the
// loopback address.
#pragma once

#include "core/DateTime.h"
#include "core/Exception.h"
#include "storage/RemoteTransfer.h"

#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// Where the service is and who the program is to it. Settings: the built-in
// key and secret are the service's public identification of the program and
// protect nothing.
struct TCloudService {
    QString ApiHost = QStringLiteral("api.dropbox.com");             // token calls, metadata, file operations
    QString ContentHost = QStringLiteral("api-content.dropbox.com"); // downloads and uploads
    QString WebHost = QStringLiteral("www.dropbox.com");             // the authorisation page
    QString Key = QStringLiteral("x3nd6jq2fke9tou");
    QString Secret = QStringLiteral("q9tpb2mxh5kd8va");
};
// The program-wide values; any thread may read them.
TCloudService CloudService();
void SetCloudService(const TCloudService& service);

// The one access token pair of the user, shared by every client. Token and
// secret are always read and written together, under one lock, since fetch
// threads store a new pair while the main thread reads it.
class TCloudTokens {
public:
    static QPair<QString, QString> Get();
    // Stores the pair and hands it to the persisting function (when set).
    static void Set(const QString& token, const QString& secret);
    // Where the pair is kept across runs: Load is asked once, at the first Get;
    // Persist gets every new pair (with the lock released, from any thread).
    static void SetStorage(std::function<QPair<QString, QString>()> load,
                           std::function<void(const QString&, const QString&)> persist);
    // Sets the pair without persisting it (and without asking Load).
    static void Restore(const QString& token, const QString& secret);
};

// Opens an address in the user's browser (the platform's shell launch), on the main thread.
using TOpenBrowser = std::function<bool(const QString& url)>;
void SetCloudBrowser(TOpenBrowser open);

// An HTTP answer other than success; Status 0 when no answer came.
class EVdkHttpError : public EVdkError {
public:
    EVdkHttpError(int status, QString message) : EVdkError(std::move(message)), fStatus(status) {}
    int Status() const { return fStatus; }

private:
    int fStatus;
};

class TDropBox {
public:
    TDropBox(QString key, QString secret, QString token, QString tokenSecret);

    bool Authorised() const { return fAuthorised; }
    QString Token() const { return fToken; }
    QString TokenSecret() const { return fTokenSecret; }
    QString UID() const { return fUID; }
    QString CallbackURL;
    // How long the authorisation waits for the browser's answer.
    int AuthoriseTimeoutMs = 5 * 60 * 1000;

    std::function<void(const QString& status)> OnStatus;
    // Replaces the built-in user authorisation (a worker thread runs it on the main thread).
    std::function<void(bool& newAuthorised)> OnAuthorise;
    // A new access token pair, or an empty pair when access was withdrawn.
    std::function<void(const QString& token, const QString& tokenSecret)> OnAccess;

    // Raises "Application is not authorised" when the authorisation fails.
    void CheckAuthorised();
    // Opens the service's page in the browser and waits, on the main thread,
    // for its answer on a loopback listener.
    bool DoUserAuthorise();
    // The files below Path (folders entered when Recurse), without the leading "/".
    void ListFiles(const QString& path, QStringList& list, const QString& root, bool recurse);
    TDateTime FileDate(const QString& file, const QString& root);
    bool FileExists(const QString& file, const QString& root);
    TDateTime DownloadFile(const QString& fromPath, QByteArray& data, const QString& root);
    TDateTime UploadFile(const QByteArray& data, const QString& toPath, const QString& root);
    void CopyFile(const QString& fromPath, const QString& toPath, const QString& root);
    void SetProxySettings(const QString& host, int port, const QString& user, const QString& password);

private:
    bool Authorise();
    void GetRequestToken();
    void GetAccessToken();
    void ClearAccess();
    void DoStatus(const QString& text) const;
    // A signed API call; raises EVdkHttpError for an answer other than 2xx.
    vdkremote::THttpResult Call(const QByteArray& method, const QString& host, const QString& path,
                                const QString& query = {}, const QByteArray& body = {});
    QString fKey, fSecret, fToken, fTokenSecret, fUID;
    bool fAuthorised = false;
    vdkremote::TProxy fProxy;
};

// "Sat, 21 Aug 2010 22:31:20 +0000" to that date and time, as written (no zone
// shift). Raises EVdkError "Wrong date time format" for an unknown month name.
TDateTime ParseServiceDate(const QString& text);
// The path's UTF-8 bytes percent-encoded, "/" kept.
QString EncodeServicePath(const QString& path);
QString StripTrailingSlash(const QString& text);
// A location text made a valid file name of the store.
QString SanitizeFileName(const QString& text);
