// Every fake of the desktop at once, for program-level tests: a keyboard hook the
// test types through, an input sink that records what the program sends, a
// desktop of invented windows, a clipboard and system hotkeys. Installs itself
// as the program's desktop for its lifetime and puts back what was there.
#pragma once

#include <functional>

#include "platform/Platform.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/fake/FakeDesktopWindows.h"
#include "platform/fake/FakeInputSink.h"
#include "platform/fake/FakeKeyboardHook.h"
#include "platform/fake/FakeSessionEvents.h"
#include "platform/fake/FakeSystemHotkeys.h"

namespace vdk {

class TFakePlatform : public TPlatform {
public:
    // A desktop with one ordinary window (TargetWindow) that has the focus.
    static constexpr TWindowId TargetWindow = 0x2a00001;

    TFakePlatform();
    ~TFakePlatform() override;
    TFakePlatform(const TFakePlatform&) = delete;
    TFakePlatform& operator=(const TFakePlatform&) = delete;

    bool IsOpen() const override { return true; }
    TFakeKeyboardHook& Hook() override { return fHook; }
    TFakeInputSink& Sink() override { return fSink; }
    TFakeDesktopWindows& Windows() override { return fWindows; }
    TFakeClipboard& Clipboard() override { return fClipboard; }
    TFakeSystemHotkeys& SystemHotkeys() override { return fSystemHotkeys; }
    TFakeSessionEvents& Session() override { return fSession; }
    TFakeMountEvents& Mounts() override { return fMounts; }
    void WatchActiveWindows(std::function<void(TWindowId window)> onActivated) override
    {
        fOnActivated = std::move(onActivated);
    }
    // No accessibility unless a test gives one: the caret comes from the fallback.
    TCaretSource* Caret = nullptr;
    TCaretSource* AccessibleCaret(std::function<void(const TRect&)>) override { return Caret; }
    // No browser reports loaded pages unless a test gives them.
    TPageLoadEvents* PageLoadSource = nullptr;
    TPageLoadEvents* PageLoads() override { return PageLoadSource; }

    // The user types text as the hook reports it: for every character a key
    // press, the character and the release. "\r" is Return, "\b" Backspace.
    void Type(const QString& text);
    // The user presses a hotkey code. The hook reports it only when it catches
    // the code (grabbed); false when the key went to the window in front instead.
    bool PressHotkey(quint16 code);
    // Another window becomes the active one, as the window manager reports it.
    void ActivateWindow(TWindowId window);

private:
    TFakeKeyboardHook fHook;
    TFakeInputSink fSink;
    TFakeDesktopWindows fWindows;
    TFakeClipboard fClipboard;
    TFakeSystemHotkeys fSystemHotkeys;
    TFakeSessionEvents fSession;
    TFakeMountEvents fMounts;
    std::function<void(TWindowId)> fOnActivated;
    TInputSink* fPreviousSink;
    TDesktopWindows* fPreviousWindows;
};

} // namespace vdk
