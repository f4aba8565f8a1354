// The program's one ZIP archive: phrase files, node copies, import streams and
// the auto-learn dictionary all read and write their containers through it.
#pragma once

#include "core/Exception.h"

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

typedef struct zip zip_t;
typedef struct zip_source zip_source_t;
struct zip_stat;

// A failure of an archive operation; Reason() tells callers what kind, the
// message names the archive or the entry.
class EVdkArchiveError : public EVdkFileError {
public:
    enum class TReason {
        FileMissing,   // the archive file does not exist or cannot be read
        NotAnArchive,  // the bytes are no ZIP archive (foreign or truncated beyond its directory)
        Damaged,       // inconsistent directory, bad entry data, CRC mismatch
        NoEntry,       // no entry of that name
        WrongPassword, // wrong or missing password, or an encrypted entry whose data does not authenticate
        WriteFailed,   // building the archive or saving it failed
        TooLarge,      // an entry holds more than the reader's limit
    };
    EVdkArchiveError(TReason reason, QString message)
        : EVdkFileError(std::move(message)), fReason(reason) {}
    TReason Reason() const { return fReason; }

private:
    TReason fReason;
};

// An entry's content already deflated the way TArchive stores it, with what
// the archive's directory needs of the content itself.
struct TDeflatedContent {
    QByteArray Compressed;
    quint32 CRC = 0;
    qint64 Size = 0;
};

// Deflates what is written to it as it comes, the way an archive entry is
// stored: the content of a large entry (an export of a whole library) never
// has to be held whole, and writing it touches no more fresh memory than its
// compressed form.
class TDeflateDevice : public QIODevice {
public:
    TDeflateDevice();
    ~TDeflateDevice() override;
    // Ends the stream; nothing may be written afterwards.
    TDeflatedContent Finish();

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private:
    void Deflate(const char* data, qint64 size, bool last);
    struct TStream;
    std::unique_ptr<TStream> f;
};

// An archive held in memory. Entries added with a password set are written as
// WinZip AES-128 with Deflate at the fastest level, without Zip64 and with
// their names stored as given (no Unicode flag); the comment is stored as given.
// Names are the stored bytes: callers that keep "html_images\x.png" get exactly that.
class TArchive {
public:
    // A new, empty archive.
    TArchive();
    ~TArchive();
    TArchive(TArchive&& other) noexcept;
    TArchive& operator=(TArchive&& other) noexcept;
    TArchive(const TArchive&) = delete;
    TArchive& operator=(const TArchive&) = delete;

    // Opens the archive held in Bytes (a received stream) or in a file.
    static TArchive FromBytes(const QByteArray& bytes);
    static TArchive FromFile(const QString& fileName);

    // The password used to read encrypted entries and to encrypt entries added
    // afterwards; empty means entries are added unencrypted. Bytes as stored:
    // callers choose the encoding. A password cannot hold a zero byte.
    void SetPassword(const QByteArray& password);

    QByteArray Comment() const;
    // At most 65,535 bytes.
    void SetComment(const QByteArray& comment);

    int EntryCount() const;
    QByteArray EntryName(int index) const;
    QList<QByteArray> EntryNames() const;
    // The index of the entry whose name matches without regard to ASCII case; -1 when none.
    int IndexOf(const QByteArray& name) const;
    bool Contains(const QByteArray& name) const { return IndexOf(name) >= 0; }
    bool IsEncrypted(int index) const;

    // Entries that inflate to more bytes than this are refused (TooLarge) while
    // they are read, before more memory than the limit is taken.
    void SetReadLimit(qint64 bytes) { fReadLimit = bytes; }
    qint64 ReadLimit() const { return fReadLimit; }

    // The whole content of an entry, checked to the end (CRC and, for AES
    // entries, the authentication code); raises EVdkArchiveError otherwise.
    QByteArray Read(const QByteArray& name) const;
    QByteArray ReadIndex(int index) const;
    // The size the directory announces for an entry, when it passes the checks
    // a read makes first (the read limit, a ratio deflate can reach); -1
    // otherwise, or when there is no such entry. A reader may set aside address
    // space for it, not memory: only the read tells the true size.
    qint64 AnnouncedSize(const QByteArray& name) const;
    // Gives room for Bytes bytes of content in all, keeping those written so
    // far, and returns their start; its last call sets the content's size.
    using TResize = std::function<char*(qint64 bytes)>;
    // The same, written into memory the caller owns: a reader that keeps the
    // content in a container of its own (a document as text) needs no copy.
    void ReadInto(const QByteArray& name, const TResize& resize) const;
    // The same, telling PROGRESS how many bytes of content are in place after
    // each step, so that a reader on another thread can take them while the
    // rest is read. Only the end of the call says that the content is whole
    // and checked: a failure may still come after any step.
    using TProgress = std::function<void(qint64 bytes)>;
    void ReadInto(const QByteArray& name, const TResize& resize, const TProgress& progress) const;

    // Adds an entry, replacing one of the same name.
    void Add(const QByteArray& name, const QByteArray& data);
    // The same for content a TDeflateDevice deflated: it is stored as it is,
    // and encrypted like any other entry when a password is set.
    void AddDeflated(const QByteArray& name, TDeflatedContent content);
    void Remove(const QByteArray& name);

    // The archive as bytes, all changes included.
    QByteArray ToBytes();
    // Writes ToBytes() to FileName atomically, as a private (0600) file; the old
    // file stays as it was when anything fails.
    void SaveToFile(const QString& fileName);

private:
    // Compression, encryption and attributes of a newly added entry.
    void SetUpEntry(const QByteArray& name, zip_source_t* source);
    void Open(const QByteArray& bytes, const QString& origin);
    void Close() noexcept;
    int CheckedIndex(const QByteArray& name) const;
    void ReadIndexInto(int index, const TResize& resize, const TProgress* progress = nullptr) const;
    // The entry's statistics when its announced size passes the first checks.
    bool StatChecked(int index, struct zip_stat& stat) const;
    void ReadThrough(int index, bool rawAes, quint64 expected, const QString& entry,
                     const std::function<void(int, const QString&)>& fail, const TResize& resize,
                     const TProgress* progress = nullptr) const;
    void DecryptAesEntry(QByteArray& stored, const struct zip_stat& stat, const QString& entry,
                         const std::function<void(int, const QString&)>& fail, const TResize& resize,
                         const TProgress* progress = nullptr) const;
    [[noreturn]] void RaiseTooLarge(const QString& entry, qint64 limit) const;
    [[noreturn]] void RaiseArchiveError(EVdkArchiveError::TReason reason, const QString& what) const;

    zip_t* fZip = nullptr;
    zip_source_t* fSource = nullptr;  // the in-memory bytes the archive lives in
    QByteArray fBytes;                // backing store of fSource until the first commit
    QByteArray fPassword;
    QByteArray fComment;
    QString fOrigin;                  // the file name or "memory", for messages
    qint64 fReadLimit = 0x7FFFFFFF;
};
