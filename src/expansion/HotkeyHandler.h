// What happens when a hotkey is caught: the five program hotkeys and their
// registration with the desktop, the per-key test of the keyboard handling, and
// phrase hotkeys handed to the insertion (one phrase at once, several in a popup).
#pragma once

#include "core/HotkeyCode.h"

#include <QList>
#include <QObject>
#include <QString>

class TVdkData;

namespace vdk {

class THKEngine;
class TSystemHotkeys;

// The message number of a caught hotkey, for logs and tests.
enum : quint32 { WM_HOTKEY = 0x0312 };

// The insertion's side of a phrase hotkey.
class THotkeyPhraseTarget {
public:
    virtual ~THotkeyPhraseTarget() = default;
    // Resets the cursor popup state, the last typed text and the typed-character
    // buffer, the popup mode, candidates and folder, and marks a hotkey popup.
    virtual void PrepareHotkeyInsertion() = 0;
    // The target window's program and caption; false when no typed-text record exists.
    virtual bool CurrentTarget(QString& appExe, QString& caption) = 0;
    virtual bool CanPasteToApp(TVdkData* phrase, const QString& appExe, const QString& caption) = 0;
    virtual void SetLastInsertedPhrase(TVdkData* phrase) = 0;
    virtual void ExecPhraseInsert(TVdkData* phrase, bool atMousePos) = 0;
    // A folder: ExecPhraseInsert opens its menu.
    virtual bool OpensMenu(TVdkData* item) = 0;
    // Several phrases: the cursor popup in hotkey mode, at the mouse or at the caret.
    virtual void ShowHotkeyPopup(const QList<TVdkData*>& phrases, bool atMousePos, const QString& caption,
                                 const QString& appExe) = 0;
};

// What the hotkey handler needs of the expansion pipeline.
class IHotkeyPipeline {
public:
    virtual ~IHotkeyPipeline() = default;
    virtual void CountUserAction() = 0;
    virtual bool LibraryExists() = 0;
    // An insertion runs.
    virtual bool IsPasting() = 0;
    // The user's switch.
    virtual bool IsDisabled() = 0;
    virtual void SetIsDisabled(bool disabled) = 0;
    // A phrase hotkey's press keeps the keyboard for the popup it may open; a
    // phrase about to go out instead gives it back first.
    virtual void ReleaseHotkeyKeyboard() = 0;
};

// What the program hotkeys do, and when phrase hotkeys wait.
class IHotkeyHost {
public:
    virtual ~IHotkeyHost() = default;
    virtual bool IsOwnWindowForeground() = 0;
    // A hotkey caught while one of the program's windows is in front belongs to the editor.
    virtual void DispatchEditorHotkey(TExShortcut code) = 0;
    virtual bool MainFileReadOnly() = 0;
    virtual bool AllFilesReadOnly() = 0;
    virtual void NewPhraseFromTargetSelection() = 0;
    virtual void EditPhrases() = 0;
    virtual void OpenSettings() = 0;
    virtual void ShowTrayPopup() = 0;
    // A phrase file is loading or saving.
    virtual bool IsFileBusy() = 0;
    virtual bool IsMainWindowVisible() = 0;
};

class THotkeyHandler : public QObject {
public:
    enum TProgramHotkey { phNewPhrase, phLastPhrase, phOpenSet, phEnDis, phTrayPopup, phCount };

    // system may be null (no desktop registration).
    THotkeyHandler(THKEngine& engine, IHotkeyPipeline& pipeline, IHotkeyHost& host, THotkeyPhraseTarget& phraseTarget,
                   TSystemHotkeys* system, QObject* parent = nullptr);
    ~THotkeyHandler() override;

    TExShortcut ProgramHotkey(TProgramHotkey which) const { return fProgramHotkeys[which]; }
    // Unregisters the previous code and registers the new one with the desktop; a
    // refused registration leaves the hotkey unavailable and gives false.
    bool SetProgramHotkey(TProgramHotkey which, TExShortcut code);
    // The desktop's hotkey table (null: none); the program hotkeys move over to it.
    void SetSystemHotkeys(TSystemHotkeys* system);
    // While a hotkey field of the program has the focus no hotkey is grabbed
    // (program or phrase), so that the field can take any of them.
    void SetGrabsSuspended(bool suspended);
    bool GrabsSuspended() const { return fSuspended; }
    TExShortcut NewPhraseHotkey() const { return fProgramHotkeys[phNewPhrase]; }
    void SetNewPhraseHotkey(TExShortcut code) { SetProgramHotkey(phNewPhrase, code); }
    TExShortcut LastPhraseHotkey() const { return fProgramHotkeys[phLastPhrase]; }
    void SetLastPhraseHotkey(TExShortcut code) { SetProgramHotkey(phLastPhrase, code); }
    TExShortcut OpenSetHotkey() const { return fProgramHotkeys[phOpenSet]; }
    void SetOpenSetHotkey(TExShortcut code) { SetProgramHotkey(phOpenSet, code); }
    TExShortcut EnDisHotkey() const { return fProgramHotkeys[phEnDis]; }
    void SetEnDisHotkey(TExShortcut code) { SetProgramHotkey(phEnDis, code); }
    TExShortcut TrayPopupHotkey() const { return fProgramHotkeys[phTrayPopup]; }
    void SetTrayPopupHotkey(TExShortcut code) { SetProgramHotkey(phTrayPopup, code); }

    // True when the key is to be processed further; a caught key posts WM_HOTKEY
    // (a queued call of WMHotkey) and sets Handled.
    bool CheckActiveHotkey(quint8 Key, TVdkShiftKeys ShiftKeys, bool& Handled);
    void WMHotkey(TExShortcut code);

private:
    void phraseHotkey(TExShortcut code);

    THKEngine& fEngine;
    IHotkeyPipeline& fPipeline;
    IHotkeyHost& fHost;
    THotkeyPhraseTarget& fPhraseTarget;
    TSystemHotkeys* fSystem = nullptr;
    TExShortcut fProgramHotkeys[phCount] = {};
    bool fSuspended = false;
};

} // namespace vdk
