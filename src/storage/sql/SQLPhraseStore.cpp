#include "storage/sql/SQLPhraseStore.h"

#include "core/BuiltInKeys.h"
#include "core/DateTime.h"
#include "core/Logger.h"
#include "core/ProgramFolders.h"
#include "core/Scrambler.h"
#include "core/TextFormat.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/DataSettings.h"
#include "data/RootServices.h"
#include "data/TriggerRules.h"
#include "data/VdkData.h"
#include "data/VdkPermissions.h"
#include "data/VdkPhrase.h"
#include "data/VdkVariable.h"
#include "storage/CustomVdkFile.h"
#include "storage/FileQuestions.h"
#include "storage/sql/SQLSchema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>
#include <vector>

using vdksql::TRightsKind;

namespace {

QVariant OrNull(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }
int Bool(bool b) { return b ? -1 : 0; }
bool ToBool(const QVariant& v, bool def) { return v.isNull() ? def : v.toInt() != 0; }

// Row values compared by a digest: what the program last read or wrote.
size_t Digest(const TFbValues& values)
{
    size_t seed = 0;
    for (const QVariant& v : values)
        seed = qHashMulti(seed, v.isNull(), v.toString());
    return seed;
}

QString Scramble(const QString& text)
{
    return text.isEmpty() ? QString() : vdk::ScrambleStr(text, vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword));
}

QString Unscramble(const QString& text)
{
    if (text.isEmpty())
        return {};
    try {
        return vdk::UnscrambleStr(text, vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword));
    } catch (const std::exception&) {
        return {};
    }
}

// Server timestamps are kept as they come: the database knows no zone.
TDateTime ToDateTime(const QVariant& v)
{
    return v.isNull() ? 0 : vdk::DateTimeToTDateTime(v.toDateTime());
}

// Rows of a node are read with its setters quiet, as during a load; what the
// node and the file had as modified stays as it was. An unchanged node counts
// as having its content rows read only when these were they (Extra): a node
// whose main row alone was read must still read its content when first asked,
// also where contents once read are kept.
class TRowReading {
public:
    TRowReading(TCustomVdkFile& file, TCustomVdkData& node, bool extra)
        : fFile(file), fNode(node), fWasLoading(file.ReadingRows(true)), fNodeModified(node.DataModified),
          // A changed node keeps what it holds: reading its content rows
          // again would overwrite the change before it is written.
          fExtraLoaded(extra || node.ExtraDataLoaded || node.DataModified)
    {
        // The node's getters and setters would read the rows again meanwhile.
        node.ExtraDataLoaded = true;
        node.DataModified = true;
    }
    ~TRowReading()
    {
        fFile.ReadingRows(fWasLoading);
        fNode.DataModified = fNodeModified;
        fNode.ExtraDataLoaded = fExtraLoaded;
    }

private:
    TCustomVdkFile& fFile;
    TCustomVdkData& fNode;
    bool fWasLoading;
    bool fNodeModified;
    bool fExtraLoaded;
};

// The rights as read replace those held, and become what later saves compare with.
void ApplyRights(TVdkPermissions& p, const vdksql::TStoredRights& r)
{
    const auto join = [](const QStringList& names) { return names.join(QLatin1Char(',')); };
    constexpr int U = static_cast<int>(TRightsKind::User), G = static_cast<int>(TRightsKind::Workgroup),
                  D = static_cast<int>(TRightsKind::Domain);
    p.SetOwner(r.Owner);
    p.SetLists(join(r.Read[G]), join(r.Write[G]), join(r.Read[D]), join(r.Write[D]), join(r.Read[U]), join(r.Write[U]));
    p.OldOwner = p.Owner();
    p.OldReadUsers = p.ReadUsers();
    p.OldWriteUsers = p.WriteUsers();
    p.OldReadGroups = p.ReadGroups();
    p.OldWriteGroups = p.WriteGroups();
    p.OldReadDomains = p.ReadDomains();
    p.OldWriteDomains = p.WriteDomains();
}

// The columns of table data the tree is built from. The server sends the rows
// of a statement in batches whose row count it derives from the widest row
// the columns could make, and the client library decodes every column of
// every row: with the texts at their full width a batch held some twenty
// rows, and with every option column a large library cost the client as much
// as the server. So the tree statement carries only what every node needs,
// its texts as columns of bytes just wide enough for most. A row whose texts
// are longer, that has program lists, or whose options differ from those a
// new node has is marked ("more") and read again whole by its id; the others
// keep the options their node was made with. The values a new node's options
// are compared with go in as values (TreeOptionValues).
constexpr int kShortDesc = 64;  // bytes of UTF-8
constexpr int kShortText = 32;  // abbreviation, bytes of UTF-8
QString Short(const char* column, int bytes)
{
    return QStringLiteral("IIF(OCTET_LENGTH(data.\"%1\") <= %2, CAST(data.\"%1\" AS VARCHAR(%2) CHARACTER SET OCTETS), NULL) AS \"%1\"")
        .arg(QLatin1String(column))
        .arg(bytes);
}
// A NULL reads as the new node's value where the reader takes it so (colour,
// hotkey, the flags); a NULL mode does not, and marks the row.
const QString kTreeColumns =
    QStringLiteral("data.\"id\", data.\"pid\", data.\"owner\", data.\"createdate\", data.\"moddate\", data.\"pos\", "
                   "data.\"datatype\", %1, %2, "
                   "IIF(OCTET_LENGTH(data.\"desc\") > %3 OR OCTET_LENGTH(data.\"atext\") > %4 OR "
                   "data.\"allowedapps\" IS NOT NULL OR data.\"declinedapps\" IS NOT NULL OR NOT ("
                   "COALESCE(data.\"color\", ?) = ? AND data.\"icon\" IS NULL AND COALESCE(data.\"hk\", 0) = 0 AND "
                   "COALESCE(data.\"atexttype\", 0) = 0 AND COALESCE(data.\"leftcharsmode\", -1) = ? AND "
                   "COALESCE(data.\"rightcharsmode\", -1) = ? AND COALESCE(data.\"autopaste\", -1) <> 0 AND "
                   "COALESCE(data.\"replace\", -1) <> 0 AND COALESCE(data.\"removechar\", 0) = 0 AND "
                   "COALESCE(data.\"casesensitive\", 0) = 0 AND COALESCE(data.\"timingtype\", 0) = 0 AND "
                   "COALESCE(data.\"timinginterval\", 0) = 0), 1, 0) AS \"more\"")
        .arg(Short("desc", kShortDesc), Short("atext", kShortText))
        .arg(kShortDesc)
        .arg(kShortText);

// The options of a node as made (TVdkData), which a row left unmarked keeps:
// the menu colour and the standard characters on both sides.
TFbValues TreeOptionValues()
{
    const qint32 color = static_cast<qint32>(vdkcolor::clMenu);
    constexpr int kStandardChars = 2;
    return {color, color, kStandardChars, kStandardChars};
}

} // namespace

// Where the columns a folder's or a data row is read from sit in a result:
// found once per result, not once per value of every row.
struct TSQLPhraseStore::TFolderColumns {
    int PopupVis, Active, Info, LeftTextAdd, RightTextAdd;
    explicit TFolderColumns(const TFbRows& rows)
        : PopupVis(rows.Column(QStringLiteral("popupvis"))), Active(rows.Column(QStringLiteral("active"))),
          Info(rows.Column(QStringLiteral("info"))), LeftTextAdd(rows.Column(QStringLiteral("ltextadd"))),
          RightTextAdd(rows.Column(QStringLiteral("rtextadd")))
    {
    }
};

struct TSQLPhraseStore::TDataColumns {
    int Id, DataType, CreateDate, ModDate, Desc, Color, Icon, Hotkey, LeftMode, RightMode, AText, ATextType, LeftChars,
        RightChars, AutoPaste, Replace, RemoveChar, CaseSensitive, AllowedApps, DeclinedApps, TimingType, TimingInterval;
    explicit TDataColumns(const TFbRows& rows)
    {
        const auto c = [&](const char* name) { return rows.Column(QLatin1String(name)); };
        Id = c("id");
        DataType = c("datatype");
        CreateDate = c("createdate");
        ModDate = c("moddate");
        Desc = c("desc");
        Color = c("color");
        Icon = c("icon");
        Hotkey = c("hk");
        LeftMode = c("leftcharsmode");
        RightMode = c("rightcharsmode");
        AText = c("atext");
        ATextType = c("atexttype");
        LeftChars = c("leftchars");
        RightChars = c("rightchars");
        AutoPaste = c("autopaste");
        Replace = c("replace");
        RemoveChar = c("removechar");
        CaseSensitive = c("casesensitive");
        AllowedApps = c("allowedapps");
        DeclinedApps = c("declinedapps");
        TimingType = c("timingtype");
        TimingInterval = c("timinginterval");
    }
};

namespace {

// A column the result does not have reads as NULL.
QVariant At(const TFbValues& row, int column)
{
    return column >= 0 && column < row.size() ? row[column] : QVariant();
}

} // namespace

namespace {

QString Text(int number, const QStringList& values = {})
{
    QString text = Translator().TranslateStr(number);
    for (const QString& value : values) {
        const qsizetype at = text.indexOf(QLatin1String("%s"));
        if (at < 0)
            break;
        text.replace(at, 2, value);
    }
    return text;
}

int gKeepAliveMs = 0;

// The stores alive, for the keep-alive's beat.
QList<TSQLPhraseStore*>& LiveStores()
{
    static QList<TSQLPhraseStore*> stores;
    return stores;
}

// Runs Work on the event loop later, while the store that posted it lives.
void Later(const std::shared_ptr<int>& alive, int ms, std::function<void()> work)
{
    QTimer::singleShot(ms, QCoreApplication::instance(), [alive = std::weak_ptr<int>(alive), work = std::move(work)] {
        if (alive.lock())
            work();
    });
}

} // namespace

// A thread that tries to log in to the database until its server answers.
struct TSQLPhraseStore::TServerSearch {
    std::atomic<bool> Stop{false};
    std::thread Thread;
    ~TServerSearch()
    {
        Stop = true;
        if (Thread.joinable())
            Thread.join();
    }
};

TSQLPhraseStore::TSQLPhraseStore(TStoreLocation where, TSQLFilePrompts prompts)
    : fWhere(std::move(where)), fPrompts(std::move(prompts)), fTx(fDb), fLockTx(fDb), fReader(fDb, TFbTransaction::TKind::Reader)
{
    // A connection lost while open blocks the file (read-only, its tree and
    // changes kept); its phrases expand as read, and the keep-alive looks
    // for the server.
    fDb.OnConnectionLost = [this] {
        fOpen = false;
        fLocked.clear();
        fLost = true;
        fProblem = Text(6681, {fWhere.Location, Text(5756)});
        Log(QStringLiteral("The connection to the database was lost"));
        if (fFile)
            fFile->BlockAfterStoreError();
        // Told from the event loop: the loss is found inside any statement.
        Later(fAlive, 0, [this] {
            if (!fLost)
                return;
            if (fPrompts.Tell)
                fPrompts.Tell(fProblem);
            LookForServer();
        });
    };
    LiveStores().append(this);
}

