// What auto-learn needs of the program: the caret's password check, the main
// window's balloons and status, the library and the expansion switch.
#pragma once

#include "app/AutoLearnWiring.h"

class TSettingsCommands;
class TvdkMWnd4;
class TVdkMainFile;

namespace vdk {
class IInsertionHost;
class TCaretLocator;
class TExpansionEngine;
} // namespace vdk

class TProgramAutoLearnHost : public IAutoLearnHost {
public:
    // PipelineHost: the pipeline's host, which saves the library and plays the
    // event sounds for the expansions too.
    TProgramAutoLearnHost(vdk::TCaretLocator& caret, TvdkMWnd4& window, TVdkMainFile& library,
                          vdk::TExpansionEngine& expansion, vdk::IInsertionHost& pipelineHost,
                          TSettingsCommands& settingsCommands);
    bool FocusIsPassword() override;
    void ShowBalloon(const QString& text, int kind, int ms) override;
    void StatsChanged() override;
    bool CanConfigGlobal() override;
    void BusyChanged() override;
    void LibraryChanged() override;
    void PlayEventSound(int index) override;
    QString CaptionOf(const vdk::AutoWordRec& rec) override;
    QStringList ReadDocument(const QString& fileName) override;
    QString ClipboardText() override;
    QString AllPhraseText() override;
    void SetExpansionEnabled(bool enabled) override;
    void OpenALSettings() override;
    std::unique_ptr<vdk::ISentMailSource> SentMail() override;

private:
    vdk::TCaretLocator& fCaret;
    TvdkMWnd4& fWindow;
    TVdkMainFile& fLibrary;
    vdk::TExpansionEngine& fExpansion;
    vdk::IInsertionHost& fPipelineHost;
    TSettingsCommands& fSettingsCommands;
};
