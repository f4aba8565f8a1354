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
#include <QPushButton>

#include <gtest/gtest.h>

TEST(ProgramUpdates, WithoutAServiceNothingIsCheckedAndCheckNowSaysWhereToSetOne)
{
    TProgramOnTempFolders f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    ASSERT_NE(f.Program.MainWindow().Settings().doUpdates(), 0) << "the automatic check is on by default";

    // The deferred check after start-up: due, but there is no one to ask.
    f.Program.Updates().Check().CheckForUpdates();
    EXPECT_FALSE(f.Program.Updates().Check().Running());
    EXPECT_TRUE(f.Dialogs.Calls().isEmpty());

    // "Check now" in the options says so, and the button stays usable.
    QPushButton* checkBtn = nullptr;
    TFakeDialogAnswer options = TFakeDialogAnswer::Cancel();
    options.Fill = [&](QDialog* dialog) {
        checkBtn = dialog->findChild<QPushButton*>("CheckBtn");
        ASSERT_NE(checkBtn, nullptr);
        checkBtn->click();
        EXPECT_FALSE(f.Program.Updates().Check().Running());
    };
    f.Dialogs.Script(options);
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDOK));
    f.Program.SettingsCommands().SettingsActExecute();
    ASSERT_NE(checkBtn, nullptr);
    EXPECT_TRUE(checkBtn->isEnabled());
    QStringList boxes;
    for (const TFakeDialogCall& call : f.Dialogs.Calls())
        if (call.Kind == QLatin1String("MessageBox"))
            boxes << call.Text;
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front(), Translator().TranslateStr(5950));
    EXPECT_TRUE(boxes.front().contains(QLatin1String("configuration file")));
    EXPECT_EQ(f.Dialogs.PendingAnswers(), 0);
    f.Program.Stop();
}