TSQLPhraseStore::~TSQLPhraseStore()
{
    LiveStores().removeOne(this);
    fSearch.reset();
    Close();
}

void SetSQLKeepAliveInterval(int ms)
{
    gKeepAliveMs = qMax(0, ms);
}

void SQLKeepAlive()
{
    // A copy: a store read anew may make or free others.
    const QList<TSQLPhraseStore*> stores = LiveStores();
    for (TSQLPhraseStore* store : stores)
        if (LiveStores().contains(store))
            store->KeepAlive();
}

int SQLTakeOthersChanges()
{
    int taken = 0;
    const QList<TSQLPhraseStore*> stores = LiveStores();
    for (TSQLPhraseStore* store : stores)
        if (LiveStores().contains(store))
            taken += store->TakeOthersChanges();
    return taken;
}

void TSQLPhraseStore::KeepAlive()
{
    if (fReconnecting || (fPrompts.KeyboardHeld && fPrompts.KeyboardHeld()))
        return;
    if (Connected()) {
        try {
            fReader.Run(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
        } catch (const EVdkSQLError& e) {
            // A lost connection was handled as it was found.
            Log(QStringLiteral("The database did not answer the keep-alive: ") + e.Message());
        }
        return;
    }
    if (fLost)
        LookForServer();
}

void TSQLPhraseStore::LookForServer()
{
    if (fSearch || gKeepAliveMs == 0 || fWhere.Location.trimmed().isEmpty())
        return;
    auto search = std::make_shared<TServerSearch>();
    TServerSearch* self = search.get();
    const QString location = fWhere.Location;
    const TFbAccount account = fAccount;
    const int every = qMax(250, gKeepAliveMs / 4);
    const std::weak_ptr<int> alive = fAlive;
    search->Thread = std::thread([this, self, location, account, every, alive] {
        while (!self->Stop) {
            bool answered = false;
            try {
                // A server that does not answer at all holds a try no longer
                // than this: closing the file waits for the try under way.
                constexpr int kTryLimitSec = 3;
                TFbConnection probe;
                probe.Attach(location, account, kTryLimitSec);
                probe.Detach();
                answered = true;
            } catch (const EVdkSQLError& e) {
                // A refusal is an answer: opening the database says what is wrong.
                answered = !e.ServerUnreachable() && !e.ConnectionLost();
            } catch (const std::exception&) {
                answered = false;
            }
            if (answered) {
                QMetaObject::invokeMethod(QCoreApplication::instance(), [this, alive] {
                    if (alive.lock())
                        Reconnect();
                }, Qt::QueuedConnection);
                return;
            }
            for (int waited = 0; waited < every && !self->Stop; waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    fSearch = std::move(search);
}

void TSQLPhraseStore::Reconnect()
{
    // Reading the tree is work on the server: it waits while the keyboard is held.
    if (fPrompts.KeyboardHeld && fPrompts.KeyboardHeld()) {
        Later(fAlive, 100, [this] { Reconnect(); });
        return;
    }
    fSearch.reset();
    if (!fLost || !fFile || fReconnecting)
        return;
    Log(QStringLiteral("The database answers again: it is read anew"));
    fReconnecting = true;
    const auto done = qScopeGuard([this] { fReconnecting = false; });
    fFile->Refresh();
    if (Connected() && fPrompts.Tell)
        fPrompts.Tell(Text(6682, {fWhere.Location}));
}

TCustomVdkFile& TSQLPhraseStore::File() const
{
    if (!fFile)
        throw EVdkFileError(QStringLiteral("The database store has no phrase file to read into"));
    return *fFile;
}

void TSQLPhraseStore::Log(const QString& text) const
{
    if (fFile)
        fFile->LogMessage(text, TLogger::Data);
}

QString TSQLPhraseStore::Describe() const
{
    // The location names the server and the database; the account is kept apart.
    return fWhere.Location;
}

TDateTime TSQLPhraseStore::Save(TArchive&)
{
    throw EVdkFileError(QStringLiteral("A phrase file kept in a database is written row by row, never as a whole file"));
}

TStoreCheck TSQLPhraseStore::Check()
{
    // A database is there while it is open; what others changed, ChangedByOthers tells.
    return {NodeStore() != nullptr, 0};
}

void TSQLPhraseStore::Close()
{
    fOpen = false;
    fLocked.clear();
    fEmbedded.clear();
    fKnownMain.clear();
    fKnownFolder.clear();
    fStamps.clear();
    fIdPrint = {};
    fHolders.clear();
    fDb.Detach();
}

void TSQLPhraseStore::Open()
{
    using E = TCustomVdkFile::EVdkSQLLoadError;
    const QString location = fWhere.Location;
    if (location.trimmed().isEmpty())
        throw E(QStringLiteral("Please, specify a valid path"), vdkbr::SQLLockFailed);
    QString userName = File().RootFolder()->Root() ? File().RootFolder()->Root()->UserName() : QString();
    TFbAccount account;
    bool retry = false;
    const QString server = TFbLocation::Parse(location).Host.isEmpty() ? location : TFbLocation::Parse(location).Host;
    for (;;) {
        // Opened again after the server came back: the account it had, and
        // no question to the user (nothing in the background opens a window).
        if (retry && fReconnecting)
            throw E(Text(6683, {server, account.User}), vdkbr::SQLLockFailed);
        if (fReconnecting)
            account = fAccount;
        else if (!fPrompts.Account || !fPrompts.Account(location, retry, account))
            throw E(retry ? Text(6683, {server, account.User})
                          : QStringLiteral("No database account was given for %1").arg(location),
                    vdkbr::SQLLockFailed);
        try {
            fDb.Attach(location, account);
            fAccount = account;
            break;
        } catch (const EVdkSQLError& e) {
            if (e.DatabaseMissing()) {
                // A mistyped location must not quietly become a new, empty
                // database. Away from a command of the user's the question
                // waits for the user and the file is not read yet: that was
                // said where no window opens.
                if (fReconnecting || !fPrompts.ConfirmCreate || !fPrompts.ConfirmCreate(location))
                    throw E(QStringLiteral("The database %1 does not exist").arg(location),
                            vdkstorage::TUserCommand::Running() || fReconnecting ? vdkbr::SQLLockFailed : vdkbr::NotLoaded);
                try {
                    fDb.Create(location, account, vdksql::PageSize);
                    fAccount = account;
                    vdksql::CreateSchema(fDb, userName);
                } catch (const EVdkSQLError& c) {
                    fDb.Detach();
                    throw E(QStringLiteral("The database could not be created: %1").arg(c.Message()), vdkbr::SQLLockFailed);
                }
                break;
            }
            if (e.ServerUnreachable()) {
                // Looked for again by the keep-alive, with this account.
                fLost = true;
                fAccount = account;
                throw E(QStringLiteral("The database server cannot be reached: %1").arg(e.Message()), vdkbr::SQLLockFailed);
            }
            // A refused login asks again, once per refusal, until the user gives up.
            if (e.Number() == 472 || e.Message().contains(QLatin1String("user name and password"))) {
                retry = true;
                continue;
            }
            throw E(e.Message(), vdkbr::SQLLockFailed);
        }
    }
    int version = 0;
    try {
        version = vdksql::StoredVersion(fDb);
    } catch (const EVdkSQLError& e) {
        fDb.Detach();
        throw E(e.Message(), vdkbr::SQLLockFailed);
    }
    if (version > vdksql::SchemaVersion) {
        fDb.Detach();
        throw E(QStringLiteral("The database was made by a newer program"), vdkbr::NewerVersion);
    }
    if (version < vdksql::SchemaVersion) {
        if (fReconnecting || !fPrompts.ConfirmUpgrade || !fPrompts.ConfirmUpgrade(location)) {
            fDb.Detach();
            throw E(QStringLiteral("The database structure was not updated"), vdkbr::SQLLockFailed);
        }
        try {
            vdksql::UpgradeSchema(fDb, version);
        } catch (const EVdkSQLError& e) {
            fDb.Detach();
            throw E(QStringLiteral("Failed to update the database structure:\r") + e.Message(), vdkbr::SQLLockFailed);
        }
    }
    // An owner's database from before the generators were shared opens for the
    // other members once the owner has opened it here; the owner's own work
    // does not need it, so a refusal is only logged.
    try {
        vdksql::ShareGenerators(fDb);
    } catch (const EVdkSQLError& e) {
        Log(QStringLiteral("The database's generators could not be shared: ") + e.Message());
    }
}

namespace {

QString Marks(qsizetype count)
{
    QString marks;
    for (qsizetype i = 0; i < count; ++i)
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return marks;
}

} // namespace

void TSQLPhraseStore::ReadIdentity()
{
    TVdkRootServices* root = File().RootFolder()->Root();
    const QString user = root ? root->UserName() : QString();
    const QString domain = root ? root->WorkDomain() : QString();
    const QStringList groups = (root ? root->UserGroups() : QString()).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString any = QStringLiteral("*");
    // The ids of the names this user goes by and of "*" in one statement; a
    // name not found there is looked up (and added) one by one.
    constexpr int U = static_cast<int>(TRightsKind::User), G = static_cast<int>(TRightsKind::Workgroup),
                  D = static_cast<int>(TRightsKind::Domain);
    TFbValues values{user, any, domain, any, any};
    for (const QString& g : groups)
        values.append(g);
    const TFbRows known = fTx.Run(
        QStringLiteral("SELECT %1, \"uid\", \"value\" FROM users WHERE \"value\" IN (?, ?) UNION ALL "
                       "SELECT %2, \"did\", \"value\" FROM domains WHERE \"value\" IN (?, ?) UNION ALL "
                       "SELECT %3, \"wid\", \"value\" FROM workgroups WHERE \"value\" IN (%4)")
            .arg(U)
            .arg(D)
            .arg(G)
            .arg(Marks(1 + groups.size())),
        values);
    QHash<QString, int> ids[3];
    for (const TFbValues& row : known.Rows)
        ids[qBound(0, row.at(0).toInt(), 2)].insert(row.at(2).toString(), row.at(1).toInt());
    const auto id = [&](TRightsKind kind, const QString& name) {
        if (name.isEmpty())
            return -1;
        const auto found = ids[static_cast<int>(kind)].constFind(name);
        return found != ids[static_cast<int>(kind)].constEnd() ? *found : vdksql::NameID(fTx, kind, name);
    };
    fUID = id(TRightsKind::User, user);
    fDID = id(TRightsKind::Domain, domain);
    fWIDs.clear();
    for (const QString& g : groups)
        fWIDs.append(id(TRightsKind::Workgroup, g));
    const int anyUser = id(TRightsKind::User, any);
    const int anyDomain = id(TRightsKind::Domain, any);
    const int anyGroup = id(TRightsKind::Workgroup, any);
    // The name this member goes by, for the others' messages (who has a row
    // open, who is connected); the session's variables live as long as it.
    fTx.Run(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', 'VDK_MEMBER', CAST(? AS VARCHAR(255))) FROM rdb$database"), {OrNull(user)});
    fTx.Commit();
    // The ids go in as values; the statement only has their marks. A row is
    // seen by its owner and by those its parent's rights rows name: these are
    // the parents.
    fPermissionValues = {fUID, anyUser, fDID, anyDomain, anyGroup};
    for (int wid : std::as_const(fWIDs))
        fPermissionValues.append(wid);
    fPermission = QStringLiteral("SELECT \"id\" FROM datausers WHERE \"uid\" IN (?, ?) UNION SELECT \"id\" FROM datadomains "
                                 "WHERE \"did\" IN (?, ?) UNION SELECT \"id\" FROM dataworkgroups WHERE \"wid\" IN (%1)")
                      .arg(Marks(1 + fWIDs.size()));
}

TStoreContent TSQLPhraseStore::Load()
{
    Close();
    fLost = false;
    try {
        Open();
    } catch (const TCustomVdkFile::EVdkSQLLoadError& e) {
        fProblem = Text(6684, {fWhere.Location, e.Message()});
        throw;
    }
    fProblem.clear();
    fOpen = true;
    fReadingTree = true;
    const auto done = qScopeGuard([this] { fReadingTree = false; });
    try {
        ReadIdentity();
        TCustomVdkFolder& tree = *File().RootFolder();
        tree.SetID(1);
        // The server's clock as the load's snapshot begins: what others change
        // after it, the polling finds.
        // The file's rows of data and of files in one statement (the names
        // the code reads are in one of them only, "id" aside).
        const TFbRows own = fTx.Run(QStringLiteral("SELECT FIRST 1 data.*, files.*, CURRENT_TIMESTAMP AS \"servertime\" FROM data "
                                                   "LEFT OUTER JOIN files ON files.\"id\" = data.\"id\" WHERE data.\"id\" = ?"),
                                    {1});
        const QDateTime seen = own.Value(0, QStringLiteral("servertime")).toDateTime();
        if (!own.Empty())
            ReadDataRow(tree, own.Rows.first(), TDataColumns(own));
        const TFbRows& fileRow = own;
        const int filesId = static_cast<int>(own.Columns.indexOf(QStringLiteral("id"), own.Column(QStringLiteral("id")) + 1));
        const bool hasFileRow = !own.Empty() && filesId >= 0 && !own.Rows.first().value(filesId).isNull();
        // The rights of every folder and of the file in one go.
        const QHash<int, vdksql::TStoredRights> rights = vdksql::ReadRights(fTx, -1);
        if (hasFileRow) {
            ReadFolderRow(tree, fileRow.Rows.first(), TFolderColumns(fileRow));
            if (TVdkPermissions* p = tree.Permissions()) {
                TRowReading reading(File(), tree, true);
                ApplyRights(*p, rights.value(1));
            }
            // The password is asked before anything below the file is read.
            const int check = fileRow.Value(0, QStringLiteral("passcheck")).toInt();
            File().Password().CheckLoad({fileRow.Value(0, QStringLiteral("password")).toString(), (check & 1) != 0, (check & 2) != 0});
        }
        if (tree.CheckCanRead())
            LoadChildren(tree, rights);
        fTx.Commit();
        if (seen.isValid())
            fLastChanged = seen;
        else
            MarkSeen();
    } catch (const EVdkPassError&) {
        // Nothing of a file the user could not open stays connected.
        fTx.Rollback();
        Close();
        throw;
    } catch (const EVdkSQLError& e) {
        fTx.Rollback();
        Close();
        if (fProblem.isEmpty())
            fProblem = Text(6684, {fWhere.Location, e.Message()});
        throw TCustomVdkFile::EVdkSQLLoadError(e.Message(), vdkbr::SQLLockFailed);
    }
    TStoreContent content;
    content.State = TStoreContent::TState::Rows;
    return content;
}

void TSQLPhraseStore::LoadChildren(TCustomVdkFolder& top, const QHash<int, vdksql::TStoredRights>& rights)
{
    // The whole tree in two statements: the parents whose children the rights
    // let the user see, then those children found by their parent's index.
    // Without a join there is nothing to make distinct, and the rows are put
    // in order here, so that the server streams them as it finds them instead
    // of sorting wide rows first.
    QList<int> parents;
    for (const TFbValues& row : fTx.Run(fPermission, fPermissionValues).Rows)
        parents.append(row.at(0).toInt());
    // Every row below the file, read as the server finds them: a condition on
    // the parents, as an index walk or as a list of values, cost the server
    // more than sending the rows. Those under parents the user may not see are
    // left out here.
    TFbRows rows = fTx.Run(QStringLiteral("SELECT %1 FROM data WHERE data.\"pid\" IS NOT NULL").arg(kTreeColumns), TreeOptionValues());
    const int pid = rows.Column(QStringLiteral("pid")), owner = rows.Column(QStringLiteral("owner")),
              more = rows.Column(QStringLiteral("more"));
    {
        const QSet<int> seen(parents.cbegin(), parents.cend());
        rows.Rows.removeIf([&](const TFbValues& row) {
            return !seen.contains(row.at(pid).toInt()) && (fUID < 0 || row.at(owner).isNull() || row.at(owner).toInt() != fUID);
        });
    }
    // The marked rows whole, by their ids, in lists the server takes.
    QList<int> marked;
    for (const TFbValues& row : std::as_const(rows.Rows))
        if (row.at(more).toInt() != 0)
            marked.append(row.at(0).toInt());
    TFbRows longRows;
    constexpr qsizetype kListMax = 1000;
    for (qsizetype from = 0; from < marked.size(); from += kListMax) {
        const QList<int> part = marked.mid(from, kListMax);
        TFbValues values;
        for (int id : part)
            values.append(id);
        TFbRows piece = fTx.Run(QStringLiteral("SELECT * FROM data WHERE \"id\" IN (%1)").arg(Marks(part.size())), values);
        longRows.Columns = piece.Columns;
        longRows.Rows.append(std::move(piece.Rows));
    }
    const TDataColumns columns(rows);
    const TDataColumns longColumns(longRows);
    // A marked row is built from its whole row instead.
    QHash<int, qsizetype> longRow;
    longRow.reserve(longRows.Rows.size());
    for (qsizetype r = 0; r < longRows.Rows.size(); ++r)
        longRow.insert(longRows.Rows[r].value(longColumns.Id).toInt(), r);
    // Every folder's own row; an empty text is no blob to fetch.
    const TFbRows folders = fTx.Run(QStringLiteral("SELECT \"id\", \"popupvis\", \"active\", NULLIF(\"info\", '') AS \"info\", "
                                                   "\"ltextadd\", \"rtextadd\" FROM folders"));
    const TFolderColumns folderColumns(folders);
    QHash<int, qsizetype> folderRow;
    const int folderId = folders.Column(QStringLiteral("id"));
    folderRow.reserve(folders.Rows.size());
    for (qsizetype r = 0; r < folders.Rows.size(); ++r)
        folderRow.insert(folders.Rows[r].value(folderId).toInt(), r);

    const int pidColumn = rows.Column(QStringLiteral("pid")), posColumn = rows.Column(QStringLiteral("pos"));
    struct TChildRow {
        int Pid, Pos, Id;
        qsizetype Row;
    };
    std::vector<TChildRow> order;
    order.reserve(static_cast<size_t>(rows.Rows.size()));
    for (qsizetype r = 0; r < rows.Rows.size(); ++r) {
        const TFbValues& row = rows.Rows[r];
        order.push_back({row.value(pidColumn).toInt(), row.value(posColumn).toInt(), row.value(columns.Id).toInt(), r});
    }
    std::sort(order.begin(), order.end(), [](const TChildRow& a, const TChildRow& b) {
        return std::tie(a.Pid, a.Pos, a.Id) < std::tie(b.Pid, b.Pos, b.Id);
    });
    // Each parent's children as a range of the sorted list.
    QHash<int, std::pair<size_t, size_t>> children;
    for (size_t i = 0; i < order.size();) {
        size_t end = i;
        while (end < order.size() && order[end].Pid == order[i].Pid)
            ++end;
        children.insert(order[i].Pid, {i, end});
        i = end;
    }

    // Each folder's rows, then its subfolders': a list of folders still to fill rather than
    // the call stack, which a deeply nested library would overflow.
    std::vector<TCustomVdkFolder*> pending{&top};
    while (!pending.empty()) {
        TCustomVdkFolder& folder = *pending.back();
        pending.pop_back();
        const auto range = children.constFind(folder.ID());
        if (range == children.constEnd())
            continue;
        for (size_t i = range->first; i < range->second; ++i) {
            const auto whole = longRow.constFind(order[i].Id);
            const bool isWhole = whole != longRow.constEnd();
            const TFbValues& row = isWhole ? longRows.Rows[*whole] : rows.Rows[order[i].Row];
            const TDataColumns& rowColumns = isWhole ? longColumns : columns;
            const int type = row.value(rowColumns.DataType).toInt();
            TCustomVdkData* child = folder.Add(static_cast<TVdkDataType>(type), row.value(rowColumns.Desc).toString(), QString(), false);
            if (!child)
                continue;
            child->SetID(order[i].Id);
            ReadDataRow(*child, row, rowColumns);
            TCustomVdkFolder* sub = child->AsFolder();
            if (!sub)
                continue;
            if (const auto at = folderRow.constFind(sub->ID()); at != folderRow.constEnd()) {
                ReadFolderRow(*sub, folders.Rows[*at], folderColumns);
                sub->ExtraDataLoaded = true;
            }
            if (TVdkPermissions* p = sub->Permissions())
                ApplyRights(*p, rights.value(sub->ID()));
            // A folder the user may not read is left out with what it holds.
            if (!sub->CheckCanRead()) {
                folder.DeleteChild(sub);
                continue;
            }
            pending.push_back(sub);
        }
    }
}

void TSQLPhraseStore::ReadFolderRow(TCustomVdkFolder& folder, const TFbValues& row, const TFolderColumns& c)
{
    TRowReading reading(File(), folder, true);
    folder.SetShowInPopup(ToBool(At(row, c.PopupVis), true));
    folder.SetActive(ToBool(At(row, c.Active), true));
    folder.SetInfo(At(row, c.Info).toString());
    folder.SetLeftTextAdd(At(row, c.LeftTextAdd).toString());
    folder.SetRightTextAdd(At(row, c.RightTextAdd).toString());
    if (folder.ID() >= 0)
        fKnownFolder.insert(folder.ID(), Digest(FolderValues(folder)));
}

void TSQLPhraseStore::ReadDataRow(TCustomVdkData& node, const TFbValues& row, const TDataColumns& c)
{
    TRowReading reading(File(), node, false);
    const auto v = [&](int column) { return At(row, column); };
    node.SetCreateDate(ToDateTime(v(c.CreateDate)));
    node.SetModDate(ToDateTime(v(c.ModDate)));
    fStamps.insert(v(c.Id).toInt(), v(c.ModDate).toDateTime());
    node.SetDescription(v(c.Desc).toString());
    if (const QVariant color = v(c.Color); !color.isNull())
        node.SetColor(static_cast<TColor>(color.toInt()));
    if (const QVariant icon = v(c.Icon); !icon.isNull())
        node.SetIconIndex(icon.toInt());
    const auto known = qScopeGuard([&] { KnowMain(node); });
    auto* d = dynamic_cast<TVdkData*>(&node);
    if (!d)
        return;
    // The tree statement's rows carry no options: their nodes keep those they
    // were made with, which is what the statement found stored.
    const bool options = c.LeftMode >= 0;
    if (options) {
        d->SetHotkey(static_cast<TExShortcut>(v(c.Hotkey).toInt()));
        d->SetLeftAutoCharsMode(static_cast<TAutotextCharsMode>(v(c.LeftMode).toInt()));
        d->SetRightAutoCharsMode(static_cast<TAutotextCharsMode>(v(c.RightMode).toInt()));
    }
    if (v(c.ATextType).toInt() != 0)
        d->SetRegEx(v(c.AText).toString());
    else
        d->SetAutotext(v(c.AText).toString());
    if (options) {
        d->SetLeftChars(vdkdata::UnescapeChars(v(c.LeftChars).toString()));
        d->SetRightChars(vdkdata::UnescapeChars(v(c.RightChars).toString()));
        d->SetAutoPaste(ToBool(v(c.AutoPaste), true));
        d->SetReplaceAutotext(ToBool(v(c.Replace), true));
        d->SetRemoveExecChar(ToBool(v(c.RemoveChar), false));
        d->SetCaseSensitive(ToBool(v(c.CaseSensitive), false));
        if (c.AllowedApps >= 0) {
            d->SetAllowedApps(v(c.AllowedApps).toString());
            d->SetDeclinedApps(v(c.DeclinedApps).toString());
        }
        d->SetTimingType(static_cast<TTimingType>(qBound(0, v(c.TimingType).toInt(), 1)));
        d->SetTimingInterval(v(c.TimingInterval).toInt());
    }
}

bool TSQLPhraseStore::LoadMain(TCustomVdkData& node)
{
    if (node.ID() < 0)
        return false;
    try {
        const TFbRows rows = ReadTx(node).Run(QStringLiteral("SELECT FIRST 1 * FROM data WHERE \"id\" = ?"), {node.ID()});
        if (rows.Empty())
            return false;
        ReadDataRow(node, rows.Rows.first(), TDataColumns(rows));
        return true;
    } catch (const EVdkSQLError& e) {
        Log(QStringLiteral("Failed to load main SQL: %1: %2").arg(node.ID()).arg(e.Message()));
        return false;
    }
}

TFbTransaction& TSQLPhraseStore::ReadTx(TCustomVdkData& node)
{
    // A locked row is read where it is locked, the tree's load and an import in
    // their own transaction; everything else through the reader,
    // which sees the others' commits without a commit of its own per read.
    if (fLocked.contains(node.ID()))
        return fLockTx;
    return fReadingTree || fImporting ? fTx : fReader;
}

bool TSQLPhraseStore::LoadExtra(TCustomVdkData& node)
{
    const int id = node.ID();
    if (id < 0)
        return false;
    try {
        TFbTransaction& tx = ReadTx(node);
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(&node))
            return LoadPhrases(tx, *phrase);
        TRowReading reading(File(), node, true);
        const QString table = vdksql::KindTable(node.DataType());
        if (table.isEmpty())
            return true;
        const TFbRows rows = tx.Run(QStringLiteral("SELECT FIRST 1 * FROM %1 WHERE \"id\" = ?").arg(table), {id});
        if (rows.Empty())
            return false;
        auto v = [&](const char* column) { return rows.Value(0, QLatin1String(column)); };
        if (auto* variable = dynamic_cast<TVdkVariable*>(&node)) {
            variable->SetValue(v("value").toInt());
            variable->SetIncrement(v("inc").toInt());
        } else if (TCustomVdkFolder* folder = node.AsFolder()) {
            ReadFolderRow(*folder, rows.Rows.first(), TFolderColumns(rows));
            if (TVdkPermissions* p = folder->Permissions())
                ApplyRights(*p, vdksql::ReadRights(tx, id).value(id));
        }
        return true;
    } catch (const EVdkSQLError& e) {
        Log(QStringLiteral("Failed to load SQL data: %1: %2").arg(id).arg(e.Message()));
        return false;
    }
}

namespace {

// A phrase's texts: those short enough come as plain columns of the row, the
// rest as blobs, each of which costs round trips of its own to open and read.
// The bound is in bytes, so that a text under it always fits the column's
// characters.
const QString kPhraseColumns = [] {
    QString columns = QStringLiteral("p.\"id\", p.\"viewmode\", (SELECT COUNT(*) FROM embfiles e WHERE e.\"id\" = p.\"id\") AS \"embedded\"");
    for (const char* text : {"plain", "rtf", "html"})
        columns += QStringLiteral(", IIF(OCTET_LENGTH(p.\"%1\") <= 2000, CAST(p.\"%1\" AS VARCHAR(2000)), NULL) AS \"%1short\", "
                                  "IIF(OCTET_LENGTH(p.\"%1\") > 2000, p.\"%1\", NULL) AS \"%1\"")
                       .arg(QLatin1String(text));
    return columns;
}();

QString PhraseText(const TFbValues& row, int column)
{
    const QVariant& shortText = row.at(column);
    return Unscramble(shortText.isNull() ? row.at(column + 1).toString() : shortText.toString());
}

} // namespace

bool TSQLPhraseStore::LoadPhrases(TFbTransaction& tx, TVdkPhrase& asked)
{
    // With the contents kept once read, the folder's other phrases not yet read
    // come in the same statement: a popup or a search reads them next. Without,
    // each read must be fresh, so only the phrase asked for is read.
    QHash<int, TVdkPhrase*> wanted{{asked.ID(), &asked}};
    TCustomVdkFolder* parent = asked.IsPhraseFile() ? nullptr : asked.ParentData();
    if (vdkdata::DataSettings().KeepReadContent() && parent && parent->ID() >= 0 && &tx != &fLockTx)
        for (int i = 0; i < parent->Count(); ++i)
            if (auto* sibling = dynamic_cast<TVdkPhrase*>(parent->Child(i));
                sibling && sibling->ID() >= 0 && !sibling->ExtraDataLoaded && !sibling->DataModified && !fLocked.contains(sibling->ID()))
                wanted.insert(sibling->ID(), sibling);
    const bool batch = wanted.size() > 1;
    const TFbValues key{batch ? parent->ID() : asked.ID()};
    const TFbRows rows = tx.Run(batch ? QStringLiteral("SELECT %1 FROM phrases p INNER JOIN data d ON d.\"id\" = p.\"id\" "
                                                       "WHERE d.\"pid\" = ?")
                                            .arg(kPhraseColumns)
                                      : QStringLiteral("SELECT %1 FROM phrases p WHERE p.\"id\" = ?").arg(kPhraseColumns),
                                key);
    const int idColumn = 0, viewColumn = 1, embeddedColumn = 2, plainColumn = 3, rtfColumn = 5, htmlColumn = 7;
    bool anyEmbedded = false;
    for (const TFbValues& row : rows.Rows)
        anyEmbedded = anyEmbedded || (wanted.contains(row.at(idColumn).toInt()) && row.at(embeddedColumn).toInt() > 0);
    // The pictures and documents of those that have any, in one more statement.
    QHash<int, QList<qsizetype>> embeddedRows;
    TFbRows embedded;
    if (anyEmbedded) {
        embedded = tx.Run(batch ? QStringLiteral("SELECT e.\"type\", e.\"filename\", e.\"data\", e.\"id\" FROM embfiles e "
                                                 "INNER JOIN data d ON d.\"id\" = e.\"id\" WHERE d.\"pid\" = ? ORDER BY e.\"fid\"")
                                : QStringLiteral("SELECT e.\"type\", e.\"filename\", e.\"data\", e.\"id\" FROM embfiles e "
                                                 "WHERE e.\"id\" = ? ORDER BY e.\"fid\""),
                          key);
        for (qsizetype r = 0; r < embedded.Rows.size(); ++r)
            embeddedRows[embedded.Rows[r].at(3).toInt()].append(r);
    }
    bool found = false;
    for (const TFbValues& row : rows.Rows) {
        TVdkPhrase* phrase = wanted.value(row.at(idColumn).toInt());
        if (!phrase)
            continue;
        found = found || phrase == &asked;
        TRowReading reading(File(), *phrase, true);
        phrase->SetDataStream(PhraseText(row, plainColumn), PhraseText(row, rtfColumn), PhraseText(row, htmlColumn), nullptr,
                              nullptr, QString(), QString());
        phrase->SetViewMode(static_cast<TPhraseViewMode>(row.at(viewColumn).toInt()));
        ApplyEmbedded(*phrase, embedded, embeddedRows.value(phrase->ID()));
    }
    return found;
}

void TSQLPhraseStore::SaveRights(TFbTransaction& tx, TCustomVdkFolder& folder)
{
    TVdkPermissions* p = folder.Permissions();
    const int id = folder.ID();
    if (!p || id < 0)
        return;
    if (p->Owner() != p->OldOwner) {
        const int owner = vdksql::NameID(tx, TRightsKind::User, p->Owner());
        tx.Run(QStringLiteral("UPDATE data SET \"owner\" = ? WHERE \"id\" = ?"), {owner < 0 ? QVariant() : QVariant(owner), id});
        Wrote(tx, id);
    }
    struct TListPair {
        TRightsKind Kind;
        QString Read, Write, OldRead, OldWrite;
    };
    const TListPair lists[] = {
        {TRightsKind::User, p->ReadUsers(), p->WriteUsers(), p->OldReadUsers, p->OldWriteUsers},
        {TRightsKind::Workgroup, p->ReadGroups(), p->WriteGroups(), p->OldReadGroups, p->OldWriteGroups},
        {TRightsKind::Domain, p->ReadDomains(), p->WriteDomains(), p->OldReadDomains, p->OldWriteDomains},
    };
    for (const TListPair& l : lists) {
        const QStringList read = TVdkPermissions::Names(l.Read), write = TVdkPermissions::Names(l.Write);
        // Read before write: a name in both ends with the write row.
        for (const QString& name : read)
            vdksql::SetRightsRow(tx, l.Kind, vdksql::NameID(tx, l.Kind, name), id, 1);
        for (const QString& name : write)
            vdksql::SetRightsRow(tx, l.Kind, vdksql::NameID(tx, l.Kind, name), id, 2);
        for (const QString& name : TVdkPermissions::Names(l.OldRead))
            if (!read.contains(name))
                vdksql::DeleteRightsRow(tx, l.Kind, vdksql::NameID(tx, l.Kind, name), id, 1);
        for (const QString& name : TVdkPermissions::Names(l.OldWrite))
            if (!write.contains(name))
                vdksql::DeleteRightsRow(tx, l.Kind, vdksql::NameID(tx, l.Kind, name), id, 2);
    }
}

void TSQLPhraseStore::RightsStored(TCustomVdkFolder& folder)
{
    if (TVdkPermissions* p = folder.Permissions()) {
        p->OldOwner = p->Owner();
        p->OldReadUsers = p->ReadUsers();
        p->OldWriteUsers = p->WriteUsers();
        p->OldReadGroups = p->ReadGroups();
        p->OldWriteGroups = p->WriteGroups();
        p->OldReadDomains = p->ReadDomains();
        p->OldWriteDomains = p->WriteDomains();
    }
}

int TSQLPhraseStore::LockChildren(int folderId, int exceptId)
{
    if (!NodeStore() || folderId < 0)
        return -1;
    // A short transaction of its own: it sees what the others committed, and
    // its locks go as soon as the answer is known.
    TFbTransaction probe(fDb);
    try {
        const TFbRows rows =
            exceptId >= 0
                ? probe.Run(QStringLiteral("SELECT 1 FROM data WHERE (\"pid\" = ?) AND (\"id\" <> ?) WITH LOCK"), {folderId, exceptId})
                : probe.Run(QStringLiteral("SELECT 1 FROM data WHERE (\"pid\" = ?) WITH LOCK"), {folderId});
        probe.Commit();
        return static_cast<int>(rows.Rows.size());
    } catch (const EVdkSQLError& e) {
        probe.Rollback();
        Log(QStringLiteral("The children of %1 could not be locked: %2").arg(folderId).arg(e.Message()));
        return -1;
    }
}

void TSQLPhraseStore::ApplyEmbedded(TVdkPhrase& phrase, const TFbRows& rows, const QList<qsizetype>& which)
{
    const int id = phrase.ID();
    QString graphicFile, oleFile;
    QByteArray graphic, ole;
    QStringList html;
    const QString temp = vdk::ProgramFolders().TempDataFolder;
    for (qsizetype r : which) {
        const TFbValues& row = rows.Rows[r];
        const QString name = row.value(1).toString();
        const QByteArray bytes = row.value(2).toByteArray();
        switch (static_cast<vdksql::TEmbeddedKind>(row.value(0).toInt())) {
        case vdksql::TEmbeddedKind::Picture: graphicFile = name; graphic = bytes; break;
        case vdksql::TEmbeddedKind::Document: oleFile = name; ole = bytes; break;
        case vdksql::TEmbeddedKind::HTMLImage: {
            // The name comes from a shared database: it must name a file in the
            // temporary folder and nothing outside it.
            if (name.isEmpty() || QFileInfo(name).fileName() != name || name == QLatin1String(".") || name == QLatin1String("..")
                || name.contains(QLatin1Char('\\')) || temp.isEmpty() || !QDir().mkpath(temp)) {
                Log(QStringLiteral("An embedded picture of %1 with an unusable name was left out").arg(id));
                break;
            }
            QFile out(QDir(temp).filePath(name));
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size())
                html.append(name);
            else
                Log(QStringLiteral("An embedded picture of %1 could not be written: %2").arg(id).arg(out.errorString()));
            break;
        }
        }
    }
    phrase.SetStoredEmbedded(graphicFile, graphic, oleFile, ole, html);
    fEmbedded.insert(id, {phrase.GraphicFile(), phrase.OLEFile(), phrase.HTMLFiles()});
}

void TSQLPhraseStore::SaveEmbedded(TFbTransaction& tx, TVdkPhrase& phrase)
{
    using vdksql::TEmbeddedKind;
    const int id = phrase.ID();
    const TEmbeddedNames old = fEmbedded.value(id);
    const auto drop = [&](TEmbeddedKind kind) {
        tx.Run(QStringLiteral("DELETE FROM embfiles WHERE \"id\" = ? AND \"type\" = ?"), {id, static_cast<int>(kind)});
    };
    if (old.Graphic != phrase.GraphicFile())
        drop(TEmbeddedKind::Picture);
    if (old.Document != phrase.OLEFile())
        drop(TEmbeddedKind::Document);
    for (const QString& name : old.HTML)
        if (!phrase.HTMLFiles().contains(name))
            tx.Run(QStringLiteral("DELETE FROM embfiles WHERE \"id\" = ? AND \"type\" = ? AND \"filename\" = ?"),
                   {id, static_cast<int>(TEmbeddedKind::HTMLImage), name});
    if (!phrase.GraphicStream().isEmpty() && !phrase.GraphicFile().isEmpty())
        vdksql::StoreEmbeddedFile(tx, id, TEmbeddedKind::Picture, phrase.GraphicFile(), phrase.GraphicStream(), true);
    if (!phrase.OLEStream().isEmpty() && !phrase.OLEFile().isEmpty())
        vdksql::StoreEmbeddedFile(tx, id, TEmbeddedKind::Document, phrase.OLEFile(), phrase.OLEStream(), true);
    const QString temp = vdk::ProgramFolders().TempDataFolder;
    for (const QString& name : phrase.HTMLFiles()) {
        QFile in(QDir(temp).filePath(name));
        // A picture whose file is gone keeps the row it has; it is not emptied.
        if (temp.isEmpty() || !in.open(QIODevice::ReadOnly)) {
            Log(QStringLiteral("The picture %1 of %2 could not be read").arg(name).arg(id));
            continue;
        }
        vdksql::StoreEmbeddedFile(tx, id, TEmbeddedKind::HTMLImage, name, in.readAll(), true);
    }
}

bool TSQLPhraseStore::LoadFloat(TCustomVdkData& folder, bool& found, TFloatPlace& place, QString& message)
{
    found = false;
    if (!NodeStore() || folder.ID() < 0 || fUID < 0) {
        message = QStringLiteral("The database is not connected");
        return false;
    }
    TFbTransaction& tx = WriteTx(folder);
    try {
        // Each user keeps his own toolbars: the row is the folder's and this user's.
        const TFbRows rows = tx.Run(QStringLiteral("SELECT FIRST 1 \"x\", \"y\", \"width\", \"height\" FROM floats "
                                                   "WHERE \"id\" = ? AND \"uid\" = ?"),
                                    {folder.ID(), fUID});
        Finish(tx);
        if (rows.Empty())
            return true;
        const TFbValues& row = rows.Rows.first();
        found = true;
        const TFloatPlace defaults;
        place = {row.value(0).isNull() ? defaults.X : row.value(0).toInt(), row.value(1).isNull() ? defaults.Y : row.value(1).toInt(),
                 row.value(2).isNull() ? defaults.Width : row.value(2).toInt(),
                 row.value(3).isNull() ? defaults.Height : row.value(3).toInt()};
        return true;
    } catch (const EVdkException& e) {
        message = e.Message();
        Fail(tx, QStringLiteral("Failed to load float settings: %1").arg(folder.ID()), e);
        return false;
    }
}

bool TSQLPhraseStore::StoreFloat(TCustomVdkData& folder, const TFloatPlace& place, QString& message)
{
    if (!NodeStore() || folder.ID() < 0 || fUID < 0) {
        message = QStringLiteral("The database is not connected");
        return false;
    }
    TFbTransaction& tx = WriteTx(folder);
    try {
        const QVariant count = tx.Scalar(QStringLiteral("SELECT COUNT(*) FROM floats WHERE \"id\" = ? AND \"uid\" = ?"),
                                         {folder.ID(), fUID});
        if (count.toInt() > 0)
            tx.Run(QStringLiteral("UPDATE floats SET \"x\" = ?, \"y\" = ?, \"width\" = ?, \"height\" = ? WHERE \"id\" = ? AND \"uid\" = ?"),
                   {place.X, place.Y, place.Width, place.Height, folder.ID(), fUID});
        else
            tx.Run(QStringLiteral("INSERT INTO floats (\"id\", \"uid\", \"x\", \"y\", \"width\", \"height\") VALUES (?, ?, ?, ?, ?, ?)"),
                   {folder.ID(), fUID, place.X, place.Y, place.Width, place.Height});
        Finish(tx);
        return true;
    } catch (const EVdkException& e) {
        message = e.Message();
        Fail(tx, QStringLiteral("Failed to save float settings: %1").arg(folder.ID()), e);
        return false;
    }
}

bool TSQLPhraseStore::DeleteFloat(TCustomVdkData& folder, QString& message)
{
    if (!NodeStore() || folder.ID() < 0 || fUID < 0) {
        message = QStringLiteral("The database is not connected");
        return false;
    }
    TFbTransaction& tx = WriteTx(folder);
    try {
        tx.Run(QStringLiteral("DELETE FROM floats WHERE \"id\" = ? AND \"uid\" = ?"), {folder.ID(), fUID});
        Finish(tx);
        return true;
    } catch (const EVdkException& e) {
        message = e.Message();
        Fail(tx, QStringLiteral("Failed to delete float settings: %1").arg(folder.ID()), e);
        return false;
    }
}

TFbTransaction& TSQLPhraseStore::WriteTx(TCustomVdkData& node)
{
    return fLocked.contains(node.ID()) ? fLockTx : fTx;
}

void TSQLPhraseStore::Finish(TFbTransaction& tx)
{
    if (&tx == &fTx && !fImporting)
        fTx.Commit();
}

void TSQLPhraseStore::Fail(TFbTransaction& tx, const QString& what, const EVdkException& e)
{
    // The node keeps its mark: the change is not taken as stored.
    if (&tx == &fTx && !fImporting)
        fTx.Rollback();
    fLastWriteError = e.Message();
    Log(what + QStringLiteral(": ") + e.Message());
}

QString TSQLPhraseStore::MainColumns(TCustomVdkData& node, TFbValues& values) const
{
    TCustomVdkData* parent = node.IsPhraseFile() ? nullptr : node.ParentData();
    const int pid = parent ? parent->ID() : -1;
    values = {pid < 0 ? QVariant() : QVariant(pid), node.Position, static_cast<qint32>(node.Color()),
              node.IconIndex() < 0 ? QVariant() : QVariant(node.IconIndex()), OrNull(node.Description())};
    QString columns = QStringLiteral("\"pid\" = ?, \"pos\" = ?, \"color\" = ?, \"icon\" = ?, \"desc\" = ?");
    if (auto* d = dynamic_cast<TVdkData*>(&node)) {
        const bool regex = d->IsRegEx();
        columns += QStringLiteral(", \"hk\" = ?, \"atext\" = ?, \"atexttype\" = ?, \"leftchars\" = ?, \"rightchars\" = ?, "
                                  "\"leftcharsmode\" = ?, \"rightcharsmode\" = ?, \"autopaste\" = ?, \"replace\" = ?, "
                                  "\"removechar\" = ?, \"casesensitive\" = ?, \"timingtype\" = ?, \"timinginterval\" = ?, "
                                  "\"allowedapps\" = ?, \"declinedapps\" = ?");
        const bool apps = d->StoredAppsEnabled();
        values << static_cast<int>(d->Hotkey()) << OrNull(regex ? d->RegEx() : d->Autotext()) << (regex ? 1 : 0)
               << OrNull(vdkdata::EscapeChars(d->LeftChars())) << OrNull(vdkdata::EscapeChars(d->RightChars()))
               << static_cast<int>(d->LeftAutoCharsMode()) << static_cast<int>(d->RightAutoCharsMode())
               << Bool(d->AutoPaste()) << Bool(d->ReplaceAutotext()) << Bool(d->RemoveExecChar())
               << Bool(d->CaseSensitive()) << static_cast<int>(d->TimingType()) << d->StoredTimingInterval()
               << (apps ? OrNull(d->AllowedApps()) : QVariant()) << (apps ? OrNull(d->DeclinedApps()) : QVariant());
    }
    return columns;
}

TFbValues TSQLPhraseStore::FolderValues(TCustomVdkFolder& folder)
{
    return {Bool(folder.StoredShowInPopup()), Bool(folder.Active()), folder.Info(), OrNull(folder.LeftTextAdd()),
            OrNull(folder.RightTextAdd())};
}

void TSQLPhraseStore::KnowMain(TCustomVdkData& node)
{
    if (node.ID() < 0)
        return;
    TFbValues values;
    MainColumns(node, values);
    fKnownMain.insert(node.ID(), Digest(values));
}

QString TSQLPhraseStore::RowHolder(const TCustomVdkData& node) const
{
    return fHolders.value(const_cast<TCustomVdkData&>(node).ID());
}

bool TSQLPhraseStore::RowUnchanged(const TCustomVdkData& constNode) const
{
    auto& node = const_cast<TCustomVdkData&>(constNode);
    const int id = node.ID();
    TFbValues values;
    MainColumns(node, values);
    const auto main = fKnownMain.constFind(id);
    if (id < 0 || main == fKnownMain.constEnd() || *main != Digest(values))
        return false;
    // Texts and values of phrases and counters are not compared: only a folder
    // is marked for what it holds.
    TCustomVdkFolder* folder = node.AsFolder();
    if (!folder || node.IsPhraseFile())
        return false;
    const auto own = fKnownFolder.constFind(id);
    if (own == fKnownFolder.constEnd() || *own != Digest(FolderValues(*folder)))
        return false;
    const TVdkPermissions* p = folder->Permissions();
    return !p || (p->Owner() == p->OldOwner && p->ReadUsers() == p->OldReadUsers && p->WriteUsers() == p->OldWriteUsers
                  && p->ReadGroups() == p->OldReadGroups && p->WriteGroups() == p->OldWriteGroups
                  && p->ReadDomains() == p->OldReadDomains && p->WriteDomains() == p->OldWriteDomains);
}

bool TSQLPhraseStore::SaveMain(TCustomVdkData& node)
{
    const int id = node.ID();
    if (id < 0 || !NodeStore())
        return false;
    TFbValues values;
    const QString columns = MainColumns(node, values);
    const size_t digest = Digest(values);
    // Unchanged columns are not written: the row may be held by another member
    // who has it open, and the change date stays the one of the last real change.
    if (const auto known = fKnownMain.constFind(id); known != fKnownMain.constEnd() && *known == digest)
        return true;
    TFbTransaction& tx = WriteTx(node);
    try {
        values.prepend(fUID < 0 ? QVariant() : QVariant(fUID));
        values << id;
        tx.Run(QStringLiteral("UPDATE data SET \"lastmoduser\" = ?, %1 WHERE \"id\" = ?").arg(columns), values);
        const QVariant mod = tx.Scalar(QStringLiteral("SELECT \"moddate\" FROM data WHERE \"id\" = ?"), {id});
        fStamps.insert(id, mod.toDateTime());
        Finish(tx);
        node.SetModDate(ToDateTime(mod));
        fKnownMain.insert(id, digest);
        return true;
    } catch (const EVdkException& e) {
        Fail(tx, QStringLiteral("Failed to save main SQL for data: %1").arg(id), e);
        return false;
    }
}

bool TSQLPhraseStore::SaveExtra(TCustomVdkData& node)
{
    const int id = node.ID();
    if (id < 0 || !NodeStore())
        return false;
    if (!node.DataModified)
        return true;
    TFbTransaction& tx = WriteTx(node);
    try {
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(&node)) {
            // The texts keep the form the other clients read: scrambled with the
            // phrase-file key (a hiding, not a protection).
            SaveEmbedded(tx, *phrase);
            tx.Run(QStringLiteral("UPDATE phrases SET \"viewmode\" = ?, \"plain\" = ?, \"rtf\" = ?, \"html\" = ? WHERE \"id\" = ?"),
                   {static_cast<int>(phrase->StoredViewMode()), Scramble(phrase->PlainText()),
                    Scramble(phrase->RichText()), Scramble(phrase->StoredHTMLText()), id});
        } else if (auto* variable = dynamic_cast<TVdkVariable*>(&node)) {
            tx.Run(QStringLiteral("UPDATE vars SET \"value\" = ?, \"inc\" = ? WHERE \"id\" = ?"),
                   {variable->Value(), variable->Increment(), id});
        } else if (TCustomVdkFolder* folder = node.AsFolder(); folder && !node.IsPhraseFile()) {
            // A folder marked for what it holds writes nothing of its own.
            if (RowUnchanged(node))
                return true;
            TFbValues values = FolderValues(*folder);
            const size_t digest = Digest(values);
            values << id;
            tx.Run(QStringLiteral("UPDATE folders SET \"popupvis\" = ?, \"active\" = ?, \"info\" = ?, \"ltextadd\" = ?, "
                                  "\"rtextadd\" = ? WHERE \"id\" = ?"),
                   values);
            SaveRights(tx, *folder);
            fKnownFolder.insert(id, digest);
        }
        // The kind tables carry no date: the node's own row is touched, so
        // that the other members see its new texts or values.
        tx.Run(QStringLiteral("UPDATE data SET \"lastmoduser\" = ? WHERE \"id\" = ?"), {fUID < 0 ? QVariant() : QVariant(fUID), id});
        Wrote(tx, id);
        Finish(tx);
        if (TCustomVdkFolder* folder = node.AsFolder())
            RightsStored(*folder);
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(&node))
            fEmbedded.insert(id, {phrase->GraphicFile(), phrase->OLEFile(), phrase->HTMLFiles()});
        return true;
    } catch (const EVdkException& e) {
        Fail(tx, QStringLiteral("Failed to save SQL for data: %1").arg(id), e);
        return false;
    }
}

bool TSQLPhraseStore::SaveFileRow(QString& message)
{
    if (!NodeStore()) {
        message = QStringLiteral("The database is not connected");
        return false;
    }
    TFbTransaction& tx = fTx;
    TCustomVdkFolder& tree = *File().RootFolder();
    try {
        tx.Run(QStringLiteral("UPDATE files SET \"popupvis\" = ?, \"active\" = ?, \"password\" = ?, \"passcheck\" = ?, "
                              "\"sqlpath\" = ?, \"filetype\" = ?, \"doudp\" = ?, \"info\" = ?, \"ltextadd\" = ?, "
                              "\"rtextadd\" = ? WHERE \"id\" = 1"),
               {Bool(tree.StoredShowInPopup()), Bool(tree.Active()), OrNull(File().Password().Stored()),
                (File().Password().OnStart() ? 1 : 0) | (File().Password().OnOpen() ? 2 : 0), OrNull(File().KindLocation(vdkft::SQL)),
                vdkft::SQL, Bool(File().DoUDP()), tree.Info(), OrNull(tree.LeftTextAdd()), OrNull(tree.RightTextAdd())});
        SaveRights(tx, tree);
        Finish(tx);
        RightsStored(tree);
    } catch (const EVdkException& e) {
        Fail(tx, QStringLiteral("Failed to save sql for file: 1"), e);
        message = e.Message();
        return false;
    }
    // What was written under row locks is committed too, and the rows are
    // taken again: the user goes on editing them.
    if (!fLockTx.Active())
        return true;
    const QList<int> locked = fLocked.values();
    try {
        fLockTx.Commit();
    } catch (const EVdkException& e) {
        fLocked.clear();
        message = e.Message();
        Log(QStringLiteral("Failed to commit the locked rows: ") + e.Message());
        return false;
    }
    fLocked.clear();
    for (int id : locked) {
        try {
            if (!fLockTx.Run(QStringLiteral("SELECT \"moddate\" FROM data WHERE \"id\" = ? WITH LOCK"), {id}).Empty())
                fLocked.insert(id);
        } catch (const EVdkSQLError& e) {
            Log(QStringLiteral("Row %1 could not be locked again: %2").arg(id).arg(e.Message()));
        }
    }
    return true;
}

int TSQLPhraseStore::InsertRow(TCustomVdkData& node)
{
    if (!NodeStore())
        return -1;
    TCustomVdkFolder* parent = node.ParentData();
    const int pid = parent ? parent->ID() : -1;
    try {
        const int id = vdksql::InsertDataRow(fTx, node.Description(), fUID, pid, node.Position, node.DataType());
        Wrote(fTx, id);
        Finish(fTx);
        // A row just made holds nothing yet: reading it would empty what the
        // node holds (an imported phrase's texts) before it is written.
        node.ExtraDataLoaded = true;
        return id;
    } catch (const EVdkException& e) {
        Fail(fTx, QStringLiteral("Failed to insert data"), e);
        return -1;
    }
}

bool TSQLPhraseStore::DeleteRow(TCustomVdkData& node, QString& message)
{
    const int id = node.ID();
    if (id < 0)
        return true;
    if (!NodeStore()) {
        message = QStringLiteral("The database is not connected");
        return false;
    }
    TFbTransaction& tx = WriteTx(node);
    try {
        tx.Run(QStringLiteral("DELETE FROM data WHERE \"id\" = ?"), {id});
        fStamps.remove(id);
        if (&tx == &fLockTx) {
            fLocked.remove(id);
            if (fLocked.isEmpty())
                fLockTx.Commit();
        } else {
            Finish(tx);
        }
        // A removed row leaves no trace of its own: its folder's change date is
        // what tells the others to read the folder again. A folder another
        // member holds keeps its date; the removal stands all the same.
        // A folder this member holds is touched under its lock, committed with the session.
        if (TCustomVdkFolder* parent = node.IsPhraseFile() ? nullptr : node.ParentData(); parent && parent->ID() >= 0) {
            TFbTransaction own(fDb);
            TFbTransaction& touch = fLocked.contains(parent->ID()) ? fLockTx : own;
            try {
                touch.Run(QStringLiteral("UPDATE data SET \"lastmoduser\" = ? WHERE \"id\" = ?"),
                          {fUID < 0 ? QVariant() : QVariant(fUID), parent->ID()});
                Wrote(touch, parent->ID());
                if (&touch == &own)
                    own.Commit();
            } catch (const EVdkSQLError& e) {
                own.Rollback();
                Log(QStringLiteral("The folder %1 of a removed row kept its date: %2").arg(parent->ID()).arg(e.Message()));
            }
        }
        return true;
    } catch (const EVdkException& e) {
        message = e.Message();
        Fail(tx, QStringLiteral("Failed to delete data: %1").arg(id), e);
        return false;
    }
}

TRowLockResult TSQLPhraseStore::LockRow(TCustomVdkData& node, TDateTime& modDate, QString& message)
{
    const int id = node.ID();
    if (!NodeStore()) {
        message = QStringLiteral("The database is not connected");
        return TRowLockResult::Error;
    }
    if (fLocked.contains(id))
        return TRowLockResult::Locked;
    try {
        // A lock transaction holding nothing starts again, so that it sees
        // what the others committed meanwhile.
        if (fLocked.isEmpty())
            fLockTx.Commit();
        const TFbRows rows = fLockTx.Run(QStringLiteral("SELECT \"moddate\" FROM data WHERE \"id\" = ? WITH LOCK"), {id});
        if (rows.Empty())
            return TRowLockResult::Removed;
        fLocked.insert(id);
        fHolders.remove(id);
        Publish(id, true);
        modDate = ToDateTime(rows.Rows.first().first());
        return TRowLockResult::Locked;
    } catch (const EVdkSQLError& e) {
        message = e.Message();
        if (fLocked.isEmpty())
            fLockTx.Rollback();
        if (!e.LockConflict())
            return TRowLockResult::Error;
        const QString holder = HolderOf(id);
        fHolders.insert(id, holder);
        if (!holder.isEmpty())
            message = holder;
        return TRowLockResult::Busy;
    }
}

void TSQLPhraseStore::Publish(int id, bool held)
{
    if (!fDb.Connected())
        return;
    TFbTransaction tx(fDb);
    try {
        tx.Run(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', CAST(? AS VARCHAR(80)), CAST(? AS VARCHAR(255))) FROM rdb$database"),
               {QStringLiteral("VDK_ROW_%1").arg(id), held ? QVariant(QStringLiteral("1")) : QVariant()});
        tx.Commit();
    } catch (const EVdkSQLError& e) {
        Log(QStringLiteral("The row %1 could not be published as held: %2").arg(id).arg(e.Message()));
    }
}

QString TSQLPhraseStore::HolderOf(int id)
{
    // The server shows an account the attachments of others only where it
    // may (the same account, or one with the monitoring right): else no name.
    TFbTransaction tx(fDb);
    try {
        const TFbRows rows = tx.Run(
            QStringLiteral("SELECT DISTINCT COALESCE(m.MON$VARIABLE_VALUE, a.MON$USER) FROM MON$CONTEXT_VARIABLES r "
                           "JOIN MON$ATTACHMENTS a ON a.MON$ATTACHMENT_ID = r.MON$ATTACHMENT_ID "
                           "LEFT JOIN MON$CONTEXT_VARIABLES m ON m.MON$ATTACHMENT_ID = r.MON$ATTACHMENT_ID "
                           "AND m.MON$VARIABLE_NAME = 'VDK_MEMBER' "
                           "WHERE r.MON$VARIABLE_NAME = ? AND r.MON$ATTACHMENT_ID <> CURRENT_CONNECTION"),
            {QStringLiteral("VDK_ROW_%1").arg(id)});
        tx.Commit();
        QStringList names;
        for (const TFbValues& row : rows.Rows)
            names << row.value(0).toString().trimmed();
        return names.join(QStringLiteral(", "));
    } catch (const EVdkSQLError& e) {
        Log(QStringLiteral("Who holds the row %1 could not be read: %2").arg(id).arg(e.Message()));
        return {};
    }
}

QStringList TSQLPhraseStore::OtherMembers()
{
    if (!fDb.Connected())
        return {};
    TFbTransaction tx(fDb);
    try {
        const TFbRows rows = tx.Run(
            QStringLiteral("SELECT m.MON$VARIABLE_VALUE, a.MON$USER, a.MON$REMOTE_ADDRESS FROM MON$ATTACHMENTS a "
                           "LEFT JOIN MON$CONTEXT_VARIABLES m ON m.MON$ATTACHMENT_ID = a.MON$ATTACHMENT_ID "
                           "AND m.MON$VARIABLE_NAME = 'VDK_MEMBER' "
                           "WHERE a.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND a.MON$SYSTEM_FLAG = 0"));
        tx.Commit();
        QStringList members;
        for (const TFbValues& row : rows.Rows) {
            // A member's own name where the program gave it, else the database account.
            QString name = row.value(0).toString().trimmed();
            if (name.isEmpty())
                name = row.value(1).toString().trimmed();
            const QString address = row.value(2).toString().trimmed();
            const QString shown = address.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, address);
            if (!members.contains(shown))
                members << shown;
        }
        return members;
    } catch (const EVdkSQLError& e) {
        Log(QStringLiteral("The connected members could not be read: ") + e.Message());
        return {};
    }
}

bool TSQLPhraseStore::UnlockRow(TCustomVdkData& node)
{
    if (fLocked.remove(node.ID()))
        Publish(node.ID(), false);
    if (!fLocked.isEmpty())
        return true;
    try {
        fLockTx.Commit();
        return true;
    } catch (const EVdkSQLError& e) {
        Log(QStringLiteral("Failed to commit the row locks: ") + e.Message());
        return false;
    }
}

bool TSQLPhraseStore::SavePositions(TCustomVdkData& folderNode, QString& message)
{
    TCustomVdkFolder* folder = folderNode.AsFolder();
    if (!folder || !NodeStore())
        return false;
    try {
        for (int i = 0; i < folder->Count(); ++i) {
            TCustomVdkData* child = folder->Child(i);
            if (child->ID() >= 0) {
                TFbTransaction& tx = WriteTx(*child);
                tx.Run(QStringLiteral("UPDATE data SET \"pos\" = ? WHERE \"id\" = ?"), {child->Position, child->ID()});
                Wrote(tx, child->ID());
            }
        }
        Finish(fTx);
        return true;
    } catch (const EVdkException& e) {
        message = e.Message();
        Fail(fTx, QStringLiteral("Failed to save the order of the children"), e);
        return false;
    }
}

bool TSQLPhraseStore::IncrementCounter(TCustomVdkData& node, qint32 increment, qint32& newValue)
{
    if (!NodeStore() || node.ID() < 0)
        return false;
    // One statement: two members stepping one counter never get one number.
    // A row this member holds is stepped under its lock; otherwise in a short
    // transaction of its own, which sees every step committed before it. The
    // other member's step at the same moment holds the row for milliseconds:
    // the step is tried again until it is through, so that it is neither lost
    // nor taken on this copy alone.
    constexpr qint64 kWaitMs = 1000;
    const QString step = QStringLiteral("UPDATE vars SET \"value\" = \"value\" + ? WHERE \"id\" = ? RETURNING \"value\"");
    if (fLocked.contains(node.ID())) {
        try {
            const QVariant v = fLockTx.Scalar(step, {increment, node.ID()});
            if (v.isNull())
                return false;
            newValue = v.toInt();
            return true;
        } catch (const EVdkException& e) {
            Fail(fLockTx, QStringLiteral("Failed to step the counter %1").arg(node.ID()), e);
            return false;
        }
    }
    QElapsedTimer waited;
    waited.start();
    for (int attempt = 1;; ++attempt) {
        TFbTransaction own(fDb);
        try {
            const QVariant v = own.Scalar(step, {increment, node.ID()});
            own.Commit();
            if (v.isNull())
                return false;
            newValue = v.toInt();
            if (attempt > 1)
                Log(QStringLiteral("The counter %1 was stepped at attempt %2").arg(node.ID()).arg(attempt));
            return true;
        } catch (const EVdkSQLError& e) {
            own.Rollback();
            if (e.LockConflict() && !e.ConnectionLost() && waited.elapsed() < kWaitMs) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::min(2 * attempt, 20)));
                continue;
            }
            fLastWriteError = e.Message();
            Log(QStringLiteral("Failed to step the counter %1: %2").arg(node.ID()).arg(e.Message()));
            return false;
        }
    }
}

