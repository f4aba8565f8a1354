/*
 * Creates and upgrades a Firebird database holding a tree of nodes, and reads and writes its rows.
 * A node is a row of data plus, for known type codes, a row of the same id in a kind table; rights
 * rows link nodes to the ids of names. CreateSchema works through the constant lists, then makes
 * the first rows with the same NameID and InsertDataRow that serve later inserts. The row routines
 * run in the caller's transaction and don't commit, so their changes stand or fall together; the
 * schema routines commit their own.
 */
#include "storage/sql/SQLSchema.h"

namespace vdksql {

namespace {

// Table names are unquoted, so Firebird folds them to upper case, while the quoted column names
// keep their lower case and need quotes in statements. A table added here also needs an entry in
// kGrantTables, or other accounts can't use it.
const char* const kTables[] = {
    "CREATE TABLE data (\"id\" Integer NOT NULL, \"pid\" Integer DEFAULT NULL, \"owner\" Integer DEFAULT NULL, "
    "\"lastmoduser\" Integer DEFAULT NULL, \"color\" Integer DEFAULT 0, \"icon\" Integer DEFAULT NULL, "
    "\"createdate\" TIMESTAMP, \"moddate\" TIMESTAMP, \"pos\" Integer DEFAULT 0, \"datatype\" Smallint DEFAULT 4, "
    "\"desc\" VARCHAR(127), \"hk\" Integer DEFAULT 0, \"atext\" VARCHAR(127), \"atexttype\" Smallint DEFAULT 0, "
    "\"leftchars\" VARCHAR(64), \"rightchars\" VARCHAR(64), \"leftcharsmode\" Smallint DEFAULT 2, "
    "\"rightcharsmode\" Smallint DEFAULT 2, \"autopaste\" Smallint DEFAULT -1, \"replace\" Smallint DEFAULT -1, "
    "\"removechar\" Smallint DEFAULT 0, \"casesensitive\" Smallint DEFAULT 0, \"allowedapps\" VARCHAR(512), "
    "\"declinedapps\" VARCHAR(512), \"timingtype\" Smallint DEFAULT 0, \"timinginterval\" Smallint DEFAULT 0, "
    "PRIMARY KEY (\"id\"))",
    "CREATE TABLE folders (\"id\" Integer, \"popupvis\" Smallint DEFAULT -1, \"active\" Smallint DEFAULT -1, "
    "\"info\" BLOB SUB_TYPE TEXT, \"ltextadd\" VARCHAR(127), \"rtextadd\" VARCHAR(127))",
    "CREATE TABLE files (\"id\" Integer, \"popupvis\" Smallint DEFAULT -1, \"active\" Smallint DEFAULT -1, "
    "\"info\" BLOB SUB_TYPE TEXT, \"ltextadd\" VARCHAR(127), \"rtextadd\" VARCHAR(127), \"password\" VARCHAR(127), "
    "\"passcheck\" Integer DEFAULT 0, \"localpath\" VARCHAR(127), \"networkpath\" VARCHAR(127), "
    "\"urlpath\" VARCHAR(127), \"ftppath\" VARCHAR(127), \"sqlpath\" VARCHAR(127), \"filetype\" Smallint DEFAULT 0, "
    "\"doudp\" Smallint DEFAULT -1)",
    "CREATE TABLE phrases (\"id\" Integer, \"plain\" BLOB SUB_TYPE TEXT, \"rtf\" BLOB SUB_TYPE TEXT, "
    "\"html\" BLOB SUB_TYPE TEXT, \"viewmode\" Smallint DEFAULT 0)",
    "CREATE TABLE vars (\"id\" Integer, \"value\" Integer DEFAULT 0, \"inc\" Integer DEFAULT 1)",
    "CREATE TABLE embfiles (\"fid\" Integer NOT NULL, \"id\" Integer, \"type\" Smallint DEFAULT 0, "
    "\"data\" BLOB SUB_TYPE BINARY, \"filename\" VARCHAR(127) NOT NULL, PRIMARY KEY (\"fid\"))",
    "CREATE TABLE floats (\"id\" Integer, \"uid\" Integer, \"x\" Integer DEFAULT 0, \"y\" Integer DEFAULT 0, "
    "\"width\" Integer DEFAULT 96, \"height\" Integer DEFAULT 20)",
    "CREATE TABLE users (\"uid\" Integer NOT NULL, \"value\" VARCHAR(127), PRIMARY KEY (\"uid\"))",
    "CREATE TABLE workgroups (\"wid\" Integer NOT NULL, \"value\" VARCHAR(127), PRIMARY KEY (\"wid\"))",
    "CREATE TABLE domains (\"did\" Integer NOT NULL, \"value\" VARCHAR(127), PRIMARY KEY (\"did\"))",
    "CREATE TABLE datausers (\"id\" Integer, \"uid\" Integer, \"rights\" Smallint)",
    "CREATE TABLE dataworkgroups (\"id\" Integer, \"wid\" Integer, \"rights\" Smallint)",
    "CREATE TABLE datadomains (\"id\" Integer, \"did\" Integer, \"rights\" Smallint)",
    "CREATE TABLE options (\"oid\" Integer NOT NULL, \"version\" Integer, PRIMARY KEY (\"oid\"))",
};

const char* const kIndexes[] = {
    "CREATE INDEX IDX_DESC ON data (\"desc\")",
    "CREATE INDEX IDX_FILENAME ON embfiles (\"filename\")",
    "CREATE INDEX IDX_UVALUE ON users (\"value\")",
    "CREATE INDEX IDX_WVALUE ON workgroups (\"value\")",
    "CREATE INDEX IDX_DVALUE ON domains (\"value\")",
};

// Builds one ALTER TABLE statement. The FK_OWNERREF call below gives: ALTER TABLE data ADD
// CONSTRAINT FK_OWNERREF FOREIGN KEY ("owner") REFERENCES users ("uid") ON UPDATE CASCADE ON
// DELETE SET NULL.
QString ForeignKey(const char* name, const char* table, const char* column, const char* refTable,
                   const char* refColumn, const char* onDelete)
{
    return QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 FOREIGN KEY (\"%3\") REFERENCES %4 (\"%5\") "
                          "ON UPDATE CASCADE ON DELETE %6")
        .arg(QLatin1String(table), QLatin1String(name), QLatin1String(column), QLatin1String(refTable),
             QLatin1String(refColumn), QLatin1String(onDelete));
}

QStringList ForeignKeys()
{
    QStringList keys;
    // Deleting a node takes its whole subtree along, since the key on pid cascades from parent to
    // child. Deleting a user keeps the nodes they own and just empties the owner.
    keys << ForeignKey("FK_PIDREF", "data", "pid", "data", "id", "CASCADE")
         << ForeignKey("FK_OWNERREF", "data", "owner", "users", "uid", "SET NULL");
    // Pairs of constraint and table whose "id" column points at the id in data: these rows vanish
    // with their node, so deleting the data row is enough.
    const char* const kinds[][2] = {{"FK_FOLIDREF", "folders"},     {"FK_FILIDREF", "files"},
                                    {"FK_PHIDREF", "phrases"},      {"FK_VIDREF", "vars"},
                                    {"FK_EMBIDREF", "embfiles"},    {"FK_FLOATSIDREF", "floats"},
                                    {"FK_DUIDREF", "datausers"},    {"FK_DWIDREF", "dataworkgroups"},
                                    {"FK_DDIDREF", "datadomains"}};
    for (const auto& k : kinds)
        keys << ForeignKey(k[0], k[1], "id", "data", "id", "CASCADE");
    keys << ForeignKey("FK_FLOATSUIDREF", "floats", "uid", "users", "uid", "CASCADE")
         << ForeignKey("FK_DUUIDREF", "datausers", "uid", "users", "uid", "CASCADE")
         << ForeignKey("FK_DWWIDREF", "dataworkgroups", "wid", "workgroups", "wid", "CASCADE")
         << ForeignKey("FK_DDDIDREF", "datadomains", "did", "domains", "did", "CASCADE");
    return keys;
}

const char* const kGenerators[] = {"gen_iid", "gen_fid", "gen_uid", "gen_wid", "gen_did"};

// A BEFORE trigger can still assign to NEW, so a moddate sent by a client is overwritten on insert
// and update. The IF covers just the createdate assignment. Changing a row of another table, such
// as phrases, doesn't touch these dates.
const char* const kTrigger =
    "CREATE TRIGGER DATA_SETDATES FOR DATA ACTIVE BEFORE UPDATE OR INSERT POSITION 0 AS BEGIN IF (INSERTING) THEN  "
    "NEW.\"createdate\" = CURRENT_TIMESTAMP; NEW.\"moddate\" = CURRENT_TIMESTAMP; END";

const char* const kGrantTables[] = {"DATA",     "FOLDERS",    "FILES",          "PHRASES",     "VARS",
                                    "EMBFILES", "FLOATS",     "USERS",          "WORKGROUPS",  "DOMAINS",
                                    "DATAUSERS", "DATAWORKGROUPS", "DATADOMAINS", "OPTIONS"};

// Steps the generator by 1 and returns the new value; rdb$database serves as a table of exactly
// one row. Generators work outside transactions, so two clients can't draw the same number, and a
// rollback leaves a gap.
int NextValue(TFbTransaction& tx, const char* generator)
{
    return tx.Scalar(QStringLiteral("SELECT gen_id(%1, 1) from rdb$database").arg(QLatin1String(generator))).toInt();
}

// Table holds the rights rows, Names the name rows, and Column is the id column both share, so it
// serves joins as well as filters.
struct TRightsTable {
    const char* Table;
    const char* Column;
    const char* Names;
    const char* Generator;
};

TRightsTable RightsTable(TRightsKind kind)
{
    switch (kind) {
    case TRightsKind::Workgroup: return {"dataworkgroups", "wid", "workgroups", "gen_wid"};
    case TRightsKind::Domain: return {"datadomains", "did", "domains", "gen_did"};
    case TRightsKind::User: break;
    }
    return {"datausers", "uid", "users", "gen_uid"};
}

} // namespace

// The result goes into SQL text as a table name, which can't be a bound parameter, so it must stay
// one of these literals. Codes 6 and 7 share tables with 3 and 4.
QString KindTable(int dataType)
{
    switch (dataType) {
    case 1:
    case 2: return QStringLiteral("files");
    case 3:
    case 6: return QStringLiteral("folders");
    case 4:
    case 7: return QStringLiteral("phrases");
    case 5: return QStringLiteral("vars");
    default: return {};
    }
}

void CreateSchema(TFbConnection& db, const QString& userName)
{
    TFbTransaction tx(db);
    // Firebird carries out schema changes at commit, so a group has to be committed before the
    // next can build on it. The transaction object is used again after the commit.
    auto group = [&](const QStringList& statements) {
        for (const QString& s : statements)
            tx.Execute(s);
        tx.Commit();
    };
    QStringList tables, indexes, generators, grants;
    for (const char* t : kTables)
        tables << QLatin1String(t);
    for (const char* i : kIndexes)
        indexes << QLatin1String(i);
    for (const char* g : kGenerators)
        generators << QStringLiteral("CREATE GENERATOR %1").arg(QLatin1String(g));
    for (const char* t : kGrantTables)
        grants << QStringLiteral("GRANT ALL ON %1 TO PUBLIC").arg(QLatin1String(t));
    // The members' own accounts add rows too, and a generator is the
    // creator's alone unless it is shared.
    for (const char* g : kGenerators)
        grants << QStringLiteral("GRANT USAGE ON GENERATOR %1 TO PUBLIC").arg(QLatin1String(g));
    // Tables come before what refers to them: indexes, foreign keys, the trigger and the grants.
    // Generators must exist before the usage grants name them.
    group(tables);
    group(indexes);
    group(ForeignKeys());
    group(generators);
    group({QLatin1String(kTrigger)});
    group(grants);
    tx.Run(QStringLiteral("INSERT INTO options (\"oid\", \"version\") VALUES (1, ?)"), {SchemaVersion});
    // In the new database an ordinary user name gets uid 1 and the node id 1 with a NULL pid;
    // InsertDataRow then adds the name "*" as uid 2 with rights 2 on it. An empty user name gives
    // -1, which leaves the owner NULL.
    const int owner = NameID(tx, TRightsKind::User, userName);
    const int id = InsertDataRow(tx, QString(), owner, -1, 0, 2);
    tx.Run(QStringLiteral("UPDATE files SET \"filetype\" = 4 WHERE \"id\" = ?"), {id});
    tx.Commit();
}

void ShareGenerators(TFbConnection& db)
{
    QStringList names;
    // The system tables hold the folded names, so gen_iid has to be searched as 'GEN_IID'.
    for (const char* g : kGenerators)
        names << QStringLiteral("'%1'").arg(QString::fromLatin1(g).toUpper());
    TFbTransaction tx(db);
    // Picks the generators that the current account owns and on which PUBLIC has no usage right
    // ('G'), so a second call finds nothing left to grant. System names are padded with blanks,
    // hence TRIM.
    const TFbRows unshared =
        tx.Run(QStringLiteral("SELECT TRIM(g.RDB$GENERATOR_NAME) FROM RDB$GENERATORS g WHERE g.RDB$GENERATOR_NAME IN (%1) "
                              "AND TRIM(g.RDB$OWNER_NAME) = CURRENT_USER AND NOT EXISTS (SELECT 1 FROM RDB$USER_PRIVILEGES p "
                              "WHERE p.RDB$RELATION_NAME = g.RDB$GENERATOR_NAME AND TRIM(p.RDB$USER) = 'PUBLIC' "
                              "AND p.RDB$PRIVILEGE = 'G')")
                   .arg(names.join(QLatin1Char(','))));
    for (const TFbValues& row : unshared.Rows)
        tx.Execute(QStringLiteral("GRANT USAGE ON GENERATOR %1 TO PUBLIC").arg(row.value(0).toString()));
    tx.Commit();
}

int StoredVersion(TFbConnection& db)
{
    TFbTransaction tx(db);
    const QVariant v = tx.Scalar(QStringLiteral("SELECT \"version\" FROM options"));
    tx.Commit();
    // Without a stored value the database counts as current, so a comparison with SchemaVersion
    // shows nothing to upgrade.
    return v.isNull() ? SchemaVersion : v.toInt();
}

void UpgradeSchema(TFbConnection& db, int from)
{
    TFbTransaction tx(db);
    // From 9000120 the column and its key are added; from 9000121 the step is skipped, which
    // matters because adding a column twice fails.
    if (from < LastModUserVersion) {
        tx.Execute(QStringLiteral("ALTER TABLE data ADD \"lastmoduser\" Integer DEFAULT NULL"));
        // The key refers to the new column, so the column is committed first.
        tx.Commit();
        tx.Execute(ForeignKey("FK_LASTMODREF", "data", "lastmoduser", "users", "uid", "SET NULL"));
        tx.Commit();
    }
    // Written once the schema steps are committed, so the stored version isn't raised ahead of
    // them.
    tx.Run(QStringLiteral("UPDATE options SET \"version\" = ?"), {SchemaVersion});
    tx.Commit();
}

int InsertDataRow(TFbTransaction& tx, const QString& desc, int owner, int pid, int pos, int dataType)
{
    const int id = NextValue(tx, "gen_iid");
    const QVariant ownerValue = owner < 0 ? QVariant() : QVariant(owner);
    // This row goes first, because the kind and rights rows have foreign keys to its id. The owner
    // is entered as last modifier as well.
    tx.Run(QStringLiteral("INSERT INTO data (\"id\", \"pid\", \"owner\", \"lastmoduser\", \"datatype\", \"pos\", \"desc\") "
                          "VALUES (?, ?, ?, ?, ?, ?, ?)"),
           {id, pid < 0 ? QVariant() : QVariant(pid), ownerValue, ownerValue, dataType, pos,
            desc.isEmpty() ? QVariant() : QVariant(desc)});
    const QString kind = KindTable(dataType);
    if (!kind.isEmpty())
        tx.Run(QStringLiteral("INSERT INTO %1 (\"id\") VALUES (?)").arg(kind), {id});
    // Types 1 to 3 start with rights 2 for the name "*", which ReadRights lists as reader and
    // writer; a phrase of type 4 gets no rights row.
    if (dataType >= 1 && dataType <= 3)
        SetRightsRow(tx, TRightsKind::User, NameID(tx, TRightsKind::User, QStringLiteral("*")), id, 2);
    return id;
}

// Looks the name up and inserts it if missing. The -1 for an empty name is what InsertDataRow
// turns into NULL and the rights routines ignore, so callers can pass it on unchecked.
int NameID(TFbTransaction& tx, TRightsKind kind, const QString& name)
{
    if (name.isEmpty())
        return -1;
    const TRightsTable t = RightsTable(kind);
    const QVariant found = tx.Scalar(QStringLiteral("SELECT \"%1\" FROM %2 WHERE \"value\" = ?")
                                         .arg(QLatin1String(t.Column), QLatin1String(t.Names)),
                                     {name});
    if (!found.isNull())
        return found.toInt();
    const int id = NextValue(tx, t.Generator);
    tx.Run(QStringLiteral("INSERT INTO %1 (\"%2\", \"value\") VALUES (?, ?)").arg(QLatin1String(t.Names), QLatin1String(t.Column)),
           {id, name});
    return id;
}

// Rights of 0 or less delete the row; otherwise a look-up decides between INSERT and UPDATE. The
// rights tables have no primary key, so it's this look-up that avoids a second row for the same
// name and node.
void SetRightsRow(TFbTransaction& tx, TRightsKind kind, int nameId, int nodeId, int rights)
{
    if (nodeId < 0 || nameId < 0)
        return;
    const TRightsTable t = RightsTable(kind);
    const QString table = QLatin1String(t.Table), column = QLatin1String(t.Column);
    if (rights <= 0) {
        tx.Run(QStringLiteral("DELETE FROM %1 WHERE \"%2\" = ? AND \"id\" = ?").arg(table, column), {nameId, nodeId});
        return;
    }
    const TFbRows rows =
        tx.Run(QStringLiteral("SELECT FIRST 1 * FROM %1 WHERE \"%2\" = ? AND \"id\" = ?").arg(table, column), {nameId, nodeId});
    if (rows.Empty())
        tx.Run(QStringLiteral("INSERT INTO %1 (\"%2\", \"id\", \"rights\") VALUES (?, ?, ?)").arg(table, column),
               {nameId, nodeId, rights});
    else
        tx.Run(QStringLiteral("UPDATE %1 SET \"rights\" = ? WHERE \"%2\" = ? AND \"id\" = ?").arg(table, column),
               {rights, nameId, nodeId});
}

int StoreEmbeddedFile(TFbTransaction& tx, int nodeId, TEmbeddedKind kind, const QString& fileName,
                      const QByteArray& bytes, bool update)
{
    const QVariant found =
        tx.Scalar(QStringLiteral("SELECT \"fid\" FROM embfiles WHERE \"id\" = ? AND \"type\" = ? AND \"filename\" = ?"),
                  {nodeId, static_cast<int>(kind), fileName});
    // Without update the bytes passed are dropped and the stored ones stay. Either way the fid is
    // unchanged, so references to it remain valid.
    if (!found.isNull()) {
        if (update)
            tx.Run(QStringLiteral("UPDATE embfiles SET \"data\" = ? WHERE \"fid\" = ?"), {bytes, found.toInt()});
        return found.toInt();
    }
    const int fid = NextValue(tx, "gen_fid");
    tx.Run(QStringLiteral("INSERT INTO embfiles (\"fid\", \"id\", \"type\", \"filename\", \"data\") VALUES (?, ?, ?, ?, ?)"),
           {fid, nodeId, static_cast<int>(kind), fileName, bytes});
    return fid;
}

// The rights value is tested inside the DELETE, leaving no gap between looking and removing: asked
// to remove rights 1 from a row that has since become 2, it does nothing.
void DeleteRightsRow(TFbTransaction& tx, TRightsKind kind, int nameId, int nodeId, int rights)
{
    if (nodeId < 0 || nameId < 0)
        return;
    const TRightsTable t = RightsTable(kind);
    tx.Run(QStringLiteral("DELETE FROM %1 WHERE \"%2\" = ? AND \"id\" = ? AND \"rights\" = ?")
               .arg(QLatin1String(t.Table), QLatin1String(t.Column)),
           {nameId, nodeId, rights});
}

QHash<int, TStoredRights> ReadRights(TFbTransaction& tx, int nodeId)
{
    QHash<int, TStoredRights> result;
    const bool one = nodeId >= 0;
    // The owners and the three kinds of rights rows in one statement (a round
    // trip each made a load slower): the first column tells them apart. Only
    // folders and files carry rights; an owner of a phrase row means nothing
    // here. The rights rows come in the order the names were granted, so that
    // the lists read back as they were written.
    const auto kindPart = [&](TRightsKind kind) {
        const TRightsTable t = RightsTable(kind);
        // The kind is offset by 1 because 0 marks the owner part. The first arg call must take the
        // number for %1; the second then fills %2 to %5. UNION ALL needs the same columns here as
        // in the owner part.
        return QStringLiteral("SELECT %1 AS \"kind\", r.\"id\", n.\"value\", r.\"rights\", n.\"%4\" AS \"granted\" FROM %2 r "
                              "INNER JOIN %3 n ON r.\"%4\" = n.\"%4\"%5")
            .arg(static_cast<int>(kind) + 1)
            .arg(QLatin1String(t.Table), QLatin1String(t.Names), QLatin1String(t.Column),
                 one ? QStringLiteral(" WHERE r.\"id\" = ?") : QString());
    };
    const QString sql =
        QStringLiteral("SELECT 0 AS \"kind\", data.\"id\", users.\"value\", 0 AS \"rights\", 0 AS \"granted\" FROM data "
                       "INNER JOIN users ON users.\"uid\" = data.\"owner\" WHERE %1 UNION ALL %2 UNION ALL %3 UNION ALL %4 "
                       "ORDER BY 1, 2, 5")
            .arg(one ? QStringLiteral("data.\"id\" = ?") : QStringLiteral("data.\"datatype\" IN (1, 2, 3)"),
                 kindPart(TRightsKind::User), kindPart(TRightsKind::Workgroup), kindPart(TRightsKind::Domain));
    const TFbRows rows = tx.Run(sql, one ? TFbValues{nodeId, nodeId, nodeId, nodeId} : TFbValues{});
    for (const TFbValues& row : rows.Rows) {
        const int kind = row.value(0).toInt();
        // The entry is made by the first row for a node, so a node with neither owner nor rights
        // rows is missing from the result.
        TStoredRights& rights = result[row.value(1).toInt()];
        const QString name = row.value(2).toString();
        if (kind == 0) {
            rights.Owner = name;
            continue;
        }
        const int k = kind - 1;
        if (k < 0 || k > 2)
            continue;
        // Once "*" is listed, further readers are left out, but writers are still recorded. With
        // "*" as id 2 and another name as id 5, both with rights 2, Read holds just "*" and Write
        // holds both.
        if (!rights.Read[k].contains(QStringLiteral("*")))
            rights.Read[k].append(name);
        if (row.value(3).toInt() == 2)
            rights.Write[k].append(name);
    }
    return result;
}

} // namespace vdksql
