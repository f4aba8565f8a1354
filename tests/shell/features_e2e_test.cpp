// The whole program on the test X server, seen from the user's side: the
// on/off hotkey, a loop in a phrase, a text run through a second instance and
// the clipboard viewer noticing another program's copy.
#include "X11Harness.h"

#include "core/VirtualKeys.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace vdktest;

namespace {

const vdkdata::TUserIdentity kUser{QStringLiteral("ann"), {}, {}};
// In decimal this is 3072 + 69 = 3141, the form in which SetUpTestSuite writes it to the
// configuration.
constexpr int kEnDisHotkey = 0x0C00 | 'E'; // Ctrl+Alt+E

// Starting the program is slow, so one instance, one editor and one log serve all the tests. A
// test must therefore not assume a fresh log or leave expansion switched off for the next.
class ProgramFeatures : public ::testing::Test {
protected:
    // Phrases and configuration are written before the program starts, since it reads them then,
    // and the editor starts once the keyboard hook is ready. gReady turns true only if the last
    // step succeeded.
    static void SetUpTestSuite()
    {
        gDisplay = qgetenv("DISPLAY");
        if (gDisplay.isEmpty())
            return;
        vdkstorage::RegisterFileClasses();
        gHome = new TProgramHome(VDK_PROGRAM);
        const QString path = gHome->File(QStringLiteral("phrases/features.vkp"));
        QDir().mkpath(gHome->File(QStringLiteral("phrases")));
        {
            // The block ends the writer's life before the program is started, so the two never
            // have the phrase file open together.
            TVdkMainFile writer(kUser);
            auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("F"), QString(), true));
            file->SetLocation(path, vdkft::Local, true);
            const struct {
                const char* autotext;
                const char* text;
            } phrases[] = {{"zqv", "Expanded"}, {"lpq", "{#loop ab -count 3}!"}, {"prq", "{#parse see zqv now}"}};
            for (const auto& p : phrases) {
                auto* phrase = static_cast<TVdkPhrase*>(
                    file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QString::fromLatin1(p.autotext), QString(), true));
                phrase->SetDataStream(QString::fromLatin1(p.text), QString(), QString(), nullptr, nullptr, QString(),
                                      QString());
                phrase->SetPasteType(1);
                phrase->SetAutotext(QString::fromLatin1(p.autotext));
            }
            if (!file->AcceptChanges(false, true))
                return;
        }
        if (!vdktest::writeProgramConfig(
                gHome->DataFolder(),
                "<General><EnDisAppShortcut>" + QByteArray::number(kEnDisHotkey) + "</EnDisAppShortcut></General>",
                path))
            return;

        gProgram = new QProcess;
        gOutput = new QByteArray;
        gHome->Start(*gProgram, {QStringLiteral("-debug"), QStringLiteral("-drawcaret")}, gOutput);
        // Both messages are needed, in whichever order they come: typing before the hook is ready
        // would go unnoticed by the program.
        if (!gProgram->waitForStarted()
            || !X11WaitFor([] { return gOutput->contains("hook ready") && gOutput->contains("started"); },
                           std::chrono::seconds(20)))
            return;
        gTarget = new TTargetApp(gDisplay);
        gTyping = new TTypist(gDisplay);
        gReady = gTarget->Start();
    }
    // Asks the program to close through a second instance, as a user could, and uses kill only if
    // it has not ended within 20 seconds. A killed program fails the check for a normal exit.
    static void TearDownTestSuite()
    {
        if (gProgram && gProgram->state() != QProcess::NotRunning) {
            QProcess closer;
            gHome->Start(closer, {QStringLiteral("-shutdown")});
            closer.waitForFinished(20000);
            if (!gProgram->waitForFinished(20000))
                gProgram->kill();
            // The program takes itself down in order, also with its hotkeys grabbed.
            EXPECT_EQ(gProgram->exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(gProgram->exitCode(), 0) << gOutput->constData();
        }
        // Any of these may still be null after an early return, which delete allows. The program
        // goes before gOutput, the buffer its output is collected in, and gHome goes last.
        delete gTyping;
        delete gTarget;
        delete gProgram;
        delete gOutput;
        delete gHome;
    }
    // Having no display skips a test, while a failed start makes it fail. Each test then begins
    // with the editor known to be active and empty.
    void SetUp() override
    {
        if (gDisplay.isEmpty())
            GTEST_SKIP() << "no test X server (VDK_TEST_DISPLAY)";
        ASSERT_TRUE(gReady) << gOutput->constData() << gTarget->Error().toStdString();
        // Typing goes to the editor once the program has seen it become the active window.
        const QString editor = QStringLiteral("activated: %1").arg(gTarget->WindowId(), 8, 16, QLatin1Char('0')).toUpper();
        ASSERT_TRUE(X11WaitFor([&] { return Log().contains(editor, Qt::CaseInsensitive); })) << Log().toStdString();
        // Ctrl+A and Delete clear what the test before has typed. The wait matters, because keys
        // arrive asynchronously and late ones would mix with the new test's text.
        gTyping->Press(quint8('A'), {vdk::VK_CONTROL});
        gTyping->Press(vdk::VK_DELETE);
        ASSERT_TRUE(gTarget->WaitForText(QString()));
    }
    // The program's debug log so far.
    static QString Log()
    {
        const QString folder = gHome->DataFolder() + QStringLiteral("/Debug_Vondraskellin");
        const QStringList logs = QDir(folder).entryList(QDir::Files);
        // With no log yet, value(0) gives an empty name, opening fails and the result is an empty
        // string, so callers that poll simply try again.
        QFile file(folder + QLatin1Char('/') + logs.value(0));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Counts from the start of the program, so a test that waits for a new entry must first note
    // the count and then ask for more than that.
    static bool WaitForLog(const QString& text, int count)
    {
        return X11WaitFor([&] { return Log().count(text) >= count; });
    }

    static inline QByteArray gDisplay;
    static inline TProgramHome* gHome = nullptr;
    static inline QProcess* gProgram = nullptr;
    static inline QByteArray* gOutput = nullptr;
    static inline TTargetApp* gTarget = nullptr;
    static inline TTypist* gTyping = nullptr;
    static inline bool gReady = false;
};

TEST_F(ProgramFeatures, OnOffHotkeySwitchesExpansionOffAndOn)
{
    // Noted before the first key press because earlier entries stay in the log; the two presses
    // are then recognised as before + 1 and before + 2.
    const QString caught = QStringLiteral("Hotkey catched: Ctrl-Alt-E");
    const int before = Log().count(caught);
    gTyping->Type(QStringLiteral("zqv "));
    ASSERT_TRUE(gTarget->WaitForText(QStringLiteral("Expanded "))) << gTarget->Text().toStdString() << Log().toStdString();

    gTyping->Press(quint8('E'), {vdk::VK_CONTROL, vdk::VK_MENU});
    // The switch must have taken effect before more is typed, or the next abbreviation could still
    // be expanded.
    ASSERT_TRUE(WaitForLog(caught, before + 1)) << Log().toStdString();
    // The x after the space proves the point: had the abbreviation been expanded, the text would
    // read "Expanded Expanded x".
    gTyping->Type(QStringLiteral("zqv x"));
    ASSERT_TRUE(gTarget->WaitForText(QStringLiteral("Expanded zqv x"))) << gTarget->Text().toStdString();

    // The second press also restores the state that the other tests rely on.
    gTyping->Press(quint8('E'), {vdk::VK_CONTROL, vdk::VK_MENU});
    ASSERT_TRUE(WaitForLog(caught, before + 2));
    gTyping->Type(QStringLiteral(" zqv "));
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("Expanded zqv x Expanded "))) << gTarget->Text().toStdString();
}

