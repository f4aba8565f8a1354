// The phrase editor's left side and its logic: the library as a tree and the
// search hits as a list, the selection rules of the two views, the frame of
// the selected item on the right (through IEditorFrames), the node actions
// (new items, rename, delete, duplicate, move, cut, copy and paste) and the
// editing period from opening the editor to OK or Cancel.
#pragma once

#include "data/DataObserver.h"
#include "data/DataTypes.h"
#include "tree/EditorActionState.h"

#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QMimeData;
class QTimer;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolButton;
class QTreeView;
class QWidget;
class TCustomVdkData;
class TTreeDropHandler;
class TCustomVdkFolder;
class TBrowseHistory;
class TBulkEdits;
class TCleanupCommands;
class TPhraseTreeModel;
class TQuickSearchPanel;
class TSearchHitModel;
class TVdkMainFile;
class TVdkSearch;

namespace vdk {
class TClipboard;
}

enum class TTreeViewMode { tvmNormal, tvmList };

// The text of the phrase on show in the editor, as a place to drop on.
class IEditorDropTarget {
public:
    virtual ~IEditorDropTarget() = default;
    // The phrase whose text is on show; null when none is.
    virtual TCustomVdkData* ShownPhrase() = 0;
    // At the caret.
    virtual void InsertText(const QString& text) = 0;
    // A macro that inserts the item with that abbreviation, at the caret.
    virtual void InsertAutotext(const QString& autotext, bool isFolder) = 0;
};

// What a drop on the shown phrase's text does.
enum class TEditorDropKind { None, InsertReference, InsertText, AddFiles };
// Dragged: the item of a drag from this editor's tree (null for any other
// drag); shown: the phrase on show.
TEditorDropKind EditorDropKind(const TCustomVdkData* dragged, const TCustomVdkData* shown, bool hasFiles,
                               bool hasText);
// The abbreviation an item without one gets when it is dropped on a phrase's
// text: "##", up to six of its description's non-blank characters, "_", number.
QString DropAutotext(const QString& description, int number);

// The editor pane's frames as the editor window drives them.
class IEditorFrames {
public:
    virtual ~IEditorFrames() = default;
    // The data type whose frame is on show, 0 for none.
    virtual int LastVisibleData() const = 0;
    virtual void ShowItemFrame(TCustomVdkData* item, int loadType) = 0;
    virtual void SaveVisibleFrame(bool clearItem, bool force, bool libraryUpdating) = 0;
    // The shown frame is hidden and forgets its item.
    virtual void ClearFrameItem() = 0;
    virtual void ForgetItem(TCustomVdkData* item) = 0;
    virtual void ReloadShownItem(TCustomVdkData* item) = 0;
    virtual void ResetFrameMultipleEdit() = 0;
    // The shown frame's description edit takes the focus with its text selected.
    virtual void FocusDescriptionEdit() = 0;
    // Several items (or a folder) are selected: the shown frame marks where they differ.
    virtual void MarkMultipleSelection() = 0;
    // The frame on show, whose controls show a search hit; nullptr when none.
    virtual QWidget* ShownFrameWidget() = 0;
    // The phrase frame's new-phrase wizard: a step of it (0 starts it).
    virtual void NewPhraseWizStep(int step) = 0;
};

