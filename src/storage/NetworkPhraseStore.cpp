#include "storage/NetworkPhraseStore.h"

#include "core/Accounts.h"
#include "core/BuiltInKeys.h"
#include "core/Exception.h"
#include "core/PathHelpers.h"
#include "core/Translator.h"
#include "core/Versions.h"
#include "storage/CustomVdkFile.h"
#include "storage/FileQuestions.h"
#include "storage/FileServices.h"
#include "storage/StorageKinds.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

TNetworkEnvironment& Environment()
{
    static TNetworkEnvironment environment;
    return environment;
}

QString Text(int n) { return Translator().TranslateStr(n); }

// Interface texts mark their argument with "%s".
QString With(int n, const QString& argument) { return Text(n).replace(QLatin1String("%s"), argument); }

// The passwords users gave, per server location, and the servers they agreed
// to send one to without TLS: program-wide, never offered to another server.
QHash<QString, QString>& Passwords()
{
    static QHash<QString, QString> passwords;
    return passwords;
}
QSet<QString>& PlainAllowed()
{
    static QSet<QString> allowed;
    return allowed;
}

bool IsInside(const QString& path, const QString& folder)
{
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    return !canonicalFolder.isEmpty() && !parent.isEmpty()
           && (parent == canonicalFolder || parent.startsWith(canonicalFolder + QLatin1Char('/')));
}

} // namespace

void SetNetworkEnvironment(TNetworkEnvironment environment) { Environment() = std::move(environment); }

vdknet::TClientTiming CurrentClientTiming()
{
    return Environment().Timing ? Environment().Timing() : vdknet::TClientTiming();
}

TStorageKind NetworkStorageKind()
{
    TStorageKind kind;
    kind.Id = vdkft::Network;
    kind.Name = QStringLiteral("phrase server");
    kind.ListTag = QStringLiteral("server");
    kind.ListOrder = 1;
    kind.CachePrefix = QStringLiteral("Network_");
    // Known by the server that sent it, not by the address it was reached at.
    kind.CacheName = [](const QString&, const QString& serverId) {
        return serverId.isEmpty() ? QString() : serverId + QStringLiteral(".vkp");
    };
    kind.Reach = TKindReach::Server;
    return kind;
}

void RegisterNetworkStore()
{
    RegisterPhraseStore(vdkft::Network, [](const TStoreLocation& where) {
        return std::make_unique<TNetworkPhraseStore>(where.Location);
    });
}

TNetworkPhraseStore::TNetworkPhraseStore(QString location) : fLocation(std::move(location)) {}

TNetworkPhraseStore::~TNetworkPhraseStore()
{
    // The file and the program around it are going: nobody is told.
    fFile = nullptr;
    Drop();
}

int TNetworkPhraseStore::Kind() const { return vdkft::Network; }

void TNetworkPhraseStore::ForgetPasswords()
{
    Passwords().clear();
    PlainAllowed().clear();
}

TStoreContent TNetworkPhraseStore::Load()
{
    TStoreContent pending;
    pending.State = TStoreContent::TState::Pending;
    if (!fFile)
        return pending;
    fFile->SetBlockWrite(vdkbr::NotLoaded);
    const TNetworkEnvironment& env = Environment();
    if ((env.NetworkOn && !env.NetworkOn()) || fLocation.isEmpty()) {
        fFile->RootFolder()->StoreDescription(Text(335));
        fFile->SetBlockWrite(vdkbr::NetworkOff);
        return pending;
    }
    if (fClient && fFullyConnected) {
        // Loaded again while connected: the server sends its copy again.
        SendCommand(QStringLiteral("GETFILE RELOAD"));
        return pending;
    }
    Connect();
    // Until the server's content arrives the file shows its cache copy.
    fFile->LoadCacheFile();
    return pending;
}

void TNetworkPhraseStore::Connect()
{
    fFile->LogMessage(QStringLiteral("Network -> Creating new Network Connection: ") + fLocation, 0);
    Drop();
    fLock = TLock::None;
    // The server's rights come with the connection; until then the cache
    // copy may be edited, and the server refuses an upload it does not allow.
    fCanConfig = true;
    fCommands.clear();
    fUploadQueued = false;
    fBaseVersion = 0;
    fCommandEvent.Reset();
    const TNetworkEnvironment& env = Environment();
    const vdknet::THostPort where = vdknet::SplitLocation(fLocation);
    vdknet::TClientSettings settings;
    settings.Host = where.Host;
    settings.Port = where.Port;
    settings.ClientVersion = vdk::ProgramVersionStr();
    settings.Seat = env.Seat ? env.Seat() : vdk::GetSeatName();
    settings.PasswordKey = vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword);
    if (env.TrustedCertificate)
        settings.TrustedCertificate = env.TrustedCertificate(fLocation);
    fPlain = settings.TrustedCertificate.isEmpty();
    if (env.Timing)
        settings.Timing = env.Timing();
    fClient = std::make_unique<vdknet::TPhraseClient>(settings, static_cast<vdknet::IClientLink&>(*this), fCommandEvent);
    fConnecting = true;
    fFile->UpdateWaiting();
}

