/*
 * Answers auto-learn's questions and carries out its requests by handing each one to the part of
 * the program that owns the matter. The object keeps no state beyond references to those parts, so
 * every answer is taken at the moment of the call. Only the phrase text is gathered here, by a
 * walk over the library's files.
 */
#include "app/ProgramAutoLearnHost.h"

#include "autolearn/SentMail.h"
#include "expansion/ExpansionEngine.h"
#include "expansion/KeyboardHookLink.h"
#include "expansion/PhraseInsertion.h"
#include "importexport/DocumentText.h"
#include "platform/CaretLocation.h"
#include "shell/SettingsCommands.h"
#include "shell/VdkMWnd4.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"

// All six parts are held by reference and not owned, so they must outlive this host.
TProgramAutoLearnHost::TProgramAutoLearnHost(vdk::TCaretLocator& caret, TvdkMWnd4& window, TVdkMainFile& library,
                                             vdk::TExpansionEngine& expansion, vdk::IInsertionHost& pipelineHost,
                                             TSettingsCommands& settingsCommands)
    : fCaret(caret)
    , fWindow(window)
    , fLibrary(library)
    , fExpansion(expansion)
    , fPipelineHost(pipelineHost)
    , fSettingsCommands(settingsCommands)
{
}

bool TProgramAutoLearnHost::FocusIsPassword()
{
    // Without a caret source the answer is false, so the field counts as an ordinary one.
    return fCaret.Source && fCaret.Source->FocusIsPassword();
}

void TProgramAutoLearnHost::ShowBalloon(const QString& text, int kind, int ms)
{
    fWindow.ShowBalloon(text, kind, ms);
}

void TProgramAutoLearnHost::StatsChanged()
{
    // New statistics refresh the tray icon as well, while a busy change touches the status bar
    // alone.
    fWindow.UpdateStatusBar();
    fWindow.UpdateTrayIcon();
}

bool TProgramAutoLearnHost::CanConfigGlobal()
{
    return fLibrary.ConfigAllowed();
}

void TProgramAutoLearnHost::BusyChanged()
{
    fWindow.UpdateStatusBar();
}

void TProgramAutoLearnHost::LibraryChanged()
{
    fPipelineHost.LibraryChanged();
}

void TProgramAutoLearnHost::PlayEventSound(int index)
{
    fPipelineHost.PlayEventSound(index);
}

QString TProgramAutoLearnHost::CaptionOf(const vdk::AutoWordRec& rec)
{
    return fExpansion.CaptionOf(rec);
}

QStringList TProgramAutoLearnHost::ReadDocument(const QString& fileName)
{
    return vdkimport::ReadTextImportLines(fileName);
}

QString TProgramAutoLearnHost::ClipboardText()
{
    return fExpansion.ClipboardPlainText();
}

// Phrases of a password-protected file stay out of the dictionary.
QString TProgramAutoLearnHost::AllPhraseText()
{
    QString text;
    for (int i = 0; i < fLibrary.Count(); ++i) {
        // A child that yields no file is skipped. With three files and a password on the second,
        // only the first and third add text.
        auto* file = vdk::FileAt(fLibrary.Child(i));
        if (file && file->EncryptedPassword().isEmpty())
            file->RootFolder()->GetAllPhraseText(text, true);
    }
    return text;
}

void TProgramAutoLearnHost::SetExpansionEnabled(bool enabled)
{
    fExpansion.Link().SetExpansionEnabled(enabled);
}

void TProgramAutoLearnHost::OpenALSettings()
{
    fSettingsCommands.OpenALSettings();
}

std::unique_ptr<vdk::ISentMailSource> TProgramAutoLearnHost::SentMail()
{
    // Each call reads the folder setting again and gives the caller a new source to own.
    return std::make_unique<vdk::TMailFolderSource>(fWindow.Settings().SentMailFolder());
}
