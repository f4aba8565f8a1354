// The keyboard hook on an X server of the test's own: what it reports of a
// user's typing (XTest from the typist stands in for the user) and of the
// program's own output, and what it withholds from the target editor.
#include "X11Harness.h"
#include "core/VirtualKeys.h"
#include "hook/X11KeyboardHook.h"
#include "platform/OwnInput.h"
#include "platform/SyntheticInput.h"
#include "platform/x11/KeyboardBlocker.h"
#include "platform/x11/X11InputSink.h"

#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

using namespace vdk;
using namespace vdktest;

namespace {

// A report in the hook's message form, which the cases below are written in.
struct Msg {
    quint32 msg;
    quint64 w;
    qint64 l;
};

Msg AsMessage(const THookEvent& e)
{
    switch (e.Kind) {
    case THookEvent::Char: return {e.Message(), e.Character.unicode(), qint64(e.Key | (e.Extended ? 0x100 : 0))};
    case THookEvent::KeyDown:
    case THookEvent::KeyUp: return {e.Message(), e.Key, e.Injected ? 1 : 0};
    case THookEvent::Mouse: return {e.Message(), quint64(e.Button), e.Notification};
    case THookEvent::Modifiers: return {e.Message(), e.Key, e.Held};
    case THookEvent::BlockState: return {e.Message(), e.Blocked ? 1u : 0u, 0};
    case THookEvent::Log: return {e.Message(), quint64(e.LogCode), e.LogValue};
    case THookEvent::Ping: return {e.Message(), e.KeyCount, e.MouseCount};
    default: return {e.Message(), 0, 0};
    }
}

class HookX11 : public ::testing::Test {
protected:
    void SetUp() override
    {
        fServer = std::make_unique<TXServer>(false);
        ASSERT_TRUE(fServer->Ok()) << fServer->Error().toStdString();
        qputenv("VDK_DISPLAY", fServer->Display());
        fTarget = std::make_unique<TTargetApp>(fServer->Display());
        ASSERT_TRUE(fTarget->Start()) << fTarget->Error().toStdString();
        fSink = std::make_unique<TX11InputSink>(fServer->Display());
        SetInputSink(fSink.get());
        fUser = std::make_unique<TTypist>(fServer->Display());
        StartHook();
    }
    void StartHook()
    {
        fId = fHook.SetHook([this](const THookEvent& e) {
            std::function<void(const THookEvent&)> onReport;
            {
                std::lock_guard lock(fMutex);
                fMessages.push_back(AsMessage(e));
                if (e.Kind == THookEvent::Char && e.Withheld && e.Hold)
                    fHolds.push_back(e.Hold);
                onReport = fOnReport;
            }
            if (onReport)
                onReport(e);
        });
        ASSERT_NE(fId, 0u) << fHook.FailureReason().toStdString();
        ASSERT_TRUE(WaitMsg(WM_HOOKREADY));
    }
    void TearDown() override
    {
        fHook.PostThreadMessage(fId, WM_QUIT, 0, 0);
        fHook.WaitFinished(3000);
        SetInputSink(nullptr);
    }

    QList<Msg> Messages()
    {
        std::lock_guard lock(fMutex);
        return fMessages;
    }
    void Clear()
    {
        std::lock_guard lock(fMutex);
        fMessages.clear();
        fHolds.clear();
    }
    QList<quint32> Holds()
    {
        std::lock_guard lock(fMutex);
        return fHolds;
    }
    // The program's answer for a held-back key.
    void Answer(quint32 hold, bool give) { fHook.PostThreadMessage(fId, WM_HELDKEY, give ? 1 : 0, hold); }
    bool Has(quint32 msg, qint64 w = -1, qint64 l = -1)
    {
        for (const Msg& m : Messages())
            if (m.msg == msg && (w < 0 || qint64(m.w) == w) && (l < 0 || m.l == l))
                return true;
        return false;
    }
    bool WaitMsg(quint32 msg, qint64 w = -1, qint64 l = -1)
    {
        return X11WaitFor([&] { return Has(msg, w, l); }, std::chrono::seconds(5));
    }
    QString Chars()
    {
        QString s;
        for (const Msg& m : Messages())
            if (m.msg == WM_HOOKCHAR)
                s += QChar(char16_t(m.w));
        return s;
    }
    // Thread messages take effect on the hook thread; a ping answered means all
    // earlier ones are done.
    void Send(quint32 msg, quint64 w, qint64 l = 0)
    {
        ASSERT_TRUE(fHook.PostThreadMessage(fId, msg, w, l));
    }
    // How many key events the hook has looked at, reported yet or not.
    quint64 KeysSeen()
    {
        const auto pings = [this] {
            QList<quint64> counts;
            for (const Msg& m : Messages())
                if (m.msg == WM_HOOKPING)
                    counts << m.w;
            return counts;
        };
        const qsizetype before = pings().size();
        if (!fHook.PostThreadMessage(fId, WM_HOOKPING, 0, 0)
            || !X11WaitFor([&] { return pings().size() > before; }, std::chrono::seconds(5)))
            return 0;
        return pings().last();
    }
    void Sync()
    {
        Clear();
        Send(WM_HOOKPING, 0);
        ASSERT_TRUE(WaitMsg(WM_HOOKPING));
        Clear();
    }

