// The cloud store's client (HTTP API version 2): metadata, download, upload,
// listing and copying in the application folder, over verified HTTPS with a
// short-lived bearer token. The program cannot keep a secret, so access is
// granted by the OAuth 2 authorisation-code flow with PKCE (RFC 7636): the
// service's page opens in the user's browser and its answer comes back to a
// listener on the loopback address. The refresh token it gives renews the
// access token before it runs out, and once more when the service refuses it.
#pragma once

#include "core/DateTime.h"
#include "core/Exception.h"
#include "storage/RemoteTransfer.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

// Where the service is and which registered application the program is to
// it. Settings: the key is the administrator's own registration (none is
// built in); the callback port is part of the address registered with it.
struct TCloudService {
    QString ApiHost = QStringLiteral("api.dropboxapi.com");         // token and file calls
    QString ContentHost = QStringLiteral("content.dropboxapi.com"); // downloads and uploads
    QString WebHost = QStringLiteral("www.dropbox.com");            // the authorisation page
    QString Key;                                                    // the application key
    int CallbackPort = 53682; // the loopback listener's port; 0: any free one
};
// The program-wide values; any thread may read them.
TCloudService CloudService();
void SetCloudService(const TCloudService& service);
// The config.xml setting that holds the application key, as messages name it.
QString CloudKeySettingName();

// What the service granted: the access token, when it runs out (seconds
// since 1970, UTC), and the refresh token that renews it.
struct TCloudGrant {
    QString Access;
    QString Refresh;
    qint64 ExpiresAt = 0;
    bool IsEmpty() const { return Access.isEmpty() && Refresh.isEmpty(); }
};

// The one grant of the user, shared by every client, read and written under
// one lock (fetch threads store a renewed grant while the main thread reads).
// Only the refresh token is kept across runs: a new access token is asked at
// the first call of a run.
class TCloudTokens {
public:
    static TCloudGrant Get();
    // Stores the grant and hands a new refresh token to the persisting function.
    static void Set(const TCloudGrant& grant);
    // Load is asked once, at the first Get; Persist gets every new refresh
    // token, empty when access was withdrawn (lock released, any thread).
    // Forgets a refused sign-in (CloudSignInDeclined).
    static void SetStorage(std::function<QString()> load, std::function<void(const QString& refresh)> persist);
    // Sets the grant without persisting it (and without asking Load).
    static void Restore(const TCloudGrant& grant);
};

// Opens an address in the user's browser (the platform's shell launch), on the main thread.
using TOpenBrowser = std::function<bool(const QString& url)>;
void SetCloudBrowser(TOpenBrowser open);
// Shows the user the sign-in address when no browser could be started for
// it (main thread); unset, a sign-in without a browser fails at once.
void SetCloudAddressNotice(std::function<void(const QString& url)> show);

// When a call may start the user's sign-in in the browser. The user's own
// commands ask every time; a load asks until the user refused once (the
// refusal is remembered for the run); background checks and saves never ask
// (their changes wait as not yet sent).
enum class TCloudSignIn : quint8 { Never, Once, Asked };
// The sign-in was refused or failed since the user last asked for one.
bool CloudSignInDeclined();

// An HTTP answer other than success; Status 0 when no answer came. The
// service's "not found" (409 path/not_found) is reported as 404.
class EVdkHttpError : public EVdkError {
public:
    EVdkHttpError(int status, QString message, QString summary = {})
        : EVdkError(std::move(message)), fStatus(status), fSummary(std::move(summary))
    {
    }
    int Status() const { return fStatus; }
    // The service's error summary ("path/conflict/file/..."); empty when it sent none.
    const QString& Summary() const { return fSummary; }
    // An upload refused because the stored file is no longer the revision it named.
    bool Conflict() const { return fStatus == 409 && fSummary.startsWith(QLatin1String("path/conflict")); }

private:
    int fStatus;
    QString fSummary;
};

// A file or folder of the application folder as the service describes it.
struct TCloudEntry {
    QString Path;        // without the leading "/", as the user spelt it
    bool Folder = false;
    TDateTime Modified = 0; // when the service stored this revision (UTC)
    QString Rev;         // changes with every stored revision
    QString ContentHash;
    qint64 Size = 0;
};

