/*
 * Turns the main window's commands into calls on the expansion engine, the phrase library, the
 * editor's file commands and the settings commands. Before the library is saved or closed, the
 * editor's content is taken over into it. Imports are put off to the event loop, while the other
 * commands are passed on at once. Most commands answer Done as soon as they are handed on,
 * whatever comes of them.
 */
#include "app/ProgramShellHost.h"

#include "app/EditorWiring.h"
#include "app/ImportWiring.h"
#include "expansion/ClipboardUtils.h"
#include "expansion/ExpansionEngine.h"
#include "expansion/KeyboardHookLink.h"
#include "expansion/PhraseInsertion.h"
#include "importexport/ImportDispatcher.h"
#include "macros/MacroEngine.h"
#include "platform/KeyboardHook.h"
#include "platform/Platform.h"
#include "shell/FileCommands.h"
#include "shell/LibraryHost.h"
#include "shell/SettingsCommands.h"
#include "shell/VdkMWnd4.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"

#include <QCoreApplication>
#include <QTimer>

// The program wiring passes itself as later and builds this host before the main window. The
// constructor may therefore only store the reference; asking it for MainWindow() here would find
// no window yet.
TProgramShellHost::TProgramShellHost(vdk::TPlatform& platform, vdk::TExpansionEngine& expansion, TVdkMainFile& library,
                                     TLibraryHost& libraryHost, IShellHostLaterParts& later)
    : fPlatform(platform)
    , fExpansion(expansion)
    , fLibrary(library)
    , fLibraryHost(libraryHost)
    , fLater(later)
{
}

bool TProgramShellHost::InstallKeyboardHook(QString& reason)
{
    fExpansion.Link().InstallKeyboardHook();
    // The reason is the text the hook's failure report left with the program. Success is judged by
    // the hook thread's id alone, so an empty reason does not by itself mean that the hook runs.
    reason = fLater.HookFailure();
    return fExpansion.Link().HookThreadId != 0;
}

void TProgramShellHost::PrepareKeyboardHook()
{
    fPlatform.Hook().Prepare();
}

void TProgramShellHost::UninstallKeyboardHook()
{
    // With no hook thread there is nothing to take down and nothing to wait for.
    if (fExpansion.Link().HookThreadId == 0)
        return;
    fExpansion.Link().UninstallKeyboardHook();
    // Uninstalling comes first, since the wait is for the hook to finish. The wait has a limit, so
    // that a hook that hangs cannot hold up the end for ever.
    fPlatform.Hook().WaitFinished(2000);
}

void TProgramShellHost::SetExpansionEnabled(bool enabled)
{
    fExpansion.Link().SetExpansionEnabled(enabled);
}

void TProgramShellHost::SetIsDisabled(bool disabled)
{
    fExpansion.Link().SetIsDisabled(disabled);
}

void TProgramShellHost::OpenLibrary()
{
    fLibraryHost.Open();
}

void TProgramShellHost::SaveModifiedFiles()
{
    // What the user typed may still be only in the editor; saved the other way round, the files
    // would lack it. There is no editor wiring early in the start, and then nothing to take over.
    if (TEditorWiring* editors = fLater.BuiltEditorWiring())
        editors->TakeEditorContent();
    fLibraryHost.SaveModified();
}

void TProgramShellHost::CloseLibrary(bool forceSave)
{
    // The same order as in SaveModifiedFiles, and here no later save could pick up what was left
    // in the editor.
    if (TEditorWiring* editors = fLater.BuiltEditorWiring())
        editors->TakeEditorContent();
    fLibraryHost.Close(forceSave);
}

void TProgramShellHost::SetClipboardViewerConnected(bool connected)
{
    fExpansion.ClipboardViewer().SetConnected(connected);
}

void TProgramShellHost::ReconnectClipboardViewer()
{
    auto* cache = vdk::FileAt(fLibrary.SpecialFile(vdkdata::ExClipboard));
    // Reconnects only while there is a clipboard cache and its root folder is active.
    // DoAddClipboardItem makes the same two tests before it stores an item, so without them the
    // viewer would work for nothing.
    if (cache && cache->RootFolder()->Active())
        fExpansion.ClipboardViewer().Reconnect();
}

// The import asks its questions after the command was answered, so that
// the start that handed the file over does not wait for the user.
TShellAnswer TProgramShellHost::ImportIntoRootFile(const QString& fileName)
{
    // The file name is captured by value because the caller's string may be gone when the timer
    // fires. With the main window as context, Qt drops the call if the window is destroyed first.
    QTimer::singleShot(0, &fLater.MainWindow(),
                       [this, fileName] { fLater.ImportWiring().Dispatcher().ImportFromOutside(fileName); });
    return TShellAnswer::Done;
}

// A file that is no phrase file to open is imported.
TShellAnswer TProgramShellHost::OpenFileByName(const QString& fileName)
{
    // Only NotAvailable leads to the import. Every other answer is turned into Done, so the caller
    // does not learn how the opening went.
    if (fLater.BuiltEditorWiring()->FileCommands().OpenFileByName(fileName) == TShellAnswer::NotAvailable)
        return ImportIntoRootFile(fileName);
    return TShellAnswer::Done;
}

TShellAnswer TProgramShellHost::NewPhraseFromFile(const QString& path)
{
    // Here the file command's own answer is returned unchanged, as in the method below.
    return fLater.BuiltEditorWiring()->FileCommands().NewPhraseFromFile(path);
}

TShellAnswer TProgramShellHost::NewDocumentPhraseFromFile(const QString& path)
{
    return fLater.BuiltEditorWiring()->FileCommands().NewDocumentPhraseFromFile(path);
}

TShellAnswer TProgramShellHost::ExecuteText(const QString& text)
{
    fExpansion.Insertion().ExecuteText(text);
    return TShellAnswer::Done;
}

TShellAnswer TProgramShellHost::ExecuteAutotext(const QString& autotext)
{
    // An abbreviation goes to the matcher, while ExecuteText hands its text directly to the
    // insertion.
    fExpansion.Matcher().ExecuteAutotext(autotext);
    return TShellAnswer::Done;
}

TShellAnswer TProgramShellHost::OpenSettings(int bubbleHelp, int switchToTab)
{
    fLater.SettingsCommands().OpenSettings(bubbleHelp, switchToTab);
    return TShellAnswer::Done;
}

TShellAnswer TProgramShellHost::SetSetting(const QString& section, const QString& key, int kind, const QString& value)
{
    fLater.SettingsCommands().SetSetting(section, key, kind, value);
    return TShellAnswer::Done;
}

void TProgramShellHost::MailDataChanged(const QHash<QString, QString>& fields)
{
    vdkmacro::MacroEngine().SetMailData(fields);
}

// Not quit(): that asks every window to close, and ours hides instead.
void TProgramShellHost::Quit()
{
    QCoreApplication::exit(0);
}
