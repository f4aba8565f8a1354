// What the program makes of the desktop's system events as plain rules: the
// error report written before a load failure is shown, and which drives (mount
// points) went away and what lay on them.
#pragma once

#include <QString>
#include <QStringList>

namespace vdkevents {

// The report of a failure: "Error log: ", the program title, the failure text
// (every lone CR gets its LF), the system version and, when known, the main
// phrase file; lines end in CR LF.
QString GenerateErrorLog(const QString& failure, const QString& programTitle, const QString& systemVersion,
                         const QString& mainPhraseFile);
// Writes the report as "error.txt" in folder (made private when missing),
// replacing the last one; false when it could not be written or folder is empty.
bool WriteErrorReport(const QString& folder, const QString& report);

// The mount points of before that are not in now.
QStringList RemovedMounts(const QStringList& before, const QStringList& now);
// Whether path lies on one of the mount points (the root "/" never counts:
// it cannot be removed).
bool OnMounts(const QString& path, const QStringList& mountPoints);

} // namespace vdkevents
