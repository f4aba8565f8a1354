// Files of other expanders handed to the running program become phrases that
// expand in another program at once, typed the way people type: a CSV list
// by a second start ("-import=FILE") after the user confirms its columns, an
// AutoHotkey auto-correction script with its immediate hotstrings, and a
// TextExpander snippet file kept as a phrase file, whose 12-hour time
// expands whole and whose unlabelled snippets stay unlabelled when it is
// saved back.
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
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace std::chrono_literals;
using vdktest::TProgramHome;
using vdktest::TTargetApp;
using vdktest::TTypist;
using vdktest::X11WaitFor;

namespace {

// The titles of the windows the process shows, the one with the keyboard
// marked with "*": what the user sees when a key did not do its job.
QStringList WindowsShownBy(const QByteArray& display, qint64 pid)
{
    QStringList titles;
    Display* d = XOpenDisplay(display.constData());
    if (!d)
        return titles;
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
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attrs;
            if (!XGetWindowAttributes(d, children[i], &attrs) || attrs.map_state != IsViewable)
                continue;
            const QByteArray owner = property(children[i], pidAtom, XA_CARDINAL, 1);
            if (owner.size() < int(sizeof(long)) || qint64(*reinterpret_cast<const long*>(owner.constData())) != pid)
                continue;
            titles << (children[i] == focus ? QStringLiteral("*") : QString())
                          + QString::fromUtf8(property(children[i], nameAtom, utf8, 256));
        }
        if (children)
            XFree(children);
    }
    XCloseDisplay(d);
    return titles;
}

// Whether a client holds the keyboard (only asked once a test has failed:
// the asking takes the keyboard for a moment).
bool KeyboardGrabbed(const QByteArray& display)
{
    Display* d = XOpenDisplay(display.constData());
    if (!d)
        return false;
    const bool grabbed =
        XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess;
    XUngrabKeyboard(d, CurrentTime);
    XCloseDisplay(d);
    return grabbed;
}

// Whether the process shows a window whose title starts with Title.
bool ShowsWindowTitled(const QByteArray& display, qint64 pid, const QString& title)
{
    const QStringList shown = WindowsShownBy(display, pid);
    return std::any_of(shown.begin(), shown.end(), [&](QString t) {
        if (t.startsWith(QLatin1Char('*')))
            t.remove(0, 1);
        return t.startsWith(title);
    });
}

// The program started in its home, ended politely when the test ends.
struct TRunningProgram {
    explicit TRunningProgram(TProgramHome& home) { home.Start(Process, {}, &Output); }
    ~TRunningProgram() { Stop(); }
    bool Ready()
    {
        return Process.waitForStarted()
               && X11WaitFor([&] { return Output.contains("hook ready") && Output.contains("started"); }, 30s);
    }
    // Closes the program in order, as the desktop's session end does.
    bool Stop()
    {
        if (Process.state() == QProcess::NotRunning)
            return true;
        Process.terminate();
        if (Process.waitForFinished(20000))
            return true;
        Process.kill();
        return false;
    }
    QProcess Process;
    QByteArray Output;
};

bool WritePhraseFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    TVdkMainFile writer({QStringLiteral("ann"), {}, {}});
    auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("Files"), QString(), true));
    file->SetLocation(path, vdkft::Local, true);
    auto* phrase = static_cast<TVdkPhrase*>(
        file->RootFolder()->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("main"), QString(), true));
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
    // Return once the dialog has the keyboard in the program too (it reports
    // that): a key that comes while the program still has its main window
    // active goes nowhere.
    ASSERT_TRUE(X11WaitFor([&] { return output.contains("dialog focus TXTImportDlg"); }, 10s)) << output.constData();
    typist.Press(vdk::VK_RETURN, {}, 60ms);
    ASSERT_TRUE(X11WaitFor([&] { return !shows("Import from text file"); }, 10s))
        << WindowsShownBy(display, pid).join(QStringLiteral(" | ")).toStdString()
        << (KeyboardGrabbed(display) ? " (keyboard grabbed)" : "") << "\n"
        << output.constData();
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

