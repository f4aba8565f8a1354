// The date and time engine of the "datetime", "date" and "time" commands and the
// calendar: option reading, shifts by calendar units and workdays, rounding to
// minute steps, and the macro language's date pattern formatting.
#pragma once

#include "core/DateTime.h"
#include "macros/MacroServices.h"

#include <QString>
#include <optional>

namespace vdkmacro {

// The option text (-f format, -s shift, -d, -w, -r n, -rp n, -value moment) applied to Base.
QString FormatMacroDateTime(const QString& args, const QString& defaultFormat, TDateTime base,
                            const TMacroLocale& locale);

// Moves Count workdays (Monday to Friday, or to Saturday) forward or back; the time stays.
TDateTime ShiftWorkdays(int count, bool includeSaturday, TDateTime date);

// Formats a moment with the macro date pattern language (d, m, y, h, n, s, z, t, c, am/pm,
// "/" and ":" for the locale's separators, quoted text copied).
QString FormatDateTimePattern(const QString& pattern, TDateTime moment, const TMacroLocale& locale);

// Reads a date, optionally followed by a time, written in the locale's short date order and
// separators; no value when the text is not a valid moment. A date without year is in `defaultYear`.
std::optional<TDateTime> ParseLocaleDateTime(const QString& text, const TMacroLocale& locale, int defaultYear = 0);

} // namespace vdkmacro
