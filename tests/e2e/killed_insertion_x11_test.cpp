// Nothing the program does to the desktop outlives it. Killed (SIGKILL, which
// no handler sees) while it types a long phrase, holding the physical keyboard
// back, Shift down for capitals and spare keys mapped to characters the layout
// lacks, it leaves the keyboard attached, no key held and the keyboard map as
// it was: what the user types next reaches the window as typed, within a second
// of typing it.
// Killed while it holds the clipboard for a paste, it leaves the user's copy on
// the clipboard.
// The program runs on an X server of this test's own: Xvfb's keyboard device
// stands in for the physical one.
#include "X11Harness.h"

#include "core/VirtualKeys.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <csignal>

using namespace std::chrono_literals;
using vdktest::X11WaitFor;

namespace {

// True: the attached physical keyboard; false: floating (held back).
bool KeyboardAttached(Display* dpy)
{
    int count = 0, master = 0, attachment = -1, use = 0;
    XIDeviceInfo* devices = XIQueryDevice(dpy, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        if (QString::fromUtf8(devices[i].name) == QLatin1String("Xvfb keyboard")) {
            use = devices[i].use;
            attachment = devices[i].attachment;
        }
        if (devices[i].use == XIMasterKeyboard && master == 0)
            master = devices[i].deviceid;
    }
    XIFreeDeviceInfo(devices);
    return use == XISlaveKeyboard && attachment == master;
}

// Keycodes that carry any symbol.
int MappedKeycodes(Display* dpy)
{
    int min = 0, max = 0, perCode = 0;
    XDisplayKeycodes(dpy, &min, &max);
    KeySym* map = XGetKeyboardMapping(dpy, KeyCode(min), max - min + 1, &perCode);
    int mapped = 0;
    for (int kc = 0; map && kc <= max - min; ++kc)
        for (int i = 0; i < perCode; ++i)
            if (map[kc * perCode + i] != NoSymbol) {
                ++mapped;
                break;
            }
    if (map)
        XFree(map);
    return mapped;
}

bool WritePhraseFile(const QString& path, const QString& autotext, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    TVdkMainFile writer(vdkdata::TUserIdentity{QStringLiteral("ann"), {}, {}});
    auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("Long"), QString(), true));
    file->SetLocation(path, vdkft::Local, true);
    auto* phrase = static_cast<TVdkPhrase*>(file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, autotext, QString(), true));
    phrase->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
    phrase->SetAutotext(autotext);
    return file->AcceptChanges(false, true);
}

} // namespace

TEST(KilledInsertion, LeavesTheKeyboardAttachedAndNoKeyHeld)
{
    vdkstorage::RegisterFileClasses();
    vdktest::TXServer server(true);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    Display* dpy = XOpenDisplay(server.Display().constData());
    ASSERT_NE(dpy, nullptr);
    struct Closer {
        Display* d;
        ~Closer() { XCloseDisplay(d); }
    } closer{dpy};

    // Capitals, so that Shift is down most of the time the phrase goes out, and
    // a character the layout lacks; typed, never pasted. Short lines: a target
    // lays out a whole paragraph again for each key, and one long line would
    // keep it busy for seconds after the kill.
    const QString phrase = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ\u2713\r\n").repeated(120);
    const int mappedBefore = MappedKeycodes(dpy);
    vdktest::TProgramHome home(QStringLiteral(VDK_PROGRAM));
    home.Env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server.Display()));
    const QString path = home.File(QStringLiteral("phrases/long.vkp"));
    ASSERT_TRUE(WritePhraseFile(path, QStringLiteral("zkl"), phrase));
    ASSERT_TRUE(vdktest::writeProgramConfig(home.DataFolder(), "<Expert><TakeClbFrom>100000</TakeClbFrom></Expert>",
                                            path));
    QProcess program;
    QByteArray output;
    home.Start(program, {}, &output);
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); }, 30s))
        << output.constData();

    vdktest::TTargetApp target(server.Display());
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    vdktest::TTypist typist(server.Display());
    typist.TypeHeld(QStringLiteral("zkl "), 40ms);
    bool heldBack = false;
    ASSERT_TRUE(X11WaitFor([&] {
        heldBack = heldBack || !KeyboardAttached(dpy);
        return target.Text().size() >= 40;
    })) << target.Text().toStdString();
    ASSERT_LT(target.Text().size(), phrase.size()) << "the phrase was out before the kill";
    EXPECT_TRUE(heldBack) << "the keyboard was never held back";

    ::kill(program.processId(), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(5000));
    QElapsedTimer sinceKill;
    sinceKill.start();
    EXPECT_TRUE(X11WaitFor([&] { return KeyboardAttached(dpy); }, 1s)) << "the keyboard stays floating";
    EXPECT_TRUE(X11WaitFor([&] { return MappedKeycodes(dpy) == mappedBefore; }, 1s))
        << "borrowed keys keep their symbols";
    EXPECT_LT(sinceKill.elapsed(), 2000);
    // The server took the phrase's keys ahead of the target, which may still be
    // reading them (seconds on a slow machine); the user's keys come after them.
    qsizetype seen = -1;
    QElapsedTimer unchanged;
    unchanged.start();
    EXPECT_TRUE(X11WaitFor(
        [&] {
            if (const qsizetype now = target.Text().size(); now != seen) {
                seen = now;
                unchanged.restart();
            }
            return unchanged.elapsed() >= 300;
        },
        30s));
    typist.TypeHeld(QStringLiteral("qz"), 20ms, 10ms);
    EXPECT_TRUE(X11WaitFor([&] { return target.Text().endsWith(QLatin1String("qz")); }, 1s))
        << "typed after the kill: " << target.Text().right(8).toStdString();
}

