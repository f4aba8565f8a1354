/*
 * Talks to a Firebird server through the client library's interfaces and turns its failures into
 * EVdkSQLError. A connection holds the attachment and a cache of prepared statements; transactions
 * register with it and start by themselves at their first statement. Run binds the values,
 * executes and copies the rows out, so a result outlives its cursor. Errors of a transaction's
 * statements go through the connection's Fail, which lets go of every handle once the connection
 * is lost. Backup and restore go through the server's service manager and need no attached
 * connection.
 */
#include "storage/sql/FbClient.h"

#include "core/OptionalLibrary.h"

#include <firebird/Interface.h>
#include <ibase.h>


#include <cstring>
#include <vector>

using namespace Firebird;

namespace {

// The client library is loaded with the first database call: most users keep
// no phrase file in a database, and linked at start it cost every start its
// loading, relocations and initialisers. Its one entry point hands out
// everything else through interfaces.
IMaster* LoadMaster(QString& error)
{
    // Static, so the library outlives this call: the master interface and all that is got from it
    // live in its code.
    static TOptionalLibrary library({QStringLiteral("libfbclient.so.2")});
    IMaster* (*entry)() = nullptr;
    if (!library.Load() || !library.Resolve(entry, "fb_get_master_interface")) {
        error = library.Error();
        return nullptr;
    }
    return entry();
}

IMaster* Master()
{
    // Declared before master, whose initialiser fills it. Both are set up once, so a failed load
    // is not tried again and later calls throw the same message.
    static QString error;
    static IMaster* const master = LoadMaster(error);
    if (!master)
        throw EVdkSQLError(QStringLiteral("The Firebird client library is not available: %1").arg(error), 0);
    return master;
}

// The status of one call, released when it ends.
class TStatus {
public:
    TStatus() : fStatus(Master()->getStatus()), fWrapper(fStatus) {}
    ~TStatus() { fStatus->dispose(); }
    // Lets a plain &s be passed where a client call wants its status. The wrapper is the throwing
    // kind: a failed call raises FbException, so results need no check of their own.
    ThrowStatusWrapper* operator&() { return &fWrapper; }

private:
    // The order of the two members matters, as the wrapper is built over fStatus.
    IStatus* fStatus;
    ThrowStatusWrapper fWrapper;
};

// Keeps the client's full message, but only the first error code of the status; the tests of
// EVdkSQLError go by that code alone.
EVdkSQLError ToError(const FbException& e)
{
    char text[2048];
    Master()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
    const intptr_t* vector = e.getStatus()->getErrors();
    qint64 code = 0;
    // The vector is a row of tags and values: {isc_arg_gds, isc_io_error, ...} yields
    // isc_io_error. With another tag in front the code stays 0.
    if (vector && vector[0] == isc_arg_gds)
        code = static_cast<qint64>(vector[1]);
    return EVdkSQLError(QString::fromUtf8(text).trimmed(), code);
}

// Runs a client call; its failure becomes our exception.
template <typename F>
auto Call(F&& f) -> decltype(f())
{
    // Only FbException is translated. An EVdkSQLError thrown inside, as BindValues does, passes
    // through unchanged.
    try {
        return f();
    } catch (const FbException& e) {
        throw ToError(e);
    }
}

// Builds one parameter block for an attach, create or service call. The builder is disposed with
// the object, hence no copies. Buffer points into the builder, so the object must live until the
// call that takes the block has returned.
class TXpb {
public:
    explicit TXpb(unsigned kind) : fBuilder(Call([&] { TStatus s; return Master()->getUtilInterface()->getXpbBuilder(&s, kind, nullptr, 0); })) {}
    ~TXpb() { fBuilder->dispose(); }
    TXpb(const TXpb&) = delete;
    TXpb& operator=(const TXpb&) = delete;
    TXpb& Tag(unsigned char tag) { Call([&] { TStatus s; fBuilder->insertTag(&s, tag); }); return *this; }
    TXpb& Int(unsigned char tag, int value) { Call([&] { TStatus s; fBuilder->insertInt(&s, tag, value); }); return *this; }
    TXpb& Str(unsigned char tag, const QString& value)
    {
        const QByteArray bytes = value.toUtf8();
        Call([&] { TStatus s; fBuilder->insertString(&s, tag, bytes.constData()); });
        return *this;
    }
    unsigned Length() { return Call([&] { TStatus s; return fBuilder->getBufferLength(&s); }); }
    const unsigned char* Buffer() { return Call([&] { TStatus s; return fBuilder->getBuffer(&s); }); }

private:
    IXpbBuilder* fBuilder;
};

// Empty names and passwords are left out instead of being sent as empty texts. The dialect agrees
// with the 3 given to prepare and execute, and the character set is the one BindValues counts on
// when it measures texts.
void AddConnectionParameters(TXpb& dpb, const TFbAccount& account)
{
    dpb.Int(isc_dpb_sql_dialect, 3);
    dpb.Str(isc_dpb_lc_ctype, QStringLiteral("UNICODE_FSS"));
    if (!account.User.isEmpty())
        dpb.Str(isc_dpb_user_name, account.User);
    if (!account.Password.isEmpty())
        dpb.Str(isc_dpb_password, account.Password);
}

// After one of these the attachment is of no more use, and Fail drops it.
const qint64 kConnectionLostCodes[] = {isc_network_error, isc_net_read_err, isc_net_write_err, isc_shutdown,
                                       isc_att_shutdown, isc_conn_lost};

// A server date counts days from 17 November 1858 (Julian day 2400001), its
// time ten-thousandths of a second from midnight. Worked out here rather than
// by the client library's helpers, two calls per value on a path that reads
// thousands of rows.
constexpr qint64 kServerEpochJulianDay = 2400001;

// Date and time are taken as they stand, without a zone shift. 2013-01-16 15:05:09 is Julian day
// 2456309, so the date becomes 56308; 54309000 milliseconds become the time 543090000.
ISC_TIMESTAMP EncodeTimestamp(const QDateTime& value)
{
    ISC_TIMESTAMP ts;
    ts.timestamp_date = static_cast<ISC_DATE>(value.date().toJulianDay() - kServerEpochJulianDay);
    ts.timestamp_time = static_cast<ISC_TIME>(value.time().msecsSinceStartOfDay()) * 10;
    return ts;
}

// The way back. Qt times end at milliseconds, so the last digit of the server's time is dropped:
// 12345 reads as 1234 ms. The result is marked as UTC without being shifted.
QDateTime DecodeTimestamp(const ISC_TIMESTAMP& ts)
{
    const QDate date = QDate::fromJulianDay(static_cast<qint64>(ts.timestamp_date) + kServerEpochJulianDay);
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ts.timestamp_time / 10));
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

