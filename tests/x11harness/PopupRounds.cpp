/*
 * Drives popups opened by hotkeys through rounds drawn from a seeded generator and compares the
 * editor's text with what the steps should have given. Both runners empty the editor, type a
 * marker, press the hotkey, choose or dismiss, type on, then look at text, popup and keyboard
 * grab. A popup is recognised by the count of the program's trace lines growing, so the counts are
 * read before the hotkey goes out. A round that cannot be set up is recorded and skipped, and the
 * run goes on with the next.
 */
#include "PopupRounds.h"

#include "X11Harness.h"

#include "core/VirtualKeys.h"

#include <QCoreApplication>
#include <QRect>
#include <random>
#include <thread>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace vdktest {

namespace {

using namespace std::chrono_literals;

QRect windowRect(const QByteArray& display, quint64 window)
{
    // Attributes give a position relative to the parent window, which may be a window manager's
    // frame, so the window's own corner is translated to the root window instead. A display that
    // cannot be opened or a failed request gives a null rectangle.
    Display* d = XOpenDisplay(display.constData());
    if (!d)
        return {};
    XWindowAttributes a{};
    int x = 0, y = 0;
    Window child = 0;
    QRect rect;
    if (XGetWindowAttributes(d, Window(window), &a)
        && XTranslateCoordinates(d, Window(window), DefaultRootWindow(d), 0, 0, &x, &y, &child))
        rect = QRect(x, y, a.width, a.height);
    XCloseDisplay(d);
    return rect;
}

// Waits while the event loop runs, as a user looks at the screen.
void look(std::chrono::milliseconds ms)
{
    // The condition never holds, so the wait lasts its full time while events are processed; a
    // plain sleep would leave the program's output undelivered meanwhile.
    X11WaitFor([] { return false; }, ms);
}

} // namespace

