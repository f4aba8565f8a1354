// The program as a user meets it: started from a config.xml that lists a phrase
// file, typed at in another program by a typist who holds each key 10 to 120 ms
// (the trigger key is still down while the phrase goes out), clicking between
// abbreviations. The editor's text is read back from its file.
#include "X11Harness.h"

#include "core/VirtualKeys.h"
#include "data/VdkPhrase.h"
#include "platform/x11/X11DesktopWindows.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <csignal>

using namespace std::chrono_literals;
using vdktest::TProgramHome;
using vdktest::TKeyboardTypist;
using vdktest::TTargetApp;
using vdktest::TTypist;
using vdktest::X11WaitFor;

namespace {

const vdkdata::TUserIdentity kUser{QStringLiteral("ann"), {}, {}};

// Plain phrases up to this length are typed, longer ones pasted (config.xml).
constexpr int kTakeClbFrom = 12;

struct TPhraseRow {
    const char* autotext;
    QString text;
    quint16 hotkey = 0;
};

constexpr quint16 kHotkey = quint16('G') | 0x400 | 0x800; // Ctrl+Alt+G

const QList<TPhraseRow>& Phrases()
{
    static const QList<TPhraseRow> rows = {
        {"zbtw", QStringLiteral("By the way")},
        {"zgr", QStringLiteral("Grüße € ✓ ÿ")},
        {"zsp", QStringLiteral(" blank first")},
        {"zent", QStringLiteral("Entered")},
        {"zlong", QStringLiteral("Pasted, for it is long")},
        {"zform", QStringLiteral("{#form -text Visit}Dear {#formeditbox -text Name -single}, see you in "
                                 "{#formeditbox -text City -single}.")},
        {"zask", QStringLiteral("Hi {#input -head Who -single}!")},
        {"zhot", QStringLiteral("By Hotkey"), kHotkey},
    };
    return rows;
}

QString PhraseOf(const char* autotext)
{
    for (const TPhraseRow& r : Phrases())
        if (qstrcmp(r.autotext, autotext) == 0)
            return r.text;
    return {};
}

// Saved with the default clipboard length, as any user's file: the program
// decides how each phrase goes out from its own settings.
bool WritePhraseFile(const QString& path, const QList<TPhraseRow>& rows)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    TVdkMainFile writer(kUser);
    auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("Typing"), QString(), true));
    file->SetLocation(path, vdkft::Local, true);
    for (const TPhraseRow& r : rows) {
        auto* phrase = static_cast<TVdkPhrase*>(
            file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QString::fromLatin1(r.autotext), QString(), true));
        phrase->SetDataStream(r.text, QString(), QString(), nullptr, nullptr, QString(), QString());
        phrase->SetAutotext(QString::fromLatin1(r.autotext));
        if (r.hotkey)
            phrase->SetHotkey(r.hotkey);
    }
    return file->AcceptChanges(false, true);
}

// The editor's text on one line, its line breaks shown.
std::string Shown(QString text)
{
    return text.replace(QLatin1Char('\n'), QStringLiteral("\\n")).toStdString();
}

