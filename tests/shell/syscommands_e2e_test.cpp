// Macros that reach outside the phrase library, in the whole program on the test
// X server: a phrase starts a program, waits for its window and types into it;
// a phrase inserts the clipboard, whose "{#" stays text.
#include "X11Harness.h"

#include "core/VirtualKeys.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/MacroTrust.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>

using namespace vdktest;

namespace {

const vdkdata::TUserIdentity kUser{QStringLiteral("ann"), {}, {}};

// The program, the target window and the typist are started once for the suite and shared by its
// tests. Setup returns early on a failure and leaves gReady false; SetUp then skips or fails each
// test.
class SystemCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gDisplay = qgetenv("DISPLAY");
        if (gDisplay.isEmpty())
            return;
        vdkstorage::RegisterFileClasses();
        gHome = new TProgramHome(VDK_PROGRAM);
        gSecondText = gHome->File(QStringLiteral("second"));
        const QString path = gHome->File(QStringLiteral("phrases/system.vkp"));
        QDir().mkpath(gHome->File(QStringLiteral("phrases")));
        {
            // The inner block ends the writer's life before the program under test is started on
            // the same file.
            TVdkMainFile writer(kUser);
            auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("S"), QString(), true));
            file->SetLocation(path, vdkft::Local, true);
            // Starts a second target program that writes what it receives to gSecondText, and
            // waits up to 20 seconds for its window. The text after the macros is typed only then,
            // so it has to land in the new window.
            const QString run = QStringLiteral("{#run -file %1 -params %2}{#waitfor -window vdk-x11-target -timeout 20000}"
                                               "hello there")
                                    .arg(QStringLiteral(VDK_X11TARGET), gSecondText);
            const QPair<QString, QString> phrases[] = {
                {QStringLiteral("rnq"), run},
                {QStringLiteral("icq"), QStringLiteral("[{#insertclipboard}]")},
            };
            for (const auto& [autotext, text] : phrases) {
                // The cast relies on asking InsertNew for vdkdt::Phrase.
                auto* phrase = static_cast<TVdkPhrase*>(file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, autotext, QString(), true));
                phrase->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
                phrase->SetPasteType(1);
                phrase->SetAutotext(autotext);
            }
            if (!file->AcceptChanges(false, true))
                return;
            // The user trusted the file's macros before.
            QDir().mkpath(gHome->DataFolder());
            // Key and macros are taken from the file after its changes are accepted, so the trust
            // entry matches what the program will load. The data folder is created first because
            // the entry is stored in it.
            if (!TMacroTrust(gHome->DataFolder() + QStringLiteral("/trusted-macros.json"))
                     .Trust(TMacroTrust::FileKey(*file), TMacroTrust::FileMacros(*file)))
                return;
        }
        if (!vdktest::writeProgramConfig(gHome->DataFolder(), QByteArray(), path))
            return;
        gProgram = new QProcess;
        gOutput = new QByteArray;
        gHome->Start(*gProgram, {QStringLiteral("-debug")}, gOutput);
        // Both messages are needed before typing starts: keys sent before the hook is ready would
        // not be seen as an autotext.
        if (!gProgram->waitForStarted()
            || !X11WaitFor([] { return gOutput->contains("hook ready") && gOutput->contains("started"); },
                           std::chrono::seconds(20)))
            return;
        gTarget = new TTargetApp(gDisplay);
        gTyping = new TTypist(gDisplay);
        // Set last, so it is true only if the steps before it succeeded.
        gReady = gTarget->Start();
    }
    static void TearDownTestSuite()
    {
        if (gProgram && gProgram->state() != QProcess::NotRunning) {
            // A second start of the program with -shutdown asks the running one to close. If that
            // takes more than 20 seconds it is killed, and the exit code check reports it along
            // with the output.
            QProcess closer;
            gHome->Start(closer, {QStringLiteral("-shutdown")});
            closer.waitForFinished(20000);
            if (!gProgram->waitForFinished(20000))
                gProgram->kill();
            EXPECT_EQ(gProgram->exitCode(), 0) << gOutput->constData();
        }
        // The program the phrase started goes with the test: the one whose arguments name its file.
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
            if (pid.toLongLong() > 0 && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(gSecondText.toUtf8()))
                ::kill(pid_t(pid.toLongLong()), SIGTERM);
        }
        // Pointers are still null where setup stopped early, and deleting null does nothing.
        delete gTyping;
        delete gTarget;
        delete gProgram;
        delete gOutput;
        delete gHome;
    }
    void SetUp() override
    {
        if (gDisplay.isEmpty())
            GTEST_SKIP() << "no test X server (VDK_TEST_DISPLAY)";
        ASSERT_TRUE(gReady) << gOutput->constData() << gTarget->Error().toStdString();
        // The log names a window by eight hex digits padded with zeros: id 0x1a00003 gives
        // 01A00003. toUpper also raises the word in front, so the search ignores case. Waiting for
        // this line makes sure the program has noticed the target before keys are sent.
        const QString editor = QStringLiteral("activated: %1").arg(gTarget->WindowId(), 8, 16, QLatin1Char('0')).toUpper();
        ASSERT_TRUE(X11WaitFor([&] { return Log().contains(editor, Qt::CaseInsensitive); })) << Log().toStdString();
    }
    static QString Log()
    {
        const QString folder = gHome->DataFolder() + QStringLiteral("/Debug_Vondraskellin");
        const QStringList logs = QDir(folder).entryList(QDir::Files);
        // value(0) gives an empty name while there is no log yet. Opening then fails and the
        // result is an empty string, so callers can poll.
        QFile file(folder + QLatin1Char('/') + logs.value(0));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    static QString SecondText()
    {
        // The file appears only once the second program has written to it; until then the text is
        // empty.
        QFile file(gSecondText);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Static because gtest builds a new fixture object for each test, while these have to last for
    // the suite.
    static inline QByteArray gDisplay;
    static inline TProgramHome* gHome = nullptr;
    static inline QProcess* gProgram = nullptr;
    static inline QByteArray* gOutput = nullptr;
    static inline TTargetApp* gTarget = nullptr;
    static inline TTypist* gTyping = nullptr;
    static inline QString gSecondText;
    static inline bool gReady = false;
};

TEST_F(SystemCommands, InsertedClipboardTextArrivesLiterally)
{
    QProcess xclip;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // xclip must reach the clipboard of the test server, the one the program watches.
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(gDisplay));
    xclip.setProcessEnvironment(env);
    // An X11 selection is served by its owner. With -quiet xclip stays in the foreground, so this
    // process owns the text until it is killed at the end.
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-quiet"});
    ASSERT_TRUE(xclip.waitForStarted());
    xclip.write("a {#uppercase b} c");
    // xclip reads to the end of its input and takes the selection only after the channel closes.
    xclip.closeWriteChannel();
    ASSERT_TRUE(X11WaitFor([] { return Log().contains(QStringLiteral("Clipboard changed")); })) << Log().toStdString();
    gTyping->TypeHeld(QStringLiteral("icq "), std::chrono::milliseconds(40));
    // The macro inside the clipboard text must arrive as written, not as an upper-case b. The
    // final space is the one typed after icq.
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("[a {#uppercase b} c] "))) << gTarget->Text().toStdString();
    xclip.kill();
    xclip.waitForFinished(2000);
}

TEST_F(SystemCommands, APhraseStartsAProgramWaitsForItsWindowAndTypesIntoIt)
{
    gTyping->TypeHeld(QStringLiteral("rnq "), std::chrono::milliseconds(40));
    // The limit of 30 seconds is longer than the 20 the phrase itself may wait for the window.
    // Exact equality also catches doubled or lost characters; the last space is the one that ended
    // the autotext.
    EXPECT_TRUE(X11WaitFor([] { return SecondText() == QStringLiteral("hello there "); }, std::chrono::seconds(30)))
        << SecondText().toStdString() << Log().toStdString();
}

} // namespace
