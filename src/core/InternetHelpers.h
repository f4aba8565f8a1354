// Proxy settings shared by every HTTP, FTP and cloud connection, and the text
// encodings of web requests: URL encoding (RFC 3986 over UTF-8), form-post
// encoding, line breaks of web answers and MD5 digests.
#pragma once

#include <QByteArray>
#include <QString>

namespace vdk {

enum : int { ProxyModeNone = 0, ProxyModeManual = 1, ProxyModeSystem = 2 };

// Program-wide proxy values. Written on the main thread (start-up, options,
// UpdateProxySettings); a worker copies them when it sets up its connection.
extern int ProxyMode;
extern QString ProxyHost;
extern int ProxyPort;
extern QString ProxyUser;
extern QString ProxyPassword;

// Brings the proxy values in line with ProxyMode: none clears host, user and
// password and sets port 80; manual keeps them; system reads ReadSystemProxy.
// With a target URL the system proxy honours no_proxy and picks https_proxy for https.
void UpdateProxySettings(const QString& targetUrl = {});
// The desktop's proxy: the environment's http_proxy (https_proxy for https targets,
// falling back to http_proxy), none when no_proxy names the target's host. User and
// password are always empty; host empty and port 0 when there is no proxy; port 0
// when the setting names none.
void ReadSystemProxy(QString& host, int& port, QString& user, QString& password,
                     const QString& targetUrl = {});

// Percent-encoding of the text's UTF-8 bytes: letters, digits and ' , - . _ stay;
// a blank becomes "+" (spaceAsPlus) or "%20"; every other byte "%XX".
QString URLEncode(const QString& text, bool spaceAsPlus);
// The same rules over the single bytes of an already encoded (ANSI or UTF-8) text.
QString URLEncodeAnsi(const QByteArray& bytes, bool spaceAsPlus);
// "%XX" sequences back to characters: read as UTF-8 when they form valid UTF-8,
// else one Latin-1 character per byte; "%00" and malformed escapes are dropped;
// everything else, "+" included, is kept.
QString URLDecode(const QString& text);
// CR LF, LF, CR, "&" and the blank each become "+".
QString PlusEncode(const QString& text);
QString UnescapeTranslation(const QString& text);
// "<br/>" and "<br>" (any case) become CR LF.
QString BrToCRLF(const QString& text);
// MD5 of the text's Windows-1252 bytes as 32 upper-case hex digits; a text that
// Windows-1252 cannot hold is hashed as UTF-8 instead, so that it keeps its own digest.
QString MD5Hex(const QString& text);

} // namespace vdk
