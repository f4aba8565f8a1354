/*
 * Gives the tray its picture of the program and carries out what the user chooses there. IconState
 * and StatusText gather the state from the expansion, the library and the file reports; menu
 * choices lead to the window, the settings commands or, through ITrayProgram, to the program's own
 * commands. Auto-learn, the editor and the remembered phrase can be missing, so they are fetched
 * at each call and checked for null. CurrentTarget names the program in front, and the methods for
 * application rules take such a program and title as arguments.
 */
#include "app/ProgramTrayHost.h"

#include "app/AutoLearnWiring.h"
#include "autolearn/AutoLearnEngine.h"
#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "core/HotkeyCode.h"
#include "core/ProcessFunc.h"
#include "core/Translator.h"
#include "core/Versions.h"
#include "data/CustomVdkFolder.h"
#include "data/TriggerRules.h"
#include "data/VdkPhrase.h"
#include "expansion/ExpansionEngine.h"
#include "expansion/KeyboardHookLink.h"
#include "expansion/PhraseInsertion.h"
#include "expansion/TypedTextMirror.h"
#include "platform/CaretLocation.h"
#include "shell/FileReports.h"
#include "shell/PhraseAppRules.h"
#include "shell/SettingsCommands.h"
#include "shell/TrayRules.h"
#include "shell/VdkMWnd4.h"
#include "storage/VdkMainFile.h"
#include "tree/PhraseEditor.h"

#include <QFileInfo>

TProgramTrayHost::TProgramTrayHost(TVdkMainFile& library, TvdkMWnd4& window, vdk::TExpansionEngine& expansion,
                                   vdk::IHookLinkHost& pipelineHost, vdk::TCaretLocator& caret, TFileReports& reports,
                                   TSettingsCommands& settingsCommands, ITrayProgram& later)
    : fLibrary(library)
    , fWindow(window)
    , fExpansion(expansion)
    , fPipelineHost(pipelineHost)
    , fCaret(caret)
    , fReports(reports)
    , fSettingsCommands(settingsCommands)
    , fLater(later)
{
}

vdktray::TTrayIconState TProgramTrayHost::IconState()
{
    vdktray::TTrayIconState state;
    state.IsDisabled = fExpansion.Link().IsDisabled();
    state.IsTmpDisabled = fExpansion.Link().isTmpDisabled;
    // This is narrower than the name of the call suggests: the window must be shown, not
    // minimized, and a tray must be available. A minimized editor, for example, holds nothing
    // back.
    state.HeldByEditor = fPipelineHost.IsMainWindowVisible();
    // The host holds a reference to the library, so there always is one.
    state.LibraryExists = true;
    state.LoadCount = fReports.LoadCount();
    state.SaveCount = fReports.SaveCount();
    // Each count walks the whole library: once is enough.
    state.FilesCount = fLibrary.FilesCount();
    // With no files the answer is false without asking the library, so an empty library does not
    // count as blocked. The count taken above is used again to save a walk.
    state.AllFilesBlocked = state.FilesCount > 0 && fLibrary.AllFilesBlocked();
    return state;
}

// While the editor holds expansion back the hint says so (the icon shows busy).
QString TProgramTrayHost::StatusText()
{
    QString text = fWindow.GetStatusText();
    // The same test as HeldByEditor in IconState, so that the hint and the icon agree.
    if (fPipelineHost.IsMainWindowVisible())
        text += QLatin1Char('\n') + Translator().TranslateStr(3906);
    return text;
}

void TProgramTrayHost::Log(const QString& text, int category, bool stamp)
{
    fWindow.DoLog(text, category, stamp);
}

bool TProgramTrayHost::IsDisabled()
{
    return fExpansion.Link().IsDisabled();
}

void TProgramTrayHost::SetIsDisabled(bool disabled)
{
    fExpansion.Link().SetIsDisabled(disabled);
}

bool TProgramTrayHost::IsPasting()
{
    return fExpansion.Link().fisPasting;
}

void TProgramTrayHost::CancelPaste()
{
    // Only sets a flag on the hook link; running macros read it as their sign to stop.
    fExpansion.Link().SetPasteCanceled(true);
}

bool TProgramTrayHost::AllFilesReadOnly()
{
    return fLibrary.AllFilesReadOnly();
}

bool TProgramTrayHost::UiBusy()
{
    // A phrase file being loaded or saved counts as busy too, even when the window itself is free.
    return fWindow.UiBusy() || fLater.IsLoadingOrSaving();
}