void TNetworkPhraseStore::Drop()
{
    if (!fClient)
        return;
    fClient.reset();
    fConnecting = false;
    const bool wasConnected = fConnected;
    fConnected = false;
    fFullyConnected = false;
    if (wasConnected)
        StateChanged();
}

void TNetworkPhraseStore::StateChanged()
{
    if (fFile && Environment().OnStateChange)
        Environment().OnStateChange(fFile);
}

TDateTime TNetworkPhraseStore::Save(TArchive&)
{
    if (!fFullyConnected)
        throw EVdkFileError(With(4603, fLocation));
    // The client builds the container itself when it sends it, from the
    // tree as it is then: one queued upload carries every save before it.
    // While the member who holds the lock edits, the refused upload waits
    // for them; it carries this save too when it goes.
    if (!fUploadQueued && !(fUploadWaiting && fBusy)) {
        SendCommand(QStringLiteral("UPDATEFILE"));
        fUploadQueued = true;
    }
    // Told once while the same member edits, not at every save.
    if (fBusy && !fToldWaiting && Environment().OnUploadWaiting) {
        fToldWaiting = true;
        Environment().OnUploadWaiting(fFile, fBusyUser);
    }
    fStamp = vdk::NowUTC();
    return fStamp;
}

TStoreLock TNetworkPhraseStore::Lock(QString& message)
{
    if (!fConnected && fFile && fFile->CacheLoaded()) {
        message = With(4603, fLocation);
        return TStoreLock::Offline;
    }
    if (!fFullyConnected) {
        message = With(4603, fLocation);
        return TStoreLock::Failed;
    }
    if (fBusy && fLock == TLock::None) {
        message = With(4604, fBusyUser);
        return TStoreLock::Busy;
    }
    return TStoreLock::Locked;
}

void TNetworkPhraseStore::Unlock() { ReleaseIfDone(); }

void TNetworkPhraseStore::ChangesMarked(bool modified)
{
    // Changes made outside an edit session (a counter's step) are saved at
    // once: they need no lock to tell the others about.
    if (modified && fFullyConnected && fLock == TLock::None && fFile && fFile->Editing()) {
        fLock = TLock::Asked;
        SendCommand(QStringLiteral("TRYFILEMOD"));
    }
}

void TNetworkPhraseStore::ReleaseIfDone()
{
    if (fLock != TLock::Held || !fFile || fFile->Modified() || fUploadQueued || fUploadWaiting)
        return;
    fLock = TLock::None;
    if (fConnected)
        SendCommand(QStringLiteral("ENDFILEMOD"));
}

void TNetworkPhraseStore::SendCommand(const QString& command)
{
    if (command.compare(QLatin1String("GETFILE RELOAD"), Qt::CaseInsensitive) == 0 && fFile)
        fFile->LogMessage(QStringLiteral("Network -> Sending file reload request"), 0);
    fCommands += command + QLatin1Char(';');
    fCommandEvent.Set();
}

void TNetworkPhraseStore::UpdateStats(qint64 seconds, double money, bool statisticsOn)
{
    // The amount always with ".": a wire text does not follow the user's locale.
    if (fClient && fFullyConnected && statisticsOn)
        SendCommand(QStringLiteral("STATS %1 %2").arg(seconds).arg(money, 0, 'f', 2));
}

QString TNetworkPhraseStore::TakeCommands()
{
    QString commands;
    commands.swap(fCommands);
    fCommandEvent.Reset();
    return commands;
}

bool TNetworkPhraseStore::LoadContent(const QByteArray& content, qint64 version)
{
    if (!fFile)
        return false;
    if (fFile->RootFolder()->IsClearing() || fFile->IsSaving() || fFile->Loading())
        return true;
    TStoreContent delivered;
    delivered.State = content.isEmpty() ? TStoreContent::TState::Missing : TStoreContent::TState::Loaded;
    delivered.Bytes = content;
    delivered.Stamp = vdk::NowUTC();
    const bool loaded = fFile->DeliverStoreContent(std::move(delivered));
    fRefused = false;
    if (loaded) {
        // Loaded, or merged into the changes not yet sent: either way the
        // tree is now based on this version.
        fBaseVersion = version;
        fFailure = vdknet::TConnectFailure::None;
        fLastWrong = false;
        fFullyConnected = true;
        fStamp = delivered.Stamp;
        StateChanged();
    }
    return false;
}

