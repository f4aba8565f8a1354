/*
 * Simulates a desktop's windows with a table keyed by window id, which AddWindow fills. Queries
 * about an id that is not in the table answer 0, false or an empty rectangle, and state changes on
 * it return false.
 */
#include "platform/fake/FakeDesktopWindows.h"

namespace vdk {

TWindowId TFakeDesktopWindows::AddWindow(const QString& title, qint64 pid, const QString& windowClass)
{
    const TWindowId id = NextId++;
    Window window;
    window.title = title;
    window.windowClass = windowClass;
    window.pid = pid;
    Windows.insert(id, window);
    // The newest window goes to the front of Order but to the end of Clients: adding windows 1 and
    // 2 to empty lists gives Order 2, 1 and Clients 1, 2.
    Order.prepend(id);
    Clients.append(id);
    return id;
}

bool TFakeDesktopWindows::Activate(TWindowId window)
{
    // Recorded before the check, so attempts on unknown windows show up in the log too.
    Activations << QString::number(window);
    if (!Windows.contains(window))
        return false;
    Active = window;
    return true;
}

bool TFakeDesktopWindows::IsActivatable(TWindowId window)
{
    return Windows.contains(window) && Windows[window].activatable && !Windows[window].minimized;
}

bool TFakeDesktopWindows::IsMinimized(TWindowId window)
{
    return Windows.contains(window) && Windows[window].minimized;
}

bool TFakeDesktopWindows::Restore(TWindowId window)
{
    if (!Windows.contains(window))
        return false;
    Windows[window].minimized = false;
    return true;
}

bool TFakeDesktopWindows::SetWindowState(TWindowId window, TWindowState state)
{
    if (!Windows.contains(window))
        return false;
    Window& w = Windows[window];
    switch (state) {
    case TWindowState::Maximize: w.maximized = true; w.minimized = false; break;
    // The maximized flag is kept, so Restore() brings a maximized window back maximized, while
    // TWindowState::Restore clears both flags.
    case TWindowState::Minimize: w.minimized = true; break;
    case TWindowState::Restore: w.maximized = false; w.minimized = false; break;
    case TWindowState::Hide: w.hidden = true; break;
    case TWindowState::Show: w.hidden = false; break;
    }
    return true;
}

qint64 TFakeDesktopWindows::WindowPid(TWindowId window)
{
    return Windows.contains(window) ? Windows[window].pid : 0;
}

TWindowId TFakeDesktopWindows::FocusWindow(TWindowId window)
{
    if (!Windows.contains(window))
        return 0;
    // A focus of 0 stands for none set, and the window itself is then the answer.
    return Windows[window].focus ? Windows[window].focus : window;
}

TWindowId TFakeDesktopWindows::TopLevel(TWindowId window)
{
    if (!Windows.contains(window))
        return 0;
    return Windows[window].topLevel ? Windows[window].topLevel : window;
}

QRect TFakeDesktopWindows::WindowRect(TWindowId window)
{
    return Windows.contains(window) ? Windows[window].rect : QRect();
}

bool TFakeDesktopWindows::LockKeyboardGroup(int group)
{
    // With two group names only 0 and 1 pass; -1 and 2 return false and leave Group as it was.
    if (group < 0 || group >= GroupNames.size())
        return false;
    Group = group;
    return true;
}

} // namespace vdk
