// The manual beside the program says nothing is missing that the program has:
// every sentence of a page that calls a feature not there yet is checked
// against the commands the running program offers; its settings are named
// with the program's words and defaults.
#include "app/ProgramWiring.h"

#include "app/AutoLearnWiring.h"

#include "controls/ExMenuItem.h"
#include "controls/ExPopupMenu.h"
#include "controls/FakeDialogService.h"
#include "controls/MergeActDlg.h"
#include "controls/SQLPathDlg.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/DataTypes.h"
#include "data/PopupLayout.h"
#include "importexport/ImportWizard.h"
#include "importexport/TXTImportDlg.h"
#include "macros/MacroCommandTable.h"
#include "options/OptionsRules.h"
#include "shell/CommandLine.h"
#include "shell/Settings.h"
#include "shell/VdkMWnd4.h"
#include "shell/VdkTray.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"
#include "tree/PhraseEditor.h"

#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QTabBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

void CollectCommands(QMenu* menu, QSet<QString>& names)
{
    for (QAction* a : menu->actions()) {
        if (!a->objectName().isEmpty() && a->isVisible())
            names.insert(a->objectName());
        if (a->menu())
            CollectCommands(a->menu(), names);
    }
}

// The sentences of the page's text that say something is not there.
QStringList MissingClaims(const QString& html)
{
    QString text = html;
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
    static const QRegularExpression markers(
        QStringLiteral("not there yet|not yet|not part of this version|cannot be opened yet|is missing|are missing"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList claims;
    for (const QString& sentence : text.split(QRegularExpression(QStringLiteral("[.!?](\\s|$)"))))
        if (markers.match(sentence).hasMatch())
            claims << sentence.trimmed();
    return claims;
}

} // namespace

TEST(ProgramManual, NoPageCallsABuiltCommandMissing)
{
    // A word of a claim, and the command that shows the feature is built.
    const struct {
        const char* word;
        const char* command;
    } features[] = {
        {"phrase server", "NewNetworkFileAct"}, {"SQL", "NewSQLFileAct"},   {"web address", "NewURLFileAct"},
        {"FTP", "NewFTPFileAct"},               {"cloud", "NewDropBoxFileAct"}, {"Dropbox", "NewDropBoxFileAct"},
        {"export", "HTMLExpAct"},               {"wizard", "ImpWizAct"},
        {"TextExpander", "TextExpImportAct"},   {"options", "SettingsItem"},
    };
    TProgramOnTempFolders f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().OpenMain();
    // A folder of phrases in focus: what it offers is shown.
    auto* file = vdk::FileAt(f.Program.Library().MainFile());
    ASSERT_NE(file, nullptr);
    auto* folder = file->RootFolder()->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("Mail"), QString(), true)->AsFolder();
    folder->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("Regards"), QString(), true);
    ASSERT_NE(f.Program.PhraseEditor(), nullptr);
    f.Program.PhraseEditor()->SelectItem(folder);
    QSet<QString> commands;
    for (QAction* top : f.Program.MainWindow().menuBar()->actions())
        if (top->menu())
            CollectCommands(top->menu(), commands);
    for (const auto& feature : features)
        ASSERT_TRUE(commands.contains(QLatin1String(feature.command))) << feature.command << " is not built: fix the table";

    const QDir manual(vdktest::sourceDir() + QStringLiteral("/docs/manual"));
    const QStringList pages = manual.entryList({QStringLiteral("*.html")}, QDir::Files);
    ASSERT_FALSE(pages.isEmpty());
    for (const QString& page : pages) {
        QFile file(manual.filePath(page));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
        for (const QString& claim : MissingClaims(QString::fromUtf8(file.readAll())))
            for (const auto& feature : features)
                EXPECT_FALSE(claim.contains(QLatin1String(feature.word), Qt::CaseInsensitive))
                    << page.toStdString() << " says \"" << claim.toStdString() << "\", but " << feature.command
                    << " is built";
    }
    // The check finds such a claim.
    EXPECT_EQ(MissingClaims(QStringLiteral("<p><b>Not there yet:</b> SQL databases. Other text.</p>")).size(), 1);
    f.Program.Stop();
}