bool EVdkSQLError::DatabaseMissing() const
{
    return fCode == isc_io_error;
}

bool EVdkSQLError::ServerUnreachable() const
{
    // This code is among the lost-connection codes too, so both tests answer true for it.
    return fCode == isc_network_error;
}

bool EVdkSQLError::ConnectionLost() const
{
    for (qint64 c : kConnectionLostCodes)
        if (c == fCode)
            return true;
    return false;
}

bool EVdkSQLError::LockConflict() const
{
    // The transactions here run with nowait, so a row held by someone else shows up as one of
    // these errors at once instead of blocking the call.
    return fCode == isc_lock_conflict || fCode == isc_deadlock || fCode == isc_update_conflict;
}

// "host:/data/a.fdb" gives host "host" and "/data/a.fdb"; "host/3051:/data/a.fdb" gives host
// "host/3051" with the same path; "/data/a:b.fdb" begins with a slash and stays whole, with no
// host.
TFbLocation TFbLocation::Parse(const QString& location)
{
    TFbLocation result;
    const QString s = location.trimmed();
    const qsizetype colon = s.indexOf(QLatin1Char(':'));
    // "C:..." style drive letters do not exist here; a colon after the first
    // slash belongs to the path, but for a server's port ("host/3051:path").
    const qsizetype slash = s.indexOf(QLatin1Char('/'));
    const bool port = slash > 0 && colon > slash && s.left(colon).count(QLatin1Char('/')) == 1;
    if (colon > 0 && (slash < 0 || colon < slash || port)) {
        result.Host = s.left(colon);
        result.Database = s.mid(colon + 1);
    } else {
        result.Database = s;
    }
    return result;
}