TEST(KilledInsertion, GivesTheUsersClipboardBack)
{
    vdkstorage::RegisterFileClasses();
    vdktest::TXServer server(true);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();

    // Pasted for its length; the program then waits before it is done with the phrase.
    const QString pasted = QStringLiteral("Pasted for its length, then a wait.");
    vdktest::TProgramHome home(QStringLiteral(VDK_PROGRAM));
    home.Env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server.Display()));
    const QString path = home.File(QStringLiteral("phrases/long.vkp"));
    ASSERT_TRUE(WritePhraseFile(path, QStringLiteral("zkc"), pasted + QStringLiteral("{#sleep 10000}")));
    ASSERT_TRUE(
        vdktest::writeProgramConfig(home.DataFolder(), "<Expert><TakeClbFrom>10</TakeClbFrom></Expert>", path));
    QProcess program;
    QByteArray output;
    home.Start(program, {}, &output);
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); }, 30s))
        << output.constData();

    vdktest::TTargetApp target(server.Display());
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    vdktest::TTypist typist(server.Display());
    // The user copies words of their own, then clears the editor.
    typist.TypeHeld(QStringLiteral("my own words"), 30ms);
    ASSERT_TRUE(target.WaitForText(QStringLiteral("my own words")));
    typist.Press(quint8('A'), {vdk::VK_CONTROL});
    typist.Press(quint8('C'), {vdk::VK_CONTROL});
    ASSERT_TRUE(X11WaitFor([&] { return vdktest::ClipboardText(server.Display()) == "my own words"; }));
    typist.Press(vdk::VK_DELETE);
    ASSERT_TRUE(target.WaitForText(QString()));

    typist.TypeHeld(QStringLiteral("zkc "), 40ms);
    ASSERT_TRUE(X11WaitFor([&] { return target.Text().startsWith(pasted); })) << target.Text().toStdString();

    ::kill(program.processId(), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_TRUE(X11WaitFor([&] { return vdktest::ClipboardText(server.Display()) == "my own words"; }, 5s))
        << "the clipboard holds: " << vdktest::ClipboardText(server.Display()).constData();

    // Once the user copies again, that copy is the clipboard's.
    typist.Press(quint8('A'), {vdk::VK_CONTROL});
    typist.Press(quint8('C'), {vdk::VK_CONTROL});
    EXPECT_TRUE(X11WaitFor([&] { return vdktest::ClipboardText(server.Display()).startsWith(pasted.toUtf8()); }))
        << "the clipboard holds: " << vdktest::ClipboardText(server.Display()).constData();
}
