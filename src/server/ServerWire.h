// The phrase server's wire: ASCII command lines ended by CR LF, replies
// "NNN text" (with "NNN-text" continuation lines), data lines ended by LF, and
// content blocks of a 4-byte big-endian length and that many bytes. Both sides
// check every length before they trust it.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vdknet {

constexpr quint16 DefaultPort = 1026;
constexpr quint16 DefaultServerUDPPort = 1037;
constexpr quint16 DefaultListenUDPPort = 1036;
// No line on the wire, command, reply or data, is longer.
constexpr qsizetype MaxLine = 16384;
// The largest content block either side accepts.
constexpr qint64 MaxBlock = qint64(256) * 1024 * 1024;
// The oldest server version the client accepts (as StrToVersion gives it).
constexpr int OldestServerVersion = 9000005;
// The version this server reports.
inline constexpr char ServerVersion[] = "9.2.0";
// From this server version on every content reply names the content's version
// ("200 content 17") and an upload names the version it was based on
// ("UPDATEFILE 17"): the server refuses one based on an older version (452) or
// made while another member holds the edit lock (450), and confirms a stored
// one with its new version ("250 stored 18"). An older server ignores the
// argument and confirms nothing, so a client sends it only to a newer one; an
// older client's bare UPDATEFILE counts as based on what its connection last
// received.
constexpr int VersionedUploadsSince = 9002000;
namespace reply {
constexpr int Locked = 450, ReadOnly = 451, Stale = 452, Stored = 250;
}

// Takes one LF-ended line off the front of Buffer (a CR before the LF dropped);
// none while the line is not complete. TooLong is set (and nothing taken) when
// more than MaxLine characters came without an LF.
std::optional<QByteArray> TakeLine(QByteArray& buffer, bool& tooLong);

// The code of a reply line, and whether more lines of the same reply follow;
// none when the line does not start with three digits.
struct TReplyLine {
    int Code = 0;
    bool Continues = false;
};
std::optional<TReplyLine> ParseReplyLine(const QByteArray& line);

// The number after the text of a reply line ("200 content 17", "250 stored
// 18"); 0 when there is none.
qint64 ReplyNumber(const QByteArray& line);

// Why a connection to a phrase server failed, as the user is told.
enum class TConnectFailure : quint8 {
    None,
    Untrusted,   // TLS: the server showed another certificate than the trusted one
    TLSExpected, // the server wants TLS and this file connects without it
    NoTLS,       // this file wants TLS and the server speaks without it
    WrongPassword,
    Refused,     // the host answered, but nothing listens on the port
    Unreachable, // no answer, no route, or no such host
    Other,       // a refusal of the login or a broken conversation
};
// The pause before the next attempt after Failures failures in a row (1 for
// the first): Base doubled with each, at most Cap; a server that is only down
// (refused, unreachable) is tried again at least every 30 seconds, so that
// waiting changes reach it soon after it is back.
int RetryPause(int base, int failures, TConnectFailure failure, int cap = 300000);

// A command or reply line for the wire: characters above 127 become "?", line
// breaks inside become blanks, CR LF ends it.
QByteArray WireLine(const QString& text);
QByteArray Reply(int code, const QString& text);

// The 4-byte length of a block; nullopt when it is negative or above MaxBlock.
std::optional<qint32> BlockLength(const QByteArray& header);
QByteArray BlockHeader(qint32 length);

// A ServerLocation "host:port" split; the port is DefaultPort when it is
// missing, not a number, or not above 0.
struct THostPort {
    QString Host;
    quint16 Port = DefaultPort;
};
THostPort SplitLocation(const QString& location);

// The password as PASS carries it: Base64 of the phrase files' scrambled form,
// without the line breaks that would end the command line early. The server
// reads it back with or without them; a value that does not decode is empty.
QString EncodePassword(const QString& password, const QString& key);
QString DecodePassword(const QString& encoded, const QString& key);

} // namespace vdknet