// An unknown column or a row outside the result gives an empty QVariant, just as a NULL field
// does, so a misspelt name looks like NULL.
QVariant TFbRows::Value(qsizetype row, const QString& name) const
{
    const int c = Column(name);
    return c >= 0 && row >= 0 && row < Rows.size() ? Rows[row].value(c) : QVariant();
}

TFbConnection::TFbConnection() = default;

// Transactions keep a reference to the connection and leave its list in their destructor, so they
// have to be destroyed before it.
TFbConnection::~TFbConnection()
{
    Detach();
}

// The old connection goes first, so a failed attach leaves none. Location and account are stored
// only after success.
void TFbConnection::Attach(const QString& location, const TFbAccount& account, int connectTimeoutSec)
{
    Detach();
    TXpb dpb(IXpbBuilder::DPB);
    AddConnectionParameters(dpb, account);
    // Zero or less sends no timeout and leaves the client's own setting in force.
    if (connectTimeoutSec > 0)
        dpb.Int(isc_dpb_connect_timeout, connectTimeoutSec);
    const QByteArray name = TFbLocation::Parse(location).ConnectString().toUtf8();
    IProvider* provider = Master()->getDispatcher();
    try {
        fAttachment = Call([&] {
            TStatus s;
            return provider->attachDatabase(&s, name.constData(), dpb.Length(), dpb.Buffer());
        });
    } catch (...) {
        // getDispatcher hands over a reference, which has to be given back on the failing path as
        // well as on the good one.
        provider->release();
        throw;
    }
    provider->release();
    fLocation = location;
    fAccount = account;
}

// Works as Attach does and leaves the connection attached to the new database. The page size and
// the default character set are laid down here for the whole database.
void TFbConnection::Create(const QString& location, const TFbAccount& account, int pageSize)
{
    Detach();
    TXpb dpb(IXpbBuilder::DPB);
    AddConnectionParameters(dpb, account);
    dpb.Int(isc_dpb_page_size, pageSize);
    dpb.Str(isc_dpb_set_db_charset, QStringLiteral("UNICODE_FSS"));
    const QByteArray name = TFbLocation::Parse(location).ConnectString().toUtf8();
    IProvider* provider = Master()->getDispatcher();
    try {
        fAttachment = Call([&] {
            TStatus s;
            return provider->createDatabase(&s, name.constData(), dpb.Length(), dpb.Buffer());
        });
    } catch (...) {
        provider->release();
        throw;
    }
    provider->release();
    fLocation = location;
    fAccount = account;
}

void TFbConnection::DropStatements() noexcept
{
    for (IStatement* st : std::as_const(fStatements)) {
        try {
            TStatus s;
            // A successful free also gives up the interface; only after a failed one is the
            // reference still held, and then it is released below.
            st->free(&s);
        } catch (const FbException&) {
            st->release();
        }
    }
    fStatements.clear();
}

void TFbConnection::Detach() noexcept
{
    // Transactions and statements live inside the attachment, so they end before it does. The
    // transaction objects stay registered and can start again after the next Attach.
    for (TFbTransaction* t : std::as_const(fTransactions))
        t->Rollback();
    DropStatements();
    if (!fAttachment)
        return;
    try {
        TStatus s;
        fAttachment->detach(&s);
    } catch (const FbException&) {
        // A connection that is already gone cannot be detached: let it go.
        fAttachment->release();
    }
    fAttachment = nullptr;
}

