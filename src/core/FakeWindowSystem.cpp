/*
 * Keeps the scripted windows in a map by handle and their order in a list, which adding and
 * removing change together. Handles count upwards and are not reused; removing the focused window
 * resets the focus to 0.
 */
#include "core/FakeWindowSystem.h"

namespace vdk {

WindowHandle TFakeWindowSystem::AddWindow(const QString& title, qint64 processId, const QString& windowClass)
{
    const WindowHandle handle = fNext++;
    fWindows.insert(handle, Window{title, windowClass, processId});
    fOrder.append(handle);
    return handle;
}

void TFakeWindowSystem::RemoveWindow(WindowHandle window)
{
    fWindows.remove(window);
    fOrder.removeAll(window);
    if (fFocused == window)
        fFocused = 0;
}

void TFakeWindowSystem::SetTitle(WindowHandle window, const QString& title)
{
    auto it = fWindows.find(window);
    if (it != fWindows.end())
        it->title = title;
}

} // namespace vdk
