#include "platform/x11/SyntheticKeyGuard.h"

#include "core/PathHelpers.h"
#include "platform/x11/guard/ClipboardKeep.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

extern char** environ;

namespace vdk {

namespace {

constexpr char kGuardName[] = "vondraskellin-keyguard";
std::atomic<int> gGuardSocket{-1}; // this process's end, while the helper runs

void tellGuard(unsigned char byte)
{
    const int fd = gGuardSocket;
    if (fd < 0)
        return;
    // Never waits (a helper that stopped reading must not hold up the typing),
    // and a helper that is gone is no news: no SIGPIPE.
    ssize_t n;
    do
        n = ::send(fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
}

// The byte goes with the descriptor in one message, so the helper never sees one without the other.
void passToGuard(unsigned char byte, int fd)
{
    const int socket = gGuardSocket;
    if (socket < 0)
        return;
    iovec iov{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    ssize_t n;
    do
        n = ::sendmsg(socket, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
}

QString guardProgram()
{
    // Beside the program or where it is installed; a build's own copy serves
    // the tests, whose programs live elsewhere.
    if (QCoreApplication::instance()) {
        const QString own = vdk::HelperFile(QCoreApplication::applicationDirPath(), QLatin1String(kGuardName));
        if (!own.isEmpty() && QFileInfo(own).isExecutable())
            return own;
    }
#ifdef VDK_KEYGUARD_BUILT
    if (QFileInfo(QStringLiteral(VDK_KEYGUARD_BUILT)).isExecutable())
        return QStringLiteral(VDK_KEYGUARD_BUILT);
#endif
    return {};
}

QString startGuard()
{
    const QString program = guardProgram();
    if (program.isEmpty())
        return QStringLiteral("%1 not found").arg(QLatin1String(kGuardName));
    // A socket pair rather than a pipe: a send to a helper that is gone can
    // be kept from raising SIGPIPE.
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // The helper reads descriptor 3: an end that is 3 already would keep
    // its close-on-exec mark through the dup2 below.
    int helperEnd = fds[0];
    if (helperEnd == 3) {
        helperEnd = ::fcntl(fds[0], F_DUPFD_CLOEXEC, 4);
        ::close(fds[0]);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, helperEnd, 3);
    // The helper may outlive this process (it serves the user's clipboard):
    // it must not hold this process's output open for whoever reads it.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const QByteArray path = QFile::encodeName(program);
    char* argv[] = {const_cast<char*>(kGuardName), nullptr};
    pid_t pid = 0;
    const int rc = helperEnd < 0 ? EBADF : posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (helperEnd >= 0)
        ::close(helperEnd);
    if (rc != 0) {
        ::close(fds[1]);
        return QString::fromLocal8Bit(std::strerror(rc));
    }
    // This end stays open for the rest of this process: its closing,
    // however the process ends, is the helper's signal.
    gGuardSocket = fds[1];
    return {};
}

} // namespace

bool StartSyntheticKeyGuard(QString* error)
{
    static std::once_flag once;
    static QString failure;
    std::call_once(once, [] { failure = startGuard(); });
    if (error)
        *error = failure;
    return failure.isEmpty();
}

void NoteBorrowedKeycode(quint8 keycode)
{
    if (keycode >= 8)
        tellGuard(keycode);
}

void NoteBorrowedKeycodesRestored()
{
    tellGuard(0);
}

void KeepClipboardOnExit(const TClipboardContent& content)
{
    StartSyntheticKeyGuard();
    // Text is offered under every name a requestor may ask for it by, as the
    // clipboard's own owner answers.
    vdkguard::TKeptClipboard kept;
    for (const TClipboardItem& item : content) {
        if (item.Data.isEmpty())
            continue;
        const std::string data = item.Data.toStdString();
        if (item.Format == QLatin1String("text/plain")) {
            const std::string latin1 = QString::fromUtf8(item.Data).toLatin1().toStdString();
            kept.push_back({"UTF8_STRING", "UTF8_STRING", data});
            kept.push_back({"STRING", "STRING", latin1});
            kept.push_back({"TEXT", "UTF8_STRING", data});
            kept.push_back({"text/plain;charset=utf-8", "text/plain;charset=utf-8", data});
            kept.push_back({"text/plain", "text/plain", data});
        } else {
            const std::string format = item.Format.toLatin1().toStdString();
            kept.push_back({format, format, data});
        }
    }
    if (kept.empty()) {
        tellGuard(2);
        return;
    }
    const int fd = vdkguard::MakeKeptClipboard(kept);
    if (fd < 0) {
        tellGuard(2);
        return;
    }
    passToGuard(1, fd);
    ::close(fd);
}

} // namespace vdk