void TProgramTrayHost::RaiseActiveForm()
{
    fWindow.RaiseActiveForm();
}

bool TProgramTrayHost::CaretNearTray()
{
    // The caret is looked up in the window that was in front before the popup, not in one of the
    // program's own.
    return fCaret.IsCaretNearTray(fExpansion.Mirror().GetWndBeforePopup());
}

void TProgramTrayHost::OpenMain()
{
    fWindow.OpenMain();
}

void TProgramTrayHost::EditPhrases()
{
    fWindow.OpenMain();
}

void TProgramTrayHost::OpenSettings(int helpBalloon, int tab)
{
    fSettingsCommands.OpenSettings(helpBalloon, tab);
}

void TProgramTrayHost::OpenStats()
{
    fWindow.OpenStats();
}

bool TProgramTrayHost::HasAbout()
{
    return true;
}

void TProgramTrayHost::About()
{
    fWindow.About1Click();
}

void TProgramTrayHost::Close()
{
    fWindow.CloseProgram();
}

QList<TCustomVdkData*> TProgramTrayHost::PopupFirstLevel()
{
    QList<TCustomVdkData*> list;
    fLibrary.GetPopupFirstLevel(list);
    return list;
}

void TProgramTrayHost::FillFolderMenu(TCustomVdkData* folder, TExMenuItem* menu)
{
    // An item that is no folder leaves the menu as it was.
    if (TCustomVdkFolder* f = folder->AsFolder())
        f->NewFolderMenu(menu, QString(), QString(), false);
}

// The tray's own popup menu shows the phrase menu.
bool TProgramTrayHost::ShowPhraseMenu(TExMenuItem*, const QPoint&)
{
    return false;
}

void TProgramTrayHost::ResetPopupState()
{
    fExpansion.Insertion().lastPopup = 2;
}

void TProgramTrayHost::PhraseMenuHidden(int maxDescLength)
{
    fWindow.Settings().SetmaxPopupDescLength(maxDescLength);
}

// The program in front and the program-wide application rules for it.
void TProgramTrayHost::CurrentTarget(QString& app, QString& title, QString& name)
{
    // Without a target the name is left untouched, so the caller should pass in an empty one.
    if (fExpansion.Insertion().CurrentTarget(app, title))
        name = vdk::GetProgramDisplayName(app);
}

bool TProgramTrayHost::AppGloballyAllowed(const QString& app, const QString& title)
{
    // The rules are asked with the bare file name: "/usr/bin/kate" is checked as "kate".
    return fExpansion.Matcher().IsAppGloballyAllowed(QFileInfo(app).fileName(), title);
}

void TProgramTrayHost::SetAutotextsInApp(const QString& app, const QString&, bool)
{
    // The title and the flag are not used. The call leads to the application-list dialog with the
    // program added to the declined ones, and nothing changes if the user cancels it or is barred
    // from the settings.
    fLater.DisableAutotextsInApp(app);
}

// The phrase inserted last: kept out of the program in front, or let in again.
bool TProgramTrayHost::RememberedPhrase(QString& description, bool& canChange, bool& canPaste, const QString& app,
                                        const QString& title)
{
    TVdkData* phrase = fLater.RememberedPhrase();
    // No phrase was inserted yet: the three results stay as the caller set them and only the
    // return value counts.
    if (!phrase)
        return false;
    description = phrase->Description();
    canChange = phrase->CheckCanChange(false, false);
    // The name is cut to the file name and put in lower case, the form SetPhraseInApp also uses
    // when it allows a program: "/opt/Editor" becomes "editor".
    canPaste = phrase->CanPasteToApp(QFileInfo(app).fileName().toLower(), title);
    return true;
}

void TProgramTrayHost::SetPhraseInApp(const QString& app, const QString& title, bool allowed)
{
    // Looked up again instead of being kept from RememberedPhrase, so no pointer is held while the
    // menu is open. It is the phrase inserted last at this moment.
    TVdkData* phrase = fLater.RememberedPhrase();
    if (!phrase)
        return;
    // Allowing changes the phrase's rules directly. Excluding goes through the program's shared
    // PhraseAppRules, which gets the full path and the display name as well.
    if (allowed)
        vdkrules::AllowInApp(*phrase, QFileInfo(app).fileName().toLower(), title);
    else
        fLater.PhraseAppRules().ExcludeFromApp(phrase, app, vdk::GetProgramDisplayName(app), title);
}

