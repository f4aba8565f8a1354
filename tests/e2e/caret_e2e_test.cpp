// The popup at the text cursor of a program that tells its caret through the
// desktop's accessibility bus, with the mouse pointer far away: the popup
// opens at the caret, not at the pointer.
#include "X11Harness.h"

#include "data/VdkFolder.h"
#include "data/VdkPhrase.h"
#include "core/VirtualKeys.h"
#include "platform/x11/X11InputSink.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkFile.h"
#include "storage/VdkMainFile.h"

#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace std::chrono_literals;
using namespace vdktest;

namespace {

// Ctrl+Alt+F opens the folder's menu.
constexpr TExShortcut kFolderHotkey = 0x0C00 | 'F';

TVdkPhrase* AddPhrase(TCustomVdkFolder* parent, const QString& text, const QString& autotext)
{
    auto* p = static_cast<TVdkPhrase*>(parent->InsertNew(parent->LastChild(), vdkdt::Phrase, text, QString(), true));
    p->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
    if (!autotext.isEmpty())
        p->SetAutotext(autotext);
    return p;
}

// Two phrases of one abbreviation, a phrase that asks before it goes in, and a
// folder with a hotkey: every kind of popup at the caret.
bool WritePhrases(const QString& path)
{
    TVdkMainFile writer(vdkdata::TUserIdentity{QStringLiteral("ann"), {}, {}});
    auto* file = vdk::FileAt(writer.Add(vdkdt::File, QStringLiteral("Caret"), QString(), true));
    file->SetLocation(path, vdkft::Local, true);
    TCustomVdkFolder* root = file->RootFolder();
    for (const char* text : {"First choice", "Second choice"})
        AddPhrase(root, QString::fromLatin1(text), QStringLiteral("zdup"));
    AddPhrase(root, QStringLiteral("Confirmed text"), QStringLiteral("cnf"))->SetAutoPaste(false);
    auto* folder = static_cast<TVdkFolder*>(
        root->InsertNew(root->LastChild(), vdkdt::Folder, QStringLiteral("Signatures"), QString(), true));
    folder->SetHotkey(kFolderHotkey);
    AddPhrase(folder, QStringLiteral("Kind regards"), QString());
    AddPhrase(folder, QStringLiteral("Cheers"), QString());
    return file->AcceptChanges(false, true);
}

// While it lives, the X root window names no accessibility bus (AT_SPI_BUS), as on
// a desktop where only the user's own login has named one. The programs of earlier
// tests on this display start D-Bus sessions of their own, whose accessibility
// launchers name their buses there and outlive those tests: the program and the
// editor of this test's session would then not meet on one bus. Put back afterwards.
class TNoForeignAccessibilityBus {
public:
    explicit TNoForeignAccessibilityBus(const QByteArray& display)
        : fDisplay(XOpenDisplay(display.constData()))
    {
        if (!fDisplay)
            return;
        fAtom = XInternAtom(fDisplay, "AT_SPI_BUS", False);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(fDisplay, DefaultRootWindow(fDisplay), fAtom, 0, 4096, False, XA_STRING, &type, &format,
                               &items, &after, &data) == Success
            && data && format == 8) {
            fBefore = QByteArray(reinterpret_cast<const char*>(data), int(items));
            fHadOne = true;
        }
        if (data)
            XFree(data);
        XDeleteProperty(fDisplay, DefaultRootWindow(fDisplay), fAtom);
        XSync(fDisplay, False);
    }
    ~TNoForeignAccessibilityBus()
    {
        if (!fDisplay)
            return;
        if (fHadOne)
            XChangeProperty(fDisplay, DefaultRootWindow(fDisplay), fAtom, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(fBefore.constData()), int(fBefore.size()));
        XCloseDisplay(fDisplay);
    }
    TNoForeignAccessibilityBus(const TNoForeignAccessibilityBus&) = delete;
    TNoForeignAccessibilityBus& operator=(const TNoForeignAccessibilityBus&) = delete;

private:
    Display* fDisplay = nullptr;
    Atom fAtom = 0;
    QByteArray fBefore;
    bool fHadOne = false;
};

