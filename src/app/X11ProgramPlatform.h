// The desktop of the running program: the X11 seams, our X11 keyboard hook and
// the clipboard, made together at start-up and kept until the program ends.
#pragma once

#include "hook/X11KeyboardHook.h"
#include "platform/PageLoadEvents.h"
#include "platform/Platform.h"
#include "platform/linux/LogindSession.h"
#include "platform/linux/MountTable.h"
#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11SystemHotkeys.h"

#include <memory>

namespace vdk {
class TAtspiCaret;
class TX11WindowWatcher;
} // namespace vdk

class TX11ProgramPlatform : public vdk::TPlatform {
public:
    // Needs a QGuiApplication (the clipboard).
    TX11ProgramPlatform();
    // Before the QGuiApplication: the X connections the platform opens as it
    // is made are opened meanwhile on a thread of their own.
    static void PrepareConnections();
    ~TX11ProgramPlatform() override;

    bool IsOpen() const override { return fX11.IsOpen(); }
    vdk::TX11KeyboardHook& Hook() override { return fHook; }
    vdk::TInputSink& Sink() override { return fX11.Sink(); }
    vdk::TDesktopWindows& Windows() override { return fX11.Windows(); }
    vdk::TClipboard& Clipboard() override { return fClipboard; }
    vdk::TSystemHotkeys& SystemHotkeys() override { return fSystemHotkeys; }
    // Connects to the system bus when first asked, not while the program starts.
    vdk::TSessionEvents& Session() override;
    vdk::TMountEvents& Mounts() override { return fMounts; }
    void WatchActiveWindows(std::function<void(vdk::TWindowId window)> onActivated) override;
    vdk::TCaretSource* AccessibleCaret(std::function<void(const vdk::TRect& rect)> onCaret) override;
    vdk::TPageLoadEvents* PageLoads() override;

private:
    vdk::TX11Platform fX11;
    vdk::TX11KeyboardHook fHook;
    vdk::TX11Clipboard fClipboard;
    vdk::TX11SystemHotkeys fSystemHotkeys;
    std::unique_ptr<vdk::TLogindSession> fSession;
    vdk::TMountTable fMounts;
    std::unique_ptr<vdk::TX11WindowWatcher> fWindowWatcher;
    class TLazyCaret;
    void EnsureLazyCaret();
    std::shared_ptr<TLazyCaret> fAccessibleCaret;
};
