// The program as its own wiring builds it, over the fake desktop: what the user
// types reaches the pipeline through the hook and the phrase comes out where
// the target window gets its input.
#include "app/ProgramWiring.h"

#include "controls/FakeDialogService.h"
#include "data/VdkPhrase.h"
#include "expansion/ExpansionEngine.h"
#include "expansion/KeyboardHookLink.h"
#include "platform/fake/FakePlatform.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace vdk;

namespace {

// A program started on folders of a temporary tree over the fake desktop.
struct TProgramFixture {
    vdktest::TempDir Dir;
    TFakeDialogService Dialogs;
    TFakePlatform Platform;
    TProgramWiring Program{Platform};
    TStartupInput Input;

    TProgramFixture()
    {
        QDir(Dir.path()).mkpath("data");
        QDir(Dir.path()).mkpath("run");
        Input.ExeFolder = Dir.path() + "/exe/";
        Input.Environment = [](const char*) { return QString(); };
        Input.InstalledFolders = [this] {
            TProgramFolders f;
            f.UserDataFolder = Dir.path() + "/data/";
            f.DocumentsDataFolder = Dir.path() + "/docs/";
            f.TempDataFolder = Dir.path() + "/run/";
            return f;
        };
        Input.DelayMs = 0;
    }

    TVdkPhrase* AddPhrase(const QString& autotext, const QString& text, int pasteType)
    {
        auto* file = static_cast<TCustomVdkFile*>(
            Program.Library().Add(vdkdt::File, QStringLiteral("Program test"), QString(), true));
        auto* phrase =
            static_cast<TVdkPhrase*>(file->InsertNew(nullptr, vdkdt::Phrase, autotext, QString(), true));
        phrase->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
        phrase->SetPasteType(pasteType);
        phrase->SetAutotext(autotext);
        return phrase;
    }
};

TEST(Program, TypedAbbreviationIsReplacedByThePhraseInTheTargetWindow)
{
    TProgramFixture f;
    ASSERT_TRUE(f.Program.Start(f.Input));
    ASSERT_NE(f.Program.HookLink().HookThreadId, 0u) << "the start-up installed the hook";
    f.AddPhrase(QStringLiteral("brb"), QStringLiteral("be right back"), 1);

    f.Platform.Type(QStringLiteral("so brb "));
    ASSERT_TRUE(vdktest::waitFor([&] { return f.Platform.Sink().TypedText().endsWith("be right back "); }))
        << qPrintable(f.Platform.Sink().Events.join(", "));
    // Three Backspaces and the blank that completed the abbreviation.
    EXPECT_EQ(f.Platform.Sink().Events.count(QStringLiteral("down 8 own")), 4);
    EXPECT_EQ(f.Platform.Sink().TypedText(), QStringLiteral("be right back "));
    f.Program.Stop();
}

} // namespace