// What the editor needs of the program around it.
class IPhraseEditorHost {
public:
    virtual ~IPhraseEditorHost() = default;
    // The editor window: owner of messages, and whether the editor is on screen.
    virtual QWidget* EditorWindow() = 0;
    // Nested: every "off" is matched by an "on".
    virtual void SetExpansionEnabled(bool enabled) = 0;
    virtual void SaveConfiguration() = 0;
    virtual bool OptionsDialogShown() = 0;
    virtual bool SimpleMode() = 0;
    virtual bool SettingsDisabled() = 0;
    virtual bool HiddenMode() = 0;
    // The text-addition command is offered ("-textadd", or the hidden mode).
    virtual bool TextAddShown() = 0;
    virtual vdk::TClipboard& Clipboard() = 0;
    virtual void Log(const QString& text, int category, bool stamp) = 0;
    virtual void UpdateStatusBar() = 0;
    // Saves every changed phrase file and the settings; the editor stays open.
    virtual void SaveAll() = 0;
    // One of the "Access writes" commands on the selected folders.
    virtual void AccessWrites(int command) = 0;
    // Shows the editor window; false when it stays hidden.
    virtual bool OpenMain() = 0;
    // A window of this program is the one in front.
    virtual bool IsOwnWindowActive() = 0;
    // A command that works for a while shows its text in the status line until it stops.
    virtual void StartWaitWindow(const QString& text) = 0;
    virtual void StopWaitWindow() = 0;
    // A short notice at the tray icon, for what a command did after the window went.
    virtual void ShowNotice(const QString& text) = 0;
};

// The balloon pointed at a tree row, by its kind.
struct TNodeBubble {
    enum TShape { None, Help, Wizard } Shape = None;
    int TextId = 0;
    bool ShowCheck = false;
    int HintIndex = -1;
};
TNodeBubble NodeBubbleFor(int kind, bool phraseFrameShown);
// The whole row of a node (all columns) cut to the view's client width, in screen coordinates.
QRect NodeRowRect(QTreeView* tree, const QModelIndex& index);

// The "Access writes" commands, in the order of their menu.
enum class TAccessWrites { All, OnlyMe, OnlyMyGroup, More };

class TPhraseEditor : public QObject, public TDataObserver {
public:
    TPhraseEditor(TVdkMainFile& library, IEditorFrames& frames, IPhraseEditorHost& host, TVdkSearch* search);
    ~TPhraseEditor() override;
    TPhraseEditor(const TPhraseEditor&) = delete;
    TPhraseEditor& operator=(const TPhraseEditor&) = delete;

    // Builds the views, the button row and the actions inside the left pane.
    void Build(QWidget* panel1);
    bool Built() const { return PhraseTree != nullptr; }

    QLabel* RootLbl = nullptr;
    QTreeView* PhraseTree = nullptr;
    QTreeView* ListTree = nullptr;
    QWidget* OldPanel = nullptr;
    QPushButton* NewDirBtn = nullptr;
    QToolButton* NewPhraseBtn = nullptr;
    QPushButton* UpBtn = nullptr;
    QPushButton* DownBtn = nullptr;
    QPushButton* DelBtn = nullptr;
    QMenu* NewPhrasePopup = nullptr;
    QMenu* TreePopup = nullptr;
    // The context menus of special files and their entries, and of TextExpander items.
    QMenu* ExFilePopup = nullptr;
    QMenu* TEPopup = nullptr;
    // The context menu the focused item gets, as the action rules chose it.
    QMenu* CurrentTreePopup() const;
    // The item focused in the view shown (the tree or the search hits).
    TCustomVdkData* FocusedItem() const;
    QMenu* AccessItem = nullptr;