// A phrase goes into the main phrase file unless it is read-only or editing is barred.
bool TProgramTrayHost::CanAddPhrase()
{
    // A user barred from the settings cannot add phrases either, even where editing itself is
    // allowed.
    return !fLibrary.MainFileReadOnly() && !fWindow.Settings().doNoEdit() && !fWindow.Settings().doNoSettings();
}

QString TProgramTrayHost::NewPhraseHotkeyText()
{
    const int code = fWindow.Settings().Value(TCfgId::NewPhraseHotkey).toInt();
    // Code 0 means that no hotkey is set, and gives an empty text instead of a key name.
    return code ? vdk::HotkeyToText(TExShortcut(code)) : QString();
}

void TProgramTrayHost::NewPhraseFromClipboard()
{
    fLater.NewPhraseFromClipboard();
}

bool TProgramTrayHost::HasAutoLearn()
{
    // Auto-learn is made during the program's start and taken down again when it stops, so the
    // answer can change during a run.
    return fLater.AutoLearn() != nullptr;
}

bool TProgramTrayHost::AutoLearnActive()
{
    TAutoLearnWiring* learn = fLater.AutoLearn();
    // Missing and switched off look the same here; HasAutoLearn tells them apart.
    return learn && learn->Engine().Active;
}

bool TProgramTrayHost::AutoLearnActiveInApp(const QString& app, const QString& title)
{
    TAutoLearnWiring* learn = fLater.AutoLearn();
    return learn && learn->Engine().ActiveInApp(app, title);
}

// The dialog that opens lets the user take the program off the list again.
void TProgramTrayHost::SetAutoLearnInApp(const QString& app, const QString&, bool)
{
    // As with SetAutotextsInApp, the title and the flag are not used: the program is offered for
    // the declined list whatever they say.
    fLater.DisableAutoLearnInApp(app);
}

void TProgramTrayHost::OpenALSettings()
{
    fSettingsCommands.OpenALSettings();
}

void TProgramTrayHost::OpenALDictSettings()
{
    fSettingsCommands.OpenALDictSettings();
}

QString TProgramTrayHost::LastSuggestion()
{
    TAutoLearnWiring* learn = fLater.AutoLearn();
    // An empty text stands for no auto-learn as well as for no suggestion.
    return learn ? learn->Center().LastSuggestion() : QString();
}

void TProgramTrayHost::RemoveLastSuggestion()
{
    if (TAutoLearnWiring* learn = fLater.AutoLearn())
        learn->Center().RemoveLastSuggestion();
}

// A click on the notice of a file imported into the main phrase file shows
// the editor with a balloon at the item last selected.
void TProgramTrayHost::BalloonAction(int kind, const QString& text)
{
    // A macro's balloon runs its click text in the window in front.
    if (vdktray::BalloonClickAction(kind, -1).Action == vdktray::TBalloonClick::OutputOrCopyText) {
        // A balloon without a click text only informs, and clicking it types nothing.
        if (!text.isEmpty())
            fExpansion.Insertion().ExecuteText(text);
        return;
    }
    // Asked for by the click: a window of ours the user came to.
    if (vdktray::BalloonClickAction(kind, -1).Action == vdktray::TBalloonClick::ShowClickText) {
        DialogService().MessageBox(nullptr, text, Translator().TranslateStr(825),
                                   vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
        return;
    }
    if (vdktray::BalloonClickAction(kind, -1).Action == vdktray::TBalloonClick::TrustFile) {
        // For this kind the text is not a message but the key of the phrase file, as passed when
        // the balloon was shown. It has to go on unchanged, since the file is found by comparing
        // keys.
        fLater.AskToTrustFile(text);
        return;
    }
    // What is left is either the notice that leads to the editor or a kind without an action here,
    // for which the click does nothing.
    if (vdktray::BalloonClickAction(kind, -1).Action != vdktray::TBalloonClick::ShowMainWithBubble)
        return;
    // The window is opened before the editor is asked for, because the editor is null until the
    // window was first shown. Fetched earlier, the pointer could be null and the balloon would not
    // appear.
    fWindow.OpenMain();
    if (TPhraseEditor* editor = fLater.PhraseEditor())
        editor->ShowNodeBubble(editor->LastSelected, 0);
}