// The program started on a session bus of its own with the given settings,
// the desktop's accessibility switched on by it, and the target editor, a Qt
// program as users start it (accessible once a listener switches the desktop's
// accessibility on), started after that and in front.
class TAccessibleDesktop {
public:
    explicit TAccessibleDesktop(const QByteArray& display)
        : fDisplay(display), fOwnDisplay(display) {}
    ~TAccessibleDesktop()
    {
        fTarget.reset();
        Program.terminate();
        if (!Program.waitForFinished(20000))
            Program.kill();
    }
    // An empty text when everything runs; what failed otherwise.
    QString Start(const QByteArray& config)
    {
        if (fBus.Address.isEmpty())
            return QStringLiteral("no D-Bus session could be started");
        // The editor started later takes these from this process, the program from its home.
        qputenv("DBUS_SESSION_BUS_ADDRESS", fBus.Address);
        qputenv("QT_ACCESSIBILITY", "1");
        qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        fHome.Env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(fBus.Address));
        fHome.Env.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
        fHome.Env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
        vdkstorage::RegisterFileClasses();
        const QString phrases = fHome.File(QStringLiteral("phrases/caret.vkp"));
        QDir().mkpath(fHome.File(QStringLiteral("phrases")));
        if (!WritePhrases(phrases) || !writeProgramConfig(fHome.DataFolder(), config, phrases))
            return QStringLiteral("no phrase file or settings");
        fHome.Start(Program, {}, &Output);
        if (!Program.waitForStarted()
            || !X11WaitFor([&] { return Output.contains("hook ready") && Output.contains("started"); }, 30s))
            return QStringLiteral("the program did not start");
        // The program switches the desktop's accessibility on shortly after its start.
        QDBusConnection session =
            QDBusConnection::connectToBus(QString::fromLatin1(fBus.Address), QStringLiteral("caret-test"));
        const auto accessibilityOn = [&] {
            QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("Get"));
            get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
            const QDBusMessage reply = session.call(get, QDBus::Block, 1000);
            return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                && qvariant_cast<QDBusVariant>(reply.arguments().at(0)).variant().toBool();
        };
        const bool switched = X11WaitFor(accessibilityOn, 15s);
        QDBusConnection::disconnectFromBus(QStringLiteral("caret-test"));
        if (!switched)
            return QStringLiteral("the desktop's accessibility was never switched on");
        fTarget = std::make_unique<TTargetApp>(fDisplay);
        if (!fTarget->Start())
            return fTarget->Error();
        return {};
    }
    TTargetApp& Target() { return *fTarget; }
    // Opens a popup with open(), waits for its window and closes it with Escape;
    // the window's place, or a null rectangle when none came.
    QRect PopupOpenedBy(const std::function<void()>& open, TTypist& user)
    {
        const qsizetype shown = Output.count("popup shown");
        // The program shows other windows of its own meanwhile (the notice that
        // the desktop has no tray stays for seconds): the popup is the one that came.
        const QList<QRect> before = ShownWindowsOf(fDisplay, Program.processId());
        open();
        if (!X11WaitFor([&] { return Output.count("popup shown") > shown; }, 5s))
            return {};
        QRect popup;
        X11WaitFor([&] {
            const QList<QRect> windows = ShownWindowsOf(fDisplay, Program.processId());
            const auto came = std::find_if(windows.cbegin(), windows.cend(),
                                           [&](const QRect& w) { return !before.contains(w); });
            popup = came == windows.cend() ? QRect() : *came;
            return !popup.isNull();
        }, 5s);
        user.Press(vdk::VK_ESCAPE);
        X11WaitFor([&] { return Output.count("popup hidden") >= Output.count("popup shown"); }, 5s);
        return popup;
    }
    QProcess Program;
    QByteArray Output;

private:
    QByteArray fDisplay;
    TSessionBus fBus;
    TNoForeignAccessibilityBus fOwnDisplay;
    TProgramHome fHome{QStringLiteral(VDK_PROGRAM)};
    std::unique_ptr<TTargetApp> fTarget;
};

} // namespace

TEST(CaretE2E, ThePopupOpensAtTheCaretAnAccessibleProgramReports)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    TAccessibleDesktop desktop(display);
    const QString failed = desktop.Start("");
    if (failed == QLatin1String("no D-Bus session could be started"))
        GTEST_SKIP() << failed.toStdString();
    ASSERT_TRUE(failed.isEmpty()) << failed.toStdString() << "\n" << desktop.Output.constData();
    TTargetApp& target = desktop.Target();
    TTypist user(display);
    // The pointer stays in a far corner: a popup there would be at the mouse.
    user.Sink().MoveMouse(1200, 900, false);
    user.Sink().Flush();

    user.TypeHeld(QStringLiteral("some words "), 30ms);
    ASSERT_TRUE(target.WaitForText(QStringLiteral("some words "))) << target.Text().toStdString();
    // The accessibility side comes up a little after the start.
    QRect popup;
    QPoint caret;
    const bool atCaret = X11WaitFor(
        [&] {
            popup = desktop.PopupOpenedBy([&] { user.TypeHeld(QStringLiteral("zdup "), 30ms); }, user);
            if (!target.CaretPos(caret) || popup.isNull())
                return false;
            return std::hypot(popup.left() - caret.x(), popup.top() - caret.y()) <= 40.0;
        },
        30s);
    EXPECT_TRUE(atCaret) << "popup at " << popup.left() << "," << popup.top() << ", caret at " << caret.x() << ","
                         << caret.y() << "\n"
                         << desktop.Output.constData();
}

