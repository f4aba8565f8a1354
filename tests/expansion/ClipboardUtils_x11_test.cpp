// Saving and restoring the user's clipboard on a real X server: the user's
// content comes from another X client, and every format is read back by xclip,
// which knows nothing of Qt. Both clipboards the program uses: Qt's, and the
// one whose own owner serves what the program writes.
#include "expansion/ClipboardUtils.h"
#include "platform/QtClipboard.h"
#include "platform/fake/FakeDocumentConverter.h"
#include "platform/x11/X11Clipboard.h"

#include "DocumentFiles.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <atomic>
#include <poll.h>
#include <thread>

using namespace vdk;
using namespace std::chrono_literals;

namespace {

// Another program owning the CLIPBOARD selection with several targets, served
// from a thread on a connection of its own.
class TForeignOwner {
public:
    using Targets = QList<QPair<QByteArray, QByteArray>>; // target name, data

    explicit TForeignOwner(Targets targets) : fTargets(std::move(targets)) {}
    ~TForeignOwner()
    {
        fStop = true;
        if (fThread.joinable())
            fThread.join();
    }

    bool Own()
    {
        fThread = std::thread([this] { run(); });
        while (fState == 0)
            std::this_thread::yield();
        return fState == 1;
    }
    bool Lost() const { return fLost; }

private:
    void run()
    {
        std::atomic<int>& state = fState; // 1 owning, 2 failed
        Display* dpy = XOpenDisplay(nullptr);
        if (!dpy) {
            state = 2;
            return;
        }
        const Window win = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
        const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
        const Atom targetsAtom = XInternAtom(dpy, "TARGETS", False);
        // The X server stamps in milliseconds and Qt drops a change of owner
        // stamped in the very millisecond it took the selection itself, which a
        // real user copying never hits: take it in a later millisecond.
        const Time start = serverTime(dpy, win);
        Time now = start;
        while (now <= start)
            now = serverTime(dpy, win);
        XSetSelectionOwner(dpy, clipboard, win, now);
        state = XGetSelectionOwner(dpy, clipboard) == win ? 1 : 2;
        pollfd pfd{ConnectionNumber(dpy), POLLIN, 0};
        while (!fStop && state == 1) {
            if (!XPending(dpy)) {
                poll(&pfd, 1, 20);
                continue;
            }
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == SelectionClear) {
                fLost = true;
                continue;
            }
            if (ev.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent& req = ev.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = req.requestor;
            reply.selection = req.selection;
            reply.target = req.target;
            reply.time = req.time;
            reply.property = None;
            const Atom property = req.property != None ? req.property : req.target;
            if (req.target == targetsAtom) {
                std::vector<Atom> atoms{targetsAtom};
                for (const auto& t : fTargets)
                    atoms.push_back(XInternAtom(dpy, t.first.constData(), False));
                XChangeProperty(dpy, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
                reply.property = property;
            } else {
                for (const auto& t : fTargets) {
                    if (XInternAtom(dpy, t.first.constData(), False) == req.target) {
                        XChangeProperty(dpy, req.requestor, property, req.target, 8, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(t.second.constData()),
                                        int(t.second.size()));
                        reply.property = property;
                    }
                }
            }
            XSendEvent(dpy, req.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XFlush(dpy);
        }
        XDestroyWindow(dpy, win);
        XCloseDisplay(dpy);
    }

    // The server's current time, read from the notice of an empty property change.
    static Time serverTime(Display* dpy, Window win)
    {
        const Atom probe = XInternAtom(dpy, "VDK_TEST_TIME", False);
        XSelectInput(dpy, win, PropertyChangeMask);
        XChangeProperty(dpy, win, probe, XA_STRING, 8, PropModeAppend, nullptr, 0);
        XEvent ev;
        do
            XWindowEvent(dpy, win, PropertyChangeMask, &ev);
        while (ev.xproperty.atom != probe);
        return ev.xproperty.time;
    }

    Targets fTargets;
    std::thread fThread;
    std::atomic<bool> fStop{false};
    std::atomic<bool> fLost{false};
    std::atomic<int> fState{0};
};

// xclip reading one target, started now and awaited while our events are served
// (we may be the owner it asks).
class TXclip {
public:
    explicit TXclip(const QString& target)
    {
        fProcess.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-o", "-t", target});
    }
    ~TXclip()
    {
        if (fProcess.state() != QProcess::NotRunning) {
            fProcess.kill();
            fProcess.waitForFinished(2000);
        }
    }
    bool Done() const { return fProcess.state() == QProcess::NotRunning; }
    // The bytes written, or nothing when it failed or did not end in time.
    std::optional<QByteArray> Result()
    {
        if (!vdktest::waitFor([this] { return Done(); }, 10s) || fProcess.exitCode() != 0)
            return std::nullopt;
        return fProcess.readAllStandardOutput();
    }

private:
    QProcess fProcess;
};

QByteArray png(Qt::GlobalColor color)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

template <class Clipboard>
class ClipboardX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs Qt on an X server (VDK_TEST_DISPLAY)";
        ASSERT_FALSE(QStandardPaths::findExecutable("xclip").isEmpty()) << "xclip missing: run scripts/install-deps";
        fServices.RestoreDelayMs = 0; // only the paste target's fetch holds the restore back
        fServices.RestoreFetchTimeoutMs = 5000;
    }

