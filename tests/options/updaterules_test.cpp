/*
 * Checks the update rules as plain functions, with no network, dialog or clock: versions, answers,
 * times and addresses go in as literals. The tests follow one update check through its stages,
 * from the versions on offer and the server's answer to the next check's time and the addresses
 * used. Most are tables whose rows carry a reason or input that is printed when a row fails.
 */
#include "options/UpdateRules.h"

#include "core/Versions.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace vdkupdate;

namespace {

// Gives the integer form the rules compare, so the tables can show readable versions; a bare 0 in
// them means the channel has no version.
int v(const char* text)
{
    return vdk::StrToVersion(3, QString::fromLatin1(text));
}

// Adds the declaration and the root element, so each row needs to give only the part it varies.
QByteArray answerXml(const QByteArray& inner)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><update>" + inner + "</update>";
}

} // namespace

TEST(UpdateRules, OfferDecision)
{
    struct Row {
        const char* why;
        TChannelInts versions;
        const char* running;
        // Highest channel considered: 1 still offers channel 0 but passes over 4, while 0 offers
        // nothing at all, not even channel 0.
        int mode;
        std::array<bool, ChannelCount> offered;
        bool selection;
        // The first offered channel, or -1 when there is none.
        int lowest;
        // The versions after the decision. A channel that adds nothing over a lower one is set to
        // 0, as 9.0.100 on channel 2 is beside 9.0.123 on channel 1; one merely above the mode
        // keeps its version.
        TChannelInts kept;
    };
    // In the first row channel 2 repeats channel 1's 9.0.124 and is cleared, while 9.1.1 on
    // channel 4 differs. Two offers remain, so a selection is needed and the lowest is 1. An empty
    // {} for the offers means five times false.
    const Row rows[] = {
        {"stale channel 2 dropped; 1 and 4 differ", {0, v("9.0.124"), v("9.0.124"), 0, v("9.1.1")}, "9.0.123", 4,
         {false, true, false, false, true}, true, 1, {0, v("9.0.124"), 0, 0, v("9.1.1")}},
        {"the same version on two channels needs no choice", {0, v("9.0.124"), 0, 0, 0}, "9.0.123", 4,
         {false, true, false, false, false}, false, 1, {0, v("9.0.124"), 0, 0, 0}},
        {"mode 1 ignores the beta channel", {0, 0, 0, 0, v("9.1.1")}, "9.0.123", 1, {}, false, -1, {0, 0, 0, 0, v("9.1.1")}},
        {"new major version", {v("10.0.0"), 0, 0, 0, 0}, "9.0.123", 1, {true, false, false, false, false}, false, 0,
         {v("10.0.0"), 0, 0, 0, 0}},
        {"same major number is no new version", {v("9.5.0"), 0, 0, 0, 0}, "9.0.123", 4, {}, false, -1,
         {v("9.5.0"), 0, 0, 0, 0}},
        {"mode 0 offers nothing", {v("10.0.0"), v("9.0.124"), 0, 0, 0}, "9.0.123", 0, {}, false, -1,
         {v("10.0.0"), v("9.0.124"), 0, 0, 0}},
        {"running the newest", {0, v("9.0.123"), v("9.0.100"), 0, 0}, "9.0.123", 4, {}, false, -1,
         {0, v("9.0.123"), 0, 0, 0}},
        {"new major and an update: choose", {v("10.0.0"), v("9.0.124"), 0, 0, 0}, "9.0.123", 2,
         {true, true, false, false, false}, true, 0, {v("10.0.0"), v("9.0.124"), 0, 0, 0}},
    };
    for (const Row& row : rows) {
        const TUpdateOffer offer = DecideOffer(row.versions, v(row.running), row.mode);
        EXPECT_EQ(offer.Offered, row.offered) << row.why;
        EXPECT_EQ(offer.ShowSelection, row.selection) << row.why;
        EXPECT_EQ(offer.Lowest, row.lowest) << row.why;
        EXPECT_EQ(offer.Versions, row.kept) << row.why;
    }
}

