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

int gSignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
}

int Usage()
{
    std::fputs("usage: vdkserver --config FILE\n       vdkserver --hash-password < password\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 && args[0] == QLatin1String("--hash-password")) {
        QTextStream in(stdin);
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
    rlim_t before = 0;
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        before = files.rlim_cur;
        files.rlim_cur = files.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
            before = 0;
    }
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
    std::fflush(stdout);

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0)
        return 1;
    QSocketNotifier notifier(gSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        server.Log(QStringLiteral("Stopping"));
        app.quit();
    });
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    return app.exec();
}