namespace {

// How long before the last look a change may have been dated and still be
// committed after it: a member's edit session writes its rows when the user
// presses OK and commits right after, an import at its end.
constexpr qint64 kLateCommitSecs = 120;

} // namespace

void TSQLPhraseStore::Wrote(TFbTransaction& tx, int id)
{
    if (id >= 0)
        fStamps.insert(id, tx.Scalar(QStringLiteral("SELECT \"moddate\" FROM data WHERE \"id\" = ?"), {id}).toDateTime());
}

std::optional<TFbRows> TSQLPhraseStore::ChangedRows(const QString& columns, QDateTime& now)
{
    // A transaction of its own, so that it sees what the others committed; the
    // server's clock at its start is what the next look starts from. A row
    // dated before the last look may have been committed after it: the look
    // reaches back, and a row whose date this program knows is no change.
    // Rows come in the order they were made: a new folder before what it holds.
    TFbTransaction poll(fDb);
    try {
        now = poll.Scalar(QStringLiteral("SELECT CURRENT_TIMESTAMP FROM rdb$database")).toDateTime();
        const QDateTime since = fLastChanged.addSecs(-kLateCommitSecs);
        TFbRows rows = poll.Run(QStringLiteral("SELECT %1 FROM data WHERE (\"moddate\" > ?) OR (\"createdate\" > ?) "
                                               "ORDER BY \"id\"")
                                    .arg(columns),
                                {since, since});
        poll.Commit();
        const int id = rows.Column(QStringLiteral("id")), mod = rows.Column(QStringLiteral("moddate"));
        rows.Rows.removeIf([&](const TFbValues& row) {
            const auto known = fStamps.constFind(row.value(id).toInt());
            return known != fStamps.constEnd() && *known == row.value(mod).toDateTime();
        });
        return rows;
    } catch (const EVdkSQLError& e) {
        poll.Rollback();
        Log(QStringLiteral("The others' changes could not be read: ") + e.Message());
        return std::nullopt;
    }
}