    // The window's main menu. Each menu is filled by a function of its own,
    // and commands of other parts of the window join the menu they belong to.
    void BuildMainMenu(QMenuBar* bar);
    QMenuBar* MainMenu = nullptr;
    QMenu* FileMenu = nullptr;
    QMenu* EditMenu = nullptr;
    QMenu* ViewMenu = nullptr;
    QMenu* InsertMenu = nullptr;
    QMenu* FormatItem = nullptr;
    QMenu* MacroItem = nullptr;
    QMenu* ToolsMenu = nullptr;
    // The View menu shows only while it has a visible item that is not a separator.
    void UpdateViewMenu();
    QAction* PrivateAllAct = nullptr;
    QAction* PrivateMeAct = nullptr;
    QAction* PrivateGroupAct = nullptr;
    QAction* PrivateMoreAct = nullptr;
    // The last items of the tree's context menu, only in hidden mode: they check
    // the focused folder's read or write right for a user the tester types in.
    QAction* CanReadItem = nullptr;
    QAction* CanWriteItem = nullptr;
    void CanWriteItemClick(QAction* sender);
    TPhraseTreeModel* Model() const { return fModel; }
    // Drag and drop in the phrase tree; made by Build.
    TTreeDropHandler* DropHandler() const { return fDropHandler.get(); }
    TSearchHitModel* ListModel() const { return fListModel; }
    // The command of an action; nullptr for commands this window does not offer.
    QAction* Action(TEditorAction action) const { return fActions[size_t(action)]; }
    // The quick search (with find and replace) and the bulk commands; made
    // by Build when the editor has a search.
    TQuickSearchPanel* SearchPanel = nullptr;
    TBulkEdits* BulkEdits = nullptr;
    TCleanupCommands* CleanupCommands = nullptr;
    IEditorFrames& Frames() { return fFrames; }
    IPhraseEditorHost& Host() { return fHost; }
    TVdkMainFile& Library() { return fLibrary; }
    // A command that another part of the program carries out, offered in the
    // tree's context menu under the state the action rules give it (a special
    // file's command in the special-file menu). Call after Build.
    QAction* AddCommand(TEditorAction action, const char* name, int textId, const QString& fallback,
                        const std::function<void()>& run);
    // A command another part built itself (a submenu's action), under the rules' state.
    void RuleAction(TEditorAction action, QAction* command);
    // One more command that is enabled as the rule says (the rows of a submenu
    // whose visibility is their own).
    void FollowEnabled(TEditorAction action, QAction* command);
    // One more command that is enabled and shown as the rule says (a second
    // menu of the same rows, a row that goes with another).
    void Follow(TEditorAction action, QAction* command);

    // Before a delete in hidden mode: false when the user would rather see the
    // phrases that insert the selected item (the quick search lists them).
    bool CheckInsertReferences();
    // The trail of items reached by following references; Back and Forward walk
    // it. Null: no trail (the actions stay off).
    void SetHistory(TBrowseHistory* history);
    QAction* BackAct = nullptr;
    QAction* NextAct = nullptr;
    void BackActExecute();
    void NextActExecute();
    // Follows a reference: the first item with that abbreviation goes on the trail
    // and is selected (a folder opened). Nothing when no item has it.
    void SelectItemByAutotext(const QString& autotext);
    void UpdateHistoryNavigation();
    // The frames' Back buttons show while Back can go somewhere; only when set.
    std::function<void(bool visible)> OnBackVisible;

    // Opening the editor: false when it must stay closed (a password was not
    // given, the options dialog is open). Runs before the window shows.
    bool EditPhrasesMenuClick();
    // The window is on screen: the focused node's frame and the actions.
    void EditorShown();
    // OK: the frame saved, the changes written; false when a file could not be saved.
    bool AcceptEditorChanges();
    // Cancel: every change since the editor opened is undone (files reloaded).
    void CancelActExecute();
    bool Editing() const { return fEditing; }

    // Selection.
    TCustomVdkData* LastSelected = nullptr;
    int LastSelCount = 0;
    TCustomVdkData* EditorStartItem = nullptr;
    TTreeViewMode ViewMode() const { return fViewMode; }
    // Escape in the editor window: the list view's search is cleared (true);
    // a caption being edited keeps the key (true); otherwise false.
    bool TakeEscape();
    void SetViewMode(TTreeViewMode value);
    QTreeView* VisibleView() const;
    void DoSelectionChanged(QTreeView* tree);
    void SelectTreeNode(QTreeView* tree, const QModelIndex& node, bool expandParents);
    // Selects the item in the tree (parents expanded) and evaluates the selection.
    void SelectItem(TCustomVdkData* item);
    void SelectRootNode();
    void ShowItemFrame(TCustomVdkData* item, int loadType);
    void SaveVisibleFrame(bool clearItem, bool force);
    // The items of the visible view's selected rows, in selection order.
    QList<TCustomVdkData*> SelectedItems() const;
    void DeselectAllButFocused();
    // The list view holds the search's hit items again.
    void FillSearchResultList();
    // Selects the list's first row when none is, and loads its frame.
    void SelectFirstListRow();
    // Times the selection was evaluated and a frame loaded (tests count gestures).
    int EvaluationCount = 0;

