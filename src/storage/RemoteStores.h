// The remote storage kinds of a phrase file: a web address (read-only), a
// file on an FTP server and a file in the cloud store's application folder.
// Each loads, saves and checks its stored copy with blocking calls, made from
// a worker (the fetch and check threads). A copy that cannot be fetched is a
// failure, never an empty file: an error page, a refused download or a
// transient "not found" leaves the loaded tree and its cache copy alone.
#pragma once

#include "core/DateTime.h"
#include "core/TextHelpers.h"
#include "storage/PhraseStore.h"
#include "storage/RemoteLocations.h"
#include "storage/RemoteTransfer.h"

#include <QMutex>

#include <QByteArray>
#include <QString>

#include <optional>

// A phrase file published at a web address: always read-only. An https
// address is verified (certificate and host name); plain http is warned about.
class TURLPhraseStore : public TPlainPhraseStore {
public:
    explicit TURLPhraseStore(QString location);
    int Kind() const override;
    QString Describe() const override;
    QString Url() const { return fUrl; }
    bool IsPlainHttp() const;
    // Raises EVdkFileError when the address gives no phrase file (an HTML page,
    // an error status, too many redirects, a failed connection).
    TStoreContent Load() override;
    // Raises EVdkFileError: a web address is only read.
    TDateTime Save(TArchive& zip) override;
    bool CanSave() const override { return false; }
    // The Last-Modified time of the address, without its content.
    TStoreCheck Check() override;
    bool OnThisComputer() const override { return false; }
    // Never saved over, so never merged.
    bool MergesOnSave() const override { return false; }
    std::optional<TStoreContent> MergeSource(TDateTime) override { return std::nullopt; }

private:
    // Why no answer came (none from a server, a refused certificate, redirects).
    QString UnansweredText(const vdkremote::THttpResult& r) const;
    QString fUrl;
};

// A phrase file on an FTP server; every path counts from the login directory.
class TFTPPhraseStore : public TPlainPhraseStore {
public:
    explicit TFTPPhraseStore(const QString& location);
    int Kind() const override;
    // The location without its login.
    QString Describe() const override;
    TStoreContent Load() override;
    // Raises EVdkFileError; the stored copy stays as it was on failure.
    TDateTime Save(TArchive& zip) override;
    TDateTime SaveBytes(const QByteArray& container);
    bool CanSave() const override { return true; }
    TStoreCheck Check() override;
    bool OnThisComputer() const override { return false; }
    bool MergesOnSave() const override { return true; }
    // The stored copy, when its stamp differs from Known.
    std::optional<TStoreContent> MergeSource(TDateTime known) override;
    const vdk::TFTPLocation& Location() const { return fLocation; }

private:
    // The stored copy as this program last read or wrote it: an upload goes
    // ahead only while the server still holds that copy. An FTP server keeps
    // no versions and dates to the second, so the bytes themselves are compared.
    void Know(const std::optional<QByteArray>& bytes);
    // Why the client failed, as the user is told.
    QString FailureText(const vdkremote::TFtpClient& ftp) const;
    vdk::TFTPLocation fLocation;
    QMutex fMutex;
    bool fKnown = false;   // whether fKnownHash tells anything yet
    QByteArray fKnownHash; // empty: the server held no file
};

struct TCloudEntry;
enum class TCloudSignIn : quint8;
// The change stamp of a stored revision: the service's date with the
// revision in its milliseconds.
TDateTime CloudStamp(const TCloudEntry& entry);

// A phrase file in the cloud store's application folder; a change is told by
// the stored revision ("rev"), since the service's dates have whole seconds.
class TCloudPhraseStore : public TPlainPhraseStore {
public:
    explicit TCloudPhraseStore(QString path);
    int Kind() const override;
    QString Describe() const override { return fPath; }
    TStoreContent Load() override;
    TDateTime Save(TArchive& zip) override;
    TDateTime SaveBytes(const QByteArray& container);
    bool CanSave() const override { return true; }
    TStoreCheck Check() override;
    bool OnThisComputer() const override { return false; }
    bool MergesOnSave() const override { return true; }
    std::optional<TStoreContent> MergeSource(TDateTime known) override;
    // Log lines of the client (never a token): set by the owner.
    std::function<void(const QString&)> OnStatus;

private:
    // Load may start the user's sign-in as SignIn says; checks and saves never do.
    TStoreContent LoadWith(TCloudSignIn signIn);
    // The stamp of a stored revision; Known: it is the copy the file now holds.
    TDateTime StampOf(const TCloudEntry& entry, bool known);
    QString fPath;
    QMutex fMutex;
    QString fRev;         // the revision last loaded or saved: every upload updates it
    TDateTime fStamp = 0; // and the stamp it was given
};

struct TStorageKind;
// The facts of the web address, FTP and cloud kinds (StorageKinds.h);
// RegisterRemoteStores adds their makers.
TStorageKind URLStorageKind();
TStorageKind FTPStorageKind();
TStorageKind CloudStorageKind();