    std::unique_ptr<TXServer> fServer;
    std::unique_ptr<TTargetApp> fTarget;
    std::unique_ptr<TX11InputSink> fSink;
    std::unique_ptr<TTypist> fUser;
    TX11KeyboardHook fHook;
    quint32 fId = 0;
    std::mutex fMutex;
    QList<Msg> fMessages;
    QList<quint32> fHolds;
    // Runs on the hook thread with each report (set under fMutex).
    std::function<void(const THookEvent&)> fOnReport;
};

} // namespace

TEST_F(HookX11, UserTypingIsReportedButOwnOutputNeverAsCharacters)
{
    fUser->Type(QStringLiteral("aB é"));
    ASSERT_TRUE(fTarget->WaitForText(QStringLiteral("aB é")));
    ASSERT_TRUE(X11WaitFor([&] { return Chars() == QStringLiteral("aB é"); })) << Chars().toStdString();
    EXPECT_TRUE(Has(WM_HOOKCHAR, 'a', 'A'));
    EXPECT_TRUE(Has(WM_HOOKMODIFIERS, VK_LSHIFT, hmShift)) << "Shift reported before B";
    EXPECT_TRUE(Has(WM_HOOKKEYDOWN, 'A', 0));

    Sync();
    TypeTextUnicode(QStringLiteral("xy€"), 0, false, SyntheticInputMarker);
    SendBackspaces(1);
    ASSERT_TRUE(fTarget->WaitForText(QStringLiteral("aB éxy")));
    ASSERT_TRUE(WaitMsg(WM_HOOKKEYUP, VK_BACK, 1));
    EXPECT_EQ(Chars(), QString()) << "own output typed back as characters";
    EXPECT_TRUE(Has(WM_HOOKKEYDOWN, 'X', 1));
    EXPECT_EQ(TOwnInput::Instance().Pending(), 0);

    // Unmarked output (the -noextrainfo start option) is the user's as far as the hook knows.
    Sync();
    TypeTextUnicode(QStringLiteral("z"), 0, false, 0);
    EXPECT_TRUE(X11WaitFor([&] { return Chars() == QStringLiteral("z"); }));
}

TEST_F(HookX11, CaughtKeysAreWithheldAndReportedAsKeysOnly)
{
    Send(WM_BLOCKKEY, 0x400 | 'Q', 1); // Ctrl+Q, registered while catching is off
    Send(WM_BLOCKKEY, 'Z', 1);
    Send(WM_BLOCK, 1);
    Sync();
    fUser->Press('Q', {VK_CONTROL});
    fUser->Type(QStringLiteral("z"));
    ASSERT_TRUE(WaitMsg(WM_HOOKKEYDOWN, 'Z', 0));
    EXPECT_TRUE(Has(WM_HOOKKEYDOWN, 'Q', 0));
    EXPECT_EQ(Chars(), QString()) << "a caught key also came as a character";

    // Our own output of a caught key passes: the grabs are lifted around it.
    TypeTextUnicode(QStringLiteral("az"), 0, false, SyntheticInputMarker);
    EXPECT_TRUE(fTarget->WaitForText(QStringLiteral("az"))) << fTarget->Text().toStdString();

    // Unregistered and catching off: the keys reach the target again.
    Send(WM_BLOCKKEY, 'Z', 0);
    Sync();
    fUser->Type(QStringLiteral("z"));
    EXPECT_TRUE(fTarget->WaitForText(QStringLiteral("azz")));
    Send(WM_BLOCK, 0);
    Sync();
    fUser->Press('Q', {VK_CONTROL});
    fUser->Type(QStringLiteral("q"));
    EXPECT_TRUE(fTarget->WaitForText(QStringLiteral("azzq")));
}

