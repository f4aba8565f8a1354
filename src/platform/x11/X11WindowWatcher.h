// Reports which top-level window became active, from a thread of its own:
// _NET_ACTIVE_WINDOW changes where a window manager runs, the input focus
// otherwise. The program's own windows are not reported.
#pragma once

#include "platform/DesktopWindows.h"

#include <QByteArray>
#include <atomic>
#include <functional>
#include <thread>

namespace vdk {

class TX11WindowWatcher {
public:
    // onActivated runs on the watcher's thread with the window and the event
    // (EVENT_SYSTEM_FOREGROUND, or EVENT_OBJECT_FOCUS without a window manager).
    explicit TX11WindowWatcher(std::function<void(TWindowId, int)> onActivated,
                               const QByteArray& display = {});
    ~TX11WindowWatcher();
    TX11WindowWatcher(const TX11WindowWatcher&) = delete;
    TX11WindowWatcher& operator=(const TX11WindowWatcher&) = delete;

private:
    void run(QByteArray display);
    std::function<void(TWindowId, int)> fOnActivated;
    std::atomic<bool> fStop{false};
    int fWakeFd = -1;
    std::thread fThread;
};

} // namespace vdk
