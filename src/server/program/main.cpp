// vdkserver --config FILE: serves one phrase file to the team's programs until
// SIGTERM or SIGINT. vdkserver --hash-password reads a password from standard
// input and prints the form the config file's "password" key takes.
#include "server/PhraseServer.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The two ends of the socket pair that carries a signal into the event loop: OnSignal writes to
// the second, the notifier in main watches the first. Both are -1 until main has made the pair,
// which happens before the handler is installed, so the handler finds a real descriptor.
int gSignalPipe[2] = {-1, -1};

// Runs in signal context, possibly in the middle of an allocation or a Qt call, where just
// async-signal-safe functions such as write may be used. So it does no more than send a byte;
// logging and quitting happen later, in the notifier's slot.
void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
}

constexpr const char* kUsage = "usage: vdkserver --config FILE\n"
                               "       vdkserver --hash-password < password\n"
                               "       vdkserver --help\n";

// The text goes to stderr, so a script that reads the hash or the port from stdout does not take
// it for a result.
int Usage()
{
    std::fputs(kUsage, stderr);
    std::fputs("vdkserver --help explains the configuration.\n", stderr);
    return 2;
}

// Everything an administrator needs without the manual at hand: each key the
// config file may hold, its default, and how the password gets there.
int Help()
{
    std::fputs(kUsage, stdout);
    std::fputs(R"(
Serves one phrase file to a team's Vondraskellin programs until SIGTERM or
Ctrl+C. The configuration is an INI file with one section, [server]:

  listen=ADDRESS        address to listen on (default 127.0.0.1; 0.0.0.0
                        serves every network the machine is on)
  port=N                TCP port (default 1026; 0 picks a free one)
  file=PATH             the served phrase file (.vkp), required; a relative
                        path starts at the config file's folder; a missing
                        file starts empty
  password_mode=MODE    none: no password (the default without a password);
                        remember: asked once per run of a member's program
                        (the default with a password); every: asked at
                        every connection
  password=HASH         the password's salted hash, never the password
                        itself; make it with --hash-password (see below)
  read_only_users=LIST  seat names, separated by commas, that may only read
  read_only=BOOL        true: everybody may only read (default false)
  config_users=LIST     seat names that may change the file's settings
                        (a seat name is what a member's program reports,
                        not a login: the password keeps others out)
  statistics=BOOL       whether members' programs send their saved-time
                        statistics (default false)
  identity=TEXT         the name by which members' programs recognise this
                        server (default: made from the served file's path)
  discovery_port=N      UDP port on which the server answers programs that
                        look for servers on the network (default 0: none)
  announce=LIST         the addresses such answers name, separated by
                        commas (default: the listen address)
  tls_certificate=PATH  PEM certificate; together with tls_key every
  tls_key=PATH          connection is encrypted (give both or neither)
  log=PATH              log file (default: standard error)
  login_timeout=S       seconds to log in and for any command line to
                        arrive (default 5)
  idle_timeout=S        seconds a logged-in connection may stay silent
                        (default 60; members' programs poll every 1.5 s)
  lock_idle_timeout=S   seconds the edit lock's holder may stay silent
                        before the lock is freed (default 600)
  max_connections=N     connections held at most (default 500; never more
                        than the open-file limit allows)
  max_per_address=N     connections from one address (default 128; never
                        more than half of max_connections)

The password: run
  vdkserver --hash-password
type the password and press Enter (or pipe it in: it is read from standard
input, one line, never from the command line where other users could see
it). The line printed, sha256:..., goes into the config file as
  password=sha256:...
with password_mode=remember or every. Members type the password itself
when their program asks for it.

Exit status: 0 after a clean stop, 1 when the configuration or the start
fails (the reason is printed), 2 for a wrong command line.
)",
               stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The program's own name is dropped, so the size tests below count what the user typed:
    // "--config FILE" is 2.
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")))
        return Help();
    // Handled before any configuration is read, so a password can be hashed before a config file
    // exists.
    if (args.size() == 1 && args[0] == QLatin1String("--hash-password")) {
        QTextStream in(stdin);
        // readLine takes off the line end, so the hash covers the password alone, whether it was
        // typed or piped. An empty line and a closed input both give an empty string, which ends
        // with the usage text instead of a hash.
        const QString password = in.readLine();
        if (password.isEmpty())
            return Usage();
        std::printf("%s\n", qPrintable(HashServerPassword(password)));
        return 0;
    }
    if (args.size() != 2 || args[0] != QLatin1String("--config"))
        return Usage();
    QString error;
    const std::optional<TServerConfig> config = ReadServerConfig(args[1], error);
    if (!config) {
        std::fprintf(stderr, "vdkserver: %s\n", qPrintable(error));
        return 1;
    }
    // Every connection takes a file: the soft limit (often 1024) is raised
    // to the hard one, and the server holds no more connections than that allows.
    struct rlimit files {};
    // The old soft limit, kept because it can be logged only once the server exists. 0 means
    // nothing was raised: with a soft limit of 1024 and a hard one of 4096 it becomes 1024, with
    // both at 4096 it stays 0.
    rlim_t before = 0;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        before = files.rlim_cur;
        files.rlim_cur = files.rlim_max;
        // A refused raise is no reason to stop: the process goes on with its old limit, and 0
        // keeps the log from reporting a raise.
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
            before = 0;
    }
    // Built after the limit was raised, because the number of connections it holds depends on that
    // limit.
    TPhraseServer server(*config);
    if (before != 0)
        server.Log(QStringLiteral("Open-file limit raised from %1 to %2").arg(qulonglong(before)).arg(qulonglong(files.rlim_cur)));
    if (!server.Start(error)) {
        std::fprintf(stderr, "vdkserver: %s\n", qPrintable(error));
        return 1;
    }
    server.Log(QStringLiteral("Holding at most %1 connections, %2 from one address")
                   .arg(server.MaxConnections())
                   .arg(server.MaxPerAddress()));
    // The port really used, for whoever started the server on port 0.
    std::printf("listening on %u\n", unsigned(server.Port()));
    // Output to a pipe is buffered in blocks and exec does not return until the stop, so without
    // the flush a waiting parent process would not see the port.
    std::fflush(stdout);

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0)
        return 1;
    QSocketNotifier notifier(gSignalPipe[0], QSocketNotifier::Read);
    // Runs in the event loop, not in the handler, so logging is allowed here. After quit, exec
    // returns and the notifier and the server are destroyed in the usual order.
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        server.Log(QStringLiteral("Stopping"));
        app.quit();
    });
    // Installed last, when the socket pair and the notifier are ready. A signal that comes before
    // exec leaves its byte in the socket, and the notifier fires as soon as the loop runs; one
    // that comes before this line ends the process at once.
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    return app.exec();
}