    // Node actions.
    // Whether the children of these folders may be added to, removed or
    // reordered now: in a shared database not while another user holds one
    // or has changed them since they were read here. Tells the user when not.
    bool MayRestructure(const QList<TCustomVdkFolder*>& folders);
    TCustomVdkData* NewItem(TVdkDataType type, int descText, bool ctrlOnly = false);
    void NewFolderActExecute(bool ctrlOnly = false);
    void NewPhraseActExecute();
    void NewRTFPhraseActExecute();
    void NewHTMLPhraseActExecute();
    // Asks for a picture file first; its bytes become the new phrase's picture.
    void NewDocPhraseActExecute();
    void NewBmpPhraseActExecute();
    void NewVarActExecute();
    void NewSepActExecute();
    TCustomVdkData* NewCounterVariable(TCustomVdkData* at, int value, int increment);
    void DelActExecute();
    void DelActListExecute();
    void DuplicateActExecute();
    TCustomVdkData* CopyItem(TCustomVdkData* data, TCustomVdkFolder* target, TCustomVdkData* prev);
    // The item alone, without what lies below it.
    TCustomVdkData* CopyOneItem(TCustomVdkData* data, TCustomVdkFolder* target, TCustomVdkData* prev);
    void UpActExecute(bool ctrlHeld = false);
    void DownActExecute(bool ctrlHeld = false);
    // The selected items that may move go into Folder after Prev (null: at its
    // front), keeping their order; none moves when one of them holds Folder.
    void MoveSelectedInto(TCustomVdkFolder* folder, TCustomVdkData* prev);
    void CutNodeActExecute();
    void CopyNodeActExecute();
    void PasteNodeActExecute();
    void ClearCutList();
    void DeleteCutItems();
    void UpdateClipboardActions();
    // A check command's flag turned over: "Active" and "Show in popup" on
    // each selected folder, "Clear on exit" on the special file in focus;
    // the frame shows the new state at once.
    void ToggleFlag(TEditorAction action);
    void SelectAllNodesActExecute();
    // Appends a phrase to parentData (a folder) or else the main phrase file,
    // selects it and starts the phrase frame's new-phrase wizard.
    TCustomVdkData* NewPhraseWizard(TCustomVdkData* parentData);
    // A balloon at the item's row: 0 help, 1 new-phrase wizard, 3 help the user can turn off.
    void ShowNodeBubble(TCustomVdkData* item, int kind);
    // A frame control got or lost the focus (by its name); the description's text on leaving.
    void FrameCtrlEnter(const QString& name);
    void FrameCtrlExit(const QString& name, const QString& descriptionText);
    void WMConvertNewItem();
    bool IsCutting = false;
    QList<TCustomVdkData*> CutList;

    // Action state.
    void UpdateNodeActions(QTreeView* tree, const QModelIndex& node);
    void UpdateFocusedNodeActions();
    // What the state function was last given and gave (tests read them).
    TEditorActionStates LastActionStates;

    // The shared wait window: shown only while the editor is on screen; its
    // Cancel sets WaitCancelled, which long loops poll between items. Max
    // items for the bar; 0: no bar; below 0: a busy bar.
    void ShowWaitForm(const QString& text, int max);
    void HideWaitForm();
    void StepWaitProgress(int value);
    bool WaitCancelled = false;

