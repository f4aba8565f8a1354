// The link with the real hook on an X server of the test's own: messages cross
// from the hook thread to the main thread, and a held-back Enter is given back.
#include "X11Harness.h"
#include "core/VirtualKeys.h"
#include "expansion/KeyboardHookLink.h"
#include "expansion/fake/FakeHookLink.h"
#include "hook/X11KeyboardHook.h"
#include "platform/SyntheticInput.h"
#include "platform/x11/X11InputSink.h"

#include <gtest/gtest.h>

using namespace vdk;
using namespace vdktest;

TEST(HookLinkX11, TypedCharactersArriveAndASkippedEnterIsGivenBackOnce)
{
    TXServer server(false);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    qputenv("VDK_DISPLAY", server.Display());
    TTargetApp target(server.Display());
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TX11InputSink sink(server.Display());
    SetInputSink(&sink);
    TTypist user(server.Display());

    TX11KeyboardHook hook;
    TFakeHookLinkPipeline pipeline;
    TFakeHookLinkHost host;
    TKeyboardHookLink link(&hook, pipeline, host);
    const auto chars = [&] {
        QString typed;
        for (const QString& c : pipeline.Chars)
            typed += QChar(c.section(u'/', 0, 0).toUShort());
        return typed;
    };
    link.SetBlockEnter(true);
    link.InstallKeyboardHook();
    ASSERT_NE(link.HookThreadId, 0u);
    ASSERT_TRUE(X11WaitFor([&] { return host.ReadyCount == 1; })) << "no ready message";

    user.Type(QStringLiteral("ab"));
    EXPECT_TRUE(X11WaitFor([&] { return chars() == QStringLiteral("ab"); })) << chars().toStdString();

    host.OwnWindowActive = true; // skipped: the Enter goes back to the target, once
    user.Type(QStringLiteral("\n"));
    EXPECT_TRUE(target.WaitForText(QStringLiteral("ab\n"))) << target.Text().toStdString();
    user.Type(QStringLiteral("c"));
    EXPECT_TRUE(target.WaitForText(QStringLiteral("ab\nc"))) << target.Text().toStdString();
    EXPECT_EQ(chars(), QStringLiteral("ab"));

    link.UninstallKeyboardHook();
    EXPECT_TRUE(hook.WaitFinished(3000));
    SetInputSink(nullptr);
}
