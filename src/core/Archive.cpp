#include "core/Archive.h"

#include "core/AesBlock.h"
#include "core/AtomicSave.h"
#include "core/Checksum.h"

#include <QFile>
#include <QFileInfo>

// SHA-1's block function alone: OpenSSL's algorithm fetching would load its
// providers and configuration, megabytes mapped at every start for one
// phrase file.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

using TReason = EVdkArchiveError::TReason;

// HMAC-SHA1 for the key derivation and the authentication code of WinZip
// AES entries, over OpenSSL's SHA-1 block function (its fetching layer would
// load providers and configuration). The padded keys' states are computed
// once: the derivation runs thousands of codes with the same key.
class THmacSha1 {
public:
    explicit THmacSha1(QByteArrayView key)
    {
        unsigned char block[64] = {};
        if (key.size() > 64) {
            SHA_CTX hash;
            SHA1_Init(&hash);
            SHA1_Update(&hash, key.data(), size_t(key.size()));
            SHA1_Final(block, &hash);
        } else {
            std::memcpy(block, key.data(), size_t(key.size()));
        }
        unsigned char pad[64];
        for (int i = 0; i < 64; ++i)
            pad[i] = block[i] ^ 0x36;
        SHA1_Init(&fInner);
        SHA1_Update(&fInner, pad, sizeof pad);
        for (int i = 0; i < 64; ++i)
            pad[i] = block[i] ^ 0x5c;
        SHA1_Init(&fOuter);
        SHA1_Update(&fOuter, pad, sizeof pad);
        OPENSSL_cleanse(block, sizeof block);
        OPENSSL_cleanse(pad, sizeof pad);
    }

    ~THmacSha1()
    {
        OPENSSL_cleanse(&fInner, sizeof fInner);
        OPENSSL_cleanse(&fOuter, sizeof fOuter);
    }

    THmacSha1(const THmacSha1&) = delete;
    THmacSha1& operator=(const THmacSha1&) = delete;

    // The 20-byte code of the message, into out.
    void Mac(QByteArrayView message, unsigned char* out) const
    {
        SHA_CTX hash = fInner;
        SHA1_Update(&hash, message.data(), size_t(message.size()));
        unsigned char inner[20];
        SHA1_Final(inner, &hash);
        hash = fOuter;
        SHA1_Update(&hash, inner, sizeof inner);
        SHA1_Final(out, &hash);
        OPENSSL_cleanse(&hash, sizeof hash);
    }

private:
    SHA_CTX fInner;
    SHA_CTX fOuter;
};

// PBKDF2 with HMAC-SHA1 (RFC 8018), as WinZip AES derives its keys.
void Pbkdf2HmacSha1(QByteArrayView password, const unsigned char* salt, int saltLength, int iterations,
                    unsigned char* out, int outLength)
{
    THmacSha1 hmac(password);
    QByteArray first(reinterpret_cast<const char*>(salt), saltLength);
    first.append(4, '\0');
    unsigned char u[20];
    unsigned char t[20];
    for (quint32 block = 1; outLength > 0; ++block) {
        first[saltLength] = char(block >> 24);
        first[saltLength + 1] = char(block >> 16);
        first[saltLength + 2] = char(block >> 8);
        first[saltLength + 3] = char(block);
        hmac.Mac(first, u);
        std::memcpy(t, u, sizeof t);
        for (int i = 1; i < iterations; ++i) {
            hmac.Mac(QByteArrayView(reinterpret_cast<const char*>(u), sizeof u), u);
            for (size_t k = 0; k < sizeof t; ++k)
                t[k] ^= u[k];
        }
        const int n = std::min(outLength, int(sizeof t));
        std::memcpy(out, t, size_t(n));
        out += n;
        outLength -= n;
    }
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(t, sizeof t);
}

// Our containers never use Zip64, which libzip would switch to for an entry near 4 GiB.
constexpr qint64 kMaxEntrySize = 0x7FFFFFFF;

// Entry data is read and inflated in steps of this many bytes at most at a time.
constexpr qint64 kReadChunk = 1 << 20;

// Inflated output is handed on in steps of this many bytes at most: each
// step's check runs while the step is still in the cache.
constexpr qint64 kInflateStep = 256 << 10;

// The next size of a buffer that grows with what is read, for an entry
// announced as Expected bytes: doubling, never beyond one step past the
// announcement (reading on past it is how more data than announced shows).
qint64 GrownCapacity(qint64 capacity, qint64 expected)
{
    return std::min<qint64>(std::max<qint64>(kReadChunk, capacity * 2), expected + kReadChunk);
}