bool TSQLPhraseStore::ChangedByOthers()
{
    if (!NodeStore() || !fLastChanged.isValid())
        return false;
    QDateTime now;
    const std::optional<TFbRows> rows = ChangedRows(QStringLiteral("\"id\", \"moddate\""), now);
    return rows && !rows->Empty();
}

int TSQLPhraseStore::TakeOthersChanges()
{
    if (!NodeStore() || !fLastChanged.isValid() || fImporting || fReconnecting)
        return 0;
    if (fPrompts.KeyboardHeld && fPrompts.KeyboardHeld())
        return 0;
    if (fFile && (fFile->Loading() || fFile->IsSaving() || fFile->RootFolder()->IsClearing()))
        return 0;
    if (vdkdata::DataFlags().Importing || vdkdata::DataFlags().Merging)
        return 0;
    QDateTime now;
    const std::optional<TFbRows> changed = ChangedRows(QStringLiteral("*"), now);
    if (!changed)
        return 0;
    fLastChanged = now;
    const TFbRows& rows = *changed;
    TCustomVdkFile& file = File();
    const TDataColumns columns(rows);
    const int pidColumn = rows.Column(QStringLiteral("pid"));
    const int modColumn = rows.Column(QStringLiteral("moddate"));
    int taken = 0;
    for (const TFbValues& row : rows.Rows) {
        const int id = row.value(columns.Id).toInt();
        const int pid = row.value(pidColumn).toInt();
        if (row.value(pidColumn).isNull()) {
            // The file's own row: its settings are read with the next load.
            fStamps.insert(id, row.value(modColumn).toDateTime());
            continue;
        }
        TCustomVdkData* node = file.IDs().Find(id);
        if (node) {
            // What this program holds or changed stays as it is, and is looked
            // at again while the change is recent; a node moved elsewhere is
            // left for the next load.
            if (node->DataModified || fLocked.contains(id) || !node->ParentData() || node->ParentData()->ID() != pid)
                continue;
            ReadDataRow(*node, row, columns);
            node->ExtraDataLoaded = false;
            node->RepaintNode();
            ++taken;
            continue;
        }
        // A new row under a folder this user sees; one whose folder is not in
        // the tree (not readable, or new itself and not yet taken) waits for the next load.
        TCustomVdkData* parentNode = file.IDs().Find(pid);
        TCustomVdkFolder* parent = parentNode ? parentNode->AsFolder() : nullptr;
        if (!parent || !parent->CheckCanRead()) {
            fStamps.insert(id, row.value(modColumn).toDateTime());
            continue;
        }
        const bool wasLoading = file.ReadingRows(true);
        const auto restore = qScopeGuard([&] { file.ReadingRows(wasLoading); });
        TCustomVdkData* child = parent->Add(static_cast<TVdkDataType>(row.value(columns.DataType).toInt()),
                                            row.value(columns.Desc).toString(), QString(), false);
        if (!child)
            continue;
        child->SetID(id);
        ReadDataRow(*child, row, columns);
        if (TCustomVdkFolder* sub = child->AsFolder()) {
            sub->ExtraDataLoaded = false;
            if (!LoadExtra(*sub) || !sub->CheckCanRead()) {
                parent->DeleteChild(sub);
                continue;
            }
        }
        ++taken;
    }
    taken += TakeRemovals();
    if (taken > 0)
        Log(QStringLiteral("%1 rows changed by others were read").arg(taken));
    return taken;
}

