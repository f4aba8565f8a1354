// A fixed desktop for the application dialogs: two programs with windows.
#pragma once

#include "options/AppListSource.h"

inline TAppListSource FakeApps()
{
    TAppListSource s;
    s.ListApps = [](vdk::TWindowAppList& list) {
        list.append({QStringLiteral("/usr/bin/gedit"), QStringLiteral("notes.txt - gedit")});
        list.append({QStringLiteral("/usr/bin/firefox"), QStringLiteral("Start page")});
    };
    s.ListTitles = [](QStringList& list, const QString& filter) {
        const QList<QPair<QString, QString>> windows = {
            {QStringLiteral("/usr/bin/gedit"), QStringLiteral("notes.txt - gedit")},
            {QStringLiteral("/usr/bin/gedit"), QStringLiteral("report.txt - gedit")},
            {QStringLiteral("/usr/bin/firefox"), QStringLiteral("Start page")},
        };
        for (const auto& w : windows)
            if ((filter.isEmpty() || w.first.contains(filter)) && !list.contains(w.second))
                list << w.second;
    };
    return s;
}