class Typing : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        gDisplay = qgetenv("DISPLAY");
        if (gDisplay.isEmpty())
            return;
        vdkstorage::RegisterFileClasses();
        gHome = new TProgramHome(QStringLiteral(VDK_PROGRAM));
        const QString path = gHome->File(QStringLiteral("phrases/typing.vkp"));
        if (!WritePhraseFile(path, Phrases()))
            return;
        if (!vdktest::writeProgramConfig(gHome->DataFolder(),
                                         "<Expert><TakeClbFrom>" + QByteArray::number(kTakeClbFrom)
                                             + "</TakeClbFrom><DoBlockEnter>1</DoBlockEnter>"
                                               // The paste stays on the clipboard to be seen.
                                               "<ClipboardBackup>0</ClipboardBackup></Expert>",
                                         path))
            return;

        gProgram = new QProcess;
        gOutput = new QByteArray;
        gHome->Start(*gProgram, {}, gOutput);
        if (!gProgram->waitForStarted()
            || !X11WaitFor([] { return gOutput->contains("hook ready") && gOutput->contains("started"); }, 30s))
            return;
        gTarget = new TTargetApp(gDisplay);
        gTypist = new TTypist(gDisplay);
        gReady = gTarget->Start();
    }
    static void TearDownTestSuite()
    {
        if (gProgram && gProgram->state() != QProcess::NotRunning) {
            gProgram->terminate();
            if (!gProgram->waitForFinished(20000))
                gProgram->kill();
        }
        delete gTypist;
        delete gTarget;
        delete gProgram;
        delete gOutput;
        delete gHome;
        gTypist = nullptr;
        gTarget = nullptr;
        gProgram = nullptr;
        gOutput = nullptr;
        gHome = nullptr;
    }
    void SetUp() override
    {
        if (gDisplay.isEmpty())
            GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
        ASSERT_TRUE(gReady) << (gOutput ? gOutput->constData() : "");
        ClearEditor();
    }
    // Empties the editor the way a user does, which empties the program's mirror too.
    static void ClearEditor()
    {
        gTypist->Press(quint8('A'), {vdk::VK_CONTROL});
        gTypist->Press(vdk::VK_DELETE);
        ASSERT_TRUE(gTarget->WaitForText(QString())) << gTarget->Text().toStdString();
    }
    // Clicks into the editor's empty area below the text (the caret goes to the end).
    static void ClickIntoEditor()
    {
        vdk::TX11DesktopWindows windows(gDisplay);
        const QRect r = windows.WindowRect(gTarget->WindowId());
        ASSERT_FALSE(r.isEmpty());
        gTypist->ClickAt(r.center().x(), r.bottom() - 20);
        ASSERT_TRUE(X11WaitFor([] { return !gTarget->Clicks().isEmpty(); }));
    }

    static inline QByteArray gDisplay;
    static inline TProgramHome* gHome = nullptr;
    static inline QProcess* gProgram = nullptr;
    static inline QByteArray* gOutput = nullptr;
    static inline TTargetApp* gTarget = nullptr;
    static inline TTypist* gTypist = nullptr;
    static inline bool gReady = false;
};

TEST_F(Typing, EveryHoldGivesTheExactPhraseEveryTime)
{
    struct Row {
        const char* name;
        const char* autotext;
    };
    // Typed: ASCII, characters outside the layout, a blank first (it goes out on
    // the key of the blank the user still holds); and one pasted for its length.
    const Row rows[] = {
        {"ascii", "zbtw"}, {"outside the layout", "zgr"}, {"blank first", "zsp"}, {"pasted", "zlong"}};
    for (const auto hold : {10ms, 60ms, 120ms}) {
        for (const Row& r : rows) {
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(testing::Message() << r.name << ", held " << hold.count() << " ms, round " << round);
                ClearEditor();
                gTypist->TypeHeld(QString::fromLatin1(r.autotext) + QLatin1Char(' '), hold);
                const QString expected = PhraseOf(r.autotext) + QLatin1Char(' ');
                EXPECT_TRUE(gTarget->WaitForText(expected, 5s)) << gTarget->Text().toStdString();
            }
        }
    }
}

// The phrase goes out while the user still holds Ctrl and Alt of its hotkey:
// they are let go of first, or the phrase's keys would be shortcuts.
TEST_F(Typing, APhraseHotkeyHeldDownGivesThePhraseExactly)
{
    // Hotkeys are in force once the program knows the target's program.
    gTypist->TypeHeld(QStringLiteral("a "), 30ms);
    ASSERT_TRUE(gTarget->WaitForText(QStringLiteral("a "))) << gTarget->Text().toStdString();
    QString expected = QStringLiteral("a ");
    for (const auto hold : {10ms, 120ms}) {
        SCOPED_TRACE(testing::Message() << "held " << hold.count() << " ms");
        gTypist->Press(quint8('G'), {vdk::VK_CONTROL, vdk::VK_MENU}, hold);
        expected += PhraseOf("zhot");
        EXPECT_TRUE(gTarget->WaitForText(expected, 5s)) << Shown(gTarget->Text());
    }
}