class TDropBox {
public:
    TDropBox(QString appKey, TCloudGrant grant);

    bool Authorised() const { return !fGrant.IsEmpty(); }
    TCloudGrant Grant() const { return fGrant; }
    QString CallbackURL;
    // How long the authorisation waits for the browser's answer.
    int AuthoriseTimeoutMs = 5 * 60 * 1000;
    // An access token this close to its end is renewed first.
    int RenewAheadSecs = 300;
    // Whether a call without a usable grant may start the sign-in.
    TCloudSignIn SignIn = TCloudSignIn::Asked;
    // The longest wait a call makes for a "too many requests" answer's
    // Retry-After; a longer one fails the call (the service is asked nothing
    // more until then).
    int RetryAfterLimitSecs = 15;

    std::function<void(const QString& status)> OnStatus;
    // Replaces the built-in user authorisation (a worker thread runs it on the main thread).
    std::function<void(bool& granted)> OnAuthorise;
    // A new grant, or an empty one when access was withdrawn.
    std::function<void(const TCloudGrant& grant)> OnAccess;

    // Raises "Application is not authorised" when the authorisation fails.
    void CheckAuthorised();
    // Opens the service's page in the browser and waits, on the main thread,
    // for its answer on the loopback listener; keeps the code it brings.
    bool DoUserAuthorise();
    // The files below Path (folders entered when Recurse), without the leading "/".
    void ListFiles(const QString& path, QStringList& list, bool recurse);
    // Raises EVdkHttpError 404 when there is nothing at Path.
    TCloudEntry Metadata(const QString& path);
    bool FileExists(const QString& path);
    TCloudEntry DownloadFile(const QString& path, QByteArray& data);
    // Stores Data as the revision after Rev, or as a new file when Rev is
    // empty; raises EVdkHttpError with Conflict() when the stored file is
    // another revision (or, without Rev, exists with other content).
    TCloudEntry UploadFile(const QByteArray& data, const QString& path, const QString& rev);
    // Withdraws the grant at the service (its refresh token too); false when that failed.
    bool RevokeGrant();
    void CopyFile(const QString& fromPath, const QString& toPath);
    void SetProxySettings(const QString& host, int port, const QString& user, const QString& password);

private:
    bool Authorise();
    void TakeGrant(const QJsonObject& answer, const QString& keptRefresh);
    // Renews the access token; false when the service refused the refresh token.
    bool Renew();
    void ClearAccess();
    void DoStatus(const QString& text) const;
    // An authorised call; renews the token before its end and once after a
    // 401. Raises EVdkHttpError for an answer other than 2xx.
    vdkremote::THttpResult Call(const QString& host, const QString& path, const QJsonObject& arg, bool content,
                                const QByteArray& body = {});
    // The same with any argument; null for a call that takes none.
    vdkremote::THttpResult CallWith(const QString& host, const QString& path, const QJsonValue& arg, bool content,
                                    const QByteArray& body);
    // Arg null: a call without an argument.
    vdkremote::THttpResult Send(const QString& host, const QString& path, const QJsonValue& arg, bool content,
                                const QByteArray& body);
    // Send, after any wait the service asked for; waits and sends again after
    // a "too many requests" answer whose wait is short enough.
    vdkremote::THttpResult SendPaced(const QString& host, const QString& path, const QJsonValue& arg, bool content,
                                     const QByteArray& body);
    QString fKey;
    TCloudGrant fGrant;
    QString fVerifier, fState, fCode;
    vdkremote::TProxy fProxy;
};

// The service's "2010-08-21T22:31:20Z" to that date and time (UTC). Raises
// EVdkError "Wrong date time format" for anything else.
TDateTime ParseServiceDate(const QString& text);
// A JSON text whose characters above 0x7e are written as \uXXXX escapes: the
// form an HTTP header carries the content calls' argument in.
QByteArray HeaderSafeJson(const QJsonObject& object);
// The PKCE challenge of a verifier: Base64url of its SHA-256, no padding.
QString PkceChallenge(const QString& verifier);
// The service's path of a stored location: "/" and the location, "" for the folder itself.
QString ServicePath(const QString& location);
// A location text made a valid file name of the store.
QString SanitizeFileName(const QString& text);
