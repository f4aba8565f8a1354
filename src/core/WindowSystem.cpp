/*
 * Holds one process-wide pointer to the window system in use and answers with a shared empty
 * desktop while that pointer is null.
 */
#include "core/WindowSystem.h"

#include <atomic>

namespace vdk {
namespace {

class TNoWindows final : public IWindowSystem {
public:
    WindowHandle FocusedWindow() override { return 0; }
    QList<WindowHandle> TopLevelWindows() override { return {}; }
    QString WindowTitle(WindowHandle) override { return {}; }
    QString WindowClass(WindowHandle) override { return {}; }
    qint64 WindowProcessId(WindowHandle) override { return 0; }
};

std::atomic<IWindowSystem*> gWindowSystem{nullptr};

} // namespace

IWindowSystem& WindowSystem()
{
    if (IWindowSystem* ws = gWindowSystem.load())
        return *ws;
    static TNoWindows none;
    return none;
}

IWindowSystem* SetWindowSystem(IWindowSystem* windowSystem)
{
    // The exchange is one atomic step, so the caller gets back exactly the pointer it displaced.
    return gWindowSystem.exchange(windowSystem);
}

} // namespace vdk
