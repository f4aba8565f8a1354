// A CSV list handed to the running program by a second start ("-import=FILE")
// becomes phrases after the user confirms the proposed columns, and one of
// them expands in another program at once, typed the way people type.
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

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace std::chrono_literals;
using vdktest::TProgramHome;
using vdktest::TTargetApp;
using vdktest::TTypist;
using vdktest::X11WaitFor;

namespace {

// Whether the process shows a window whose title starts with Title.
bool ShowsWindowTitled(const QByteArray& display, qint64 pid, const QString& title)
{
    Display* d = XOpenDisplay(display.constData());
    if (!d)
        return false;
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    const Atom nameAtom = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const auto property = [&](Window w, Atom name, Atom type, long length) {
        Atom actual = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        QByteArray bytes;
        if (XGetWindowProperty(d, w, name, 0, length, False, type, &actual, &format, &items, &after, &data) == Success
            && data)
            bytes = QByteArray(reinterpret_cast<const char*>(data), format == 32 ? int(items * sizeof(long)) : int(items));
        if (data)
            XFree(data);
        return bytes;
    };
    bool found = false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attrs;
            if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.map_state != IsViewable)
                continue;
            const QByteArray owner = property(children[i], pidAtom, XA_CARDINAL, 1);
            if (owner.size() < int(sizeof(long)) || qint64(*reinterpret_cast<const long*>(owner.constData())) != pid)
                continue;
            found = QString::fromUtf8(property(children[i], nameAtom, utf8, 256)).startsWith(title);
        }
        if (children)
            XFree(children);
    }
    XCloseDisplay(d);
    return found;
}

bool WritePhraseFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    TVdkMainFile writer({QStringLiteral("ann"), {}, {}});
    auto* file = static_cast<TCustomVdkFile*>(writer.Add(vdkdt::File, QStringLiteral("Files"), QString(), true));
    file->SetLocation(path, vdkft::Local, true);
    auto* phrase = static_cast<TVdkPhrase*>(
        file->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("main"), QString(), true));
    phrase->SetDataStream(QStringLiteral("Main file"), QString(), QString(), nullptr, nullptr, QString(), QString());
    phrase->SetAutotext(QStringLiteral("zmain"));
    return file->AcceptChanges(false, true);
}

TEST(Import, CsvImportedBySecondStartExpandsInTheTargetProgram)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    const QString main = home.File(QStringLiteral("phrases/main.vkp"));
    ASSERT_TRUE(WritePhraseFile(main));
    ASSERT_TRUE(vdktest::writeProgramConfig(home.DataFolder(), QByteArray(), main));
    const QString list = home.File(QStringLiteral("lists/list.csv"));
    QDir().mkpath(QFileInfo(list).absolutePath());
    {
        QFile csv(list);
        ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write("zbtw;by the way\r\nzsig;\"Best regards\"\r\nzty;thank you\r\n");
    }

    QProcess program;
    QByteArray output;
    home.Start(program, {}, &output);
    struct TStop {
        QProcess& p;
        ~TStop()
        {
            if (p.state() == QProcess::NotRunning)
                return;
            p.terminate();
            if (!p.waitForFinished(20000))
                p.kill();
        }
    } stop{program};
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(X11WaitFor([&] { return output.contains("hook ready") && output.contains("started"); }, 30s))
        << output.constData();
    TTypist typist(display);

    QProcess second;
    second.setWorkingDirectory(QFileInfo(list).absolutePath());
    home.Start(second, {QStringLiteral("-import=list.csv")});
    ASSERT_TRUE(second.waitForFinished(20000));

    // The column dialog, then the question whether to remove duplicates: the
    // user accepts what each proposes with Return.
    const qint64 pid = program.processId();
    const auto shows = [&](const char* title) { return ShowsWindowTitled(display, pid, QLatin1String(title)); };
    ASSERT_TRUE(X11WaitFor([&] { return shows("Import from text file"); }, 20s)) << output.constData();
    typist.Press(vdk::VK_RETURN, {}, 60ms);
    ASSERT_TRUE(X11WaitFor([&] { return !shows("Import from text file"); }, 10s)) << output.constData();
    // The library holds more than the new folder, so the question comes; the
    // import (with expansion off) ends once it is answered.
    ASSERT_TRUE(X11WaitFor([&] { return shows("Question"); }, 30s)) << output.constData();
    typist.Press(vdk::VK_RETURN, {}, 60ms);
    ASSERT_TRUE(X11WaitFor([&] { return !shows("Question"); }, 10s)) << output.constData();

    TTargetApp target(display);
    ASSERT_TRUE(target.Start());
    // A first word once the editor shows it: the program has taken the editor
    // as the window typed into (the boxes' focus went back and forth before).
    typist.TypeHeld(QStringLiteral("ok "), 40ms);
    ASSERT_TRUE(target.WaitForText(QStringLiteral("ok "), 10s)) << target.Text().toStdString();
    typist.TypeHeld(QStringLiteral("zsig "), 40ms);
    EXPECT_TRUE(target.WaitForText(QStringLiteral("ok Best regards "), 10s))
        << target.Text().toStdString() << output.constData();
}

} // namespace
