/*
 * Tests the search for phrase files in cloud folders, first the bare directory walk, then the
 * whole scan with its dialogs. TCloudFolderScan takes its surroundings through callbacks, which
 * the second test fills with lambdas over local variables, so changing a variable changes what the
 * next scan sees. A scan finishes after StartDropBoxScan has returned, so the test waits for
 * OnTerminated before it looks at results. Dialog answers must be scripted before the scan that
 * will ask for them.
 */
#include "shell/CloudFolderScan.h"

#include "controls/DialogRules.h"
#include "controls/FakeDialogService.h"
#include "controls/FoundFilesDlg.h"
#include "controls/VdkDialogs.h"
#include "core/Translator.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QCheckBox>
#include <QFileInfo>
#include <QListWidget>

#include <gtest/gtest.h>

namespace {

const vdkdata::TUserIdentity kUser{QStringLiteral("ann"), {}, {}};

// Creates the folders on the way to the file first, so a name such as team/shared.vkp can be used.
void Put(const vdktest::TempDir& dir, const QString& name)
{
    QDir(dir.path()).mkpath(QFileInfo(dir.file(name)).path());
    dir.write(name, "x");
}

TEST(CloudFolderScan, FindsPhraseFilesAndTextExpanderSettingsBelowTheFolder)
{
    vdktest::TempDir cloud;
    // Near misses stand among the matches: capitals in the suffix still match, but a further .bak,
    // a hidden folder or a name without the dot does not.
    for (const char* name : {"phrases.VKP", "team/shared.vkp", "team/old.vkp.bak", ".cache/hidden.vkp",
                             "mac/Settings.textexpander", "kp", "vkp"})
        Put(cloud, QString::fromLatin1(name));
    QStringList found;
    // The second call adds to the same list instead of replacing it, and shows that a whole file
    // name works as a suffix too.
    ScanCloudFolder(cloud.path(), QStringLiteral(".vkp"), found);
    ScanCloudFolder(cloud.path(), QStringLiteral("Settings.textexpander"), found);
    for (QString& path : found)
        path = QDir(cloud.path()).relativeFilePath(path);
    // Sorted because the order in which a directory walk returns its files is not fixed.
    found.sort();
    EXPECT_EQ(found, (QStringList{QStringLiteral("mac/Settings.textexpander"), QStringLiteral("phrases.VKP"),
                                  QStringLiteral("team/shared.vkp")}));
}

// The offers, as the user answers them: only files not yet in the library,
// only with "-hidden", one scan at a time.
TEST(CloudFolderScan, OffersOnlyNewFilesAndAddsThoseTheUserTakes)
{
    vdktest::TempDir cloud;
    Put(cloud, QStringLiteral("a.vkp"));
    Put(cloud, QStringLiteral("b/b.vkp"));
    TFakeDialogService dialogs;
    TVdkMainFile library(kUser);
    TCloudFolderScan scan(library);
    bool hidden = false;
    bool ended = false;
    QStringList added;
    scan.HiddenMode = [&] { return hidden; };
    // The empty entry must be passed over without adding files or ending the scan.
    scan.Folders = [&] { return QStringList{cloud.path(), QString()}; };
    scan.AddLocalFile = [&](const QString& path) { added << QDir(cloud.path()).relativeFilePath(path); };
    scan.SettingsVisible = [] { return true; };
    scan.OnTerminated = [&] { ended = true; };

    EXPECT_FALSE(scan.StartDropBoxScan());
    hidden = true;
    // Two files: one list to tick them in; the user takes a.vkp only.
    TFakeDialogAnswer tick = TFakeDialogAnswer::Button(vdkdlg::mrOk);
    QStringList shown;
    bool notAgainShown = true;
    // Runs on the dialog before the scripted OK takes effect. Only a.vkp is ticked here, and only
    // a.vkp is added, so entries must start unticked.
    tick.Fill = [&](QDialog* dialog) {
        auto* dlg = static_cast<TFoundFilesDlg*>(dialog);
        notAgainShown = !dlg->NotAgainCheck->isHidden();
        for (int i = 0; i < dlg->FilesList->count(); ++i) {
            shown << dlg->FilesList->item(i)->text();
            if (dlg->FilesList->item(i)->text().endsWith(QLatin1String("a.vkp")))
                dlg->FilesList->item(i)->setCheckState(Qt::Checked);
        }
    };
    dialogs.Script(tick);
    ASSERT_TRUE(scan.StartDropBoxScan());
    EXPECT_FALSE(scan.StartDropBoxScan());
    ASSERT_TRUE(vdktest::waitFor([&] { return ended; }));
    EXPECT_EQ(added, QStringList{QStringLiteral("a.vkp")});
    ASSERT_EQ(dialogs.Calls().size(), 1);
    EXPECT_EQ(dialogs.Calls()[0].Caption, "FoundFilesDlg");
    EXPECT_EQ(shown.size(), 2);
    // The settings dialog is open: it has its own switch for the scan.
    EXPECT_FALSE(notAgainShown);

    // One file found: a question of its own.
    ended = false;
    // Still counts as new: AddLocalFile here only records paths, so the library never received any
    // file. Resetting ended matters as well, or the wait below would return at once.
    scan.Folders = [&] { return QStringList{cloud.file(QStringLiteral("b"))}; };
    dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDCANCEL));
    ASSERT_TRUE(scan.StartDropBoxScan());
    ASSERT_TRUE(vdktest::waitFor([&] { return ended; }));
    ASSERT_EQ(dialogs.Calls().size(), 2);
    EXPECT_EQ(dialogs.Calls()[1].Text,
              vdkctl::FormatText(Translator().TranslateStr(665), {QDir::toNativeSeparators(cloud.file(QStringLiteral("b/b.vkp")))}));
    EXPECT_EQ(added, QStringList{QStringLiteral("a.vkp")});

    // Nothing new found: no question at all.
    ended = false;
    scan.Folders = [] { return QStringList(); };
    ASSERT_TRUE(scan.StartDropBoxScan());
    ASSERT_TRUE(vdktest::waitFor([&] { return ended; }));
    // Calls adds up over all three scans, so an unchanged 2 means no dialog was shown.
    EXPECT_EQ(dialogs.Calls().size(), 2);
}

} // namespace