int TSQLPhraseStore::TakeRemovals()
{
    // A removed row leaves no trace but its absence, and the touch of its
    // folder fails while another member holds that folder: the set of ids is
    // compared instead, fetched whole only when its count or sum changed.
    TFbTransaction poll(fDb);
    QSet<int> stored;
    try {
        const TFbRows print = poll.Run(QStringLiteral("SELECT COUNT(*), SUM(CAST(\"id\" AS BIGINT)) FROM data"));
        const TFbValues counted = print.Rows.value(0);
        const QPair<qint64, qint64> now{counted.value(0).toLongLong(), counted.value(1).toLongLong()};
        if (now == fIdPrint) {
            poll.Commit();
            return 0;
        }
        for (const TFbValues& row : poll.Run(QStringLiteral("SELECT \"id\" FROM data")).Rows)
            stored.insert(row.value(0).toInt());
        poll.Commit();
        fIdPrint = now;
    } catch (const EVdkSQLError& e) {
        poll.Rollback();
        Log(QStringLiteral("The rows removed by others could not be read: ") + e.Message());
        return 0;
    }
    TCustomVdkFile& file = File();
    QList<int> gone;
    for (auto it = fStamps.cbegin(); it != fStamps.cend(); ++it)
        if (!stored.contains(it.key()))
            gone << it.key();
    int taken = 0;
    const bool wasLoading = file.ReadingRows(true);
    const auto restore = qScopeGuard([&] { file.ReadingRows(wasLoading); });
    for (int id : std::as_const(gone)) {
        TCustomVdkData* node = file.IDs().Find(id);
        TCustomVdkFolder* parent = node ? node->ParentData() : nullptr;
        // What this program holds or changed stays; the next look tries again.
        if (node && (node->DataModified || fLocked.contains(id) || !parent || node->IsPhraseFile())) {
            fIdPrint = {};
            continue;
        }
        fStamps.remove(id);
        if (node) {
            parent->DeleteChild(node);
            ++taken;
        }
    }
    return taken;
}