// Drops the hotkeys on the program in turn and picks a random way through each popup. Faults are
// gathered in the result, so one bad round does not hide the later ones.
TPopupRoundsResult RunPopupRounds(const TPopupRoundsSetup& s, int rounds)
{
    TPopupRoundsResult result;
    // One seed repeats the same draws only while the rounds take the same branches; a draw added
    // anywhere shifts all that follow it.
    std::mt19937 rng(s.Seed);
    const auto between = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const auto hold = [&] { return std::chrono::milliseconds(between(10, 120)); };
    // TypeHeld passes over characters it has no key for, so text given here keeps to letters,
    // digits, spaces and full stops.
    const auto type = [&](const QString& text) {
        for (QChar c : text)
            s.Typist->TypeHeld(QString(c), hold(), std::chrono::milliseconds(between(30, 120)));
    };
    const auto press = [&](quint8 vk) {
        s.Typist->Press(vk, {}, hold());
        look(std::chrono::milliseconds(between(30, 150)));
    };
    // Feeds tally, which counts strays once per entry: two hotkeys on one key would count its
    // strays twice.
    const QString letters = [&] {
        QString l;
        for (const TPopupHotkey& h : s.Hotkeys)
            l += QChar(h.Vk).toLower();
        return l;
    }();
    // Each sequence ends on row 0 or row 1 and none goes above the first, so a hotkey needs at
    // least two entries in Rows.
    const QList<QList<quint8>> arrows = {
        {}, {vdk::VK_DOWN}, {vdk::VK_DOWN, vdk::VK_UP}, {vdk::VK_DOWN, vdk::VK_UP, vdk::VK_DOWN}};

    // A round whose editor holds other text than expected: hotkey letters in
    // it are strays; anything else amiss is a key lost (or one too many).
    const auto tally = [&](const QString& what, const QString& expected) {
        // Read once, so that the counts and the fault line describe the same state. With hotkey
        // letter p, expected "r3 Phrase x." and found "r3 pPhrase x.", both strip to "r3 hrase
        // x.": no key is lost, and p counted 2 against 1 makes one stray.
        const QString text = s.Target->Text();
        QString rest = text;
        for (QChar c : letters)
            rest.remove(c, Qt::CaseInsensitive);
        QString expectedRest = expected;
        for (QChar c : letters)
            expectedRest.remove(c, Qt::CaseInsensitive);
        // Goes below zero when the text lacks hotkey letters that belong to it; the clamp keeps
        // such a round from taking away strays counted before.
        int strays = 0;
        for (QChar c : letters)
            strays += int(text.count(c, Qt::CaseInsensitive) - expected.count(c, Qt::CaseInsensitive));
        result.StrayLetters += std::max(0, strays);
        if (rest != expectedRest)
            ++result.LostKeys;
        result.Faults << what + QStringLiteral(" gave \"") + text + QStringLiteral("\", expected \"") + expected + u'"';
    };

    for (int r = 0; r < rounds; ++r) {
        // Hotkeys must not be empty, as its size is the divisor. With three of them round 4 takes
        // the one at index 1.
        const TPopupHotkey& hotkey = s.Hotkeys.at(r % s.Hotkeys.size());
        const QString name = QStringLiteral("round %1 (Ctrl+Alt+%2)").arg(r).arg(QChar(hotkey.Vk));
        ++result.Rounds;
        // Select all and delete also clears whatever a faulty round before this one left behind.
        s.Typist->Press(quint8('A'), {vdk::VK_CONTROL});
        s.Typist->Press(vdk::VK_DELETE);
        if (!s.Target->WaitForText(QString(), 5s)) {
            // Leftover text would make the later comparison meaningless, so the round ends here
            // and counts as lost.
            result.Faults << name + QStringLiteral(": the editor was not emptied: ") + s.Target->Text();
            ++result.LostKeys;
            continue;
        }
        // Typed on up to the hotkey, as people do.
        const QString marker = QStringLiteral("r%1 ").arg(r);
        // The round number makes the marker differ from round to round, so text left over from an
        // earlier round cannot pass for this one's.
        type(marker);
        // Taken before the hotkey: a popup already shown when the count is read would look as if
        // it never came.
        const int shown = s.LineCount("popup shown");
        const int hidden = s.LineCount("popup hidden");
        const std::chrono::milliseconds hotkeyHold
            = s.HotkeyHolds.isEmpty() ? hold() : s.HotkeyHolds.at(r % s.HotkeyHolds.size());
        s.Typist->Press(hotkey.Vk, {vdk::VK_CONTROL, vdk::VK_MENU}, hotkeyHold);
        // Down and Return go out blind, and whether a popup came is asked afterwards. Plain sleeps
        // keep the short gaps, which the polling steps of look() would stretch.
        if (s.SteerAtOnce) {
            std::this_thread::sleep_for(std::chrono::milliseconds(between(0, 5)));
            s.Typist->Press(vdk::VK_DOWN, {}, hold());
            std::this_thread::sleep_for(std::chrono::milliseconds(between(30, 150)));
            s.Typist->Press(vdk::VK_RETURN, {}, hold());
            // One Down from the first row selects the second.
            const QString expected = marker + hotkey.Rows.at(1);
            const bool opened = X11WaitFor([&] { return s.LineCount("popup shown") > shown; }, 5s);
            if (!opened || !X11WaitFor([&] { return s.LineCount("popup hidden") > hidden; }, 5s)) {
                result.Faults << name + (opened ? QStringLiteral(": the popup stayed open") : QStringLiteral(": no popup"));
                // Esc clears a popup that is still open, so that the next round does not start
                // inside it.
                s.Typist->Press(vdk::VK_ESCAPE);
                X11WaitFor([&] { return s.LineCount("popup hidden") > hidden; }, 5s);
            }
            s.Target->WaitForText(expected, 5s);
            type(QStringLiteral("x."));
            if (!s.Target->WaitForText(expected + QStringLiteral("x."), 5s))
                tally(name + QStringLiteral(": Down and Return at once"), expected + QStringLiteral("x."));
        } else if (!X11WaitFor([&] { return s.LineCount("popup shown") > shown; }, 5s)) {
            result.Faults << name + QStringLiteral(": no popup; the editor holds \"") + s.Target->Text() + u'"';
            ++result.LostKeys;
        } else {
            // PauseMin must not exceed PauseMax, as the distribution requires an ordered range.
            look(std::chrono::milliseconds(between(int(s.PauseMin.count()), int(s.PauseMax.count()))));
            const QList<quint8>& steer = arrows.at(between(0, int(arrows.size()) - 1));
            // The row Return will insert, counted from the first one, which is taken to be
            // selected when the popup opens.
            int row = 0;
            QString steps;
            for (quint8 vk : steer) {
                press(vk);
                row += vk == vdk::VK_DOWN ? 1 : -1;
                steps += vk == vdk::VK_DOWN ? QStringLiteral("Down ") : QStringLiteral("Up ");
            }
            // Six in ten rounds choose with Return (0 to 5), three leave with Esc (6 to 8) and one
            // clicks elsewhere (9). The last two insert nothing, so expected stays the bare
            // marker.
            const int way = between(0, 9);
            QString expected = marker;
            if (way <= 5) {
                press(vdk::VK_RETURN);
                expected += hotkey.Rows.at(row);
                steps += QStringLiteral("Return");
            } else if (way <= 8) {
                press(vdk::VK_ESCAPE);
                steps += QStringLiteral("Esc");
            } else {
                steps += QStringLiteral("a click elsewhere");
                // Into the editor, below its line of text: the caret stays at the end.
                const QRect target = windowRect(s.Display, s.Target->WindowId());
                s.Typist->ClickAt(target.center().x(), target.bottom() - 10);
            }
            if (!X11WaitFor([&] { return s.LineCount("popup hidden") > hidden; }, 5s)) {
                result.Faults << name + QStringLiteral(": the popup stayed open");
                s.Typist->Press(vdk::VK_ESCAPE);
                X11WaitFor([&] { return s.LineCount("popup hidden") > hidden; }, 5s);
            }
            // The phrase first: keys typed during an insertion are another matter.
            s.Target->WaitForText(expected, 5s);
            // Typing on shows that the keyboard is back with the editor and that the new text
            // lands behind the phrase.
            type(QStringLiteral("x."));
            expected += QStringLiteral("x.");
            if (!s.Target->WaitForText(expected, 5s))
                tally(name + QStringLiteral(": ") + steps, expected);
        }
        // The grab may be let go a little after the popup hides, hence a wait rather than a single
        // look.
        if (!X11WaitFor([&] { return KeyboardGrabbable(s.Display); }, 2s)) {
            ++result.GrabsLeft;
            result.Faults << name + QStringLiteral(": the keyboard stayed grabbed");
        }
    }
    return result;
}

