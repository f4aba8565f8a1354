// The desktop entry that makes "vdk://" links open the program: a path with
// characters the entry format gives a meaning to still names that path, and
// registering writes the entry and makes it the scheme's default.
#include "platform/linux/XdgLinkScheme.h"

#include "platform/fake/FakeShellLauncher.h"

#include "TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vdk;

TEST(XdgLinkScheme, ExecQuotesEveryCharacterTheEntryFormatReads)
{
    const struct {
        const char* path;
        const char* exec;
    } rows[] = {
        {"/opt/vdk/vondraskellin", R"("/opt/vdk/vondraskellin")"},
        {"/home/a b/vondraskellin", R"("/home/a b/vondraskellin")"},
        {"/x/100%/v", R"("/x/100%%/v")"},
        {R"(/x/"q"/v)", R"("/x/\\"q\\"/v")"},
        {"/x/$HOME/`v`", R"("/x/\\$HOME/\\`v\\`")"},
        {R"(/x/a\b)", R"("/x/a\\\\b")"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(QuoteDesktopExec(QString::fromUtf8(row.path)), QString::fromUtf8(row.exec)) << row.path;
}

TEST(XdgLinkScheme, RegisteringWritesTheEntryAndMakesItTheDefault)
{
    vdktest::TempDir dir;
    TFakeShellLauncher launcher;
    TXdgLinkSchemes schemes(dir.path() + QStringLiteral("/applications"));
    ASSERT_TRUE(schemes.Register(QStringLiteral("vdk"), QStringLiteral("/opt/vdk/vondraskellin")));
    QFile entry(dir.path() + QStringLiteral("/applications/vondraskellin-vdk.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    EXPECT_TRUE(text.contains("\nExec=\"/opt/vdk/vondraskellin\" %u\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nMimeType=x-scheme-handler/vdk;\n")) << text.constData();
    ASSERT_FALSE(launcher.Calls.isEmpty());
    EXPECT_EQ(launcher.Calls.last().Program, QStringLiteral("xdg-mime"));
    EXPECT_EQ(launcher.Calls.last().Args, (QStringList{QStringLiteral("default"), QStringLiteral("vondraskellin-vdk.desktop"),
                                                       QStringLiteral("x-scheme-handler/vdk")}));
}
