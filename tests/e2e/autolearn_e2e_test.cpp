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
#include <QFile>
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
    auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("Words"), QString(), true));
    file->SetLocation(path, vdkft::Local, true);
    return file->AcceptChanges(false, true);
}

// The program's configuration with the sections given and the phrase list
// holding the phrase file and the auto-correct special file.
bool WriteConfigWithAutoCorrect(const QString& dataFolder, const QByteArray& sections, const QString& phraseFile)
{
    if (!QDir().mkpath(dataFolder))
        return false;
    QFile config(dataFolder + QStringLiteral("/config.xml"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write("<xml><vdkconfig>" + sections
                 + "<PhraseFile><Data><phrases><version>4.0.21</version><autolearn></autolearn><file><location>"
                 + phraseFile.toHtmlEscaped().toUtf8() + "</location></file></phrases></Data></PhraseFile></vdkconfig></xml>");
    return config.error() == QFileDevice::NoError;
}

bool StartProgram(TProgramHome& home, QProcess& program, QByteArray& output, const QByteArray& sections)
{
    const QString phrases = home.File(QStringLiteral("phrases/words.vkp"));
    if (!WriteEmptyPhraseFile(phrases) || !WriteConfigWithAutoCorrect(home.DataFolder(), sections, phrases))
        return false;
    home.Start(program, {}, &output);
    return program.waitForStarted()
        && X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); }, 30s);
}

void Stop(QProcess& program)
{
    program.terminate();
    if (!program.waitForFinished(20000))
        program.kill();
}

} // namespace

TEST(AutoLearnE2E, AWordCorrectedThreeTimesIsCorrectedByItselfTheFourthTime)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    QProcess program;
    QByteArray output;
    ASSERT_TRUE(StartProgram(home, program, output,
                             "<Expert><DoBlockEnter>1</DoBlockEnter></Expert>"
                             "<AutoCorrect><MinLength>3</MinLength></AutoCorrect>"))
        << output.constData();
    TTargetApp target(display);
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TTypist typist(display);

    // Different sentences each time: no suggestion of a learned sentence comes in between.
    const QStringList openings = {QStringLiteral("Yesterday we saw "), QStringLiteral("Then she took "),
                                  QStringLiteral("Later on came ")};
    QString expected;
    for (const QString& opening : openings) {
        SCOPED_TRACE(opening.toStdString());
        typist.TypeHeld(opening + QStringLiteral("teh "), 30ms, 20ms);
        ASSERT_TRUE(target.WaitForText(expected + opening + QStringLiteral("teh "), 10s))
            << target.Text().toStdString();
        for (int k = 0; k < 4; ++k)
            typist.Press(vdk::VK_BACK, {}, 30ms);
        ASSERT_TRUE(target.WaitForText(expected + opening, 10s)) << target.Text().toStdString();
        typist.TypeHeld(QStringLiteral("the end.\r"), 30ms, 20ms);
        expected += opening + QStringLiteral("the end.\n");
        ASSERT_TRUE(target.WaitForText(expected, 10s)) << target.Text().toStdString();
    }
    // The auto-correct file offers its phrases for confirmation: the execute key takes it.
    const qsizetype shown = output.count("popup shown");
    typist.TypeHeld(QStringLiteral("Now teh "), 30ms, 20ms);
    ASSERT_TRUE(X11WaitFor([&] { return output.count("popup shown") > shown; }, 10s)) << output.constData();
    typist.Press(vdk::VK_TAB, {}, 40ms);
    EXPECT_TRUE(target.WaitForText(expected + QStringLiteral("Now the "), 10s))
        << target.Text().toStdString() << "\n" << output.constData();
    Stop(program);
    // The phrase outlives the run in the auto-correct file.
    QDirIterator files(home.Path(), {QStringLiteral("autocorrect.vkp")}, QDir::Files, QDirIterator::Subdirectories);
    EXPECT_TRUE(files.hasNext()) << "no auto-correct file under " << home.Path().toStdString();
}

TEST(AutoLearnE2E, ThePartKeyTakesTheFirstWordOfASuggestion)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    QProcess program;
    QByteArray output;
    const QByteArray partKey = QByteArray::number(int(vdk::VK_F8));
    ASSERT_TRUE(StartProgram(home, program, output,
                             "<Expert><DoBlockEnter>1</DoBlockEnter></Expert><AutoLearn><PartExec>" + partKey
                                 + "</PartExec></AutoLearn>"))
        << output.constData();
    TTargetApp target(display);
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TTypist typist(display);

    QString expected;
    for (int i = 0; i < 3; ++i) {
        typist.TypeHeld(kSentence + QLatin1Char('\r'), 10ms, 20ms);
        expected += kSentence + QLatin1Char('\n');
        ASSERT_TRUE(target.WaitForText(expected, 20s)) << target.Text().toStdString();
    }
    // The program reports each popup it shows on its error output.
    const auto popupsShown = [&] { return output.count("popup shown"); };
    const qsizetype shown = popupsShown();
    // The user reacts to what shows; by then the popup holds the keyboard
    // (the program reports that too), so the key never reaches the editor.
    const auto grabsTaken = [&] { return output.count("popup keyboard taken"); };
    const qsizetype taken = grabsTaken();
    typist.TypeHeld(QStringLiteral("The "), 40ms);
    ASSERT_TRUE(X11WaitFor([&] { return popupsShown() > shown && grabsTaken() > taken; }, 10s))
        << "the suggestion at the caret\n" << output.constData();
    typist.Press(vdk::VK_F8, {}, 40ms);
    EXPECT_TRUE(target.WaitForText(expected + QStringLiteral("The quick "), 10s)) << target.Text().toStdString();
    // The rest is offered at once and taken whole.
    ASSERT_TRUE(X11WaitFor([&] { return popupsShown() > shown + 1 && grabsTaken() > taken + 1; }, 10s))
        << "the continuation at the caret\n" << output.constData();
    typist.Press(vdk::VK_TAB, {}, 40ms);
    EXPECT_TRUE(target.WaitForText(expected + kSentence, 10s)) << target.Text().toStdString();
    Stop(program);
}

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
    // The user reacts to what shows; by then the popup holds the keyboard.
    const qsizetype taken = output.count("popup keyboard taken");
    typist.TypeHeld(QStringLiteral("The "), 40ms);
    ASSERT_TRUE(X11WaitFor(
        [&] {
            return !vdktest::ShownWindowsOf(display, program.processId()).isEmpty()
                   && output.count("popup keyboard taken") > taken;
        },
        10s))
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
