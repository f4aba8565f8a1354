/*
 * Pins down the helpers behind a client's talk with the phrase server: splitting a location,
 * cutting lines and block lengths out of raw bytes, coding passwords and timing retries. They are
 * called directly with literal text and byte arrays, so no connection is opened. TakeLine yields
 * the kind of line that ParseReplyLine and ReplyNumber then read. The tests share no state and can
 * run in any order.
 */
#include "server/PhraseServer.h"
#include "server/ServerWire.h"

#include <gtest/gtest.h>

using namespace vdknet;

TEST(ServerWire, LocationsWithoutAUsablePortUseTheDefault)
{
    struct Row {
        const char* location;
        const char* host;
        quint16 port;
    };
    // The port must fit a quint16: 70000 cast down would turn into 70000 - 65536 = 4464, so the
    // range has to be checked before narrowing. Spaces around host and port are dropped.
    for (const Row& row : {Row{"server", "server", 1026}, Row{"server:0", "server", 1026},
                           Row{"server:-5", "server", 1026}, Row{"server:abc", "server", 1026},
                           Row{"server:70000", "server", 1026}, Row{" 10.0.0.2 : 1030", "10.0.0.2", 1030}}) {
        const THostPort split = SplitLocation(QLatin1String(row.location));
        EXPECT_EQ(split.Host, QLatin1String(row.host)) << row.location;
        EXPECT_EQ(split.Port, row.port) << row.location;
    }
}

TEST(ServerWire, LinesAndBlocksAreCheckedBeforeTheyAreTrusted)
{
    // Each successful TakeLine removes one line with its CRLF or bare LF. The third call finds
    // only "rest", which has no line end yet, so it returns nothing and leaves tooLong unset.
    QByteArray buffer("200 ok\r\n210-more\nrest");
    bool tooLong = false;
    EXPECT_EQ(TakeLine(buffer, tooLong), QByteArray("200 ok"));
    EXPECT_EQ(TakeLine(buffer, tooLong), QByteArray("210-more"));
    EXPECT_FALSE(TakeLine(buffer, tooLong));
    EXPECT_FALSE(tooLong);
    QByteArray endless(MaxLine + 10, 'a');
    EXPECT_FALSE(TakeLine(endless, tooLong));
    EXPECT_TRUE(tooLong);

    EXPECT_EQ(ParseReplyLine("214-busy")->Code, 214);
    EXPECT_TRUE(ParseReplyLine("214-busy")->Continues);
    EXPECT_FALSE(ParseReplyLine("2x4 no"));
    // The letter outside ASCII becomes a question mark, and CR and LF become one space each, so a
    // value cannot start a second line on the wire.
    EXPECT_EQ(WireLine(QStringLiteral("PASS \u00e9\r\nX")), QByteArray("PASS ?  X\r\n"));

    EXPECT_EQ(BlockLength(BlockHeader(1234)), 1234);
    EXPECT_EQ(BlockLength(BlockHeader(0)), 0);
    EXPECT_FALSE(BlockLength(BlockHeader(-1)));
    EXPECT_FALSE(BlockLength(BlockHeader(qint32(MaxBlock + 1))));
    EXPECT_FALSE(BlockLength(QByteArray("\0\0", 2)));
}

TEST(ServerWire, PasswordsTravelOnOneLineAndAreStoredHashed)
{
    const QString key = QStringLiteral("#48Qwrtz]pohkvbx%3");
    for (const QString& password : {QStringLiteral("pw"), QString(200, QLatin1Char('x')), QStringLiteral("p\u00e4ss w\u00f6rd")}) {
        const QString encoded = EncodePassword(password, key);
        EXPECT_FALSE(encoded.contains(QLatin1Char('\n')));
        EXPECT_EQ(DecodePassword(encoded, key), password);
        // An old client's line breaks are read too.
        EXPECT_EQ(DecodePassword(encoded.left(10) + QStringLiteral("\r\n") + encoded.mid(10), key), password);
    }
    EXPECT_EQ(DecodePassword(QStringLiteral("not base64 at all!"), key), QString());

    const QString hash = HashServerPassword(QStringLiteral("team secret"));
    EXPECT_FALSE(hash.contains(QStringLiteral("team secret")));
    // Hashing the same password twice gives different text, so CheckServerPassword cannot simply
    // hash again and compare strings.
    EXPECT_NE(hash, HashServerPassword(QStringLiteral("team secret")));
    EXPECT_TRUE(CheckServerPassword(hash, QStringLiteral("team secret")));
    EXPECT_FALSE(CheckServerPassword(hash, QStringLiteral("team secreT")));
    EXPECT_FALSE(CheckServerPassword(hash, QString()));
    EXPECT_FALSE(CheckServerPassword(QStringLiteral("plain"), QStringLiteral("plain")));
}

TEST(ServerWire, RepliesNameTheirVersionAndRetriesBackOff)
{
    struct Number {
        const char* line;
        qint64 number;
    };
    // Only a non-negative number ending the reply counts, never the reply code itself; 0 stands
    // for none. The first value needs more than 32 bits.
    for (const Number& row : {Number{"200 content 1765843200123", 1765843200123}, Number{"250 stored 18", 18},
                              Number{"200 content", 0}, Number{"200", 0}, Number{"452 changed meanwhile, now x", 0},
                              Number{"200 content -4", 0}})
        EXPECT_EQ(ReplyNumber(row.line), row.number) << row.line;

    // Attempts failing in a row wait twice as long each time, up to the cap; a
    // server that is only down is tried again at least every 30 seconds.
    struct Pause {
        int failures;
        TConnectFailure failure;
        int pause;
    };
    // The pause is 2000 * 2^(failures - 1): five failures give 32000, and nine would give 512000
    // but stop at 300000. Refused and Unreachable stop at 30000. With 60 failures plain doubling
    // would overflow an int, so the cap must hold before that.
    for (const Pause& row : {Pause{1, TConnectFailure::Untrusted, 2000}, Pause{2, TConnectFailure::Untrusted, 4000},
                             Pause{5, TConnectFailure::WrongPassword, 32000},
                             Pause{8, TConnectFailure::TLSExpected, 256000},
                             Pause{9, TConnectFailure::NoTLS, 300000}, Pause{60, TConnectFailure::Other, 300000},
                             Pause{4, TConnectFailure::Refused, 16000}, Pause{5, TConnectFailure::Refused, 30000},
                             Pause{40, TConnectFailure::Unreachable, 30000}})
        EXPECT_EQ(RetryPause(2000, row.failures, row.failure), row.pause) << row.failures << ' ' << int(row.failure);
}