// The first letter of "window" is left out of the searched text so that both "Window activated"
// and "window activated" match.
TEST_F(ProgramFeatures, WindowWatcherAndCaretMarkerFollowTheTarget)
{
    // The editor became the active window: the watcher told the mirror (as the
    // same window when the program already found it in front at start), and the
    // "-drawcaret" marker located a caret.
    EXPECT_TRUE(WaitForLog(QStringLiteral("indow activated: "), 1)) << Log().toStdString();
    EXPECT_TRUE(WaitForLog(QStringLiteral("Caret position: "), 1)) << Log().toStdString();
}

// Three rounds of "ab" give "ababab"; the "!" stands outside the loop and comes once, followed by
// the space that triggered the expansion.
TEST_F(ProgramFeatures, LoopInAPhraseRepeatsItsBody)
{
    gTyping->Type(QStringLiteral("lpq "));
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("ababab! "))) << gTarget->Text().toStdString();
}

// The text of the directive is itself searched for abbreviations: of "see zqv now" only zqv is
// one, and it becomes "Expanded".
TEST_F(ProgramFeatures, ParseDirectiveExpandsTheAbbreviationsInItsText)
{
    gTyping->Type(QStringLiteral("prq "));
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("see Expanded now "))) << gTarget->Text().toStdString();
}