// The manual's account of what auto-correction learns names the settings as
// the auto-correction folder shows them, with the program's own defaults.
TEST(ProgramManual, AutoCorrectionSectionNamesItsSettingsAndDefaults)
{
    TProgramOnTempFolders f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    QFile file(vdktest::sourceDir() + QStringLiteral("/docs/manual/options.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(file.readAll());
    const qsizetype start = page.indexOf(QStringLiteral("<h2 id=\"autocorrect\">"));
    ASSERT_GE(start, 0) << "the page has no auto-correction section";
    const QString section = page.mid(start, page.indexOf(QStringLiteral("<h2"), start + 1) - start);
    const TVdkSettings& settings = f.Program.MainWindow().Settings();
    const auto label = [](int number) {
        QString text = Translator().TranslateStr(number);
        return text.remove(u'&').remove(u':').trimmed();
    };
    const struct {
        int labelText;
        int value;
    } rows[] = {{297, settings.AcMinCount()}, {296, settings.AcMinLength()}};
    for (const auto& r : rows) {
        const QString name = label(r.labelText);
        const qsizetype at = section.indexOf(QStringLiteral("<b>") + name + QStringLiteral("</b>"));
        ASSERT_GE(at, 0) << name.toStdString();
        EXPECT_TRUE(section.mid(at, 80).contains(QStringLiteral("(%1 ").arg(r.value))) << name.toStdString();
    }
    f.Program.Stop();
}

// What a page writes is there: every macro is a command, key or mouse button
// of the macro language, and every menu path (<b>Menu &gt; Item</b>) is a
// path of the running program's menus.
TEST(ProgramManual, EveryMacroAndMenuPathAPageNamesIsThere)
{
    QSet<QString> macros;
    for (const auto& command : vdkmacro::MacroCommandTable)
        macros.insert(QString::fromUtf16(command.Name).toLower());
    for (const char16_t* key : vdkmacro::MacroKeyNames)
        macros.insert(QString::fromUtf16(key).toLower());
    for (const char16_t* button : vdkmacro::MacroMouseButtonNames)
        macros.insert(QString::fromUtf16(button).toLower());

    TProgramOnTempFolders f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().OpenMain();
    // A plain phrase on show: its Macro menu is there.
    ASSERT_NE(f.Program.PhraseEditor(), nullptr);
    ASSERT_NE(f.Program.PhraseEditor()->NewItem(vdkdt::Phrase, 1001), nullptr);
    // A menu row as a page writes it: no accelerator marks, no trailing dots.
    const auto plain = [](QString text) {
        text.remove(QRegularExpression(QStringLiteral("&(?!&)"))).replace(QStringLiteral("&&"), QStringLiteral("&"));
        return text.remove(QRegularExpression(QStringLiteral("(\\.\\.\\.|…)$"))).trimmed().toLower();
    };
    QSet<QString> paths;
    std::function<void(QMenu*, const QString&)> collect = [&](QMenu* menu, const QString& prefix) {
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || a->text().isEmpty())
                continue;
            const QString path = prefix + QStringLiteral(" > ") + plain(a->text());
            paths.insert(path);
            if (a->menu())
                collect(a->menu(), path);
        }
    };
    for (QAction* top : f.Program.MainWindow().menuBar()->actions())
        if (top->menu())
            collect(top->menu(), plain(top->text()));
    ASSERT_TRUE(paths.contains(QStringLiteral("file > new > local"))) << "the menus were read";

    static const QRegularExpression macro(QStringLiteral(R"(\{#([A-Za-z0-9_]+))"));
    static const QRegularExpression menuPath(QStringLiteral(R"(<b>([^<]*&gt;[^<]*)</b>)"));
    const QDir manual(vdktest::sourceDir() + QStringLiteral("/docs/manual"));
    for (const QString& page : manual.entryList({QStringLiteral("*.html")}, QDir::Files)) {
        QFile file(manual.filePath(page));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
        const QString html = QString::fromUtf8(file.readAll());
        for (auto m = macro.globalMatch(html); m.hasNext();) {
            const QString name = m.next().captured(1);
            EXPECT_TRUE(macros.contains(name.toLower())) << page.toStdString() << " writes {#" << name.toStdString()
                                                         << "}, which the macro language does not know";
        }
        for (auto m = menuPath.globalMatch(html); m.hasNext();) {
            QStringList parts = m.next().captured(1).split(QStringLiteral("&gt;"));
            for (QString& part : parts)
                part = plain(part.replace(QStringLiteral("&amp;"), QStringLiteral("&&")));
            EXPECT_TRUE(paths.contains(parts.join(QStringLiteral(" > "))))
                << page.toStdString() << " names the menu path " << parts.join(QStringLiteral(" > ")).toStdString()
                << ", which the program's menus do not have";
        }
    }
    f.Program.Stop();
}

