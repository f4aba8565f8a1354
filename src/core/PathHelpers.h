// Paths and location texts: the program's own file, where a path lies (network,
// the program's file system), and the checks and repairs of names and paths
// that come from the user or from files written on Windows.
#pragma once

#include <QString>

namespace vdk {

// The program file itself (a test program has no QCoreApplication).
QString ProgramFile();
// A helper the program runs or loads: beside the program in a build or a
// portable copy, else in the installed layout's private folder
// (bin/../lib/vondraskellin). Empty when neither holds it.
QString HelperFile(const QString& programFolder, const QString& name);
// The path itself or, when it does not exist yet, its nearest existing parent.
QString ExistingPathOf(const QString& path);
// A Windows drive path: a letter, ":" and "\".
bool IsDrivePath(const QString& text);
// "/" or "\": paths written on Windows reach us too.
bool IsPathSeparator(QChar c);
// The absolute, cleaned path (Linux has no short names); empty when it does not exist.
QString LongPathName(const QString& path);
// The path cut at its second-last separator ("/" or "\"), a separator at the very
// end not counted, nor a drive prefix "C:"; empty when it has fewer levels.
QString StripTwoPathLevels(const QString& path);
// The path lies on the file system of the program file.
bool IsOnExeDrive(const QString& path);
// True for UNC paths, URLs and paths on network or memory file systems.
bool IsNetworkPath(const QString& path);
bool HasThreeCharExt(const QString& fileName);
bool LooksLikePath(const QString& text);
bool IsIPAddress(const QString& text);
QString MakeValidFileName(const QString& text);
// A file name shortened for a text the user reads: at most maxLen characters,
// keeping at least 8 leading and 6 trailing ones, cut behind a folder separator.
QString ShortFileName(const QString& fileName, int maxLen);

} // namespace vdk
