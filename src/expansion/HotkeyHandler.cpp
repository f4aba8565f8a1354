#include "expansion/HotkeyHandler.h"

#include "core/Logger.h"
#include "expansion/HKEngine.h"
#include "platform/SystemHotkeys.h"

namespace vdk {
namespace {

bool ask(const std::function<bool()>& query)
{
    return query && query();
}

void run(const std::function<void()>& action)
{
    if (action)
        action();
}

bool isMouseButton(quint8 key)
{
    return key == 1 || key == 2 || key == 4;
}

} // namespace

THotkeyHandler::THotkeyHandler(THKEngine& engine, TSystemHotkeys* system, QObject* parent)
    : QObject(parent), fEngine(engine)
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
    for (TExShortcut code : fProgramHotkeys)
        if (code != 0)
            fSystem->RegisterShortcutHotkey(code);
}

bool THotkeyHandler::SetProgramHotkey(TProgramHotkey which, TExShortcut code)
{
    TExShortcut& current = fProgramHotkeys[which];
    if (fSystem && current != 0)
        fSystem->UnregisterShortcutHotkey(current);
    current = code;
    return fSystem && code != 0 && fSystem->RegisterShortcutHotkey(code);
}

bool THotkeyHandler::CheckActiveHotkey(quint8 Key, TVdkShiftKeys ShiftKeys, bool& Handled)
{
    const TExShortcut code = ShiftKeysToHotkey(Key, ShiftKeys);
    Handled = fEngine.IsActiveHotkey(code, hdsAny);
    if (Handled)
        QMetaObject::invokeMethod(this, [this, code] { WMHotkey(code); }, Qt::QueuedConnection);
    return !Handled;
}

void THotkeyHandler::WMHotkey(TExShortcut code)
{
    run(OnUserAction);
    DebugLog().Add(QStringLiteral("Hotkey catched: ") + HotkeyToText(code), false, TLogger::Keys);
    if (!ask(LibraryExists) || ask(IsPasting))
        return;
    if (ask(IsOwnWindowForeground)) {
        if (DispatchEditorHotkey)
            DispatchEditorHotkey(code);
        return;
    }
    if (code == fProgramHotkeys[phNewPhrase]) {
        if (!ask(MainFileReadOnly))
            run(NewPhraseFromTargetSelection);
        return;
    }
    if (code == fProgramHotkeys[phLastPhrase]) {
        if (!ask(AllFilesReadOnly))
            run(EditPhrases);
        return;
    }
    if (code == fProgramHotkeys[phOpenSet]) {
        run(OpenSettings);
        return;
    }
    if (code == fProgramHotkeys[phEnDis]) {
        if (SetIsDisabled)
            SetIsDisabled(!ask(IsDisabled));
        return;
    }
    if (code == fProgramHotkeys[phTrayPopup]) {
        run(ShowTrayPopup);
        return;
    }
    if (!ask(IsFileBusy) && !ask(IsDisabled) && !ask(IsMainWindowVisible))
        phraseHotkey(code);
}

void THotkeyHandler::phraseHotkey(TExShortcut code)
{
    QList<TVdkData*> phrases;
    fEngine.FindActiveHotkeys(code, phrases);
    if (phrases.isEmpty() || !PhraseTarget)
        return;
    quint8 key = 0;
    TVdkShiftKeys shiftKeys = 0;
    HotkeyToShiftKeys(code, key, shiftKeys);
    PhraseTarget->PrepareHotkeyInsertion();

    QString appExe, caption;
    if (!PhraseTarget->CurrentTarget(appExe, caption))
        return;
    for (qsizetype i = phrases.size() - 1; i >= 0; --i) {
        if (!PhraseTarget->CanPasteToApp(phrases[i], appExe, caption)) {
            PhraseTarget->SetLastInsertedPhrase(phrases[i]);
            phrases.removeAt(i);
        }
    }
    const bool atMouse = isMouseButton(key);
    if (phrases.size() == 1)
        PhraseTarget->ExecPhraseInsert(phrases.first(), atMouse);
    else if (phrases.size() > 1)
        PhraseTarget->ShowHotkeyPopup(phrases, atMouse, caption, appExe);
}

} // namespace vdk