TEST_F(Typing, TheConfiguredClipboardLengthChoosesPasteOverTyping)
{
    const QString longer = PhraseOf("zlong");
    const QString shorter = PhraseOf("zbtw");
    ASSERT_GT(longer.size(), kTakeClbFrom);
    ASSERT_LE(shorter.size(), kTakeClbFrom);
    gTypist->TypeHeld(QStringLiteral("zlong "), 30ms);
    ASSERT_TRUE(gTarget->WaitForText(longer + QLatin1Char(' '))) << gTarget->Text().toStdString();
    const QString pasted = QString::fromUtf8(vdktest::ClipboardText(gDisplay));
    EXPECT_TRUE(pasted.startsWith(longer)) << "pasted through the clipboard: " << pasted.toStdString();

    ClearEditor();
    gTypist->TypeHeld(QStringLiteral("zbtw "), 30ms);
    ASSERT_TRUE(gTarget->WaitForText(shorter + QLatin1Char(' '))) << gTarget->Text().toStdString();
    EXPECT_EQ(QString::fromUtf8(vdktest::ClipboardText(gDisplay)), pasted) << "typed: the clipboard is untouched";
}

TEST_F(Typing, AClickStartsAFreshWordAfterAnExpansionEndedByAFullStop)
{
    for (const auto hold : {10ms, 60ms, 120ms}) {
        SCOPED_TRACE(testing::Message() << "held " << hold.count() << " ms");
        ClearEditor();
        gTypist->TypeHeld(QStringLiteral("zbtw."), hold);
        const QString first = PhraseOf("zbtw") + QLatin1Char('.');
        ASSERT_TRUE(gTarget->WaitForText(first, 5s)) << gTarget->Text().toStdString();
        // Without the click "." stands before the next abbreviation, and "."
        // may not come before one.
        ClickIntoEditor();
        gTypist->TypeHeld(QStringLiteral("zgr "), hold);
        EXPECT_TRUE(gTarget->WaitForText(first + PhraseOf("zgr") + QLatin1Char(' '), 5s))
            << gTarget->Text().toStdString();
    }
}

TEST_F(Typing, EnterHeldAsTheTriggerWithEnterBlockingGivesThePhraseAndOneLineBreak)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ClearEditor();
        gTypist->TypeHeld(QStringLiteral("zent\r"), 120ms);
        EXPECT_TRUE(gTarget->WaitForText(PhraseOf("zent") + QLatin1Char('\n'), 5s))
            << gTarget->Text().toStdString();
        // The held Enter did not stay with the program: the next keys reach the editor.
        gTypist->TypeHeld(QStringLiteral("ok"), 30ms);
        EXPECT_TRUE(gTarget->WaitForText(PhraseOf("zent") + QStringLiteral("\nok"), 5s))
            << gTarget->Text().toStdString();
    }
}

