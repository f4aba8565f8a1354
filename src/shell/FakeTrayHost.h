// A program around the tray for tests: writes what the tray asked for into
// Calls, answers from its fields, and has every part (About, auto-learn) unless
// a test switches one off.
#pragma once

#include "shell/TrayHost.h"

#include <QStringList>

// A test sets the fields, runs the tray and then reads Calls, where the commands stand as short
// strings in the order they came. Questions return a field and leave no line, so Calls holds only
// what the tray asked to have done. The disabled flag is the one state that a command changes and
// a question reads back: SetIsDisabled writes it into State, from which IsDisabled and IconState
// answer. ShowPhraseMenu leaves its trace in Shown instead of Calls.
class TFakeTrayHost : public ITrayHost {
public:
    QStringList Calls;
    vdktray::TTrayIconState State;
    // The doubled backslash puts a backslash and the letter r into the text, two characters and
    // not a carriage return.
    QString Status = QStringLiteral("Vondraskellin\\rReady");
    bool Pasting = false;
    bool ReadOnly = false;
    bool Busy = false;
    bool CaretNear = false;
    bool AboutBox = true;
    bool AutoLearn = true;
    bool Learning = false;
    bool LearnsInApp = true;
    bool Allowed = true;
    QString App = QStringLiteral("kwrite"), Title = QStringLiteral("notes.txt"), Name = QStringLiteral("KWrite");
    QString Remembered; // the remembered phrase's description; empty: none
    QString Suggestion = QStringLiteral("best regards");
    // Plain pointers that this class never deletes: the test keeps the items alive for as long as
    // the tray may ask for them.
    QList<TCustomVdkData*> FirstLevel;
    // True: the phrase menu is shown by the program (Shown gets its root).
    bool OwnPhraseMenu = false;
    // Borrowed from the last ShowPhraseMenu call and not owned, so it must not be followed once
    // that menu is gone.
    TExMenuItem* Shown = nullptr;

    vdktray::TTrayIconState IconState() override { return State; }
    QString StatusText() override { return Status; }
    // Only the text is kept; a test cannot see the number or the flag passed with it.
    void Log(const QString& text, int, bool) override { Calls << "log:" + text; }
    bool IsDisabled() override { return State.IsDisabled; }
    void SetIsDisabled(bool disabled) override
    {
        State.IsDisabled = disabled;
        // The bool is written as a number, so switching off gives "disabled:1" and switching on
        // again "disabled:0".
        Calls << QStringLiteral("disabled:%1").arg(disabled);
    }
    bool IsPasting() override { return Pasting; }
    void CancelPaste() override { Calls << "cancelpaste"; }
    bool AllFilesReadOnly() override { return ReadOnly; }
    bool UiBusy() override { return Busy; }
    void RaiseActiveForm() override { Calls << "raise"; }
    bool CaretNearTray() override { return CaretNear; }
    void OpenMain() override { Calls << "main"; }
    void EditPhrases() override { Calls << "edit"; }
    // The second argument is dropped: OpenSettings(40, -1) is recorded as "settings:40".
    void OpenSettings(int help, int) override { Calls << QStringLiteral("settings:%1").arg(help); }
    void OpenStats() override { Calls << "stats"; }
    bool HasAbout() override { return AboutBox; }
    void About() override { Calls << "about"; }
    void Close() override { Calls << "close"; }
    QList<TCustomVdkData*> PopupFirstLevel() override { return FirstLevel; }
    void FillFolderMenu(TCustomVdkData*, TExMenuItem*) override { Calls << "fillfolder"; }
    bool ShowPhraseMenu(TExMenuItem* root, const QPoint&) override
    {
        // Stored whatever the answer is, so a test can inspect the menu also when OwnPhraseMenu is
        // false.
        Shown = root;
        return OwnPhraseMenu;
    }
    void ResetPopupState() override { Calls << "resetpopup"; }
    void PhraseMenuHidden(int) override { Calls << "phrasemenuhidden"; }
    void CurrentTarget(QString& app, QString& title, QString& name) override
    {
        app = App;
        title = Title;
        name = Name;
    }
    bool AppGloballyAllowed(const QString&, const QString&) override { return Allowed; }
    void SetAutotextsInApp(const QString& app, const QString&, bool allowed) override
    {
        // The window title is left out: with the default App, allowing gives "autotexts:kwrite:1".
        Calls << QStringLiteral("autotexts:%1:%2").arg(app).arg(allowed);
    }
    bool RememberedPhrase(QString& description, bool& canChange, bool& canPaste, const QString&,
                          const QString&) override
    {
        description = Remembered;
        canChange = true;
        canPaste = true;
        // An empty Remembered means that there is no phrase, though both flags above are set to
        // true even then.
        return !Remembered.isEmpty();
    }
    void SetPhraseInApp(const QString& app, const QString&, bool allowed) override
    {
        Calls << QStringLiteral("phrase:%1:%2").arg(app).arg(allowed);
    }
    bool AddPhrase = true;
    QString NewPhraseKey = QStringLiteral("Ctrl-Alt-C");
    bool CanAddPhrase() override { return AddPhrase; }
    QString NewPhraseHotkeyText() override { return NewPhraseKey; }
    void NewPhraseFromClipboard() override { Calls << "newphrase"; }
    bool HasAutoLearn() override { return AutoLearn; }
    bool AutoLearnActive() override { return Learning; }
    bool AutoLearnActiveInApp(const QString&, const QString&) override { return LearnsInApp; }
    void SetAutoLearnInApp(const QString& app, const QString&, bool on) override
    {
        Calls << QStringLiteral("autolearn:%1:%2").arg(app).arg(on);
    }
    void OpenALSettings() override { Calls << "alsettings"; }
    void OpenALDictSettings() override { Calls << "aldict"; }
    QString LastSuggestion() override { return Suggestion; }
    void RemoveLastSuggestion() override { Calls << "nosug"; }
    void BalloonAction(int kind, const QString& text) override
    {
        Calls << QStringLiteral("balloon:%1:%2").arg(kind).arg(text);
    }
};
