// Synthesised typing into a real target editor on an X server of the test's own,
// with and without a window manager.
#include "X11Harness.h"
#include "core/VirtualKeys.h"
#include "platform/KeyboardState.h"
#include "platform/OwnInput.h"
#include "platform/SyntheticInput.h"
#include "platform/x11/KeyboardBlocker.h"
#include "platform/x11/X11InputSink.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <thread>

using namespace vdk;
using namespace vdktest;

namespace {

class SyntheticInputX11 : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        fServer = std::make_unique<TXServer>(GetParam());
        ASSERT_TRUE(fServer->Ok()) << fServer->Error().toStdString();
        fTarget = std::make_unique<TTargetApp>(fServer->Display());
        ASSERT_TRUE(fTarget->Start()) << fTarget->Error().toStdString();
        fSink = std::make_unique<TX11InputSink>(fServer->Display());
        ASSERT_TRUE(fSink->IsOpen());
        SetInputSink(fSink.get());
    }
    void TearDown() override
    {
        SetInputSink(nullptr);
        if (fSink)
            fSink->RestoreSpareKeys();
    }

    std::unique_ptr<TXServer> fServer;
    std::unique_ptr<TTargetApp> fTarget;
    std::unique_ptr<TX11InputSink> fSink;
};

const QString kSample = QStringLiteral("Grüße € — é ñ 😀");

} // namespace

TEST_P(SyntheticInputX11, BothTypingModesDeliverTextExactly)
{
    struct Row {
        const char* name;
        std::function<void(const QString&)> type;
    };
    const Row rows[] = {
        {"unicode", [](const QString& t) { TypeTextUnicode(t, 0, false, SyntheticInputMarker); }},
        {"layout", [](const QString& t) { TypeTextInLayout(t, 0, SyntheticInputMarker, false); }},
    };
    QString expected;
    for (const Row& r : rows) {
        r.type(kSample + QStringLiteral("\r\n"));
        expected += kSample + QLatin1Char('\n');
        EXPECT_TRUE(fTarget->WaitForText(expected)) << r.name << ": got " << fTarget->Text().toStdString();
    }
}

TEST_P(SyntheticInputX11, BackspacesRemoveExactlyTheirCount)
{
    TypeTextUnicode(QStringLiteral("abcdéf"), 0, false, SyntheticInputMarker);
    ASSERT_TRUE(fTarget->WaitForText(QStringLiteral("abcdéf"))) << fTarget->Text().toStdString();
    SendBackspaces(3);
    EXPECT_TRUE(fTarget->WaitForText(QStringLiteral("abc"))) << fTarget->Text().toStdString();
}

// While the keyboards are held back, keys a run hands over wait for the next
// run, with which the target gets them at once; should no run follow, they go
// out as soon as the program serves events.
TEST_P(SyntheticInputX11, KeysHandedOverDuringABlockGoWithTheNextRunOrByThemselves)
{
    qputenv("VDK_DISPLAY", fServer->Display());
    TypeTextUnicode(QStringLiteral("abcd"), 0, false, SyntheticInputMarker);
    ASSERT_TRUE(fTarget->WaitForText(QStringLiteral("abcd"))) << fTarget->Text().toStdString();
    ASSERT_TRUE(TKeyboardBlocker::Instance().Acquire());
    ASSERT_NE(TKeyboardBlocker::Instance().FloatGeneration(), 0u) << "no keyboard was held back";
    SendBackspaces(1, TRunEnd::Send);
    TypeTextUnicode(QStringLiteral("x"), 0, false, SyntheticInputMarker);
    EXPECT_TRUE(fTarget->WaitForText(QStringLiteral("abcx"))) << fTarget->Text().toStdString();
    SendBackspaces(2, TRunEnd::Send);
    EXPECT_TRUE(fTarget->WaitForText(QStringLiteral("ab"))) << fTarget->Text().toStdString();
    TKeyboardBlocker::Instance().ReleaseOne();
}

