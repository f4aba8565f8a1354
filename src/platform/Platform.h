// Everything the program asks of the desktop, made and owned together: the X11
// program platform at start-up, platform/fake/FakePlatform in tests. While it
// lives it is the desktop the program-wide accessors (InputSink(),
// DesktopWindows()) answer with.
#pragma once

namespace vdk {

class TClipboard;
class TDesktopWindows;
class TInputSink;
class TKeyboardHook;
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
};

} // namespace vdk
