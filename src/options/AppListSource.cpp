#include "options/AppListSource.h"

#include "core/TextHelpers.h"
#include "platform/WindowPrograms.h"

#include <QFileInfo>

TAppListSource TAppListSource::Desktop()
{
    TAppListSource s;
    s.ListApps = [](vdk::TWindowAppList& list) { vdk::ListWindowApps(list); };
    s.ListTitles = [](QStringList& list, const QString& filter) { vdk::ListWindowTitles(list, filter); };
    return s;
}

namespace vdkapps {

QString StripProgramName(const QString& typed)
{
    QString s = typed;
    static const QString bad = QStringLiteral("\\/:*?\"<>|");
    s.removeIf([](QChar c) { return bad.contains(c); });
    return s.trimmed();
}

bool IsValidProgramName(const QString& typed)
{
    return !StripProgramName(typed).isEmpty();
}

QString ProgramOfPath(const QString& path)
{
    return QFileInfo(path).fileName();
}

int FindRunningProgram(const vdk::TWindowAppList& list, const QString& name)
{
    const QString key = vdk::AppNameKey(name);
    if (key.isEmpty())
        return -1;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (vdk::AppNameKey(ProgramOfPath(list.at(i).first)) == key)
            return int(i);
    return -1;
}

} // namespace vdkapps