// The cache is keyed by the exact SQL text and kept until the connection ends. Changing values
// therefore belong in parameters: put into the text, each one would add another statement. The
// cache owns what is returned, so callers must not release it.
IStatement* TFbConnection::Prepare(ITransaction* transaction, const QByteArray& sql)
{
    if (IStatement* st = fStatements.value(sql))
        return st;
    IStatement* st = Call([&] {
        TStatus s;
        return fAttachment->prepare(&s, transaction, static_cast<unsigned>(sql.size()), sql.constData(), 3,
                                    IStatement::PREPARE_PREFETCH_METADATA);
    });
    fStatements.insert(sql, st);
    return st;
}

// Always throws the given error. When the connection is lost, it first releases all handles
// without asking the server, since calls over a dead connection could only fail again.
void TFbConnection::Fail(const EVdkSQLError& error)
{
    if (error.ConnectionLost() && fAttachment) {
        for (TFbTransaction* t : std::as_const(fTransactions))
            t->Forget();
        for (IStatement* st : std::as_const(fStatements))
            st->release();
        fStatements.clear();
        fAttachment->release();
        fAttachment = nullptr;
        // Called last, when no handle of the lost connection is left.
        if (OnConnectionLost)
            OnConnectionLost();
    }
    throw error;
}

TFbTransaction::TFbTransaction(TFbConnection& connection, TKind kind) : fConnection(connection), fKind(kind)
{
    // The connection keeps this address to end the transaction on Detach or on a loss, so the
    // object must stay where it is.
    fConnection.fTransactions.append(this);
}

TFbTransaction::~TFbTransaction()
{
    // Work that was not committed is undone when the object goes out of scope.
    Rollback();
    fConnection.fTransactions.removeOne(this);
}

void TFbTransaction::Start()
{
    if (fHandle)
        return;
    if (!fConnection.Connected())
        throw EVdkSQLError(QStringLiteral("The database is not connected"));
    // Used for every kind but Reader: the transaction sees the database as it was at its start,
    // and a conflicting lock is reported instead of waited for.
    static const unsigned char snapshot[] = {isc_tpb_version3, isc_tpb_concurrency, isc_tpb_write, isc_tpb_nowait};
    // Read-only and read committed: the server holds nothing back for it, so
    // it can stay open as long as the connection.
    static const unsigned char reader[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_read,
                                           isc_tpb_nowait};
    const bool reads = fKind == TKind::Reader;
    try {
        fHandle = Call([&] {
            TStatus s;
            return reads ? fConnection.fAttachment->startTransaction(&s, sizeof reader, reader)
                         : fConnection.fAttachment->startTransaction(&s, sizeof snapshot, snapshot);
        });
    } catch (const EVdkSQLError& e) {
        fConnection.Fail(e);
    }
}

// Starts the transaction on first use, and again for the first statement after a commit or
// rollback.
ITransaction* TFbTransaction::Handle()
{
    Start();
    return fHandle;
}

// Does nothing when no statement has started the transaction.
void TFbTransaction::Commit()
{
    if (!fHandle)
        return;
    try {
        Call([&] {
            TStatus s;
            fHandle->commit(&s);
        });
        // A successful commit gives up the interface as well, so the pointer is only cleared.
        fHandle = nullptr;
    } catch (const EVdkSQLError& e) {
        // A failed commit leaves the transaction open. It is rolled back before Fail throws, so
        // the object can be used again.
        Rollback();
        fConnection.Fail(e);
    }
}

// Never throws, as destructors and Detach rely on it; when the server refuses, the handle is
// simply released.
void TFbTransaction::Rollback() noexcept
{
    if (!fHandle)
        return;
    try {
        TStatus s;
        fHandle->rollback(&s);
    } catch (const FbException&) {
        fHandle->release();
    }
    fHandle = nullptr;
}

// For a lost connection: drops the handle without a call to the server.
void TFbTransaction::Forget() noexcept
{
    if (fHandle)
        fHandle->release();
    fHandle = nullptr;
}

