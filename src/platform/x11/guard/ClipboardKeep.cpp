/*
 * Packs a list of clipboard targets into a sealed memfd and unpacks it again from a descriptor. A
 * target is three strings in the order Target, Type, Data, and a string is a 32-bit length in host
 * byte order followed by its bytes. There is no count and no end mark: the size of the memory
 * tells the reader where the list ends, so writer and reader must agree on order and layout.
 */
#include "platform/x11/guard/ClipboardKeep.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace vdkguard {

namespace {

bool writeAll(int fd, const void* data, size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool readAll(int fd, void* data, size_t size)
{
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool writeString(int fd, const std::string& s)
{
    const auto size = uint32_t(s.size());
    return writeAll(fd, &size, sizeof size) && writeAll(fd, s.data(), s.size());
}

// left counts the bytes not yet read. A length is held against it before the resize, so a wrong
// one fails instead of asking for up to 4 GiB.
bool readString(int fd, std::string& s, off_t& left)
{
    uint32_t size = 0;
    if (left < off_t(sizeof size) || !readAll(fd, &size, sizeof size))
        return false;
    left -= off_t(sizeof size);
    if (off_t(size) > left)
        return false;
    s.resize(size);
    left -= off_t(size);
    return readAll(fd, s.data(), size);
}

} // namespace

int MakeKeptClipboard(const TKeptClipboard& content)
{
    const int fd = ::memfd_create("vondraskellin-clipboard", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    for (const TKeptTarget& t : content) {
        if (!writeString(fd, t.Target) || !writeString(fd, t.Type) || !writeString(fd, t.Data)) {
            ::close(fd);
            return -1;
        }
    }
    // What the guard reads is what was handed over, whatever happens to this process.
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return fd;
}

bool ReadKeptClipboard(int fd, TKeptClipboard& content)
{
    content.clear();
    // Writing left the offset at the end, and a passed descriptor shares that offset, so without
    // the seek back nothing would be read.
    off_t left = ::lseek(fd, 0, SEEK_END);
    if (left < 0 || ::lseek(fd, 0, SEEK_SET) != 0)
        return false;
    while (left > 0) {
        TKeptTarget t;
        if (!readString(fd, t.Target, left) || !readString(fd, t.Type, left) || !readString(fd, t.Data, left))
            return false;
        content.push_back(std::move(t));
    }
    return true;
}

} // namespace vdkguard
