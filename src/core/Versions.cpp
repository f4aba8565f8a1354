/*
 * Converts version numbers between their integer and dotted forms and answers questions about
 * program files. The program's own number is parsed from the version string set by the build, so
 * the two cannot differ.
 */
#include "core/Versions.h"

#include "core/PathHelpers.h"

#include <QFileInfo>

#ifndef VDK_PROGRAM_VERSION
#error "VDK_PROGRAM_VERSION must come from the build (src/core/CMakeLists.txt)"
#endif

namespace vdk {

int ProgramVersion()
{
    return StrToVersion(3, ProgramVersionStr());
}

QString ProgramVersionStr()
{
    return QStringLiteral(VDK_PROGRAM_VERSION);
}

// 9000084 gives "9.0.84" and 5012 gives "5.12"; groups are written without padding.
QString VersionToStr(int version)
{
    if (version <= 0)
        return QString();
    const int major = version / 1000000;
    const int minor = version / 1000 % 1000;
    const int build = version % 1000;
    if (major > 0)
        return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(build);
    if (minor > 0)
        return QStringLiteral("%1.%2").arg(minor).arg(build);
    return QString::number(build);
}

int StrToVersion(int groupDigits, const QString& text)
{
    QString s = text;
    qsizetype dot;
    // Works from the last dot: "9.0.84" becomes "9.0084", then "9000084". The padded tail is
    // already a multiple of the group size, so the second padding widens only the middle group.
    while ((dot = s.lastIndexOf(QLatin1Char('.'))) >= 0) {
        QString tail = s.mid(dot + 1);
        if (groupDigits > 0)
            while (tail.size() % groupDigits != 0)
                tail.prepend(QLatin1Char('0'));
        s = s.left(dot) + tail;
    }
    bool ok = false;
    const int value = s.toInt(&ok, 10);
    // Text that is no number or overflows int gives 0.
    return ok ? value : 0;
}

QString GetFileVersionStr(const QString& fileName)
{
    const QString file = QFileInfo(fileName).canonicalFilePath();
    // Canonical paths make a symbolic link to the program count as the program. A missing file has
    // an empty one and must not match.
    if (!file.isEmpty() && file == QFileInfo(ProgramFile()).canonicalFilePath())
        return ProgramVersionStr();
    return QStringLiteral("0.0.0");
}

QString GetFileDescription(const QString& fileName)
{
    Q_UNUSED(fileName);
    return QString();
}

QString GetProgramDisplayName(const QString& fileName)
{
    const QString description = GetFileDescription(fileName);
    if (!description.isEmpty())
        return description;
    QString name = QFileInfo(fileName).completeBaseName().toLower();
    if (!name.isEmpty() && name != name.toUpper())
        name[0] = name[0].toUpper();
    return name;
}

QString GetDownloadPageURL(int langId)
{
    static const QString host = QStringLiteral("https://www.vondraskellin.com");
    return host + (langId == 7 ? QStringLiteral("/de/download.htm") : QStringLiteral("/download.htm"));
}

} // namespace vdk