TEST_F(HookX11, BlockEnterHoldsBackEnterAndTabUnlessExpansionIsHeld)
{
    Send(WM_BLOCKENTER, 1);
    Sync();
    fUser->Type(QStringLiteral("a\t\n"));
    ASSERT_TRUE(X11WaitFor([&] { return Chars() == QStringLiteral("a\t\r"); })) << Chars().toStdString();
    EXPECT_TRUE(fTarget->WaitForText(QStringLiteral("a")));
    // The hook keeps both keys until the program answers: Tab was taken by an
    // expansion, Enter goes on.
    ASSERT_EQ(Holds().size(), 2);
    Answer(Holds().at(0), false);
    Answer(Holds().at(1), true);
    EXPECT_TRUE(fTarget->WaitForText(QStringLiteral("a\n")));
    // A late or repeated answer changes nothing.
    Answer(Holds().at(1), true);

    Send(WM_HOOKEXPANSION, 1);
    Sync();
    fUser->Type(QStringLiteral("b\n"));
    EXPECT_TRUE(fTarget->WaitForText(QStringLiteral("a\nb\n")));
    EXPECT_EQ(Chars(), QString()) << "characters reported while expansion is held";
}

// An Enter that reaches the server a moment before the grab that would hold it
// back is the window's: it is reported as typed there, with nothing to answer.
TEST_F(HookX11, AnEnterAheadOfTheGrabIsNoHeldKey)
{
    // The hook thread stops as it begins on the message that grabs Enter, so
    // the grab is taken after the Enter typed meanwhile but before the hook
    // looks at that key.
    std::promise<void> stalled, resume;
    std::shared_future<void> resumed = resume.get_future().share();
    {
        std::lock_guard lock(fMutex);
        fOnReport = [&stalled, resumed, done = false](const THookEvent& e) mutable {
            if (!done && e.Kind == THookEvent::Log && e.LogCode == 4 && e.LogValue == WM_BLOCKENTER) {
                done = true;
                stalled.set_value();
                resumed.wait_for(std::chrono::seconds(10));
            }
        };
    }
    bool resumedOnce = false;
    const auto doResume = [&] {
        if (!std::exchange(resumedOnce, true))
            resume.set_value();
    };
    const auto cleanUp = qScopeGuard([&] {
        doResume();
        std::lock_guard lock(fMutex);
        fOnReport = nullptr;
    });
    Send(WM_BLOCKENTER, 1);
    ASSERT_EQ(stalled.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    fUser->Type(QStringLiteral("a\n"));
    ASSERT_TRUE(fTarget->WaitForText(QStringLiteral("a\n")));
    doResume();
    ASSERT_TRUE(X11WaitFor([&] { return Chars() == QStringLiteral("a\r"); })) << Chars().toStdString();
    EXPECT_TRUE(Holds().isEmpty());

    // The grab is in place now: the next Enter waits for the program's word.
    Sync();
    fUser->Type(QStringLiteral("b\n"));
    ASSERT_TRUE(X11WaitFor([&] { return Holds().size() == 1; }));
    EXPECT_TRUE(fTarget->WaitForText(QStringLiteral("a\nb")));
    Answer(Holds().at(0), true);
    EXPECT_TRUE(fTarget->WaitForText(QStringLiteral("a\nb\n")));
}

// Keys that reached the window before the keyboards were held back are text
// typed there: the program hears of them before it hears that the block holds,
// however late the hook looks at them.
TEST_F(HookX11, KeysTypedJustBeforeABlockAreReportedBeforeItsAnswer)
{
    // The hook thread stops as it begins on the block's message, so the keys
    // typed meanwhile are still unread when it holds the keyboards back.
    std::promise<void> stalled, resume;
    std::shared_future<void> resumed = resume.get_future().share();
    {
        std::lock_guard lock(fMutex);
        // Copied for every report: the first stop is remembered outside.
        fOnReport = [&stalled, resumed, done = std::make_shared<std::atomic<bool>>(false)](const THookEvent& e) {
            if (e.Kind == THookEvent::Log && e.LogCode == 4 && e.LogValue == WM_BLOCKKEYBORD && !done->exchange(true)) {
                stalled.set_value();
                resumed.wait_for(std::chrono::seconds(10));
            }
        };
    }
    bool resumedOnce = false;
    const auto doResume = [&] {
        if (!std::exchange(resumedOnce, true))
            resume.set_value();
    };
    const auto cleanUp = qScopeGuard([&] {
        doResume();
        std::lock_guard lock(fMutex);
        fOnReport = nullptr;
    });
    Sync();
    Send(WM_BLOCKKEYBORD, 1);
    ASSERT_EQ(stalled.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    fUser->Type(QStringLiteral("on"));
    ASSERT_TRUE(fTarget->WaitForText(QStringLiteral("on")));
    doResume();
    ASSERT_TRUE(WaitMsg(WM_HOOKBLOCKSTATE, 1));
    QString before;
    for (const Msg& m : Messages()) {
        if (m.msg == WM_HOOKBLOCKSTATE)
            break;
        if (m.msg == WM_HOOKCHAR)
            before += QChar(char16_t(m.w));
    }
    EXPECT_EQ(before, QStringLiteral("on"));
    Send(WM_BLOCKKEYBORD, 0);
    ASSERT_TRUE(WaitMsg(WM_HOOKBLOCKSTATE, 0));
}

// The hook is started again when the session comes back: the output's holds
// of the server taken before count, or no answer about other programs' keys
// would ever be sure.
TEST_F(HookX11, AHookStartedAgainCountsOtherProgramsKeysUpToTheOutputsHold)
{
    ASSERT_TRUE(fSink->HoldOtherClients(std::chrono::milliseconds(100)));
    fSink->HoldOtherClients(std::chrono::milliseconds(0));
    fSink->Flush();
    fHook.PostThreadMessage(fId, WM_QUIT, 0, 0);
    ASSERT_TRUE(fHook.WaitFinished(3000));
    Clear();
    StartHook();
    ASSERT_TRUE(WaitMsg(WM_HOOKREADY));
    Send(WM_BLOCKKEYBORD, 1);
    ASSERT_TRUE(WaitMsg(WM_HOOKBLOCKSTATE, 1));
    const auto cleanUp = qScopeGuard([&] {
        fSink->HoldOtherClients(std::chrono::milliseconds(0));
        Send(WM_BLOCKKEYBORD, 0);
    });
    fUser->Type(QStringLiteral("a"));
    ASSERT_TRUE(fTarget->WaitForText(QStringLiteral("a")));
    ASSERT_TRUE(fSink->HoldOtherClients(std::chrono::milliseconds(3000)));
    fSink->Flush();
    QList<THookLateKey> keys;
    EXPECT_TRUE(fHook.KeysBeforeHold(keys, 2000));
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys.at(0).text, QStringLiteral("a"));
}

// Another program's synthesised keys are not held back by the keyboard block:
// those that reached the window after its answer and before the output held
// the server are the insertion's to remove with the abbreviation, however late
// the hook reads them; those after the hold come after its Backspaces.
TEST_F(HookX11, OtherProgramsKeysBetweenTheBlockAndTheOutputsHoldAreCounted)
{
    Sync();
    Send(WM_BLOCKKEYBORD, 1);
    ASSERT_TRUE(WaitMsg(WM_HOOKBLOCKSTATE, 1));
    // The hook thread stops on the report of the first key, so that the
    // second is still unread when the output takes its hold.
    std::promise<void> stalled, resume;
    std::shared_future<void> resumed = resume.get_future().share();
    {
        std::lock_guard lock(fMutex);
        fOnReport = [&stalled, resumed, done = std::make_shared<std::atomic<bool>>(false)](const THookEvent& e) {
            if (e.Kind == THookEvent::KeyDown && e.Key == 'A' && !done->exchange(true)) {
                stalled.set_value();
                resumed.wait_for(std::chrono::seconds(10));
            }
        };
    }
    bool resumedOnce = false;
    const auto doResume = [&] {
        if (!std::exchange(resumedOnce, true))
            resume.set_value();
    };
    const auto cleanUp = qScopeGuard([&] {
        doResume();
        fSink->HoldOtherClients(std::chrono::milliseconds(0));
        std::lock_guard lock(fMutex);
        fOnReport = nullptr;
    });
    const auto textOf = [](const QList<THookLateKey>& keys) {
        QString text;
        for (const THookLateKey& k : keys)
            text += k.text;
        return text;
    };
    fUser->Type(QStringLiteral("a"));
    ASSERT_EQ(stalled.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    fUser->Type(QStringLiteral("z"));
    ASSERT_TRUE(fTarget->WaitForText(QStringLiteral("az")));
    ASSERT_TRUE(fSink->HoldOtherClients(std::chrono::milliseconds(3000)));
    fSink->Flush();
    doResume();
    QList<THookLateKey> keys;
    EXPECT_TRUE(fHook.KeysBeforeHold(keys, 2000));
    EXPECT_EQ(textOf(keys), QStringLiteral("az"));
    EXPECT_EQ(Chars(), QString()) << "reported as keys only";

    // A key after the output let other programs go (as a paste must) reached
    // the target behind the output: counted at the next hold, while no key
    // of ours followed it, and not heard of as typed text then; the program
    // types it again. One after that count is typed text, which the program
    // hears of once the block ends.
    const quint64 before = KeysSeen();
    SendBackspaces(2);
    fSink->HoldOtherClients(std::chrono::milliseconds(0));
    fUser->Type(QStringLiteral("q"));
    ASSERT_TRUE(fTarget->WaitForText(QStringLiteral("q")));
    ASSERT_TRUE(X11WaitFor([&] { return KeysSeen() >= before + 6; }, std::chrono::seconds(5)));
    ASSERT_TRUE(fSink->HoldOtherClients(std::chrono::milliseconds(3000)));
    fSink->Flush();
    EXPECT_TRUE(fHook.KeysBeforeHold(keys, 2000));
    EXPECT_EQ(textOf(keys), QStringLiteral("q")) << "a key after the hold's end";
    fSink->HoldOtherClients(std::chrono::milliseconds(0));
    fUser->Type(QStringLiteral("w"));
    ASSERT_TRUE(fTarget->WaitForText(QStringLiteral("qw")));
    ASSERT_TRUE(X11WaitFor([&] { return KeysSeen() >= before + 8; }, std::chrono::seconds(5)));
    EXPECT_EQ(Chars(), QString()) << "heard of behind the insertion, not within it";
    Send(WM_BLOCKKEYBORD, 0);
    ASSERT_TRUE(WaitMsg(WM_HOOKBLOCKSTATE, 0));
    EXPECT_EQ(Chars(), QStringLiteral("w")) << "the key counted is typed again by the program";
    const QList<Msg> reports = Messages();
    const auto at = [&](quint32 msg, quint64 w) {
        return std::find_if(reports.begin(), reports.end(), [&](const Msg& m) { return m.msg == msg && m.w == w; })
            - reports.begin();
    };
    EXPECT_LT(at(WM_HOOKKEYDOWN, 'W'), at(WM_HOOKCHAR, 'w'));
    EXPECT_LT(at(WM_HOOKCHAR, 'w'), at(WM_HOOKKEYUP, 'W'));
    EXPECT_LT(at(WM_HOOKKEYUP, 'W'), at(WM_HOOKBLOCKSTATE, 0));
}

// A held-back key the program decides on late, while the user types on: it
// reaches the window in its place, with its Shift, once; a key the expansion
// took is missing and nothing else. The window logs keys as an application's
// shortcut handling sees them; the same typing with nothing held back is the
// reference.
TEST(HookX11Held, HeldBackKeysKeepTheirPlaceAndModifiers)
{
    TXServer server(false);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    qputenv("VDK_DISPLAY", server.Display());
    TTargetApp logger(server.Display(), TTargetApp::TKind::KeyLogger);
    ASSERT_TRUE(logger.Start()) << logger.Error().toStdString();
    TTypist user(server.Display());
    using ms = std::chrono::milliseconds;
    struct Step {
        quint8 vk;
        QList<quint8> mods;
        ms hold;
    };
    const QList<Step> typing = {
        {'X', {}, ms(10)}, {VK_RETURN, {VK_SHIFT}, ms(60)}, {'Y', {}, ms(0)},  {VK_RETURN, {}, ms(10)},
        {'Z', {}, ms(30)}, {VK_TAB, {VK_SHIFT}, ms(120)},   {'W', {}, ms(10)}, {VK_TAB, {}, ms(40)},
        {VK_RETURN, {}, ms(0)}, {'V', {}, ms(20)},
    };
    const auto typeAll = [&] {
        for (const Step& s : typing)
            user.Press(s.vk, s.mods, s.hold);
    };
    const auto lines = [&] { return logger.Text().split(QLatin1Char('\n'), Qt::SkipEmptyParts); };
    typeAll();
    ASSERT_TRUE(X11WaitFor([&] { return lines().size() == typing.size(); }, std::chrono::seconds(10)))
        << logger.Text().toStdString();
    const QStringList reference = lines();
    ASSERT_EQ(reference.at(1), QStringLiteral("Shift+Return"));

    TX11KeyboardHook hook;
    std::mutex mutex;
    QList<quint32> holds;
    bool ready = false;
    bool pinged = false;
    int dropAt = -1;
    std::atomic<quint32> id{0};
    // The program answers a held key only once the next key came: the user
    // typed on while it decided.
    const auto answerWaiting = [&](qsizetype upTo) {
        std::lock_guard lock(mutex);
        for (qsizetype i = 0; i < upTo && i < holds.size(); ++i)
            if (holds.at(i)) {
                hook.PostThreadMessage(id, WM_HELDKEY, i == dropAt ? 0 : 1, holds.at(i));
                holds[i] = 0;
            }
    };
    id = hook.SetHook([&](const THookEvent& e) {
        if (e.Kind == THookEvent::Ready || e.Kind == THookEvent::Ping) {
            std::lock_guard lock(mutex);
            (e.Kind == THookEvent::Ready ? ready : pinged) = true;
        }
        if (e.Kind != THookEvent::Char)
            return;
        qsizetype before;
        {
            std::lock_guard lock(mutex);
            before = holds.size();
            if (e.Withheld && e.Hold)
                holds << e.Hold;
        }
        answerWaiting(before);
    });
    ASSERT_NE(id.load(), 0u) << hook.FailureReason().toStdString();
    ASSERT_TRUE(X11WaitFor([&] { std::lock_guard lock(mutex); return ready; }, std::chrono::seconds(5)));
    hook.PostThreadMessage(id, WM_BLOCKENTER, 1, 0);
    // Answered after the Enter and Tab grabs are in place: typed before, a key
    // would go by unheld.
    hook.PostThreadMessage(id, WM_HOOKPING, 0, 0);
    ASSERT_TRUE(X11WaitFor([&] { std::lock_guard lock(mutex); return pinged; }, std::chrono::seconds(5)));

    struct Case {
        const char* name;
        int dropAt;
    };
    for (const Case& c : {Case{"every held key given", -1}, Case{"the second one taken", 1}}) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard lock(mutex);
            holds.clear();
            dropAt = c.dropAt;
        }
        const qsizetype before = lines().size();
        typeAll();
        ASSERT_TRUE(X11WaitFor([&] { std::lock_guard lock(mutex); return holds.size() == 5; }));
        answerWaiting(5);
        QStringList expected = reference;
        if (c.dropAt >= 0)
            expected.removeAt(3);
        ASSERT_TRUE(X11WaitFor([&] { return lines().size() - before >= expected.size(); }))
            << logger.Text().toStdString();
        // Nothing more comes late.
        user.Press('Q');
        ASSERT_TRUE(X11WaitFor([&] { return lines().size() - before == expected.size() + 1; }))
            << logger.Text().toStdString();
        EXPECT_EQ(lines().mid(before, expected.size()), expected);
    }
    hook.PostThreadMessage(id, WM_QUIT, 0, 0);
    EXPECT_TRUE(hook.WaitFinished(3000));
}

