#include "expansion/ExpansionEngine.h"

#include "core/TextDelimiters.h"
#include "data/CustomVdkFolder.h"
#include "data/VdkData.h"
#include "data/VdkLibrary.h"
#include "expansion/ClipboardUtils.h"
#include "expansion/CursorPopup.h"
#include "expansion/KeyboardHookLink.h"
#include "macros/MacroEngine.h"
#include "macros/MacroFunctions.h"
#include "platform/DesktopWindows.h"
#include "platform/QtClipboard.h"
#include "platform/SyntheticInput.h"

#include "core/Logger.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <QFileInfo>

namespace vdk {

// The phrase library's hotkeys go to the program's hotkey registry.
class TExpansionEngine::THotkeyBridge : public THotkeyRegistry {
public:
    explicit THotkeyBridge(THKEngine& engine) : fEngine(engine) {}
    void hke_RegisterHotkey(TExShortcut key, TVdkData* data) override { fEngine.hke_RegisterHotkey(key, data); }
    void hke_UnregisterHotkey(TExShortcut key, TVdkData* data) override { fEngine.hke_UnregisterHotkey(key, data); }
    void FindActiveHotkeys(TExShortcut key, QList<TVdkData*>& list) const override
    {
        fEngine.FindActiveHotkeys(key, list);
    }
    bool IsRefused(TExShortcut key) const override { return fEngine.IsRefused(key); }

private:
    THKEngine& fEngine;
};

TExpansionEngine::TExpansionEngine(TKeyboardHook* hook, IExpansionHost& host, TVdkLibrary& library,
                                   TDesktopWindows* windows, TClipboard* clipboard)
    : fHost(host)
    , fLink(hook, *this, host)
    , fLibrary(library)
    , fMirror(*this, windows)
    , fOutput(fMirror, *this)
    , fMacros(fOutput, *this)
    , fValues(static_cast<IMacroHost&>(*this))
    , fWindows(windows)
{
    if (clipboard) {
        fClipboardServices = std::make_unique<TClipboardServices>(*clipboard);
        fPreviousClipboardServices = SetClipboardServices(fClipboardServices.get());
    } else if (!ClipboardServices()) {
        fClipboard = std::make_unique<TQtClipboard>();
        fClipboardServices = std::make_unique<TClipboardServices>(*fClipboard);
        SetClipboardServices(fClipboardServices.get());
    }
    vdkmacro::TMacroServices services = vdkmacro::TMacroServices::System();
    // The insertion (and its keyboard block) ends with the paste keys; the saved
    // clipboard goes back once the target has fetched the pasted content.
    services.RestoreClipboard = [] {
        if (TClipboardServices* clipboard = ClipboardServices())
            clipboard->RestoreClipboardLater(false);
    };
    fMacroEngine = std::make_unique<vdkmacro::TMacroEngine>(services);
    fPreviousMacroEngine = vdkmacro::SetMacroEngine(fMacroEngine.get());
    fPreviousHotkeys = SetHKEngine(&fHotkeys);

    // Auto-learn takes part once the program plugs it in (SetAutoLearn).
    fAutoLearn = std::make_unique<TAutoLearnSlot>();
    fHotkeyBridge = std::make_unique<THotkeyBridge>(fHotkeys);
    fInsertion = std::make_unique<TPhraseInsertion>(fStartState, fMirror, fLink, fOutput, fMacros, fValues, host);
    // The matcher only reads the registries; the library keeps them in step.
    fMatcher = std::make_unique<TMatcher>(fMirror, const_cast<TVdkLibrary::TAutoList&>(library.AutoList()),
                                          const_cast<TVdkLibrary::TRegExRegistryList&>(library.RegExList()),
                                          *fInsertion, *fAutoLearn, static_cast<IMatcherHost&>(*this));
    fInsertion->SetState(fMatcher->state());
    fInsertion->OnMatcherMessage = [this](quint32 msg, quintptr wParam) {
        if (msg == WM_SHOWSUGGESTIONS)
            fMatcher->WMShowSuggestions(int(wParam));
    };
    fInsertion->OnSuggestionChosen = [this](const QString& text) { AcceptSuggestion(text); };
    fInsertion->OnSuggestionPartChosen = [this](const QString& text, const QStringList& following, bool bigPart) {
        AcceptSuggestionPart(text, following, bigPart);
    };
    fClipboardViewer = std::make_unique<TClipboardViewer>(ClipboardServices()->Clipboard());
    fInsertion->ClipboardViewer = fClipboardViewer.get();
    fHotkeyHandler = std::make_unique<vdk::THotkeyHandler>(fHotkeys, static_cast<IHotkeyPipeline&>(*this), host,
                                                           *fInsertion, nullptr);
    library.SetHotkeyRegistry(fHotkeyBridge.get());
    // A node that goes away leaves no reference behind in the insertion.
    library.AddObserver(this);


    fHotkeys.OnPostToHook = [this](quint32 msg, quint64 wParam, qint64 lParam) { fLink.PostToHook(msg, wParam, lParam); };

    // While a phrase is typed the hook's reports must still arrive: Esc cancels the typing.
    if (!KeyTypingCallback) {
        KeyTypingCallback = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
        fOwnsTypingCallback = true;
    }
}

TExpansionEngine::~TExpansionEngine()
{
    fLibrary.SetHotkeyRegistry(nullptr);
    fLibrary.RemoveObserver(this);
    if (fOwnsTypingCallback)
        KeyTypingCallback = nullptr;
    SetHKEngine(fPreviousHotkeys);
    vdkmacro::SetMacroEngine(fPreviousMacroEngine);
    if (fClipboardServices && ClipboardServices() == fClipboardServices.get())
        SetClipboardServices(fPreviousClipboardServices);
}

bool TExpansionEngine::ProcKey(quint16 key, bool isChar, bool down, bool injected)
{
    UpdateTargetAppVisibility();
    return fMirror.ProcKey(key, isChar, down, injected, fLink.ShiftKeys);
}

void TExpansionEngine::ProcChar(QChar ch, quint8 vk, quint8 flags)
{
    fMatcher->ProcChar(ch, vk, flags);
}

// A click ends what was typed in the clicked window: the caret may be anywhere now.
void TExpansionEngine::MouseDown(int, qint32)
{
    fHost.ClosePopup();
    fMirror.MouseDown(fWindows ? fWindows->WindowAtPointer() : 0);
}

void TExpansionEngine::SetHotkeysEnabled(bool enabled)
{
    fHotkeys.SetEnabled(enabled);
}

TWindowId TExpansionEngine::WndBeforePopup()
{
    return fMirror.GetWndBeforePopup();
}

void TExpansionEngine::SetWndBeforePopup(TWindowId wnd)
{
    fMirror.SetWndBeforePopup(wnd);
}

bool TExpansionEngine::ForceFocus()
{
    return fInsertion->fForceFocus;
}

// The part key whose suggestion is going out; 0 otherwise.
quint16 TExpansionEngine::PartExecutionHotkey()
{
    return fPartKeyInUse;
}

QString TExpansionEngine::WindowExe(TWindowId wnd)
{
    if (!fWindows)
        return {};
    const qint64 pid = fWindows->WindowPid(wnd);
    if (pid <= 0) {
        // Without a program the global and per-phrase application rules cannot apply.
        DebugLog().Add(QStringLiteral("No program known for window %1")
                           .arg(QStringLiteral("%1").arg(quint32(wnd), 8, 16, QLatin1Char('0')).toUpper()),
                       false, TLogger::Windows);
        return {};
    }
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().section(u'/', -1).toLower();
}

// Window titles take part in the application rules (title patterns).
QString TExpansionEngine::WindowCaption(TWindowId wnd)
{
    TDesktopWindows* windows = DesktopWindows();
    return wnd && windows ? windows->WindowTitle(wnd) : QString();
}

bool TExpansionEngine::IsOwnWindowActive()
{
    return fHost.IsOwnWindowActive();
}

TWindowId TExpansionEngine::FindActivatableWindow(TWindowId)
{
    return fWindows ? fWindows->ActiveWindow() : 0;
}

// Floating tool windows and the desktop's own windows are not told apart yet:
// every active window can be the target.
bool TExpansionEngine::IsFloatingToolbar(TWindowId)
{
    return false;
}

TWindowId TExpansionEngine::MainWindowHandle()
{
    return 0;
}

bool TExpansionEngine::IsIgnoredWindow(TWindowId)
{
    return false;
}

// While a macro's dialog is up, the target stays the window before it.
int TExpansionEngine::MacroDialogDepth()
{
    return fLink.MacroDialogDepth();
}

void TExpansionEngine::RememberMacroDialogTarget(TWindowId) {}

// The cursor popup does not exist yet: every key goes on.
bool TExpansionEngine::PopupKeyDown(quint16 key, bool isChar, bool& handled, TVdkShiftKeys shift)
{
    TCursorPopup* popup = fHost.CursorPopup();
    if (!popup || !popup->Visible())
        return true;
    // A popup opened by a hotkey holds the keyboard by its own grab: what the
    // hook reports meanwhile was typed at the popup, never at the target, and
    // must neither be mirrored nor count as typed on past the popup.
    if (popup->HotkeyMode()) {
        handled = true;
        return false;
    }
    // The popup steers by keys; the characters they make are not its business.
    if (isChar)
        return true;
    int flags = 0;
    if (shift & ShiftKeyBit(skShift))
        flags |= 2;
    if (shift & ShiftKeyBit(skAlt))
        flags |= 4;
    if (shift & ShiftKeyBit(skCtrl))
        flags |= 8;
    if (shift & ShiftKeyBit(skWin))
        flags |= 16;
    return popup->PopupKeyDown(key, handled, flags) != 0;
}

void TExpansionEngine::PopupKeyUp(quint16 key, TVdkShiftKeys)
{
    if (TCursorPopup* popup = fHost.CursorPopup())
        popup->PopupKeyUp(key);
}

bool TExpansionEngine::CheckActiveHotkey(quint16 key, TVdkShiftKeys shift, bool& handled)
{
    return fHotkeyHandler->CheckActiveHotkey(quint8(key), shift, handled);
}

void TExpansionEngine::SetPasteCanceled(bool value)
{
    fLink.SetPasteCanceled(value);
}

// The macro language has no wait-for monitor, and the typing speedometer and the
// caption timer of per-application items are not part of this build.
void TExpansionEngine::InputChanged() {}
void TExpansionEngine::CharsChanged(QStringView) {}
void TExpansionEngine::StartAppCaptionTimer() {}
void TExpansionEngine::SkipSpeedMeasure()
{
    fAutoLearn->SkipMeasure();
}

void TExpansionEngine::TargetChanged(TWindowId)
{
    UpdateTargetAppVisibility();
}

void TExpansionEngine::ClearRememberedCaret()
{
    fHost.ClearRememberedCaret();
}

// The target gets the paste keys first; the mirror takes the pasted text afterwards.
void TExpansionEngine::PostPasteIntoMirror(TWindowId mainWindow, TWindowId editControl)
{
    QMetaObject::invokeMethod(
        &fLink, [this, mainWindow, editControl] { fMirror.WMPasteIntoMirror(mainWindow, editControl); },
        Qt::QueuedConnection);
}

QString TExpansionEngine::ClipboardText()
{
    TClipboardServices* clipboard = ClipboardServices();
    if (!clipboard)
        return {};
    QString plain, rtf, html, pictureExt;
    clipboard->GetDataFromClipboard(plain, rtf, html, pictureExt, false, false, nullptr);
    return plain;
}

QString TExpansionEngine::TargetProgram(TWindowId wnd)
{
    PAutoWordRec rec = fMirror.FindWordRec(wnd);
    return rec ? rec->AppExe : QString();
}

bool TExpansionEngine::MatchingPaused()
{
    return fLink.IsDisabled() || fInsertion->Inserting();
}

bool TExpansionEngine::EnterHeldBack()
{
    return fLink.EnterHeldBack();
}

QString TExpansionEngine::TargetCaption(const AutoWordRec& rec)
{
    return WindowCaption(rec.MainWindow);
}

void TExpansionEngine::SetAutoLearn(TAutoLearnHooks* autoLearn)
{
    fAutoLearn->SetTarget(autoLearn);
}

bool TExpansionEngine::AutoLearnActiveInApp(const QString& app, const QString& caption)
{
    return fAutoLearn->Active() && fAutoLearn->ActiveInApp(app, caption);
}

// Phrases of a password-protected file are kept from whoever can read the
// dictionary: their text is never learned.
void TExpansionEngine::LearnInsertedText(const QString& text)
{
    TVdkData* phrase = fInsertion->CurrentOutputPhrase();
    if (phrase && IsProtectedPhrase && IsProtectedPhrase(phrase))
        return;
    fAutoLearn->LearnInsertedText(text);
}

void TExpansionEngine::FinishAutoLearnSentence(bool learn)
{
    fAutoLearn->FinishAutoLearnSentence(fMirror.GetCurrentWordRec(), learn);
}

// The typed part of the word is replaced: the mirror and the sentence lose it
// before the suggestion goes out.
int SuggestionPartLength(const QString& text, const QStringList& following, bool bigPart)
{
    const QString delimiters = AlWordDelimiters();
    int found = -1;
    for (int i = 1; i < text.size(); ++i) {
        if (!delimiters.contains(text.at(i)))
            continue;
        if (!bigPart) {
            found = i;
            break;
        }
        const QString prefix = text.left(i + 1);
        if (std::none_of(following.begin(), following.end(), [&](const QString& s) { return s.startsWith(prefix); }))
            break;
        found = i;
    }
    return found < 0 ? int(text.size()) : found + 1;
}

void TExpansionEngine::AcceptSuggestionPart(const QString& text, const QStringList& following, bool bigPart)
{
    const int length = SuggestionPartLength(text, following, bigPart);
    TCursorPopup* popup = fHost.CursorPopup();
    fPartKeyInUse = popup ? quint16(bigPart ? popup->Settings.BigPartExecKey : popup->Settings.PartExecKey) : 0;
    AcceptSuggestion(text.left(length), length < text.size());
    fPartKeyInUse = 0;
}

void TExpansionEngine::AcceptSuggestion(const QString& text, bool partial)
{
    QString typed = fAutoLearn->TakeSuggestionTypedPart();
    PAutoWordRec rec = fMirror.GetCurrentWordRec();
    if (rec) {
        // Letters typed on while the popup stayed open belong to the word the
        // suggestion completes: they are replaced with it, not left before it.
        const int end = std::clamp(rec->Pos, 0, int(rec->Text.size()));
        int start = end;
        while (start > 0 && !fMirror.IsWordSeparator(rec->Text.at(start - 1)))
            --start;
        const QString fragment = rec->Text.mid(start, end - start);
        if (fragment.size() > typed.size() && text.startsWith(fragment, Qt::CaseInsensitive))
            typed = fragment;
    }
    int remove = int(typed.size());
    if (rec) {
        const bool endedInDelimiter = rec->Pos > 0 && rec->Pos <= rec->Text.size()
            && fMirror.IsWordSeparator(rec->Text.at(rec->Pos - 1));
        bool skipFirst = !endedInDelimiter;
        remove = std::min(remove, rec->Pos);
        for (int i = 0; i < remove; ++i) {
            const int at = rec->Pos - 1;
            const QChar c = rec->Text.at(at);
            const bool endsWord = fMirror.IsWordSeparator(c)
                && (at == 0 || !fMirror.IsWordSeparator(rec->Text.at(at - 1)));
            if (endsWord && rec->SentenceStart <= at) {
                if (skipFirst)
                    skipFirst = false;
                else
                    fAutoLearn->RemoveLastWord(false);
            }
            rec->Text.remove(at, 1);
            --rec->Pos;
        }
        rec->SelStart = rec->SelCount = 0;
    }
    fAutoLearn->SuggestionAccepted(text);
    fInsertion->InsertSuggestion(text, remove);
    fMatcher->state().PopupTypedText.clear();
    // The inserted words reach the sentence once the output settled: what
    // follows them is offered then, unless the user acted meanwhile or the
    // text expanded a phrase. After a part any continuation counts, after a
    // whole suggestion only one as long as a suggestion must be.
    const quint64 actions = quint64(fMirror.fUserActionsCount);
    QTimer::singleShot(std::max(fMatcher->fAlPopupShowDelay, 200), fContinuationContext.get(), [this, actions,
                                                                                             partial] {
        if (quint64(fMirror.fUserActionsCount) != actions || fInsertion->PopupVisible())
            return;
        QStringList next;
        fAutoLearn->FetchContinuations(next, partial);
        DebugLog().Add(QStringLiteral("Continuations after a suggestion: %1").arg(next.size()), false,
                       TLogger::Keys);
        if (next.isEmpty())
            return;
        auto& state = fMatcher->state();
        state.SuggestionCharCount = 0;
        state.HotkeyPopup = false;
        state.PopupCandidates.clear();
        if (state.PopupMode != 2)
            state.PopupMode = 1;
        fInsertion->ShowSuggestions(next);
        fAutoLearn->SuggestionsOffered();
        fInsertion->PopupAtCaret();
    });
}

void TExpansionEngine::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void TExpansionEngine::Sleep(int ms)
{
    vdkmacro::WaitPumping(quint32(ms));
}

void TExpansionEngine::BeforePasteKeys()
{
    fInsertion->BeforePasteKeys();
}

QList<TVdkData*> TExpansionEngine::FindAutotext(const QString& autotext)
{
    QList<TVdkData*> list;
    fLibrary.FindAutotext(autotext, list);
    return list;
}

TVdkData* TExpansionEngine::ChoosePhrase(const QList<TVdkData*>& candidates, int item)
{
    return fHost.ChoosePhrase(candidates, item);
}

void TExpansionEngine::ShowMacroBalloon(const QString& title, const QString& text, const QString& onClick)
{
    fHost.ShowMacroBalloon(title, text, onClick);
}

// The dictionary belongs to auto-learn, which is not part of this build.
void TExpansionEngine::SwitchDictionary(const QString& file, bool readOnly)
{
    fAutoLearn->SwitchDictionary(file, readOnly);
}

bool TExpansionEngine::MacroErrorHintOn()
{
    return fHost.MacroErrorHintOn();
}

void TExpansionEngine::ShowMacroErrorHint(const QString& text)
{
    fHost.ShowMacroErrorHint(text);
}

// The main phrase file: the first ordinary phrase file of the library.
TCustomVdkFolder* TExpansionEngine::MainPhraseFile()
{
    TCustomVdkFolder* root = fLibrary.RootNode();
    for (int i = 0; root && i < root->Count(); ++i)
        if (root->Child(i)->DataType() == vdkdt::File)
            return root->Child(i)->AsFolder();
    return nullptr;
}

QString TExpansionEngine::UserName()
{
    return fLibrary.UserName();
}

QList<TVdkData*> TExpansionEngine::FindParseCandidates(const QString& window)
{
    QList<TVdkData*> list;
    PAutoWordRec rec = fMirror.GetCurrentWordRec();
    const QString appExe = rec ? rec->AppExe : QString();
    const QString caption = rec ? WindowCaption(rec->MainWindow) : QString();
    std::vector<TVdkData*> found;
    TVdkData* delimPhrase = nullptr;
    fMatcher->FindAutotextCandidates(found, window, appExe, caption, true, delimPhrase);
    for (TVdkData* item : found)
        list.append(item);
    return list;
}

QString TExpansionEngine::ExpandValueText(const QString& text)
{
    return fValues.ExpandValueMacrosText(text);
}

void TExpansionEngine::CountUserAction()
{
    fMirror.CountUserAction();
}

bool TExpansionEngine::LibraryExists()
{
    return true;
}

bool TExpansionEngine::IsPasting()
{
    return fInsertion->Inserting();
}

bool TExpansionEngine::IsDisabled()
{
    return fLink.IsDisabled();
}

void TExpansionEngine::SetIsDisabled(bool disabled)
{
    fLink.SetIsDisabled(disabled);
}

void TExpansionEngine::ReleaseHotkeyKeyboard()
{
    fLink.ReleaseHotkeyKeyboard();
}

void TExpansionEngine::NodeFreed(TCustomVdkData* node)
{
    fInsertion->ForgetItem(node);
}

void TExpansionEngine::UpdateTargetAppVisibility()
{
    const TWindowId wnd = fMirror.GetWndBeforePopup();
    if (wnd == fVisibilityWindow)
        return;
    // The program's own windows (the editor, a macro's form) are no target.
    if (fWindows && wnd && fWindows->WindowPid(wnd) == QCoreApplication::applicationPid())
        return;
    fVisibilityWindow = wnd;
    PAutoWordRec rec = fMirror.GetCurrentWordRec();
    auto* root = dynamic_cast<TVdkData*>(&fLibrary);
    if (!rec || !root)
        return;
    const QString caption = WindowCaption(wnd);
    if (rec->AppExe == fVisibilityApp && caption == fVisibilityCaption)
        return;
    fVisibilityApp = rec->AppExe;
    fVisibilityCaption = caption;
    root->UpdateAppVisibility(rec->AppExe, caption);
}

void TExpansionEngine::ApplySettings(const TExpansionSettings& s)
{
    fLink.SetBlockEnter(s.BlockEnter);
    TPhraseInsertion& ins = *fInsertion;
    ins.fForceFocus = s.ForceFocus;
    ins.glbAutotextPrefix = s.GlobalPrefix;
    ins.MinRefineLength = s.MinRefineLength;
    ins.autoCapsCount = s.AutoCapsCount;
    ins.PopupPasteDelay = s.PopupPasteDelay;
    fMacros.PopupPasteDelay = s.PopupPasteDelay;
    fMatcher->glbAutotextPrefix = s.GlobalPrefix.isEmpty() ? QChar() : s.GlobalPrefix.at(0);
    fMatcher->MinRefineLength = s.MinRefineLength;
    fMatcher->MaxAutotextLength = s.MaxAutotextLength;
    fMatcher->SetGlobalAppLists(s.AllowedApps, s.DeclinedApps);
    fOutput.RichClbDelay = s.RichClbDelay;
    fOutput.KeyDelay = s.KeyDelay;
    fOutput.doRndDelay = s.RndDelay;
    fOutput.KeyOutputMode = s.KeyByKeyPasteMethod;
    fOutput.TakeClbFrom = s.TakeClbFrom;
    fOutput.AppMethodList = s.AppMethods;
    fOutput.doKeyExtraInfo = s.KeyExtraInfo;
    fMatcher->fdoAutoSkip = s.AutoSkip;
    fMatcher->maxCharsAfterPopup = s.MaxCharsAfterPopup;
    fMatcher->maxUnwantedChars = s.MaxUnwantedChars;
    if (s.IgnoreCaps != fLink.doIgnoreCaps())
        fLink.SetDoIgnoreCaps(s.IgnoreCaps);
    if (TClipboardServices* clipboard = ClipboardServices()) {
        clipboard->ClipboardBackup = s.ClipboardBackup;
        clipboard->SaveMeta = s.SaveMeta;
    }
}

} // namespace vdk
