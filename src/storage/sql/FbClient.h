// A thin layer over the Firebird client library: a connection, transactions
// with the lock options shared phrase files need, statements whose values
// always go in as bound parameters, blobs, and the server's backup and
// restore services. Every failure raises EVdkSQLError with the server's text.
#pragma once

#include "core/Exception.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
} // namespace Firebird

// A failure reported by the client library or the server. Code is the first
// error code of the status (0 for failures of this layer itself).
class EVdkSQLError : public EVdkException {
public:
    EVdkSQLError(QString message, qint64 code = 0) : EVdkException(std::move(message)), fCode(code) {}
    qint64 Code() const { return fCode; }
    // The low 16 bits, as the server's error tables number them.
    int Number() const { return static_cast<int>(fCode & 0xFFFF); }
    bool DatabaseMissing() const;   // the database file is not there (I/O error)
    bool ServerUnreachable() const; // no connection to the server
    bool ConnectionLost() const;    // a connection that was open is gone
    bool LockConflict() const;      // another transaction holds the row

private:
    qint64 fCode;
};

// The account a connection logs in with. Never logged.
struct TFbAccount {
    QString User;
    QString Password;
};

// Where a database is, split from a location as the user writes it:
// "host:path" or "host:alias" on a server, a path alone for a local
// database opened by the library's embedded engine.
struct TFbLocation {
    QString Host;     // empty: local
    QString Database; // path or alias
    static TFbLocation Parse(const QString& location);
    QString ConnectString() const { return Host.isEmpty() ? Database : Host + QLatin1Char(':') + Database; }
    QString ServiceManager() const { return Host.isEmpty() ? QStringLiteral("service_mgr") : Host + QStringLiteral(":service_mgr"); }
};

// A BLOB SUB_TYPE TEXT goes in as a QString and comes back as one; a binary
// BLOB as a QByteArray. A null QVariant is SQL NULL. Timestamps are QDateTime
// values read and written as they stand (the server keeps no time zone).
using TFbValues = QList<QVariant>;

struct TFbRows {
    QStringList Columns; // as the statement names them (aliases)
    QList<TFbValues> Rows;
    bool Empty() const { return Rows.isEmpty(); }
    int Column(const QString& name) const { return static_cast<int>(Columns.indexOf(name)); }
    QVariant Value(qsizetype row, const QString& name) const;
};

class TFbTransaction;

class TFbConnection {
public:
    TFbConnection();
    ~TFbConnection();
    TFbConnection(const TFbConnection&) = delete;
    TFbConnection& operator=(const TFbConnection&) = delete;

    // Connects with dialect 3 and the UNICODE_FSS character set; a server
    // that does not answer within ConnectTimeoutSec (0: the library's own
    // limit) counts as out of reach.
    void Attach(const QString& location, const TFbAccount& account, int connectTimeoutSec = 0);
    // Creates the database with the page size and UNICODE_FSS as its default
    // character set, and stays connected to it.
    void Create(const QString& location, const TFbAccount& account, int pageSize);
    // Never raises; open transactions are rolled back.
    void Detach() noexcept;
    bool Connected() const { return fAttachment != nullptr; }
    QString Location() const { return fLocation; }
    const TFbAccount& Account() const { return fAccount; }

    // Called once when a statement finds the connection gone; the
    // connection is then closed.
    std::function<void()> OnConnectionLost;

    Firebird::IAttachment* Attachment() const { return fAttachment; }
    // Prepared statements are kept by their text for the connection's life.
    Firebird::IStatement* Prepare(Firebird::ITransaction* transaction, const QByteArray& sql);
    // A failure of a statement: connection losses are reported first.
    [[noreturn]] void Fail(const EVdkSQLError& error);

private:
    friend class TFbTransaction;
    void DropStatements() noexcept;
    Firebird::IAttachment* fAttachment = nullptr;
    QString fLocation;
    TFbAccount fAccount;
    QHash<QByteArray, Firebird::IStatement*> fStatements;
    QList<TFbTransaction*> fTransactions;
};

// Snapshot isolation, read-write, NO WAIT: a row another transaction holds
// makes the statement fail at once. Started on demand by the first statement.
// A reader instead sees what others committed up to each statement and never
// writes: it may stay open, with no commit after each read.
class TFbTransaction {
public:
    enum class TKind : quint8 { Snapshot, Reader };
    explicit TFbTransaction(TFbConnection& connection, TKind kind = TKind::Snapshot);
    ~TFbTransaction();
    TFbTransaction(const TFbTransaction&) = delete;
    TFbTransaction& operator=(const TFbTransaction&) = delete;

    TFbConnection& Connection() const { return fConnection; }
    bool Active() const { return fHandle != nullptr; }
    void Start();
    void Commit();
    void Rollback() noexcept;

    // Runs one statement, its values bound to the "?" marks in order. A value
    // too long for its column raises, naming the column's width: nothing is cut.
    TFbRows Run(const QString& sql, const TFbValues& values = {});
    // Runs a statement without parameters straight away (DDL, scripts).
    void Execute(const QString& sql);
    // The first column of the first row, or a null QVariant without rows.
    QVariant Scalar(const QString& sql, const TFbValues& values = {});

private:
    friend class TFbConnection;
    Firebird::ITransaction* Handle();
    void Forget() noexcept; // the connection went away under it
    TFbConnection& fConnection;
    TKind fKind;
    Firebird::ITransaction* fHandle = nullptr;
};

// Runs the server's backup or restore service for a database. The account
// must be allowed to (the database's owner or an administrator).
void FbBackupDatabase(const QString& location, const TFbAccount& account, const QString& backupPath);
void FbRestoreDatabase(const QString& location, const TFbAccount& account, const QString& backupPath, int pageSize);
