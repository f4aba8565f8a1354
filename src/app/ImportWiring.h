// The import as the program wires it: the dispatcher over the library and the
// main window, the text-import dialog in the dialog service, and the import
// commands of the phrase editor.
#pragma once

#include <QString>
#include <functional>
#include <memory>

class IImportSourceFinder;
class TDroppedFiles;
class TImportDispatcher;
class TPhraseEditor;
class TVdkMainFile;
class TvdkMWnd4;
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
    // other programs' files (null: Wine prefixes).
    void RunWizard();
    IImportSourceFinder* SourceFinder = nullptr;

private:
    class THost;
    void ImportInto(int filterText, const QString& defaultExt);

    TVdkMainFile& fLibrary;
    TvdkMWnd4& fWindow;
    std::function<TPhraseEditor*()> fEditor;
    std::function<void(bool)> fSetExpansionEnabled;
    std::unique_ptr<THost> fHost;
    std::unique_ptr<TImportDispatcher> fDispatcher;
    class TDropHost;
    std::unique_ptr<TDropHost> fDropHost;
    std::unique_ptr<TDroppedFiles> fDroppedFiles;
};
