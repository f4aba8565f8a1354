// The decisions of the update check as plain code: what the update service's
// answer says, which channels offer an update to this installation, when the
// next automatic check is due, and which addresses may be fetched or opened.
#pragma once

#include "core/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>

namespace vdkupdate {

// 0 new major version, 1 important, 2 not important, 3 experimental, 4 beta.
constexpr int ChannelCount = 5;
using TChannelInts = std::array<int, ChannelCount>;

// Modal results the offer questions answer with.
constexpr int UpdateYes = 6;
constexpr int UpdateNo = 7;

// The element of each channel in the answer, and its name, message and hint texts.
QString ChannelElement(int channel);
int ChannelNameText(int channel);
int ChannelMessageText(int channel);
int ChannelHintText(int channel);

struct TUpdateAnswer {
    int Interval = 0;           // days until the next automatic check
    QString WebPage;            // a notice page of the maker
    TChannelInts Versions{};    // version number per channel, 0 none
    QString UpdateWebPage;      // the page offered instead of a download
    std::array<QString, ChannelCount> Files; // setup address per channel
};

// Reads the service's XML answer; the "usb" branch serves portable copies, the
// "standard" branch installed ones. nullopt when the text is not well-formed XML.
// Entity references to anything outside the document are never resolved.
std::optional<TUpdateAnswer> ParseUpdateAnswer(const QByteArray& xml, bool portable);

struct TUpdateOffer {
    TChannelInts Versions{};                // after stale channels were dropped
    std::array<bool, ChannelCount> Offered{};
    bool ShowSelection = false;             // different versions are offered: let the user choose
    int Lowest = -1;                        // the lowest offered channel, -1 none
    bool Any() const { return Lowest >= 0; }
};

// Channels 0..mode are considered (a check the user started passes 4). A channel
// 1..4 whose version is not above every version kept below it is dropped; a
// channel 1..4 is offered when its version is above the running one, channel 0
// when its major number is.
TUpdateOffer DecideOffer(const TChannelInts& versions, int running, int mode);

// Without a failed last check the automatic check is due on the day nextUpdate
// names or later; after a failure only once nextUpdate has passed.
bool CheckDue(TDateTime now, TDateTime nextUpdate, bool lastFailed);

// How a finished check moves the schedule.
struct TScheduleChange {
    std::optional<TDateTime> NextUpdate; // unset: left as it is
    bool TurnOff = false;                // automatic checks switched off
    bool LastFailed = false;
};
TScheduleChange ScheduleAfterCheck(bool success, int intervalDays, TDateTime now);

// The check's request: "update9.php" below the service's address with the query
// fields version, hwid (the installation id), hs, langid and priority.
QUrl UpdateRequestUrl(const QString& serviceUrl, const QString& versionText, const QString& installationId,
                      const QString& hsConstant, const QString& langIdHex, int priority);
// The hs field: lower-case hex MD5 of the installation id followed by the constant.
QString HsDigest(const QString& installationId, const QString& constant);

// Only https addresses are fetched (answers, setups, signatures).
bool IsFetchableUrl(const QString& url);
// Only http and https pages are handed to the browser.
bool IsWebPageUrl(const QString& url);
// A file name for the downloaded setup from its address: the last path segment
// with anything but letters, digits, ".", "-" and "_" removed; no leading dot;
// "VondraskellinSetup" when nothing is left.
QString SetupFileName(const QUrl& url);

// "%s v%s" of the selection rows and the offer text with "%ver" replaced.
QString OfferMessage(int channel, int version);

} // namespace vdkupdate
