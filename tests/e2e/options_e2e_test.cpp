// The options dialog as a user meets it: opened by its hotkey while the
// program runs, changed from the keyboard, closed with OK; the next expansion
// already goes out the new way, without a restart.
#include "X11Harness.h"

#include "data/VdkPhrase.h"
#include "core/VirtualKeys.h"
#include "platform/x11/X11DesktopWindows.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QDir>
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

const vdkdata::TUserIdentity kUser{QStringLiteral("ann"), {}, {}};
constexpr int kOpenSettingsHotkey = 'O' | 0x400 | 0x800; // Ctrl+Alt+O

bool WritePhraseFile(const QString& path, const QString& autotext, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    TVdkMainFile writer(kUser);
    auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("Options"), QString(), true));
    file->SetLocation(path, vdkft::Local, true);
    auto* phrase = static_cast<TVdkPhrase*>(file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, autotext, QString(), true));
    phrase->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
    phrase->SetAutotext(autotext);
    return file->AcceptChanges(false, true);
}

} // namespace

TEST(OptionsE2E, TheInsertionMethodChosenInTheOptionsAppliesToTheNextExpansion)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    const QString path = home.File(QStringLiteral("phrases/options.vkp"));
    const QString phrase = QStringLiteral("Kind regards from the options");
    ASSERT_TRUE(WritePhraseFile(path, QStringLiteral("zkr"), phrase));
    // Every phrase typed key by key at first.
    ASSERT_TRUE(vdktest::writeProgramConfig(
        home.DataFolder(),
        // The paste stays on the clipboard to be seen. Enter and Tab go straight
        // to the dialog: held back and typed again, a Tab could come after the
        // Space pressed behind it.
        "<Expert><TakeClbFrom>99999</TakeClbFrom><ClipboardBackup>0</ClipboardBackup><DoBlockEnter>0</DoBlockEnter></Expert><General><OpenSetShortcut>"
            + QByteArray::number(kOpenSettingsHotkey) + "</OpenSetShortcut></General>",
        path));

    QProcess program;
    QByteArray output;
    home.Start(program, {}, &output);
    const auto stop = qScopeGuard([&program] {
        program.terminate();
        if (!program.waitForFinished(20000))
            program.kill();
    });
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); }, 30s))
        << output.constData();
    TTargetApp target(display);
    ASSERT_TRUE(target.Start()) << qPrintable(target.Error());
    TTypist typist(display);
    vdk::TX11DesktopWindows windows(display);
    const auto targetActive = [&] { return windows.ActiveWindow() == target.WindowId(); };
    ASSERT_TRUE(X11WaitFor(targetActive, 10s));

    // Typed: the clipboard never holds the phrase.
    typist.TypeHeld(QStringLiteral("zkr "), 40ms);
    ASSERT_TRUE(target.WaitForText(phrase + u' ', 10s)) << target.Text().toStdString();
    EXPECT_FALSE(QString::fromUtf8(vdktest::ClipboardText(display)).contains(phrase));

    // The options by their hotkey; the page tree has the keyboard: the Delays
    // page is the last but one node, its first control the clipboard's radio
    // button. Space chooses it, Enter is OK.
    typist.Press(quint8('O'), {vdk::VK_CONTROL, vdk::VK_MENU}, 60ms);
    const auto optionsActive = [&] {
        const vdk::TWindowId active = windows.ActiveWindow();
        return windows.WindowPid(active) == program.processId() && windows.WindowTitle(active).startsWith(QLatin1String("Options"));
    };
    // Keys typed before the focus arrives would go to the target instead.
    ASSERT_TRUE(X11WaitFor([&] { return optionsActive() && vdktest::HasInputFocus(display, windows.ActiveWindow()); }, 10s))
        << "active: " << windows.WindowTitle(windows.ActiveWindow()).toStdString() << "\n" << output.constData();
    typist.Press(vdk::VK_END, {}, 40ms);
    typist.Press(vdk::VK_UP, {}, 40ms);
    typist.Press(vdk::VK_TAB, {}, 40ms);
    typist.Press(vdk::VK_SPACE, {}, 40ms);
    typist.Press(vdk::VK_RETURN, {}, 40ms);
    ASSERT_TRUE(X11WaitFor([&] { return !optionsActive(); }, 10s));

    // Back in the target, the same abbreviation is pasted now.
    const QRect r = windows.WindowRect(target.WindowId());
    ASSERT_FALSE(r.isEmpty());
    typist.ClickAt(r.center().x(), r.bottom() - 20);
    ASSERT_TRUE(X11WaitFor([&] { return targetActive() && vdktest::HasInputFocus(display, target.WindowId()); }, 10s));
    typist.Press(quint8('A'), {vdk::VK_CONTROL});
    typist.Press(vdk::VK_DELETE);
    ASSERT_TRUE(target.WaitForText(QString()));
    // A word first: under load the program may learn of the focus change
    // after the first key, and start the word afresh there.
    typist.TypeHeld(QStringLiteral("ok zkr "), 40ms);
    ASSERT_TRUE(target.WaitForText(QStringLiteral("ok ") + phrase + u' ', 10s))
        << target.Text().toStdString() << "\nprogram:\n" << output.constData();
    QFile config(home.DataFolder() + QStringLiteral("/config.xml"));
    EXPECT_TRUE(QString::fromUtf8(vdktest::ClipboardText(display)).startsWith(phrase))
        << "pasted through the clipboard; saved: "
        << (config.open(QIODevice::ReadOnly) ? config.readAll().mid(config.readAll().size()).constData() : "")
        << QByteArray(config.isOpen() ? (config.seek(0), config.readAll()) : QByteArray()).constData();
}

