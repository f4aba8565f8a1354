// File, version and checksum helpers of the whole program, and the one way
// user data reaches the disk (SaveFileAtomic).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace vdk {

// Writes Bytes to FileName through a temporary in the same folder that is
// synced before it is renamed over the old file, then syncs the folder; the old
// file is never touched when anything fails. Mode is the new file's permission
// bits (user data is private). Raises EVdkFileError.
void SaveFileAtomic(const QString& fileName, const QByteArray& bytes, mode_t mode = 0600);

} // namespace vdk
