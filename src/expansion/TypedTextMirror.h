// The program's copy of what the user typed into each target window, with a
// caret and a selection, kept in step with the editing keys of a common edit
// control; the matcher looks for abbreviations at its caret. Also tracks the
// target window of insertion and routes the hook's key events. Main thread only.
#pragma once

#include "platform/DesktopWindows.h"
#include "platform/HotkeyCode.h"

#include <QString>
#include <functional>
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

class TTypedTextMirror {
public:
    explicit TTypedTextMirror(TDesktopWindows* windows = nullptr);

    // Settings.
    bool fWatchClipboard = false;  // Expert "WatchClipboard"
    QString WordSeparators = QStringLiteral(" .;!?\t\r\n");
    QString SentenceSeparators = QStringLiteral(".;!?\t\r\n");

    int fUserActionsCount = 0;
    bool ReCheckWnd = false;

    // The records, one per target main window, in order of creation.
    const std::vector<std::unique_ptr<AutoWordRec>>& WordRecs() const { return fWordRecs; }
    PAutoWordRec FindWordRec(TWindowId wnd) const;
    PAutoWordRec AddWordRec(TWindowId wnd, TWindowId editControl = 0);
    PAutoWordRec GetCurrentWordRec();
    // At idle: records of windows that are gone are dropped.
    void PurgeWordRecs();
    static void ClearWordRec(PAutoWordRec rec);
    static QString GetTypedText(const AutoWordRec* rec);
    void CountUserAction() { ++fUserActionsCount; }
    // The program and window caption of the current record; empty when there is none.
    void GetTargetAppInfo(QString& exe, QString& caption);
    void ResetCurrentWordRec();
    // A button pressed in another program's window (0: unknown, the target's):
    // the text mirrored for that window no longer ends where its caret is.
    void MouseDown(TWindowId wnd);

    TWindowId GetWndBeforePopup();
    void SetWndBeforePopup(TWindowId value);
    TWindowId FindTargetWindow(TWindowId from);

    // One key event of the hook; true when a typed character goes on to the matcher.
    bool ProcKey(quint16 key, bool isChar, bool down, bool injected, TVdkShiftKeys shiftKeys);
    void MirrorKeyDown(quint16 key, bool isChar, TVdkShiftKeys shiftKeys);
    // Message 1060: the clipboard text at the caret when the target is still the same.
    void WMPasteIntoMirror(TWindowId mainWindow, TWindowId editControl);
    // Message 1074.
    void OnWindowActivated(TWindowId wnd);

    // Neighbours; each is called only when set.
    std::function<QString(TWindowId)> WindowExe;      // lower-cased program name; default from the process
    std::function<QString(TWindowId)> WindowCaption;
    std::function<bool()> IsOwnWindowActive;
    std::function<bool(TWindowId)> IsFloatingToolbar;
    std::function<TWindowId(TWindowId)> FindActivatableWindow;
    std::function<TWindowId()> MainWindowHandle;
    // Windows that never become the target (the panel, notifications, tooltips).
    std::function<bool(TWindowId)> IsIgnoredWindow;
    std::function<int()> MacroDialogDepth;
    std::function<void(TWindowId)> RememberMacroDialogTarget;
    std::function<bool(quint16 key, bool isChar, bool& handled, TVdkShiftKeys shift)> PopupKeyDown;
    std::function<void(quint16 key, TVdkShiftKeys shift)> PopupKeyUp;
    std::function<bool(quint16 key, TVdkShiftKeys shift, bool& handled)> CheckActiveHotkey;
    std::function<void(bool)> SetPasteCanceled;
    std::function<void()> OnInputChanged;                     // wait-for monitor
    std::function<void(QStringView typed)> OnCharsChanged; // wait-for monitor
    std::function<void(TWindowId)> OnTargetChanged;           // wait-for monitor, per-application items
    std::function<void()> StartAppCaptionTimer;
    std::function<void()> SkipSpeedMeasure;  // the typing speedometer closes its measuring window
    std::function<void()> ClearRememberedCaret;
    std::function<void(quint32 msg, TWindowId wParam, TWindowId lParam)> PostMessage;
    std::function<QString()> ClipboardText;
    // The undo check of the matcher (flag: caused by Backspace).
    std::function<void(bool backspace)> ProcBadAutotextCounter;
    // Undo detection reset by ResetCurrentWordRec.
    std::function<void()> ResetUndoDetection;
    // Auto-learn: close the sentence (learn flag), take back the last word.
    std::function<void(PAutoWordRec rec, bool learn)> FinishAutoLearnSentence;
    std::function<bool(const QString& app, const QString& caption)> AutoLearnActiveInApp;
    std::function<void(bool doCorrect)> RemoveLastLearnedWord;

private:
    void Cleared(PAutoWordRec rec);
    static void Normalise(AutoWordRec& r);
    bool IsWordSeparator(QChar c) const { return WordSeparators.contains(c); }
    QString ExeOf(TWindowId wnd) const;
    QString CaptionOf(TWindowId wnd) const { return WindowCaption ? WindowCaption(wnd) : QString(); }

    TDesktopWindows* fWindows;
    std::vector<std::unique_ptr<AutoWordRec>> fWordRecs;
    TWindowId fWndBeforePopup = 0;
};

} // namespace vdk