bool TNetworkPhraseStore::BuildContent(QByteArray& content, qint64& base)
{
    fUploadQueued = false;
    if (!fFile)
        return false;
    base = fBaseVersion;
    return fFile->BuildUpload(content, fSentBase);
}

void TNetworkPhraseStore::UploadConfirmed(qint64 version)
{
    fUploadWaiting = false;
    if (version > 0)
        fBaseVersion = version;
    if (!fFile || !fSentBase.Known) {
        ReleaseIfDone();
        return;
    }
    // The server holds what the upload carried: that is the copy both sides
    // agree on now. Changes made since stay not yet sent.
    fFile->Merge().BaseConfirmed(std::move(fSentBase), !fUploadQueued && !fFile->Modified());
    fSentBase = {};
    ReleaseIfDone();
}

QString TNetworkPhraseStore::Problem() const
{
    using vdknet::TConnectFailure;
    int reason = 0;
    switch (fFailure) {
    case TConnectFailure::None: return {};
    case TConnectFailure::Untrusted: reason = 5751; break;
    case TConnectFailure::TLSExpected: reason = 5752; break;
    case TConnectFailure::NoTLS: reason = 5753; break;
    case TConnectFailure::WrongPassword: reason = 5754; break;
    case TConnectFailure::Refused: reason = 5755; break;
    case TConnectFailure::Unreachable: reason = 5756; break;
    case TConnectFailure::Other: reason = 5757; break;
    }
    QString text = Text(5750);
    for (const QString& value : {fLocation, Text(reason), QString::number((fRetryMs + 999) / 1000)})
        text.replace(text.indexOf(QLatin1String("%s")), 2, value);
    return text;
}

QString TNetworkPhraseStore::Password(bool manual)
{
    // Over a connection without TLS the user hears so before typing the password.
    if (fPlain && !AllowPlainPassword())
        return {};
    QString password = Passwords().value(fLocation);
    if (password.isEmpty()) {
        // After a refusal the box says that the last password was wrong.
        const std::optional<QString> given =
            vdkstorage::FileQuestions().AskPassword(Text(6100), With(fLastWrong ? 5761 : 4600, fLocation));
        password = given.value_or(QString());
    }
    if (manual)
        Passwords().remove(fLocation);
    return password;
}

void TNetworkPhraseStore::KeepPassword(const QString& password) { Passwords().insert(fLocation, password); }

bool TNetworkPhraseStore::AllowPlainPassword()
{
    if (PlainAllowed().contains(fLocation))
        return true;
    if (!vdkstorage::FileQuestions().AskYesNo(With(4601, fLocation), Text(4602)))
        return false;
    PlainAllowed().insert(fLocation);
    return true;
}

void TNetworkPhraseStore::SetIdentity(const QString& identity)
{
    if (fFile)
        fFile->SetServerHWID(ServerIdentityName(identity));
}

void TNetworkPhraseStore::SetBusyUser(const QString& user) { fBusyUser = user; }

QString TNetworkPhraseStore::OwnPath() { return fFile ? fFile->LocalLocation() : QString(); }

bool TNetworkPhraseStore::PathAllowed(const QString& path)
{
    // A server may name a phrase file only inside a folder the member chose
    // for it, never through a link, so that it cannot make the program read
    // or overwrite any other file of the user: not the program's own phrase
    // files, cache copies and settings in its data folder either.
    if (!path.endsWith(QLatin1String(".vkp"), Qt::CaseInsensitive) || QFileInfo(path).isSymLink())
        return false;
    const QStringList folders = Environment().AllowedFolders ? Environment().AllowedFolders() : QStringList();
    const QString dataFolder = vdkstorage::FileServices().UserDataFolder();
    if (!dataFolder.isEmpty() && IsInside(path, dataFolder))
        return false;
    for (const QString& folder : folders)
        if (!folder.isEmpty() && IsInside(path, folder))
            return true;
    return false;
}

void TNetworkPhraseStore::Log(const QString& line)
{
    if (fFile)
        fFile->LogMessage(line, 0);
}