// An auto-correction script as people use them: settings and a hotkey of
// its own at the top, then hundreds of hotstrings, among them immediate ones
// ("*": no ending character needed), case-sensitive and inside-word ones, and
// comments between the sections.
QByteArray AutoCorrectScript()
{
    QByteArray script =
        "; c = case sensitive\r\n; * = no ending character needed\r\n#NoEnv\r\n#SingleInstance force\r\n"
        "#Hotstring R  ; raw mode by default\r\nSetWorkingDir %A_ScriptDir%\r\n"
        ";------------------------------------------------------------------------------\r\n"
        "; Win+H adds a hotstring from the selection\r\n#h::\r\nAutoTrim Off\r\nClipboardOld = %ClipboardAll%\r\n"
        "Clipboard =\r\nSend ^c\r\nClipWait 1\r\nreturn\r\n"
        ";------------------------------------------------------------------------------\r\n"
        "; Fix for -ign instead of -ing.\r\n:?:ign::ing\r\n"
        ";------------------------------------------------------------------------------\r\n";
    const char* const words[] = {"about", "because", "believe", "different", "government", "language", "necessary",
                                 "receive", "separate", "through", "together", "until", "which", "without",
                                 "beginning", "business", "calendar", "committee", "definitely", "embarrass"};
    int made = 0;
    // Two letters swapped, one dropped, one doubled: the typos of each word.
    for (const char* w : words) {
        const QByteArray word(w);
        for (qsizetype i = 1; i + 1 < word.size(); ++i) {
            QByteArray swapped = word;
            std::swap(swapped[i], swapped[i + 1]);
            if (swapped != word)
                script += "::" + swapped + "::" + word + "\r\n";
            script += "::" + word.left(i) + word.mid(i + 1) + "::" + word + "\r\n";
            script += (made % 4 == 0 ? ":*:" : made % 4 == 1 ? ":C:" : "::") + word.left(i) + word.at(i) + word.mid(i)
                      + "::" + word + "\r\n";
            made += 3;
        }
    }
    script += "; immediate ones\r\n:*:abondon::abandon\r\n:*:abotu::about\r\n:*:Im::I'm\r\n"
              "::teh::the\r\n::hte::the\r\n:C:AMericA::America\r\n";
    return script;
}

// The program reads a real-sized auto-correction script handed over by a
// second start, and its corrections work at once: immediate ones as their
// last letter is typed, the others at the ending character.
TEST(Import, AutoCorrectScriptCorrectsAsTheUserTypes)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    const QString main = home.File(QStringLiteral("phrases/main.vkp"));
    ASSERT_TRUE(WritePhraseFile(main));
    ASSERT_TRUE(vdktest::writeProgramConfig(home.DataFolder(), QByteArray(), main));
    const QString script = home.File(QStringLiteral("lists/AutoCorrect.ahk"));
    QDir().mkpath(QFileInfo(script).absolutePath());
    const QByteArray lines = AutoCorrectScript();
    ASSERT_GT(lines.count("::"), 300);
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(lines);
    }

    TRunningProgram program(home);
    ASSERT_TRUE(program.Ready()) << program.Output.constData();
    TTypist typist(display);
    QProcess second;
    second.setWorkingDirectory(QFileInfo(script).absolutePath());
    home.Start(second, {QStringLiteral("-import=AutoCorrect.ahk")});
    ASSERT_TRUE(second.waitForFinished(20000));
    // Asked whether to remove duplicates, the user says no: a correction
    // script holds many corrections to the same word.
    const qint64 pid = program.Process.processId();
    const auto shows = [&](const char* title) { return ShowsWindowTitled(display, pid, QLatin1String(title)); };
    ASSERT_TRUE(X11WaitFor([&] { return shows("Question"); }, 30s)) << program.Output.constData();
    // Under load the box can show before it has the keyboard: the user
    // presses Escape again when it stays.
    ASSERT_TRUE(X11WaitFor(
        [&] {
            typist.Press(vdk::VK_ESCAPE, {}, 60ms);
            return X11WaitFor([&] { return !shows("Question"); }, 2s);
        },
        20s))
        << program.Output.constData();

    TTargetApp target(display);
    ASSERT_TRUE(target.Start());
    typist.TypeHeld(QStringLiteral("ok "), 40ms);
    ASSERT_TRUE(target.WaitForText(QStringLiteral("ok "), 10s)) << target.Text().toStdString();
    // Rounds as a user types on: an immediate correction ends with its last
    // letter, the typing goes on, a normal one waits for the blank.
    struct TRound {
        const char* typed;
        const char* shown;
    };
    const TRound rounds[] = {
        {"abondon", "ok abandon"},
        {" teh ", "ok abandon the "},
        {"abotu", "ok abandon the about"},
        {" it hte end ", "ok abandon the about it the end "},
        {"Im", "ok abandon the about it the end I'm"},
    };
    for (const TRound& round : rounds) {
        typist.TypeHeld(QLatin1String(round.typed), 40ms);
        ASSERT_TRUE(target.WaitForText(QLatin1String(round.shown), 10s))
            << round.typed << ": " << target.Text().toStdString() << program.Output.constData();
    }
}