TEST_F(HookX11, IgnoredCapsLockIsWithheldAndNoticed)
{
    Send(WM_HOOKIGNORECAPS, 1);
    Sync();
    fUser->Press(VK_CAPITAL);
    ASSERT_TRUE(WaitMsg(WM_HOOKCAPSNOTICE));
    // The server toggles the lock before the hook sees the release and toggles it
    // back; a key typed in between would still see it, so wait for the lock first.
    EXPECT_TRUE(X11WaitFor([&] { return !(fSink->ShiftState() & ssCaps); }));
    fUser->Type(QStringLiteral("a"));
    ASSERT_TRUE(fTarget->WaitForText(QStringLiteral("a")));
}

TEST_F(HookX11, MouseButtonsAreReported)
{
    fUser->Click(1);
    fUser->Click(2);
    EXPECT_TRUE(WaitMsg(WM_MOUSEHOOK, 1, WM_LBUTTONDOWN));
    EXPECT_TRUE(WaitMsg(WM_MOUSEHOOK, 1, WM_LBUTTONUP));
    EXPECT_TRUE(WaitMsg(WM_MOUSEHOOK, 2, WM_RBUTTONUP));
}

TEST_F(HookX11, EveryBlockRequestIsAcknowledgedAndQuitEndsTheHook)
{
    Send(WM_BLOCKKEYBORD, 1);
    ASSERT_TRUE(WaitMsg(WM_HOOKBLOCKSTATE, 1));
    EXPECT_TRUE(TKeyboardBlocker::Instance().IsBlocked());
    Send(WM_BLOCKKEYBORD, 0);
    ASSERT_TRUE(WaitMsg(WM_HOOKBLOCKSTATE, 0));
    EXPECT_FALSE(TKeyboardBlocker::Instance().IsBlocked());

    Send(WM_BLOCKKEYBORD, 1);
    ASSERT_TRUE(WaitMsg(WM_HOOKBLOCKSTATE, 1));
    Send(WM_QUIT, 0);
    ASSERT_TRUE(fHook.WaitFinished(3000));
    EXPECT_FALSE(TKeyboardBlocker::Instance().IsBlocked()) << "quit left the keyboard blocked";
    EXPECT_FALSE(fHook.PostThreadMessage(fId, WM_BLOCK, 1, 0));
}

