// Snippet texts of TextExpander files and the program's macro syntax, both
// ways; the files' date texts; the UUID form they use. Shared by the phrase
// files of that format and by its import and export.
#pragma once

#include "core/DateTime.h"

#include <QString>

namespace vdkte {

// "%key:tab%", "%snippet:x%", "%@+1D ", "%fill:x%", "%|", "%clipboard" and the
// date codes become macros; line feeds become CR LF.
QString TextExpanderToMacros(const QString& text);
// The way back. A macro that has no placeholder stays as it is, so that it
// still runs after the file was saved and read again.
QString MacrosToTextExpander(const QString& text);

// "2013-01-16T15:05:09Z" as it stands (no time-zone shift); the current local
// time when the text is not such a date.
TDateTime ISODateToDateTime(const QString& text);
QString DateTimeToISODate(TDateTime value);

// A new UUID: 36 upper-case hex digits and dashes, no braces.
QString NewUUIDString();

} // namespace vdkte
