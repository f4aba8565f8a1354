// The manual beside the program says nothing is missing that the program has:
// every sentence of a page that calls a feature not there yet is checked
// against the commands the running program offers.
#include "app/ProgramWiring.h"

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
