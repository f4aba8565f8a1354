/*
 * Puts the phrase export commands into the editor's menus and answers what those commands ask of
 * the running program. A chosen action calls fCommands, which works through THost to reach the
 * focused item, the open frame and the wait window. The editor is fetched through a callback at
 * each use, because the wiring is made before the editor exists. EditorBuilt has to run once the
 * tree and its popup are there, and it shares the same actions among the menus it fills.
 */
#include "app/ExportWiring.h"

#include "importexport/ExportCommands.h"

#include "core/Translator.h"
#include "shell/VdkMWnd4.h"
#include "tree/EditorActionState.h"
#include "tree/PhraseEditor.h"
#include "tree/TreeDropHandler.h"
#include "core/ProgramFolders.h"

#include <QAction>
#include <QDir>
#include <QMenu>

class TExportWiring::THost : public IExportHost {
public:
    explicit THost(TExportWiring& wiring) : fWiring(wiring) {}
    TCustomVdkData* FocusedItem() override
    {
        TPhraseEditor* editor = fWiring.fEditor();
        return editor ? editor->LastSelected : nullptr;
    }
    // A hidden window is not handed out as owner, so boxes then open without a parent.
    QWidget* BoxOwner() override { return fWiring.fWindow.isVisible() ? &fWiring.fWindow : nullptr; }
    void SetExpansionEnabled(bool enabled) override { fWiring.fSetExpansionEnabled(enabled); }
    // Typed text still sitting in the open frame has to reach its item first, or the export would
    // write the older content.
    void SaveVisibleFrame() override
    {
        if (TPhraseEditor* editor = fWiring.fEditor())
            editor->SaveVisibleFrame(false, false);
    }
    void SetSaveProgress(bool running) override
    {
        if (running)
            fWiring.fWindow.StartWaitWindow(Translator().TranslateStr(2949));
        else
            fWiring.fWindow.StopWaitWindow();
    }
    void ShowWait(const QString& text) override { fWiring.fWindow.UpdateWaitWindowText(text); }
    // Left empty because ShowWait only changes the text: the wait window is opened and closed by
    // SetSaveProgress.
    void HideWait() override {}

private:
    TExportWiring& fWiring;
};

// The commands take the host by reference, so fHost is declared and built before fCommands and is
// destroyed after it.
TExportWiring::TExportWiring(TvdkMWnd4& window, std::function<TPhraseEditor*()> editor,
                             std::function<void(bool enabled)> setExpansionEnabled)
    : fWindow(window)
    , fEditor(std::move(editor))
    , fSetExpansionEnabled(std::move(setExpansionEnabled))
    , fHost(std::make_unique<THost>(*this))
    , fCommands(std::make_unique<TExportCommands>(*fHost))
{
}

TExportWiring::~TExportWiring() = default;

