// Everything the program asks of the desktop, made and owned together: the X11
// program platform at start-up, platform/fake/FakePlatform in tests. While it
// lives it is the desktop the program-wide accessors (InputSink(),
// DesktopWindows()) answer with.
#pragma once

#include "platform/DesktopWindows.h"

#include <functional>

namespace vdk {

class TCaretSource;
class TClipboard;
struct TRect;
class TInputSink;
class TKeyboardHook;
class TMountEvents;
class TPageLoadEvents;
class TSessionEvents;
class TSystemHotkeys;

class TPlatform {
public:
    virtual ~TPlatform() = default;

    // False when the desktop could not be reached: the program then runs
    // without watching or sending keys.
    virtual bool IsOpen() const = 0;
    virtual TKeyboardHook& Hook() = 0;
    virtual TInputSink& Sink() = 0;
    virtual TDesktopWindows& Windows() = 0;
    virtual TClipboard& Clipboard() = 0;
    virtual TSystemHotkeys& SystemHotkeys() = 0;
    // The screen lock of the login session, and the file systems coming and going.
    virtual TSessionEvents& Session() = 0;
    virtual TMountEvents& Mounts() = 0;

    // From now on onActivated hears, on the main thread, of every top-level
    // window that becomes active; nothing is reported where the desktop cannot tell.
    virtual void WatchActiveWindows(std::function<void(TWindowId window)> onActivated) = 0;
    // The accessibility caret, started on first use; onCaret hears on the main
    // thread of every caret move it reports. Null where there is none.
    virtual TCaretSource* AccessibleCaret(std::function<void(const TRect& rect)> onCaret) = 0;
    // The browsers' reports of loaded pages, through the same accessibility side; null where there are none.
    virtual TPageLoadEvents* PageLoads() = 0;
};

} // namespace vdk
