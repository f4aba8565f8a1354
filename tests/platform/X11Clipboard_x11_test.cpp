// The program's own clipboard owner on a real X server, read by xclip, which
// knows nothing of Qt; the main thread does not run its event loop while xclip
// reads, as during an insertion.
#include "platform/x11/X11Clipboard.h"

#include "TestSupport.h"
#include "X11Harness.h"

#include "core/VirtualKeys.h"
#include "platform/OwnInput.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <xcb/xcb.h>
#include <cstdlib>

using namespace vdk;
using namespace std::chrono_literals;

namespace {

// xclip's output for one target, or "(failed)"; pump runs our event loop meanwhile.
QByteArray xclip(const QString& target, bool pump = false)
{
    QProcess p;
    p.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-o", "-t", target});
    const bool ended = pump ? vdktest::waitFor([&] { return p.state() == QProcess::NotRunning; }, 10s)
                            : p.waitForFinished(10000);
    if (!ended || p.exitCode() != 0)
        return "(failed)";
    return p.readAllStandardOutput();
}

// Another program copying: xclip keeps the clipboard until someone else takes it.
void foreignCopy(const QByteArray& text)
{
    QProcess p;
    p.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-i", "-t", "UTF8_STRING"});
    p.write(text);
    p.closeWriteChannel();
    p.waitForFinished(10000);
}

xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, quint16(strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

// A requestor asking for several targets at once through MULTIPLE, as some
// clipboard managers do: each target's property, empty when it was refused.
QList<QByteArray> fetchMultiple(const QList<const char*>& targets)
{
    xcb_connection_t* c = xcb_connect(qgetenv("DISPLAY").constData(), nullptr);
    const xcb_window_t win = xcb_generate_id(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_create_window(c, 0, win, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, 0, 0, nullptr);
    QList<xcb_atom_t> pairs;
    for (int i = 0; i < targets.size(); ++i)
        pairs << intern(c, targets[i]) << intern(c, qPrintable(QStringLiteral("VDK_TEST_P%1").arg(i)));
    const xcb_atom_t pairsProperty = intern(c, "VDK_TEST_PAIRS");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, pairsProperty, intern(c, "ATOM_PAIR"), 32,
                        quint32(pairs.size()), pairs.constData());
    xcb_convert_selection(c, win, intern(c, "CLIPBOARD"), intern(c, "MULTIPLE"), pairsProperty, XCB_CURRENT_TIME);
    xcb_flush(c);
    QList<QByteArray> values;
    while (xcb_generic_event_t* ev = xcb_wait_for_event(c)) {
        const bool notified = (ev->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
        std::free(ev);
        if (!notified)
            continue;
        for (int i = 0; i < targets.size(); ++i) {
            xcb_get_property_reply_t* r = xcb_get_property_reply(
                c, xcb_get_property(c, 0, win, pairs[2 * i + 1], XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16), nullptr);
            values << (r ? QByteArray(static_cast<const char*>(xcb_get_property_value(r)),
                                      xcb_get_property_value_length(r))
                         : QByteArray());
            std::free(r);
        }
        break;
    }
    xcb_disconnect(c);
    return values;
}

class X11ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs Qt on an X server (VDK_TEST_DISPLAY)";
        ASSERT_FALSE(QStandardPaths::findExecutable("xclip").isEmpty()) << "xclip missing: run scripts/install-deps";
        ASSERT_TRUE(fClipboard.OwnOwner());
    }
    TX11Clipboard fClipboard;
};

TEST_F(X11ClipboardTest, ServesTextFormsWithoutTheEventLoop)
{
    const QByteArray html = "<b>Grüße</b>";
    ASSERT_NE(fClipboard.Write({{"text/plain", "Grüße ✓"}, {"text/html", html}}), 0u);
    struct Row {
        const char* target;
        QByteArray expected;
    };
    const Row rows[] = {
        {"UTF8_STRING", "Grüße ✓"},
        {"text/plain;charset=utf-8", "Grüße ✓"},
        {"STRING", "Gr\xfc\xdf" "e ?"},
        {"TEXT", "Grüße ✓"},
        {"text/plain", "Grüße ✓"},
        {"text/html", html},
        {"MULTIPLE", "(failed)"},
        {"image/png", "(failed)"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(xclip(r.target), r.expected) << r.target;

    EXPECT_NE(xclip("TIMESTAMP"), "(failed)");

    // Only what a requestor needs is offered, each name may cost it a lookup;
    // and TARGETS, as the convention asks.
    QStringList offered = QString::fromUtf8(xclip("TARGETS")).split(u'\n', Qt::SkipEmptyParts);
    offered.sort();
    EXPECT_EQ(offered, QStringList({"STRING", "TARGETS", "UTF8_STRING", "text/html"}));
}

TEST_F(X11ClipboardTest, ServesSeveralTargetsAtOnce)
{
    ASSERT_NE(fClipboard.Write({{"text/plain", "Grüße"}, {"text/html", "<i>x</i>"}}), 0u);
    const QList<QByteArray> values = fetchMultiple({"UTF8_STRING", "image/png", "text/html"});
    EXPECT_EQ(values, QList<QByteArray>({"Grüße", "", "<i>x</i>"}));
}

TEST_F(X11ClipboardTest, MarkersFollowFetchesAndOwnership)
{
    const quint64 marker = fClipboard.Write({{"text/plain", "phrase"}});
    ASSERT_NE(marker, 0u);
    EXPECT_TRUE(fClipboard.Holds(marker));
    EXPECT_EQ(fClipboard.Formats(), QStringList{"text/plain"});
    EXPECT_EQ(fClipboard.Data("text/plain"), "phrase");

    // Asking what there is does not fetch it.
    xclip("TARGETS");
    EXPECT_FALSE(fClipboard.Fetched(marker));
    EXPECT_EQ(xclip("UTF8_STRING"), "phrase");
    EXPECT_TRUE(fClipboard.Fetched(marker));

    // A newer write starts unfetched; the old marker holds nothing any more.
    const quint64 next = fClipboard.Write({{"text/plain", "next"}});
    EXPECT_FALSE(fClipboard.Holds(marker));
    EXPECT_FALSE(fClipboard.Fetched(next));

    foreignCopy("copied elsewhere");
    ASSERT_TRUE(vdktest::waitFor([&] { return !fClipboard.Holds(next); }, 10s));
    ASSERT_TRUE(vdktest::waitFor([&] { return fClipboard.Data("text/plain") == "copied elsewhere"; }, 10s));
}

// The key grabs lifted for paste keys come back once the target has the
// content: asking what there is does not count as having it.
TEST_F(X11ClipboardTest, AFetchOfTheContentEndsTheHoldOfTheGrabs)
{
    const std::chrono::steady_clock::time_point none{};
    ASSERT_NE(fClipboard.Write({{"text/plain", "phrase"}}), 0u);
    TOwnInput::Instance().HoldForFetch(20s);
    EXPECT_NE(xclip("TARGETS"), "(failed)");
    EXPECT_NE(TOwnInput::Instance().HeldUntil(), none);
    EXPECT_EQ(xclip("UTF8_STRING"), "phrase");
    EXPECT_TRUE(vdktest::waitFor([&] { return TOwnInput::Instance().HeldUntil() == none; }, 10s));
}

// The paste keys leave on another connection right after a write, and the
// server keeps no order between connections: when Write returns, the server
// must already take us for the owner, or the target asks the old one.
TEST_F(X11ClipboardTest, TheServerKnowsTheNewOwnerWhenAWriteReturns)
{
    xcb_connection_t* c = xcb_connect(qgetenv("DISPLAY").constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const xcb_window_t other = xcb_generate_id(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_create_window(c, 0, other, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, 0, 0, nullptr);
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    const auto owner = [&] {
        xcb_get_selection_owner_reply_t* r = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
        const xcb_window_t w = r ? r->owner : xcb_window_t(XCB_NONE);
        std::free(r);
        return w;
    };
    int oldOwner = 0;
    for (int round = 0; round < 500; ++round) {
        // Another program copies; then the phrase is written and the "paste keys" go out here.
        xcb_set_selection_owner(c, other, clipboard, XCB_CURRENT_TIME);
        ASSERT_EQ(owner(), other);
        ASSERT_NE(fClipboard.Write({{"text/plain", "phrase"}}), 0u);
        if (owner() == other)
            ++oldOwner;
    }
    EXPECT_EQ(oldOwner, 0);
    xcb_disconnect(c);
}

// Another program's copy is read when the change is heard; saving it for a
// paste then asks that program nothing. A copy past the limit is read when needed.
TEST_F(X11ClipboardTest, AnotherProgramsCopyIsReadAhead)
{
    TX11Clipboard other; // another program's clipboard owner, which counts what it is asked
    ASSERT_TRUE(other.OwnOwner());
    struct Row {
        const char* name;
        TClipboardContent copy;
        bool readAhead;
    };
    const Row rows[] = {
        {"text and html", {{"text/plain", "copied ✓"}, {"text/html", "<b>copied</b>"}}, true},
        {"past the limit", {{"text/plain", QByteArray(TX11Clipboard::kReadAheadLimit + 1, 'x')}}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const quint64 marker = other.Write(r.copy);
        ASSERT_NE(marker, 0u);
        ASSERT_TRUE(vdktest::waitFor([&] { return other.Requests(marker) > 0 && fClipboard.ReadAheadDone(); }, 10s));
        const quint64 asked = other.Requests(marker);
        EXPECT_EQ(fClipboard.ReadAll(), r.copy);
        EXPECT_EQ(other.Requests(marker) == asked, r.readAhead) << "asked " << asked << ", then " << other.Requests(marker);
    }
}

TEST_F(X11ClipboardTest, EmptyWriteClears)
{
    ASSERT_NE(fClipboard.Write({{"text/plain", "phrase"}}), 0u);
    ASSERT_NE(fClipboard.Write({}), 0u);
    EXPECT_EQ(xclip("UTF8_STRING"), "(failed)");
    EXPECT_TRUE(fClipboard.Formats().isEmpty());
}

TEST_F(X11ClipboardTest, ContentTooLargeForOneRequestGoesThroughQt)
{
    // Past what one request can carry even with big requests (16 MiB).
    const QByteArray big(17 << 20, 'x');
    const quint64 marker = fClipboard.Write({{"text/plain", big}});
    ASSERT_NE(marker, 0u);
    EXPECT_TRUE(fClipboard.Holds(marker));
    EXPECT_EQ(xclip("UTF8_STRING", true).size(), big.size());
    EXPECT_TRUE(fClipboard.Fetched(marker));
}

// What a paste target's toolkit makes of the served targets: the harness's
// editor, in a process of its own, pastes with Ctrl+V.
TEST_F(X11ClipboardTest, PhrasesPasteExactlyIntoAnEditor)
{
    const QByteArray display = qgetenv("DISPLAY");
    QString longLine;
    while (longLine.size() < 5000)
        longLine += QStringLiteral("Grüße aus Köln ✓ ");
    struct Row {
        const char* name;
        vdktest::TTargetApp::TKind kind;
        TClipboardContent content;
        QString text;
        QStringList bold;
    };
    const Row rows[] = {
        {"plain", vdktest::TTargetApp::TKind::Plain, {{"text/plain", "Grüße ✓ 😀\nzweite Zeile"}},
         QStringLiteral("Grüße ✓ 😀\nzweite Zeile"), {}},
        {"long plain", vdktest::TTargetApp::TKind::Plain, {{"text/plain", longLine.toUtf8()}}, longLine, {}},
        {"rich", vdktest::TTargetApp::TKind::Rich,
         {{"text/rtf", "{\\rtf1 Gr\\'fc\\'dfe {\\b fett}}"},
          {"text/html", "<html><body><!--StartFragment-->Grüße <b>fett</b><!--EndFragment--></body></html>"},
          {"text/plain", "Grüße fett"}},
         QStringLiteral("Grüße fett"), {QStringLiteral("fett")}},
    };
    vdktest::TTypist typist(display);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        vdktest::TTargetApp target(display, r.kind);
        ASSERT_TRUE(target.Start()) << target.Error().toStdString();
        const quint64 marker = fClipboard.Write(r.content);
        ASSERT_NE(marker, 0u);
        typist.Press(quint8('V'), {VK_CONTROL});
        EXPECT_TRUE(target.WaitForText(r.text)) << target.Text().toStdString();
        EXPECT_EQ(target.BoldRuns(), r.bold);
        EXPECT_TRUE(fClipboard.Fetched(marker));
    }
}

TEST(X11ClipboardLifetime, ContentOutlivesTheOwner)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs Qt on an X server (VDK_TEST_DISPLAY)";
    {
        TX11Clipboard clipboard;
        ASSERT_NE(clipboard.Write({{"text/plain", "still wanted"}}), 0u);
        // Served by the own owner while Qt hears nothing: Qt's idea of the
        // time stays behind the take.
        ASSERT_EQ(xclip("UTF8_STRING"), "still wanted");
    }
    EXPECT_EQ(xclip("UTF8_STRING", true), "still wanted");
}

} // namespace
