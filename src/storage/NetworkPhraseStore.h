// The phrase-server kind of store: the file's content lives on a phrase
// server, which a client thread keeps polling. The store applies the client's
// statuses to its file (rights, busy editor, connection) and queues the file's
// commands (edit lock, upload, statistics) for the client.
#pragma once

#include "server/PhraseClient.h"
#include "server/ServerWire.h"
#include "storage/NetworkEnvironment.h"
#include "storage/PhraseMerge.h"
#include "storage/PhraseStore.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>

struct TStorageKind;
// The server kind's facts (StorageKinds.h); RegisterNetworkStore adds its maker.
TStorageKind NetworkStorageKind();

class TNetworkPhraseStore : public IPhraseStore, public IStoreStatus, private vdknet::IClientLink {
public:
    explicit TNetworkPhraseStore(QString location);
    ~TNetworkPhraseStore() override;

    int Kind() const override;
    QString Describe() const override { return fLocation; }
    // Connects (once) and shows the cache copy until the server's content arrives.
    TStoreContent Load() override;
    // Queues the upload; raises EVdkFileError while the content was not received.
    TDateTime Save(TArchive& zip) override;
    bool CanSave() const override { return fFullyConnected; }
    TStoreCheck Check() override { return {fFullyConnected, fStamp}; }
    // Opening an edit session takes no lock: every save is checked by its
    // version, so edits go on whoever edits elsewhere. The server's lock,
    // which tells the others who edits, is taken at the session's first
    // change and given back once its changes are sent.
    TStoreLock Lock(QString& message) override;
    void Unlock() override;
    void ChangesMarked(bool modified) override;
    // Every upload names the server's version it was based on; a refused one
    // stays not yet sent and goes again, merged, when the server allows.
    bool ChecksEachSave() const override { return true; }
    QString Problem() const override;
    bool OnThisComputer() const override { return false; }
    // The server pushes every change of the shared copy.
    bool ReportsChanges() const override { return true; }
    // The server merges nothing: a refused upload is merged by the file when it goes again.
    bool MergesOnSave() const override { return false; }
    std::optional<TStoreContent> MergeSource(TDateTime) override { return std::nullopt; }
    IRowStore* Rows() override { return nullptr; }
    const IStoreStatus* StoreStatus() const override { return this; }
    void SetOwner(TCustomVdkFile* file) override { fFile = file; }

    bool Connected() const override { return fConnected; }
    bool Connecting() const override { return fConnecting; }
    bool FullyConnected() const override { return fFullyConnected; }
    bool Busy() const override { return fBusy; }
    QString BusyUser() const override { return fBusyUser; }
    bool CanConfig() const { return fCanConfig; }
    bool DoStats() const { return fDoStats; }
    // The server refused the last upload (another member edits, or it was
    // based on an older version): it goes again when the server allows.
    bool UploadWaiting() const override { return fUploadWaiting; }
    // Why the last attempt to connect failed (None once connected), and the
    // pause until the next one.
    vdknet::TConnectFailure Failure() const { return fFailure; }
    int RetryMs() const { return fRetryMs; }
    // The server's version the tree is based on; 0 while none was taken.
    qint64 BaseVersion() const { return fBaseVersion; }
    // Queues a command for the client (";" ends each).
    void SendCommand(const QString& command);
    // The statistics the program saved, sent when the server collects them.
    void UpdateStats(qint64 seconds, double money, bool statisticsOn);
    // Applies a status as if the connection named Location had sent it.
    void ApplyStatus(int code, qint64 w, qint64 l, const QString& location) { Status(code, w, l, location); }
    QString ClientLocation() const { return fClient ? fClient->Location() : QString(); }

    // Program-wide: the passwords users gave, per server location (never shared between servers).
    static void ForgetPasswords();

private:
    // The server's edit lock: not ours, asked for, ours.
    enum class TLock : quint8 { None, Asked, Held };

    void Connect();
    void Drop();
    void StateChanged();

    QString TakeCommands() override;
    bool LoadContent(const QByteArray& content, qint64 version) override;
    bool BuildContent(QByteArray& content, qint64& base) override;
    void UploadConfirmed(qint64 version);
    // Gives the server's lock back once nothing of this member waits to be sent.
    void ReleaseIfDone();
    QString Password(bool manual) override;
    void KeepPassword(const QString& password) override;
    bool AllowPlainPassword() override;
    void SetIdentity(const QString& identity) override;
    void SetBusyUser(const QString& user) override;
    QString OwnPath() override;
    bool PathAllowed(const QString& path) override;
    void Log(const QString& line) override;
    void Status(int code, qint64 w, qint64 l, const QString& location) override;

    QString fLocation;
    TCustomVdkFile* fFile = nullptr;
    vdknet::TManualEvent fCommandEvent;
    QString fCommands;
    std::unique_ptr<vdknet::TPhraseClient> fClient;
    bool fConnected = false;
    bool fConnecting = false;
    bool fFullyConnected = false;
    bool fRefused = false;        // the server refused this client: a disconnection clears the tree
    bool fBusy = false;
    QString fBusyUser;
    bool fCanConfig = true;
    bool fDoStats = false;
    bool fLastWrong = false;      // the server refused the last password
    bool fPlain = true;           // the connection has no TLS
    TLock fLock = TLock::None;
    qint64 fBaseVersion = 0;
    bool fUploadQueued = false;   // an UPDATEFILE waits in the queue, its content not yet built
    bool fUploadWaiting = false;  // the server refused the last one
    bool fToldWaiting = false;    // the user heard that saves wait for the busy member
    vdkmerge::TMergeBase fSentBase; // the tree as the last upload carried it
    vdknet::TConnectFailure fFailure = vdknet::TConnectFailure::None;
    int fRetryMs = 0;
    TDateTime fStamp = 0;
};
