/*
 * Keeps a phrase file's tree in a Firebird database and moves it between the rows and the node
 * objects. Load attaches, finds out who the user is, asks for the password and then builds the
 * whole tree; the later methods work on single nodes by their id. Two transactions share the
 * connection: fTx for ordinary work, ended after each step, and fLockTx, which stays open while
 * rows are locked for editing, with their ids in fLocked. WriteTx chooses between them, and Finish
 * and Fail end fTx but leave fLockTx alone. Between StartImport and StopImport fTx stays open too,
 * so that an import is committed as one piece.
 */
#include "storage/sql/SQLPhraseFile.h"

#include "core/BuiltInKeys.h"
#include "core/DateTime.h"
#include "core/Logger.h"
#include "core/ProgramFolders.h"
#include "core/Scrambler.h"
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
#include "storage/sql/SQLSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

using vdksql::TRightsKind;

namespace {

// An empty text is stored as NULL. Reading turns NULL into an empty string again, so the node sees
// no difference.
QVariant OrNull(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }
// True is written as -1, while ToBool takes any number but 0 as true, so a 1 in the column reads
// as true as well.
int Bool(bool b) { return b ? -1 : 0; }
// The default counts for NULL alone: with def true, NULL gives true but a stored 0 gives false.
bool ToBool(const QVariant& v, bool def) { return v.isNull() ? def : v.toInt() != 0; }

// The counterpart of Unscramble, with the same key. An empty text is not scrambled, so an empty
// column means an empty text on both ways.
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
        // A text that cannot be unscrambled reads as empty instead of raising, so one bad column
        // does not stop the load of its node.
        return {};
    }
}

// Server timestamps are kept as they come: the database knows no zone.
TDateTime ToDateTime(const QVariant& v)
{
    // NULL becomes 0, the value this code uses for no date.
    return v.isNull() ? 0 : vdk::DateTimeToTDateTime(v.toDateTime());
}

// Rows of a node are read with its setters quiet, as during a load; what the
// node and the file had as modified stays as it was.
class TRowReading {
public:
    // Objects of this class may nest. LoadExtra holds one while ReadFolderRow makes another for
    // the same folder: the inner one finds loading already on and DataModified true, and puts just
    // that back; the outer one then restores what was there before the load. This works because
    // the former values are taken before the body changes them.
    TRowReading(TCustomVdkFile& file, TCustomVdkData& node)
        : fFile(file), fNode(node), fWasLoading(file.ReadingRows(true)), fNodeModified(node.DataModified)
    {
        // The node's getters and setters would read the rows again meanwhile.
        node.ExtraDataLoaded = true;
        node.DataModified = true;
    }
    // Runs on an exception too, so a failed read does not leave the file in its loading state or
    // the node marked as modified.
    ~TRowReading()
    {
        fFile.ReadingRows(fWasLoading);
        fNode.DataModified = fNodeModified;
    }

private:
    // References: the file and the node must outlive the reading.
    TCustomVdkFile& fFile;
    TCustomVdkData& fNode;
    bool fWasLoading;
    bool fNodeModified;
};

// The rights as read replace those held, and become what later saves compare with.
void ApplyRights(TVdkPermissions& p, const vdksql::TStoredRights& r)
{
    // Joins names with commas, the form in which SetLists takes a list: "ann" and "bob" become
    // "ann,bob".
    const auto join = [](const QStringList& names) { return names.join(QLatin1Char(',')); };
    constexpr int U = static_cast<int>(TRightsKind::User), G = static_cast<int>(TRightsKind::Workgroup),
                  D = static_cast<int>(TRightsKind::Domain);
    p.SetOwner(r.Owner);
    // The order is groups, domains, users, with read before write in each pair. All six are
    // strings, so the compiler would not notice two of them swapped.
    p.SetLists(join(r.Read[G]), join(r.Write[G]), join(r.Read[D]), join(r.Write[D]), join(r.Read[U]), join(r.Write[U]));
    // The old values are copied from the object's getters and not from the row, so that SaveRights
    // compares like with like if the object keeps a list in another form than it was given.
    p.OldOwner = p.Owner();
    p.OldReadUsers = p.ReadUsers();
    p.OldWriteUsers = p.WriteUsers();
    p.OldReadGroups = p.ReadGroups();
    p.OldWriteGroups = p.WriteGroups();
    p.OldReadDomains = p.ReadDomains();
    p.OldWriteDomains = p.WriteDomains();
}

// The columns of table data the tree is built from: all but the program lists.
const QString kTreeColumns = QStringLiteral(
    "data.\"id\", data.\"pid\", data.\"owner\", data.\"color\", data.\"icon\", data.\"createdate\", "
    "data.\"moddate\", data.\"pos\", data.\"datatype\", data.\"desc\", data.\"hk\", data.\"atext\", "
    "data.\"atexttype\", data.\"leftchars\", data.\"rightchars\", data.\"leftcharsmode\", data.\"rightcharsmode\", "
    "data.\"autopaste\", data.\"replace\", data.\"removechar\", data.\"casesensitive\", data.\"timingtype\", "
    "data.\"timinginterval\"");

} // namespace

// Both transactions are bound to the one connection, and neither starts before its first
// statement.
TSQLPhraseFile::TSQLPhraseFile(TCustomVdkFile& file, TSQLFilePrompts prompts)
    : fFile(file), fPrompts(std::move(prompts)), fTx(fDb), fLockTx(fDb)
{
    // A connection lost while open blocks the file (read-only, its tree and
    // changes kept).
    fDb.OnConnectionLost = [this] {
        // After the loss no row is held any more, so fLocked must be emptied; otherwise WriteTx
        // would go on choosing the lock transaction for those ids.
        fOpen = false;
        fLocked.clear();
        Log(QStringLiteral("The connection to the database was lost"));
        fFile.BlockAfterSQLError();
    };
}

TSQLPhraseFile::~TSQLPhraseFile()
{
    Close();
}

void TSQLPhraseFile::Log(const QString& text) const
{
    fFile.LogMessage(text, TLogger::Data);
}

