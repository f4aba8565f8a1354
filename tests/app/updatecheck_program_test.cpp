// The update check of a copy that names no update service: nothing is asked
// at start, and the user who asks is told that none is set up and where one is
// named.
#include "app/ProgramWiring.h"
#include "app/UpdateWiring.h"

#include "ProgramFixture.h"
#include "TestSupport.h"
#include "controls/FakeDialogService.h"
#include "core/Translator.h"
#include "shell/SettingsCommands.h"
#include "shell/VdkMWnd4.h"

#include <QDialog>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(ProgramUpdates, WithoutAServiceNothingIsCheckedAndTheOptionsSayWhereToSetOne)
{
    TProgramOnTempFolders f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    ASSERT_NE(f.Program.MainWindow().Settings().doUpdates(), 0) << "the automatic check is on by default";

    // The deferred check after start-up: due, but there is no one to ask.
    f.Program.Updates().Check().CheckForUpdates();
    EXPECT_FALSE(f.Program.Updates().Check().Running());
    EXPECT_TRUE(f.Dialogs.Calls().isEmpty());

    // The options say so where the mode is chosen: the mode and "Check now"
    // are greyed, with the reason and where to set a service beside them.
    bool checkEnabled = true, modeEnabled = true;
    QString reason;
    TFakeDialogAnswer options = TFakeDialogAnswer::Cancel();
    options.Fill = [&](QDialog* dialog) {
        auto* checkBtn = dialog->findChild<QPushButton*>("CheckBtn");
        auto* mode = dialog->findChild<QComboBox*>("UpdatesCombo");
        auto* label = dialog->findChild<QLabel*>("NoUpdateServiceLbl");
        ASSERT_TRUE(checkBtn && mode && label);
        checkEnabled = checkBtn->isEnabled();
        modeEnabled = mode->isEnabled();
        reason = label->isHidden() ? QString() : label->text();
    };
    f.Dialogs.Script(options);
    f.Program.SettingsCommands().SettingsActExecute();
    EXPECT_FALSE(checkEnabled);
    EXPECT_FALSE(modeEnabled);
    EXPECT_EQ(reason, Translator().TranslateStr(5950));
    EXPECT_TRUE(reason.contains(QLatin1String("configuration file")));
    EXPECT_NE(f.Program.MainWindow().Settings().doUpdates(), 0) << "the user's mode is kept for a service";
    EXPECT_EQ(f.Dialogs.PendingAnswers(), 0);
    f.Program.Stop();
}