// The phrase's form and the input window take the keyboard, are filled in by
// typing, and the phrase arrives with the answers in the editor, which has the
// focus again.
TEST_F(Typing, FormsAndQuestionsAreAnsweredByTypingAndThePhraseArrivesWithTheAnswers)
{
    vdk::TX11DesktopWindows windows(gDisplay);
    const auto formActive = [&windows] {
        return windows.WindowTitle(windows.ActiveWindow()).startsWith(QLatin1String("Visit"));
    };
    const auto targetActive = [&windows] { return windows.ActiveWindow() == gTarget->WindowId(); };

    // Tab moves between the fields and Ctrl+Enter answers; neither reaches the
    // editor, whether the keys are tapped or held.
    for (const auto hold : {10ms, 120ms}) {
        ClearEditor();
        gTypist->TypeHeld(QStringLiteral("zform "), hold);
        ASSERT_TRUE(X11WaitFor(formActive, 10s))
            << hold.count() << " ms, active: " << windows.WindowTitle(windows.ActiveWindow()).toStdString();
        gTypist->TypeHeld(QStringLiteral("ann\tparis"), hold);
        gTypist->Press(vdk::VK_RETURN, {vdk::VK_CONTROL}, hold);
        const QString answered = QStringLiteral("Dear ann, see you in paris. ");
        EXPECT_TRUE(gTarget->WaitForText(answered, 10s)) << hold.count() << " ms: " << Shown(gTarget->Text());
        ASSERT_TRUE(X11WaitFor(targetActive, 5s)) << hold.count() << " ms";
        // A stray key would come before these.
        gTypist->TypeHeld(QStringLiteral("ok"), hold);
        EXPECT_TRUE(gTarget->WaitForText(answered + QStringLiteral("ok"), 5s))
            << hold.count() << " ms: " << Shown(gTarget->Text());
        // Enter blocking holds again: Enter ends the next abbreviation.
        gTypist->TypeHeld(QStringLiteral(" zent\r"), hold);
        EXPECT_TRUE(gTarget->WaitForText(answered + QStringLiteral("ok ") + PhraseOf("zent") + u'\n', 5s))
            << hold.count() << " ms: " << Shown(gTarget->Text());
    }

    // The form is a dialog beside the editor, not a screen of its own.
    ClearEditor();
    gTypist->TypeHeld(QStringLiteral("zform "), 40ms);
    ASSERT_TRUE(X11WaitFor(formActive, 10s));
    const QRect form = windows.WindowRect(windows.ActiveWindow());
    EXPECT_LT(form.width(), windows.DesktopRect().width() / 2) << "form at " << form.x() << "," << form.y() << " "
                                                              << form.width() << "x" << form.height();
    // Esc ends the phrase where it stands, as it does at a question in the middle:
    // the abbreviation goes, the blank typed after it stays, and the keys are the
    // editor's again.
    gTypist->Press(vdk::VK_ESCAPE);
    ASSERT_TRUE(X11WaitFor(targetActive, 5s));
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral(" "), 5s)) << Shown(gTarget->Text());
    gTypist->TypeHeld(QStringLiteral("ok"), 40ms);
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral(" ok"), 5s)) << Shown(gTarget->Text());
    ClearEditor();
    gTypist->TypeHeld(QStringLiteral("zask "), 40ms);
    ASSERT_TRUE(X11WaitFor([&windows] { return windows.WindowTitle(windows.ActiveWindow()).startsWith(QLatin1String("Who")); }, 10s));
    gTypist->Press(vdk::VK_ESCAPE);
    ASSERT_TRUE(X11WaitFor(targetActive, 5s));
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("Hi  "), 5s)) << Shown(gTarget->Text());
    gTypist->TypeHeld(QStringLiteral("ok"), 40ms);
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("Hi  ok"), 5s)) << Shown(gTarget->Text());

    // An input command in the middle: the text before it is there while it asks.
    ClearEditor();
    gTypist->TypeHeld(QStringLiteral("zask "), 40ms);
    ASSERT_TRUE(X11WaitFor([&windows] { return windows.WindowTitle(windows.ActiveWindow()).startsWith(QLatin1String("Who")); }, 10s));
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("Hi "), 5s)) << gTarget->Text().toStdString();
    gTypist->TypeHeld(QStringLiteral("bob\r"), 40ms);
    EXPECT_TRUE(gTarget->WaitForText(QStringLiteral("Hi bob! "), 10s)) << gTarget->Text().toStdString();
    EXPECT_TRUE(X11WaitFor(targetActive, 5s));
}

// A close asked for while a long phrase is typed comes at once, in order: the
// rest of the phrase is not typed and the configuration is saved.
TEST(TypingClose, SigtermDuringALongTypedPhraseEndsTheProgramAtOnce)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    const QString path = home.File(QStringLiteral("phrases/long.vkp"));
    // 20 ms before each of 1,500 characters: half a minute of typing.
    const QString phrase = QString(1500, QLatin1Char('x'));
    ASSERT_TRUE(WritePhraseFile(path, {{"zmany", phrase}}));
    ASSERT_TRUE(vdktest::writeProgramConfig(
        home.DataFolder(), "<Expert><TakeClbFrom>100000</TakeClbFrom><KeyDelay>20</KeyDelay></Expert>", path));

    QProcess program;
    QByteArray output;
    home.Start(program, {}, &output);
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); }, 30s))
        << output.constData();
    TTargetApp target(display);
    ASSERT_TRUE(target.Start());
    TTypist typist(display);
    typist.TypeHeld(QStringLiteral("zmany "), 30ms);
    ASSERT_TRUE(X11WaitFor([&] { return target.Text().count(QLatin1Char('x')) >= 20; }, 10s))
        << target.Text().toStdString();

    QElapsedTimer closing;
    closing.start();
    ::kill(program.processId(), SIGTERM);
    ASSERT_TRUE(X11WaitFor([&] { return program.state() == QProcess::NotRunning; }, 20s));
    EXPECT_LT(closing.elapsed(), 3000) << "the program waited for the typing to end";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << "closed in order, not ended by the fallback";
    EXPECT_TRUE(QFile::exists(home.DataFolder() + QStringLiteral("/config.xml")));
    EXPECT_LT(target.Text().size(), phrase.size());
}