// For statements that take no values and return nothing. They bypass the statement cache, so text
// that runs only once leaves nothing behind in it.
void TFbTransaction::Execute(const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    ITransaction* tra = Handle();
    try {
        Call([&] {
            TStatus s;
            fConnection.fAttachment->execute(&s, tra, static_cast<unsigned>(text.size()), text.constData(), 3, nullptr,
                                             nullptr, nullptr, nullptr);
        });
    } catch (const EVdkSQLError& e) {
        fConnection.Fail(e);
    }
}

namespace {

// Fills the input message of a statement from the values, by the types the
// server asks for.
void BindValues(IAttachment* att, ITransaction* tra, IMessageMetadata* meta, std::vector<unsigned char>& buffer,
                const TFbValues& values)
{
    // The metadata calls report through this one status; a failure in any of them throws.
    TStatus s;
    const unsigned count = meta->getCount(&s);
    if (count != static_cast<unsigned>(values.size()))
        throw EVdkSQLError(QStringLiteral("The statement takes %1 values, %2 given").arg(count).arg(values.size()));
    // One block holds all values, each at the offset the metadata gives, with a separate short
    // beside it as NULL marker.
    buffer.assign(meta->getMessageLength(&s), 0);
    for (unsigned i = 0; i < count; ++i) {
        const QVariant& v = values[static_cast<qsizetype>(i)];
        unsigned char* field = buffer.data() + meta->getOffset(&s, i);
        auto* null = reinterpret_cast<short*>(buffer.data() + meta->getNullOffset(&s, i));
        // -1 marks NULL; the field itself keeps its zeros.
        if (v.isNull() || !v.isValid()) {
            *null = -1;
            continue;
        }
        *null = 0;
        // The lowest bit only says that the column may be NULL. A nullable SQL_VARYING arrives as
        // 449 and is 448 without it, which the cases below compare with.
        const unsigned type = meta->getType(&s, i) & ~1u;
        const unsigned length = meta->getLength(&s, i);
        switch (type) {
        case SQL_SHORT: {
            const qint64 n = v.toLongLong();
            // The cast alone would wrap silently: 40000 would be stored as -25536.
            if (n < -32768 || n > 32767)
                throw EVdkSQLError(QStringLiteral("The value %1 is too large for a small integer column").arg(n));
            *reinterpret_cast<short*>(field) = static_cast<short>(n);
            break;
        }
        case SQL_LONG: {
            const qint64 n = v.toLongLong();
            if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
                throw EVdkSQLError(QStringLiteral("The value %1 is too large for an integer column").arg(n));
            *reinterpret_cast<ISC_LONG*>(field) = static_cast<ISC_LONG>(n);
            break;
        }
        case SQL_INT64: *reinterpret_cast<ISC_INT64*>(field) = v.toLongLong(); break;
        case SQL_DOUBLE: *reinterpret_cast<double*>(field) = v.toDouble(); break;
        case SQL_FLOAT: *reinterpret_cast<float*>(field) = v.toFloat(); break;
        case SQL_BOOLEAN: *reinterpret_cast<FB_BOOLEAN*>(field) = v.toBool() ? FB_TRUE : FB_FALSE; break;
        case SQL_TIMESTAMP: *reinterpret_cast<ISC_TIMESTAMP*>(field) = EncodeTimestamp(v.toDateTime()); break;
        case SQL_VARYING:
        case SQL_TEXT: {
            const QString text = v.toString();
            // A column of 40 characters reports a length of 120. A text of 41 plain letters has 41
            // bytes and fits by bytes, but its 41 characters exceed 120 / 3 and are refused.
            // toUcs4 counts a surrogate pair as one character.
            const QByteArray bytes = text.toUtf8();
            // The column's width in characters: UNICODE_FSS gives three bytes
            // to each and the server checks only the bytes, so the characters
            // are counted here.
            if (static_cast<unsigned>(bytes.size()) > length
                || static_cast<unsigned>(text.toUcs4().size()) > length / 3)
                throw EVdkSQLError(QStringLiteral("The text \"%1\" is too long for its column (%2 characters at most)")
                                       .arg(v.toString().left(40) + (v.toString().size() > 40 ? QStringLiteral("…") : QString()))
                                       .arg(length / 3));
            if (type == SQL_VARYING) {
                *reinterpret_cast<unsigned short*>(field) = static_cast<unsigned short>(bytes.size());
                // The bytes follow the two-byte count written just before.
                std::memcpy(field + sizeof(unsigned short), bytes.constData(), static_cast<size_t>(bytes.size()));
            } else {
                // Fixed-width columns have no count; the rest of the width is filled with spaces.
                std::memset(field, ' ', length);
                std::memcpy(field, bytes.constData(), static_cast<size_t>(bytes.size()));
            }
            break;
        }
        case SQL_BLOB: {
            // Byte arrays are stored as they are, anything else as UTF-8 text.
            const QByteArray bytes = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
            auto* id = reinterpret_cast<ISC_QUAD*>(field);
            // Only the id of the blob goes into the message; createBlob writes it there. The blob
            // belongs to this transaction, so the statement has to run in the same one.
            IBlob* blob = att->createBlob(&s, tra, id, 0, nullptr);
            qsizetype done = 0;
            while (done < bytes.size()) {
                // A segment's length must fit in 16 bits. 70000 bytes go out as 32768, 32768 and
                // 4464; an empty value writes no segment.
                const unsigned part = static_cast<unsigned>(std::min<qsizetype>(bytes.size() - done, 32768));
                blob->putSegment(&s, part, bytes.constData() + done);
                done += part;
            }
            blob->close(&s);
            break;
        }
        default:
            throw EVdkSQLError(QStringLiteral("A value of this column's type (%1) cannot be bound").arg(type));
        }
    }
}

// Where a column of an output message sits and what it holds, asked of the
// metadata once per statement run instead of once per value.
struct TColumnLayout {
    unsigned Offset = 0;
    unsigned NullOffset = 0;
    // Stored without the bit for nullable columns, ready for the switch in ReadField.
    unsigned Type = 0;
    unsigned Length = 0;
    // Tells text blobs (1) from binary ones.
    int SubType = 0;
};

std::vector<TColumnLayout> Layout(IMessageMetadata* meta, unsigned count)
{
    TStatus s;
    std::vector<TColumnLayout> layout(count);
    for (unsigned i = 0; i < count; ++i)
        layout[i] = {meta->getOffset(&s, i), meta->getNullOffset(&s, i), meta->getType(&s, i) & ~1u,
                     meta->getLength(&s, i), meta->getSubType(&s, i)};
    return layout;
}

// Copies one value out of the message buffer, so the result stays valid when the next fetch
// overwrites it.
QVariant ReadField(IAttachment* att, ITransaction* tra, const TColumnLayout& column, const unsigned char* buffer)
{
    if (*reinterpret_cast<const short*>(buffer + column.NullOffset))
        return QVariant();
    const unsigned char* field = buffer + column.Offset;
    switch (column.Type) {
    case SQL_SHORT: return QVariant(static_cast<int>(*reinterpret_cast<const short*>(field)));
    case SQL_LONG: return QVariant(static_cast<int>(*reinterpret_cast<const ISC_LONG*>(field)));
    case SQL_INT64: return QVariant(static_cast<qint64>(*reinterpret_cast<const ISC_INT64*>(field)));
    case SQL_DOUBLE: return QVariant(*reinterpret_cast<const double*>(field));
    case SQL_FLOAT: return QVariant(static_cast<double>(*reinterpret_cast<const float*>(field)));
    case SQL_BOOLEAN: return QVariant(*field != 0);
    case SQL_TIMESTAMP: return QVariant(DecodeTimestamp(*reinterpret_cast<const ISC_TIMESTAMP*>(field)));
    case SQL_VARYING: {
        // The first two bytes hold the length in bytes, not characters.
        const unsigned short n = *reinterpret_cast<const unsigned short*>(field);
        return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(field) + 2, n));
    }
    // The server pads fixed-width text with spaces to the column's full width.
    case SQL_TEXT: return QVariant(QString::fromUtf8(reinterpret_cast<const char*>(field), column.Length).trimmed());
    case SQL_BLOB: {
        TStatus s;
        ISC_QUAD id = *reinterpret_cast<const ISC_QUAD*>(field);
        IBlob* blob = att->openBlob(&s, tra, &id, 0, nullptr);
        QByteArray bytes;
        char chunk[32768];
        try {
            for (;;) {
                unsigned got = 0;
                // A segment larger than the chunk arrives in several pieces, each with its own
                // result code. All are appended alike, and only RESULT_NO_DATA ends the loop.
                const int r = blob->getSegment(&s, sizeof chunk, chunk, &got);
                if (r == IStatus::RESULT_NO_DATA)
                    break;
                bytes.append(chunk, got);
            }
            blob->close(&s);
        } catch (...) {
            blob->release();
            throw;
        }
        // Text blobs come back as a string, others as the raw bytes.
        if (column.SubType == 1)
            return QVariant(QString::fromUtf8(bytes));
        return QVariant(bytes);
    }
    default: return QVariant();
    }
}

} // namespace