void TSQLPhraseStore::MarkSeen()
{
    if (!fDb.Connected())
        return;
    // The server's clock, the one "moddate" is written with; the changes the
    // next look would reach back to count as seen too.
    if (!fLastChanged.isValid()) {
        TFbTransaction now(fDb);
        try {
            fLastChanged = now.Scalar(QStringLiteral("SELECT CURRENT_TIMESTAMP FROM rdb$database")).toDateTime();
            now.Commit();
        } catch (const EVdkSQLError& e) {
            Log(QStringLiteral("Reading the server's time failed: ") + e.Message());
        }
        return;
    }
    QDateTime now;
    const std::optional<TFbRows> rows = ChangedRows(QStringLiteral("\"id\", \"moddate\""), now);
    if (!rows)
        return;
    for (const TFbValues& row : rows->Rows)
        fStamps.insert(row.value(0).toInt(), row.value(1).toDateTime());
    fLastChanged = now;
}

void TSQLPhraseStore::EndSession()
{
    try {
        if (!fImporting)
            fTx.Commit();
        for (int id : std::as_const(fLocked))
            Publish(id, false);
        fLocked.clear();
        fLockTx.Commit();
    } catch (const EVdkSQLError& e) {
        Log(QStringLiteral("Failed to end the edit session: ") + e.Message());
    }
}