// The key grabs are off while the keyboards are held back, and after paste
// keys until the paste target has fetched the paste or its time is up: a
// caught key typed meanwhile reaches the window, in its place, and once the
// grabs are back it is caught again.
TEST_F(HookX11, GrabsStayOffDuringABlockAndUntilThePasteIsFetched)
{
    Send(WM_BLOCKKEY, 'Z', 1);
    Send(WM_BLOCK, 1);
    Sync();
    QString expected;
    // The typist's "za": the z is the caught key, the a shows the window has both.
    const auto type = [&](bool caught) {
        expected += caught ? QStringLiteral("a") : QStringLiteral("za");
        fUser->Type(QStringLiteral("za"));
        return fTarget->WaitForText(expected);
    };
    ASSERT_TRUE(type(true)) << fTarget->Text().toStdString();

    Send(WM_BLOCKKEYBORD, 1);
    ASSERT_TRUE(WaitMsg(WM_HOOKBLOCKSTATE, 1));
    EXPECT_TRUE(type(false)) << "grabs on while the keyboards are held back: " << fTarget->Text().toStdString();
    {
        TOutputRun paste;
        TOwnInput::Instance().HoldForFetch(std::chrono::seconds(20));
    }
    Send(WM_BLOCKKEYBORD, 0);
    ASSERT_TRUE(WaitMsg(WM_HOOKBLOCKSTATE, 0));
    Sync();
    EXPECT_TRUE(type(false)) << "grabs back before the paste was fetched: " << fTarget->Text().toStdString();
    TOwnInput::Instance().PasteFetched();
    Sync();
    EXPECT_TRUE(type(true)) << "grabs not back after the fetch: " << fTarget->Text().toStdString();

    // A target that never fetches holds the grabs back only for the time given.
    Send(WM_BLOCKKEYBORD, 1);
    ASSERT_TRUE(WaitMsg(WM_HOOKBLOCKSTATE, 1));
    TOwnInput::Instance().HoldForFetch(std::chrono::milliseconds(200));
    Send(WM_BLOCKKEYBORD, 0);
    ASSERT_TRUE(WaitMsg(WM_HOOKBLOCKSTATE, 0));
    ASSERT_TRUE(X11WaitFor([] { return std::chrono::steady_clock::now() >= TOwnInput::Instance().HeldUntil(); }));
    Sync();
    EXPECT_TRUE(type(true)) << "grabs not back after the time given: " << fTarget->Text().toStdString();
}

