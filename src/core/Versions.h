// Version numbers: major * 1,000,000 + minor * 1,000 + build, written "9.0.84";
// this program's own version and what Linux can tell of other programs' files.
#pragma once

#include <QString>

namespace vdk {

// This program's version, from the build.
int ProgramVersion();
QString ProgramVersionStr();
// Empty for 0 or less; below 1,000,000 the missing leading groups are left out.
QString VersionToStr(int version);
// Each group after a dot padded to a multiple of GroupDigits digits; 0 when not a number.
int StrToVersion(int groupDigits, const QString& text);
// Linux executables carry no version resource: this program's own file gives
// its version, every other file "0.0.0".
QString GetFileVersionStr(const QString& fileName);
// Linux executables carry no description: always empty.
QString GetFileDescription(const QString& fileName);
// The file name without extension, lower case with its first character upper case.
QString GetProgramDisplayName(const QString& fileName);
QString GetDownloadPageURL(int langId);

} // namespace vdk
