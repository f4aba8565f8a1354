// Pasted phrases in a target that reads the clipboard more than once for one
// paste: every read gets the phrase, and the user's own clipboard comes back
// once the target is done with it.
#include "X11Harness.h"

#include "core/VirtualKeys.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vdktest::TProgramHome;
using vdktest::TTargetApp;
using vdktest::TTypist;
using vdktest::X11WaitFor;

namespace {

// Waits until the clipboard holds text. Each look is a request to the
// clipboard's owner, which the program counts as the target still reading:
// the looks are spaced wider than its quiet time.
bool ClipboardBecomes(const QByteArray& display, const QByteArray& text, std::chrono::milliseconds deadline)
{
    // The timer is invalid until the first look, so that look happens at once; later ones come at
    // least 400 ms apart, however often X11WaitFor asks. A deadline of 5 seconds thus leaves room
    // for about a dozen looks.
    QElapsedTimer sinceLook;
    return X11WaitFor(
        [&] {
            if (sinceLook.isValid() && sinceLook.elapsed() < 400)
                return false;
            // Restarted before the read, so the gap is counted from the start of one look to the
            // start of the next.
            sinceLook.start();
            return vdktest::ClipboardText(display) == text;
        },
        deadline);
}

// Gives the bytes of a tiny picture, made in memory so that the test needs no image file.
QByteArray smallPng()
{
    QImage image(8, 6, QImage::Format_RGB32);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file name whose ending could tell it.
    image.save(&buffer, "PNG");
    return bytes;
}

// Writes the phrases the tests paste: three with an abbreviation, in plain, rich and picture form,
// and one that has only a hotkey. The result is that of the save, so callers must check it before
// they start the program.
bool WritePhraseFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    TVdkMainFile writer({QStringLiteral("ann"), {}, {}});
    auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("Paste"), QString(), true));
    file->SetLocation(path, vdkft::Local, true);
    // The abbreviation serves as the phrase's name too. An empty png stands for no picture: then a
    // null pointer and an empty file ending are passed and the view mode is left alone.
    const auto add = [&](const char* autotext, const QString& plain, const QString& rtf, const QByteArray& png) {
        auto* phrase = static_cast<TVdkPhrase*>(
            file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QString::fromLatin1(autotext), QString(), true));
        phrase->SetDataStream(plain, rtf, QString(), png.isEmpty() ? nullptr : &png, nullptr,
                              png.isEmpty() ? QString() : QStringLiteral(".png"), QString());
        if (!png.isEmpty())
            phrase->SetViewMode(2);
        phrase->SetAutotext(QString::fromLatin1(autotext));
    };
    // The umlaut and the sharp s exist in Latin-1, the check mark does not, so a narrowing to an
    // 8-bit character set anywhere on the way shows up in the text.
    add("zpl", QStringLiteral("Plain phrase, Grüße ✓"), QString(), {});
    // Plain and rich form carry the same words, so a target that takes either one shows the same
    // text.
    add("zri", QStringLiteral("Rich bold text"), QStringLiteral("{\\rtf1 Rich {\\b bold} text}"), {});
    add("zpi", QStringLiteral("Picture"), QString(), smallPng());
    auto* hotkey = static_cast<TVdkPhrase*>(
        file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("by hotkey"), QString(), true));
    hotkey->SetDataStream(QStringLiteral("By hotkey"), QString(), QString(), nullptr, nullptr, QString(), QString());
    // The key code sits in the low byte with the modifier bits above it: 0x47 for G with 0x400 and
    // 0x800 makes 0xC47.
    hotkey->SetHotkey(quint16('G') | 0x400 | 0x800); // Ctrl+Alt+G
    return file->AcceptChanges(false, true);
}

// The program started in its home, ended politely when the test ends.
struct TRunningProgram {
    explicit TRunningProgram(TProgramHome& home) { home.Start(Process, {}, &Output); }
    // Runs on a failed ASSERT as well. The program gets 20 seconds to end by itself and is killed
    // after that; Process and Output are still alive here, as members go only after this body.
    ~TRunningProgram()
    {
        if (Process.state() == QProcess::NotRunning)
            return;
        Process.terminate();
        if (!Process.waitForFinished(20000))
            Process.kill();
    }
    // Must be true before any key is sent. If the process never started, the second wait is not
    // entered, so a bad program path does not cost the full 30 seconds.
    bool Ready()
    {
        return Process.waitForStarted()
               && X11WaitFor([&] { return Output.contains("hook ready") && Output.contains("started"); }, 30s);
    }
    QProcess Process;
    QByteArray Output;
};