namespace {

// A name as a page writes it: no accelerator marks, markup, trailing dots or
// colon, in lower case.
QString PlainName(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.remove(QRegularExpression(QStringLiteral("&(?!&)"))).replace(QStringLiteral("&&"), QStringLiteral("&"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text = text.simplified();
    text.remove(QRegularExpression(QStringLiteral("(\\.\\.\\.|…|:)$")));
    return text.trimmed().toLower();
}

// A text the program shows, and for one with a place for a value ("Switch
// autotexts off in %s", "Remove the suggestion \"%s\"") what comes before it.
void AddShown(QSet<QString>& names, const QString& text)
{
    if (text.trimmed().isEmpty())
        return;
    names.insert(PlainName(text));
    const qsizetype value = text.indexOf(QRegularExpression(QStringLiteral("%s|\"")));
    if (value > 0)
        names.insert(PlainName(text.left(value)));
}

// Every text of a window as its user sees it: its title, the texts of its
// buttons, labels, groups, lists, tabs and menus.
void CollectShown(const QWidget* window, QSet<QString>& names)
{
    QList<const QWidget*> widgets{window};
    for (const QWidget* w : window->findChildren<QWidget*>())
        widgets << w;
    for (const QWidget* w : widgets) {
        if (w->isWindow())
            AddShown(names, w->windowTitle());
        for (const QAction* a : w->actions())
            AddShown(names, a->text());
        if (auto* b = qobject_cast<const QAbstractButton*>(w))
            AddShown(names, b->text());
        if (auto* l = qobject_cast<const QLabel*>(w))
            AddShown(names, l->text());
        if (auto* g = qobject_cast<const QGroupBox*>(w))
            AddShown(names, g->title());
        if (auto* c = qobject_cast<const QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                AddShown(names, c->itemText(i));
        if (auto* t = qobject_cast<const QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i)
                AddShown(names, t->tabText(i));
        if (auto* l = qobject_cast<const QListWidget*>(w))
            for (int i = 0; i < l->count(); ++i)
                AddShown(names, l->item(i)->text());
        if (auto* t = qobject_cast<const QTreeWidget*>(w))
            for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(t)); *it; ++it)
                AddShown(names, (*it)->text(0));
    }
}

class TNoImportSources : public IImportSourceFinder {
public:
    TImportSources Find() override { return {}; }
};

// The pages of the manual, by file name.
QList<QPair<QString, QString>> ManualPages()
{
    const QDir manual(vdktest::sourceDir() + QStringLiteral("/docs/manual"));
    QList<QPair<QString, QString>> pages;
    for (const QString& page : manual.entryList({QStringLiteral("*.html")}, QDir::Files)) {
        QFile file(manual.filePath(page));
        if (file.open(QIODevice::ReadOnly))
            pages.append({page, QString::fromUtf8(file.readAll())});
    }
    return pages;
}

} // namespace

// Every name a page sets in bold (a menu row, a button, a check box, a page of
// the options, a window) is one the running program shows: its menus, the
// tray's menu, the editor, the options dialog with all its pages and the
// windows they open, and the windows the manual describes. A renamed row or a
// moved button fails here, not the reader. (The pages set what only stands out,
// a list's heading or a warning, in <strong>.)
TEST(ProgramManual, EveryNameAPageSetsInBoldIsOneTheProgramShows)
{
    TProgramOnTempFolders f;
    // Every optional row and page shown.
    f.Input.Arguments = {QStringLiteral("-hidden"), QStringLiteral("-quicksearch"), QStringLiteral("-editdictionary")};
    ASSERT_TRUE(f.Program.Start(f.Input));
    f.Program.MainWindow().OpenMain();
    QSet<QString> names;
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<QMenu*>(w) || w->isWindow())
            CollectShown(w, names);
    // The tray's command menu as it opens, with expansion on and off, and its
    // phrase menu.
    TVdkTray* tray = f.Program.MainWindow().Tray();
    ASSERT_NE(tray, nullptr);
    QMenu* commands = tray->TrayRightPopup();
    QAction* onOff = commands->findChild<QAction*>(QStringLiteral("ActivateMenu"));
    ASSERT_NE(onOff, nullptr);
    for (int state = 0; state < 2; ++state) {
        emit commands->aboutToShow();
        CollectShown(commands, names);
        onOff->trigger();
    }
    tray->ShowTrayPopupAt(10, 10, {});
    const TExMenuItem* phraseMenu = tray->TrayPopup()->Items();
    for (int i = 0; i < phraseMenu->StaticCount(); ++i)
        AddShown(names, phraseMenu->StaticItem(i)->StoredCaption(vdkdata::PopupColumns().DescColumn));
    // A message box's buttons.
    QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    CollectShown(&buttons, names);
    for (int page = 0; page < vdkopt::pgCount; ++page)
        AddShown(names, Translator().TranslateStr(vdkopt::PageText(page)));

