// The manual beside the program says nothing is missing that the program has:
// every sentence of a page that calls a feature not there yet is checked
// against the commands the running program offers; its settings are named
// with the program's words and defaults.
#include "app/ProgramWiring.h"

#include "core/Translator.h"
#include "macros/MacroCommandTable.h"
#include "shell/Settings.h"
#include "shell/VdkMWnd4.h"

#include "ProgramFixture.h"
#include "TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>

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
