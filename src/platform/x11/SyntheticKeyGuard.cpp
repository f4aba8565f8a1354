#include "platform/x11/SyntheticKeyGuard.h"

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

QString guardProgram()
{
    // Beside the program; a build's own copy serves the tests, whose programs live elsewhere.
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kGuardName);
        if (QFileInfo(beside).isExecutable())
            return beside;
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

} // namespace vdk