// A user who goes on typing while a long phrase is typed key by key: what
// they type comes after the phrase, in order, whether it comes from a keyboard
// (held back while the phrase goes out) or from another program's synthesised
// keys (a typing tool, as the typist here).
TEST(TypingOn, KeysTypedDuringALongTypedPhraseFollowItInOrder)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    const QString path = home.File(QStringLiteral("phrases/long.vkp"));
    QString phrase;
    while (phrase.size() < 500)
        phrase += QStringLiteral("one day at a time, and all at once. ");
    ASSERT_TRUE(WritePhraseFile(path, {{"zq", phrase}}));
    ASSERT_TRUE(vdktest::writeProgramConfig(home.DataFolder(), "<Expert><TakeClbFrom>100000</TakeClbFrom></Expert>",
                                            path));
    QProcess program;
    QByteArray output;
    home.Start(program, {}, &output);
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); }, 30s))
        << output.constData();
    TTargetApp target(display);
    ASSERT_TRUE(target.Start());
    TTypist typist(display);
    TKeyboardTypist keyboard(display);
    ASSERT_TRUE(keyboard.Ok());
    vdk::TX11DesktopWindows windows(display);

    const QString typedOn = QStringLiteral("and so on");
    const QString expected = phrase + QLatin1Char(' ') + typedOn;
    for (const bool fromKeyboard : {false, true}) {
        for (const auto hold : {10ms, 60ms, 120ms}) {
            for (int round = 0; round < 4; ++round) {
                SCOPED_TRACE(testing::Message() << (fromKeyboard ? "keyboard" : "typing tool") << ", held "
                                                << hold.count() << " ms, round " << round);
                typist.Press(quint8('A'), {vdk::VK_CONTROL});
                typist.Press(vdk::VK_DELETE);
                ASSERT_TRUE(target.WaitForText(QString())) << target.Text().toStdString();
                // A click into the emptied editor starts a fresh word.
                const QRect r = windows.WindowRect(target.WindowId());
                const qsizetype clicks = target.Clicks().size();
                typist.ClickAt(r.center().x(), r.center().y());
                ASSERT_TRUE(X11WaitFor([&] { return target.Clicks().size() > clicks; }));
                const QString keys = QStringLiteral("zq ") + typedOn;
                if (fromKeyboard)
                    keyboard.TypeHeld(keys, hold, 80ms);
                else
                    typist.TypeHeld(keys, hold, 80ms);
                EXPECT_TRUE(target.WaitForText(expected, 10s)) << target.Text().toStdString();
                EXPECT_TRUE(vdktest::KeyboardGrabbable(display));
            }
        }
    }
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(20000));
}

// A user who goes on typing while a long phrase is pasted: what they type is
// held back until the target has the pasted text, also in a target that
// reads the clipboard more than once for one paste and serves its other
// events between the reads.
TEST(TypingOn, KeysTypedDuringALongPasteFollowItInEveryTarget)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    const QString path = home.File(QStringLiteral("phrases/long.vkp"));
    QString phrase;
    while (phrase.size() < 500)
        phrase += QStringLiteral("one day at a time, and all at once. ");
    ASSERT_TRUE(WritePhraseFile(path, {{"zq", phrase}}));
    ASSERT_TRUE(vdktest::writeProgramConfig(home.DataFolder(),
                                            "<Expert><TakeClbFrom>" + QByteArray::number(kTakeClbFrom)
                                                + "</TakeClbFrom></Expert>",
                                            path));
    QProcess program;
    QByteArray output;
    home.Start(program, {}, &output);
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); }, 30s))
        << output.constData();
    TTypist typist(display);
    TKeyboardTypist keyboard(display);
    ASSERT_TRUE(keyboard.Ok());
    vdk::TX11DesktopWindows windows(display);

    const QString typedOn = QStringLiteral(" and so on");
    for (const auto kind : {TTargetApp::TKind::Plain, TTargetApp::TKind::Rereading}) {
        TTargetApp target(display, kind);
        ASSERT_TRUE(target.Start());
        // Typed into first, as a user does: the program learns the new window.
        typist.TypeHeld(QStringLiteral("ok"), 20ms);
        ASSERT_TRUE(target.WaitForText(QStringLiteral("ok")));
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(testing::Message() << (kind == TTargetApp::TKind::Plain ? "plain" : "re-reading")
                                            << " target, round " << round);
            typist.Press(quint8('A'), {vdk::VK_CONTROL});
            typist.Press(vdk::VK_DELETE);
            ASSERT_TRUE(target.WaitForText(QString())) << target.Text().toStdString();
            const QRect r = windows.WindowRect(target.WindowId());
            const qsizetype clicks = target.Clicks().size();
            typist.ClickAt(r.center().x() + int(clicks % 2) * 20, r.center().y());
            ASSERT_TRUE(X11WaitFor([&] { return target.Clicks().size() > clicks; }));
            typist.TypeHeld(QStringLiteral("zq"), 20ms);
            ASSERT_TRUE(target.WaitForText(QStringLiteral("zq")));
            keyboard.TypeHeld(typedOn, 15ms, 15ms);
            EXPECT_TRUE(target.WaitForText(phrase + typedOn, 10s)) << Shown(target.Text());
            EXPECT_TRUE(vdktest::KeyboardGrabbable(display));
        }
    }
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(20000));
}

