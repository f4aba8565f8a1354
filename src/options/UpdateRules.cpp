/*
 * Turns the service's answer into decisions without touching network, dialogs or stored settings.
 * ParseUpdateAnswer reads the XML into one version and one file address per channel, and
 * DecideOffer compares those versions with the running one. CheckDue and ScheduleAfterCheck do the
 * calendar arithmetic on times passed in by the caller. The remaining functions build the request,
 * test addresses and make file names and texts; channel numbers index one shared table.
 */
#include "options/UpdateRules.h"

#include "core/Translator.h"
#include "core/Versions.h"

#include <QCryptographicHash>
#include <QDomDocument>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace vdkupdate {

namespace {

struct TChannelRow {
    const char* Element;
    int Name, Message, Hint;
};

// The position in this table is the channel number, so rows must not be reordered. The accessors
// below check the range first and give an empty element name or text id 0 for a channel outside
// it.
constexpr TChannelRow Channels[ChannelCount] = {
    {"newversion", 2460, 2490, 938},
    {"majorupdate", 2461, 2491, 2481},
    {"minorupdate", 2462, 2492, 2482},
    {"experimentalupdate", 2463, 2493, 2483},
    {"betaversion", 2464, 2494, 2484},
};

bool validChannel(int channel)
{
    return channel >= 0 && channel < ChannelCount;
}

// The element's content when it is a single text; nullopt when the element is
// missing or holds anything else.
std::optional<QString> singleText(const QDomElement& parent, const QStringList& path)
{
    QDomElement e = parent;
    for (const QString& name : path) {
        e = e.firstChildElement(name);
        if (e.isNull())
            return std::nullopt;
    }
    // An empty element has no child and fails here too, as does text mixed with a comment or
    // another element.
    const QDomNodeList children = e.childNodes();
    if (children.size() != 1 || !(children.at(0).isText() || children.at(0).isCDATASection()))
        return std::nullopt;
    return children.at(0).nodeValue();
}

} // namespace

QString ChannelElement(int channel)
{
    return validChannel(channel) ? QString::fromLatin1(Channels[channel].Element) : QString();
}

int ChannelNameText(int channel)
{
    return validChannel(channel) ? Channels[channel].Name : 0;
}

int ChannelMessageText(int channel)
{
    return validChannel(channel) ? Channels[channel].Message : 0;
}

int ChannelHintText(int channel)
{
    return validChannel(channel) ? Channels[channel].Hint : 0;
}

// Only unreadable XML or a missing root gives nullopt. A missing or malformed field falls back to
// an empty string or 0, so one absent channel does not spoil the others.
std::optional<TUpdateAnswer> ParseUpdateAnswer(const QByteArray& xml, bool portable)
{
    // QDomDocument never loads external entities or DTDs; the answer's own
    // declared encoding decides how its bytes are read.
    QDomDocument doc;
    if (!doc.setContent(xml))
        return std::nullopt;
    const QDomElement root = doc.documentElement();
    if (root.isNull())
        return std::nullopt;

    TUpdateAnswer answer;
    // A missing interval gives 0, while one that is present but not a whole number gives 7: "14"
    // yields 14, "soon" or an empty element yields 7.
    if (root.firstChildElement(QStringLiteral("interval")).isNull()) {
        answer.Interval = 0;
    } else {
        bool ok = false;
        const auto text = singleText(root, {QStringLiteral("interval")});
        const int days = text ? text->trimmed().toInt(&ok) : 0;
        answer.Interval = ok ? days : 7;
    }
    answer.WebPage = singleText(root, {QStringLiteral("webpage")}).value_or(QString()).trimmed();

    const QString branch = portable ? QStringLiteral("usb") : QStringLiteral("standard");
    const QStringList branchPath = {QStringLiteral("client"), QStringLiteral("installationtype"), branch};
    answer.UpdateWebPage = singleText(root, branchPath + QStringList{QStringLiteral("updatewebpage")})
                               .value_or(QString()).trimmed();
    for (int c = 0; c < ChannelCount; ++c) {
        const auto version = singleText(root, {QStringLiteral("client"), QStringLiteral("versions"), ChannelElement(c)});
        answer.Versions[size_t(c)] = version ? vdk::StrToVersion(3, version->trimmed()) : 0;
        answer.Files[size_t(c)] = singleText(root, branchPath + QStringList{QStringLiteral("files"), ChannelElement(c)})
                                      .value_or(QString()).trimmed();
    }
    return answer;
}