    // The options dialog, and the per-program paste methods it opens.
    TFakeDialogAnswer collect = TFakeDialogAnswer::Cancel();
    collect.Fill = [&](QDialog* dialog) { CollectShown(dialog, names); };
    TFakeDialogAnswer options = TFakeDialogAnswer::Cancel();
    options.Fill = [&](QDialog* dialog) {
        CollectShown(dialog, names);
        auto* pasteMethods = dialog->findChild<QAbstractButton*>(QStringLiteral("AllowAppsCheck3"));
        ASSERT_NE(pasteMethods, nullptr);
        f.Dialogs.Script(collect);
        pasteMethods->click();
    };
    f.Dialogs.Script(options);
    f.Program.MainWindow().OpenSettings(-1, -1);
    ASSERT_TRUE(names.contains(QStringLiteral("paste method per application"))) << "the paste methods' dialog was read";
    // The statistics window, as Tools > Statistics opens it.
    ASSERT_NE(f.Program.AutoLearn(), nullptr);
    f.Dialogs.Script(collect);
    f.Program.AutoLearn()->OpenStats();

    // The windows of questions and imports the manual describes.
    TMergeActDlg merge;
    TSQLPathDlg sqlPath;
    TTXTImportDlg textImport;
    TNoImportSources none;
    TImportWizard wizard(none);
    for (const QWidget* window : std::initializer_list<const QWidget*>{&merge, &sqlPath, &textImport, &wizard})
        CollectShown(window, names);
    ASSERT_TRUE(names.contains(QStringLiteral("keep this copy"))) << "the windows were read";

