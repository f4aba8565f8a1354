/*
 * Takes a caught hotkey from the desktop's table or from the key test and decides what it does.
 * Both roads end in WMHotkey, which stops without a library or during an insertion, gives the code
 * to the editor when an own window is in front, then tries the program hotkeys and last the
 * phrases. phraseHotkey drops phrases the target does not accept and inserts the one left or shows
 * a popup for several. Program codes are registered with the desktop only while grabs are not
 * suspended.
 */
#include "expansion/HotkeyHandler.h"

#include "core/Logger.h"
#include "expansion/HKEngine.h"
#include "platform/SystemHotkeys.h"

namespace vdk {
namespace {

bool isMouseButton(quint8 key)
{
    return key == 1 || key == 2 || key == 4;
}

} // namespace

THotkeyHandler::THotkeyHandler(THKEngine& engine, IHotkeyPipeline& pipeline, IHotkeyHost& host,
                               THotkeyPhraseTarget& phraseTarget, TSystemHotkeys* system, QObject* parent)
    : QObject(parent), fEngine(engine), fPipeline(pipeline), fHost(host), fPhraseTarget(phraseTarget)
{
    SetSystemHotkeys(system);
}

THotkeyHandler::~THotkeyHandler()
{
    SetSystemHotkeys(nullptr);
}

void THotkeyHandler::SetSystemHotkeys(TSystemHotkeys* system)
{
    if (system == fSystem)
        return;
    // The old table must let go of the codes and of the callback, which holds this object.
    if (fSystem) {
        for (TExShortcut code : fProgramHotkeys)
            if (code != 0)
                fSystem->UnregisterShortcutHotkey(code);
        fSystem->OnHotkey = nullptr;
    }
    fSystem = system;
    if (!fSystem)
        return;
    fSystem->OnHotkey = [this](TExShortcut code) { WMHotkey(code); };
    // The callback is in place, but the codes wait for SetGrabsSuspended(false) to register them.
    if (fSuspended)
        return;
    for (TExShortcut code : fProgramHotkeys)
        if (code != 0)
            fSystem->RegisterShortcutHotkey(code);
}

void THotkeyHandler::SetGrabsSuspended(bool suspended)
{
    if (suspended == fSuspended)
        return;
    fSuspended = suspended;
    fEngine.SetSuspended(suspended);
    if (!fSystem)
        return;
    for (TExShortcut code : fProgramHotkeys) {
        if (code == 0)
            continue;
        if (suspended)
            fSystem->UnregisterShortcutHotkey(code);
        else
            fSystem->RegisterShortcutHotkey(code);
    }
}

bool THotkeyHandler::SetProgramHotkey(TProgramHotkey which, TExShortcut code)
{
    TExShortcut& current = fProgramHotkeys[which];
    if (fSystem && current != 0 && !fSuspended)
        fSystem->UnregisterShortcutHotkey(current);
    current = code;
    // Taken up when the hotkey field lets go of the keyboard.
    if (fSuspended)
        return code != 0;
    const bool taken = fSystem && code != 0 && fSystem->RegisterShortcutHotkey(code);
    // A refused code is marked so that IsActiveHotkey denies it; a later success lifts the mark.
    if (fSystem && code != 0)
        fEngine.SetRefused(code, !taken);
    return taken;
}

bool THotkeyHandler::CheckActiveHotkey(quint8 Key, TVdkShiftKeys ShiftKeys, bool& Handled)
{
    const TExShortcut code = ShiftKeysToHotkey(Key, ShiftKeys);
    Handled = fEngine.IsActiveHotkey(code, hdsAny);
    // Queued, so the key handling returns before the hotkey acts; the call is dropped if this
    // object goes first.
    if (Handled)
        QMetaObject::invokeMethod(this, [this, code] { WMHotkey(code); }, Qt::QueuedConnection);
    return !Handled;
}

void THotkeyHandler::WMHotkey(TExShortcut code)
{
    fPipeline.CountUserAction();
    DebugLog().Add(QStringLiteral("Hotkey catched: ") + HotkeyToText(code), false, TLogger::Keys);
    if (!fPipeline.LibraryExists() || fPipeline.IsPasting())
        return;
    if (fHost.IsOwnWindowForeground()) {
        fHost.DispatchEditorHotkey(code);
        return;
    }
    if (code == fProgramHotkeys[phNewPhrase]) {
        if (!fHost.MainFileReadOnly())
            fHost.NewPhraseFromTargetSelection();
        return;
    }
    if (code == fProgramHotkeys[phLastPhrase]) {
        if (!fHost.AllFilesReadOnly())
            fHost.EditPhrases();
        return;
    }
    if (code == fProgramHotkeys[phOpenSet]) {
        fHost.OpenSettings();
        return;
    }
    if (code == fProgramHotkeys[phEnDis]) {
        // Comes before the IsDisabled test below, so the same hotkey can switch expansion on
        // again.
        fPipeline.SetIsDisabled(!fPipeline.IsDisabled());
        return;
    }
    if (code == fProgramHotkeys[phTrayPopup]) {
        fHost.ShowTrayPopup();
        return;
    }
    if (!fHost.IsFileBusy() && !fPipeline.IsDisabled() && !fHost.IsMainWindowVisible())
        phraseHotkey(code);
}

void THotkeyHandler::phraseHotkey(TExShortcut code)
{
    QList<TVdkData*> phrases;
    fEngine.FindActiveHotkeys(code, phrases);
    if (phrases.isEmpty())
        return;
    quint8 key = 0;
    TVdkShiftKeys shiftKeys = 0;
    HotkeyToShiftKeys(code, key, shiftKeys);
    // Only now, so that a code without phrases leaves the typing state alone.
    fPhraseTarget.PrepareHotkeyInsertion();

    QString appExe, caption;
    if (!fPhraseTarget.CurrentTarget(appExe, caption))
        return;
    // Backwards, because removeAt shifts only entries already checked. Of A, B, C with B and C not
    // accepted, C goes first, then B, which stays as the last inserted phrase.
    for (qsizetype i = phrases.size() - 1; i >= 0; --i) {
        if (!fPhraseTarget.CanPasteToApp(phrases[i], appExe, caption)) {
            fPhraseTarget.SetLastInsertedPhrase(phrases[i]);
            phrases.removeAt(i);
        }
    }
    const bool atMouse = isMouseButton(key);
    if (phrases.size() == 1) {
        // A folder's menu still needs the held keyboard; a phrase gives it back before its output.
        if (!fPhraseTarget.OpensMenu(phrases.first()))
            fPipeline.ReleaseHotkeyKeyboard();
        fPhraseTarget.ExecPhraseInsert(phrases.first(), atMouse);
    }
    else if (phrases.size() > 1)
        fPhraseTarget.ShowHotkeyPopup(phrases, atMouse, caption, appExe);
}

} // namespace vdk
