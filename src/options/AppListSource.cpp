/*
 * Supplies the program choosers with the applications that have windows open, and handles the
 * program names stored in the lists. FillAppList rebuilds a combo and its parallel list of
 * programs, tied together by item numbers that start at apRunning. The remaining functions reduce
 * typed names and paths to the stored form and find a stored name among the running programs.
 */
#include "options/AppListSource.h"

#include "controls/ControlTexts.h"
#include "core/TextHelpers.h"
#include "core/Versions.h"
#include "platform/WindowPrograms.h"

#include <QComboBox>
#include <QFileInfo>

#include <algorithm>

TAppListSource TAppListSource::Desktop()
{
    TAppListSource s;
    s.ListApps = [](vdk::TWindowAppList& list) { vdk::ListWindowApps(list); };
    s.ListTitles = [](QStringList& list, const QString& filter) { vdk::ListWindowTitles(list, filter); };
    return s;
}

namespace vdkapps {

// Clears and reselects, so the combo emits change signals; callers that react to them must mute
// themselves. The combo and apps have to belong together, since item numbers index into apps.
void FillAppList(QComboBox* combo, vdk::TWindowAppList& apps, const TAppListSource& source, bool withEvery,
                 bool withTyped)
{
    const int i = combo->currentIndex();
    const int before = i < 0 ? -1 : combo->itemData(i).toInt();
    // The path is remembered instead of the number, because positions may differ after the
    // refresh: a program numbered 102 may come back as 100.
    const QString chosenPath = before >= apRunning && before - apRunning < apps.size()
                                   ? apps.at(before - apRunning).first : QString();
    const QString typed = combo->isEditable() && before < 0 ? combo->currentText() : QString();
    combo->clear();
    apps.clear();
    if (source.ListApps)
        source.ListApps(apps);
    if (!chosenPath.isEmpty() && std::none_of(apps.cbegin(), apps.cend(), [&](const auto& a) {
            return a.first == chosenPath;
        }))
        apps.append({chosenPath, QString()});
    // Stays the first item, because TAppSection::Clear and the fallback below select it by index
    // 0.
    combo->addItem(vdkctl::TranslateStr(2884), apNone);
    if (withEvery)
        combo->addItem(vdkctl::TranslateStr(2882), apEvery);
    combo->insertSeparator(combo->count());
    for (qsizetype k = 0; k < apps.size(); ++k)
        combo->addItem(vdk::GetProgramDisplayName(apps.at(k).first), apRunning + int(k));
    if (withTyped) {
        combo->insertSeparator(combo->count());
        combo->addItem(vdkctl::TranslateStr(2883), apTyped);
    }
    int index = -1;
    if (!chosenPath.isEmpty()) {
        for (qsizetype k = 0; k < apps.size(); ++k)
            if (apps.at(k).first == chosenPath)
                index = combo->findData(apRunning + int(k));
    } else if (before >= 0) {
        index = combo->findData(before);
    }
    // Nothing was selected in an editable combo, so the typed name is restored, after the index
    // because selecting -1 empties the field. Otherwise a choice that is no longer offered falls
    // back to the first item.
    if (index < 0 && before < 0 && combo->isEditable()) {
        combo->setCurrentIndex(-1);
        combo->setEditText(typed);
    } else {
        combo->setCurrentIndex(std::max(index, 0));
    }
}

QString StripProgramName(const QString& typed)
{
    QString s = typed;
    static const QString bad = QStringLiteral("\\/:*?\"<>|");
    s.removeIf([](QChar c) { return bad.contains(c); });
    // Trimmed after the removal, so that "* gedit" also loses the space the star leaves behind.
    return s.trimmed();
}

bool IsValidProgramName(const QString& typed)
{
    return !StripProgramName(typed).isEmpty();
}

// A bare name without a directory comes back unchanged, so SetApp can keep a program that is not
// running in Apps by name alone.
QString ProgramOfPath(const QString& path)
{
    return QFileInfo(path).fileName();
}

int FindRunningProgram(const vdk::TWindowAppList& list, const QString& name)
{
    const QString key = vdk::AppNameKey(name);
    // A name with no key stands for no program and must not match an entry whose key is empty too.
    if (key.isEmpty())
        return -1;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (vdk::AppNameKey(ProgramOfPath(list.at(i).first)) == key)
            return int(i);
    return -1;
}

} // namespace vdkapps