// Mode 0 offers nothing, not even channel 0. The versions are copied into the offer first, so
// callers see the list after stale channels were set to 0.
TUpdateOffer DecideOffer(const TChannelInts& versions, int running, int mode)
{
    TUpdateOffer offer;
    offer.Versions = versions;
    mode = std::clamp(mode, 0, ChannelCount - 1);
    if (mode == 0)
        return offer;

    // A channel survives only if it beats every one kept before it. Versions 5, 7, 6, 7 in
    // channels 1 to 4 become 5, 7, 0, 0; an equal version is dropped too. Channel 0 takes no part.
    int highestKept = 0;
    for (int c = 1; c <= mode; ++c) {
        int& v = offer.Versions[size_t(c)];
        if (v > highestKept)
            highestKept = v;
        else
            v = 0;
    }

    // Running from high to low leaves the lowest offered channel in Lowest. Two neighbouring
    // offers with different versions switch the selection on; the same version in both does not.
    int previousVersion = -1;
    for (int c = mode; c >= 0; --c) {
        const int v = offer.Versions[size_t(c)];
        // Integer division leaves the major number: from running 9005002, version 9006000 is no
        // offer for channel 0 (9 against 9), but 10000000 is.
        const bool offered = c == 0 ? v / 1'000'000 > running / 1'000'000 : v > running;
        if (!offered)
            continue;
        offer.Offered[size_t(c)] = true;
        if (previousVersion >= 0 && v != previousVersion)
            offer.ShowSelection = true;
        previousVersion = v;
        offer.Lowest = c;
    }
    return offer;
}

bool CheckDue(TDateTime now, TDateTime nextUpdate, bool lastFailed)
{
    if (lastFailed)
        return nextUpdate <= now;
    return std::floor(nextUpdate) <= std::floor(now);
}

// A failure sets a retry 15 minutes ahead, about 0.0104 of a day. On success 1 to 98 are days, 99
// turns automatic checks off and 0 means a week. Any other number leaves NextUpdate unset, so the
// stored date stays.
TScheduleChange ScheduleAfterCheck(bool success, int intervalDays, TDateTime now)
{
    TScheduleChange change;
    if (!success) {
        change.NextUpdate = now + 15.0 / (24 * 60);
        change.LastFailed = true;
        return change;
    }
    if (intervalDays >= 1 && intervalDays <= 98)
        change.NextUpdate = now + intervalDays;
    else if (intervalDays == 99)
        change.TurnOff = true;
    else if (intervalDays == 0)
        change.NextUpdate = now + 7;
    return change;
}

// The id comes first and the constant second, joined without a separator; swapping them changes
// the digest.
QString HsDigest(const QString& installationId, const QString& constant)
{
    return QString::fromLatin1(
        QCryptographicHash::hash((installationId + constant).toUtf8(), QCryptographicHash::Md5).toHex());
}

QUrl UpdateRequestUrl(const QString& serviceUrl, const QString& versionText, const QString& installationId,
                      const QString& hsConstant, const QString& langIdHex, int priority)
{
    QString base = serviceUrl.trimmed();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QUrl url(base + QStringLiteral("update9.php"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("version"), versionText);
    query.addQueryItem(QStringLiteral("hwid"), installationId);
    query.addQueryItem(QStringLiteral("hs"), HsDigest(installationId, hsConstant));
    query.addQueryItem(QStringLiteral("langid"), langIdHex);
    query.addQueryItem(QStringLiteral("priority"), QString::number(priority));
    url.setQuery(query);
    return url;
}

// Strict parsing rejects malformed addresses instead of repairing them, and the host test rejects
// an address that names no server.
bool IsFetchableUrl(const QString& url)
{
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    return u.isValid() && u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !u.host().isEmpty();
}

bool IsWebPageUrl(const QString& url)
{
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !u.host().isEmpty();
}

// A last segment ".my setup(1).run" becomes "mysetup1.run". As slashes are not among the kept
// characters, the result cannot lead into another folder.
QString SetupFileName(const QUrl& url)
{
    QString name;
    for (QChar c : url.fileName()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-')
            || c == QLatin1Char('_'))
            name += c;
    }
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("VondraskellinSetup") : name;
}

// The version is filled in before the hint is appended, so a "%ver" in the hint text would stay as
// it is.
QString OfferMessage(int channel, int version)
{
    QString text = Translator().TranslateStr(ChannelMessageText(channel));
    text.replace(QLatin1String("%ver"), vdk::VersionToStr(version));
    return text + QStringLiteral("\r\r") + Translator().TranslateStr(ChannelHintText(channel));
}

} // namespace vdkupdate
