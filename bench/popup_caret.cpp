// Where popups open, with the settings a new user has: 24 popups (three
// kinds, each on eight lines of a text: two phrases of an abbreviation, a
// phrase that asks first, a folder's hotkey), the caret moved to its line by
// the arrow keys before each, the mouse pointer far away in a corner. Counted:
// the popups that opened on the caret's line. The program runs on the
// benchmark's own X server under a window manager (openbox or matchbox), with
// the harness's editor, which tells its caret through accessibility, in front.
#include "AccessibleDesktop.h"
#include "CaretPhrases.h"
#include "X11Harness.h"

#include "core/VirtualKeys.h"
#include "platform/x11/X11InputSink.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>

using namespace vdktest;
using namespace std::chrono_literals;

namespace {

void popupCaretLine(benchmark::State& state)
{
    const auto wm = state.range(0) == 0 ? TWindowManager::Openbox : TWindowManager::Matchbox;
    const QByteArray config = state.range(1) ? "<Expert><DoACC>1</DoACC></Expert>" : "";
    TXServer server(wm);
    if (!server.Ok()) {
        state.SkipWithError(qPrintable(server.Error()));
        return;
    }
    TTrayStandIn tray(server.Display());
    TAccessibleDesktop desktop(server.Display(), QStringLiteral(VDK_PROGRAM));
    const QString failed = desktop.Start(config, WriteCaretPhrases);
    if (!failed.isEmpty()) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(failed), desktop.Output.constData());
        state.SkipWithError(qPrintable(failed));
        return;
    }
    TTypist user(server.Display());
    user.Sink().MoveMouse(1200, 900, false);
    user.Sink().Flush();
    const QStringList lines = {QStringLiteral("one"),  QStringLiteral("two"),   QStringLiteral("three"),
                               QStringLiteral("four"), QStringLiteral("five"),  QStringLiteral("six"),
                               QStringLiteral("seven"), QStringLiteral("eight")};
    const struct {
        const char* name;
        std::function<void()> open;
    } kinds[] = {
        {"abbreviation", [&] { user.TypeHeld(QStringLiteral("zdup "), 40ms); }},
        {"asks first", [&] { user.TypeHeld(QStringLiteral("cnf "), 60ms); }},
        {"folder hotkey", [&] { user.Press(quint8('F'), {vdk::VK_CONTROL, vdk::VK_MENU}, 60ms); }},
    };
    // The accessibility side comes up a little after the start: not counted
    // until one popup found the caret.
    const bool warm = X11WaitFor([&] {
        if (!desktop.StartOnLine(user, lines, 2))
            return false;
        QPoint caret;
        const QRect popup = desktop.PopupOpenedBy(kinds[0].open, user);
        return desktop.Target().CaretPos(caret) && TAccessibleDesktop::OnCaretLine(popup, caret);
    }, 30s);
    int onLine = 0, tries = 0;
    for (auto _ : state) {
        for (int line = 1; line <= int(lines.size()); ++line) {
            for (const auto& kind : kinds) {
                ++tries;
                if (!desktop.StartOnLine(user, lines, line)) {
                    std::fprintf(stderr, "line %d, %s: the editor did not follow\n", line, kind.name);
                    continue;
                }
                const QRect popup = desktop.PopupOpenedBy(kind.open, user);
                QPoint caret;
                const bool told = desktop.Target().CaretPos(caret);
                if (told && TAccessibleDesktop::OnCaretLine(popup, caret)) {
                    ++onLine;
                    continue;
                }
                std::fprintf(stderr, "line %d, %s: popup at %d,%d, caret at %d,%d\n", line, kind.name, popup.left(),
                             popup.top(), caret.x(), caret.y());
            }
        }
    }
    state.counters["warm"] = warm ? 1 : 0;
    state.counters["tries"] = tries;
    state.counters["on_line"] = onLine;
}

} // namespace

// Window manager (0 openbox, 1 matchbox), accessibility option (Expert DoACC) on.
BENCHMARK(popupCaretLine)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
