// The export as the program wires it: the export commands over the phrase
// tree's focused item, in the tree's menu and the File menu.
#pragma once

#include <functional>
#include <memory>

class TExportCommands;
class TPhraseEditor;
class TvdkMWnd4;

class TExportWiring {
public:
    // Editor gives the phrase editor once it is built (null before).
    TExportWiring(TvdkMWnd4& window, std::function<TPhraseEditor*()> editor,
                  std::function<void(bool enabled)> setExpansionEnabled);
    ~TExportWiring();
    TExportWiring(const TExportWiring&) = delete;
    TExportWiring& operator=(const TExportWiring&) = delete;

    TExportCommands& Commands() { return *fCommands; }
    // The editor's tree is built: the export menus join its context menu and the File menu.
    void EditorBuilt();

private:
    class THost;
    TvdkMWnd4& fWindow;
    std::function<TPhraseEditor*()> fEditor;
    std::function<void(bool)> fSetExpansionEnabled;
    std::unique_ptr<THost> fHost;
    std::unique_ptr<TExportCommands> fCommands;
};