// A character the layout lacks, typed under a block, goes on a spare keycode.
// Once the block has ended, the first key of the keyboard it held back gives
// the master that keyboard's own map: a target that reads the map only then
// must still find the character on the spare.
TEST_P(SyntheticInputX11, ASpareMappedUnderABlockKeepsItsCharacterWhenTheKeyboardTypesAgain)
{
    qputenv("VDK_DISPLAY", fServer->Display());
    TKeyboardTypist keyboard(fServer->Display());
    ASSERT_TRUE(keyboard.Ok());
    ASSERT_TRUE(TKeyboardBlocker::Instance().Acquire());
    ASSERT_NE(TKeyboardBlocker::Instance().FloatGeneration(), 0u) << "no keyboard was held back";
    TypeTextUnicode(QStringLiteral("ř"), 0, false, SyntheticInputMarker);
    TKeyboardBlocker::Instance().ReleaseOne();
    keyboard.TypeHeld(QStringLiteral("x"), std::chrono::milliseconds(10), std::chrono::milliseconds(0));
    EXPECT_TRUE(fTarget->WaitForText(QStringLiteral("řx"))) << fTarget->Text().toStdString();

    Display* dpy = XOpenDisplay(fServer->Display().constData());
    ASSERT_NE(dpy, nullptr);
    int minKc = 0, maxKc = 0, width = 0;
    XDisplayKeycodes(dpy, &minKc, &maxKc);
    KeySym* syms = XGetKeyboardMapping(dpy, KeyCode(minKc), maxKc - minKc + 1, &width);
    const QList<KeySym> map(syms, syms + (maxKc - minKc + 1) * width);
    XFree(syms);
    XCloseDisplay(dpy);
    EXPECT_TRUE(map.contains(KeySym(0x01000000 | 0x0159)) || map.contains(KeySym(XK_rcaron)))
        << "the keyboard's first key took the character off its spare";
}

// Num Lock's state is read from the keyboard and its key pressed through the
// program's own input; Caps Lock does not change what is typed.
// Typing that passes its hold of other input on keeps another program's keys
// (a typing tool's, sent while the text went out) behind the text that follows
// it: the keys typed on behind an abbreviation come right after its phrase.
TEST_P(SyntheticInputX11, TextAfterTypingThatPassesItsHoldOnComesBeforeOtherProgramsKeys)
{
    using namespace std::chrono_literals;
    TTypist other(fServer->Display());
    const QString phrase = QStringLiteral("one day at a time,");
    const QString typedOn = QStringLiteral(" and so on");
    std::thread typist;
    {
        const TOtherInputHeldOn heldOn(2000ms);
        TypeTextUnicode(phrase, 0, false, SyntheticInputMarker);
        typist = std::thread([&] { other.Press(quint8('Z'), {}, 30ms); });
        // Time enough for the key to reach the target, were the server not held.
        X11WaitFor([&] { return fTarget->Text().contains(QLatin1Char('z')); }, 300ms);
        SendUnicodeText(typedOn, SyntheticInputMarker);
    }
    typist.join();
    EXPECT_TRUE(fTarget->WaitForText(phrase + typedOn + QLatin1Char('z'))) << fTarget->Text().toStdString();
    EXPECT_FALSE(fSink->HoldingOtherClients());
}

TEST_P(SyntheticInputX11, LockKeysAreReadAndCapsLockDoesNotChangeTypedCase)
{
    const int numLock = fSink->NumLockState();
    ASSERT_NE(numLock, -1) << "the test server's keymap has Num Lock";
    for (int i = 1; i <= 2; ++i) {
        SendKeys({VK_NUMLOCK}, true, false, SyntheticInputMarker);
        SendKeys({VK_NUMLOCK}, false, false, SyntheticInputMarker);
        const int expected = i % 2 ? 1 - numLock : numLock;
        EXPECT_TRUE(X11WaitFor([&] { return fSink->NumLockState() == expected; })) << "press " << i;
        EXPECT_EQ(GetKeyToggleState(VK_NUMLOCK), expected ? 2 : 1) << "press " << i;
    }

    TTypist user(fServer->Display());
    user.Press(VK_CAPITAL);
    ASSERT_TRUE(X11WaitFor([&] { return fSink->ShiftState() & ssCaps; }));
    TypeTextUnicode(QStringLiteral("aB"), 0, false, SyntheticInputMarker);
    TypeTextInLayout(QStringLiteral("cD"), 0, SyntheticInputMarker, false);
    EXPECT_TRUE(fTarget->WaitForText(QStringLiteral("aBcD"))) << fTarget->Text().toStdString();
    EXPECT_TRUE(fSink->ShiftState() & ssCaps) << "Caps Lock is on again after layout typing";
    user.Press(VK_CAPITAL);
}

