// The remote storage kinds of a phrase file: a web address (read-only), a
// file on an FTP server and a file in the cloud store's application folder.
// Each loads, saves and checks its stored copy with blocking calls, made from
// a worker (the fetch and check threads). A copy that cannot be fetched is a
// failure, never an empty file: an error page, a refused download or a
// transient "not found" leaves the loaded tree and its cache copy alone.
#pragma once

#include "core/DateTime.h"
#include "core/TextHelpers.h"
#include "storage/RemoteTransfer.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What a store hands back from a load.
struct TRemoteContent {
    bool Exists = false; // false: confirmed not there yet (an empty phrase file)
    QByteArray Bytes;
    TDateTime Stamp = 0; // the stored copy's change stamp (UTC); 0 when unknown
    bool ReadOnly = false;
};

// The stored copy as a cheap check sees it.
struct TRemoteCheck {
    bool Exists = false;
    TDateTime Stamp = 0;
};

// A phrase file published at a web address: always read-only. An https
// address is verified (certificate and host name); plain http is warned about.
class TURLPhraseStore {
public:
    explicit TURLPhraseStore(QString location);
    int Kind() const { return 2; }
    QString Describe() const;
    QString Url() const { return fUrl; }
    bool IsPlainHttp() const;
    // Raises EVdkFileError when the address gives no phrase file (an HTML page,
    // an error status, too many redirects, a failed connection).
    TRemoteContent Load();
    bool CanSave() const { return false; }
    // The Last-Modified time of the address, without its content.
    TRemoteCheck Check();

private:
    QString fUrl;
};

// A phrase file on an FTP server; every path counts from the login directory.
class TFTPPhraseStore {
public:
    explicit TFTPPhraseStore(const QString& location);
    int Kind() const { return 3; }
    // The location without its login.
    QString Describe() const;
    TRemoteContent Load();
    // Raises EVdkFileError; the stored copy stays as it was on failure.
    TDateTime Save(const QByteArray& container);
    bool CanSave() const { return true; }
    TRemoteCheck Check();
    // The stored copy, when its stamp differs from Known.
    std::optional<TRemoteContent> MergeSource(TDateTime known);
    const vdk::TFTPLocation& Location() const { return fLocation; }

private:
    vdk::TFTPLocation fLocation;
};

// A phrase file in the cloud store's application folder ("sandbox").
class TCloudPhraseStore {
public:
    explicit TCloudPhraseStore(QString path);
    int Kind() const { return 5; }
    QString Describe() const { return fPath; }
    TRemoteContent Load();
    TDateTime Save(const QByteArray& container);
    bool CanSave() const { return true; }
    TRemoteCheck Check();
    std::optional<TRemoteContent> MergeSource(TDateTime known);
    // Log lines of the client (never a token): set by the owner.
    std::function<void(const QString&)> OnStatus;

private:
    QString fPath;
};

// Whether a text can be a web address of a phrase file: https://, http:// or
// www. in front and ".vkp" at the end (any case).
bool CheckURLFileName(const QString& text);
// Whether an FTP location names a phrase file.
bool CheckFTPFileName(const QString& text);
// The address of a URL location: "www." gets "https://" in front.
QString URLOfLocation(const QString& location);
// A location text of FTP whose user and password are percent-encoded, so that
// an "@" or ":" in them no longer splits the text in the wrong place.
QString ComposeFTPLocation(const vdk::TFTPLocation& location);
// Reads a location text, decoding a percent-encoded login (older texts without "%" read as before).
vdk::TFTPLocation ParseFTPLocationText(const QString& location);