// Prepares or reuses the statement, binds the values, runs it and reads all rows into memory.
// Metadata references are released on the way out, while the statement stays in the connection's
// cache.
TFbRows TFbTransaction::Run(const QString& sql, const TFbValues& values)
{
    const QByteArray text = sql.toUtf8();
    TFbRows rows;
    ITransaction* tra = Handle();
    try {
        Call([&] {
            IStatement* st = fConnection.Prepare(tra, text);
            IAttachment* att = fConnection.fAttachment;
            TStatus s;
            IMessageMetadata* in = st->getInputMetadata(&s);
            std::vector<unsigned char> inBuffer;
            try {
                BindValues(att, tra, in, inBuffer, values);
            } catch (...) {
                // The output metadata has not been asked for yet, so only this one is released.
                in->release();
                throw;
            }
            IMessageMetadata* out = st->getOutputMetadata(&s);
            const unsigned columns = out->getCount(&s);
            try {
                // No cursor means at most one row: an INSERT yields no columns, while one with
                // RETURNING gives its single row straight from execute.
                if (columns == 0 || (st->getFlags(&s) & IStatement::FLAG_HAS_CURSOR) == 0) {
                    std::vector<unsigned char> outBuffer(out->getMessageLength(&s));
                    st->execute(&s, tra, in, inBuffer.data(), out, outBuffer.data());
                    if (columns > 0) {
                        for (unsigned c = 0; c < columns; ++c)
                            rows.Columns.append(QString::fromUtf8(out->getAlias(&s, c)));
                        // Asked once here and then used for every field of the row.
                        const std::vector<TColumnLayout> layout = Layout(out, columns);
                        TFbValues row;
                        for (const TColumnLayout& column : layout)
                            row.append(ReadField(att, tra, column, outBuffer.data()));
                        rows.Rows.append(row);
                    }
                } else {
                    for (unsigned c = 0; c < columns; ++c)
                        rows.Columns.append(QString::fromUtf8(out->getAlias(&s, c)));
                    const std::vector<TColumnLayout> layout = Layout(out, columns);
                    IResultSet* cursor = st->openCursor(&s, tra, in, inBuffer.data(), out, 0);
                    std::vector<unsigned char> outBuffer(out->getMessageLength(&s));
                    try {
                        // Each fetch fills the same buffer, so the row is read out completely
                        // before the next one.
                        while (cursor->fetchNext(&s, outBuffer.data()) == IStatus::RESULT_OK) {
                            TFbValues row;
                            row.reserve(columns);
                            for (const TColumnLayout& column : layout)
                                row.append(ReadField(att, tra, column, outBuffer.data()));
                            rows.Rows.append(std::move(row));
                        }
                        // The cached statement may be run again at any time, and it can have only
                        // one cursor open, so this one is closed before returning.
                        cursor->close(&s);
                    } catch (...) {
                        // A cursor that failed to fetch or close is dropped without another server
                        // call.
                        cursor->release();
                        throw;
                    }
                }
            } catch (...) {
                in->release();
                out->release();
                throw;
            }
            in->release();
            out->release();
        });
    } catch (const EVdkSQLError& e) {
        fConnection.Fail(e);
    }
    return rows;
}

