// The keyboard stays the user's whatever the program does: it expands from its
// first start on, a word processor that hangs costs only its own phrase, and a
// polite stop ends the program even while it asks a question at its start.
#include "DocumentFiles.h"
#include "X11Harness.h"

#include "core/VirtualKeys.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <csignal>
#include <thread>

using namespace std::chrono_literals;
using vdktest::TProgramHome;
using vdktest::TTargetApp;
using vdktest::TTypist;
using vdktest::X11WaitFor;

namespace {

const vdkdata::TUserIdentity kUser{QStringLiteral("ann"), {}, {}};
// The keyboard device of the test X server, which a keyboard block floats.
const QString kKeyboardDevice = QStringLiteral("Xvfb keyboard");

struct TPhraseRow {
    const char* autotext;
    QString text;
    QByteArray document; // a document phrase when set
};

bool WritePhraseFile(const QString& path, const QList<TPhraseRow>& rows)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    TVdkMainFile writer(kUser);
    auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("Keys"), QString(), true));
    file->SetLocation(path, vdkft::Local, true);
    for (const TPhraseRow& r : rows) {
        auto* phrase = static_cast<TVdkPhrase*>(
            file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QString::fromLatin1(r.autotext), QString(), true));
        if (r.document.isEmpty()) {
            phrase->SetDataStream(r.text, QString(), QString(), nullptr, nullptr, QString(), QString());
        } else {
            phrase->SetDataStream(QString(), QString(), QString(), nullptr, &r.document, QString(), QString());
            phrase->SetViewMode(4);
        }
        phrase->SetAutotext(QString::fromLatin1(r.autotext));
    }
    return file->AcceptChanges(false, true);
}

// The program in a home of its own; ended at the end of the scope.
class TRunning {
public:
    TRunning(TProgramHome& home, const QStringList& args = {}) { home.Start(fProcess, args, &fOutput); }
    ~TRunning()
    {
        if (fProcess.state() == QProcess::NotRunning)
            return;
        fProcess.terminate();
        if (!fProcess.waitForFinished(20000))
            fProcess.kill();
        fProcess.waitForFinished(5000);
    }
    bool WaitReady()
    {
        return fProcess.waitForStarted()
               && X11WaitFor([this] { return fOutput.contains("hook ready") && fOutput.contains("started"); }, 30s);
    }
    bool WaitEnded(std::chrono::milliseconds deadline)
    {
        return X11WaitFor([this] { return fProcess.state() == QProcess::NotRunning; }, deadline);
    }
    QProcess& Process() { return fProcess; }
    std::string Output() const { return fOutput.toStdString(); }

private:
    QProcess fProcess;
    QByteArray fOutput;
};

// The state of the keyboard device as XInput2 reports it: attached to its
// master, or floating (held back by a block).
bool KeyboardAttached(const QByteArray& display)
{
    Display* d = XOpenDisplay(display.constData());
    if (!d)
        return false;
    int count = 0;
    bool attached = false;
    XIDeviceInfo* devices = XIQueryDevice(d, XIAllDevices, &count);
    for (int i = 0; i < count; ++i)
        if (QString::fromUtf8(devices[i].name) == kKeyboardDevice)
            attached = devices[i].use == XISlaveKeyboard;
    XIFreeDeviceInfo(devices);
    XCloseDisplay(d);
    return attached;
}

// The end of the program's debug log ("-debug"), for a failure's message.
std::string DebugLogTail(const TProgramHome& home)
{
    QByteArray text;
    const QString folder = home.DataFolder() + QStringLiteral("/Debug_Vondraskellin/");
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        QFile log(folder + name);
        if (!log.open(QIODevice::ReadOnly))
            continue;
        // Each key's own lines would crowd out what happened.
        for (const QByteArray& line : log.readAll().split('\n'))
            if (!line.contains("ProcKey"))
                text += line + '\n';
    }
    return text.right(4000).toStdString();
}