TEST_P(SyntheticInputX11, MouseClicksReachTheWindowUnderThePointer)
{
    ASSERT_TRUE(MoveMouse(300, 200, false));
    EXPECT_EQ(SendKeys({1}, true, false, 0), 1);
    EXPECT_EQ(SendKeys({1}, false, false, 0), 1);
    ASSERT_TRUE(MoveMouse(10, 5, true));
    EXPECT_TRUE(X11WaitFor([&] { return fSink->PointerPos() == QPoint(310, 205); }));
    SendKeys({2}, true, false, 0);
    SendKeys({2}, false, false, 0);
    EXPECT_TRUE(X11WaitFor([&] { return fTarget->Clicks() == QList<int>{int(Qt::LeftButton), int(Qt::RightButton)}; }))
        << fTarget->Clicks().size();
}

TEST_P(SyntheticInputX11, MessageTypingReachesAClientThatTakesSentEvents)
{
    // Qt takes keys sent straight to its window; many other clients ignore them.
    TypeTextByMessages(QStringLiteral("ab é\r"), fTarget->WindowId(), 0, false);
    EXPECT_TRUE(fTarget->WaitForText(QStringLiteral("ab é\n"))) << fTarget->Text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(WindowManager, SyntheticInputX11, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithWm" : "NoWm"; });

TEST(SyntheticInputX11Full, ALayoutWithoutFreeKeycodesLendsSomeAndGetsThemBack)
{
    TXServer server(false);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    Display* dpy = XOpenDisplay(server.Display().constData());
    ASSERT_NE(dpy, nullptr);
    int minKc = 0, maxKc = 0, per = 0;
    XDisplayKeycodes(dpy, &minKc, &maxKc);
    KeySym* map = XGetKeyboardMapping(dpy, KeyCode(minKc), maxKc - minKc + 1, &per);
    for (int kc = minKc; kc <= maxKc; ++kc) {
        bool empty = true;
        for (int i = 0; i < per; ++i)
            empty = empty && map[(kc - minKc) * per + i] == NoSymbol;
        if (empty) {
            KeySym filler[1] = {XK_F35};
            XChangeKeyboardMapping(dpy, kc, 1, filler, 1);
        }
    }
    XFree(map);
    XSync(dpy, False);
    const auto wholeMap = [&] {
        int width = 0;
        KeySym* syms = XGetKeyboardMapping(dpy, KeyCode(minKc), maxKc - minKc + 1, &width);
        QList<KeySym> all(syms, syms + (maxKc - minKc + 1) * width);
        XFree(syms);
        return all;
    };
    const QList<KeySym> before = wholeMap();

    TTargetApp target(server.Display());
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    {
        TX11InputSink sink(server.Display());
        SetInputSink(&sink);
        // Several new characters in one run: each needs its own lent key, and
        // none of them may be read with the symbol of the next.
        TypeTextUnicode(QStringLiteral("é€ŁŒ€é"), 0, false, SyntheticInputMarker);
        EXPECT_TRUE(target.WaitForText(QStringLiteral("é€ŁŒ€é"))) << target.Text().toStdString();
        SetInputSink(nullptr);
    }
    EXPECT_EQ(wholeMap(), before) << "every lent keycode keeps its own symbols afterwards";
    XCloseDisplay(dpy);
}