// A TextExpander file as most hold their snippets: unlabelled, one a 12-hour
// time. Kept as a phrase file, the time expands in full in another program,
// and once the file is saved back (a phrase captured into it) the snippets
// without a label still have none and the time keeps its codes.
TEST(Import, TextExpanderTimeExpandsWholeAndEmptyLabelsStayEmpty)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    vdkstorage::RegisterFileClasses();
    TProgramHome home(QStringLiteral(VDK_PROGRAM));
    const QString path = home.File(QStringLiteral("phrases/snippets.textexpander"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray snippets =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n<key>groupsTE2</key><array><dict><key>name</key><string>Mine</string>"
        "<key>uuidString</key><string>G-1</string><key>snippetUUIDs</key><array>";
    QByteArray entries;
    for (int i = 0; i < 40; ++i) {
        const QByteArray n = QByteArray::number(i);
        snippets += "<string>S-" + n + "</string>";
        entries += "<dict><key>uuidString</key><string>S-" + n + "</string><key>label</key><string></string>"
                   "<key>plainText</key><string>"
                   + (i == 7 ? QByteArray("at %I:%M %p") : "snippet number " + n)
                   + "</string><key>abbreviation</key><string>" + (i == 7 ? QByteArray("xtm") : "xs" + n)
                   + "</string></dict>";
    }
    snippets += "</array></dict></array>\n<key>snippetsTE2</key><array>" + entries + "</array>\n</dict>\n</plist>\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(snippets);
    }
    ASSERT_TRUE(vdktest::writeProgramConfig(
        home.DataFolder(),
        "<Expert><TakeClbFrom>1</TakeClbFrom><ClipboardBackup>1</ClipboardBackup></Expert>"
        "<Edit><LastNewPhraseFocus>1</LastNewPhraseFocus></Edit>",
        path));
    TRunningProgram program(home);
    ASSERT_TRUE(program.Ready()) << program.Output.constData();

    TTargetApp target(display);
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TTypist typist(display);
    typist.TypeHeld(QStringLiteral("ok "), 40ms);
    ASSERT_TRUE(target.WaitForText(QStringLiteral("ok "), 10s)) << target.Text().toStdString();
    // The time, then another snippet as the typing goes on.
    typist.TypeHeld(QStringLiteral("xtm xs3 "), 40ms);
    ASSERT_TRUE(X11WaitFor([&] { return target.Text().contains(QLatin1String("snippet number 3")); }, 10s))
        << target.Text().toStdString();
    const QString shown = target.Text();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^ok at (0?[1-9]|1[0-2]):[0-5][0-9] (AM|PM) snippet number 3 $"))
                    .match(shown)
                    .hasMatch())
        << shown.toStdString();

    // A phrase captured from the target's selection joins the file, which is saved back.
    typist.Press(quint8('A'), {vdk::VK_CONTROL});
    typist.Press(vdk::VK_DELETE);
    ASSERT_TRUE(target.WaitForText(QString()));
    typist.TypeHeld(QStringLiteral("Kind regards"), 30ms);
    ASSERT_TRUE(target.WaitForText(QStringLiteral("Kind regards")));
    typist.Press(quint8('A'), {vdk::VK_CONTROL});
    typist.Press(quint8('C'), {vdk::VK_CONTROL, vdk::VK_MENU}, 60ms);
    const qint64 pid = program.Process.processId();
    quint64 dialog = 0;
    ASSERT_TRUE(X11WaitFor(
        [&] { return (dialog = vdktest::ShownWindowTitled(display, pid, QStringLiteral("Input phrase description"))) != 0; },
        20s))
        << program.Output.constData();
    ASSERT_TRUE(X11WaitFor([&] { return vdktest::HasInputFocus(display, dialog); }, 10s));
    typist.TypeHeld(QStringLiteral("zca"), 30ms);
    typist.Press(vdk::VK_RETURN, {}, 60ms);
    ASSERT_TRUE(X11WaitFor([&] { return vdktest::ShownWindowTitled(display, pid, QStringLiteral("Input phrase description")) == 0; }, 10s));
    ASSERT_TRUE(program.Stop()) << program.Output.constData();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains("Kind regards")) << "the file was saved back";
    // Every snippet read without a label has none after the save.
    static const QRegularExpression label(QStringLiteral("<key>label</key>\\s*<string>([^<]*)</string>"));
    int empty = 0;
    for (auto it = label.globalMatch(QString::fromUtf8(saved)); it.hasNext();)
        empty += it.next().captured(1).isEmpty() ? 1 : 0;
    EXPECT_EQ(empty, 40) << saved.toStdString();
    EXPECT_TRUE(saved.contains("<string>at %I:%M %p</string>")) << saved.toStdString();
}

} // namespace