// A popup that wants the keyboard right after a paste does not wait for the
// paste to be fetched: the keys typed at it are its own.
TEST_F(HookX11, APopupTakesTheKeyboardWithoutWaitingForAPastesFetch)
{
    Send(WM_BLOCKKEYBORD, 1);
    ASSERT_TRUE(WaitMsg(WM_HOOKBLOCKSTATE, 1));
    TOwnInput::Instance().HoldForFetch(std::chrono::seconds(20));
    Send(WM_BLOCKKEYBORD, 0);
    ASSERT_TRUE(WaitMsg(WM_HOOKBLOCKSTATE, 0));
    Send(WM_POPUPGRAB, 1);
    Sync();
    fUser->Type(QStringLiteral("za"));
    ASSERT_TRUE(WaitMsg(WM_HOOKKEYUP, 'A', 0));
    Send(WM_POPUPGRAB, 0, 100); // the popup used every key: none is handed on
    Sync();
    fUser->Type(QStringLiteral("b"));
    EXPECT_TRUE(fTarget->WaitForText(QStringLiteral("b"))) << "keys typed at the popup reached the window: "
                                                           << fTarget->Text().toStdString();
    TOwnInput::Instance().PasteFetched();
}

// A popup that asks for the keyboard while another client holds it goes
// without; its wish must not come true later, at the next restore of the
// grabs, when no popup is left to give the keyboard back.
TEST_F(HookX11, APopupGrabRefusedAtFirstIsNeverTakenLater)
{
    Display* other = XOpenDisplay(fServer->Display().constData());
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(other, False);
    Send(WM_POPUPGRAB, 1);
    Sync();
    XUngrabKeyboard(other, CurrentTime);
    XCloseDisplay(other);
    Send(WM_POPUPGRAB, 0, 0);
    // Catching switched on and a block ended: both take the key grabs anew.
    Send(WM_BLOCK, 1);
    Send(WM_BLOCKKEYBORD, 1);
    ASSERT_TRUE(WaitMsg(WM_HOOKBLOCKSTATE, 1));
    Send(WM_BLOCKKEYBORD, 0);
    ASSERT_TRUE(WaitMsg(WM_HOOKBLOCKSTATE, 0));
    Sync();
    EXPECT_TRUE(X11WaitFor([this] { return KeyboardGrabbable(fServer->Display()); }, std::chrono::seconds(2)))
        << "the keyboard was left grabbed";
    fUser->Type(QStringLiteral("b"));
    EXPECT_TRUE(fTarget->WaitForText(QStringLiteral("b"))) << fTarget->Text().toStdString();
}