// First a phrase is captured, then the user's words are copied, then every phrase is pasted in
// turn. The capture comes before the copy because it works on the selection and the clipboard
// itself.
TEST(ClipboardPaste, ATargetThatReadsTwiceGetsThePhraseEachTimeAndTheUserHisClipboardBack)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    const QString path = home.File(QStringLiteral("phrases/paste.vkp"));
    ASSERT_TRUE(WritePhraseFile(path));
    // Every phrase is pasted; the user's clipboard is kept around each paste.
    ASSERT_TRUE(vdktest::writeProgramConfig(
        home.DataFolder(),
        "<Expert><TakeClbFrom>1</TakeClbFrom><ClipboardBackup>1</ClipboardBackup></Expert>"
        "<Edit><LastNewPhraseFocus>1</LastNewPhraseFocus></Edit>",
        path));
    // Declared after home, so the program is ended before its home goes away.
    TRunningProgram program(home);
    ASSERT_TRUE(program.Ready()) << program.Output.constData();

    TTargetApp target(display, TTargetApp::TKind::Rereading);
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TTypist typist(display);
    // Empties the editor and waits until it really is empty. Each row then compares the whole
    // text, with nothing left over from the row before.
    const auto clear = [&] {
        typist.Press(quint8('A'), {vdk::VK_CONTROL});
        typist.Press(vdk::VK_DELETE);
        return target.WaitForText(QString());
    };

    // A phrase captured from the target's own selection joins the others.
    typist.TypeHeld(QStringLiteral("Kind regards Anna"), 30ms);
    ASSERT_TRUE(target.WaitForText(QStringLiteral("Kind regards Anna"))) << target.Text().toStdString();
    typist.Press(quint8('A'), {vdk::VK_CONTROL});
    typist.Press(quint8('C'), {vdk::VK_CONTROL, vdk::VK_MENU}, 60ms);
    const qint64 pid = program.Process.processId();
    quint64 dialog = 0;
    ASSERT_TRUE(X11WaitFor(
        [&] { return (dialog = vdktest::ShownWindowTitled(display, pid, QStringLiteral("Input phrase description"))) != 0; },
        20s))
        << program.Output.constData();
    // The abbreviation goes to the window with the focus, so being shown is not enough for the
    // dialog.
    ASSERT_TRUE(X11WaitFor([&] { return vdktest::HasInputFocus(display, dialog); }, 10s));
    typist.TypeHeld(QStringLiteral("zca"), 30ms);
    typist.Press(vdk::VK_RETURN, {}, 60ms);
    // The focus must be back in the editor before clear() sends Ctrl+A and Delete, which would
    // otherwise go elsewhere.
    ASSERT_TRUE(X11WaitFor([&] { return vdktest::HasInputFocus(display, target.WindowId()); }, 10s));

    // The user's own words are on the clipboard.
    ASSERT_TRUE(clear());
    typist.TypeHeld(QStringLiteral("my own words"), 30ms);
    ASSERT_TRUE(target.WaitForText(QStringLiteral("my own words")));
    typist.Press(quint8('A'), {vdk::VK_CONTROL});
    // The copy is made in the target itself, so the clipboard the program has to keep and bring
    // back belongs to the very editor it pastes into.
    typist.Press(quint8('C'), {vdk::VK_CONTROL});
    ASSERT_TRUE(X11WaitFor([&] { return vdktest::ClipboardText(display) == "my own words"; }));

    struct Row {
        const char* name;
        const char* autotext;
        QString text; // as the rich editor shows it
    };
    // Each text ends in the blank typed behind the abbreviation. A picture counts as one character
    // in a rich text, the object replacement character, so that row expects two characters in all.
    const Row rows[] = {
        {"plain", "zpl", QStringLiteral("Plain phrase, Grüße ✓ ")},
        {"rich", "zri", QStringLiteral("Rich bold text ")},
        {"picture", "zpi", QString(QChar::ObjectReplacementCharacter) + QLatin1Char(' ')},
        {"captured", "zca", QStringLiteral("Kind regards Anna ")},
    };
    // Three rounds of four phrases make twelve pastes in one program run, so a state left behind
    // by one kind of phrase can show in the next.
    for (int round = 0; round < 3; ++round) {
        for (const Row& r : rows) {
            SCOPED_TRACE(testing::Message() << r.name << ", round " << round);
            ASSERT_TRUE(clear());
            typist.TypeHeld(QString::fromLatin1(r.autotext) + QLatin1Char(' '), 40ms);
            EXPECT_TRUE(target.WaitForText(r.text, 10s)) << target.Text().toStdString();
            // Besides checking the result, this holds back the next row until the user's words are
            // there again; a paste started earlier could meet the previous phrase on the
            // clipboard.
            EXPECT_TRUE(ClipboardBecomes(display, "my own words", 5s))
                << "the clipboard holds: " << vdktest::ClipboardText(display).constData();
        }
    }
}

