// The expansion pipeline put together over the phrase library: the hook link
// feeds the typed-text mirror and the matcher, whose decisions go to the
// insertion and from there to the output roads; phrase hotkeys go the same way.
// The program owns one for its whole run.
#pragma once

#include "data/DataObserver.h"
#include "expansion/AutotextMatcher.h"
#include "expansion/ClipboardViewer.h"
#include "expansion/HKEngine.h"
#include "expansion/HotkeyHandler.h"
#include "expansion/KeyboardHookLink.h"
#include "expansion/MacroExpander.h"
#include "expansion/PhraseInsertion.h"
#include "expansion/PhraseOutput.h"
#include "expansion/TypedTextMirror.h"
#include "expansion/ValueMacros.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>

class TCustomVdkData;
class TCustomVdkFolder;
class TVdkLibrary;

namespace vdkmacro {
class TMacroEngine;
}

namespace vdk {

class TClipboard;
class TClipboardServices;
class TKeyboardHook;

// The settings the pipeline reads (Expert section unless said otherwise).
struct TExpansionSettings {
    bool BlockEnter = true;
    bool ForceFocus = true;
    QString GlobalPrefix;
    int MinRefineLength = 3;
    int AutoCapsCount = 2;
    int MaxAutotextLength = 32;
    int PopupPasteDelay = 70;
    int RichClbDelay = 100;
    int KeyDelay = 0;
    bool RndDelay = false;
    int KeyByKeyPasteMethod = 0;
    int TakeClbFrom = 750;
    // The user's clipboard is their data: put back after every paste unless turned off.
    bool ClipboardBackup = true;
    QList<QPair<QString, int>> AppMethods;
    bool KeyExtraInfo = true;
    QString AllowedApps, DeclinedApps;
    bool AutoSkip = true;            // General "AutoSkip"
    bool IgnoreCaps = false;         // General "IgnoreCaps"
    int MaxCharsAfterPopup = 3;
    int MaxUnwantedChars = 10;
    bool SaveMeta = true;
};

// What the pipeline needs of the program around it.
class IExpansionHost : public IHookLinkHost, public IInsertionHost, public IHotkeyHost {
public:
    // The caret located in the previous target no longer applies.
    virtual void ClearRememberedCaret() = 0;
    // One of several phrases for the insert command or the parse directive:
    // entry item (from 1), at random for -2, or for -1 the user's pick in a popup
    // at the target's text cursor; nullptr: none (cancelled).
    virtual TVdkData* ChoosePhrase(const QList<TVdkData*>& candidates, int item) = 0;
    // The notice of a failed macro command, and whether the user keeps it on.
    virtual bool MacroErrorHintOn() = 0;
    virtual void ShowMacroErrorHint(const QString& text) = 0;
    // The balloon directive: a click on the balloon runs onClick in the target.
    virtual void ShowMacroBalloon(const QString& title, const QString& text, const QString& onClick) = 0;
};

class TExpansionEngine : private IHookLinkPipeline,
                         private IMirrorHost,
                         private IOutputHost,
                         private IMatcherHost,
                         private IMacroHost,
                         private IHotkeyPipeline,
                         private TDataObserver {
public:
    using TMatcher = TAutotextMatcher<TVdkData>;

    // windows may be null (tests without a desktop). The clipboard services go
    // over clipboard when one is given, else over Qt's unless a test set its own.
    TExpansionEngine(TKeyboardHook* hook, IExpansionHost& host, TVdkLibrary& library, TDesktopWindows* windows,
                     TClipboard* clipboard = nullptr);
    ~TExpansionEngine();
    TExpansionEngine(const TExpansionEngine&) = delete;
    TExpansionEngine& operator=(const TExpansionEngine&) = delete;

    void ApplySettings(const TExpansionSettings& settings);
    // The program's auto-learn; null unplugs it.
    void SetAutoLearn(TAutoLearnHooks* autoLearn);
    // A suggestion chosen in the popup goes into the target in place of the typed part of its word.
    // A partial one is followed by the continuations of the sentence at once.
    void AcceptSuggestion(const QString& text, bool partial = false);
    // A part key on a suggestion row.
    void AcceptSuggestionPart(const QString& text, const QStringList& following, bool bigPart);
    // The phrase lives in a password-protected file; unset: none does.
    std::function<bool(TVdkData* phrase)> IsProtectedPhrase;
    // The clipboard's plain text.
    QString ClipboardPlainText() { return ClipboardText(); }
    // The caption of the main window of the record's target.
    QString CaptionOf(const AutoWordRec& rec) { return TargetCaption(rec); }
    // The program of the window that had the focus before the popup.
    QString TargetExe() { return WindowExe(fMirror.GetWndBeforePopup()); }
    // Phrases restricted to programs (their hotkeys above all) follow the target window.
    void UpdateTargetAppVisibility();

    TKeyboardHookLink& Link() { return fLink; }
    TTypedTextMirror& Mirror() { return fMirror; }
    TMatcher& Matcher() { return *fMatcher; }
    TPhraseOutput& Output() { return fOutput; }
    TMacroExpander& Macros() { return fMacros; }
    TValueMacroExpander& Values() { return fValues; }
    TPhraseInsertion& Insertion() { return *fInsertion; }
    THKEngine& Hotkeys() { return fHotkeys; }
    THotkeyHandler& HotkeyHandler() { return *fHotkeyHandler; }
    // Not connected until the program connects it.
    TClipboardViewer& ClipboardViewer() { return *fClipboardViewer; }

private:
    class THotkeyBridge;

    bool ProcKey(quint16 key, bool isChar, bool down, bool injected) override;
    void ProcChar(QChar ch, quint8 vk, quint8 flags) override;
    void MouseDown(int button, qint32 notification) override;
    void SetHotkeysEnabled(bool enabled) override;
    TWindowId WndBeforePopup() override;
    void SetWndBeforePopup(TWindowId wnd) override;
    bool ForceFocus() override;
    quint16 PartExecutionHotkey() override;

    QString WindowExe(TWindowId wnd) override;
    QString WindowCaption(TWindowId wnd) override;
    bool IsOwnWindowActive() override;
    TWindowId FindActivatableWindow(TWindowId from) override;
    bool IsFloatingToolbar(TWindowId wnd) override;
    TWindowId MainWindowHandle() override;
    bool IsIgnoredWindow(TWindowId wnd) override;
    int MacroDialogDepth() override;
    void RememberMacroDialogTarget(TWindowId wnd) override;
    bool PopupKeyDown(quint16 key, bool isChar, bool& handled, TVdkShiftKeys shift) override;
    void PopupKeyUp(quint16 key, TVdkShiftKeys shift) override;
    bool CheckActiveHotkey(quint16 key, TVdkShiftKeys shift, bool& handled) override;
    void SetPasteCanceled(bool value) override;
    void InputChanged() override;
    void CharsChanged(QStringView typed) override;
    void TargetChanged(TWindowId wnd) override;
    void StartAppCaptionTimer() override;
    void SkipSpeedMeasure() override;
    void ClearRememberedCaret() override;
    void PostPasteIntoMirror(TWindowId mainWindow, TWindowId editControl) override;
    QString ClipboardText() override;

    QString TargetProgram(TWindowId wnd) override;
    bool MatchingPaused() override;
    bool EnterHeldBack() override;
    QString TargetCaption(const AutoWordRec& rec) override;
    bool AutoLearnActiveInApp(const QString& app, const QString& caption) override;
    void LearnInsertedText(const QString& text) override;
    void FinishAutoLearnSentence(bool learn) override;
    void ProcessMessages() override;
    void Sleep(int ms) override;
    bool MayRunPhrase(TCustomVdkPhrase* phrase) override { return fHost.MayRunPhrase(phrase); }
    void BeforePasteKeys() override;

    QList<TVdkData*> FindAutotext(const QString& autotext) override;
    TVdkData* ChoosePhrase(const QList<TVdkData*>& candidates, int item) override;
    void ShowMacroBalloon(const QString& title, const QString& text, const QString& onClick) override;
    void SwitchDictionary(const QString& file, bool readOnly) override;
    bool MacroErrorHintOn() override;
    void ShowMacroErrorHint(const QString& text) override;
    TCustomVdkFolder* MainPhraseFile() override;
    QString UserName() override;
    QList<TVdkData*> FindParseCandidates(const QString& window) override;
    QString ExpandValueText(const QString& text) override;

    void CountUserAction() override;
    bool LibraryExists() override;
    bool IsPasting() override;
    bool IsDisabled() override;
    void SetIsDisabled(bool disabled) override;
    void ReleaseHotkeyKeyboard() override;
    // TDataObserver
    void NodeFreed(TCustomVdkData* node) override;

    IExpansionHost& fHost;

    // First: the hook's reports reach the pipeline until everything else is gone.
    TKeyboardHookLink fLink;
    TVdkLibrary& fLibrary;
    TTypedTextMirror fMirror;
    TPhraseOutput fOutput;
    TMacroExpander fMacros;
    TValueMacroExpander fValues;
    THKEngine fHotkeys;
    TInsertionState<TVdkData> fStartState; // until the matcher's state exists
    std::unique_ptr<TAutoLearnSlot> fAutoLearn;
    std::unique_ptr<THotkeyBridge> fHotkeyBridge;
    std::unique_ptr<TMatcher> fMatcher;
    std::unique_ptr<TPhraseInsertion> fInsertion;
    std::unique_ptr<THotkeyHandler> fHotkeyHandler;
    std::unique_ptr<TClipboard> fClipboard;
    std::unique_ptr<TClipboardServices> fClipboardServices;
    TClipboardServices* fPreviousClipboardServices = nullptr;
    std::unique_ptr<TClipboardViewer> fClipboardViewer;
    std::unique_ptr<vdkmacro::TMacroEngine> fMacroEngine;
    vdkmacro::TMacroEngine* fPreviousMacroEngine = nullptr;
    THKEngine* fPreviousHotkeys = nullptr;
    bool fOwnsTypingCallback = false;
    TDesktopWindows* fWindows;
    TWindowId fVisibilityWindow = 0;
    quint16 fPartKeyInUse = 0;
    // Delayed work of the engine ends with it.
    std::unique_ptr<QObject> fContinuationContext = std::make_unique<QObject>();
    QString fVisibilityApp, fVisibilityCaption;
};

} // namespace vdk