void TSQLPhraseStore::StartImport()
{
    fImporting = true;
}

bool TSQLPhraseStore::StopImport(QString& message)
{
    fImporting = false;
    try {
        fTx.Commit();
        return true;
    } catch (const EVdkSQLError& e) {
        message = e.Message();
        return false;
    }
}

bool TSQLPhraseStore::Backup(const QString& backupPath, QString& message)
{
    if (!fDb.Connected()) {
        message = QStringLiteral("The database is not connected");
    } else {
        try {
            FbBackupDatabase(fDb.Location(), fDb.Account(), backupPath);
            return true;
        } catch (const EVdkSQLError& e) {
            message = e.Message();
        }
    }
    // Logged through the file, beside its other failures.
    if (fFile)
        fFile->LogMessage(QStringLiteral("Database backup failed: ") + message, 0);
    return false;
}

bool TSQLPhraseStore::Restore(const QString& backupPath, QString& message)
{
    const bool ok = RestoreDatabase(backupPath, message);
    if (!ok && fFile)
        fFile->LogMessage(QStringLiteral("Database restore failed: ") + message, 0);
    else if (ok && fFile)
        fFile->Refresh();
    return ok;
}

bool TSQLPhraseStore::RestoreDatabase(const QString& backupPath, QString& message)
{
    const QString location = fDb.Location();
    const TFbAccount account = fDb.Account();
    if (location.isEmpty()) {
        message = QStringLiteral("The database is not connected");
        return false;
    }
    // The restore replaces the database under every member: the server
    // refuses while another is connected, and so is the user told, by name.
    if (const QStringList others = OtherMembers(); !others.isEmpty()) {
        message = FormatS(Translator().TranslateStr(6726), {others.join(QStringLiteral(", "))});
        return false;
    }
    Close();
    bool ok = true;
    try {
        FbRestoreDatabase(location, account, backupPath, vdksql::PageSize);
    } catch (const EVdkSQLError& e) {
        message = e.Message();
        ok = false;
    }
    // Connected again either way; the file reloads from the database afterwards.
    try {
        fDb.Attach(location, account);
        if (ok) {
            const int version = vdksql::StoredVersion(fDb);
            if (version < vdksql::SchemaVersion)
                vdksql::UpgradeSchema(fDb, version);
        }
        fOpen = true;
    } catch (const EVdkSQLError& e) {
        if (ok)
            message = e.Message();
        ok = false;
    }
    return ok;
}

TPhraseStoreMaker SQLPhraseStoreMaker(TSQLFilePrompts prompts)
{
    return [prompts](const TStoreLocation& where) -> std::unique_ptr<IPhraseStore> {
        return std::make_unique<TSQLPhraseStore>(where, prompts);
    };
}