// A fast typist goes on right after the delimiter, the blank still down: some
// of their keys reach the target before the keyboard is held back for the
// insertion, the rest are held back. Either way the target reads the phrase
// and then what they typed, for a typed phrase and a pasted one alike.
TEST(TypingOn, AFastTypistTypingOnAfterTheDelimiterGetsThePhraseThenTheirText)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    const QString path = home.File(QStringLiteral("phrases/short.vkp"));
    const QString typedPhrase = QStringLiteral("Typed out");
    const QString pastedPhrase = QStringLiteral("Pasted, for it is long");
    ASSERT_TRUE(WritePhraseFile(path, {{"zq", typedPhrase}, {"zw", pastedPhrase}}));
    ASSERT_TRUE(vdktest::writeProgramConfig(home.DataFolder(),
                                            "<Expert><TakeClbFrom>" + QByteArray::number(kTakeClbFrom)
                                                + "</TakeClbFrom></Expert>",
                                            path));
    QProcess program;
    QByteArray output;
    home.Start(program, {}, &output);
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); }, 30s))
        << output.constData();
    TTargetApp target(display);
    ASSERT_TRUE(target.Start());
    TTypist typist(display);
    TKeyboardTypist keyboard(display);
    ASSERT_TRUE(keyboard.Ok());
    vdk::TX11DesktopWindows windows(display);

    const QString typedOn = QStringLiteral("and so on");
    for (const char* autotext : {"zq", "zw"}) {
        for (const auto hold : {10ms, 20ms, 30ms}) {
            for (const auto gap : {10ms, 30ms}) {
                for (int round = 0; round < 3; ++round) {
                    SCOPED_TRACE(testing::Message() << autotext << ", held " << hold.count() << " ms, "
                                                    << gap.count() << " ms apart, round " << round);
                    typist.Press(quint8('A'), {vdk::VK_CONTROL});
                    typist.Press(vdk::VK_DELETE);
                    ASSERT_TRUE(target.WaitForText(QString())) << target.Text().toStdString();
                    const QRect r = windows.WindowRect(target.WindowId());
                    const qsizetype clicks = target.Clicks().size();
                    // A click where the last one was, this soon, is a double click to the editor.
                    typist.ClickAt(r.center().x() + int(clicks % 2) * 20, r.center().y());
                    ASSERT_TRUE(X11WaitFor([&] { return target.Clicks().size() > clicks; }));
                    // Rolled over: the next keys go down while the blank still is.
                    keyboard.TypeHeld(QString::fromLatin1(autotext), hold, gap);
                    keyboard.Key(QLatin1Char(' '), true);
                    keyboard.TypeHeld(typedOn.first(2), hold, gap);
                    keyboard.Key(QLatin1Char(' '), false);
                    keyboard.TypeHeld(typedOn.sliced(2), hold, gap);
                    const QString expected
                        = (qstrcmp(autotext, "zq") == 0 ? typedPhrase : pastedPhrase) + QLatin1Char(' ') + typedOn;
                    EXPECT_TRUE(target.WaitForText(expected, 10s)) << target.Text().toStdString();
                    EXPECT_TRUE(vdktest::KeyboardGrabbable(display));
                }
            }
        }
    }
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(20000));
}

