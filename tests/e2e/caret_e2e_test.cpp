// The popup at the text cursor of a program that tells its caret through the
// desktop's accessibility bus, with the mouse pointer far away: the popup
// opens at the caret, not at the pointer.
#include "AccessibleDesktop.h"
#include "CaretPhrases.h"
#include "X11Harness.h"

#include "core/VirtualKeys.h"
#include "platform/x11/X11InputSink.h"

#include "TestSupport.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace vdktest;

TEST(CaretE2E, ThePopupOpensAtTheCaretAnAccessibleProgramReports)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        GTEST_SKIP() << "needs the test X server (VDK_TEST_DISPLAY)";
    TAccessibleDesktop desktop(display, QStringLiteral(VDK_PROGRAM));
    const QString failed = desktop.Start("", WriteCaretPhrases);
    if (failed == QLatin1String(TAccessibleDesktop::NoBus))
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
        TAccessibleDesktop desktop(display, QStringLiteral(VDK_PROGRAM));
        const QString failed = desktop.Start(setting.config, WriteCaretPhrases);
        if (failed == QLatin1String(TAccessibleDesktop::NoBus))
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
        const auto startOnLine = [&](int line) { return desktop.StartOnLine(user, seven, line); };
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
                        return TAccessibleDesktop::OnCaretLine(popup, caret);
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