    bool waitForForeign(const QString& format)
    {
        return vdktest::waitFor([&] { return fClipboard.Formats().contains(format); }, 10s);
    }

    Clipboard fClipboard;
    TClipboardServices fServices{fClipboard};
};
using Clipboards = ::testing::Types<TQtClipboard, TX11Clipboard>;
TYPED_TEST_SUITE(ClipboardX11, Clipboards);

} // namespace

TYPED_TEST(ClipboardX11, RestoreBringsBackEveryFormatAfterThePasteWasServed)
{
    const QByteArray html = "<meta charset=utf-8><b>user</b> html";
    const QByteArray picture = png(Qt::red);
    const QByteArray custom("\x00\x01\xFEother", 8);
    TForeignOwner user({{"UTF8_STRING", "user text ✓"},
                        {"text/plain;charset=utf-8", "user text ✓"},
                        {"text/html", html},
                        {"image/png", picture},
                        {"application/x-vdk-other", custom}});
    ASSERT_TRUE(user.Own());
    ASSERT_TRUE(this->waitForForeign("application/x-vdk-other"));

    this->fServices.SaveClipboard(true);
    ASSERT_TRUE(this->fServices.HasSavedClipboard());
    ASSERT_TRUE(this->fServices.SetDataToClipboard("phrase text", {}, "<b>phrase</b>"));
    ASSERT_TRUE(vdktest::waitFor([&] { return user.Lost(); }, 10s));

    // The paste target asks for the text while the restore already waits.
    TXclip paste("UTF8_STRING");
    this->fServices.RestoreClipboard(true);
    EXPECT_EQ(paste.Result().value_or("(failed)"), "phrase text");

    struct Row { const char* target; QByteArray expected; };
    const Row rows[] = {
        {"UTF8_STRING", "user text ✓"},
        {"text/html", html},
        {"image/png", picture},
        {"application/x-vdk-other", custom},
    };
    for (const Row& r : rows) {
        TXclip read(r.target);
        EXPECT_EQ(read.Result().value_or("(failed)"), r.expected) << r.target;
    }
    TXclip targets("TARGETS");
    const QByteArray list = targets.Result().value_or("");
    for (const char* t : {"text/html", "image/png", "application/x-vdk-other", "UTF8_STRING"})
        EXPECT_TRUE(list.contains(t)) << t << " missing from " << list.constData();
}

