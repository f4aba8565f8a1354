// What the tray needs of the program around it. Every question has an answer:
// a program without a part says so through the Has... answers, which hide the
// part's menu items, instead of leaving a hole the tray would have to guess about.
#pragma once

#include "shell/TrayRules.h"

#include <QList>
#include <QPoint>
#include <QString>

class TCustomVdkData;
class TExMenuItem;

class ITrayHost {
public:
    virtual ~ITrayHost() = default;

    virtual vdktray::TTrayIconState IconState() = 0;
    // The title and the program's state, for the icon's hint.
    virtual QString StatusText() = 0;
    virtual void Log(const QString& text, int category, bool stamp) = 0;

    // The user's switch.
    virtual bool IsDisabled() = 0;
    virtual void SetIsDisabled(bool disabled) = 0;
    virtual bool IsPasting() = 0;
    virtual void CancelPaste() = 0;
    virtual bool AllFilesReadOnly() = 0;
    // The main window, the settings or the about box is visible, or a file loads or saves.
    virtual bool UiBusy() = 0;
    virtual void RaiseActiveForm() = 0;
    virtual bool CaretNearTray() = 0;

    virtual void OpenMain() = 0;
    virtual void EditPhrases() = 0;
    virtual void OpenSettings(int helpBalloon, int tab) = 0;
    virtual void OpenStats() = 0;
    // False: the command menu has no "About" item.
    virtual bool HasAbout() = 0;
    virtual void About() = 0;
    virtual void Close() = 0;

    // The phrase menu's first level: the special files and each phrase file's content.
    virtual QList<TCustomVdkData*> PopupFirstLevel() = 0;
    // Fills a folder's submenu (no application filter).
    virtual void FillFolderMenu(TCustomVdkData* folder, TExMenuItem* menu) = 0;
    // Shows the phrase menu at a point; false: the tray's own popup menu opens there.
    virtual bool ShowPhraseMenu(TExMenuItem* root, const QPoint& at) = 0;
    // When the phrase menu opens: the popup state it shares with the cursor popup is reset.
    virtual void ResetPopupState() = 0;
    // When it hides: its description width goes back to the setting.
    virtual void PhraseMenuHidden(int maxDescLength) = 0;

    // The application in front before the menu: executable name, window title, display name.
    virtual void CurrentTarget(QString& app, QString& title, QString& name) = 0;
    virtual bool AppGloballyAllowed(const QString& app, const QString& title) = 0;
    virtual void SetAutotextsInApp(const QString& app, const QString& title, bool allowed) = 0;
    // The remembered phrase: its description (empty: none), whether it may
    // change, whether it pastes into app. False: no phrase is remembered.
    virtual bool RememberedPhrase(QString& description, bool& canChange, bool& canPaste, const QString& app,
                                  const QString& title) = 0;
    virtual void SetPhraseInApp(const QString& app, const QString& title, bool allowed) = 0;

    // The phrase menu's new-phrase entry: shown while a phrase may be added to
    // the main phrase file; its hotkey's text ("" for none) goes beside it.
    virtual bool CanAddPhrase() = 0;
    virtual QString NewPhraseHotkeyText() = 0;
    virtual void NewPhraseFromClipboard() = 0;

    // Auto-learn. False: the program learns nothing, and the command menu has
    // no auto-learn item for the application in front.
    virtual bool HasAutoLearn() = 0;
    // Learning is running now (Ctrl+Alt on the icon opens its settings then).
    virtual bool AutoLearnActive() = 0;
    virtual bool AutoLearnActiveInApp(const QString& app, const QString& title) = 0;
    virtual void SetAutoLearnInApp(const QString& app, const QString& title, bool active) = 0;
    virtual void OpenALSettings() = 0;
    virtual void OpenALDictSettings() = 0;
    // The suggestion offered last; empty: none.
    virtual QString LastSuggestion() = 0;
    virtual void RemoveLastSuggestion() = 0;

    // Balloon clicks that lead into the editor or copy text (kinds 1, 2, 4, 11, 12, 15, 18, 19).
    virtual void BalloonAction(int kind, const QString& text) = 0;
};
