/*
 * Gives the rules for error reports and removed drives as free functions that hold no state: one
 * builds the report text, another saves it, and two compare paths with lists of mount points.
 */
#include "shell/SystemEvents.h"

#include "core/AtomicSave.h"
#include "core/Exception.h"
#include "core/ProgramFolders.h"

#include <QDir>

namespace vdkevents {

QString GenerateErrorLog(const QString& failure, const QString& programTitle, const QString& systemVersion,
                         const QString& mainPhraseFile)
{
    QString text = failure;
    // Going backwards keeps the indexes still to be visited valid while LFs go in: "a\rb\r"
    // becomes "a\r\nb\r\n", and a CR that has its LF is left alone.
    for (qsizetype i = text.size() - 1; i >= 0; --i)
        if (text[i] == QLatin1Char('\r') && (i + 1 >= text.size() || text[i + 1] != QLatin1Char('\n')))
            text.insert(i + 1, QLatin1Char('\n'));
    QString report = QStringLiteral("Error log: \r\n") + programTitle + QStringLiteral("\r\n") + text
                     + QStringLiteral("\r\nSystem Version: ") + systemVersion;
    if (!mainPhraseFile.isEmpty())
        report += QStringLiteral("\r\nPhrase file: ") + mainPhraseFile;
    return report;
}

bool WriteErrorReport(const QString& folder, const QString& report)
{
    if (folder.isEmpty() || !vdk::EnsurePrivateFolder(folder))
        return false;
    try {
        vdk::SaveFileAtomic(QDir(folder).filePath(QStringLiteral("error.txt")), report.toUtf8());
        return true;
    } catch (const EVdkFileError&) {
        return false;
    }
}

QStringList RemovedMounts(const QStringList& before, const QStringList& now)
{
    QStringList removed;
    for (const QString& point : before)
        if (!now.contains(point))
            removed << point;
    return removed;
}

bool OnMounts(const QString& path, const QStringList& mountPoints)
{
    const QString clean = QDir::cleanPath(path);
    for (const QString& point : mountPoints) {
        if (point.isEmpty() || point == QLatin1String("/"))
            continue;
        // The added slash keeps "/media/usb2/x" from counting as lying on "/media/usb".
        if (clean == point || clean.startsWith(point + QLatin1Char('/')))
            return true;
    }
    return false;
}

} // namespace vdkevents