// Started with the debug log, the program gives exactly what it gives
// without it: abbreviations typed one straight after the other, from a
// typing tool and from the keyboard, however fast, each come out as their
// phrase.
TEST(TypingOn, TheDebugLogChangesNothingTheUserGets)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    const QString path = home.File(QStringLiteral("phrases/debug.vkp"));
    ASSERT_TRUE(WritePhraseFile(path, {{"zhw", QStringLiteral("Hello Wanda")}, {"zbw", QStringLiteral("Bye Wanda")}}));
    ASSERT_TRUE(vdktest::writeProgramConfig(home.DataFolder(),
                                            "<Expert><TakeClbFrom>" + QByteArray::number(kTakeClbFrom)
                                                + "</TakeClbFrom></Expert>",
                                            path));
    vdktest::TTrayStandIn tray(display);
    ASSERT_TRUE(tray.Ok());
    QProcess program;
    QByteArray output;
    home.Start(program, {QStringLiteral("-debug")}, &output);
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); }, 30s))
        << output.constData();
    TTargetApp target(display);
    ASSERT_TRUE(target.Start());
    TTypist typist(display);
    TKeyboardTypist keyboard(display);
    ASSERT_TRUE(keyboard.Ok());

    const QString expected = QStringLiteral("Hello Wanda Bye Wanda ");
    for (const bool fromKeyboard : {false, true}) {
        // Straight on: the second abbreviation's keys come while the first
        // phrase waits for its insertion (slower still with the log on).
        for (const auto gap : {0ms, 40ms, 120ms}) {
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(testing::Message() << (fromKeyboard ? "keyboard" : "typing tool") << ", "
                                                << gap.count() << " ms apart, round " << round);
                typist.Press(quint8('A'), {vdk::VK_CONTROL});
                typist.Press(vdk::VK_DELETE);
                ASSERT_TRUE(target.WaitForText(QString())) << target.Text().toStdString();
                if (fromKeyboard)
                    keyboard.TypeHeld(QStringLiteral("zhw zbw "), gap / 2 + 5ms, gap);
                else
                    typist.TypeHeld(QStringLiteral("zhw zbw "), gap / 2 + 5ms, gap);
                EXPECT_TRUE(target.WaitForText(expected, 10s)) << target.Text().toStdString();
            }
        }
    }
    // The log was on.
    EXPECT_FALSE(QDir(home.DataFolder() + QStringLiteral("/Debug_Vondraskellin")).entryList(QDir::Files).isEmpty());
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(20000));
}

// A terminal pastes nothing on Ctrl+V (it hands on a ^V): the user's output
// method for its program makes phrases the program would paste go out typed
// there, in each typing mode, and a phrase short enough is typed anyway.
// Characters outside the keyboard layout arrive as they are, a line break as
// Enter, and what the user types on behind the abbreviation comes after the
// phrase, round after round. Characters sent to the window reach an xterm
// only where its user let it take sent keys (by default it drops them, so that
// no other program can type into it).
TEST(TypingTerminal, AnXTermGetsEveryPhraseExactlyWhenItsProgramSaysTyping)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    const QList<TPhraseRow> phrases = {
        {"zq", QStringLiteral("Pasted, for it is long")},
        {"zg", QStringLiteral("Grüße € ✓ ÿ")},
        {"zl", QStringLiteral("first line\nsecond")},
    };
    const struct {
        const char* name;
        const char* expert; // TakeClbFrom 1: every phrase is stored to be pasted
        bool takesSentKeys = false;
    } ways[] = {
        {"keys of the layout for xterm",
         "<Expert><TakeClbFrom>1</TakeClbFrom><AppMethods>xterm|2</AppMethods></Expert>"},
        {"Unicode typing for xterm", "<Expert><TakeClbFrom>1</TakeClbFrom><AppMethods>xterm|3</AppMethods></Expert>"},
        {"characters to the window for xterm",
         "<Expert><TakeClbFrom>1</TakeClbFrom><AppMethods>xterm|4</AppMethods></Expert>", true},
        {"typed as short enough", "<Expert><TakeClbFrom>1000</TakeClbFrom></Expert>"},
    };
    const struct {
        const char* typed;
        QString text;
    } rows[] = {
        {"zq ", QStringLiteral("Pasted, for it is long ")},
        {"zg ", QStringLiteral("Grüße € ✓ ÿ ")},
        {"zl ", QStringLiteral("first line\nsecond ")},
        {"a zq so", QStringLiteral("a Pasted, for it is long so")},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        TProgramHome home(QStringLiteral(VDK_PROGRAM));
        const QString path = home.File(QStringLiteral("phrases/terminal.vkp"));
        ASSERT_TRUE(WritePhraseFile(path, phrases));
        ASSERT_TRUE(vdktest::writeProgramConfig(home.DataFolder(), way.expert, path));
        QProcess program;
        QByteArray output;
        home.Start(program, {}, &output);
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); }, 30s))
            << output.constData();
        TTargetApp terminal(display, TTargetApp::TKind::Terminal);
        terminal.TerminalTakesSentKeys = way.takesSentKeys;
        ASSERT_TRUE(terminal.Start()) << terminal.Error().toStdString();
        TTypist typist(display);
        for (int round = 0; round < 3; ++round) {
            for (const auto& r : rows) {
                SCOPED_TRACE(testing::Message() << r.typed << ", round " << round);
                // Enter ends the line typed, as a command line is ended, and the
                // program starts a fresh word with it (Ctrl+U is a terminal's
                // key that an edit field has not, and the program does not
                // follow it); Ctrl+U gives a fresh prompt.
                typist.Press(vdk::VK_RETURN, {}, 40ms);
                typist.Press(quint8('U'), {vdk::VK_CONTROL}, 40ms);
                ASSERT_TRUE(terminal.WaitForText(QString())) << Shown(terminal.Text());
                typist.TypeHeld(QString::fromLatin1(r.typed), 40ms);
                EXPECT_TRUE(terminal.WaitForText(r.text, 10s)) << Shown(terminal.Text());
                EXPECT_TRUE(vdktest::KeyboardGrabbable(display));
            }
        }
        program.terminate();
        EXPECT_TRUE(program.waitForFinished(20000));
    }
}

