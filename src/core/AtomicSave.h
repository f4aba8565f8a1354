// The one way user data reaches the disk: a temporary file in the same folder,
// synced and renamed over the old one.
#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace vdk {

// Writes Bytes to FileName through a temporary in the same folder that is
// synced before it is renamed over the old file, then syncs the folder; the old
// file is never touched when anything fails. Mode is the new file's permission
// bits (user data is private). Raises EVdkFileError.
void SaveFileAtomic(const QString& fileName, const QByteArray& bytes, mode_t mode = 0600);
// Writes all of Size bytes to a file descriptor, retrying short and interrupted
// writes; false on any other error (errno tells which).
bool WriteAll(int fd, const char* data, qsizetype size);
// Removes the temporaries SaveFileAtomic leaves beside FileName when the program
// is killed during a save.
void RemoveSaveLeftovers(const QString& fileName);
// The file a chain of symbolic links ends at (FileName itself when it is none).
QString FinalLinkTarget(const QString& fileName);

} // namespace vdk
