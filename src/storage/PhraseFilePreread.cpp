#include "storage/PhraseFilePreread.h"

#include "core/BuiltInKeys.h"
#include "core/Exception.h"
#include "core/PhraseXMLReader.h"
#include "data/DetachedTree.h"
#include "data/VdkPhrase.h"
#include "storage/PhraseFileFormat.h"

#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vdkpf {

namespace {

// What tells a file apart from the one read: a save renames a new file over
// the old one (a new inode), an edit in place changes the times.
struct TFileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    timespec Modified{};
    timespec Changed{};
    bool operator==(const TFileIdentity& o) const
    {
        return Device == o.Device && Inode == o.Inode && Size == o.Size
            && Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec
            && Changed.tv_sec == o.Changed.tv_sec && Changed.tv_nsec == o.Changed.tv_nsec;
    }
};

TFileIdentity IdentityOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

struct TEntry {
    TFileIdentity Identity;
    TPrereadFile File;
};

// Plain system calls: the worker makes no Qt object, since the first thread
// to make one becomes Qt's main thread, and it may run before the real one has.
bool ReadAll(int fd, qint64 size, QByteArray& into)
{
    into.resize(qsizetype(size));
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, into.data() + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    // More than fstat said: the file grows while we read; leave it to the loader.
    char extra;
    return ::read(fd, &extra, 1) == 0;
}

// A regular file's bytes, under a shared lock when asked (a cooperating
// writer then does not replace it meanwhile), with what identifies the copy read.
std::optional<QByteArray> ReadRegularFile(const QString& path, bool lock, TFileIdentity* identity = nullptr)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    if (lock)
        ::flock(fd, LOCK_SH);
    std::optional<QByteArray> bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bytes.emplace();
        if (!ReadAll(fd, st.st_size, *bytes))
            bytes.reset();
        else if (identity)
            *identity = IdentityOf(st);
    }
    if (lock)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return bytes;
}

// A failure of any kind leaves the file to the loader, which reads it again
// and reports what it finds.
std::optional<TEntry> ReadAhead(const QString& path, const QByteArray& password, qint64 limit,
                                const std::optional<vdkdata::TUserIdentity>& user)
{
    std::optional<TEntry> entry(std::in_place);
    std::optional<QByteArray> bytes = ReadRegularFile(path, true, &entry->Identity);
    if (!bytes || !bytes->startsWith("PK"))
        return std::nullopt;
    entry->File.Bytes = std::move(*bytes);
    try {
        TPrereadFile& f = entry->File;
        f.Archive = TArchive::FromBytes(f.Bytes);
        f.Archive.SetPassword(password);
        f.Archive.SetReadLimit(limit);
        if (!f.Archive.Contains(MainEntryName))
            return std::nullopt;
        ReadMainEntry(f.Archive, MainEntryName, f.Document, f.Text);
        if (f.Archive.Contains(PasswordEntryName))
            f.PasswordEntry = f.Archive.Read(PasswordEntryName);
    } catch (...) {
        return std::nullopt;
    }
    // A tree the file cannot take leaves the document for the loader to parse.
    if (TPrereadFile& f = entry->File; user && f.Text) {
        auto tree = std::make_shared<TDetachedTree>(*user);
        const int parts = BuildParts(f.Text->Text().size(), int(std::thread::hardware_concurrency()));
        if (tree->Build(f.Text->Text(), parts)) {
            f.Tree = std::move(tree);
            f.Text.reset();
        }
    }
    return entry;
}

class TPreread {
public:
    ~TPreread() { Drop(); }

    void Start(std::function<QStringList()> listPaths, std::optional<vdkdata::TUserIdentity> user)
    {
        std::lock_guard lock(fMutex);
        if (fThread.joinable() || !fEntries.empty())
            return;
        // The worker makes nodes of every kind a phrase file holds; their
        // creators are in place before it starts.
        if (user)
            vdkdata::RegisterPhraseClasses();
        fPassword = vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword).toUtf8();
        fLimit = MaxDocumentBytes();
        fListing = true;
        fThread = std::thread([this, listPaths = std::move(listPaths), password = fPassword, user = std::move(user)] {
            QStringList paths;
            try {
                paths = listPaths();
            } catch (...) {
            }
            // The listing may have set the user's document limit: the files
            // are inflated under that one, never under the default first.
            const qint64 limit = MaxDocumentBytes();
            {
                std::lock_guard lock(fMutex);
                fLimit = limit;
                fPending = paths;
                fListing = false;
                fChanged.notify_all();
            }
            for (const QString& path : paths) {
                std::optional<TEntry> entry = ReadAhead(path, password, limit, user);
                std::lock_guard lock(fMutex);
                if (entry)
                    fEntries.emplace(path, std::move(*entry));
                fPending.removeOne(path);
                fChanged.notify_all();
            }
        });
    }

    std::optional<TPrereadFile> Take(const QString& path)
    {
        std::unique_lock lock(fMutex);
        fChanged.wait(lock, [&] { return !fListing && !fPending.contains(path); });
        const auto it = fEntries.find(path);
        if (it == fEntries.end())
            return std::nullopt;
        TEntry entry = std::move(it->second);
        fEntries.erase(it);
        if (fPassword != vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword).toUtf8() || fLimit != MaxDocumentBytes())
            return std::nullopt;
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !(IdentityOf(st) == entry.Identity))
            return std::nullopt;
        return std::move(entry.File);
    }

    void Drop()
    {
        std::thread thread;
        {
            std::lock_guard lock(fMutex);
            thread = std::move(fThread);
        }
        if (thread.joinable())
            thread.join();
        std::lock_guard lock(fMutex);
        fEntries.clear();
        fPending.clear();
        fListing = false;
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::thread fThread;
    bool fListing = false; // the worker is still finding the files
    QStringList fPending;  // found and not yet read
    std::map<QString, TEntry> fEntries;
    QByteArray fPassword;
    qint64 fLimit = 0;
};

TPreread& Preread()
{
    static TPreread preread;
    return preread;
}

} // namespace

void StartPreread(std::function<QStringList()> listPaths, std::optional<vdkdata::TUserIdentity> user)
{
    Preread().Start(std::move(listPaths), std::move(user));
}

std::optional<QByteArray> ReadWholeFile(const QString& path)
{
    return ReadRegularFile(path, false);
}

int BuildParts(qsizetype characters, int cores)
{
    constexpr qsizetype kPartCharacters = qsizetype(1) << 20;
    constexpr int kMostParts = 3;
    const int room = std::clamp(cores - 1, 1, kMostParts);
    return int(std::clamp<qsizetype>(characters / kPartCharacters, 1, room));
}

std::optional<TPrereadFile> TakePreread(const QString& path)
{
    return Preread().Take(path);
}

void DropPreread()
{
    Preread().Drop();
}

} // namespace vdkpf
