// What an administrator sees of the vdkserver program before any member
// connects: the help, a wrong command line, the password step.
#include <QProcess>

#include <gtest/gtest.h>

#include "server/PhraseServer.h"

namespace {

struct TRun {
    // Stays -1 when the program does not start or does not finish in time, so a test expecting 0
    // or 2 fails instead of passing on empty output.
    int Code = -1;
    QString Out, Err;
};

TRun RunServer(const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(QStringLiteral(VDK_SERVER_BINARY), args);
    TRun r;
    if (!p.waitForStarted(10000))
        return r;
    p.write(input);
    // Gives the program end of input once what was written is out; one that reads on would
    // otherwise wait until the timeout below.
    p.closeWriteChannel();
    if (!p.waitForFinished(10000))
        return r;
    r.Code = p.exitCode();
    r.Out = QString::fromUtf8(p.readAllStandardOutput());
    r.Err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

TEST(ServerProgram, HelpExplainsEveryConfigKeyAndThePasswordStep)
{
    for (const char* option : {"--help", "-h"}) {
        const TRun r = RunServer({QLatin1String(option)});
        EXPECT_EQ(r.Code, 0) << option;
        EXPECT_TRUE(r.Err.isEmpty()) << qPrintable(r.Err);
        // The line start, the two spaces and the "=" pin each key to an entry of its own:
        // "password" is not satisfied by "password_mode=", nor "port" by "discovery_port=".
        for (const char* key : {"listen", "port", "file", "password_mode", "password", "read_only_users", "read_only",
                                "config_users", "statistics", "identity", "discovery_port", "announce",
                                "tls_certificate", "tls_key", "log", "login_timeout", "idle_timeout",
                                "lock_idle_timeout", "max_connections", "max_per_address"})
            EXPECT_TRUE(r.Out.contains(QStringLiteral("\n  %1=").arg(QLatin1String(key)))) << key;
        EXPECT_TRUE(r.Out.contains(QLatin1String("vdkserver --hash-password")));
    }
}

TEST(ServerProgram, AWrongCommandLineSaysHowToGetHelp)
{
    // No arguments at all, an option without its value, and a valid option with one argument too
    // many.
    for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("--config")},
                                    QStringList{QStringLiteral("--help"), QStringLiteral("x")}}) {
        const TRun r = RunServer(args);
        EXPECT_EQ(r.Code, 2) << qPrintable(args.join(' '));
        // The complaint goes to standard error alone, so a script capturing the output never takes
        // it for a result.
        EXPECT_TRUE(r.Out.isEmpty());
        EXPECT_TRUE(r.Err.contains(QLatin1String("--help"))) << qPrintable(r.Err);
    }
}

TEST(ServerProgram, TheHashedPasswordOpensTheServerAndNothingElseDoes)
{
    // The line end is not part of the password: the check below passes without it.
    const TRun r = RunServer({QStringLiteral("--hash-password")}, "team secret\n");
    ASSERT_EQ(r.Code, 0) << qPrintable(r.Err);
    const QString hash = r.Out.trimmed();
    EXPECT_FALSE(hash.contains(QLatin1String("team secret")));
    EXPECT_TRUE(CheckServerPassword(hash, QStringLiteral("team secret")));
    // Differs only in the case of the last letter.
    EXPECT_FALSE(CheckServerPassword(hash, QStringLiteral("team secreT")));
    // An empty line is refused as a password, with the same exit code as a wrong command line.
    EXPECT_EQ(RunServer({QStringLiteral("--hash-password")}, "\n").Code, 2);
}
