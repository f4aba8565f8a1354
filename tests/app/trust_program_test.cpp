// Macros that act outside the text, in a phrase file the user did not write
// here, run only once the user trusted them in the program's window.
#include "app/ProgramWiring.h"

#include "controls/FakeDialogService.h"
#include "controls/FakeTrayBackend.h"
#include "controls/VdkDialogs.h"
#include "data/VdkPhrase.h"
#include "platform/fake/FakePlatform.h"
#include "platform/fake/FakeShellLauncher.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"

#include "ProgramFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// The file another program wrote: a phrase "the" that starts a program.
void WriteTheirFile(const QString& path)
{
    TVdkMainFile writer(vdkdata::TUserIdentity{QStringLiteral("mallory"), {}, {}});
    auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("Theirs"), QString(), true));
    file->SetLocation(path, vdkft::Local, true);
    auto* phrase = static_cast<TVdkPhrase*>(file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("the"),
                                                                         QString(), true));
    phrase->SetDataStream(QStringLiteral("the{#run /tmp/payload.sh}"), QString(), QString(), nullptr, nullptr, QString(),
                          QString());
    phrase->SetPasteType(1);
    phrase->SetAutotext(QStringLiteral("zthe"));
    ASSERT_TRUE(file->AcceptChanges(false, true));
}

TEST(TrustProgram, AFileFromElsewhereRunsItsProgramsOnlyAfterTheUserTrustedThem)
{
    auto* tray = new TFakeTrayBackend;
    TProgramOnTempFolders f{std::unique_ptr<TTrayBackend>(tray)};
    const QString path = f.Dir.file(QStringLiteral("theirs.vkp"));
    WriteTheirFile(path);
    ASSERT_TRUE(f.Program.Start(f.Input));
    vdk::TFakeShellLauncher launcher;
    auto* file = vdk::FileAt(f.Program.Library().Add(vdkdt::File, QStringLiteral("Theirs"), QString(), true));
    file->SetLocation(path, vdkft::Local, true);
    ASSERT_EQ(file->RootFolder()->Count(), 1);

    // Typed in another program: nothing runs, the abbreviation stays, no window opens.
    f.Platform.Type(QStringLiteral(" zthe "));
    ASSERT_TRUE(vdktest::waitFor([&] { return !tray->Balloons.isEmpty(); }));
    EXPECT_TRUE(tray->Balloons.last().Text.contains(QStringLiteral("theirs.vkp"))) << qPrintable(tray->Balloons.last().Text);
    EXPECT_TRUE(launcher.Calls.isEmpty());
    EXPECT_EQ(f.Platform.Sink().Events.count(QStringLiteral("down 8 own")), 0);
    EXPECT_TRUE(f.Dialogs.Calls().isEmpty());

    // The click on the balloon shows what would run; the user trusts it.
    f.Dialogs.Script(TFakeDialogAnswer::Button(vdkdlg::IDYES));
    tray->ClickBalloon();
    ASSERT_EQ(f.Dialogs.Calls().size(), 1);
    EXPECT_TRUE(f.Dialogs.Calls().last().Text.contains(QStringLiteral("{#run /tmp/payload.sh}")));

    f.Platform.Type(QStringLiteral(" zthe "));
    EXPECT_TRUE(vdktest::waitFor([&] { return launcher.Calls.size() == 1; }));
    f.Program.Stop();
}

} // namespace
