// TDateTime: days since 1899-12-30 as a double, the time of day in the fraction,
// the form every stored date of the program has.
#pragma once

#include <QDateTime>

using TDateTime = double;

namespace vdk {

// Local or UTC wall-clock time to TDateTime (the QDateTime's own fields are used, no zone shift).
TDateTime DateTimeToTDateTime(const QDateTime& dt);
TDateTime DateToTDateTime(QDate date);
// TDateTime to a QDateTime with the given time zone kind; milliseconds rounded.
QDateTime TDateTimeToDateTime(TDateTime value, Qt::TimeSpec timeSpec = Qt::LocalTime);
TDateTime NowLocal();
TDateTime NowUTC();

} // namespace vdk