// The pages of a span about to be written, made present in one call: a
// large document's buffer otherwise takes a page fault for every 4 KiB, and
// each of those costs more than the writing. Only the span is touched, so
// memory is still taken as the data comes. Only advice: a kernel without it
// faults the pages in as they are written.
void PrefaultForWrite(char* at, qint64 length)
{
#ifdef MADV_POPULATE_WRITE
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (uintptr_t(at) + page - 1) & ~(page - 1);
    const uintptr_t end = (uintptr_t(at) + uintptr_t(length)) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    Q_UNUSED(at);
    Q_UNUSED(length);
#endif
}

// Deflate expands at most about 1032 times; a directory claiming more is damaged,
// and believing it would let a crafted file ask for any amount of memory.
constexpr quint64 kMaxDeflateRatio = 1032;

QString ZipErrorText(zip_error_t* error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

TReason ReasonOfOpenError(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP:
        return TReason::NotAnArchive;
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_NOPASSWD:
        return TReason::WrongPassword;
    default:
        return TReason::Damaged;
    }
}

// The bytes of an archive without entries. libzip removes an archive whose last
// entry is gone instead of writing one, but an empty archive with a comment is valid.
QByteArray EmptyArchive(const QByteArray& comment)
{
    QByteArray bytes("PK\x05\x06", 4);
    bytes.append(16, '\0');
    bytes.append(char(comment.size() & 0xFF));
    bytes.append(char((comment.size() >> 8) & 0xFF));
    bytes.append(comment);
    return bytes;
}

// Puts Comment at the end of a built archive and returns where its end record
// starts, -1 when it has none. The comment is written here, not by libzip,
// which refuses a comment that is not UTF-8, and ours are single-byte text.
qsizetype WithComment(QByteArray& bytes, const QByteArray& comment)
{
    auto u16 = [&](qsizetype at) { return quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8); };
    for (qsizetype at = bytes.size() - 22; at >= 0 && at >= bytes.size() - 22 - 0xFFFF; --at) {
        if (bytes.at(at) == 'P' && bytes.mid(at, 4) == QByteArray("PK\x05\x06", 4) && at + 22 + u16(at + 20) == bytes.size()) {
            bytes.truncate(at + 20);
            bytes.append(char(comment.size() & 0xFF));
            bytes.append(char((comment.size() >> 8) & 0xFF));
            bytes.append(comment);
            return at;
        }
    }
    return -1;
}

// Clears the UTF-8 flag (bit 11) that libzip sets on names that happen to be
// valid UTF-8: our names are single-byte text as given. Only flag bits change,
// which no checksum covers; an archive that does not walk cleanly stays as it is.
void ClearUtf8Flags(QByteArray& bytes, qsizetype end)
{
    auto u16 = [&](qsizetype at) { return qsizetype(quint8(bytes[at]) | (quint8(bytes[at + 1]) << 8)); };
    auto u32 = [&](qsizetype at) { return qsizetype(u16(at) | (u16(at + 2) << 16)); };
    const qsizetype count = u16(end + 10);
    qsizetype at = u32(end + 16);
    QList<qsizetype> flagOffsets;
    for (qsizetype i = 0; i < count; ++i) {
        if (at < 0 || at + 46 > end || bytes.mid(at, 4) != QByteArray("PK\x01\x02", 4))
            return;
        const qsizetype local = u32(at + 42);
        if (local < 0 || local + 30 > end || bytes.mid(local, 4) != QByteArray("PK\x03\x04", 4))
            return;
        flagOffsets << at + 9 << local + 7;
        at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
    }
    for (qsizetype offset : flagOffsets)
        bytes[offset] = char(bytes[offset] & ~0x08);
}

} // namespace

TArchive::TArchive()
{
    Open(QByteArray(), QString());
}

TArchive::~TArchive()
{
    Close();
}

TArchive::TArchive(TArchive&& other) noexcept
    : fZip(other.fZip), fSource(other.fSource), fBytes(std::move(other.fBytes)),
      fPassword(std::move(other.fPassword)), fComment(std::move(other.fComment)),
      fOrigin(std::move(other.fOrigin))
{
    other.fZip = nullptr;
    other.fSource = nullptr;
}

TArchive& TArchive::operator=(TArchive&& other) noexcept
{
    if (this != &other) {
        Close();
        fZip = other.fZip;
        fSource = other.fSource;
        fBytes = std::move(other.fBytes);
        fPassword = std::move(other.fPassword);
        fComment = std::move(other.fComment);
        fOrigin = std::move(other.fOrigin);
        other.fZip = nullptr;
        other.fSource = nullptr;
    }
    return *this;
}

TArchive TArchive::FromBytes(const QByteArray& bytes)
{
    TArchive archive;
    if (bytes.isEmpty())
        throw EVdkArchiveError(TReason::NotAnArchive, QStringLiteral("Not a ZIP archive: the data is empty"));
    archive.Close();
    archive.Open(bytes, QString());
    return archive;
}