// Run still fetches the whole result, so this is meant for queries of one row. No row and a NULL
// field both give an empty QVariant.
QVariant TFbTransaction::Scalar(const QString& sql, const TFbValues& values)
{
    const TFbRows rows = Run(sql, values);
    return rows.Empty() || rows.Rows.first().isEmpty() ? QVariant() : rows.Rows.first().first();
}

namespace {

// Starts a backup or restore on the server and returns when it has ended. The location's host
// selects the service manager; the database path is already part of the request.
void RunService(const QString& location, const TFbAccount& account, TXpb& request)
{
    const TFbLocation where = TFbLocation::Parse(location);
    TXpb attach(IXpbBuilder::SPB_ATTACH);
    if (!account.User.isEmpty())
        attach.Str(isc_spb_user_name, account.User);
    if (!account.Password.isEmpty())
        attach.Str(isc_spb_password, account.Password);
    const QByteArray manager = where.ServiceManager().toUtf8();
    IProvider* provider = Master()->getDispatcher();
    IService* service = nullptr;
    try {
        service = Call([&] {
            TStatus s;
            return provider->attachServiceManager(&s, manager.constData(), attach.Length(), attach.Buffer());
        });
        Call([&] {
            TStatus s;
            service->start(&s, request.Length(), request.Buffer());
        });
        // The service runs verbose: its lines are read to the end (and
        // dropped); an error of the run comes back from the query.
        const unsigned char items[] = {isc_info_svc_line};
        std::vector<unsigned char> answer(16384);
        for (;;) {
            Call([&] {
                TStatus s;
                service->query(&s, 0, nullptr, sizeof items, items, static_cast<unsigned>(answer.size()), answer.data());
            });
            if (answer[0] != isc_info_svc_line)
                break;
            // An answer is the item byte, a length with its low byte first, and the text. Length
            // bytes 44 and 1 make 44 + 256 = 300; a length of 0 means that no line is left and the
            // run is over.
            const unsigned length = static_cast<unsigned>(answer[1] | (answer[2] << 8));
            if (length == 0)
                break;
        }
        Call([&] {
            TStatus s;
            service->detach(&s);
        });
    } catch (...) {
        // Still null when attaching to the service manager was what failed.
        if (service)
            service->release();
        provider->release();
        throw;
    }
    provider->release();
}

} // namespace