// The hook watches the keyboard before the phrase library is in place: an
// abbreviation typed while a large library still loads is matched once the
// library is in, and its phrase replaces it.
TEST(TypingAtStart, AnAbbreviationTypedWhileTheLibraryLoadsExpandsOnceItIsIn)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    const QString path = home.File(QStringLiteral("phrases/large.vkp"));
    // Large enough that loading it outlasts typing the abbreviation.
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        TVdkMainFile writer(kUser);
        auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("Large"), QString(), true));
        file->SetLocation(path, vdkft::Local, true);
        TCustomVdkFolder* folder = nullptr;
        for (int i = 0; i < 150000; ++i) {
            if (i % 100 == 0)
                folder = file->RootFolder()->Add(vdkdt::Folder, QString::number(i), QString(), true)->AsFolder();
            auto* phrase = static_cast<TVdkPhrase*>(folder->Add(vdkdt::Phrase, QString::number(i), QString(), true));
            phrase->SetDataStream(QStringLiteral("Filler text number %1").arg(i), QString(), QString(), nullptr,
                                  nullptr, QString(), QString());
            phrase->SetAutotext(QStringLiteral("fill%1").arg(i));
        }
        auto* phrase = static_cast<TVdkPhrase*>(
            file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("zbtw"), QString(), true));
        phrase->SetDataStream(PhraseOf("zbtw"), QString(), QString(), nullptr, nullptr, QString(), QString());
        phrase->SetAutotext(QStringLiteral("zbtw"));
        ASSERT_TRUE(file->AcceptChanges(false, true));
    }
    ASSERT_TRUE(vdktest::writeProgramConfig(home.DataFolder(), QByteArray(), path));
    // A desktop with a tray: the program puts up no window of its own.
    vdktest::TTrayStandIn tray(display);
    ASSERT_TRUE(tray.Ok());
    TTargetApp target(display);
    ASSERT_TRUE(target.Start());
    TTypist typist(display);

    QProcess program;
    QByteArray output;
    home.Start(program, {}, &output);
    ASSERT_TRUE(X11WaitFor([&] { return output.contains("hook ready"); }, 30s)) << output.constData();
    // The user types on past the abbreviation: those keys are in the editor
    // before the match, and come back after the phrase.
    typist.TypeHeld(QStringLiteral("zbtw and so on"), 10ms, 10ms);
    X11WaitFor([] { return false; }, 20ms); // the program's lines so far
    EXPECT_FALSE(output.contains("Vondraskellin started")) << "the library was in before the abbreviation was typed";
    EXPECT_TRUE(target.WaitForText(PhraseOf("zbtw") + QStringLiteral(" and so on"), 30s))
        << target.Text().toStdString();
    EXPECT_TRUE(vdktest::KeyboardGrabbable(display));
    program.terminate();
    EXPECT_TRUE(program.waitForFinished(20000));
}

} // namespace