TEST_F(ProgramFeatures, SecondInstanceRunsATextInTheTargetWindow)
{
    // The program learns its target from what the user types there.
    gTyping->Type(QStringLiteral("a"));
    ASSERT_TRUE(gTarget->WaitForText(QStringLiteral("a")));
    QProcess second;
    // Passed as one argument, so its spaces need no quoting. Everything after "=" is the text,
    // including the leading comma, which therefore follows the typed "a" directly: "a" + ", HI
    // oo".
    gHome->Start(second, {QStringLiteral("-execphrase=, {#uppercase hi} {#loop o -count 2}")});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    // The second instance may have ended before the first has finished typing, so the text is
    // waited for and not read once.
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("a, HI oo"))) << gTarget->Text().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("not available"))) << Log().toStdString();
}

TEST_F(ProgramFeatures, ClipboardViewerSeesACopyOfAnotherProgram)
{
    const QString changed = QStringLiteral("Clipboard changed");
    const int before = Log().count(changed);
    QProcess xclip;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The copy must happen on the test server that the program watches, not on a display the test
    // run may have inherited.
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(gDisplay));
    xclip.setProcessEnvironment(env);
    // xclip stays to serve its selection until another owner takes it.
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-quiet"});
    ASSERT_TRUE(xclip.waitForStarted());
    xclip.write("copied elsewhere");
    // xclip reads its input to the end before it offers the selection, so without this the
    // clipboard would not change.
    xclip.closeWriteChannel();
    EXPECT_TRUE(WaitForLog(changed, before + 1)) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("copied elsewhere"))) << "clipboard contents stay out of the log";
    // The process does not end by itself while it owns the selection, so it is stopped and waited
    // for before the QProcess is destroyed.
    xclip.kill();
    xclip.waitForFinished(2000);
}

// Types a text that stands for something private and then searches the log for its keys. The wait
// for key releases comes first, as a log read too early would pass without showing anything.
TEST_F(ProgramFeatures, WhatTheUserTypesAndOtherProgramsStayOutOfTheDebugLog)
{
    gTyping->Type(QStringLiteral("qz7secret"));
    ASSERT_TRUE(gTarget->WaitForText(QStringLiteral("qz7secret")));
    ASSERT_TRUE(WaitForLog(QStringLiteral("ProcKey End -> KeyUp"), 9));
    const QString log = Log();
    // Lists each key of the typed text once, the e being typed twice: 8 keys in 3 forms make 24
    // checks.
    for (const QChar c : QStringLiteral("QZ7SECRT"))
        for (const char* form : {"Down: %1", "Up: %1", "Char: %1"})
            EXPECT_FALSE(log.contains(QString::fromLatin1(form).arg(c.unicode()))) << form << " of " << c.toLatin1();
    // Of the machine's processes, the log names the program in front alone.
    EXPECT_FALSE(log.contains(QStringLiteral("Running proccesses")));
    EXPECT_TRUE(log.contains(QStringLiteral("Target program: "))) << log.toStdString();
}

} // namespace