TEST_F(HookX11, WatchdogEndsAForgottenBlockAndTellsTheProgram)
{
    TKeyboardBlocker::Instance().SetMaxDuration(std::chrono::milliseconds(300));
    Send(WM_BLOCKKEYBORD, 1);
    ASSERT_TRUE(WaitMsg(WM_HOOKBLOCKSTATE, 1));
    EXPECT_TRUE(WaitMsg(WM_HOOKBLOCKSTATE, 0));
    EXPECT_FALSE(TKeyboardBlocker::Instance().IsBlocked());
    TKeyboardBlocker::Instance().SetMaxDuration(std::chrono::seconds(30));
}

TEST_F(HookX11, AutorepeatOfAHeldKeyIsReportedAsRepeatedCharacters)
{
    // XRecord sees the server's autorepeat presses (no releases between them).
    fSink->KeyEvent('A', true, false, 0);
    fSink->Flush();
    const bool repeated = X11WaitFor([&] { return fTarget->Text().size() >= 3; }, std::chrono::seconds(5));
    fSink->KeyEvent('A', false, false, 0);
    fSink->Flush();
    if (!repeated)
        GTEST_SKIP() << "this server does not repeat keys";
    const QString typed = fTarget->Text();
    ASSERT_TRUE(X11WaitFor([&] { return Has(WM_HOOKKEYUP, 'A'); }));
    ASSERT_TRUE(X11WaitFor([&] { return fTarget->Text() == typed && Chars() == typed; }))
        << Chars().size() << " characters reported, " << typed.size() << " typed";
    int ups = 0;
    for (const Msg& m : Messages())
        ups += m.msg == WM_HOOKKEYUP && m.w == 'A';
    EXPECT_EQ(ups, 1);
}