// A word processor's selection as LibreOffice offers it from another X
// client: its document comes back byte for byte from under the office
// suite's own type, beside the selection's text.
TYPED_TEST(ClipboardX11, AWordProcessorsSelectionIsReadAsItsDocument)
{
    const QByteArray odt = vdktest::MakeOdt(QStringLiteral("Kind"), QStringLiteral("regards"));
    const QByteArray type = R"x(application/x-openoffice-embed-source-xml;windows_formatname="Star Embed Source (XML)")x";
    TForeignOwner writer({{"UTF8_STRING", "Kind regards"}, {"text/plain;charset=utf-8", "Kind regards"}, {type, odt}});
    ASSERT_TRUE(writer.Own());
    ASSERT_TRUE(this->waitForForeign(QString::fromLatin1(type))) << qPrintable(this->fClipboard.Formats().join(u' '));
    TFakeDocumentConverter word;
    QString plain, rtf, html, ext;
    QByteArray picture, document;
    this->fServices.GetDataFromClipboard(plain, rtf, html, ext, true, true, &picture, &document);
    EXPECT_EQ(plain, QStringLiteral("Kind regards"));
    EXPECT_EQ(document, odt);
}

TYPED_TEST(ClipboardX11, NewerCopyIsNotOverwritten)
{
    TForeignOwner before({{"UTF8_STRING", "before"}, {"text/html", "<i>before</i>"}});
    ASSERT_TRUE(before.Own());
    ASSERT_TRUE(this->waitForForeign("text/html"));
    this->fServices.SaveClipboard(true);
    ASSERT_TRUE(this->fServices.SetDataToClipboard("phrase text", {}, {}));
    ASSERT_TRUE(vdktest::waitFor([&] { return before.Lost(); }, 10s));

    TForeignOwner newer({{"UTF8_STRING", "copied meanwhile"}, {"image/png", png(Qt::blue)}});
    ASSERT_TRUE(newer.Own());
    ASSERT_TRUE(this->waitForForeign("image/png"));
    this->fServices.RestoreClipboard(true);
    EXPECT_FALSE(newer.Lost());
    TXclip read("UTF8_STRING");
    EXPECT_EQ(read.Result().value_or("(failed)"), "copied meanwhile");
}

// Each paste gives back the clipboard as it was just before it: empty stays
// empty, and what another program copied between two pastes is what the
// second one restores.
TYPED_TEST(ClipboardX11, EachPasteRestoresTheClipboardAsItWasJustBefore)
{
    this->fClipboard.Write({});
    ASSERT_TRUE(vdktest::waitFor([&] { return this->fClipboard.Formats().isEmpty(); }, 10s));
    const auto paste = [&](const QString& text) {
        this->fServices.SaveClipboard(false);
        if (!this->fServices.SetDataToClipboard(text, {}, {}))
            return QByteArray("(not written)");
        TXclip target("UTF8_STRING");
        this->fServices.RestoreClipboard(false);
        return target.Result().value_or("(failed)");
    };
    this->fServices.ClipboardBackup = true;
    EXPECT_EQ(paste("first"), "first");
    {
        TXclip read("UTF8_STRING");
        EXPECT_EQ(read.Result().value_or("(failed)"), "(failed)") << "an empty clipboard came back with content";
    }

    TForeignOwner between({{"UTF8_STRING", "copied between"}, {"application/x-vdk-between", "between"}});
    ASSERT_TRUE(between.Own());
    ASSERT_TRUE(this->waitForForeign("application/x-vdk-between"));
    EXPECT_EQ(paste("second"), "second");
    struct Row { const char* target; QByteArray expected; };
    const Row rows[] = {{"UTF8_STRING", "copied between"}, {"application/x-vdk-between", "between"}};
    for (const Row& r : rows) {
        TXclip read(r.target);
        EXPECT_EQ(read.Result().value_or("(failed)"), r.expected) << r.target;
    }
}
