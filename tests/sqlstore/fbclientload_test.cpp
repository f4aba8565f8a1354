// The Firebird client library is not part of a start: it is loaded with the
// first database call, which then behaves as a linked library would.
#include "storage/sql/FbClient.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

bool ClientLibraryMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libfbclient");
}

} // namespace

TEST(FbClientLoad, TheClientLibraryComesWithTheFirstCallAndAnswersIt)
{
    EXPECT_FALSE(ClientLibraryMapped()) << "linked into the program, it would load at every start";
    TFbConnection connection;
    // A port on this machine that nothing listens on: the call reaches the
    // client library, which reports the server as out of reach.
    try {
        connection.Attach(QStringLiteral("127.0.0.1/1:/nowhere/phrases.vdksql"), {QStringLiteral("nobody"), QString()});
        ADD_FAILURE() << "attached to nothing";
    } catch (const EVdkSQLError& e) {
        EXPECT_TRUE(e.ServerUnreachable()) << qPrintable(e.Message()) << " code " << e.Code();
    }
    EXPECT_TRUE(ClientLibraryMapped());
    EXPECT_FALSE(connection.Connected());
}

// A location names a server, with its port where it is not the usual one, or
// a local path; the server's part decides where backups and the account go.
TEST(FbLocation, AServerPortStaysWithItsHost)
{
    const struct {
        const char* location;
        const char* host;
        const char* database;
    } rows[] = {
        {"db.example:/srv/phrases.vdksql", "db.example", "/srv/phrases.vdksql"},
        {"127.0.0.1/3051:/srv/phrases.vdksql", "127.0.0.1/3051", "/srv/phrases.vdksql"},
        {"db.example:phrases", "db.example", "phrases"},
        {"/srv/phrases.vdksql", "", "/srv/phrases.vdksql"},
        {"/srv/a:b/phrases.vdksql", "", "/srv/a:b/phrases.vdksql"},
    };
    for (const auto& row : rows) {
        const TFbLocation l = TFbLocation::Parse(QString::fromLatin1(row.location));
        EXPECT_EQ(l.Host.toStdString(), row.host) << row.location;
        EXPECT_EQ(l.Database.toStdString(), row.database) << row.location;
    }
    EXPECT_EQ(TFbLocation::Parse(QStringLiteral("127.0.0.1/3051:/srv/x")).ServiceManager().toStdString(),
              "127.0.0.1/3051:service_mgr");
}