TPopupRoundsResult RunChoiceTypeOnRounds(const TChoiceTypeOnSetup& s, int rounds)
{
    // StrayLetters stays 0 in these rounds: the whole text is compared, and a wrong one counts as
    // a lost key.
    TPopupRoundsResult result;
    std::mt19937 rng(s.Seed);
    const auto between = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // One character from either source with the same range of hold times, so the two kinds of
    // round differ in where the key comes from and not in its pace.
    const auto keyHeld = [&](QChar c, bool fromTool) {
        const std::chrono::milliseconds hold(between(10, 40));
        if (fromTool) {
            s.Typist->TypeHeld(QString(c), hold, 0ms);
            return;
        }
        s.Keyboard->Key(c, true);
        std::this_thread::sleep_for(hold);
        s.Keyboard->Key(c, false);
    };
    for (int r = 0; r < rounds; ++r) {
        const TPopupHotkey& hotkey = s.Hotkeys.at(r % s.Hotkeys.size());
        // The way of choosing changes after each pass over the hotkeys, the source of the keys
        // after two passes. With two hotkeys, rounds 0-1 are Return and keyboard, 2-3 click and
        // keyboard, 4-5 Return and tool, 6-7 click and tool.
        const bool click = (r / s.Hotkeys.size()) % 2 == 1;
        const bool fromTool = (r / s.Hotkeys.size() / 2) % 2 == 1;
        const int delay = between(int(s.DelayMin.count()), int(s.DelayMax.count()));
        const QString name = QStringLiteral("round %1 (Ctrl+Alt+%2, %3, typed on %4 ms after by the %5)")
                                 .arg(r)
                                 .arg(QChar(hotkey.Vk))
                                 .arg(click ? QStringLiteral("a click") : QStringLiteral("Return"))
                                 .arg(delay)
                                 .arg(fromTool ? QStringLiteral("typing tool") : QStringLiteral("keyboard"));
        ++result.Rounds;
        s.Typist->Press(quint8('A'), {vdk::VK_CONTROL});
        s.Typist->Press(vdk::VK_DELETE);
        const QString marker = QStringLiteral("r%1 ").arg(r);
        bool ready = s.Target->WaitForText(QString(), 5s);
        if (ready) {
            s.Typist->TypeHeld(marker, 20ms);
            ready = s.Target->WaitForText(marker, 5s);
        }
        if (!ready) {
            result.Faults << name + QStringLiteral(": the editor was not set up: ") + s.Target->Text();
            ++result.LostKeys;
            continue;
        }
        // The popup is found as a window rectangle that is not in this list.
        const QList<QRect> before = ShownWindowsOf(s.Display, s.Pid);
        const int shown = s.LineCount("popup shown");
        const int hidden = s.LineCount("popup hidden");
        const int taken = s.LineCount("popup keyboard taken");
        s.Typist->Press(hotkey.Vk, {vdk::VK_CONTROL, vdk::VK_MENU}, std::chrono::milliseconds(between(20, 60)));
        QRect popup;
        // Fills popup as a side effect. Shown is not enough: the Return below must not be sent
        // before the popup has the keyboard. Windows of 4 pixels or less in height are passed
        // over.
        const bool opened = X11WaitFor([&] {
            if (s.LineCount("popup shown") <= shown || s.LineCount("popup keyboard taken") <= taken)
                return false;
            for (const QRect& w : ShownWindowsOf(s.Display, s.Pid))
                if (!before.contains(w) && w.height() > 4)
                    popup = w;
            return !popup.isEmpty();
        }, 5s);
        if (!opened) {
            result.Faults << name + QStringLiteral(": no popup; the editor holds \"") + s.Target->Text() + u'"';
            ++result.LostKeys;
            continue;
        }
        look(std::chrono::milliseconds(between(50, 150)));
        QStringList expected;
        if (click) {
            // On the first row; either row is a choice.
            s.Typist->ClickAt(popup.center().x(), popup.top() + popup.height() / 4);
            // The click may land on another row, so the phrase of any row is accepted; Return can
            // give the first one only.
            for (const QString& row : hotkey.Rows)
                expected << marker + row + s.TypedOn;
        } else {
            // Return goes by its keysym, since Key makes keysyms from character codes and Return's
            // is not one of those.
            s.Keyboard->KeyOfSym(XK_Return, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(between(10, 60)));
            s.Keyboard->KeyOfSym(XK_Return, false);
            expected << marker + hotkey.Rows.first() + s.TypedOn;
        }
        // Nothing waits for the phrase here: keys arriving while it is still being inserted are
        // the case under test.
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        for (qsizetype i = 0; i < s.TypedOn.size(); ++i) {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(between(30, 80)));
            keyHeld(s.TypedOn.at(i), fromTool);
        }
        if (!X11WaitFor([&] { return expected.contains(s.Target->Text()); }, 5s)) {
            ++result.LostKeys;
            result.Faults << name + QStringLiteral(" gave \"") + s.Target->Text() + QStringLiteral("\", expected \"")
                                 + expected.join(QStringLiteral("\" or \"")) + u'"';
        }
        // Asked after the text, so that waiting for the popup does not delay the typing.
        if (!X11WaitFor([&] { return s.LineCount("popup hidden") > hidden; }, 2s)) {
            result.Faults << name + QStringLiteral(": the popup stayed open");
            s.Typist->Press(vdk::VK_ESCAPE);
            X11WaitFor([&] { return s.LineCount("popup hidden") > hidden; }, 5s);
        }
        if (!X11WaitFor([&] { return KeyboardGrabbable(s.Display); }, 2s)) {
            ++result.GrabsLeft;
            result.Faults << name + QStringLiteral(": the keyboard stayed grabbed");
        }
    }
    return result;
}

} // namespace vdktest