// Detach rolls back what is still open, so writes made under row locks and not yet committed are
// lost here; EndSession or SaveFileRow must come first to keep them. The lock ids and the embedded
// names describe the old connection and go with it. Calling it on a closed file does no harm,
// which Load and the destructor rely on.
void TSQLPhraseFile::Close()
{
    fOpen = false;
    fLocked.clear();
    fEmbedded.clear();
    fDb.Detach();
}

// On return fDb is attached to a database whose structure has the version this program works with.
// Failures reported by the client library become EVdkSQLLoadError, whose code tells the caller
// whether the database is too new or could not be opened for another reason. Where the failure
// comes after the attach, the connection is closed before the error is raised.
void TSQLPhraseFile::Open()
{
    using E = TCustomVdkFile::EVdkSQLLoadError;
    const QString location = fFile.SQLLocation();
    if (location.trimmed().isEmpty())
        throw E(QStringLiteral("Please, specify a valid path"), vdkbr::SQLLockFailed);
    // Needed just for a new database, where CreateSchema is given it; without a root it is empty.
    QString userName = fFile.Root() ? fFile.Root()->UserName() : QString();
    TFbAccount account;
    bool retry = false;
    for (;;) {
        // A missing prompt counts as the user giving up, so without one the loop ends here instead
        // of trying an empty account.
        if (!fPrompts.Account || !fPrompts.Account(location, retry, account))
            throw E(QStringLiteral("No database account was given for %1").arg(location), vdkbr::SQLLockFailed);
        try {
            fDb.Attach(location, account);
            break;
        } catch (const EVdkSQLError& e) {
            if (e.DatabaseMissing()) {
                // A mistyped location must not quietly become a new, empty database.
                if (!fPrompts.ConfirmCreate || !fPrompts.ConfirmCreate(location))
                    throw E(QStringLiteral("The database %1 does not exist").arg(location), vdkbr::SQLLockFailed);
                try {
                    fDb.Create(location, account, vdksql::PageSize);
                    vdksql::CreateSchema(fDb, userName);
                } catch (const EVdkSQLError& c) {
                    // Create stays connected, so a failure in CreateSchema would otherwise leave
                    // the half-made database attached.
                    fDb.Detach();
                    throw E(QStringLiteral("The database could not be created: %1").arg(c.Message()), vdkbr::SQLLockFailed);
                }
                break;
            }
            if (e.ServerUnreachable())
                throw E(QStringLiteral("The database server cannot be reached: %1").arg(e.Message()), vdkbr::SQLLockFailed);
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
        // A database created a moment ago passes through here like an old one: its stored version
        // is compared in the same way.
        version = vdksql::StoredVersion(fDb);
    } catch (const EVdkSQLError& e) {
        fDb.Detach();
        throw E(e.Message(), vdkbr::SQLLockFailed);
    }
    // The structure of a newer program is left untouched, since this code cannot know what changed
    // in it. With version 5 stored and 4 known here the open ends; with 3 stored the user is asked
    // about an upgrade.
    if (version > vdksql::SchemaVersion) {
        fDb.Detach();
        throw E(QStringLiteral("The database was made by a newer program"), vdkbr::NewerVersion);
    }
    if (version < vdksql::SchemaVersion) {
        // Other users may share the database, so its structure is not changed unasked; without a
        // prompt the answer is no.
        if (!fPrompts.ConfirmUpgrade || !fPrompts.ConfirmUpgrade(location)) {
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
}

// Turns the user, domain and workgroup names into the ids the rights tables use, and builds from
// them the condition LoadChildren puts into its tree query. It must run after Open and before
// LoadChildren. fUID is also what later saves write as the last user, and what the toolbar places
// are stored under.
void TSQLPhraseFile::ReadIdentity()
{
    TVdkRootServices* root = fFile.Root();
    const QString user = root ? root->UserName() : QString();
    const QString domain = root ? root->WorkDomain() : QString();
    const QString groups = root ? root->UserGroups() : QString();
    fUID = vdksql::NameID(fTx, TRightsKind::User, user);
    fDID = vdksql::NameID(fTx, TRightsKind::Domain, domain);
    // Load can run again on the same object, so the groups of the last time must not pile up.
    fWIDs.clear();
    for (const QString& g : groups.split(QLatin1Char(','), Qt::SkipEmptyParts))
        fWIDs.append(vdksql::NameID(fTx, TRightsKind::Workgroup, g));
    // The name "*" stands for anybody: a folder that grants it lets the user in whatever his own
    // ids are.
    const int anyUser = vdksql::NameID(fTx, TRightsKind::User, QStringLiteral("*"));
    const int anyDomain = vdksql::NameID(fTx, TRightsKind::Domain, QStringLiteral("*"));
    const int anyGroup = vdksql::NameID(fTx, TRightsKind::Workgroup, QStringLiteral("*"));
    // Ends the transaction whether or not NameID had anything to write, so the tree is read from a
    // fresh snapshot.
    fTx.Commit();
    // The ids go in as values; the condition only has their marks.
    QString groupsPart = QStringLiteral("(dataworkgroups.\"wid\" = ?)");
    // The values stand in the order of the marks: owner, any user, this user, any domain, this
    // domain, any group, then one per workgroup. A user in groups 7 and 9 gives three group marks
    // and eight values. A change to the condition's text must keep this order, because nothing
    // else ties a value to its mark.
    fPermissionValues = {fUID, anyUser, fUID, anyDomain, fDID, anyGroup};
    for (int wid : std::as_const(fWIDs)) {
        groupsPart += QStringLiteral(" OR (dataworkgroups.\"wid\" = ?)");
        fPermissionValues.append(wid);
    }
    fPermission = QStringLiteral("(\"owner\" = ?) OR (((datausers.\"uid\" = ?) OR (datausers.\"uid\" = ?)) OR "
                                 "((datadomains.\"did\" = ?) OR (datadomains.\"did\" = ?)) OR (%1))")
                      .arg(groupsPart);
}

// Starts from a closed state, so it serves for reloading as well. A refused password or a failed
// statement closes the connection again and raises; a file the user has no right to read still
// loads, but with no children.
bool TSQLPhraseFile::Load()
{
    Close();
    Open();
    // Set after Open has succeeded, so an error raised there leaves the file closed.
    fOpen = true;
    try {
        ReadIdentity();
        // The phrase file's own row has id 1. The items directly below it carry 1 as their "pid",
        // which is how LoadChildren finds them.
        fFile.SetID(1);
        const TFbRows own = fTx.Run(QStringLiteral("SELECT FIRST 1 * FROM data WHERE \"id\" = ?"), {1});
        if (!own.Empty())
            ReadDataRow(fFile, own, 0);
        LoadExtra(fFile);
        // The password is asked before anything below the file is read.
        const TFbRows pass = fTx.Run(QStringLiteral("SELECT \"password\", \"passcheck\" FROM files WHERE \"id\" = ?"), {1});
        if (!pass.Empty()) {
            // "passcheck" holds two flags in its lowest bits: 1 for asking at the start, 2 for
            // asking at opening. A stored 3 sets both and 2 just the second; SaveFileRow puts them
            // together in the same way.
            const int check = pass.Rows.first().value(1).toInt();
            fFile.CheckLoadPassword({pass.Rows.first().value(0).toString(), (check & 1) != 0, (check & 2) != 0});
        }
        if (fFile.CheckCanRead())
            LoadChildren(fFile);
        fTx.Commit();
        // Sets the time CheckNeedUpdate compares with, so that the rows just loaded do not count
        // as changes.
        MarkSeen();
    } catch (const EVdkPassError&) {
        // Nothing of a file the user could not open stays connected.
        fTx.Rollback();
        Close();
        // The password error goes on unchanged, so the caller can tell it from a database failure.
        throw;
    } catch (const EVdkSQLError& e) {
        fTx.Rollback();
        Close();
        throw TCustomVdkFile::EVdkSQLLoadError(e.Message(), vdkbr::SQLLockFailed);
    }
    return true;
}

// Fetches all rows first and then links them in memory by parent id. Rows whose parent is not in
// the tree, because it was removed for lack of rights or could not be made, are never reached and
// so drop out with it.
void TSQLPhraseFile::LoadChildren(TCustomVdkFolder& top)
{
    // The whole tree in two statements: every row the rights let the user
    // see, by parent and position, and every folder's own row. A statement per
    // folder would cost a round trip to the server each.
    const TFbRows rows = fTx.Run(
        QStringLiteral("SELECT DISTINCT %2 FROM data LEFT OUTER JOIN datausers ON data.\"pid\" = datausers.\"id\" "
                       "LEFT OUTER JOIN dataworkgroups ON data.\"pid\" = dataworkgroups.\"id\" LEFT OUTER JOIN "
                       "datadomains ON data.\"pid\" = datadomains.\"id\" WHERE (\"pid\" IS NOT NULL) AND (%1) "
                       "ORDER BY \"pid\", \"pos\"")
            .arg(fPermission, kTreeColumns),
        fPermissionValues);
    const TFbRows folders = fTx.Run(QStringLiteral("SELECT * FROM folders"));
    // With -1 the rights of all folders come at once, keyed by folder id; LoadExtra passes an id
    // for a single one.
    const QHash<int, vdksql::TStoredRights> rights = vdksql::ReadRights(fTx, -1);
    QHash<int, qsizetype> folderRow;
    const int folderId = folders.Column(QStringLiteral("id"));
    for (qsizetype r = 0; r < folders.Rows.size(); ++r)
        folderRow.insert(folders.Rows[r].value(folderId).toInt(), r);
    // Parent id to row numbers. The rows arrive sorted by "pos" within a parent and are appended
    // in that order, so the children are later added in their stored order.
    QHash<int, QList<qsizetype>> children;
    const int pidColumn = rows.Column(QStringLiteral("pid"));
    for (qsizetype r = 0; r < rows.Rows.size(); ++r)
        children[rows.Rows[r].value(pidColumn).toInt()].append(r);

    // The program lists of the few items that have them, apart: as columns of
    // the tree statement their width would shrink the batches the rows come in.
    const TFbRows apps = fTx.Run(QStringLiteral("SELECT \"id\", \"allowedapps\", \"declinedapps\" FROM data WHERE "
                                                "\"allowedapps\" IS NOT NULL OR \"declinedapps\" IS NOT NULL"));
    QHash<int, qsizetype> appsRow;
    for (qsizetype r = 0; r < apps.Rows.size(); ++r)
        appsRow.insert(apps.Rows[r].value(0).toInt(), r);

    // Each folder's rows, then its subfolders': a list of folders still to fill rather than
    // the call stack, which a deeply nested library would overflow.
    std::vector<TCustomVdkFolder*> pending{&top};
    // The folder taken last is filled first. The order among folders does not matter, since each
    // one takes its children from its own list. For rows 2 and 3 under 1 and row 4 under 2, all
    // folders, 1 gets 2 and 3; then 3 is filled, then 2 gets 4.
    while (!pending.empty()) {
        TCustomVdkFolder& folder = *pending.back();
        pending.pop_back();
        const QList<qsizetype> own = children.value(folder.ID());
        for (qsizetype r : own) {
            const int type = rows.Value(r, QStringLiteral("datatype")).toInt();
            TCustomVdkData* child = folder.Add(static_cast<TVdkDataType>(type), rows.Value(r, QStringLiteral("desc")).toString(),
                                               QString(), false);
            // A row for which the folder gives no node is passed over, and so is all below it.
            if (!child)
                continue;
            // The id must be set before the lookups below, which search by child->ID().
            child->SetID(rows.Value(r, QStringLiteral("id")).toInt());
            ReadDataRow(*child, rows, r);
            if (const auto at = appsRow.constFind(child->ID()); at != appsRow.constEnd())
                if (auto* d = dynamic_cast<TVdkData*>(child)) {
                    // Setting the lists outside a reading would count as an edit by the user.
                    TRowReading reading(fFile, *child);
                    d->SetAllowedApps(apps.Rows[*at].value(1).toString());
                    d->SetDeclinedApps(apps.Rows[*at].value(2).toString());
                }
            TCustomVdkFolder* sub = child->AsFolder();
            if (!sub)
                continue;
            if (const auto at = folderRow.constFind(sub->ID()); at != folderRow.constEnd()) {
                ReadFolderRow(*sub, folders, *at);
                sub->ExtraDataLoaded = true;
            }
            // A folder without stored rights gets an empty set, which replaces whatever the new
            // node started with.
            if (TVdkPermissions* p = sub->Permissions())
                ApplyRights(*p, rights.value(sub->ID()));
            // A folder the user may not read is left out with what it holds.
            if (!sub->CheckCanRead()) {
                // The pointer must not be used after this, hence the jump past the push below. The
                // rows under the folder stay in the children map, unused.
                folder.DeleteChild(sub);
                continue;
            }
            pending.push_back(sub);
        }
    }
}

// Takes the row from a result that holds all folders or just this one, so r is the row's number
// there and not the folder's id.
void TSQLPhraseFile::ReadFolderRow(TCustomVdkFolder& folder, const TFbRows& rows, qsizetype r)
{
    TRowReading reading(fFile, folder);
    auto v = [&](const char* column) { return rows.Value(r, QLatin1String(column)); };
    // A NULL in "popupvis" or "active" means shown and active.
    folder.SetShowInPopup(ToBool(v("popupvis"), true));
    folder.SetActive(ToBool(v("active"), true));
    folder.SetInfo(v("info").toString());
    folder.SetLeftTextAdd(v("ltextadd").toString());
    folder.SetRightTextAdd(v("rtextadd").toString());
}

// Serves both the tree query and a SELECT * of a single row, so it looks columns up by name. It
// fills what table data holds; the content of a phrase, a variable or a folder comes from the
// table of its kind through LoadExtra or ReadFolderRow.
void TSQLPhraseFile::ReadDataRow(TCustomVdkData& node, const TFbRows& rows, qsizetype r)
{
    TRowReading reading(fFile, node);
    auto v = [&](const char* column) { return rows.Value(r, QLatin1String(column)); };
    node.SetCreateDate(ToDateTime(v("createdate")));
    node.SetModDate(ToDateTime(v("moddate")));
    node.SetDescription(v("desc").toString());
    // With NULL the node keeps the color it has, and the same goes for the icon below.
    if (!v("color").isNull())
        node.SetColor(static_cast<TColor>(v("color").toInt()));
    if (!v("icon").isNull())
        node.SetIconIndex(v("icon").toInt());
    if (auto* d = dynamic_cast<TVdkData*>(&node)) {
        d->SetHotkey(static_cast<TExShortcut>(v("hk").toInt()));
        d->SetLeftAutoCharsMode(static_cast<TAutotextCharsMode>(v("leftcharsmode").toInt()));
        d->SetRightAutoCharsMode(static_cast<TAutotextCharsMode>(v("rightcharsmode").toInt()));
        // One column holds either a plain autotext or a regular expression, and "atexttype" tells
        // which: 0 is autotext, anything else an expression.
        if (v("atexttype").toInt() != 0)
            d->SetRegEx(v("atext").toString());
        else
            d->SetAutotext(v("atext").toString());
        // SaveMain stores these characters escaped, so they must be unescaped here for the round
        // trip to give back the same text.
        d->SetLeftChars(vdkdata::UnescapeChars(v("leftchars").toString()));
        d->SetRightChars(vdkdata::UnescapeChars(v("rightchars").toString()));
        d->SetAutoPaste(ToBool(v("autopaste"), true));
        d->SetReplaceAutotext(ToBool(v("replace"), true));
        d->SetRemoveExecChar(ToBool(v("removechar"), false));
        d->SetCaseSensitive(ToBool(v("casesensitive"), false));
        // The tree query leaves these two columns out, and LoadChildren sets the lists afterwards
        // from its own query. Rows read with SELECT * have them.
        if (rows.Column(QStringLiteral("allowedapps")) >= 0) {
            d->SetAllowedApps(v("allowedapps").toString());
            d->SetDeclinedApps(v("declinedapps").toString());
        }
        // A number outside the two known types is brought to the nearest one before the cast: 5
        // becomes 1, and -3 becomes 0.
        d->SetTimingType(static_cast<TTimingType>(qBound(0, v("timingtype").toInt(), 1)));
        d->SetTimingInterval(v("timinginterval").toInt());
    }
}

// Reads the node's row in table data again and overwrites the node's fields with it. False means a
// node without a row, a row that is gone, or a failure, which is logged.
bool TSQLPhraseFile::LoadMain(TCustomVdkData& node)
{
    if (node.ID() < 0)
        return false;
    try {
        // A locked row is read through the transaction that holds it, which alone sees what was
        // written there and is not committed yet.
        TFbTransaction& tx = fLocked.contains(node.ID()) ? fLockTx : fTx;
        const TFbRows rows = tx.Run(QStringLiteral("SELECT FIRST 1 * FROM data WHERE \"id\" = ?"), {node.ID()});
        // Ending the snapshot lets the next read see what others have committed since. During an
        // import the commit would split the import in two.
        if (&tx == &fTx && !fImporting)
            fTx.Commit();
        if (rows.Empty())
            return false;
        ReadDataRow(node, rows, 0);
        return true;
    } catch (const EVdkSQLError& e) {
        Log(QStringLiteral("Failed to load main SQL: %1: %2").arg(node.ID()).arg(e.Message()));
        return false;
    }
}

// Loads the part of a node that lies in the table of its kind: a phrase's texts and files, a
// variable's numbers, or a folder's settings and rights. False means nothing was read or the
// reading broke off on an error.
bool TSQLPhraseFile::LoadExtra(TCustomVdkData& node)
{
    const int id = node.ID();
    if (id < 0)
        return false;
    try {
        TFbTransaction& tx = fLocked.contains(id) ? fLockTx : fTx;
        TRowReading reading(fFile, node);
        // A kind without a table of its own has nothing further to load, which counts as success.
        const QString table = vdksql::KindTable(node.DataType());
        if (table.isEmpty())
            return true;
        const TFbRows rows = tx.Run(QStringLiteral("SELECT FIRST 1 * FROM %1 WHERE \"id\" = ?").arg(table), {id});
        if (&tx == &fTx && !fImporting)
            fTx.Commit();
        if (rows.Empty())
            return false;
        auto v = [&](const char* column) { return rows.Value(0, QLatin1String(column)); };
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(&node)) {
            phrase->SetDataStream(Unscramble(v("plain").toString()), Unscramble(v("rtf").toString()),
                                  Unscramble(v("html").toString()), nullptr, nullptr, QString(), QString());
            phrase->SetViewMode(static_cast<TPhraseViewMode>(v("viewmode").toInt()));
            // The commit above has ended fTx, so this query starts it again and needs a commit of
            // its own. When the row is locked both reads run inside fLockTx, which stays open.
            LoadEmbedded(tx, *phrase);
            if (&tx == &fTx && !fImporting)
                fTx.Commit();
        } else if (auto* variable = dynamic_cast<TVdkVariable*>(&node)) {
            variable->SetValue(v("value").toInt());
            variable->SetIncrement(v("inc").toInt());
        } else if (TCustomVdkFolder* folder = node.AsFolder()) {
            ReadFolderRow(*folder, rows, 0);
            if (TVdkPermissions* p = folder->Permissions()) {
                ApplyRights(*p, vdksql::ReadRights(tx, id).value(id));
                if (&tx == &fTx && !fImporting)
                    fTx.Commit();
            }
        }
        return true;
    } catch (const EVdkSQLError& e) {
        Log(QStringLiteral("Failed to load SQL data: %1: %2").arg(id).arg(e.Message()));
        return false;
    }
}

// Writes the names now granted and removes those dropped since the last load or save, judged by
// the Old values. It neither commits nor updates these values: the caller does so through Finish
// and RightsStored, so that after a failure the next save finds the same differences.
void TSQLPhraseFile::SaveRights(TFbTransaction& tx, TCustomVdkFolder& folder)
{
    TVdkPermissions* p = folder.Permissions();
    const int id = folder.ID();
    if (!p || id < 0)
        return;
    if (p->Owner() != p->OldOwner) {
        const int owner = vdksql::NameID(tx, TRightsKind::User, p->Owner());
        // An owner for whom no id is found is stored as NULL.
        tx.Run(QStringLiteral("UPDATE data SET \"owner\" = ? WHERE \"id\" = ?"), {owner < 0 ? QVariant() : QVariant(owner), id});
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
    // With "ann,bob" as the old readers, "bob,eve" as the new ones and "eve" as the new writer,
    // bob and eve get a row of level 1, eve is then raised to 2, and ann's row is deleted. Kept
    // names are written again too, not just the new ones.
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

// Takes the current rights as the stored ones, so the next SaveRights starts from them. It belongs
// after the write has gone through: called earlier, it would hide a failed change from the next
// try.
void TSQLPhraseFile::RightsStored(TCustomVdkFolder& folder)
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

// Tests whether the rows below a folder are free by locking them all for a moment. It gives their
// number, 0 for an empty folder, or -1 when one is held or the query fails. The locks are gone
// when it returns, so the answer tells about that moment alone.
int TSQLPhraseFile::LockChildren(int folderId, int exceptId)
{
    if (!Store() || folderId < 0)
        return -1;
    // A short transaction of its own: it sees what the others committed, and
    // its locks go as soon as the answer is known.
    TFbTransaction probe(fDb);
    // The probe does not wait, so a single held row makes the whole statement fail. A row this
    // file holds through fLockTx counts as held too, because the probe is another transaction;
    // exceptId leaves out one such row.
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

// Hands the phrase its picture and its document as bytes, while the pictures of its HTML are
// written as files into the temporary folder and passed on by name. An unusable or unwritable
// picture is logged and left out, and the rest of the phrase still loads.
void TSQLPhraseFile::LoadEmbedded(TFbTransaction& tx, TVdkPhrase& phrase)
{
    const int id = phrase.ID();
    const TFbRows rows = tx.Run(QStringLiteral("SELECT \"type\", \"filename\", \"data\" FROM embfiles WHERE \"id\" = ? ORDER BY \"fid\""), {id});
    QString graphicFile, oleFile;
    QByteArray graphic, ole;
    QStringList html;
    const QString temp = vdk::ProgramFolders().TempDataFolder;
    for (const TFbValues& row : rows.Rows) {
        const QString name = row.value(1).toString();
        const QByteArray bytes = row.value(2).toByteArray();
        switch (static_cast<vdksql::TEmbeddedKind>(row.value(0).toInt())) {
        // A phrase has one picture and one document. Should there be more rows of a kind, the one
        // with the highest "fid" counts.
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
            // A file of the same name is overwritten. A write that stops short counts as a
            // failure, so the phrase does not name a truncated picture.
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size())
                html.append(name);
            else
                Log(QStringLiteral("An embedded picture of %1 could not be written: %2").arg(id).arg(out.errorString()));
            break;
        }
        }
    }
    phrase.SetStoredEmbedded(graphicFile, graphic, oleFile, ole, html);
    // Remembers the names as the phrase holds them after taking the rows. SaveEmbedded compares
    // with these to find what was removed or replaced.
    fEmbedded.insert(id, {phrase.GraphicFile(), phrase.OLEFile(), phrase.HTMLFiles()});
}

// Deletes the rows whose names the phrase no longer uses, then stores what it holds now. It runs
// within the caller's transaction, so the files and the texts of a phrase become visible to others
// together.
void TSQLPhraseFile::SaveEmbedded(TFbTransaction& tx, TVdkPhrase& phrase)
{
    using vdksql::TEmbeddedKind;
    const int id = phrase.ID();
    // A phrase whose files were never loaded or saved here gives empty names.
    const TEmbeddedNames old = fEmbedded.value(id);
    const auto drop = [&](TEmbeddedKind kind) {
        tx.Run(QStringLiteral("DELETE FROM embfiles WHERE \"id\" = ? AND \"type\" = ?"), {id, static_cast<int>(kind)});
    };
    // When "a.png" gives way to "b.png", the picture row is deleted here and the new one stored
    // below. With an unchanged name the row stays. With no new name it is just deleted.
    if (old.Graphic != phrase.GraphicFile())
        drop(TEmbeddedKind::Picture);
    if (old.Document != phrase.OLEFile())
        drop(TEmbeddedKind::Document);
    for (const QString& name : old.HTML)
        if (!phrase.HTMLFiles().contains(name))
            tx.Run(QStringLiteral("DELETE FROM embfiles WHERE \"id\" = ? AND \"type\" = ? AND \"filename\" = ?"),
                   {id, static_cast<int>(TEmbeddedKind::HTMLImage), name});
    // Without bytes nothing is stored, so a picture whose name is unchanged but whose data is not
    // in memory keeps its row.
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

// The return value tells whether the database could be asked, and found whether this user has a
// place stored. A user who never moved the toolbar gets true with found false, and place stays as
// it was.
bool TSQLPhraseFile::LoadFloat(TCustomVdkData& folder, bool& found, TFloatPlace& place, QString& message)
{
    found = false;
    if (!Store() || folder.ID() < 0 || fUID < 0) {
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
        // Columns that are NULL take the default one by one, so a row with a position but no size
        // still gives its position.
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

// Looks for the user's row first, then updates it or inserts one. Both statements run in one
// transaction, which Finish ends afterwards.
bool TSQLPhraseFile::StoreFloat(TCustomVdkData& folder, const TFloatPlace& place, QString& message)
{
    if (!Store() || folder.ID() < 0 || fUID < 0) {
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

// Deleting a place that was never stored succeeds as well, since the statement then matches no
// row.
bool TSQLPhraseFile::DeleteFloat(TCustomVdkData& folder, QString& message)
{
    if (!Store() || folder.ID() < 0 || fUID < 0) {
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

// A row locked for editing belongs to fLockTx, and a write to it through fTx would fail at once on
// the file's own lock. Statements that change an existing item's row therefore have to take their
// transaction from here.
TFbTransaction& TSQLPhraseFile::WriteTx(TCustomVdkData& node)
{
    return fLocked.contains(node.ID()) ? fLockTx : fTx;
}

// Commits ordinary work at once. Work in fLockTx stays uncommitted, because a commit would give up
// the locks of all rows being edited; it is committed by SaveFileRow, by EndSession, or when the
// last lock goes.
void TSQLPhraseFile::Finish(TFbTransaction& tx)
{
    if (&tx == &fTx && !fImporting)
        fTx.Commit();
}

// Leaves the lock transaction open, because a rollback would throw away the other edited rows'
// changes and locks as well. During an import the rows written so far stay in fTx for the same
// reason.
void TSQLPhraseFile::Fail(TFbTransaction& tx, const QString& what, const EVdkException& e)
{
    // The node keeps its mark: the change is not taken as stored.
    if (&tx == &fTx && !fImporting)
        fTx.Rollback();
    Log(what + QStringLiteral(": ") + e.Message());
}

// Writes the node's row in table data. The row must exist already, made by InsertRow, since an
// UPDATE on a missing id changes nothing.
bool TSQLPhraseFile::SaveMain(TCustomVdkData& node)
{
    const int id = node.ID();
    if (id < 0 || !Store())
        return false;
    TFbTransaction& tx = WriteTx(node);
    try {
        TCustomVdkData* parent = node.IsPhraseFile() ? nullptr : node.ParentData();
        // The phrase file itself has no parent, so its "pid" is NULL; the tree query leaves such
        // rows out.
        const int pid = parent ? parent->ID() : -1;
        // The values must follow the order of the column text: six for any node, fifteen more for
        // an item with a hotkey and autotext, and the id last. That makes 7 or 22 values, and a
        // new column needs its mark and its value at the same place.
        TFbValues values{fUID < 0 ? QVariant() : QVariant(fUID), pid < 0 ? QVariant() : QVariant(pid), node.Position,
                         static_cast<qint32>(node.Color()), node.IconIndex() < 0 ? QVariant() : QVariant(node.IconIndex()),
                         OrNull(node.Description())};
        QString columns = QStringLiteral("\"lastmoduser\" = ?, \"pid\" = ?, \"pos\" = ?, \"color\" = ?, \"icon\" = ?, \"desc\" = ?");
        if (auto* d = dynamic_cast<TVdkData*>(&node)) {
            const bool regex = d->IsRegEx();
            columns += QStringLiteral(", \"hk\" = ?, \"atext\" = ?, \"atexttype\" = ?, \"leftchars\" = ?, \"rightchars\" = ?, "
                                      "\"leftcharsmode\" = ?, \"rightcharsmode\" = ?, \"autopaste\" = ?, \"replace\" = ?, "
                                      "\"removechar\" = ?, \"casesensitive\" = ?, \"timingtype\" = ?, \"timinginterval\" = ?, "
                                      "\"allowedapps\" = ?, \"declinedapps\" = ?");
            // With the program lists switched off both columns become NULL, and the list query of
            // LoadChildren then passes the item over.
            const bool apps = d->StoredAppsEnabled();
            values << static_cast<int>(d->Hotkey()) << OrNull(regex ? d->RegEx() : d->Autotext()) << (regex ? 1 : 0)
                   << OrNull(vdkdata::EscapeChars(d->LeftChars())) << OrNull(vdkdata::EscapeChars(d->RightChars()))
                   << static_cast<int>(d->LeftAutoCharsMode()) << static_cast<int>(d->RightAutoCharsMode())
                   << Bool(d->AutoPaste()) << Bool(d->ReplaceAutotext()) << Bool(d->RemoveExecChar())
                   << Bool(d->CaseSensitive()) << static_cast<int>(d->TimingType()) << d->StoredTimingInterval()
                   << (apps ? OrNull(d->AllowedApps()) : QVariant()) << (apps ? OrNull(d->DeclinedApps()) : QVariant());
        }
        values << id;
        tx.Run(QStringLiteral("UPDATE data SET %1 WHERE \"id\" = ?").arg(columns), values);
        // The UPDATE does not set "moddate", so the value is read back from the row within the
        // same transaction. The node then holds the server's time and not this computer's.
        const QVariant mod = tx.Scalar(QStringLiteral("SELECT \"moddate\" FROM data WHERE \"id\" = ?"), {id});
        Finish(tx);
        node.SetModDate(ToDateTime(mod));
        return true;
    } catch (const EVdkException& e) {
        Fail(tx, QStringLiteral("Failed to save main SQL for data: %1").arg(id), e);
        return false;
    }
}

// The counterpart of LoadExtra: writes the content in the table of the node's kind. Table data is
// SaveMain's part, so a full save of a node needs both.
bool TSQLPhraseFile::SaveExtra(TCustomVdkData& node)
{
    const int id = node.ID();
    if (id < 0 || !Store())
        return false;
    // Nothing changed, so nothing is written, and the caller sees a success.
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
            tx.Run(QStringLiteral("UPDATE folders SET \"popupvis\" = ?, \"active\" = ?, \"info\" = ?, \"ltextadd\" = ?, "
                                  "\"rtextadd\" = ? WHERE \"id\" = ?"),
                   {Bool(folder->StoredShowInPopup()), Bool(folder->Active()), folder->Info(),
                    OrNull(folder->LeftTextAdd()), OrNull(folder->RightTextAdd()), id});
            SaveRights(tx, *folder);
        }
        Finish(tx);
        if (TCustomVdkFolder* folder = node.AsFolder())
            RightsStored(*folder);
        // From now on these are the stored names. Set before the write succeeded, they would keep
        // a later save from deleting the old rows.
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(&node))
            fEmbedded.insert(id, {phrase->GraphicFile(), phrase->OLEFile(), phrase->HTMLFiles()});
        return true;
    } catch (const EVdkException& e) {
        Fail(tx, QStringLiteral("Failed to save SQL for data: %1").arg(id), e);
        return false;
    }
}

// Saves the phrase file's own settings and rights, then commits what was written under row locks.
// The two commits are separate: if the second fails, the first still stands, and the message tells
// of the second.
bool TSQLPhraseFile::SaveFileRow(QString& message)
{
    if (!Store()) {
        message = QStringLiteral("The database is not connected");
        return false;
    }
    TFbTransaction& tx = fTx;
    try {
        tx.Run(QStringLiteral("UPDATE files SET \"popupvis\" = ?, \"active\" = ?, \"password\" = ?, \"passcheck\" = ?, "
                              "\"sqlpath\" = ?, \"filetype\" = ?, \"doudp\" = ?, \"info\" = ?, \"ltextadd\" = ?, "
                              "\"rtextadd\" = ? WHERE \"id\" = 1"),
               {Bool(fFile.StoredShowInPopup()), Bool(fFile.Active()), OrNull(fFile.EncryptedPassword()),
                (fFile.CheckPwdOnStart() ? 1 : 0) | (fFile.CheckPwdOnOpen() ? 2 : 0), OrNull(fFile.SQLLocation()),
                vdkft::SQL, Bool(fFile.DoUDP()), fFile.Info(), OrNull(fFile.LeftTextAdd()), OrNull(fFile.RightTextAdd())});
        SaveRights(tx, fFile);
        Finish(tx);
        RightsStored(fFile);
    } catch (const EVdkException& e) {
        Fail(tx, QStringLiteral("Failed to save sql for file: 1"), e);
        message = e.Message();
        return false;
    }
    // What was written under row locks is committed too, and the rows are
    // taken again: the user goes on editing them.
    if (!fLockTx.Active())
        return true;
    // The ids are copied first, because fLocked is emptied before the rows are locked anew.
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
            // The first of these statements starts fLockTx again. Between the commit and this
            // point another user may have taken or deleted a row; it then stays out of fLocked,
            // and WriteTx sends later writes to it through fTx.
            if (!fLockTx.Run(QStringLiteral("SELECT \"moddate\" FROM data WHERE \"id\" = ? WITH LOCK"), {id}).Empty())
                fLocked.insert(id);
        } catch (const EVdkSQLError& e) {
            Log(QStringLiteral("Row %1 could not be locked again: %2").arg(id).arg(e.Message()));
        }
    }
    return true;
}

// Makes the row of a new node and gives its id, or -1 on failure. The id is not set on the node
// here; that is left to the caller.
int TSQLPhraseFile::InsertRow(TCustomVdkData& node)
{
    if (!Store())
        return -1;
    TCustomVdkFolder* parent = node.ParentData();
    const int pid = parent ? parent->ID() : -1;
    try {
        const int id = vdksql::InsertDataRow(fTx, node.Description(), fUID, pid, node.Position, node.DataType());
        Finish(fTx);
        return id;
    } catch (const EVdkException& e) {
        Fail(fTx, QStringLiteral("Failed to insert data"), e);
        return -1;
    }
}

// A node that never got a row has nothing to delete, which counts as success even without a
// connection.
bool TSQLPhraseFile::DeleteRow(TCustomVdkData& node, QString& message)
{
    const int id = node.ID();
    if (id < 0)
        return true;
    if (!Store()) {
        message = QStringLiteral("The database is not connected");
        return false;
    }
    TFbTransaction& tx = WriteTx(node);
    try {
        tx.Run(QStringLiteral("DELETE FROM data WHERE \"id\" = ?"), {id});
        if (&tx == &fLockTx) {
            // The deleted row needs no lock any more. If other rows are still locked, the deletion
            // waits in fLockTx for their commit; if this was the last one, it is committed now.
            fLocked.remove(id);
            if (fLocked.isEmpty())
                fLockTx.Commit();
        } else {
            Finish(tx);
        }
        return true;
    } catch (const EVdkException& e) {
        message = e.Message();
        Fail(tx, QStringLiteral("Failed to delete data: %1").arg(id), e);
        return false;
    }
}

// Takes the row for editing until UnlockRow or EndSession. Busy means another transaction holds
// it, Removed that there is no such row. modDate is set when the lock is newly taken, so that the
// caller can see whether the node is out of date; for a row already held it is left as it was.
TRowLockResult TSQLPhraseFile::LockRow(TCustomVdkData& node, TDateTime& modDate, QString& message)
{
    const int id = node.ID();
    if (!Store()) {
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
        modDate = ToDateTime(rows.Rows.first().first());
        return TRowLockResult::Locked;
    } catch (const EVdkSQLError& e) {
        // A failed lock leaves the rows held earlier as they are. With none held the transaction
        // has no further use and is ended.
        message = e.Message();
        if (fLocked.isEmpty())
            fLockTx.Rollback();
        return e.LockConflict() ? TRowLockResult::Busy : TRowLockResult::Error;
    }
}

// Rows are not freed singly: they share one transaction, which ends with the last of them. After
// unlocking one of two rows the database still holds both, and its changes remain uncommitted
// until the second is unlocked too.
bool TSQLPhraseFile::UnlockRow(TCustomVdkData& node)
{
    fLocked.remove(node.ID());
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

// Writes the position of the children that have a row. Locked children are written through
// fLockTx, so their new position becomes visible to others with the commit of the locks, while the
// rest is committed here together.
bool TSQLPhraseFile::SavePositions(TCustomVdkData& folderNode, QString& message)
{
    TCustomVdkFolder* folder = folderNode.AsFolder();
    if (!folder || !Store())
        return false;
    try {
        for (int i = 0; i < folder->Count(); ++i) {
            TCustomVdkData* child = folder->Child(i);
            if (child->ID() >= 0)
                WriteTx(*child).Run(QStringLiteral("UPDATE data SET \"pos\" = ? WHERE \"id\" = ?"), {child->Position, child->ID()});
        }
        Finish(fTx);
        return true;
    } catch (const EVdkException& e) {
        message = e.Message();
        Fail(fTx, QStringLiteral("Failed to save the order of the children"), e);
        return false;
    }
}

// Adds on the server and returns what the row then holds: a stored 5 with an increment of 2 gives
// 7, whatever this node showed before. When another transaction is changing the row, the statement
// fails at once and the result is false.
bool TSQLPhraseFile::IncrementCounter(TCustomVdkData& node, qint32 increment, qint32& newValue)
{
    if (!Store() || node.ID() < 0)
        return false;
    TFbTransaction& tx = WriteTx(node);
    try {
        // One statement: two users stepping one counter never get one number.
        const QVariant v = tx.Scalar(QStringLiteral("UPDATE vars SET \"value\" = \"value\" + ? WHERE \"id\" = ? RETURNING \"value\""),
                                     {increment, node.ID()});
        Finish(tx);
        // No value came back, so newValue is left alone.
        if (v.isNull())
            return false;
        newValue = v.toInt();
        return true;
    } catch (const EVdkException& e) {
        Fail(tx, QStringLiteral("Failed to step the counter %1").arg(node.ID()), e);
        return false;
    }
}

// Tells whether somebody else has changed or added a row since MarkSeen last took the time. Rows
// last written under this user's own id do not count. Before the first MarkSeen there is no time
// to compare with, and the answer is false.
bool TSQLPhraseFile::CheckNeedUpdate()
{
    if (!Store() || !fLastChanged.isValid())
        return false;
    // A transaction of its own: a snapshot taken earlier would not see the others.
    TFbTransaction poll(fDb);
    try {
        const TFbRows rows = poll.Run(QStringLiteral("SELECT FIRST 1 1 FROM data WHERE (\"lastmoduser\" <> ?) AND "
                                                     "((\"moddate\" > ?) OR (\"createdate\" > ?))"),
                                      {fUID, fLastChanged, fLastChanged});
        poll.Commit();
        return !rows.Empty();
    } catch (const EVdkSQLError& e) {
        Log(QStringLiteral("CheckNeedUpdateSQL failed: ") + e.Message());
        return false;
    }
}

// If the time cannot be read, the earlier one stays, and changes since then are still reported.
void TSQLPhraseFile::MarkSeen()
{
    if (!fDb.Connected())
        return;
    // The server's clock, the one "moddate" is written with.
    TFbTransaction now(fDb);
    try {
        fLastChanged = now.Scalar(QStringLiteral("SELECT CURRENT_TIMESTAMP FROM rdb$database")).toDateTime();
        now.Commit();
    } catch (const EVdkSQLError& e) {
        Log(QStringLiteral("Reading the server's time failed: ") + e.Message());
    }
}

// Commits both transactions and so gives up all row locks. A running import keeps fTx, since
// StopImport has to commit it.
void TSQLPhraseFile::EndSession()
{
    try {
        if (!fImporting)
            fTx.Commit();
        fLocked.clear();
        fLockTx.Commit();
    } catch (const EVdkSQLError& e) {
        Log(QStringLiteral("Failed to end the edit session: ") + e.Message());
    }
}

// From here on Finish, Fail and the load methods leave fTx open, so the many inserts and updates
// of an import cost one commit instead of one each.
void TSQLPhraseFile::StartImport()
{
    fImporting = true;
}

// The flag goes first, so even after a failed commit the next operations end fTx themselves again.
bool TSQLPhraseFile::StopImport(QString& message)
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

// Uses the location and account of the open connection, so the user is not asked again.
bool TSQLPhraseFile::Backup(const QString& backupPath, QString& message)
{
    if (!fDb.Connected()) {
        message = QStringLiteral("The database is not connected");
        return false;
    }
    try {
        FbBackupDatabase(fDb.Location(), fDb.Account(), backupPath);
        return true;
    } catch (const EVdkSQLError& e) {
        message = e.Message();
        return false;
    }
}

// Replaces the database by a backup and connects again. It does not read the tree, so after
// success the caller has to load the file to see the restored content.
bool TSQLPhraseFile::Restore(const QString& backupPath, QString& message)
{
    // Copies, taken before Close: the service call and the new connection need them once the old
    // one is gone.
    const QString location = fDb.Location();
    const TFbAccount account = fDb.Account();
    if (location.isEmpty()) {
        message = QStringLiteral("The database is not connected");
        return false;
    }
    // The restore writes the database anew, so this program's own connection must not be in its
    // way. Uncommitted edits are dropped with it.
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
            // A backup may come from an older program. Its structure is brought up to date here
            // without asking, unlike in Open.
            if (version < vdksql::SchemaVersion)
                vdksql::UpgradeSchema(fDb, version);
        }
        fOpen = true;
    } catch (const EVdkSQLError& e) {
        // After a failed restore its message is kept, because it names the first cause; a failure
        // to connect is reported just when the restore itself went well.
        if (ok)
            message = e.Message();
        ok = false;
    }
    return ok;
}

TSQLFileBackendMaker SQLPhraseFileMaker(TSQLFilePrompts prompts)
{
    // The prompts are captured by value, so the maker can be called long after this function has
    // returned, and each backend gets its own copy.
    return [prompts](TCustomVdkFile& file) -> std::unique_ptr<TSQLFileBackend> {
        return std::make_unique<TSQLPhraseFile>(file, prompts);
    };
}