TEST_F(HookX11, LosingTheServerIsReportedAsAHookFailure)
{
    fTarget.reset();
    fUser.reset();
    SetInputSink(nullptr);
    fSink.reset();
    fServer->Kill();
    EXPECT_TRUE(WaitMsg(WM_HOOKFAILED));
    EXPECT_TRUE(fHook.WaitFinished(3000));
    EXPECT_FALSE(fHook.PostThreadMessage(fId, WM_BLOCK, 1, 0));
}

// The program prepares the hook while its library loads: typing meanwhile is
// not reported, typing after the install is, and a hook prepared but never
// installed ends with its owner.
TEST(HookX11Prepared, ReportsOnlyWhatIsTypedAfterTheInstall)
{
    TXServer server(false);
    ASSERT_TRUE(server.Ok()) << server.Error().toStdString();
    qputenv("VDK_DISPLAY", server.Display());
    TTargetApp target(server.Display());
    ASSERT_TRUE(target.Start()) << target.Error().toStdString();
    TTypist user(server.Display());
    {
        TX11KeyboardHook unused;
        unused.Prepare();
    }

    TX11KeyboardHook hook;
    hook.Prepare();
    user.Type(QStringLiteral("ab"));
    ASSERT_TRUE(target.WaitForText(QStringLiteral("ab")));
    std::mutex mutex;
    QString chars;
    bool ready = false;
    const quint32 id = hook.SetHook([&](const THookEvent& e) {
        std::lock_guard lock(mutex);
        if (e.Kind == THookEvent::Ready)
            ready = true;
        if (e.Kind == THookEvent::Char)
            chars += e.Character;
    });
    ASSERT_NE(id, 0u) << hook.FailureReason().toStdString();
    ASSERT_TRUE(X11WaitFor([&] { std::lock_guard lock(mutex); return ready; }, std::chrono::seconds(5)));
    user.Type(QStringLiteral("c"));
    ASSERT_TRUE(target.WaitForText(QStringLiteral("abc")));
    EXPECT_TRUE(X11WaitFor([&] { std::lock_guard lock(mutex); return chars == QStringLiteral("c"); }))
        << chars.toStdString();
    hook.PostThreadMessage(id, WM_QUIT, 0, 0);
    EXPECT_TRUE(hook.WaitFinished(3000));
}
