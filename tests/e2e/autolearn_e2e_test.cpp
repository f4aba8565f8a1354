// Auto-learn as a user meets it: a sentence typed three times into another
// program is learned; typing its first word again offers the rest at the
// caret, and choosing it completes the sentence exactly.
#include "X11Harness.h"

#include "core/VirtualKeys.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vdktest::TProgramHome;
using vdktest::TTargetApp;
using vdktest::TTypist;
using vdktest::X11WaitFor;

namespace {

const QString kSentence = QStringLiteral("The quick brown fox jumps over the lazy dog.");

// An empty phrase file: the program starts as any user's does.
bool WriteEmptyPhraseFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    TVdkMainFile writer(vdkdata::TUserIdentity{QStringLiteral("ann"), {}, {}});
    auto* file = static_cast<TCustomVdkFile*>(writer.Add(vdkdt::File, QStringLiteral("Words"), QString(), true));
    file->SetLocation(path, vdkft::Local, true);
    return file->AcceptChanges(false, true);
}

} // namespace

TEST(AutoLearnE2E, ASentenceTypedThreeTimesIsCompletedFromItsFirstWord)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    const QString phrases = home.File(QStringLiteral("phrases/words.vkp"));
    ASSERT_TRUE(WriteEmptyPhraseFile(phrases));
    ASSERT_TRUE(vdktest::writeProgramConfig(home.DataFolder(), "<Expert><DoBlockEnter>1</DoBlockEnter></Expert>",
                                            phrases));
    QProcess program;
    QByteArray output;
    home.Start(program, {}, &output);
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); }, 30s))
        << output.constData();
    TTargetApp target(display);
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TTypist typist(display);

    QString expected;
    for (const auto hold : {10ms, 60ms, 120ms}) {
        SCOPED_TRACE(testing::Message() << "held " << hold.count() << " ms");
        // Quicker than the popup's delay between keys: nothing pops up in the middle.
        typist.TypeHeld(kSentence + QLatin1Char('\r'), hold, 20ms);
        expected += kSentence + QLatin1Char('\n');
        ASSERT_TRUE(target.WaitForText(expected, 20s)) << target.Text().toStdString();
    }
    typist.TypeHeld(QStringLiteral("The "), 40ms);
    ASSERT_TRUE(X11WaitFor([&] { return !vdktest::ShownWindowsOf(display, program.processId()).isEmpty(); }, 10s))
        << "the suggestion at the caret\n" << output.constData();
    typist.Press(vdk::VK_TAB, {}, 40ms);
    EXPECT_TRUE(target.WaitForText(expected + kSentence, 10s)) << target.Text().toStdString();
    EXPECT_TRUE(X11WaitFor([&] { return vdktest::ShownWindowsOf(display, program.processId()).isEmpty(); }, 5s));

    program.terminate();
    if (!program.waitForFinished(20000))
        program.kill();
    // The dictionary outlives the run.
    QDirIterator files(home.Path(), {QStringLiteral("words.wdq")}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_TRUE(files.hasNext()) << "no dictionary under " << home.Path().toStdString();
}
