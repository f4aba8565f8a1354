/*
 * Finds the installed manual, looks up a keyword's page and anchor in a fixed table and opens the
 * result through the shell launcher. OpenHelp ties the parts together: ManualFolder gives the
 * folder, TopicOf the page, and for a topic with an anchor a small redirect page is written to the
 * temporary folder. When that page cannot be made, the manual page itself is opened instead.
 */
#include "shell/UserManual.h"

#include "core/AtomicSave.h"
#include "core/Exception.h"
#include "core/ProgramFolders.h"
#include "platform/ShellLauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <utility>

namespace vdkhelp {

namespace {

// Keyword → page and anchor. The macro dialogs' keywords lead to their
// command's example; the windows' keywords to the window's topic.
const std::pair<const char*, const char*> kTopics[] = {
    {"index", "index.html"},
    {"start", "first-start.html"},
    {"tray", "first-start.html#tray"},
    {"edit", "phrases.html#editor"},
    {"var", "phrases.html#variables"},
    {"search", "phrases.html#search"},
    {"private", "phrases.html#access"},
    {"apps", "abbreviations.html#apps"},
    {"pastemethod", "options.html#pastemethod"},
    {"settings", "options.html"},
    {"hotkeys", "hotkeys.html"},
    {"popup", "popup.html"},
    {"net", "sharing.html#servers"},
    {"sql", "sharing.html#sql"},
    {"sharing", "sharing.html"},
    {"import", "import.html"},
    {"macros", "macros.html"},
    {"adldap", "macros.html#adldap"},
    {"asc", "macros.html#asc"},
    {"balloon", "macros.html#balloon"},
    {"bitly", "macros.html#bitly"},
    {"calc", "macros.html#calc"},
    {"calendar", "macros.html#calendar"},
    {"clipboard", "macros.html#clipboard"},
    {"cond", "macros.html#cond"},
    {"date", "macros.html#datetime"},
    {"dde", "macros.html#dde"},
    {"ddemacro", "macros.html#ddemacro"},
    {"ddeset", "macros.html#ddeset"},
    {"email", "macros.html#mail"},
    {"env", "macros.html#env"},
    {"focus", "macros.html#focus"},
    {"form", "macros.html#form"},
    {"gtranslate", "macros.html#translate"},
    {"input", "macros.html#input"},
    {"insertfile", "macros.html#insertfile"},
    {"key", "macros.html#keys"},
    {"mouse", "macros.html#mousebutton"},
    {"mousepos", "macros.html#mouseposition"},
    {"msgbox", "macros.html#msgbox"},
    {"open", "macros.html#open"},
    {"openfolder", "macros.html#openfolder"},
    {"parse", "macros.html#parse"},
    {"pasteoptions", "macros.html#pasteoptions"},
    {"phrase", "macros.html#insert"},
    {"rnd", "macros.html#rnd"},
    {"run", "macros.html#run"},
    {"setcln", "macros.html#setclipboard"},
    {"setlayout", "macros.html#setlayout"},
    {"setphrase", "macros.html#setphrase"},
    {"setvar", "macros.html#setvar"},
    {"sleep", "macros.html#sleep"},
    {"stats", "options.html#statistics"},
    {"stringoperations", "macros.html#text"},
    {"twitter", "macros.html#twitter"},
    {"url", "macros.html#url"},
    {"waitfor", "macros.html#waitfor"},
};

} // namespace

QString TopicOf(const QString& keyword)
{
    // The first match wins and case does not count, so "CALC" gives "macros.html#calc".
    for (const auto& [key, topic] : kTopics)
        if (keyword.compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return QLatin1String(topic);
    return QStringLiteral("index.html");
}

QStringList Keywords()
{
    QStringList keys;
    for (const auto& entry : kTopics)
        keys << QLatin1String(entry.first);
    return keys;
}

QString ManualFolder(const QString& exeFolder)
{
    for (const QString& relative : {QStringLiteral("manual/"), QStringLiteral("../share/doc/vondraskellin/manual/")}) {
        // The two parts are joined without a separator, so exeFolder must end in a slash:
        // "/usr/bin/" gives "/usr/share/doc/vondraskellin/manual/". cleanPath drops the final
        // slash, which is put back because page names are appended directly.
        const QString folder = QDir::cleanPath(exeFolder + relative) + QLatin1Char('/');
        if (QFileInfo::exists(folder + QStringLiteral("index.html")))
            return folder;
    }
    return {};
}

bool OpenHelp(const QString& keyword, const QString& exeFolder, const QString& tempFolder, QString& failure)
{
    const QString folder = ManualFolder(exeFolder);
    if (folder.isEmpty()) {
        failure = QStringLiteral("The user manual is not installed beside the program.");
        return false;
    }
    const QString topic = TopicOf(keyword);
    // In "macros.html#calc" the mark is at 11, which gives the page "macros.html" and the fragment
    // "calc". They are set apart because fromLocalFile would take a "#" as part of the file name.
    // Without an anchor hash is -1 and the whole topic is the page.
    const qsizetype hash = topic.indexOf(QLatin1Char('#'));
    QUrl url = QUrl::fromLocalFile(folder + topic.left(hash < 0 ? topic.size() : hash));
    if (hash >= 0)
        url.setFragment(topic.mid(hash + 1));
    // toLocalFile leaves the fragment out, so this target opens the page at its top; it stays in
    // use unless the redirect page below is written.
    QString target = url.toLocalFile();
    if (hash >= 0 && !tempFolder.isEmpty() && vdk::EnsurePrivateFolder(tempFolder)) {
        const QString link = url.toString(QUrl::FullyEncoded);
        const QString page = QDir(tempFolder).filePath(QStringLiteral("help.html"));
        // One arg call fills every %1 and does not scan the inserted link again, so percent codes
        // in the link are not taken for markers. The escaping keeps a quote or an ampersand from
        // breaking the attributes.
        const QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                                            "<meta http-equiv=\"refresh\" content=\"0; url=%1\">"
                                            "<title>Help</title></head><body><a href=\"%1\">%1</a></body></html>\n")
                                 .arg(link.toHtmlEscaped());
        // The file name is fixed, so each call replaces the page of the one before.
        try {
            vdk::SaveFileAtomic(page, html.toUtf8());
            target = page;
        } catch (const EVdkFileError&) {
            // the page opens at its top instead
        }
    }
    vdk::TShellLauncher* launcher = vdk::ShellLauncher();
    if (!launcher) {
        failure = QStringLiteral("Nothing here can open the user manual.");
        return false;
    }
    const vdk::TLaunchResult result = launcher->OpenDocument(target);
    if (result.Code != vdk::scOk) {
        failure = result.Detail.isEmpty() ? QStringLiteral("The browser could not be started.") : result.Detail;
        return false;
    }
    return true;
}

} // namespace vdkhelp