TEST(UpdateRules, AnswerFields)
{
    // The versions are common to both kinds of installation, but the web page and files sit in
    // separate branches. Only the standard branch has a file, which lets the test tell which one
    // was read.
    const QByteArray client =
        "<client><versions><newversion>10.0.0</newversion><majorupdate>9.0.124</majorupdate>"
        "<betaversion>9.1.1</betaversion></versions><installationtype>"
        "<standard><updatewebpage>https://example.net/std</updatewebpage>"
        "<files><majorupdate>https://example.net/setup-9.0.124.deb</majorupdate></files></standard>"
        "<usb><updatewebpage>https://example.net/usb</updatewebpage></usb></installationtype></client>";
    struct Row {
        const char* why;
        QByteArray inner;
        bool portable;
        int interval;
        const char* page;
    };
    // A missing interval is read as 0, an unreadable one as 7. Both lead to a check in a week,
    // since ScheduleAfterCheck turns 0 days into 7.
    const Row rows[] = {
        {"interval and installed branch", "<interval>14</interval>" + client, false, 14, "https://example.net/std"},
        {"portable branch", "<interval>99</interval>" + client, true, 99, "https://example.net/usb"},
        {"missing interval", client, false, 0, "https://example.net/std"},
        {"interval not a number", "<interval>abc</interval>", false, 7, ""},
        {"interval not a single text", "<interval><a/>3</interval>", false, 7, ""},
    };
    for (const Row& row : rows) {
        const auto answer = ParseUpdateAnswer(answerXml(row.inner), row.portable);
        // Stops here on an empty result, because the lines below dereference it.
        ASSERT_TRUE(answer) << row.why;
        EXPECT_EQ(answer->Interval, row.interval) << row.why;
        EXPECT_EQ(answer->UpdateWebPage, QString::fromLatin1(row.page)) << row.why;
    }
    const auto installed = ParseUpdateAnswer(answerXml(client), false);
    EXPECT_EQ(installed->Versions, (TChannelInts{v("10.0.0"), v("9.0.124"), 0, 0, v("9.1.1")}));
    EXPECT_EQ(installed->Files[1], "https://example.net/setup-9.0.124.deb");
    EXPECT_TRUE(installed->Files[0].isEmpty());
    // The portable branch names no file, and the standard branch's file is not used in its place.
    EXPECT_TRUE(ParseUpdateAnswer(answerXml(client), true)->Files[1].isEmpty());

    // Broken or empty input gives no answer at all, which callers can tell from an answer with
    // empty fields.
    EXPECT_FALSE(ParseUpdateAnswer("<html>not closed", false));
    EXPECT_FALSE(ParseUpdateAnswer("", false));
}

TEST(UpdateRules, AnswerIsReadByItsEncodingWithoutOutsideEntities)
{
    // The byte E9 is é in ISO-8859-1 but not valid UTF-8 here, so the text comes out right only if
    // the declared encoding is followed.
    const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><update><webpage>https://example.net/\xe9t\xe9"
                              "</webpage></update>";
    EXPECT_EQ(ParseUpdateAnswer(latin1, false)->WebPage, QStringLiteral("https://example.net/\u00e9t\u00e9"));

    // An external entity is neither fetched nor read from disk.
    const QByteArray external = "<?xml version=\"1.0\"?><!DOCTYPE update [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                                "<update><webpage>&x;</webpage><interval>3</interval></update>";
    const auto answer = ParseUpdateAnswer(external, false);
    // Refusing the whole document is accepted too. If an answer comes, it must hold nothing of the
    // file, and the interval after the entity must still be read.
    if (answer) {
        EXPECT_FALSE(answer->WebPage.contains(QLatin1String("root")));
        EXPECT_EQ(answer->Interval, 3);
    }
}

