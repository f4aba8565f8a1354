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
