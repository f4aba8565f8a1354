/*
 * Carries out the options dialog's commands by handing each to the part that does the work. The
 * library, window and sounds exist from the start and are held directly; the rest is asked for
 * through fLater at each call, since it may be made later or not at all. Toolbars and the phrase
 * editor can therefore be null, and their commands check for that.
 */
#include "app/ProgramSettingsHost.h"

#include "app/UpdateWiring.h"
#include "core/VirtualKeys.h"
#include "data/FolderToolbars.h"
#include "options/AppGridDlg.h"
#include "options/PasteGridDlg.h"
#include "options/SoundPlayer.h"
#include "platform/InputSink.h"
#include "platform/SyntheticInput.h"
#include "shell/VdkMWnd4.h"
#include "storage/VdkMainFile.h"
#include "tree/CleanupCommands.h"
#include "tree/PhraseEditor.h"

TProgramSettingsHost::TProgramSettingsHost(TVdkMainFile& library, TvdkMWnd4& window, TSoundPlayer& sounds,
                                           ISettingsHostLaterParts& later)
    : fLibrary(library)
    , fWindow(window)
    , fSounds(sounds)
    , fLater(later)
{
}

bool TProgramSettingsHost::EditAppLists(QString& allowed, QString& declined)
{
    TAppGridDlg& dialog = fLater.AppGridDlg();
    // The dialog is made once and shared. DisableAutotextsInApp leaves a program highlighted in
    // it, which would show up again here if it were not cleared.
    dialog.HighlightApp.clear();
    dialog.HighlightTitle.clear();
    return dialog.Edit(allowed, declined);
}

bool TProgramSettingsHost::EditAppMethods(QString& methods)
{
    return fLater.PasteGridDlg().Edit(methods);
}

// While the main window is open the toolbars come and go with it: hidden
// here, they would stay hidden once it closes.
void TProgramSettingsHost::HideFloatingPopups()
{
    if (TFolderToolbars* toolbars = fLater.FolderToolbars(); toolbars && !fWindow.isVisible())
        toolbars->HideFloatingPopups();
}

void TProgramSettingsHost::ShowFloatingPopups()
{
    if (TFolderToolbars* toolbars = fLater.FolderToolbars())
        toolbars->ShowFloatingPopups();
}

// The cursor popup reads the settings when it opens; the toolbars are built anew.
void TProgramSettingsHost::RebuildPopups()
{
    if (TFolderToolbars* toolbars = fLater.FolderToolbars())
        toolbars->UpdateToolbars(true);
}

void TProgramSettingsHost::RestartServerDiscovery()
{
    fLater.RestartServerDiscovery();
}

int TProgramSettingsHost::NetworkCount()
{
    return fLater.NetworkCount();
}

bool TProgramSettingsHost::HasSQL()
{
    return fLibrary.HasRowFiles();
}

void TProgramSettingsHost::RemoveMetadata()
{
    // The editor's own clean-up command is preferred. Before the window was first shown there is
    // no editor, and the clean-up then works on the library directly, with the main window passed
    // along.
    if (TPhraseEditor* editor = fLater.PhraseEditor(); editor && editor->CleanupCommands)
        editor->CleanupCommands->RemoveMetadata();
    else
        vdkclean::RemoveMetadata(fLibrary, &fWindow);
}

TShellAnswer TProgramSettingsHost::CheckForUpdates()
{
    fLater.Updates().Check().GetUpdates(false);
    // Done says that the check was asked for, not that an update was found.
    return TShellAnswer::Done;
}

int TProgramSettingsHost::NumLockState()
{
    vdk::TInputSink* sink = vdk::InputSink();
    // Without an input sink nobody can tell the state, and the answer is -1.
    return sink ? sink->NumLockState() : -1;
}

void TProgramSettingsHost::PressNumLock()
{
    // Key down, then key up: without the second call the key would stay held. One such pair
    // toggles Num Lock, so a caller who wants a certain state has to compare NumLockState() first.
    vdk::SendKeys({vdk::VK_NUMLOCK}, true, false, vdk::SyntheticInputMarker);
    vdk::SendKeys({vdk::VK_NUMLOCK}, false, false, vdk::SyntheticInputMarker);
}

bool TProgramSettingsHost::PlaySound(const QString& fileName)
{
    return fSounds.Play(fileName);
}