void TExportWiring::EditorBuilt()
{
    TPhraseEditor* editor = fEditor();
    // A call before the editor or its popup exists adds nothing.
    if (!editor || !editor->TreePopup)
        return;
    const TCommandLineOptions& options = fWindow.Options();
    TExportCommands* c = fCommands.get();
    // The three Export menus share one caption.
    const auto exportMenu = [](const char* name, QWidget* parent) {
        auto* menu = new QMenu(Translator().TranslateStr(6449), parent);
        menu->setObjectName(QLatin1String(name));
        menu->setProperty("vdkTag", 6449);
        return menu;
    };
    QMenu* treeMenu = exportMenu("Export1", editor->TreePopup);
    // The two commands whose state the editor's action rules decide.
    auto ruled = [&](TEditorAction action, const char* name, int caption, std::function<void()> run) {
        // AddCommand also lists the action in the tree's popup. It is taken out again so that it
        // shows only inside the submenu; removeAction does not delete it.
        QAction* a = editor->AddCommand(action, name, caption, {}, run);
        editor->TreePopup->removeAction(a);
        return a;
    };
    QAction* exportAct = ruled(TEditorAction::Export, "ExportAct", 6450, [c] { c->ExportActExecute(); });
    QAction* csvAct = ruled(TEditorAction::CSV, "CSVAct", 6451, [c] { c->CSVActExecute(); });
    auto plain = [&](const char* name, int caption, std::function<void()> run, bool visible) {
        auto* a = new QAction(Translator().TranslateStr(caption), treeMenu);
        a->setObjectName(QLatin1String(name));
        a->setProperty("vdkTag", caption);
        a->setVisible(visible);
        QObject::connect(a, &QAction::triggered, treeMenu, std::move(run));
        return a;
    };
    // True makes the rows visible: doHidden is the option that reveals the commands otherwise left
    // out.
    const bool hidden = options.doHidden;
    QAction* clean = plain("CleanExportItem", 6452, [c] { c->CleanExportItemClick(); }, hidden);
    QAction* noDate = plain("NoStartDateExportItem", 6453, [c] { c->NoStartDateExportItemClick(); }, hidden);
    QAction* html = plain("HTMLExpAct", 6454, [c] { c->HTMLExpActExecute(); }, true);
    // HTML goes where CSV goes: both are tables of the same rows.
    editor->Follow(TEditorAction::CSV, html);
    QAction* xml = plain("ExportXMLAct", 6455, [c] { c->ExportXMLActExecute(); }, hidden);
    QAction* word = plain("ExportWordAct", 6456, [c] { c->ExportWordActExecute(); }, hidden);
    QAction* textExp = plain("TextExpExportAct", 6457, [c] { c->TextExpExportActExecute(); }, hidden || options.doTextExp);
    treeMenu->addActions({exportAct, clean, noDate});
    treeMenu->addSeparator();
    treeMenu->addActions({csvAct, html, word, xml, textExp});
    // The rights test rows (and the separator above them) stay the menu's last.
    const QList<QAction*> rows = editor->TreePopup->actions();
    // With CanReadItem at index 9 the menu goes before row 8, the separator. If it is absent (-1)
    // or first (0), the null anchor appends the menu at the end.
    const qsizetype at = rows.indexOf(editor->CanReadItem);
    editor->TreePopup->insertMenu(at > 0 ? rows.at(at - 1) : nullptr, treeMenu);
    editor->RuleAction(TEditorAction::Export1, treeMenu->menuAction());
    if (editor->ExFilePopup) {
        // A special file exports its items to a phrase file or a table.
        QMenu* special = exportMenu("Export3", editor->ExFilePopup);
        // These are the same action objects as in the tree's menu, so enabling or hiding one shows
        // in every menu that holds it.
        special->addActions({exportAct, csvAct, html});
        editor->ExFilePopup->insertMenu(editor->Action(TEditorAction::DeleteEntry), special);
        editor->RuleAction(TEditorAction::ExportSpecial, special->menuAction());
    }
    // A folder dragged to the desktop or a file manager leaves as a phrase file.
    if (TTreeDropHandler* drop = editor->DropHandler()) {
        drop->ArchiveOf = [](TCustomVdkFolder* folder) { return vdkexport::WritePhraseArchive(*folder, {}); };
        drop->DragFolder = [] { return vdk::ProcessTempFolder(QDir::tempPath() + QStringLiteral("/vondraskellin-drag-XXXXXX")); };
    }
    if (editor->FileMenu) {
        QMenu* fileMenu = exportMenu("Export2", editor->FileMenu);
        fileMenu->addAction(exportAct);
        fileMenu->addSeparator();
        fileMenu->addActions({csvAct, html, word, xml, textExp});
        // The second entry is the anchor; a menu with fewer than two gives null, and the submenu
        // is then appended.
        QAction* first = editor->FileMenu->actions().value(1);
        editor->FileMenu->insertMenu(first, fileMenu);
        // Export1 is already ruled through the tree's submenu, so this one only follows it.
        editor->Follow(TEditorAction::Export1, fileMenu->menuAction());
    }
}