// A single-line field, as in a form or a search box, gets every phrase exactly,
// pasted and typed, with what the user typed on behind the abbreviation after it.
TEST(ClipboardPaste, ASingleLineFieldTakesPastedAndTypedPhrasesExactly)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    const struct {
        const char* name;
        const char* expert; // TakeClbFrom: 1 pastes every phrase, 1000 types those it can
    } ways[] = {
        {"pasted", "<Expert><TakeClbFrom>1</TakeClbFrom><ClipboardBackup>1</ClipboardBackup></Expert>"},
        {"typed", "<Expert><TakeClbFrom>1000</TakeClbFrom></Expert>"},
    };
    // Each way gets its own home, program and field, since the config is written before the
    // program starts and nothing may carry over from the other way.
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        TProgramHome home(QStringLiteral(VDK_PROGRAM));
        const QString path = home.File(QStringLiteral("phrases/paste.vkp"));
        ASSERT_TRUE(WritePhraseFile(path));
        ASSERT_TRUE(vdktest::writeProgramConfig(home.DataFolder(), way.expert, path));
        TRunningProgram program(home);
        ASSERT_TRUE(program.Ready()) << program.Output.constData();
        TTargetApp field(display, TTargetApp::TKind::LineEdit);
        ASSERT_TRUE(field.Start()) << field.Error().toStdString();
        TTypist typist(display);
        // The rich phrase is expected as bare text, as a single-line field has no formatting. In
        // the last row the blank after "zpl" sets off the phrase while "so" is still being typed:
        // those letters must come out behind the phrase, not inside it or lost.
        const struct {
            const char* typed;
            QString text;
        } rows[] = {
            {"zpl ", QStringLiteral("Plain phrase, Grüße ✓ ")},
            {"zri ", QStringLiteral("Rich bold text ")},
            {"a zpl so", QStringLiteral("a Plain phrase, Grüße ✓ so")},
        };
        for (int round = 0; round < 3; ++round) {
            for (const auto& r : rows) {
                SCOPED_TRACE(testing::Message() << r.typed << ", round " << round);
                typist.Press(quint8('A'), {vdk::VK_CONTROL});
                typist.Press(vdk::VK_DELETE);
                // Waiting for the empty field keeps a late Delete from eating into the text typed
                // next.
                ASSERT_TRUE(field.WaitForText(QString())) << field.Text().toStdString();
                typist.TypeHeld(QString::fromLatin1(r.typed), 40ms);
                EXPECT_TRUE(field.WaitForText(r.text, 10s)) << field.Text().toStdString();
            }
        }
    }
}

// A rich editor with its accessibility on, which reads the clipboard more
// than once for a paste, takes pastes by hotkey round after round, exactly.
TEST(ClipboardPaste, AnAccessibleRichEditorTakesHotkeyPastes)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    // The bus is made first and so destroyed last, after the editor and the program that may be
    // using it.
    vdktest::TSessionBus bus;
    if (bus.Address.isEmpty())
        GTEST_SKIP() << "no D-Bus session could be started";
    // Set before either process is started, because a process gets its environment at its start
    // and a later change here would not reach it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address);
    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    const QString path = home.File(QStringLiteral("phrases/paste.vkp"));
    ASSERT_TRUE(WritePhraseFile(path));
    ASSERT_TRUE(vdktest::writeProgramConfig(
        home.DataFolder(), "<Expert><TakeClbFrom>1</TakeClbFrom><ClipboardBackup>1</ClipboardBackup></Expert>", path));
    TRunningProgram program(home);
    ASSERT_TRUE(program.Ready()) << program.Output.constData();

    TTargetApp target(display, TTargetApp::TKind::Rereading);
    // Qt normally turns its accessibility side on only when the desktop asks for it; this variable
    // turns it on regardless. It has to be in place before Start.
    target.ExtraEnv.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TTypist typist(display);
    // The user's own words are on the clipboard, as plain text.
    typist.TypeHeld(QStringLiteral("a "), 30ms);
    ASSERT_TRUE(target.WaitForText(QStringLiteral("a ")));
    // Two steps to the left with Shift held select both characters of "a ", the letter and the
    // blank.
    typist.Press(vdk::VK_LEFT, {vdk::VK_SHIFT});
    typist.Press(vdk::VK_LEFT, {vdk::VK_SHIFT});
    typist.Press(quint8('C'), {vdk::VK_CONTROL});
    // Takes the selection away and puts the caret at the end, so that the first paste is added to
    // the text and does not replace it.
    typist.Press(vdk::VK_END, {vdk::VK_CONTROL});
    ASSERT_TRUE(X11WaitFor([&] { return vdktest::ClipboardText(display) == "a "; }));
    // The editor is not cleared between rounds, so the expected text grows by the nine characters
    // of "By hotkey" and a blank: "a By hotkey " after the first round, 52 characters after the
    // fifth.
    QString expected = QStringLiteral("a ");
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        typist.Press(quint8('G'), {vdk::VK_CONTROL, vdk::VK_MENU}, 60ms);
        expected += QStringLiteral("By hotkey");
        // A miss ends the test, as every later round builds on this text. The message tells an
        // editor that has gone from one that merely shows the wrong text.
        ASSERT_TRUE(target.WaitForText(expected, 10s))
            << (target.Pid() == 0 ? "the editor is gone; " : "") << target.Text().toStdString();
        // A blank, and a person's pause before the next hotkey.
        typist.TypeHeld(QStringLiteral(" "), 30ms, 600ms);
        expected += QLatin1Char(' ');
        ASSERT_TRUE(target.WaitForText(expected, 10s)) << target.Text().toStdString();
    }
}

} // namespace
