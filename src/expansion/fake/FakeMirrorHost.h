// The mirror's host for tests: one target window and its program, answers from
// its fields, and a record of what the mirror asked for.
#pragma once

#include "expansion/TypedTextMirror.h"

#include <QList>
#include <QSet>

namespace vdk {

// Lets a test steer the mirror by setting public fields before a call and reading the counters
// after it. Queries give the same answer for every window, except IsIgnoredWindow, and
// notifications without a counter or list are dropped. Nothing here resets the records, so they
// add up over the object's life.
class TFakeMirrorHost : public IMirrorHost {
public:
    QString Exe;
    QString Caption;
    TWindowId Target = 0; // what FindActivatableWindow finds
    QSet<TWindowId> Ignored;
    QString Clipboard;
    bool OwnWindowActive = false;

    QList<TWindowId> PastesPosted; // main windows of message 1060
    int CaretsCleared = 0;
    int PasteCancels = 0;

    QString WindowExe(TWindowId) override { return Exe; }
    QString WindowCaption(TWindowId) override { return Caption; }
    bool IsOwnWindowActive() override { return OwnWindowActive; }
    // Ignored is not consulted: a window set in both fields is still found.
    TWindowId FindActivatableWindow(TWindowId) override { return Target; }
    bool IsFloatingToolbar(TWindowId) override { return false; }
    TWindowId MainWindowHandle() override { return 0; }
    bool IsIgnoredWindow(TWindowId wnd) override { return Ignored.contains(wnd); }
    int MacroDialogDepth() override { return 0; }
    void RememberMacroDialogTarget(TWindowId) override {}
    // The bool reference is left unwritten, so the caller keeps the value it passed in.
    bool PopupKeyDown(quint16, bool, bool&, TVdkShiftKeys) override { return true; }
    void PopupKeyUp(quint16, TVdkShiftKeys) override {}
    bool CheckActiveHotkey(quint16, TVdkShiftKeys, bool&) override { return true; }
    // Counts only requests to cancel: true, false, true leaves PasteCancels at 2.
    void SetPasteCanceled(bool value) override { PasteCancels += value ? 1 : 0; }
    void InputChanged() override {}
    void CharsChanged(QStringView) override {}
    void TargetChanged(TWindowId) override {}
    void StartAppCaptionTimer() override {}
    void SkipSpeedMeasure() override {}
    void ClearRememberedCaret() override { ++CaretsCleared; }
    // Repeated posts for one window are kept, so the list's size is the number of posts.
    void PostPasteIntoMirror(TWindowId mainWindow, TWindowId) override { PastesPosted << mainWindow; }
    QString ClipboardText() override { return Clipboard; }
};

} // namespace vdk