    static const QRegularExpression bold(QStringLiteral("<b>([^<]*)</b>"));
    int checked = 0;
    for (const auto& [page, html] : ManualPages()) {
        for (auto m = bold.globalMatch(html); m.hasNext();) {
            const QString name = m.next().captured(1);
            if (name.contains(QStringLiteral("&gt;")))
                continue; // a menu path: checked as a path
            ++checked;
            EXPECT_TRUE(names.contains(PlainName(name)))
                << page.toStdString() << " names \"" << name.toStdString() << "\", which the program does not show";
        }
    }
    EXPECT_GT(checked, 50);
    f.Program.Stop();
}

// What a page writes of a macro's options is what the macro table (the editor's
// hint) says, and what a page writes of the command line is a switch the
// program takes.
TEST(ProgramManual, MacroUsagesAndSwitchesAreThoseOfTheProgramsTables)
{
    QHash<QString, QStringList> usages;
    for (const auto& command : vdkmacro::MacroCommandTable)
        usages[QString::fromUtf16(command.Name).toLower()] << QString::fromUtf16(command.Usage);
    static const QRegularExpression option(QStringLiteral(R"((?:^|[\s\[(])-([A-Za-z]+))"));
    const auto options = [](const QString& text) {
        QSet<QString> found;
        for (auto m = option.globalMatch(text); m.hasNext();)
            found.insert(m.next().captured(1).toLower());
        return found;
    };
    const QString help = CommandLineHelp(QStringLiteral("vondraskellin"));
    static const QRegularExpression usage(QStringLiteral(R"(<h3 id="[^"]*">[^<]*</h3>\s*<p><code>(\{#([A-Za-z0-9_]+)[^<]*)</code>)"));
    static const QRegularExpression macro(QStringLiteral(R"(\{#([A-Za-z0-9_]+)([^{}]*)\})"));
    static const QRegularExpression switchCode(QStringLiteral(R"(<code>(-[a-z]+=?))"));
    int usagesChecked = 0;
    for (const auto& [page, html] : ManualPages()) {
        const std::string where = page.toStdString();
        // A macro's usage line is the table's, letter for letter.
        for (auto m = usage.globalMatch(html); m.hasNext(); ++usagesChecked) {
            const QRegularExpressionMatch u = m.next();
            QString written = u.captured(1);
            written.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"))
                .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
            EXPECT_TRUE(usages.value(u.captured(2).toLower()).contains(written))
                << where << " writes the usage " << written.toStdString() << "; the macro table says "
                << usages.value(u.captured(2).toLower()).join(QStringLiteral(" or ")).toStdString();
        }
        // Every option a macro is written with is one its usage names.
        QString text = html;
        text.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        text.replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        for (auto m = macro.globalMatch(text); m.hasNext();) {
            const QRegularExpressionMatch written = m.next();
            const QString name = written.captured(1).toLower();
            if (!usages.contains(name))
                continue; // a key or mouse button: checked by EveryMacroAndMenuPathAPageNamesIsThere
            QSet<QString> known;
            for (const QString& u : usages.value(name))
                known += options(u);
            for (const QString& used : options(written.captured(2)))
                EXPECT_TRUE(known.contains(used)) << where << " writes {#" << name.toStdString() << " ... -"
                                                  << used.toStdString() << "}, an option its usage does not name";
        }
        // A switch a page writes is one --help names; the macro page's options
        // are the macros' own, checked above.
        if (page == QLatin1String("macros.html"))
            continue;
        for (auto m = switchCode.globalMatch(html); m.hasNext();) {
            const QString written = m.next().captured(1);
            EXPECT_TRUE(help.contains(QStringLiteral("  ") + written) || help.contains(QStringLiteral(", ") + written))
                << where << " writes the switch " << written.toStdString() << ", which --help does not name";
        }
    }
    EXPECT_GT(usagesChecked, 50);

    // The checks find what they look for.
    EXPECT_EQ(options(QStringLiteral(" -head Reply -text Accept? -yes y")), (QSet<QString>{"head", "text", "yes"}));
}
