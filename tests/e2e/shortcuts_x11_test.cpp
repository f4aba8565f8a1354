// Shortcuts of other programs pass the running program untouched: a key logger
// gets every Ctrl, Ctrl+Alt and Ctrl+Shift letter, Enter and Tab exactly as
// often, and in the same order, as it does without the program.
#include "X11Harness.h"

#include "data/VdkPhrase.h"
#include "core/VirtualKeys.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;
using vdktest::TProgramHome;
using vdktest::TTargetApp;
using vdktest::TTypist;
using vdktest::X11WaitFor;

namespace {

struct TStroke {
    quint8 vk;
    QList<quint8> modifiers;
};

// Enter and Tab with and without Shift, which the program holds back and gives
// back, then every letter under Ctrl, Ctrl+Alt and Ctrl+Shift.
QList<TStroke> Strokes()
{
    QList<TStroke> strokes;
    for (quint8 vk : {vdk::VK_RETURN, vdk::VK_TAB}) {
        strokes << TStroke{vk, {}};
        strokes << TStroke{vk, {vdk::VK_SHIFT}};
    }
    const QList<QList<quint8>> sets = {
        {vdk::VK_CONTROL}, {vdk::VK_CONTROL, vdk::VK_MENU}, {vdk::VK_CONTROL, vdk::VK_SHIFT}};
    for (const QList<quint8>& mods : sets)
        for (char c = 'A'; c <= 'Z'; ++c)
            strokes << TStroke{quint8(c), mods};
    return strokes;
}

// Types the strokes as a person does, keys held 10 to 120 ms with a pause between, then F2 as a
// mark that all has arrived; returns what the logger got.
QStringList TypeAndLog(TTypist& typist, const TTargetApp& logger)
{
    const auto lines = [&logger] { return logger.Text().split(QLatin1Char('\n'), Qt::SkipEmptyParts); };
    const QList<TStroke> strokes = Strokes();
    const std::chrono::milliseconds holds[] = {10ms, 60ms, 120ms};
    for (qsizetype i = 0; i < strokes.size(); ++i) {
        typist.Press(strokes[i].vk, strokes[i].modifiers, holds[i % 3]);
        std::this_thread::sleep_for(30ms); // the pause between two strokes
    }
    typist.Press(vdk::VK_F2, {}, 30ms);
    X11WaitFor([&] {
        const QStringList now = lines();
        return now.size() > strokes.size() && now.last() == QLatin1String("F2");
    }, 15s);
    return lines();
}

TEST(Shortcuts, EveryKeyArrivesOnceWithTheProgramRunningAsWithout)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    TTypist typist(display);
    QStringList without;
    {
        TTargetApp logger(display, TTargetApp::TKind::KeyLogger);
        ASSERT_TRUE(logger.Start()) << logger.Error().toStdString();
        without = TypeAndLog(typist, logger);
    }
    ASSERT_EQ(without.size(), Strokes().size() + 1) << without.join(u' ').toStdString();

    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    const QString path = home.File(QStringLiteral("phrases/keys.vkp"));
    QDir().mkpath(home.File(QStringLiteral("phrases")));
    {
        TVdkMainFile writer(vdkdata::TUserIdentity{QStringLiteral("ann"), {}, {}});
        auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("Keys"), QString(), true));
        file->SetLocation(path, vdkft::Local, true);
        auto* phrase = static_cast<TVdkPhrase*>(
            file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("greeting"), QString(), true));
        phrase->SetDataStream(QStringLiteral("Hello"), QString(), QString(), nullptr, nullptr, QString(), QString());
        phrase->SetAutotext(QStringLiteral("zhi"));
        ASSERT_TRUE(file->AcceptChanges(false, true));
    }
    // Enter and Tab held back; no program hotkey on a letter the logger should get.
    ASSERT_TRUE(vdktest::writeProgramConfig(home.DataFolder(),
                                            "<General><NewPhraseShortcut>0</NewPhraseShortcut></General>"
                                            "<Expert><DoBlockEnter>1</DoBlockEnter></Expert>",
                                            path));
    QProcess program;
    QByteArray output;
    home.Start(program, {}, &output);
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); }, 30s))
        << output.constData();
    // A logger started now has the focus whatever the program showed at its start.
    TTargetApp logger(display, TTargetApp::TKind::KeyLogger);
    ASSERT_TRUE(logger.Start()) << logger.Error().toStdString();
    const QStringList with = TypeAndLog(typist, logger);
    program.terminate();
    if (!program.waitForFinished(20000))
        program.kill();
    EXPECT_EQ(with.join(u' ').toStdString(), without.join(u' ').toStdString());
}

} // namespace
