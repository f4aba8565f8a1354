// The program's copy of what the user typed into each target window, with a
// caret and a selection, kept in step with the editing keys of a common edit
// control; the matcher looks for abbreviations at its caret. Also tracks the
// target window of insertion and routes the hook's key events. Main thread only.
#pragma once

#include "core/HotkeyCode.h"
#include "core/TextDelimiters.h"
#include "platform/DesktopWindows.h"

#include <QString>
#include <memory>
#include <vector>

namespace vdk {

struct AutoWordRec {
    TWindowId MainWindow = 0;
    TWindowId EditControl = 0;
    QString Text;
    QString AppExe;
    int Pos = 0;  // caret, 0-based
    int SelStart = 0;
    int SelCount = 0;
    int SentenceStart = 0;  // 1-based, kept by auto-learn
    bool Corrected = false;
    bool HasManualInput = false;
};
using PAutoWordRec = AutoWordRec*;

// The message numbers this stage posts, kept for logs and tests.
enum : quint32 { WM_PASTEINTOMIRROR = 1060 };

// What the mirror needs of the program around it: the desktop's windows and
// their programs, the cursor popup, hotkeys, the macro language's monitors and
// the clipboard.
class IMirrorHost {
public:
    virtual ~IMirrorHost() = default;
    // The window's program, lower-cased; empty when unknown.
    virtual QString WindowExe(TWindowId wnd) = 0;
    virtual QString WindowCaption(TWindowId wnd) = 0;
    virtual bool IsOwnWindowActive() = 0;
    // The window phrases would go into, searched from the program's main window.
    virtual TWindowId FindActivatableWindow(TWindowId from) = 0;
    virtual bool IsFloatingToolbar(TWindowId wnd) = 0;
    virtual TWindowId MainWindowHandle() = 0;
    // Windows that never become the target (the panel, notifications, tooltips).
    virtual bool IsIgnoredWindow(TWindowId wnd) = 0;
    virtual int MacroDialogDepth() = 0;
    virtual void RememberMacroDialogTarget(TWindowId wnd) = 0;
    // The cursor popup's keys; handled: the popup used the key. The answer is ProcKey's.
    virtual bool PopupKeyDown(quint16 key, bool isChar, bool& handled, TVdkShiftKeys shift) = 0;
    virtual void PopupKeyUp(quint16 key, TVdkShiftKeys shift) = 0;
    virtual bool CheckActiveHotkey(quint16 key, TVdkShiftKeys shift, bool& handled) = 0;
    virtual void SetPasteCanceled(bool value) = 0;
    // The wait-for monitor of the macro language and the per-application items.
    virtual void InputChanged() = 0;
    virtual void CharsChanged(QStringView typed) = 0;
    virtual void TargetChanged(TWindowId wnd) = 0;
    virtual void StartAppCaptionTimer() = 0;
    // The typing speedometer closes its measuring window.
    virtual void SkipSpeedMeasure() = 0;
    virtual void ClearRememberedCaret() = 0;
    // Message 1060: WMPasteIntoMirror, once the target had the paste keys.
    virtual void PostPasteIntoMirror(TWindowId mainWindow, TWindowId editControl) = 0;
    virtual QString ClipboardText() = 0;
};

// What the mirror tells the matcher, whose undo detection and auto-learn follow
// the mirrored text.
class IMirrorMatcher {
public:
    virtual ~IMirrorMatcher() = default;
    // The undo check (backspace: caused by Backspace).
    virtual void ProcBadAutotextCounter(bool backspace) = 0;
    virtual void ResetUndoDetection() = 0;
    // Closes the sentence of rec (learn: learn from it).
    virtual void FinishAutoLearnSentence(PAutoWordRec rec, bool learn) = 0;
    virtual bool AutoLearnActiveInApp(const QString& app, const QString& caption) = 0;
    virtual void RemoveLastLearnedWord(bool doCorrect) = 0;
    // A key or click that may move the caret came while keys are typed on
    // behind an expansion: true when that is so (the matcher takes note), and
    // the record is left as it is.
    virtual bool CaretMovedWhileTypingOn() = 0;
    // A character the user typed that is in the target behind everything
    // before it, matched as if it had just been typed.
    virtual void MatchTypedChar(QChar ch) = 0;
};

class TTypedTextMirror {
public:
    explicit TTypedTextMirror(IMirrorHost& host, TDesktopWindows* windows = nullptr);
    // The matcher made over this mirror; null: none.
    void SetMatcher(IMirrorMatcher* matcher) { fMatcher = matcher; }

    // Settings.
    bool fWatchClipboard = false;  // Expert "WatchClipboard"
    // The program-wide set of the setting "SentenceDelimiters" (a blank added for words).
    static bool IsWordSeparator(QChar c) { return AlWordDelimiters().contains(c); }
    static bool IsSentenceSeparator(QChar c) { return AlSentenceDelimiters().contains(c); }

    int fUserActionsCount = 0;
    // Grows with every key or click that may have moved the target's caret
    // where the record cannot follow it for sure.
    int fCaretMoves = 0;
    bool ReCheckWnd = false;

    // The records, one per target main window, in order of creation.
    const std::vector<std::unique_ptr<AutoWordRec>>& WordRecs() const { return fWordRecs; }
    PAutoWordRec FindWordRec(TWindowId wnd) const;
    PAutoWordRec AddWordRec(TWindowId wnd, TWindowId editControl = 0);
    PAutoWordRec GetCurrentWordRec();
    // At idle: records of windows that are gone are dropped.
    void PurgeWordRecs();
    static void ClearWordRec(PAutoWordRec rec);
    // A key without a character that moves the caret or changes the text
    // around it in a common edit control (ctrlOnly: Ctrl is the one modifier held).
    static bool MovesCaret(quint16 key, bool ctrlOnly);
    static QString GetTypedText(const AutoWordRec* rec);
    void CountUserAction() { ++fUserActionsCount; }
    // The program and window caption of the current record; empty when there is none.
    void GetTargetAppInfo(QString& exe, QString& caption);
    void ResetCurrentWordRec();
    // The matcher's auto-learn closes the sentence of rec without learning from it.
    void FinishSentence(PAutoWordRec rec);
    // A button pressed in another program's window (0: unknown, the target's):
    // the text mirrored for that window no longer ends where its caret is.
    void MouseDown(TWindowId wnd);

    TWindowId GetWndBeforePopup();
    void SetWndBeforePopup(TWindowId value);
    TWindowId FindTargetWindow(TWindowId from);

    // One key event of the hook; true when a typed character goes on to the matcher.
    bool ProcKey(quint16 key, bool isChar, bool down, bool injected, TVdkShiftKeys shiftKeys);
    void MirrorKeyDown(quint16 key, bool isChar, TVdkShiftKeys shiftKeys);
    // What the user typed on behind an expansion, typed again after its
    // phrase: it counts as typed now, so that an abbreviation among it expands
    // in turn. False without a matcher: the record only takes the text.
    bool TypedOnAgain(const QString& text);
    // Message 1060: the clipboard text at the caret when the target is still the same.
    void WMPasteIntoMirror(TWindowId mainWindow, TWindowId editControl);
    // Message 1074.
    void OnWindowActivated(TWindowId wnd);

private:
    void Cleared(PAutoWordRec rec);
    static void Normalise(AutoWordRec& r);

    IMirrorHost& fHost;
    IMirrorMatcher* fMatcher = nullptr;
    TDesktopWindows* fWindows;
    std::vector<std::unique_ptr<AutoWordRec>> fWordRecs;
    TWindowId fWndBeforePopup = 0;
};

} // namespace vdk