void TNetworkPhraseStore::Status(int code, qint64 w, qint64 l, const QString& location)
{
    namespace st = vdknet::status;
    if (!fFile)
        return;
    if (!fClient || fClient->Location() != location) {
        fFile->LogMessage(QStringLiteral("Message from old connection ignored: ") + location, 0);
        return;
    }
    const auto error = [&] {
        if (Environment().OnError)
            Environment().OnError(fFile, code);
    };
    const bool wasReadOnly = fFile->IsReadOnly();
    switch (code) {
    case st::Connected:
        fFullyConnected = false;
        fBaseVersion = 0;
        fConnected = true;
        fConnecting = false;
        fLock = TLock::None;
        fFile->UpdateWaiting();
        // Back with changes still being made here: the others see who edits.
        if (fFile->Editing() && fFile->Modified()) {
            fLock = TLock::Asked;
            SendCommand(QStringLiteral("TRYFILEMOD"));
        }
        break;
    case st::Disconnected: {
        const bool wasFull = fFullyConnected;
        const bool was = fConnected;
        fConnected = false;
        fConnecting = false;
        fFullyConnected = false;
        fBaseVersion = 0;
        fBusy = false;
        fLock = TLock::None;
        // Without its server a file that may follow one waits for the search.
        fFile->UpdateWaiting();
        if (fRefused) {
            fFile->RootFolder()->Clear();
            fFile->DeleteCacheFile();
        } else if (wasFull || was) {
            // Offline the file keeps what it last had, now its cache copy, and
            // stays editable when it has one: the changes merge on reconnect.
            if (fFile->GetCacheFileName().isEmpty())
                fFile->SetBlockWrite(vdkbr::NotLoaded);
            else
                fFile->SetCacheLoaded(true);
        }
        break;
    }
    case st::ServerTooOld:
        fFile->SetBlockWrite(vdkbr::ServerTooOld);
        error();
        break;
    case st::VersionRefused:
    case st::VersionRefusedOther:
        fFile->SetBlockWrite(code == st::VersionRefused ? vdkbr::ServerRefused : vdkbr::ServerRefusedVersion);
        fRefused = true;
        error();
        break;
    case st::CommunicationError:
    case st::FileStateError:
    case st::LoginFailed:
    case st::CommandWaitFailed:
    case st::CommandRefused:
    case st::NoPassword: error(); break;
    case st::CanConfig: fCanConfig = w != 0; break;
    case st::LockGranted:
        fLock = TLock::Held;
        ReleaseIfDone();
        break;
    case st::LockRefused: fLock = TLock::None; break;
    case st::PasswordRejected:
        fFile->SetBlockWrite(vdkbr::NoPassword);
        fLastWrong = true;
        Passwords().remove(fLocation);
        error();
        break;
    case st::DoStats: fDoStats = w != 0; break;
    case st::Uploaded: UploadConfirmed(w); break;
    case st::UploadRefused:
        // Kept as not yet sent. Refused for the lock or an older base, it goes
        // again once the editor is done or the newer version arrived and was
        // merged in; refused otherwise, with the next save.
        fUploadWaiting = w == vdknet::reply::Locked || w == vdknet::reply::Stale;
        fFile->Merge().SetUnsynced(true);
        fFile->LogMessage(QStringLiteral("Network -> The server did not take the upload (%1); it is kept").arg(w), 0);
        break;
    case st::ConnectFailed:
        fFailure = vdknet::TConnectFailure(w);
        fRetryMs = int(l);
        break;
    default: break;
    }
    if (code == st::CanWrite)
        fFile->SetCanWrite(w != 0);
    if (code == st::FileState) {
        fFile->SetReadOnly(w == 1);
        fBusy = w != 1 && l != 0;
        if (!fBusy) {
            fBusyUser.clear();
            fToldWaiting = false;
        }
        // Nobody else edits now while this member is changing something: the
        // others are to see who edits.
        if (!fBusy && w != 1 && fLock == TLock::None && fFullyConnected && fFile->Editing() && fFile->Modified()) {
            fLock = TLock::Asked;
            SendCommand(QStringLiteral("TRYFILEMOD"));
        }
        // Nobody edits (any more): a refused upload goes again, from the tree
        // as it is now, merged with whatever arrived meanwhile.
        if (!fBusy && w != 1 && fUploadWaiting && fFullyConnected && !fUploadQueued) {
            fUploadWaiting = false;
            fUploadQueued = true;
            SendCommand(QStringLiteral("UPDATEFILE"));
        }
    }
    const bool readOnly = fFile->IsReadOnly();
    if (readOnly && !wasReadOnly && fLock != TLock::None) {
        fLock = TLock::None;
        SendCommand(QStringLiteral("ENDFILEMOD"));
    }
    StateChanged();
}
