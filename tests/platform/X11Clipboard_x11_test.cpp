// The program's own clipboard owner on a real X server, read by xclip, which
// knows nothing of Qt; the main thread does not run its event loop while xclip
// reads, as during an insertion.
#include "platform/x11/X11Clipboard.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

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

    // Only what a requestor needs is offered: each name may cost it a lookup.
    QStringList offered = QString::fromUtf8(xclip("TARGETS")).split(u'\n', Qt::SkipEmptyParts);
    offered.sort();
    EXPECT_EQ(offered, QStringList({"STRING", "TARGETS", "TIMESTAMP", "UTF8_STRING", "text/html",
                                    "text/plain;charset=utf-8"}));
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