TEST(UpdateRules, Schedule)
{
    // Times are counted in days, with the time of day as the fraction.
    const TDateTime now = 46000.5; // noon
    struct Due {
        double next;
        bool failed;
        bool due;
    };
    // Normally only the day counts: 46000.9 is still ahead of 46000.5 but falls on the same day,
    // so the check is due. After a failure the exact moment counts, which keeps a short retry
    // delay from being skipped.
    const Due dues[] = {
        {46000.9, false, true},  // later today
        {46000.1, false, true},  // earlier today
        {46001.0, false, false}, // tomorrow
        {46000.9, true, false},  // after a failure only once the moment passed
        {46000.4, true, true},
        {0, false, true},        // never checked
    };
    for (const Due& d : dues)
        EXPECT_EQ(CheckDue(now, d.next, d.failed), d.due) << d.next << " " << d.failed;

    struct After {
        bool success;
        int days;
        // Empty when the change sets no new time.
        std::optional<double> next;
        bool off;
        bool failed;
    };
    // Intervals from 1 to 98 days are taken as they are, and 99 turns checking off. Values outside
    // that range, such as 150 or -3, change nothing. A failed check ignores the interval and
    // retries after 15 of a day's 1440 minutes.
    const After afters[] = {
        {true, 1, now + 1, false, false},  {true, 98, now + 98, false, false}, {true, 0, now + 7, false, false},
        {true, 99, std::nullopt, true, false}, {true, 150, std::nullopt, false, false},
        {true, -3, std::nullopt, false, false}, {false, 14, now + 15.0 / 1440, false, true},
    };
    for (const After& a : afters) {
        const TScheduleChange change = ScheduleAfterCheck(a.success, a.days, now);
        ASSERT_EQ(change.NextUpdate.has_value(), a.next.has_value()) << a.days;
        if (a.next) {
            EXPECT_DOUBLE_EQ(*change.NextUpdate, *a.next) << a.days;
        }
        EXPECT_EQ(change.TurnOff, a.off) << a.days;
        EXPECT_EQ(change.LastFailed, a.failed) << a.days;
    }
}

TEST(UpdateRules, AddressesAndNames)
{
    struct Row {
        const char* url;
        bool fetch;
        bool page;
    };
    // Fetching demands https, while a page to open may also be http. Both need a host, and the
    // scheme's case does not matter.
    const Row rows[] = {
        {"https://example.net/a", true, true},  {"http://example.net/a", false, true},
        {"HTTPS://example.net/a", true, true},  {"file:///etc/passwd", false, false},
        {"javascript:alert(1)", false, false},  {"ftp://example.net/x", false, false},
        {"https:///nohost", false, false},      {"", false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsFetchableUrl(QString::fromLatin1(row.url)), row.fetch) << row.url;
        EXPECT_EQ(IsWebPageUrl(QString::fromLatin1(row.url)), row.page) << row.url;
    }

    // The name is the last part of the path, without the query or a leading dot; a path with no
    // last part falls back to a fixed name.
    const std::pair<const char*, const char*> names[] = {
        {"https://e.net/dl/vondraskellin-9.1.deb", "vondraskellin-9.1.deb"},
        {"https://e.net/dl/.hidden", "hidden"},
        {"https://e.net/", "VondraskellinSetup"},
        {"https://e.net/get?x=1", "get"},
    };
    for (auto [url, name] : names)
        EXPECT_EQ(SetupFileName(QUrl(QString::fromLatin1(url))), QString::fromLatin1(name)) << url;
    // %2F decodes to a slash, so a name taken from the decoded path could climb out of its folder.
    // The test demands only that no slash or leading dot is left, not an exact name.
    const QString escaped = SetupFileName(QUrl(QStringLiteral("https://e.net/dl/..%2F..%2F.bashrc")));
    EXPECT_FALSE(escaped.contains(QLatin1Char('/')) || escaped.startsWith(QLatin1Char('.'))) << escaped.toStdString();

    const QUrl request = UpdateRequestUrl(QStringLiteral("https://127.0.0.1:4443"), QStringLiteral("9.0.84"),
                                          QStringLiteral("id-1"), QStringLiteral("constant"), QStringLiteral("09"), 2);
    EXPECT_EQ(request.path(), "/update9.php");
    const QUrlQuery query(request);
    EXPECT_EQ(query.queryItemValue("version"), "9.0.84");
    EXPECT_EQ(query.queryItemValue("hwid"), "id-1");
    // Shows which two values go into the digest; the fixed text on the next line catches a change
    // in HsDigest itself, which this comparison would miss.
    EXPECT_EQ(query.queryItemValue("hs"), HsDigest("id-1", "constant"));
    EXPECT_EQ(HsDigest("id-1", "constant"), "f473b6a525211e20e4fb41099328080c");
    EXPECT_EQ(query.queryItemValue("langid"), "09");
    EXPECT_EQ(query.queryItemValue("priority"), "2");
}