// Every kind of popup opens on the caret's own line of a text of seven lines,
// whether the program follows the accessibility events or only asks: an
// editor that puts each paragraph at the first one's height for accessibility
// must not pull the popup over the lines above. Typing on past a popup that
// asks closes it there as anywhere.
TEST(CaretE2E, EveryPopupOpensOnTheCaretsLine)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    const struct {
        const char* name;
        QByteArray config;
    } settings[] = {
        {"accessibility option off", "<General><PopupShortcutType>0</PopupShortcutType></General>"},
        {"accessibility option on",
         "<General><PopupShortcutType>0</PopupShortcutType></General><Expert><DoACC>1</DoACC></Expert>"},
    };
    const struct {
        const char* name;
        std::function<void(TTypist&)> open;
    } kinds[] = {
        {"two phrases of an abbreviation", [](TTypist& user) { user.TypeHeld(QStringLiteral("zdup "), 40ms); }},
        {"a phrase that asks first", [](TTypist& user) { user.TypeHeld(QStringLiteral("cnf "), 60ms); }},
        {"a folder's hotkey", [](TTypist& user) { user.Press(quint8('F'), {vdk::VK_CONTROL, vdk::VK_MENU}, 60ms); }},
    };
    for (const auto& setting : settings) {
        SCOPED_TRACE(setting.name);
        TAccessibleDesktop desktop(display);
        const QString failed = desktop.Start(setting.config);
        if (failed == QLatin1String("no D-Bus session could be started"))
            GTEST_SKIP() << failed.toStdString();
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString() << "\n" << desktop.Output.constData();
        TTargetApp& target = desktop.Target();
        TTypist user(display);
        user.Sink().MoveMouse(1200, 900, false);
        user.Sink().Flush();
        const QStringList seven = {QStringLiteral("one"),  QStringLiteral("two"), QStringLiteral("three"),
                                   QStringLiteral("four"), QStringLiteral("five"), QStringLiteral("six"),
                                   QStringLiteral("seven")};
        // Seven lines, the caret behind a blank at the end of one of them.
        const auto startOnLine = [&](int line) {
            user.Press(quint8('A'), {vdk::VK_CONTROL});
            user.Press(vdk::VK_DELETE);
            if (!target.WaitForText(QString()))
                return false;
            user.TypeHeld(seven.join(QLatin1Char('\n')), 15ms, 10ms);
            if (!target.WaitForText(seven.join(QLatin1Char('\n'))))
                return false;
            user.Press(vdk::VK_HOME, {vdk::VK_CONTROL});
            for (int down = 1; down < line; ++down)
                user.Press(vdk::VK_DOWN);
            user.Press(vdk::VK_END);
            user.TypeHeld(QStringLiteral(" "), 30ms);
            return true;
        };
        // The accessibility side comes up a little after the start: the first
        // popup may take a few tries.
        auto patience = 20s;
        for (int line : {1, 4, 7}) {
            for (const auto& kind : kinds) {
                SCOPED_TRACE(std::string(kind.name) + " on line " + std::to_string(line));
                ASSERT_TRUE(startOnLine(line)) << target.Text().toStdString();
                // The caret's place is read once the popup opened at it.
                QRect popup;
                QPoint caret;
                const bool onLine = X11WaitFor(
                    [&] {
                        popup = desktop.PopupOpenedBy([&] { kind.open(user); }, user);
                        if (!target.CaretPos(caret) || popup.isNull())
                            return false;
                        // Just below the caret's line: the editor stands at the
                        // top of the screen, with room below every line.
                        const int below = popup.top() - caret.y();
                        return std::abs(popup.left() - caret.x()) <= 40 && below >= 0 && below <= 40;
                    },
                    patience);
                if (onLine)
                    patience = 3s;
                EXPECT_TRUE(onLine) << "popup at " << popup.left() << "," << popup.top() << " to "
                                    << popup.bottom() << ", caret at " << caret.x() << "," << caret.y() << "\n"
                                    << desktop.Output.right(3000).constData();
            }
            // Typed on past the limit there, a phrase that asks closes its popup,
            // every character stays on the line and the execute key is the editor's.
            SCOPED_TRACE("typing on at a phrase that asks, on line " + std::to_string(line));
            ASSERT_TRUE(startOnLine(line)) << target.Text().toStdString();
            const qsizetype shown = desktop.Output.count("popup shown");
            user.TypeHeld(QStringLiteral("cnf "), 60ms);
            ASSERT_TRUE(X11WaitFor([&] { return desktop.Output.count("popup shown") > shown; }, 5s));
            user.TypeHeld(QStringLiteral("wxyz"), 60ms);
            QStringList typed = seven;
            typed[line - 1] += QStringLiteral(" cnf wxyz");
            EXPECT_TRUE(target.WaitForText(typed.join(QLatin1Char('\n')), 5s)) << target.Text().toStdString();
            EXPECT_TRUE(X11WaitFor([&] {
                return desktop.Output.count("popup hidden") >= desktop.Output.count("popup shown");
            }, 5s)) << "still asking";
            user.Press(vdk::VK_TAB, {}, 60ms);
            typed[line - 1] += QLatin1Char('\t');
            EXPECT_TRUE(target.WaitForText(typed.join(QLatin1Char('\n')), 5s)) << target.Text().toStdString();
        }
    }
}
