/*
 * Finds the proxy for a target address and converts texts for use in web requests and their
 * replies. The proxy settings are globals that UpdateProxySettings fills according to ProxyMode,
 * calling ReadSystemProxy for the system mode. URLEncode goes through URLEncodeAnsi once it has
 * UTF-8 bytes, and URLDecode reverses the percent form. The remaining helpers are independent text
 * replacements and a digest.
 */
#include "core/InternetHelpers.h"

#include "core/Ansi.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <optional>

namespace vdk {

int ProxyMode = ProxyModeNone;
QString ProxyHost;
int ProxyPort = 0;
QString ProxyUser;
QString ProxyPassword;

namespace {

QString env(const char* name)
{
    return qEnvironmentVariable(name).trimmed();
}

// no_proxy: comma- or blank-separated host names or domain suffixes ("*" = all);
// a leading "." and a ":port" are ignored.
bool bypassed(const QString& host, const QString& noProxy)
{
    if (host.isEmpty())
        return false;
    const QString h = host.toLower();
    for (QString entry : noProxy.toLower().split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)) {
        if (entry == QLatin1String("*"))
            return true;
        // Cuts a port only after a single colon: "example.org:8080" loses it, while a bare IPv6
        // address such as "::1" has more colons and stays whole.
        if (!entry.startsWith(QLatin1Char('[')) && entry.count(QLatin1Char(':')) == 1)
            entry.truncate(entry.indexOf(QLatin1Char(':')));
        while (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        // QUrl gives an IPv6 host without brackets, so they are removed from the entry before the
        // comparison.
        if (entry.startsWith(QLatin1Char('[')) && entry.endsWith(QLatin1Char(']')))
            entry = entry.mid(1, entry.size() - 2);
        if (!entry.isEmpty() && (h == entry || h.endsWith(QLatin1Char('.') + entry)))
            return true;
    }
    return false;
}

bool keptInUrl(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
        || c == '\'' || c == ',' || c == '-' || c == '.' || c == '_';
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

} // namespace

void ReadSystemProxy(QString& host, int& port, QString& user, QString& password, const QString& targetUrl)
{
    // Cleared before anything else, so every early return below reports no proxy and leaves no
    // values from an earlier target.
    host.clear();
    port = 0;
    user.clear();
    password.clear();

    const QUrl target(targetUrl);
    QString setting;
    // Only the lower-case http_proxy: CGI-style environments let a request set HTTP_PROXY.
    if (target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        setting = env("https_proxy");
        if (setting.isEmpty())
            setting = env("HTTPS_PROXY");
    }
    // Also serves an https target for which neither spelling of its own variable is set.
    if (setting.isEmpty())
        setting = env("http_proxy");
    if (setting.isEmpty())
        return;

    QString noProxy = env("no_proxy");
    if (noProxy.isEmpty())
        noProxy = env("NO_PROXY");
    if (bypassed(target.host(), noProxy))
        return;

    // Without a scheme, "proxy.local:3128" would be parsed with the host name as the scheme.
    if (!setting.contains(QLatin1String("://")))
        setting.prepend(QLatin1String("http://"));
    const QUrl proxy(setting, QUrl::StrictMode);
    const QString scheme = proxy.scheme().toLower();
    if (!proxy.isValid() || proxy.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    host = proxy.host();
    // A setting without a port gives 0, not the scheme's default.
    port = qMax(0, proxy.port(0));
}

void UpdateProxySettings(const QString& targetUrl)
{
    switch (ProxyMode) {
    case ProxyModeNone:
        ProxyHost.clear();
        ProxyUser.clear();
        ProxyPassword.clear();
        ProxyPort = 80;
        break;
    case ProxyModeSystem:
        // The result depends on the target's scheme and host, so the settings hold for this target
        // only and a different one needs a new call.
        ReadSystemProxy(ProxyHost, ProxyPort, ProxyUser, ProxyPassword, targetUrl);
        break;
    // Other modes leave the four settings as they stand.
    default:
        break;
    }
}

QString URLEncodeAnsi(const QByteArray& bytes, bool spaceAsPlus)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    // Room for the longest case, in which every byte becomes three characters.
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        if (keptInUrl(c)) {
            out += QLatin1Char(c);
        } else if (c == ' ' && spaceAsPlus) {
            out += QLatin1Char('+');
        } else {
            // char may be signed, and a negative value would index outside the digits. Byte 0xE9
            // splits into 14 and 9 and gives "%E9".
            const auto b = static_cast<unsigned char>(c);
            out += QLatin1Char('%');
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
    }
    return out;
}

QString URLEncode(const QString& text, bool spaceAsPlus)
{
    return URLEncodeAnsi(text.toUtf8(), spaceAsPlus);
}

QString URLDecode(const QString& text)
{
    QString out;
    // Collects neighbouring escaped bytes, because one UTF-8 character may span several escapes:
    // "%C3%A9" must be decoded as a pair to give one letter.
    QByteArray pending;
    auto flush = [&] {
        if (pending.isEmpty())
            return;
        // Stateless makes a sequence cut off at the end count as an error instead of being held
        // back for more input. Such bytes are then read as Latin-1.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8(pending);
        out += utf8.hasError() ? QString::fromLatin1(pending) : decoded;
        pending.clear();
    };
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i) != QLatin1Char('%')) {
            // Writes out the collected bytes before the plain character, which keeps the order of
            // the text.
            flush();
            out += text.at(i++);
            continue;
        }
        const int high = i + 1 < text.size() ? hexValue(text.at(i + 1)) : -1;
        const int low = i + 2 < text.size() ? hexValue(text.at(i + 2)) : -1;
        // The last condition drops "%00", so no null character gets into the result.
        if (high >= 0 && low >= 0 && (high | low) != 0)
            pending.append(char(high * 16 + low));
        i += 3;
    }
    flush();
    return out;
}

QString PlusEncode(const QString& text)
{
    QString s = text;
    // The pair comes first so that CR LF becomes one "+" and not two. Neighbouring matches are not
    // merged: "a & b" gives "a+++b".
    for (const char* from : {"\r\n", "\n", "\r", "&", " "})
        s.replace(QLatin1String(from), QLatin1String("+"));
    return s;
}

QString UnescapeTranslation(const QString& text)
{
    QString s = text;
    s.replace(QLatin1String("\\u0026quot;"), QLatin1String("\""));
    s.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    return s;
}

QString BrToCRLF(const QString& text)
{
    QString s = text;
    s.replace(QLatin1String("<br/>"), QLatin1String("\r\n"), Qt::CaseInsensitive);
    s.replace(QLatin1String("<br>"), QLatin1String("\r\n"), Qt::CaseInsensitive);
    return s;
}

QString MD5Hex(const QString& text)
{
    // The digest depends on the bytes chosen here: UTF-8 is used only when TextToAnsiExact returns
    // no value, and switching encodings would change the digest of accented text.
    const QByteArray bytes = TextToAnsiExact(text).value_or(text.toUtf8());
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

} // namespace vdk