TArchive TArchive::FromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.exists())
        throw EVdkArchiveError(TReason::FileMissing, QStringLiteral("Archive not found: %1").arg(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw EVdkArchiveError(TReason::FileMissing,
                               QStringLiteral("Cannot read archive %1: %2").arg(fileName, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EVdkArchiveError(TReason::FileMissing,
                               QStringLiteral("Cannot read archive %1: %2").arg(fileName, file.errorString()));
    if (bytes.isEmpty())
        throw EVdkArchiveError(TReason::NotAnArchive, QStringLiteral("Not a ZIP archive: %1 is empty").arg(fileName));
    TArchive archive;
    archive.Close();
    archive.Open(bytes, fileName);
    return archive;
}

void TArchive::Open(const QByteArray& bytes, const QString& origin)
{
    fOrigin = origin;
    fBytes = bytes;
    zip_error_t error;
    zip_error_init(&error);
    // freep 0: the buffer stays ours (fBytes); libzip writes changes into buffers of its own.
    fSource = zip_source_buffer_create(fBytes.isEmpty() ? nullptr : fBytes.constData(),
                                       zip_uint64_t(fBytes.size()), 0, &error);
    if (!fSource) {
        QString text = ZipErrorText(&error);
        zip_error_fini(&error);
        throw EVdkArchiveError(TReason::Damaged, QStringLiteral("Cannot open archive %1: %2").arg(origin, text));
    }
    int flags = fBytes.isEmpty() ? (ZIP_CREATE | ZIP_TRUNCATE) : ZIP_CHECKCONS;
    fZip = zip_open_from_source(fSource, flags, &error);
    if (!fZip) {
        int code = zip_error_code_zip(&error);
        QString text = ZipErrorText(&error);
        zip_error_fini(&error);
        zip_source_free(fSource);
        fSource = nullptr;
        TReason reason = ReasonOfOpenError(code);
        QString message = reason == TReason::NotAnArchive
                              ? QStringLiteral("Not a ZIP archive: %1").arg(origin)
                              : QStringLiteral("Damaged archive %1: %2").arg(origin, text);
        throw EVdkArchiveError(reason, message);
    }
    zip_error_fini(&error);
    // Our own reference, so that the bytes can be read back after zip_close.
    zip_source_keep(fSource);
    int length = 0;
    const char* comment = zip_get_archive_comment(fZip, &length, ZIP_FL_ENC_RAW);
    fComment = comment && length > 0 ? QByteArray(comment, length) : QByteArray();
    if (!fPassword.isEmpty())
        zip_set_default_password(fZip, fPassword.constData());
}

void TArchive::Close() noexcept
{
    if (fZip)
        zip_discard(fZip);
    fZip = nullptr;
    if (fSource)
        zip_source_free(fSource);
    fSource = nullptr;
    fBytes.clear();
}

void TArchive::RaiseArchiveError(TReason reason, const QString& what) const
{
    // An archive in memory has no name worth showing.
    throw EVdkArchiveError(reason, fOrigin.isEmpty() ? what : QStringLiteral("%1 (%2)").arg(what, fOrigin));
}

void TArchive::RaiseTooLarge(const QString& entry, qint64 limit) const
{
    RaiseArchiveError(TReason::TooLarge, QStringLiteral("Archive entry %1 holds more than %2 MB")
                                             .arg(entry).arg((limit + (1 << 20) - 1) >> 20));
}

void TArchive::SetPassword(const QByteArray& password)
{
    if (password.contains('\0'))
        RaiseArchiveError(TReason::WrongPassword, QStringLiteral("An archive password cannot hold a zero byte"));
    fPassword = password;
    zip_set_default_password(fZip, fPassword.isEmpty() ? nullptr : fPassword.constData());
}

QByteArray TArchive::Comment() const
{
    return fComment;
}

void TArchive::SetComment(const QByteArray& comment)
{
    if (comment.size() > 0xFFFF)
        RaiseArchiveError(TReason::WriteFailed, QStringLiteral("Archive comment longer than 65,535 bytes"));
    fComment = comment;
}

int TArchive::EntryCount() const
{
    zip_int64_t count = zip_get_num_entries(fZip, 0);
    return count < 0 ? 0 : int(std::min<zip_int64_t>(count, std::numeric_limits<int>::max()));
}

QByteArray TArchive::EntryName(int index) const
{
    const char* name = zip_get_name(fZip, zip_uint64_t(index), ZIP_FL_ENC_RAW);
    if (index < 0 || !name)
        RaiseArchiveError(TReason::NoEntry, QStringLiteral("No archive entry number %1").arg(index));
    return QByteArray(name);
}

QList<QByteArray> TArchive::EntryNames() const
{
    QList<QByteArray> names;
    for (int i = 0, n = EntryCount(); i < n; ++i)
        names.append(EntryName(i));
    return names;
}

int TArchive::IndexOf(const QByteArray& name) const
{
    if (name.isEmpty() || name.contains('\0'))
        return -1;
    zip_int64_t index = zip_name_locate(fZip, name.constData(), ZIP_FL_ENC_RAW | ZIP_FL_NOCASE);
    return index < 0 || index > std::numeric_limits<int>::max() ? -1 : int(index);
}

int TArchive::CheckedIndex(const QByteArray& name) const
{
    int index = IndexOf(name);
    if (index < 0)
        RaiseArchiveError(TReason::NoEntry,
                          QStringLiteral("No archive entry \"%1\"").arg(QString::fromLatin1(name)));
    return index;
}

bool TArchive::IsEncrypted(int index) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (index < 0 || zip_stat_index(fZip, zip_uint64_t(index), 0, &stat) != 0)
        return false;
    return (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
}

QByteArray TArchive::Read(const QByteArray& name) const
{
    return ReadIndex(CheckedIndex(name));
}

QByteArray TArchive::ReadIndex(int index) const
{
    QByteArray data;
    ReadIndexInto(index, [&data](qint64 bytes) {
        data.resize(qsizetype(bytes));
        return data.data();
    });
    return data;
}

void TArchive::ReadInto(const QByteArray& name, const TResize& resize) const
{
    ReadIndexInto(CheckedIndex(name), resize);
}

void TArchive::ReadInto(const QByteArray& name, const TResize& resize, const TProgress& progress) const
{
    ReadIndexInto(CheckedIndex(name), resize, progress ? &progress : nullptr);
}

qint64 TArchive::AnnouncedSize(const QByteArray& name) const
{
    const int index = IndexOf(name);
    zip_stat_t stat;
    if (index < 0 || !StatChecked(index, stat) || stat.size > quint64(fReadLimit))
        return -1;
    return qint64(stat.size);
}

bool TArchive::StatChecked(int index, zip_stat_t& stat) const
{
    zip_stat_init(&stat);
    if (zip_stat_index(fZip, zip_uint64_t(index), 0, &stat) != 0)
        return false;
    return (stat.valid & ZIP_STAT_SIZE) && (stat.valid & ZIP_STAT_COMP_SIZE) && stat.size <= quint64(kMaxEntrySize)
        && stat.size <= stat.comp_size * kMaxDeflateRatio + 1024;
}

void TArchive::ReadIndexInto(int index, const TResize& resize, const TProgress* progress) const
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (index < 0 || zip_stat_index(fZip, zip_uint64_t(index), 0, &stat) != 0)
        RaiseArchiveError(TReason::NoEntry, QStringLiteral("No archive entry number %1").arg(index));
    const QString entry = QStringLiteral("\"%1\"").arg(QString::fromLatin1(stat.name ? stat.name : ""));
    const bool encrypted = (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
    const bool aes = encrypted && (stat.encryption_method == ZIP_EM_AES_128 || stat.encryption_method == ZIP_EM_AES_192
                                   || stat.encryption_method == ZIP_EM_AES_256);
    if (!(stat.valid & ZIP_STAT_SIZE) || !(stat.valid & ZIP_STAT_COMP_SIZE) || stat.size > quint64(kMaxEntrySize)
        || stat.size > stat.comp_size * kMaxDeflateRatio + 1024)
        RaiseArchiveError(TReason::Damaged, QStringLiteral("Damaged archive entry %1: impossible size").arg(entry));
    if (stat.size > quint64(fReadLimit))
        RaiseTooLarge(entry, fReadLimit);

    // Any failure from here on is a damaged entry or, for an encrypted one, a wrong
    // password: the check at opening covers only two bytes, so a wrong password
    // can get through it and shows only as data that does not authenticate.
    auto fail = [&](int code, const QString& text) {
        if (code == ZIP_ER_NOPASSWD)
            RaiseArchiveError(TReason::WrongPassword, QStringLiteral("Password needed for archive entry %1").arg(entry));
        if (encrypted || code == ZIP_ER_WRONGPASSWD)
            RaiseArchiveError(TReason::WrongPassword,
                              QStringLiteral("Wrong password or damaged archive entry %1: %2").arg(entry, text));
        RaiseArchiveError(TReason::Damaged, QStringLiteral("Damaged archive entry %1: %2").arg(entry, text));
    };

    // AES entries are read as stored and decrypted here: libzip 1.7 reports a CRC
    // error at the end of every AE-2 entry (CRC 0, as other tools write them), so
    // its own decryption cannot tell a good entry from a bad one.
    if (!aes) {
        ReadThrough(index, false, stat.size, entry, fail, resize, progress);
        return;
    }
    // The stored bytes lie within the archive we hold, so room for them is
    // taken once, as much as the archive could give and no more: growing by
    // steps would copy them over and over.
    QByteArray stored;
    stored.reserve(qsizetype(std::min<quint64>(stat.comp_size, quint64(fBytes.size())) + kReadChunk));
    ReadThrough(index, true, stat.comp_size, entry, fail, [&stored](qint64 bytes) {
        stored.resize(qsizetype(bytes));
        return stored.data();
    });
    DecryptAesEntry(stored, stat, entry, fail, resize, progress);
}

void TArchive::ReadThrough(int index, bool rawAes, quint64 expected, const QString& entry,
                           const std::function<void(int, const QString&)>& fail, const TResize& resize,
                           const TProgress* progress) const
{
    zip_file_t* file = zip_fopen_index(fZip, zip_uint64_t(index), rawAes ? ZIP_FL_ENCRYPTED : 0);
    if (!file) {
        zip_error_t* error = zip_get_error(fZip);
        fail(zip_error_code_zip(error), ZipErrorText(error));
    }
    // The buffer grows with what actually comes out, never on the directory's
    // word alone: a crafted size costs no memory before its data is inflated.
    char* data = nullptr;
    qint64 capacity = 0;
    qint64 total = 0;
    for (;;) {
        // Read on past the announced size: libzip checks the CRC only when it
        // reaches the end of the entry, and more data than announced is damage.
        if (total >= capacity) {
            capacity = GrownCapacity(capacity, qint64(expected));
            data = resize(capacity);
        }
        const zip_int64_t n = zip_fread(file, data + total, zip_uint64_t(capacity - total));
        if (n < 0) {
            zip_error_t* error = zip_file_get_error(file);
            const int code = zip_error_code_zip(error);
            if (code == ZIP_ER_CRC && rawAes && quint64(total) == expected) {
                // libzip 1.7 also checks the CRC of a stored AES entry's raw bytes
                // against the 0 of AE-2; the authentication code is checked instead.
                zip_fclose(file);
                resize(total);
                return;
            }
            const QString text = ZipErrorText(error);
            zip_fclose(file);
            fail(code, text);
        }
        if (n == 0)
            break;
        total += n;
        if (progress && quint64(total) <= expected)
            (*progress)(total);
        if (quint64(total) > expected) {
            zip_fclose(file);
            if (total > fReadLimit)
                RaiseTooLarge(entry, fReadLimit);
            fail(ZIP_ER_INCONS, QStringLiteral("more data than announced"));
        }
    }
    resize(total);
    const int closeCode = zip_fclose(file);
    if (quint64(total) != expected)
        fail(ZIP_ER_INCONS, QStringLiteral("less data than announced"));
    if (closeCode != 0) {
        zip_error_t error;
        zip_error_init(&error);
        zip_error_set(&error, closeCode, 0);
        const QString text = ZipErrorText(&error);
        zip_error_fini(&error);
        fail(closeCode, text);
    }
}

void TArchive::DecryptAesEntry(QByteArray& stored, const zip_stat_t& stat, const QString& entry,
                               const std::function<void(int, const QString&)>& fail, const TResize& resize,
                               const TProgress* progress) const
{
    const int keyLength = stat.encryption_method == ZIP_EM_AES_128 ? 16 : stat.encryption_method == ZIP_EM_AES_192 ? 24 : 32;
    const int saltLength = keyLength / 2;
    constexpr int kVerifierLength = 2;
    constexpr int kAuthLength = 10;
    if (stored.size() < saltLength + kVerifierLength + kAuthLength)
        fail(ZIP_ER_INCONS, QStringLiteral("entry too short"));
    if (fPassword.isEmpty())
        fail(ZIP_ER_NOPASSWD, QString());

    auto* bytes = reinterpret_cast<unsigned char*>(stored.data());
    const unsigned char* salt = bytes;
    const unsigned char* verifier = salt + saltLength;
    unsigned char* cipher = bytes + saltLength + kVerifierLength;
    const qsizetype cipherLength = stored.size() - saltLength - kVerifierLength - kAuthLength;
    const unsigned char* auth = cipher + cipherLength;

    unsigned char keys[2 * 32 + kVerifierLength];
    const int derived = 2 * keyLength + kVerifierLength;
    Pbkdf2HmacSha1(fPassword, salt, saltLength, 1000, keys, derived);
    if (CRYPTO_memcmp(keys + 2 * keyLength, verifier, kVerifierLength) != 0)
        fail(ZIP_ER_WRONGPASSWD, QStringLiteral("Wrong password provided"));

    unsigned char mac[20];
    THmacSha1(QByteArrayView(reinterpret_cast<const char*>(keys + keyLength), keyLength))
        .Mac(QByteArrayView(reinterpret_cast<const char*>(cipher), cipherLength), mac);
    if (CRYPTO_memcmp(mac, auth, kAuthLength) != 0)
        fail(ZIP_ER_CRC, QStringLiteral("authentication code mismatch"));

    // WinZip's counter mode: a 16-byte little-endian counter starting at 1.
    // The stored bytes are a copy of our own: decrypted where they lie.
    bool ok = true;
    {
        const TAesBlock aes(keys, keyLength);
        ok = aes.Ok();
        constexpr qsizetype kChunk = 16 * 1024;
        std::vector<unsigned char> stream(kChunk);
        unsigned char counter[16] = {};
        for (qsizetype at = 0; ok && at < cipherLength; at += kChunk) {
            const qsizetype length = std::min(kChunk, cipherLength - at);
            const qsizetype blocks = (length + 15) / 16;
            for (qsizetype b = 0; b < blocks; ++b) {
                for (unsigned char& c : counter)
                    if (++c != 0)
                        break;
                aes.Encrypt(counter, stream.data() + 16 * b);
            }
            // Eight bytes at a time: a dictionary or a phrase file is megabytes.
            qsizetype i = 0;
            for (; i + 8 <= length; i += 8) {
                quint64 text = 0, key = 0;
                std::memcpy(&text, cipher + at + i, 8);
                std::memcpy(&key, stream.data() + i, 8);
                text ^= key;
                std::memcpy(cipher + at + i, &text, 8);
            }
            for (; i < length; ++i)
                cipher[at + i] ^= stream[size_t(i)];
        }
        OPENSSL_cleanse(stream.data(), stream.size());
    }
    OPENSSL_cleanse(keys, sizeof keys);
    if (!ok)
        fail(ZIP_ER_INTERNAL, QStringLiteral("decryption failed"));
    unsigned char* plain = cipher;

    // AE-1 entries carry a CRC; AE-2 entries have 0 there and rely on the authentication code.
    const bool checkCrc = (stat.valid & ZIP_STAT_CRC) && stat.crc != 0;
    quint32 crc = 0xFFFFFFFFu;
    qint64 total = 0;
    if (stat.comp_method == ZIP_CM_STORE) {
        total = cipherLength;
        if (quint64(total) != stat.size)
            fail(ZIP_ER_INCONS, QStringLiteral("size mismatch"));
        char* data = resize(total);
        std::memcpy(data, plain, size_t(total));
        if (checkCrc)
            vdk::UpdateCRC32(data, total, crc);
        if (progress)
            (*progress)(total);
    } else if (stat.comp_method == ZIP_CM_DEFLATE) {
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            fail(ZIP_ER_ZLIB, QStringLiteral("inflate"));
        z.next_in = plain;
        z.avail_in = uInt(cipherLength);
        // The output buffer grows with the data, not with the claim. Each step's
        // CRC is taken while the step is still in the cache.
        const qint64 expected = qint64(stat.size);
        char* data = nullptr;
        qint64 capacity = 0;
        int result = Z_OK;
        while (result == Z_OK) {
            if (total >= capacity) {
                capacity = GrownCapacity(capacity, expected);
                data = resize(capacity);
            }
            const qint64 step = std::min(capacity - total, kInflateStep);
            PrefaultForWrite(data + total, step);
            z.next_out = reinterpret_cast<Bytef*>(data + total);
            z.avail_out = uInt(step);
            result = inflate(&z, Z_NO_FLUSH);
            const qint64 produced = step - qint64(z.avail_out);
            if (checkCrc)
                vdk::UpdateCRC32(data + total, produced, crc);
            total += produced;
            if (total > expected)
                break;
            if (progress)
                (*progress)(total);
            if (result == Z_BUF_ERROR && z.avail_out > 0)
                break; // input ran out before the end of the stream
        }
        const bool complete = result == Z_STREAM_END && z.avail_in == 0 && total == expected;
        inflateEnd(&z);
        if (total > fReadLimit)
            RaiseTooLarge(entry, fReadLimit);
        if (!complete)
            fail(ZIP_ER_COMPRESSED_DATA, QStringLiteral("Compressed data invalid"));
        resize(total);
    } else {
        fail(ZIP_ER_COMPNOTSUPP, QStringLiteral("Compression method not supported"));
    }
    if (checkCrc && ~crc != stat.crc)
        fail(ZIP_ER_CRC, QStringLiteral("CRC error"));
}

void TArchive::Add(const QByteArray& name, const QByteArray& data)
{
    if (name.isEmpty() || name.contains('\0'))
        RaiseArchiveError(TReason::WriteFailed, QStringLiteral("Invalid archive entry name"));
    if (data.size() > kMaxEntrySize)
        RaiseArchiveError(TReason::WriteFailed,
                          QStringLiteral("Archive entry \"%1\" is too large").arg(QString::fromLatin1(name)));
    // libzip reads the data only when the archive is committed; it owns this copy.
    // An empty entry gets no buffer: libzip keeps none for it and would never free one.
    void* copy = nullptr;
    if (!data.isEmpty()) {
        copy = std::malloc(size_t(data.size()));
        if (!copy)
            RaiseArchiveError(TReason::WriteFailed, QStringLiteral("Cannot add archive entry \"%1\": not enough memory")
                                                        .arg(QString::fromLatin1(name)));
        std::memcpy(copy, data.constData(), size_t(data.size()));
    }
    zip_source_t* source = zip_source_buffer(fZip, copy, zip_uint64_t(data.size()), 1);
    if (!source)
        std::free(copy);
    SetUpEntry(name, source);
}

namespace {

// A source of deflated data that libzip stores without inflating it again:
// its statistics name the method, the CRC and the size of the content.
struct TDeflatedSource {
    TDeflatedContent Content;
    qint64 Position = 0;
    time_t Modified = 0;
    zip_error_t Error;
};

zip_int64_t DeflatedSourceCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* s = static_cast<TDeflatedSource*>(state);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        s->Position = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const qint64 n = std::min<qint64>(qint64(std::min<zip_uint64_t>(length, kMaxEntrySize)),
                                          s->Content.Compressed.size() - s->Position);
        std::memcpy(data, s->Content.Compressed.constData() + s->Position, size_t(n));
        s->Position += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_MTIME
                    | ZIP_STAT_ENCRYPTION_METHOD;
        st->size = zip_uint64_t(s->Content.Size);
        st->comp_size = zip_uint64_t(s->Content.Compressed.size());
        st->crc = s->Content.CRC;
        st->comp_method = ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        st->mtime = s->Modified;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
        // The flag that says "fastest level", which libzip sets when it deflates itself.
        auto* attributes = static_cast<zip_file_attributes_t*>(data);
        attributes->valid |= ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
        attributes->general_purpose_bit_flags = 0x0004;
        attributes->general_purpose_bit_mask = 0x0006;
        return sizeof(zip_file_attributes_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->Error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&s->Error);
        delete s;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_GET_FILE_ATTRIBUTES, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&s->Error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

void TArchive::AddDeflated(const QByteArray& name, TDeflatedContent content)
{
    if (name.isEmpty() || name.contains('\0'))
        RaiseArchiveError(TReason::WriteFailed, QStringLiteral("Invalid archive entry name"));
    if (content.Size > kMaxEntrySize || content.Compressed.size() > kMaxEntrySize)
        RaiseArchiveError(TReason::WriteFailed,
                          QStringLiteral("Archive entry \"%1\" is too large").arg(QString::fromLatin1(name)));
    auto* state = new TDeflatedSource{std::move(content), 0, time(nullptr), {}};
    zip_error_init(&state->Error);
    zip_source_t* source = zip_source_function(fZip, DeflatedSourceCallback, state);
    if (!source) {
        zip_error_fini(&state->Error);
        delete state;
    }
    SetUpEntry(name, source);
}

void TArchive::SetUpEntry(const QByteArray& name, zip_source_t* source)
{
    auto raise = [&](const QString& step) {
        RaiseArchiveError(TReason::WriteFailed, QStringLiteral("Cannot add archive entry \"%1\" (%2): %3")
                                                    .arg(QString::fromLatin1(name), step,
                                                         ZipErrorText(zip_get_error(fZip))));
    };
    if (!source)
        raise(QStringLiteral("source"));
    // libzip refuses a name marked CP437 that happens to be valid UTF-8, so it
    // guesses; the UTF-8 flag it then sets is cleared again by ToBytes.
    const zip_int64_t index = zip_file_add(fZip, name.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS);
    if (index < 0) {
        zip_source_free(source);
        raise(QStringLiteral("add"));
    }
    if (zip_set_file_compression(fZip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1) != 0)
        raise(QStringLiteral("compression"));
    if (!fPassword.isEmpty()
        && zip_file_set_encryption(fZip, zip_uint64_t(index), ZIP_EM_AES_128, fPassword.constData()) != 0)
        raise(QStringLiteral("encryption"));
    // The DOS archive attribute, which every entry of our containers carries.
    if (zip_file_set_external_attributes(fZip, zip_uint64_t(index), 0, ZIP_OPSYS_DOS, 0x20) != 0)
        raise(QStringLiteral("attributes"));
}

// Input is gathered to this many bytes before each call of deflate, and its
// output taken in steps of the same size: few calls, and both buffers stay
// in the cache.
constexpr qsizetype kDeflateStep = 256 << 10;

struct TDeflateDevice::TStream {
    z_stream Z{};
    QByteArray Pending;
    TDeflatedContent Result;
    uLong CRC = crc32(0, nullptr, 0);
    bool Ended = false;
};

TDeflateDevice::TDeflateDevice() : f(std::make_unique<TStream>())
{
    // Raw deflate at the fastest level with libzip's memory level, as TArchive::Add stores entries.
    if (deflateInit2(&f->Z, 1, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EVdkArchiveError(TReason::WriteFailed, QStringLiteral("Cannot start compressing"));
    f->Pending.reserve(kDeflateStep);
    open(QIODevice::WriteOnly);
}

TDeflateDevice::~TDeflateDevice()
{
    if (!f->Ended)
        deflateEnd(&f->Z);
}

qint64 TDeflateDevice::writeData(const char* data, qint64 size)
{
    if (f->Ended)
        return -1;
    if (f->Pending.size() + size <= kDeflateStep) {
        f->Pending.append(data, size);
        return size;
    }
    if (!f->Pending.isEmpty()) {
        Deflate(f->Pending.constData(), f->Pending.size(), false);
        f->Pending.resize(0);
    }
    if (size >= kDeflateStep)
        Deflate(data, size, false);
    else
        f->Pending.append(data, size);
    return size;
}

void TDeflateDevice::Deflate(const char* data, qint64 size, bool last)
{
    TStream& s = *f;
    s.Result.Size += size;
    if (s.Result.Size > kMaxEntrySize)
        throw EVdkArchiveError(TReason::WriteFailed, QStringLiteral("The archive entry is too large"));
    // zlib reads a null buffer as a request for the CRC's start value.
    if (size > 0)
        s.CRC = crc32(s.CRC, reinterpret_cast<const Bytef*>(data), uInt(size));
    s.Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    s.Z.avail_in = uInt(size);
    int result = Z_OK;
    do {
        const qsizetype start = s.Result.Compressed.size();
        s.Result.Compressed.resize(start + kDeflateStep);
        s.Z.next_out = reinterpret_cast<Bytef*>(s.Result.Compressed.data() + start);
        s.Z.avail_out = uInt(kDeflateStep);
        result = deflate(&s.Z, last ? Z_FINISH : Z_NO_FLUSH);
        s.Result.Compressed.resize(start + kDeflateStep - qsizetype(s.Z.avail_out));
        if (result == Z_STREAM_ERROR)
            throw EVdkArchiveError(TReason::WriteFailed, QStringLiteral("Compressing failed"));
    } while (last ? result != Z_STREAM_END : s.Z.avail_out == 0);
}

TDeflatedContent TDeflateDevice::Finish()
{
    if (f->Ended)
        return f->Result;
    Deflate(f->Pending.constData(), f->Pending.size(), true);
    f->Pending = QByteArray();
    deflateEnd(&f->Z);
    f->Ended = true;
    f->Result.CRC = quint32(f->CRC);
    close();
    return std::move(f->Result);
}

QByteArray TArchive::ToBytes()
{
    if (EntryCount() == 0)
        return EmptyArchive(fComment);
    if (zip_close(fZip) != 0) {
        const QString text = ZipErrorText(zip_get_error(fZip));
        // The changes are lost; reopen the last committed bytes so the object stays usable.
        const QByteArray previous = fBytes;
        const QByteArray comment = fComment;
        Close();
        Open(previous, fOrigin);
        fComment = comment;
        RaiseArchiveError(TReason::WriteFailed, QStringLiteral("Cannot build the archive: %1").arg(text));
    }
    fZip = nullptr;

    QByteArray bytes;
    bool ok = zip_source_open(fSource) == 0;
    if (ok) {
        char buffer[65536];
        zip_int64_t n;
        while ((n = zip_source_read(fSource, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, qsizetype(n));
        ok = n == 0;
        zip_source_close(fSource);
    }
    const QString origin = fOrigin;
    const QByteArray comment = fComment;
    Close();
    const qsizetype end = ok ? WithComment(bytes, comment) : -1;
    if (end < 0) {
        Open(QByteArray(), origin);
        fComment = comment;
        RaiseArchiveError(TReason::WriteFailed, QStringLiteral("Cannot read back the built archive"));
    }
    ClearUtf8Flags(bytes, end);
    Open(bytes, origin);
    return bytes;
}

void TArchive::SaveToFile(const QString& fileName)
{
    // Not zip_open on the path and zip_close: libzip renames its temporary over
    // the target without syncing it to disk first, and deletes the target when no
    // entry is left. The whole archive is built in memory and saved the way all
    // user data is saved: a synced temporary beside the target, then a rename.
    const QByteArray bytes = ToBytes();
    try {
        vdk::SaveFileAtomic(fileName, bytes);
    } catch (const EVdkFileError& e) {
        throw EVdkArchiveError(TReason::WriteFailed, e.Message());
    }
    fOrigin = fileName;
}