    // Drag and drop beyond the tree's own rows. A drag from the tree that rests
    // on a phrase's label for DragTimer's interval opens that phrase in the
    // editor (the tree's selection stays), so the item can be dropped on its text.
    QTimer* DragTimer = nullptr;
    TCustomVdkData* HitNode = nullptr;
    void DragTimerTimer();
    // A drop on the shown phrase's text: a tree item becomes a macro that
    // inserts it (given an abbreviation when it has none), text goes in at the
    // caret, files are handed to OnFilesIntoPhrase once the drop is over.
    // The action the source sees: never a move, the source keeps what it gave.
    Qt::DropAction EditorDrop(const QMimeData* data, IEditorDropTarget& target);
    // Whether the shown phrase's text takes that drag.
    bool EditorDropAccepted(const QMimeData* data, IEditorDropTarget& target);
    QStringList DropFiles;
    TCustomVdkData* DropPhrase = nullptr;
    void WMAddDroppedFiles();
    std::function<void(const QStringList& files, TCustomVdkData* phrase)> OnFilesIntoPhrase;

    // TDataObserver: references to items that go are dropped at once.
    void RowRemoved(TCustomVdkData* node) override;
    void RowChanged(TCustomVdkData* node) override;
    void NodeFreed(TCustomVdkData* node) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TreeDragMove(class QDragMoveEvent* event);
    TCustomVdkData* TreeDragged(const QMimeData* data) const;
    struct TBulk;
    void BuildActions();
    void FillFileMenu();
    void FillEditMenu();
    void FillInsertMenu();
    void BuildAccessMenu(QWidget* parent);
    void BuildRightsTestItems();
    void UpdateAccessChecks(TCustomVdkData* item, bool enabled);
    void BuildSpecialPopups();
    QString ComputedCaption(int textId, TCustomVdkData* item) const;
    QAction* MakeAction(TEditorAction action, const char* name, int textId, const QString& fallback,
                        const std::function<void()>& run);
    bool ViewKeyPress(QTreeView* tree, class QKeyEvent* event);
    void ExtendSelection(QTreeView* tree, bool down, const QModelIndex& target);
    void ResetSelectionFlags();
    TCustomVdkData* ItemOf(QTreeView* tree, const QModelIndex& index) const;
    QModelIndex TreeIndexOf(TCustomVdkData* item) const;
    bool ViewHasFocus() const;
    void BuildSearchAndCommands(QWidget* panel1, class QBoxLayout* layout, class QBoxLayout* buttonRow);
    QList<TCustomVdkData*> SelectedMovable() const;
    void ReselectItems(const QList<TCustomVdkData*>& items);
    bool AskDeleteOnce(TCustomVdkData* first, bool& asked);
    int CountSelectedCopyItems() const;
    bool ClipboardHasNodes();
    QString Text(int id) const;

    TVdkMainFile& fLibrary;
    TBrowseHistory* fHistory = nullptr;
    void StepHistory(bool back);
    IEditorFrames& fFrames;
    IPhraseEditorHost& fHost;
    TVdkSearch* fSearch;
    TPhraseTreeModel* fModel = nullptr;
    std::unique_ptr<TTreeDropHandler> fDropHandler;
    TSearchHitModel* fListModel = nullptr;
    // The panel lives in the window but works on this editor: it goes first.
    QPointer<QWidget> fSearchPanelGuard;
    std::array<QAction*, size_t(TEditorAction::Count)> fActions{};
    std::vector<std::pair<TEditorAction, QPointer<QAction>>> fEnabledFollowers;
    std::vector<std::pair<TEditorAction, QPointer<QAction>>> fFollowers;
    TTreeViewMode fViewMode = TTreeViewMode::tvmNormal;
    QPersistentModelIndex fDragSelected;
    // Flags of one gesture: mouse released, focus changed, key pressed.
    int fMU = 0;
    bool fFC = false;
    bool fKD = false;
    bool fEditing = false;
    bool fWaitVisible = false;
    QAction* fRightsTestSeparator = nullptr;
    QAction* fExFileSeparator = nullptr;
    // The item and text of the last description the user left.
    TCustomVdkData* fDescExitItem = nullptr;
    QString fDescExitText;
};
