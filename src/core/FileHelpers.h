// Files: size and times, the zip check, a text file saved atomically, empty
// folders and folder trees, desktop entries.
#pragma once

#include "core/DateTime.h"

#include <QString>

namespace vdk {

qint64 FileSizeByName(const QString& fileName);
// Which 0: creation time, 1: last write time; the current time for other values,
// a missing file or a file system that records no creation time.
TDateTime GetFileTimeLocal(const QString& fileName, int which);
TDateTime GetFileTimeUTC(const QString& fileName, int which);
// True when the file starts with "PK". Raises EVdkFileError when it cannot be read.
bool IsZipFile(const QString& fileName);
// Writes the text and CR LF as UTF-8, atomically and private. Raises EVdkFileError.
void SaveTextFile(const QString& text, const QString& fileName);
// True when Folder holds no entry matching "*." + Ext ("*": no entry at all),
// ignoring case; also true when the folder cannot be read.
bool IsFolderFreeOfExt(const QString& folder, const QString& ext);
// Deletes the folder with everything in it, silently. Refuses (false) an empty
// or relative path, the root, a top-level folder, the home folder or a folder
// above it, and the program's system folders or any folder above them; a link
// is removed as a link, never followed.
bool DeleteFolderTree(const QString& folder);
// Writes a desktop entry (the freedesktop form of a shell link) that starts
// Target with Arguments; false when it cannot be written.
bool CreateShellLink(const QString& target, const QString& arguments, const QString& linkFile);

} // namespace vdk
