#include "core/DateTime.h"

#include <cmath>

namespace vdk {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
}

TDateTime DateToTDateTime(QDate date)
{
    return static_cast<double>(kEpoch.daysTo(date));
}

TDateTime DateTimeToTDateTime(const QDateTime& dt)
{
    const double days = static_cast<double>(kEpoch.daysTo(dt.date()));
    const double frac = dt.time().msecsSinceStartOfDay() / kMsPerDay;
    // Before the epoch the fraction counts forward from the day, as the stored form expects.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime TDateTimeToDateTime(TDateTime value, Qt::TimeSpec timeSpec)
{
    double days = std::trunc(value);
    double frac = std::fabs(value - days);
    qint64 ms = std::llround(frac * kMsPerDay);
    if (ms >= static_cast<qint64>(kMsPerDay)) {
        ms -= static_cast<qint64>(kMsPerDay);
        days += value >= 0 ? 1 : -1;
    }
    const QDate date = kEpoch.addDays(static_cast<qint64>(days));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), timeSpec);
}

TDateTime NowLocal() { return DateTimeToTDateTime(QDateTime::currentDateTime()); }
TDateTime NowUTC()
{
    // Every new node stamps itself: the clock is read without building a
    // QDateTime. Whole days and the milliseconds into the day, as above.
    const qint64 ms = QDateTime::currentMSecsSinceEpoch();
    const qint64 msPerDay = static_cast<qint64>(kMsPerDay);
    constexpr qint64 kUnixEpochDay = 25569; // 1970-01-01 counted from the epoch
    qint64 day = ms / msPerDay;
    qint64 msOfDay = ms % msPerDay;
    if (msOfDay < 0) {
        msOfDay += msPerDay;
        --day;
    }
    const double days = static_cast<double>(day + kUnixEpochDay);
    const double frac = static_cast<int>(msOfDay) / kMsPerDay;
    return days >= 0 ? days + frac : days - frac;
}

} // namespace vdk
