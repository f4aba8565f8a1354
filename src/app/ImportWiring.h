// The import as the program wires it: the dispatcher over the library and the
// main window, the text-import dialog in the dialog service, and the import
// commands of the phrase editor.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class IImportSourceFinder;
class TDroppedFiles;
class TPhraseTreeEdits;
class TImportDispatcher;
class TCustomVdkFolder;
class TPhraseEditor;
class TPhraseFrame;
class TVdkMainFile;
class TvdkMWnd4;
class QTimer;
class QWidget;

class TImportWiring {
public:
    // Editor gives the phrase editor once it is built (null before).
    // SetExpansionEnabled switches expansion off and on, nested.
    TImportWiring(TVdkMainFile& library, TvdkMWnd4& window, std::function<TPhraseEditor*()> editor,
                  std::function<void(bool enabled)> setExpansionEnabled);
    ~TImportWiring();
    TImportWiring(const TImportWiring&) = delete;
    TImportWiring& operator=(const TImportWiring&) = delete;

    TImportDispatcher& Dispatcher() { return *fDispatcher; }
    // Files dropped on the tree or picked with "Import file".
    TDroppedFiles& DroppedFiles() { return *fDroppedFiles; }
    // The editor's tree is built: its import commands join the File menu and the tree's menu.
    void EditorBuilt();
    // The import wizard of the Import menu. SourceFinder: where it looks for
    // other programs' files (null: the user's home, its Wine prefixes and the
    // folders of this system's expanders).
    void RunWizard();
    IImportSourceFinder* SourceFinder = nullptr;
    // The editor's phrase frame, once the frames exist (null before): files
    // dropped on a phrase's text go into it.
    std::function<TPhraseFrame*()> PhraseFrame;
    // Learning from sent mail: whether the mail can be read, whether auto-learn
    // is on, and the learning itself; unset: not offered.
    std::function<bool()> MailAvailable;
    std::function<bool()> AutoLearnActive;
    std::function<void()> LearnFromMail;

    // The phrase files are open. Started with "-importwizard" (Asked) and with
    // the setting on, the wizard is offered once the program is idle, once a run;
    // a wizard that ran to its end switches the setting off.
    void FilesLoaded(bool asked);
    // Expansion is held off for a moment (a load or a save runs): the offer waits.
    std::function<bool()> ExpansionHeld;
    int OfferDelayMs = 1500;

private:
    class THost;
    void ImportInto(int filterText, const QString& defaultExt);
    // Files of any kind chosen in a dialog become phrases of the selected folder.
    void ImportFiles();
    // The folder the editor's selection stands in (the item itself or its parent); null without one.
    TCustomVdkFolder* SelectedFolder() const;
    void ProcImportWizard();
    // False when nothing was found to import.
    bool ShowWizard(bool showNotAgainCheck, bool& notAgain);

    TVdkMainFile& fLibrary;
    TvdkMWnd4& fWindow;
    std::function<TPhraseEditor*()> fEditor;
    std::function<void(bool)> fSetExpansionEnabled;
    std::unique_ptr<THost> fHost;
    std::unique_ptr<TPhraseTreeEdits> fTreeEdits;
    std::unique_ptr<TImportDispatcher> fDispatcher;
    QTimer* fImportTimer = nullptr;
    bool fWizardAsked = false;
    bool fWizardOffered = false;
    class TDropHost;
    std::unique_ptr<TDropHost> fDropHost;
    std::unique_ptr<TDroppedFiles> fDroppedFiles;
};