// The program expands from the moment it says its hook is ready, start after
// start, into the window the user types in. On a desktop without a tray its
// main window opens at the start, and must leave the focus where it is.
TEST(Keyboard, EveryStartExpandsOnceTheHookIsReady)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    const QString path = home.File(QStringLiteral("phrases/keys.vkp"));
    ASSERT_TRUE(WritePhraseFile(path, {{"zbtw", QStringLiteral("By the way"), {}}}));
    ASSERT_TRUE(vdktest::writeProgramConfig(home.DataFolder(), QByteArray(), path));
    TTargetApp target(display);
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TTypist typist(display);

    for (int start = 0; start < 12; ++start) {
        SCOPED_TRACE(testing::Message() << "start " << start);
        TRunning program(home, {QStringLiteral("-debug")});
        ASSERT_TRUE(program.WaitReady()) << program.Output();
        typist.Press(quint8('A'), {vdk::VK_CONTROL});
        typist.Press(vdk::VK_DELETE);
        ASSERT_TRUE(target.WaitForText(QString())) << target.Text().toStdString() << "\n" << DebugLogTail(home);
        typist.TypeHeld(QStringLiteral("zbtw "), std::chrono::milliseconds(10 + 30 * (start % 4)));
        EXPECT_TRUE(target.WaitForText(QStringLiteral("By the way "), 5s))
            << target.Text().toStdString() << "\n" << DebugLogTail(home);
        EXPECT_TRUE(vdktest::HasInputFocus(display, target.WindowId())) << "the program's start took the focus";
    }
}

// A word processor that never answers: the keyboard stays attached while it
// works, other phrases expand meanwhile, and the program still ends at once
// when asked to.
TEST(Keyboard, HangingWordProcessorCostsOnlyItsOwnPhrase)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    // A converter that hangs, found on the PATH before any real one.
    const QString bin = home.File(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString started = home.File(QStringLiteral("converter-started"));
    {
        QFile script(bin + QStringLiteral("/soffice"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\ntouch '" + QFile::encodeName(started) + "'\nexec sleep 1000\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    home.Env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + home.Env.value(QStringLiteral("PATH")));
    const QString path = home.File(QStringLiteral("phrases/keys.vkp"));
    ASSERT_TRUE(WritePhraseFile(path, {{"zdoc", QString(), vdktest::MakeDocx(QStringLiteral("Bold"), QStringLiteral("words"))},
                                       {"zbtw", QStringLiteral("By the way"), {}}}));
    ASSERT_TRUE(vdktest::writeProgramConfig(home.DataFolder(), QByteArray(), path));
    TRunning program(home);
    ASSERT_TRUE(program.WaitReady()) << program.Output();
    TTargetApp target(display);
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TTypist typist(display);

    typist.TypeHeld(QStringLiteral("zdoc "), 40ms);
    ASSERT_TRUE(X11WaitFor([&] { return QFile::exists(started); })) << program.Output();
    // The word processor works on: the keyboard is the user's all the while.
    for (int look = 0; look < 10; ++look) {
        EXPECT_TRUE(KeyboardAttached(display)) << "look " << look;
        std::this_thread::sleep_for(100ms);
    }
    typist.TypeHeld(QStringLiteral("zbtw "), 60ms);
    EXPECT_TRUE(target.WaitForText(QStringLiteral("zdoc By the way "), 5s)) << target.Text().toStdString();
    EXPECT_TRUE(KeyboardAttached(display));

    program.Process().terminate();
    EXPECT_TRUE(program.WaitEnded(10s)) << "the hanging converter held the end up";
}

// SIGTERM and "-shutdown" end a start that waits on a question about a damaged
// phrase file.
TEST(Keyboard, PoliteStopEndsAStartWaitingOnAQuestion)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    const struct {
        const char* name;
        bool bySignal;
    } rows[] = {{"SIGTERM", true}, {"-shutdown", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TProgramHome home(QStringLiteral(VDK_PROGRAM));
        const QString path = home.File(QStringLiteral("phrases/damaged.vkp"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            QFile damaged(path);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
            damaged.write("<?xml version=\"1.0\"?><VondraskellinFile><Phrase broken");
        }
        ASSERT_TRUE(vdktest::writeProgramConfig(home.DataFolder(), QByteArray(), path));
        TRunning program(home);
        ASSERT_TRUE(program.Process().waitForStarted());
        ASSERT_TRUE(X11WaitFor([&] { return vdktest::ShownWindowTitled(display, program.Process().processId(), {}) != 0; },
                               30s))
            << program.Output();
        if (r.bySignal) {
            program.Process().terminate();
        } else {
            QProcess second;
            home.Start(second, {QStringLiteral("-shutdown")});
            ASSERT_TRUE(second.waitForFinished(20000));
            EXPECT_EQ(second.exitCode(), 0);
        }
        EXPECT_TRUE(program.WaitEnded(10s)) << program.Output();
        EXPECT_EQ(program.Process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.Process().exitCode(), 0) << "ended in order, not by the fallback alarm";
    }
}

} // namespace
