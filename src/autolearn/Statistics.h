// How much typing time and money the program saved the user: counters of
// inserted phrases and characters (today and in total), the user's typing
// and hourly rates, and the texts the statistics window shows from them.
#pragma once

#include <QString>

namespace vdk {

struct TStatsCounters {
    int TodayPhrases = 0, TotalPhrases = 0;
    int TodayChars = 0, TotalChars = 0;
};

struct TStatsSaved {
    int TodayTime = 0, TotalTime = 0;  // seconds
    double TodayMoney = 0, TotalMoney = 0;
    bool operator==(const TStatsSaved&) const = default;
};

// Whole minutes of typing at the user's rate count 60 seconds each and every
// phrase costs 3 seconds of its own (the first of all phrases is free); a
// loss is no saving: the figures never fall below 0. Zero without statistics
// or without a typing rate.
TStatsSaved ComputeSavings(const TStatsCounters& counters, int charsPerMinute, int hourlyRate, bool doStats);
// "1 day, 1 hour, 1 minute"; seconds below a minute are dropped, 0 gives "".
QString FormatDuration(int seconds);
// The statistics window's texts.
QString TodayStatsText(const TStatsCounters& counters, const TStatsSaved& saved);
QString TotalStatsText(const TStatsCounters& counters, const TStatsSaved& saved);
// The total group shows once it tells more than today's.
bool TotalStatsVisible(const TStatsSaved& saved);
// The typing rate a measured speed gives, in characters per minute.
int MeasuredCharsPerMinute(double charsPerSecond);

} // namespace vdk