// The server does the work, so backupPath names a file on the server's machine. The database path
// goes without its host, as the service manager already runs there.
void FbBackupDatabase(const QString& location, const TFbAccount& account, const QString& backupPath)
{
    TXpb request(IXpbBuilder::SPB_START);
    request.Tag(isc_action_svc_backup);
    request.Str(isc_spb_dbname, TFbLocation::Parse(location).Database);
    request.Str(isc_spb_bkp_file, backupPath);
    // Makes the service send its progress lines, which RunService reads to learn when the work has
    // ended.
    request.Tag(isc_spb_verbose);
    RunService(location, account, request);
}

void FbRestoreDatabase(const QString& location, const TFbAccount& account, const QString& backupPath, int pageSize)
{
    TXpb request(IXpbBuilder::SPB_START);
    request.Tag(isc_action_svc_restore);
    request.Str(isc_spb_bkp_file, backupPath);
    request.Str(isc_spb_dbname, TFbLocation::Parse(location).Database);
    // A database that already exists at the path is replaced, and its content is lost.
    request.Int(isc_spb_options, isc_spb_res_replace);
    // The restored database gets this page size, whatever the backed-up one had.
    request.Int(isc_spb_res_page_size, pageSize);
    request.Tag(isc_spb_verbose);
    RunService(location, account, request);
}