// A combination a desktop shortcut holds, pressed in the options' first
// hotkey field: the holder gets it, as ever, and the field still takes it and
// puts up its note that another program holds it.
TEST(OptionsE2E, AHotkeyFieldNamesACombinationAnotherProgramHolds)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdktest::TShortcutHolder holder(display, 'P', {vdk::VK_CONTROL, vdk::VK_MENU});
    ASSERT_TRUE(holder.Ok());
    // A desktop with a tray: the program starts with no window shown.
    vdktest::TTrayStandIn tray(display);
    ASSERT_TRUE(tray.Ok());
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    ASSERT_TRUE(QDir().mkpath(home.DataFolder()));
    QFile config(home.DataFolder() + QStringLiteral("/config.xml"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("<xml><vdkconfig><General><OpenSetShortcut>" + QByteArray::number(kOpenSettingsHotkey)
                 + "</OpenSetShortcut></General></vdkconfig></xml>");
    config.close();
    QProcess program;
    QByteArray output;
    home.Start(program, {}, &output);
    const auto stop = qScopeGuard([&program] {
        program.terminate();
        if (!program.waitForFinished(20000))
            program.kill();
    });
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); }, 30s))
        << output.constData();
    TTypist typist(display);
    typist.Press(quint8('O'), {vdk::VK_CONTROL, vdk::VK_MENU}, 60ms);
    quint64 options = 0;
    ASSERT_TRUE(X11WaitFor(
        [&] {
            options = vdktest::ShownWindowTitled(display, program.processId(), QStringLiteral("Options"));
            return options != 0 && vdktest::HasInputFocus(display, options);
        },
        10s))
        << output.constData();
    // The tree's third node is the Hotkeys page; its first control the first field.
    typist.Press(vdk::VK_HOME, {}, 30ms);
    typist.Press(vdk::VK_DOWN, {}, 30ms);
    typist.Press(vdk::VK_DOWN, {}, 30ms);
    typist.Press(vdk::VK_TAB, {}, 30ms);
    ASSERT_TRUE(vdktest::ShownWindowsOf(display, program.processId()).isEmpty()) << "no note before the press";
    const int before = holder.KeyEvents();
    typist.Press(quint8('P'), {vdk::VK_CONTROL, vdk::VK_MENU}, 60ms);
    EXPECT_TRUE(X11WaitFor([&] { return holder.KeyEvents() >= before + 2; }, 5s)) << "the holder got its key";
    // The note stands just under the field, in the options' window.
    const QRect window = vdk::TX11DesktopWindows(display).WindowRect(options);
    QList<QRect> notes;
    EXPECT_TRUE(X11WaitFor(
        [&] {
            notes = vdktest::ShownWindowsOf(display, program.processId());
            return !notes.isEmpty() && window.contains(notes.first().topLeft());
        },
        10s))
        << "the field's note; shown: " << notes.size();
}
