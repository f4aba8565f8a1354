/*
 * Runs the phrase tree window: it builds the tree, the flat list of search hits, the buttons,
 * menus and actions, and carries out the commands that add, delete, move, copy and paste items.
 * LastSelected is the item whose frame is shown, and DoSelectionChanged is the main way it moves
 * when the focus in a view changes. Commands that change the structure ask MayRestructure first,
 * work inside a TEditScope and set the selection again afterwards. UpdateNodeActions works out the
 * state of the actions from the focused node. RowRemoved and NodeFreed drop the item pointers kept
 * here, so a new member that holds an item has to be cleared there too.
 */
#include "tree/PhraseEditor.h"
#include "tree/TreeDropHandler.h"

#include "tree/BrowseHistory.h"

#include "controls/Balloons.h"
#include "controls/DialogLayout.h"
#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "controls/WaitForm.h"
#include "core/Accounts.h"
#include "core/Exception.h"
#include "core/Logger.h"
#include "core/TextHelpers.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/RootServices.h"
#include "data/TriggerRules.h"
#include "data/VdkPermissions.h"
#include "data/VdkPhrase.h"
#include "data/VdkVariable.h"
#include "storage/ExtendedFile.h"
#include "platform/Clipboard.h"
#include "platform/DocumentConverter.h"
#include "platform/KeyboardState.h"
#include "storage/CustomVdkFile.h"
#include "storage/FileServices.h"
#include "storage/VdkMainFile.h"
#include "tree/BulkEdits.h"
#include "tree/CleanupCommands.h"
#include "tree/FindReplaceForm.h"
#include "tree/NodeClipboard.h"
#include "tree/PermTest.h"
#include "tree/PhraseTreeModel.h"
#include "tree/QuickSearchPanel.h"
#include "tree/SearchHitModel.h"
#include "tree/SiblingSelection.h"
#include "tree/VdkSearch.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QDragMoveEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QRandomGenerator>
#include <QUrl>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <vector>

namespace {

// Expansion off and the library in a bulk update for a scope, both given back on every way out.
class TEditScope {
public:
    TEditScope(IPhraseEditorHost& host, TVdkMainFile& library, bool expansionOff = true)
        : fHost(host)
        , fLibrary(library)
        , fExpansionOff(expansionOff)
    {
        // Commands that loop over a selection turn expansion off for their whole run; those that
        // insert or replace a single item pass false and leave it alone.
        if (fExpansionOff)
            fHost.SetExpansionEnabled(false);
        fLibrary.BeginUpdate();
    }
    ~TEditScope()
    {
        // The reverse of the constructor: the bulk update ends while expansion is still off, so
        // expansion does not start again in the middle of the library's own finishing work.
        fLibrary.EndUpdate();
        if (fExpansionOff)
            fHost.SetExpansionEnabled(true);
    }
    // A copy would end the same update a second time, so a scope cannot be copied.
    TEditScope(const TEditScope&) = delete;
    TEditScope& operator=(const TEditScope&) = delete;

private:
    // Both are plain references, so the host and the library must outlive the scope.
    IPhraseEditorHost& fHost;
    TVdkMainFile& fLibrary;
    bool fExpansionOff;
};

// The check commands that turn a flag over. A folder's own flags change on
// each selected folder and are stored with it; the flag of a special file
// belongs to the file's list entry, so it changes on the file in focus (its
// root folder stands for it) and nothing is stored per node.
struct TFlagToggle {
    TEditorAction Action;
    // True makes ToggleFlag work on the root folder of the focused file and call Set directly;
    // false makes it walk the selected folders and wrap each Set in the folder's Edit.
    bool OfFocusedFile;
    // Plain function pointers: the lambdas in the table capture nothing, so the rows can be
    // constants.
    bool (*Get)(const TCustomVdkFolder*);
    void (*Set)(TCustomVdkFolder*, bool);
    // The tree draws the flag on the node.
    bool Repaint;
};

// One row for each flag command. A new flag needs a row here and an action whose handler calls
// ToggleFlag; without the row ToggleFlag returns without doing anything.
const TFlagToggle kFlagToggles[] = {
    {TEditorAction::Active, false, [](const TCustomVdkFolder* f) { return f->Active(); },
     [](TCustomVdkFolder* f, bool on) { f->SetActive(on); }, true},
    {TEditorAction::ShowInPopup, false, [](const TCustomVdkFolder* f) { return f->ShowInPopup(); },
     [](TCustomVdkFolder* f, bool on) { f->SetShowInPopup(on); }, false},
    {TEditorAction::ClearOnExit, true,
     [](const TCustomVdkFolder* root) { return vdk::FileAt<TExtendedFile>(root)->ClearOnExit(); },
     [](TCustomVdkFolder* root, bool on) { vdk::FileAt<TExtendedFile>(root)->SetClearOnExit(on); }, false},
};

// The pointer leads into the constant table and stays valid; nullptr means that the action turns
// no flag over.
const TFlagToggle* FlagToggleOf(TEditorAction action)
{
    for (const TFlagToggle& row : kFlagToggles)
        if (row.Action == action)
            return &row;
    return nullptr;
}

// True for text made only of dashes and underscores, such as "--_". Empty text is no separator,
// and neither is "- -", because the space fails the test.
bool IsSeparatorText(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s)
        if (c != u'-' && c != u'_')
            return false;
    return true;
}

// Blanks around the number are ignored: " 12 " gives 12. "12a" or a number too large for an int
// returns false, and value is then 0, so it may be used only after a true result.
bool IsIntegerText(const QString& s, int& value)
{
    bool ok = false;
    value = s.trimmed().toInt(&ok);
    return ok && !s.trimmed().isEmpty();
}

// The views' own state tells whether a node is being renamed.
class TPhraseView : public QTreeView {
public:
    using QTreeView::QTreeView;
    // The state of an item view is protected in Qt, which is why both views are made from this
    // small subclass.
    bool Editing() const { return state() == EditingState; }
};

// The cast holds only because Build makes both views as TPhraseView; do not pass another kind of
// QTreeView. A null view counts as not editing.
bool IsEditing(QTreeView* tree)
{
    return tree && static_cast<TPhraseView*>(tree)->Editing();
}

// Compares the whole key state rather than testing one bit, so Ctrl together with Shift does not
// count.
bool CtrlOnly()
{
    return vdk::GetShiftKeyState() == vdk::ShiftKeyBit(vdk::skCtrl);
}

} // namespace

// Only registers as an observer; the widgets come later in Build. Search may be null, and Build
// then leaves out the search panel and the bulk and cleanup commands. The library must outlive the
// editor, because the destructor still unregisters from it.
TPhraseEditor::TPhraseEditor(TVdkMainFile& library, IEditorFrames& frames, IPhraseEditorHost& host,
                             TVdkSearch* search)
    : fLibrary(library)
    , fFrames(frames)
    , fHost(host)
    , fSearch(search)
{
    fLibrary.AddObserver(this);
}

TPhraseEditor::~TPhraseEditor()
{
    // The panel was made with a reference to this editor, so it goes first, while the editor's
    // members still exist.
    delete fSearchPanelGuard.data();
    fLibrary.RemoveObserver(this);
}

QString TPhraseEditor::Text(int id) const
{
    return Translator().TranslateStr(id);
}

// Works once: a second call finds PhraseTree set and returns. The order inside matters. Models
// come before their views, BuildActions before the buttons and menus that take texts and actions
// from it, OldPanel before the search panel that is inserted above it, and the rights test items
// last, since AddCommand inserts in front of their separator.
void TPhraseEditor::Build(QWidget* panel1)
{
    if (PhraseTree || !panel1)
        return;
    auto* layout = new QVBoxLayout(panel1);
    layout->setContentsMargins(4, 4, 4, 4);
    RootLbl = new QLabel(panel1);
    RootLbl->setObjectName(QStringLiteral("RootLbl"));
    RootLbl->setText(Text(6433));
    RootLbl->setProperty("vdkTag", 6433);
    layout->addWidget(RootLbl);

    fModel = new TPhraseTreeModel(&fLibrary, this);
    // The model asks this for each item it draws as cut. Both conditions are needed: the flag says
    // that a cut is pending, the list says which items it covers.
    fModel->IsCut = [this](TCustomVdkData* item) { return IsCutting && CutList.contains(item); };
    // Returning false refuses the new name. When the renamed item is the one in the frame, the
    // frame is loaded again, or it would go on showing the old description.
    fModel->OnRename = [this](TCustomVdkData* item, const QString& text) {
        if (!item->CheckCanChange(false, false))
            return false;
        item->SetDescription(text);
        if (item == LastSelected)
            fFrames.ShowItemFrame(item, 1);
        return true;
    };
    PhraseTree = new TPhraseView(panel1);
    PhraseTree->setObjectName(QStringLiteral("PhraseTree"));
    PhraseTree->setModel(fModel);
    // Has to follow setModel, which gives the view a fresh selection model of its own. The
    // connections to selectionModel() further down must come after this line for the same reason.
    PhraseTree->setSelectionModel(new TSiblingSelectionModel(fModel, PhraseTree));
    PhraseTree->setHeaderHidden(true);
    PhraseTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    PhraseTree->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    PhraseTree->setUniformRowHeights(true);
    PhraseTree->setContextMenuPolicy(Qt::DefaultContextMenu);
    PhraseTree->setAutoExpandDelay(2000);
    // Items move within the tree, folders leave it as phrase files, text and files come in.
    fDropHandler = std::make_unique<TTreeDropHandler>(*this);
    fModel->OnMimeData = [this](const QModelIndexList& indexes) { return fDropHandler->MimeData(indexes); };
    fModel->OnCanDrop = [this](const QMimeData* data, Qt::DropAction action, int row, const QModelIndex& parent) {
        return fDropHandler->CanDrop(data, action, row, parent);
    };
    fModel->OnDrop = [this](const QMimeData* data, Qt::DropAction action, int row, const QModelIndex& parent) {
        return fDropHandler->Drop(data, action, row, parent);
    };
    PhraseTree->setDragEnabled(true);
    PhraseTree->setAcceptDrops(true);
    PhraseTree->setDropIndicatorShown(true);
    PhraseTree->setDragDropMode(QAbstractItemView::DragDrop);
    PhraseTree->setDefaultDropAction(Qt::MoveAction);
    DragTimer = new QTimer(this);
    DragTimer->setObjectName(QStringLiteral("DragTimer"));
    // Fires once after the pointer has rested on a node for a second; TreeDragMove starts and
    // stops it.
    DragTimer->setSingleShot(true);
    DragTimer->setInterval(1000);
    connect(DragTimer, &QTimer::timeout, this, [this] { DragTimerTimer(); });
    layout->addWidget(PhraseTree, 1);
    RootLbl->setBuddy(PhraseTree);

    fListModel = new TSearchHitModel(&fLibrary, this);
    ListTree = new TPhraseView(panel1);
    ListTree->setObjectName(QStringLiteral("ListTree"));
    ListTree->setModel(fListModel);
    ListTree->setSelectionModel(new TSiblingSelectionModel(fListModel, ListTree));
    ListTree->setHeaderHidden(true);
    ListTree->setRootIsDecorated(false);
    ListTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListTree->setContextMenuPolicy(Qt::DefaultContextMenu);
    ListTree->hide();
    layout->addWidget(ListTree, 1);

    // Mouse and drag events reach the viewport and key events the view itself, so the filter is
    // installed on both objects of each view.
    for (QTreeView* view : {PhraseTree, ListTree}) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        // Only notes that something changed. The frame is loaded later, when the key or mouse
        // button is released, so holding an arrow key does not load a frame for every row it
        // passes.
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { fFC = true; });
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this, view](const QModelIndex& current) {
                    fFC = true;
                    if (view == PhraseTree)
                        fModel->SetFocusedItem(fModel->Item(current));
                    if (LastSelected && ItemOf(view, current) != LastSelected)
                        fDragSelected = current;
                    UpdateNodeActions(view, current);
                });
    }
    // Going back to the tree already selects the list's current item; SelectItem then makes sure
    // that it is the one double-clicked.
    connect(ListTree, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        TCustomVdkData* item = fListModel->Item(index);
        SetViewMode(TTreeViewMode::tvmNormal);
        if (item)
            SelectItem(item);
    });
    // UpdateNodeActions turns Delete off while a node is being renamed, so the states are worked
    // out again when the rename editor closes.
    connect(PhraseTree->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        UpdateFocusedNodeActions();
    });

    OldPanel = new QWidget(panel1);
    OldPanel->setObjectName(QStringLiteral("OldPanel"));
    auto* row = new QHBoxLayout(OldPanel);
    row->setContentsMargins(0, 0, 0, 0);
    const auto button = [this, row](const char* name, const QString& text) {
        auto* b = new QPushButton(text, OldPanel);
        b->setObjectName(QLatin1String(name));
        row->addWidget(b);
        return b;
    };
    // Must stand before the buttons below, which read their captions from the actions.
    BuildActions();
    NewDirBtn = button("NewDirBtn", Action(TEditorAction::NewFolder)->text());
    connect(NewDirBtn, &QPushButton::clicked, this, [this] { NewFolderActExecute(CtrlOnly()); });
    NewPhraseBtn = new QToolButton(OldPanel);
    NewPhraseBtn->setObjectName(QStringLiteral("NewPhraseBtn"));
    NewPhraseBtn->setPopupMode(QToolButton::MenuButtonPopup);
    NewPhraseBtn->setDefaultAction(Action(TEditorAction::NewPhrase));
    NewPhrasePopup = new QMenu(NewPhraseBtn);
    NewPhrasePopup->setObjectName(QStringLiteral("NewPhrasePopup"));
    for (TEditorAction a : {TEditorAction::NewPhrase, TEditorAction::NewRTFPhrase, TEditorAction::NewHTMLPhrase,
                            TEditorAction::NewDocPhrase, TEditorAction::NewBmpPhrase, TEditorAction::NewVar,
                            TEditorAction::NewSep})
        NewPhrasePopup->addAction(Action(a));
    NewPhraseBtn->setMenu(NewPhrasePopup);
    row->addWidget(NewPhraseBtn);
    UpBtn = button("UpBtn", QStringLiteral("\u2191"));
    DownBtn = button("DownBtn", QStringLiteral("\u2193"));
    DelBtn = button("DelBtn", Action(TEditorAction::Del)->text());
    // Ctrl on the press takes the selection to the top or bottom of its folder; the click follows.
    UpBtn->installEventFilter(this);
    DownBtn->installEventFilter(this);
    connect(UpBtn, &QPushButton::clicked, this, [this] { UpActExecute(CtrlOnly()); });
    connect(DownBtn, &QPushButton::clicked, this, [this] { DownActExecute(CtrlOnly()); });
    connect(DelBtn, &QPushButton::clicked, this, [this] { DelActExecute(); });
    row->addStretch(1);
    layout->addWidget(OldPanel);

    TreePopup = new QMenu(PhraseTree);
    TreePopup->setObjectName(QStringLiteral("TreePopup"));
    for (TEditorAction a : {TEditorAction::NewFolder, TEditorAction::NewPhrase})
        TreePopup->addAction(Action(a));
    QMenu* more = TreePopup->addMenu(Text(1001));
    more->setObjectName(QStringLiteral("PhraseItem1"));
    for (TEditorAction a : {TEditorAction::NewRTFPhrase, TEditorAction::NewHTMLPhrase, TEditorAction::NewDocPhrase,
                            TEditorAction::NewBmpPhrase, TEditorAction::NewVar, TEditorAction::NewSep})
        more->addAction(Action(a));
    TreePopup->addSeparator();
    for (TEditorAction a : {TEditorAction::Cut, TEditorAction::Copy, TEditorAction::Paste})
        TreePopup->addAction(Action(a));
    TreePopup->addSeparator();
    for (TEditorAction a : {TEditorAction::Del, TEditorAction::Duplicate, TEditorAction::Up, TEditorAction::Down})
        TreePopup->addAction(Action(a));
    TreePopup->addSeparator();
    for (TEditorAction a : {TEditorAction::Active, TEditorAction::ShowInPopup, TEditorAction::SelectAll})
        TreePopup->addAction(Action(a));
    BuildAccessMenu(PhraseTree);
    TreePopup->addMenu(AccessItem);
    BuildSpecialPopups();
    BuildSearchAndCommands(panel1, layout, row);
    BuildRightsTestItems();
    // No node has the focus yet, so the actions start in the state that the rules give for no
    // item.
    UpdateNodeActions(PhraseTree, QModelIndex());
}

// These menus hold the same QAction objects as the tree menu, so one pass of UpdateNodeActions
// sets the state in all of them. CurrentTreePopup chooses which menu a right click opens.
void TPhraseEditor::BuildSpecialPopups()
{
    using A = TEditorAction;
    ExFilePopup = new QMenu(PhraseTree);
    ExFilePopup->setObjectName(QStringLiteral("ExFilePopup"));
    for (A a : {A::ClearOnExit, A::ShowInPopup})
        ExFilePopup->addAction(Action(a));
    // Kept because AddCommand later inserts the FloatData command in front of it.
    fExFileSeparator = ExFilePopup->addSeparator();
    ExFilePopup->addAction(Action(A::DeleteEntry));

    TEPopup = new QMenu(PhraseTree);
    TEPopup->setObjectName(QStringLiteral("TEPopup"));
    for (A a : {A::NewFolder, A::NewPhrase, A::NewRTFPhrase})
        TEPopup->addAction(Action(a));
    TEPopup->addSeparator();
    for (A a : {A::Del, A::Duplicate, A::Up, A::Down})
        TEPopup->addAction(Action(a));
    TEPopup->addSeparator();
    TEPopup->addAction(Action(A::SelectAll));
}

// Reads the result of the last UpdateNodeActions call, so that has to have run for the clicked
// node. The context menu event does so just before it asks.
QMenu* TPhraseEditor::CurrentTreePopup() const
{
    switch (LastActionStates.Popup) {
    case TTreePopupKind::SpecialFile: return ExFilePopup;
    case TTreePopupKind::TextExpander: return TEPopup;
    case TTreePopupKind::Tree: break;
    }
    return TreePopup;
}

void TPhraseEditor::BuildRightsTestItems()
{
    fRightsTestSeparator = TreePopup->addSeparator();
    // Loops over the addresses of the two members so that each new action can be stored in its own
    // one. The object name is the caption plus "Item", for example "CanReadItem".
    // UpdateNodeActions shows the two and their separator only in hidden mode.
    for (QAction** item : {&CanReadItem, &CanWriteItem}) {
        const QString name = item == &CanReadItem ? QStringLiteral("CanRead") : QStringLiteral("CanWrite");
        QAction* a = TreePopup->addAction(name);
        a->setObjectName(name + QStringLiteral("Item"));
        connect(a, &QAction::triggered, this, [this, a] { CanWriteItemClick(a); });
        *item = a;
    }
}

// Serves both test items. Nothing happens when the focused node is not a folder or the form is
// cancelled.
void TPhraseEditor::CanWriteItemClick(QAction* sender)
{
    if (!PhraseTree || !sender)
        return;
    TCustomVdkData* item = ItemOf(PhraseTree, PhraseTree->currentIndex());
    TCustomVdkFolder* folder = item ? item->AsFolder() : nullptr;
    if (!folder)
        return;
    TPermTest form(fHost.EditorWindow());
    if (DialogService().ExecDialog(&form) != QDialog::Accepted)
        return;
    // Each item checks the right its caption names.
    const TPermTestRight right = sender == CanWriteItem ? TPermTestRight::Write : TPermTestRight::Read;
    // Edit3 is passed before Edit2 on purpose: the form asks for user, group and domain, while the
    // function takes user, domain and group.
    const QString answer = PermTestAnswer(folder->Permissions(), right, form.Edit1->text(), form.Edit3->text(),
                                          form.Edit2->text());
    DialogService().MessageBox(fHost.EditorWindow(), answer, Text(837), vdkdlg::MB_OK);
}

// Without a search there is no panel, and neither the bulk nor the cleanup commands are made. The
// actions made elsewhere are put into their slots of fActions, so that UpdateNodeActions drives
// them like the editor's own.
void TPhraseEditor::BuildSearchAndCommands(QWidget* panel1, QBoxLayout* layout, QBoxLayout* buttonRow)
{
    if (!fSearch)
        return;
    SearchPanel = new TQuickSearchPanel(*this, *fSearch, fLibrary, panel1);
    fSearchPanelGuard = SearchPanel;
    layout->insertWidget(layout->indexOf(OldPanel), SearchPanel);
    // The last entry of the row is the stretch, so count minus one puts the button in front of it.
    // With five buttons and the stretch the count is 6, and the button goes in at 5, right after
    // Delete.
    buttonRow->insertWidget(buttonRow->count() - 1, SearchPanel->FindDetBtn);
    panel1->addAction(SearchPanel->FindDetAct);
    panel1->addAction(SearchPanel->FindRepAct);
    fActions[size_t(TEditorAction::FindRep)] = SearchPanel->FindRepAct;

    BulkEdits = new TBulkEdits(*this);
    CleanupCommands = new TCleanupCommands(*this);
    fActions[size_t(TEditorAction::TextAdd)] = CleanupCommands->TextAddAct;
    TreePopup->addSeparator();
    QMenu* sort = CleanupCommands->BuildSortMenu(TreePopup);
    TreePopup->addMenu(sort);
    fActions[size_t(TEditorAction::Sort)] = sort->menuAction();
    QMenu* extended = BulkEdits->BuildMenu(TreePopup);
    // Duplicates and formatting follow the extended functions.
    extended->addSeparator();
    extended->addAction(CleanupCommands->DelDuplicatesAct);
    if (QMenu* text = extended->findChild<QMenu*>(QStringLiteral("ExtField1")))
        text->addAction(CleanupCommands->RemFormatAct);
    TreePopup->addMenu(extended);
    fActions[size_t(TEditorAction::ExtFunctions)] = extended->menuAction();
    TreePopup->addAction(CleanupCommands->TextAddAct);
    TreePopup->addAction(SearchPanel->FindRepAct);
    TEPopup->addSeparator();
    TEPopup->addMenu(sort);
    TEPopup->addAction(SearchPanel->FindRepAct);
}

// Keeps a selection that is already there and only falls back to the first row when nothing is
// selected or no row is current. In either case DoSelectionChanged then loads the frame.
void TPhraseEditor::SelectFirstListRow()
{
    if (!ListTree || fViewMode != TTreeViewMode::tvmList || fListModel->rowCount() == 0)
        return;
    if (!ListTree->selectionModel()->hasSelection() || !ListTree->currentIndex().isValid())
        SelectTreeNode(ListTree, fListModel->index(0, 0), false);
    DoSelectionChanged(ListTree);
}

// The fallback is used when the text number is 0 or its translation is empty. The action goes into
// the slot of its rule, from where UpdateNodeActions sets its state; a second call for the same
// rule takes over the slot.
QAction* TPhraseEditor::MakeAction(TEditorAction action, const char* name, int textId, const QString& fallback,
                                   const std::function<void()>& run)
{
    auto* a = new QAction(this);
    a->setObjectName(QLatin1String(name));
    const QString text = textId ? Text(textId) : QString();
    a->setText(text.isEmpty() ? fallback : text);
    if (textId > 0)
        a->setProperty("vdkTag", textId);
    connect(a, &QAction::triggered, this, [run] { run(); });
    fActions[size_t(action)] = a;
    return a;
}

// Lets another part add a command. Deactivate goes only to the top of the special file menu,
// FloatData goes to that menu and to the tree menu, and the others go to the tree menu alone.
// Before Build the menus do not exist yet, so the action only takes its slot; FillFileMenu picks
// up Pass and FolderProps from there.
QAction* TPhraseEditor::AddCommand(TEditorAction action, const char* name, int textId, const QString& fallback,
                                   const std::function<void()>& run)
{
    QAction* a = MakeAction(action, name, textId, fallback, run);
    if (ExFilePopup && action == TEditorAction::Deactivate) {
        // On an empty menu value(0) gives nullptr, and insertAction then appends.
        ExFilePopup->insertAction(ExFilePopup->actions().value(0), a);
        UpdateFocusedNodeActions();
        return a;
    }
    if (ExFilePopup && action == TEditorAction::FloatData)
        ExFilePopup->insertAction(fExFileSeparator, a);
    if (TreePopup) {
        // One separator sets the commands of other parts apart from the window's
        // own; the rights test items stay last.
        if (!TreePopup->property("vdkCommands").toBool()) {
            TreePopup->insertSeparator(fRightsTestSeparator);
            TreePopup->setProperty("vdkCommands", true);
        }
        TreePopup->insertAction(fRightsTestSeparator, a);
    }
    UpdateFocusedNodeActions();
    return a;
}

// Puts a finished action under a rule in full: enabled, visible, checked and caption. There is one
// slot for each rule, so this replaces what was in it. FollowEnabled and Follow instead add any
// number of extra actions that copy only part of the state.
void TPhraseEditor::RuleAction(TEditorAction action, QAction* command)
{
    fActions[size_t(action)] = command;
    UpdateFocusedNodeActions();
}

void TPhraseEditor::FollowEnabled(TEditorAction action, QAction* command)
{
    // These copy only whether the rule is enabled; their visibility stays with whoever made them.
    fEnabledFollowers.emplace_back(action, command);
    UpdateFocusedNodeActions();
}

void TPhraseEditor::Follow(TEditorAction action, QAction* command)
{
    // These copy enabled and visible, but neither the check mark nor the caption.
    fFollowers.emplace_back(action, command);
    UpdateFocusedNodeActions();
}

void TPhraseEditor::BuildActions()
{
    using A = TEditorAction;
    MakeAction(A::NewFolder, "NewFolderAct", 1005, {}, [this] { NewFolderActExecute(CtrlOnly()); });
    MakeAction(A::NewPhrase, "NewPhraseAct", 1001, {}, [this] { NewPhraseActExecute(); });
    MakeAction(A::NewRTFPhrase, "NewRTFPhraseAct", 1002, {}, [this] { NewRTFPhraseActExecute(); });
    MakeAction(A::NewHTMLPhrase, "NewHTMLPhraseAct", 999, {}, [this] { NewHTMLPhraseActExecute(); });
    MakeAction(A::NewBmpPhrase, "NewBmpPhraseAct", 1003, {}, [this] { NewBmpPhraseActExecute(); });
    // A new document phrase needs a word processor to make its document, and
    // none can be hosted here: the command stays hidden.
    MakeAction(A::NewDocPhrase, "NewDocPhraseAct", 1017, {}, [this] { NewDocPhraseActExecute(); });
    MakeAction(A::NewVar, "NewVarAct", 1006, {}, [this] { NewVarActExecute(); });
    MakeAction(A::NewSep, "NewSepAct", 6410, {}, [this] { NewSepActExecute(); });
    // One action for both views: the mode at the time of the click decides which of the two
    // deletions runs.
    MakeAction(A::Del, "DelAct", 6411, {}, [this] {
        if (fViewMode == TTreeViewMode::tvmList)
            DelActListExecute();
        else
            DelActExecute();
    });
    MakeAction(A::Duplicate, "DuplicateAct", 6412, {}, [this] { DuplicateActExecute(); });
    MakeAction(A::Up, "UpAct", 6413, {}, [this] { UpActExecute(CtrlOnly()); });
    MakeAction(A::Down, "DownAct", 6414, {}, [this] { DownActExecute(CtrlOnly()); });
    MakeAction(A::Cut, "CutNodeAct", 6415, {}, [this] { CutNodeActExecute(); });
    MakeAction(A::Copy, "CopyNodeAct", 6416, {}, [this] { CopyNodeActExecute(); });
    MakeAction(A::Paste, "PasteNodeAct", 6417, {}, [this] { PasteNodeActExecute(); });
    // Qt flips the check mark by itself on a click. ToggleFlag ends with an update of the actions,
    // which sets the mark from the item's real flag again.
    MakeAction(A::Active, "ActiveAct", 6418, {}, [this] { ToggleFlag(A::Active); })->setCheckable(true);
    MakeAction(A::ShowInPopup, "ShowInPopupAct", 6419, {},
               [this] { ToggleFlag(A::ShowInPopup); })
        ->setCheckable(true);
    MakeAction(A::SelectAll, "SelectAllNodesAct", 6420, {},
               [this] { SelectAllNodesActExecute(); });
    MakeAction(A::ClearOnExit, "Clearonexit1", 6421, {}, [this] { ToggleFlag(A::ClearOnExit); })
        ->setCheckable(true);
    // Goes through the Delete action rather than its method, so a disabled Delete does nothing
    // here either.
    MakeAction(A::DeleteEntry, "Delete1", 6422, {}, [this] { Action(TEditorAction::Del)->trigger(); });
    MakeAction(A::Cancel, "CancelAct", 6423, {}, [this] { CancelActExecute(); });
    // The frame is written back first, so that text still being edited is in its item when the
    // host saves.
    MakeAction(A::Save, "SaveAct", 6424, {}, [this] {
        SaveVisibleFrame(false, false);
        fHost.SaveAll();
    });
}

void TPhraseEditor::BuildAccessMenu(QWidget* parent)
{
    AccessItem = new QMenu(Text(262), parent);
    AccessItem->setObjectName(QStringLiteral("AccessItem"));
    AccessItem->menuAction()->setObjectName(QStringLiteral("AccessItemAction"));
    const auto add = [this](const char* name, int textId, TAccessWrites command, bool checkable) {
        QAction* a = AccessItem->addAction(Text(textId));
        a->setObjectName(QLatin1String(name));
        a->setCheckable(checkable);
        // Only passes the choice on to the host. The check marks are set by UpdateAccessChecks
        // from the folder's rights, not by the click.
        connect(a, &QAction::triggered, this, [this, command] {
            if (PhraseTree && PhraseTree->selectionModel()->hasSelection())
                fHost.AccessWrites(int(command));
        });
        return a;
    };
    PrivateAllAct = add("PrivateAllAct", 206, TAccessWrites::All, true);
    PrivateMeAct = add("PrivateMeAct", 207, TAccessWrites::OnlyMe, true);
    PrivateGroupAct = add("PrivateGroupAct", 208, TAccessWrites::OnlyMyGroup, true);
    PrivateMoreAct = add("PrivateMoreAct", 209, TAccessWrites::More, false);
}

// Needs Build to have run, because the menus are filled with the actions and the access submenu
// made there. It returns at once without a tree, without a bar or when the menu already exists.
void TPhraseEditor::BuildMainMenu(QMenuBar* bar)
{
    if (MainMenu || !bar || !PhraseTree)
        return;
    MainMenu = bar;
    const auto menu = [this, bar](const char* name, int title) {
        QMenu* m = bar->addMenu(Text(title));
        m->setObjectName(QLatin1String(name));
        m->setProperty("vdkTag", title);
        return m;
    };
    FileMenu = menu("FileMenu", 6429);
    EditMenu = menu("EditMenu", 6430);
    InsertMenu = menu("InsertMenu", 6431);
    ViewMenu = menu("ViewMenu", 6432);
    FormatItem = menu("FormatItem", 545);
    MacroItem = menu("MacroItem", 543);
    FillFileMenu();
    FillEditMenu();
    FillInsertMenu();
    // Filled by the commands of the shown frame, hidden until it shows.
    FormatItem->menuAction()->setVisible(false);
    MacroItem->menuAction()->setVisible(false);
    UpdateFocusedNodeActions();
}

void TPhraseEditor::FillFileMenu()
{
    // Save is made by BuildActions and is always there; the commands below may have empty slots
    // and are tested one by one.
    FileMenu->addAction(Action(TEditorAction::Save));
    // The file commands of other parts, when they were added before the menu.
    for (TEditorAction a : {TEditorAction::Pass, TEditorAction::FolderProps})
        if (QAction* command = Action(a))
            FileMenu->addAction(command);
    FileMenu->addSeparator();
    FileMenu->addAction(Action(TEditorAction::Cancel));
}

void TPhraseEditor::FillEditMenu()
{
    for (TEditorAction a : {TEditorAction::Cut, TEditorAction::Copy, TEditorAction::Paste})
        EditMenu->addAction(Action(a));
    EditMenu->addSeparator();
    for (TEditorAction a : {TEditorAction::Del, TEditorAction::Duplicate, TEditorAction::Up, TEditorAction::Down})
        EditMenu->addAction(Action(a));
    EditMenu->addSeparator();
    EditMenu->addAction(Action(TEditorAction::SelectAll));
    EditMenu->addSeparator();
    for (TEditorAction a : {TEditorAction::Active, TEditorAction::ShowInPopup})
        EditMenu->addAction(Action(a));
    EditMenu->addMenu(AccessItem);
    // The search and bulk commands, when the search panel was built before the menu;
    // the submenus are the context menu's own, so both act on the same field.
    bool separated = false;
    if (SearchPanel) {
        EditMenu->addSeparator();
        EditMenu->addAction(SearchPanel->FindDetAct);
        separated = true;
    }
    for (TEditorAction a : {TEditorAction::FindRep, TEditorAction::Sort, TEditorAction::ExtFunctions,
                            TEditorAction::TextAdd})
        if (QAction* command = Action(a)) {
            // The whole group gets one separator, set by the search panel or by the first command
            // that exists, so a menu without these commands does not end in a bare line.
            if (!separated)
                EditMenu->addSeparator();
            separated = true;
            EditMenu->addAction(command);
        }
}

void TPhraseEditor::FillInsertMenu()
{
    for (TEditorAction a : {TEditorAction::NewFolder, TEditorAction::NewPhrase, TEditorAction::NewRTFPhrase,
                            TEditorAction::NewHTMLPhrase, TEditorAction::NewDocPhrase, TEditorAction::NewBmpPhrase,
                            TEditorAction::NewVar, TEditorAction::NewSep})
        InsertMenu->addAction(Action(a));
}

// The View menu shows only while it has a visible entry other than a separator. UpdateNodeActions
// calls this after it has set the visibility of the commands.
void TPhraseEditor::UpdateViewMenu()
{
    if (!ViewMenu)
        return;
    bool any = false;
    for (QAction* a : ViewMenu->actions())
        any = any || (a->isVisible() && !a->isSeparator());
    ViewMenu->menuAction()->setVisible(any);
}

// Ticks the access entry that matches the folder's rights. With the menu disabled or no folder in
// focus all three ticks go off, and rights that fit none of the patterns also leave them off.
void TPhraseEditor::UpdateAccessChecks(TCustomVdkData* item, bool enabled)
{
    if (!AccessItem)
        return;
    AccessItem->menuAction()->setEnabled(enabled);
    bool all = false, me = false, group = false;
    const TCustomVdkFolder* folder = item ? item->AsFolder() : nullptr;
    if (enabled && folder) {
        const TVdkPermissions* p = folder->Permissions();
        // A folder without a rights object and one with an empty object both count as open to all.
        all = !p || p->Empty();
        if (p) {
            // Ticked for owner-only rights, and also for rights that name a single user when that
            // user is the current account.
            me = p->IsOwnerOnly()
                 || (p->IsSingleUser() && vdk::CompareTextInvariant(p->WriteUsers(), vdk::GetCurrentUserName()) == 0);
            group = p->IsSingleGroup() && vdk::CompareTextInvariant(p->WriteGroups(), vdk::GetUserGroups()) == 0;
        }
    }
    PrivateAllAct->setChecked(all);
    PrivateMeAct->setChecked(me);
    PrivateGroupAct->setChecked(group);
}

// Prepares the library before the editor opens. False means that it must not open: the options
// dialog is showing, or a password was not given.
bool TPhraseEditor::EditPhrasesMenuClick()
{
    if (fHost.OptionsDialogShown())
        return false;
    // The editor starts from the stored copies as they are now.
    fLibrary.CheckFilesReload();
    // Expansion is off while the passwords are typed and comes on again before the result is
    // looked at, so it is on in the refused case too.
    fHost.SetExpansionEnabled(false);
    const bool passwordsGiven = fLibrary.CheckPasswords(false, true);
    fHost.SetExpansionEnabled(true);
    if (!passwordsGiven)
        return false;
    // fEditing pairs this BeginChanges with the EndChanges in AcceptEditorChanges or
    // CancelActExecute. If the editor is opened again after a refused accept, the flag is still
    // set and no second change set is begun.
    if (!fEditing) {
        fLibrary.File().BeginChanges(true);
        fEditing = true;
    }
    if (EditorStartItem && PhraseTree) {
        SelectTreeNode(PhraseTree, TreeIndexOf(EditorStartItem), true);
        DoSelectionChanged(PhraseTree);
    }
    return true;
}

// Starts in the tree view. A node that is still selected gets its frame loaded again, and
// NoticeEditBegins is repeated because accepting or cancelling had ended the edit on it. Without a
// selection the first top row is taken.
void TPhraseEditor::EditorShown()
{
    if (!PhraseTree)
        return;
    SetViewMode(TTreeViewMode::tvmNormal);
    if (PhraseTree->selectionModel()->hasSelection() && PhraseTree->currentIndex().isValid()) {
        if (LastSelected)
            LastSelected->NoticeEditBegins();
        ShowItemFrame(fModel->Item(PhraseTree->currentIndex()), 0);
        UpdateNodeActions(PhraseTree, PhraseTree->currentIndex());
    } else {
        SelectRootNode();
    }
    if (PhraseTree->isVisible())
        PhraseTree->setFocus();
}

// Writes the frame back, ends the edit on the shown item and asks the file to accept the changes.
// When that is refused, fEditing stays set and false is returned, so the same change set goes on.
bool TPhraseEditor::AcceptEditorChanges()
{
    SaveVisibleFrame(false, false);
    if (LastSelected)
        LastSelected->NoticeEditEnds();
    bool accepted = true;
    {
        fLibrary.BeginUpdate();
        // An exception still has to close the bulk update before it travels on, or the library
        // would stay in the update.
        try {
            accepted = fLibrary.File().AcceptChanges(true, true);
        } catch (...) {
            fLibrary.EndUpdate();
            throw;
        }
        fLibrary.EndUpdate();
    }
    if (accepted && fEditing) {
        fLibrary.File().EndChanges();
        fEditing = false;
    }
    fHost.SaveConfiguration();
    // The start item counts for one opening of the editor only.
    EditorStartItem = nullptr;
    return accepted;
}

// Hides the window, throws the changes away and shows the restored item again. The local structs
// undo each step on every way out: the bulk update ends first, then the wait window closes, and
// expansion comes back last.
void TPhraseEditor::CancelActExecute()
{
    fHost.SetExpansionEnabled(false);
    struct TOn {
        IPhraseEditorHost& host;
        ~TOn() { host.SetExpansionEnabled(true); }
    } on{fHost};
    if (QWidget* window = fHost.EditorWindow())
        window->hide();
    // The frame is written back before the cancel, so no typed text is left pending that could
    // later be saved over the restored item.
    SaveVisibleFrame(false, false);
    if (LastSelected)
        LastSelected->NoticeEditEnds();
    ClearCutList();
    fHost.StartWaitWindow(Text(2940));
    struct TStopWait {
        IPhraseEditorHost& host;
        ~TStopWait() { host.StopWaitWindow(); }
    } stopWait{fHost};
    {
        fLibrary.BeginUpdate();
        struct TEnd {
            TVdkMainFile& lib;
            ~TEnd() { lib.EndUpdate(); }
        } end{fLibrary};
        // The stored copies are read again; database files keep what was written to them.
        fLibrary.File().CancelChanges();
        if (fEditing) {
            fLibrary.File().EndChanges();
            fEditing = false;
        }
    }
    // The window is gone: the user learns what became of the changes.
    QString told = Text(7705);
    if (fLibrary.HasRowFiles()) {
        fHost.Log(QStringLiteral("Cancel: changes already written to database files stay"), TLogger::Data, true);
        told += QLatin1Char(' ') + Text(7706);
    }
    fHost.ShowNotice(told);
    QTreeView* view = VisibleView();
    if (view && view->currentIndex().isValid())
        ShowItemFrame(ItemOf(view, view->currentIndex()), 0);
}

// True means that Escape has been used up: it cleared the search and so left the hit list, or it
// belongs to a rename that is still open.
bool TPhraseEditor::TakeEscape()
{
    if (fViewMode == TTreeViewMode::tvmList && SearchPanel) {
        SearchPanel->ClearSearch();
        return true;
    }
    return IsEditing(PhraseTree) || IsEditing(ListTree);
}

// Goes by the mode, not by what is on the screen, so it works while the window is hidden. It gives
// null before Build, which the callers check.
QTreeView* TPhraseEditor::VisibleView() const
{
    return fViewMode == TTreeViewMode::tvmList ? ListTree : PhraseTree;
}

// The index must come from the model of the view that is passed. Every view other than ListTree is
// read through the phrase tree's model.
TCustomVdkData* TPhraseEditor::ItemOf(QTreeView* tree, const QModelIndex& index) const
{
    if (tree == ListTree)
        return fListModel ? fListModel->Item(index) : nullptr;
    return fModel ? fModel->Item(index) : nullptr;
}

QModelIndex TPhraseEditor::TreeIndexOf(TCustomVdkData* item) const
{
    return fModel ? fModel->IndexOf(item) : QModelIndex();
}

bool TPhraseEditor::ViewHasFocus() const
{
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == PhraseTree || focus == ListTree);
}

// fFC notes that the selection or the current row changed, and fKD that the view saw a key go
// down. A key release evaluates the selection only when both are set; after an evaluation all of
// them start again from zero.
void TPhraseEditor::ResetSelectionFlags()
{
    fMU = 0;
    fFC = false;
    fKD = false;
}

// Takes the selection of the view now in use. Rows without an item are left out, and an item that
// shows up twice is listed once.
QList<TCustomVdkData*> TPhraseEditor::SelectedItems() const
{
    QList<TCustomVdkData*> items;
    QTreeView* view = VisibleView();
    if (!view)
        return items;
    for (const QModelIndex& index : view->selectionModel()->selectedRows())
        if (TCustomVdkData* item = ItemOf(view, index); item && !items.contains(item))
            items.append(item);
    return items;
}

// Settles what the view's selection means for the editor: it updates LastSelected, the history,
// the frame and the actions. SelectTreeNode only moves the view, so code that wants the frame to
// follow calls this after it. A hidden view is ignored, which also stops queued calls that arrive
// after the mode has changed.
void TPhraseEditor::DoSelectionChanged(QTreeView* tree)
{
    if (!tree || tree->isHidden())
        return;
    const QModelIndex focused = tree->currentIndex();
    TCustomVdkData* focusedItem = ItemOf(tree, focused);
    const int selCount = int(tree->selectionModel()->selectedRows().size());
    // The focus is still on the shown item, so only the number of selected rows can have changed.
    // The frame is not loaded again; it is only told whether it edits one item or several. A
    // folder is marked as multiple even when it is selected alone.
    if (tree == PhraseTree && LastSelected && focusedItem == LastSelected) {
        LastSelCount = selCount;
        if (selCount <= 1 && !LastSelected->IsFolder())
            fFrames.ResetFrameMultipleEdit();
        else
            fFrames.MarkMultipleSelection();
        ResetSelectionFlags();
        return;
    }
    TCustomVdkData* old = LastSelected;
    ResetSelectionFlags();
    fDragSelected = focused;
    const bool same = focusedItem == old;
    // An item counts only when it has a row in the phrase tree. A hit in the list without such a
    // row is treated like an empty selection, and the frame is cleared.
    LastSelected = focusedItem && TreeIndexOf(focusedItem).isValid() ? focusedItem : nullptr;
    LastSelCount = selCount;
    if (!LastSelected) {
        if (old)
            old->NoticeEditEnds();
        fFrames.ClearFrameItem();
        // Runs after the current event, when the view has settled, and selects the current row
        // again if there is one.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (QTreeView* view = VisibleView(); view && view->currentIndex().isValid())
                    view->selectionModel()->select(view->currentIndex(), QItemSelectionModel::Select);
            },
            Qt::QueuedConnection);
        UpdateNodeActions(tree, QModelIndex());
        return;
    }
    // Selecting an item off the trail starts a new one; one on it becomes current.
    if (fHistory) {
        if (!fHistory->Exists(LastSelected))
            fHistory->Clear();
        fHistory->Add(LastSelected);
        UpdateHistoryNavigation();
    }
    // LastSelected already names the new item here, but the frame holds the old one until
    // ShowItemFrame below. The old text therefore has to be saved at this point, and through
    // fFrames directly. The save is skipped when the item is the same or the window is not
    // visible.
    if (!same && fHost.EditorWindow() && fHost.EditorWindow()->isVisible())
        fFrames.SaveVisibleFrame(true, false, fLibrary.Updating());
    if (old)
        old->NoticeEditEnds();
    // When the item refuses the edit it stays LastSelected but its frame is not loaded. A phrase
    // file is the exception: its frame is shown even then.
    if (!LastSelected->NoticeEditBegins() && !LastSelected->IsPhraseFile())
        return;
    ShowItemFrame(LastSelected, 0);
    ++EvaluationCount;
    if (LastSelCount > 1 || LastSelected->IsFolder())
        fFrames.MarkMultipleSelection();
    tree->scrollTo(focused);
    UpdateNodeActions(tree, focused);
    fHost.UpdateStatusBar();
}

// Moves selection and focus in the view only; no frame is loaded. An invalid node just clears the
// selection. The parents are opened from the inside outwards, up to the first one that is already
// open.
void TPhraseEditor::SelectTreeNode(QTreeView* tree, const QModelIndex& node, bool expandParents)
{
    if (!tree)
        return;
    tree->selectionModel()->clearSelection();
    if (!node.isValid())
        return;
    if (expandParents)
        for (QModelIndex p = node.parent(); p.isValid() && !tree->isExpanded(p); p = p.parent())
            tree->expand(p);
    tree->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree->scrollTo(node, QAbstractItemView::PositionAtCenter);
}

// Works on the phrase tree whichever view is in use. In list mode the tree is hidden, so its row
// is selected but DoSelectionChanged returns without loading a frame.
void TPhraseEditor::SelectItem(TCustomVdkData* item)
{
    if (!PhraseTree)
        return;
    SelectTreeNode(PhraseTree, TreeIndexOf(item), true);
    DoSelectionChanged(PhraseTree);
}

// The two actions are made on the first call and kept, so the history can be exchanged or set to
// null later; without one both are disabled.
void TPhraseEditor::SetHistory(TBrowseHistory* history)
{
    fHistory = history;
    if (!BackAct) {
        BackAct = new QAction(Translator().TranslateStr(179), this);
        BackAct->setObjectName(QStringLiteral("BackAct"));
        BackAct->setProperty("vdkTag", 179);
        BackAct->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
        connect(BackAct, &QAction::triggered, this, [this] { BackActExecute(); });
        NextAct = new QAction(Text(6434), this);
        NextAct->setObjectName(QStringLiteral("NextAct"));
        NextAct->setProperty("vdkTag", 6434);
        NextAct->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
        connect(NextAct, &QAction::triggered, this, [this] { NextActExecute(); });
    }
    if (fHistory)
        fHistory->OnChanged = [this] { UpdateHistoryNavigation(); };
    UpdateHistoryNavigation();
}

void TPhraseEditor::UpdateHistoryNavigation()
{
    const bool back = fHistory && fHistory->HasPrev();
    if (BackAct) {
        BackAct->setEnabled(back);
        NextAct->setEnabled(fHistory && fHistory->HasNext());
    }
    // Called on every update, even when nothing has changed, with whether there is a step back.
    if (OnBackVisible)
        OnBackVisible(back);
}

void TPhraseEditor::BackActExecute()
{
    StepHistory(true);
}

void TPhraseEditor::NextActExecute()
{
    StepHistory(false);
}

// The history has already stepped when the item is looked up. An item without a row in the tree is
// not selected, but the buttons are updated all the same, because the position has moved.
void TPhraseEditor::StepHistory(bool back)
{
    if (!fHistory)
        return;
    TCustomVdkData* item = back ? fHistory->Prev() : fHistory->Next();
    if (item && TreeIndexOf(item).isValid())
        SelectItem(item);
    UpdateHistoryNavigation();
}

void TPhraseEditor::SelectItemByAutotext(const QString& autotext)
{
    QList<TVdkData*> found;
    fLibrary.FindAutotext(autotext, found);
    // The first match with a row in the tree wins, and a folder is opened as well. When no match
    // is shown, the selection stays as it was.
    for (TVdkData* item : std::as_const(found)) {
        if (!TreeIndexOf(item).isValid())
            continue;
        // On the trail first, so that selecting it does not start a new one.
        if (fHistory)
            fHistory->Add(item);
        SelectItem(item);
        if (item->IsFolder() && PhraseTree)
            PhraseTree->expand(TreeIndexOf(item));
        UpdateHistoryNavigation();
        return;
    }
}

void TPhraseEditor::SelectRootNode()
{
    if (!PhraseTree)
        return;
    const QModelIndex first = fModel->index(0, 0);
    SelectTreeNode(PhraseTree, first, false);
    DoSelectionChanged(PhraseTree);
}

void TPhraseEditor::ShowItemFrame(TCustomVdkData* item, int loadType)
{
    if (item)
        fFrames.ShowItemFrame(item, loadType);
}

// With nothing selected there is nothing to save. The frames are also told whether the library is
// in a bulk update.
void TPhraseEditor::SaveVisibleFrame(bool clearItem, bool force)
{
    if (!LastSelected)
        return;
    fFrames.SaveVisibleFrame(clearItem, force, fLibrary.Updating());
}

// Changes the selection without going through DoSelectionChanged, so it sets the count and the
// single-item state of the frame itself.
void TPhraseEditor::DeselectAllButFocused()
{
    QTreeView* view = VisibleView();
    if (!view || view->selectionModel()->selectedRows().size() <= 1)
        return;
    view->selectionModel()->select(view->currentIndex(),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    LastSelCount = 1;
    fFrames.ResetFrameMultipleEdit();
}

// Switches between the tree and the hit list and takes the focused item along. Going back to the
// tree without a usable item selects the first top row.
void TPhraseEditor::SetViewMode(TTreeViewMode value)
{
    if (value == fViewMode || !PhraseTree)
        return;
    // Set before anything is shown or selected, since VisibleView and the calls below go by it.
    fViewMode = value;
    if (value == TTreeViewMode::tvmNormal) {
        TCustomVdkData* item = ItemOf(ListTree, ListTree->currentIndex());
        ListTree->hide();
        // The tree has to be shown before SelectItem, because DoSelectionChanged ignores a hidden
        // view.
        PhraseTree->show();
        if (item && TreeIndexOf(item).isValid())
            SelectItem(item);
        else
            SelectRootNode();
        return;
    }
    TCustomVdkData* focused = ItemOf(PhraseTree, PhraseTree->currentIndex());
    fListModel->Clear();
    ListTree->show();
    PhraseTree->hide();
    FillSearchResultList();
    const QModelIndex row = fListModel->IndexOf(focused);
    // When the item focused in the tree is not among the hits, no row is selected and the frame
    // goes on showing that item.
    if (row.isValid()) {
        SelectTreeNode(ListTree, row, false);
        DoSelectionChanged(ListTree);
    }
}

// An item with several hits gets one row, at the place of its first hit. Without a search the list
// is emptied.
void TPhraseEditor::FillSearchResultList()
{
    QList<TCustomVdkData*> hits;
    if (fSearch)
        for (int i = 0; i < fSearch->GetSearchHitCount(); ++i)
            if (TCustomVdkData* hit = fSearch->GetSearchHit(i); hit && !hits.contains(hit))
                hits.append(hit);
    fListModel->SetItems(hits);
}

bool TPhraseEditor::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on the press and lets the event go on to the button. Up passes null as the row to
    // follow and Down the folder's last child. The folder is that of LastSelected, so without a
    // shown item nothing is done here.
    if ((watched == UpBtn || watched == DownBtn) && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && CtrlOnly() && LastSelected) {
        if (TCustomVdkFolder* folder = LastSelected->ParentData())
            MoveSelectedInto(folder, watched == UpBtn ? nullptr : folder->LastChild());
        return QObject::eventFilter(watched, event);
    }
    // Only watches the drag to run the hover timer; the events go on to the view, which does the
    // dropping itself.
    if (PhraseTree && watched == PhraseTree->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove:
            TreeDragMove(static_cast<QDragMoveEvent*>(event));
            break;
        case QEvent::DragLeave:
        case QEvent::Drop:
            DragTimer->stop();
            break;
        default:
            break;
        }
    }
    QTreeView* tree = nullptr;
    for (QTreeView* view : {PhraseTree, ListTree})
        if (view && (watched == view || watched == view->viewport()))
            tree = view;
    if (!tree)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (watched == tree->viewport())
            fMU = 0;
        break;
    case QEvent::MouseButtonRelease:
        if (watched == tree->viewport()) {
            ++fMU;
            const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
            // Read now, because the queued call runs later, when the keys may be up again.
            // Ctrl+Shift with a click opens the folder properties, after the selection has been
            // evaluated, so that they belong to the clicked row.
            const bool properties = (static_cast<QMouseEvent*>(event)->modifiers() & both) == both;
            // The view settles its selection on release too: evaluate after it.
            QMetaObject::invokeMethod(
                this,
                [this, tree, properties] {
                    DoSelectionChanged(tree);
                    if (QAction* a = Action(TEditorAction::FolderProps); properties && a)
                        a->trigger();
                },
                Qt::QueuedConnection);
        }
        break;
    // During a rename the keys stay with Qt and its editor. Otherwise ViewKeyPress decides, and
    // true from it keeps the key away from the view.
    case QEvent::KeyPress:
        if (watched == tree && !IsEditing(tree))
            return ViewKeyPress(tree, static_cast<QKeyEvent*>(event));
        break;
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        // The releases that come with auto-repeat are skipped, so a held arrow key is evaluated
        // once, when it is really let go.
        if (watched == tree && !key->isAutoRepeat() && key->key() != 0) {
            if (fKD && fFC)
                DoSelectionChanged(tree);
            else
                ResetSelectionFlags();
        }
        break;
    }
    case QEvent::ContextMenu:
        if (watched == tree->viewport() || watched == tree) {
            // The clicked row is evaluated before the menu is chosen, because both the choice of
            // the menu and the states of its entries come from that evaluation. Returning true
            // keeps the view from handling the request as well.
            DoSelectionChanged(tree);
            UpdateNodeActions(tree, tree->currentIndex());
            if (QMenu* popup = CurrentTreePopup())
                popup->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Handles the keys that differ from a plain QTreeView. True means that the key is done with; false
// leaves it to the view, and the change it makes is then evaluated on the release, because fKD is
// set here.
bool TPhraseEditor::ViewKeyPress(QTreeView* tree, QKeyEvent* event)
{
    fKD = true;
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = event->key();
    if (key == Qt::Key_Delete && mods == Qt::NoModifier) {
        // Through the action, so that the key does nothing while Delete is disabled.
        Action(TEditorAction::Del)->trigger();
        return true;
    }
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && tree == PhraseTree) {
        if (key == Qt::Key_Right) {
            PhraseTree->expandAll();
            PhraseTree->scrollTo(PhraseTree->currentIndex(), QAbstractItemView::PositionAtCenter);
            return true;
        }
        if (key == Qt::Key_Left) {
            PhraseTree->collapseAll();
            // After the collapse a nested row is no longer visible, so the selection climbs to the
            // top row above it.
            QModelIndex top = PhraseTree->currentIndex();
            while (top.parent().isValid())
                top = top.parent();
            SelectTreeNode(PhraseTree, top, true);
            return true;
        }
    }
    if (mods == Qt::ControlModifier) {
        // The clipboard keys evaluate nothing: the frame stays as it is.
        fKD = false;
        switch (key) {
        case Qt::Key_C: CopyNodeActExecute(); return true;
        case Qt::Key_V: PasteNodeActExecute(); return true;
        case Qt::Key_X: CutNodeActExecute(); return true;
        default: fKD = true; break;
        }
    }
    const QModelIndex focused = tree->currentIndex();
    if (mods & Qt::ShiftModifier) {
        // The number of rows in one page: a viewport 400 pixels high with rows of 20 gives 20. The
        // inner limit avoids a division by zero or by the negative height an empty view reports;
        // the outer one keeps a page at one row or more.
        const int visibleRows = qMax(1, tree->viewport()->height() / qMax(1, tree->sizeHintForRow(0)));
        switch (key) {
        case Qt::Key_End: ExtendSelection(tree, true, {}); return true;
        case Qt::Key_Home: ExtendSelection(tree, false, {}); return true;
        case Qt::Key_PageDown:
        case Qt::Key_PageUp: {
            if (!focused.isValid())
                return true;
            const bool down = key == Qt::Key_PageDown;
            // A page counts among the siblings only, so rows of opened folders in between are not
            // targets.
            const int count = tree->model()->rowCount(focused.parent());
            const int row = down ? vdktree::PageDownSibling(count, focused.row(), visibleRows)
                                 : vdktree::PageUpSibling(focused.row(), visibleRows);
            ExtendSelection(tree, down, focused.siblingAtRow(row));
            return true;
        }
        case Qt::Key_Down:
            // Below the last sibling, or below an opened folder, the next row belongs to another
            // level. The key is swallowed there, because a selection stays among the rows of one
            // parent.
            if (!focused.isValid() || !focused.siblingAtRow(focused.row() + 1).isValid() || tree->isExpanded(focused))
                return true;
            break;
        case Qt::Key_Up:
            // Above the first sibling stands the parent, which is on another level, so the key is
            // swallowed as well.
            if (!focused.isValid() || focused.row() == 0)
                return true;
            break;
        default:
            break;
        }
        return false;
    }
    if (key == Qt::Key_Home || key == Qt::Key_End) {
        const bool first = key == Qt::Key_Home;
        QModelIndex target;
        // With Ctrl, or when no row is current, the target is the first or last row of the whole
        // tree; otherwise it is the first or last sibling of the focused row.
        if (mods & Qt::ControlModifier || !focused.isValid()) {
            const int rows = tree->model()->rowCount();
            target = tree->model()->index(first ? 0 : rows - 1, 0);
            // The last visible row can lie deep inside: from the last top row this goes to the
            // last child again and again for as long as the folder is open and has children.
            if (!first)
                while (tree->isExpanded(target) && tree->model()->rowCount(target) > 0)
                    target = tree->model()->index(tree->model()->rowCount(target) - 1, 0, target);
        } else {
            const int rows = tree->model()->rowCount(focused.parent());
            target = focused.siblingAtRow(first ? 0 : rows - 1);
        }
        SelectTreeNode(tree, target, false);
        // Evaluated at once. This also clears the key flags, so the release that follows does not
        // do it again.
        DoSelectionChanged(tree);
        return true;
    }
    // On a node without children, Right jumps to the next sibling that has some: from row 0 of
    // phrase, phrase, folder it goes to row 2. If there is none the focus stays, and the key is
    // swallowed either way.
    if (key == Qt::Key_Right && mods == Qt::NoModifier && tree == PhraseTree && focused.isValid()
        && !fModel->hasChildren(focused)) {
        for (int r = focused.row() + 1; r < fModel->rowCount(focused.parent()); ++r) {
            const QModelIndex sibling = focused.siblingAtRow(r);
            if (fModel->hasChildren(sibling)) {
                SelectTreeNode(PhraseTree, sibling, true);
                break;
            }
        }
        return true;
    }
    // The way back from an opened hit to the list, offered only when the search found more than
    // one.
    if (key == Qt::Key_Backspace && tree == PhraseTree && fSearch && fSearch->GetSearchHitCount() > 1) {
        SetViewMode(TTreeViewMode::tvmList);
        return true;
    }
    if (key == Qt::Key_F2 && tree == PhraseTree && focused.isValid()) {
        tree->edit(focused);
        return true;
    }
    return false;
}

// Copies the selected state of the focused row's siblings into a plain run, lets the vdktree
// functions change the run, and carries the result back to the view. The rule for extending a
// selection thus stays outside the widget code.
void TPhraseEditor::ExtendSelection(QTreeView* tree, bool down, const QModelIndex& target)
{
    const QModelIndex focused = tree->currentIndex();
    if (!focused.isValid())
        return;
    const QModelIndex parent = focused.parent();
    const int count = tree->model()->rowCount(parent);
    vdktree::TSiblingRun run;
    run.Selected.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        run.Selected[size_t(i)] = tree->selectionModel()->isSelected(tree->model()->index(i, 0, parent));
    run.Focus = focused.row();
    // Minus one stands for no target row; Shift+Home and Shift+End pass none.
    const int targetRow = target.isValid() ? target.row() : -1;
    if (down)
        vdktree::ExtendSelectionDown(run, targetRow);
    else
        vdktree::ExtendSelectionUp(run, targetRow);
    QItemSelection selection;
    for (int i = 0; i < count; ++i)
        if (run.Selected[size_t(i)]) {
            const QModelIndex index = tree->model()->index(i, 0, parent);
            selection.select(index, index);
        }
    const QModelIndex end = tree->model()->index(run.Focus, 0, parent);
    // The current row moves first and leaves the selection alone; the new selection then replaces
    // the old one in a single step.
    tree->selectionModel()->setCurrentIndex(end, QItemSelectionModel::NoUpdate);
    tree->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree->scrollTo(end);
}

// Asks each folder once whether its children may change. The first refusal is shown with the
// folder's name and ends the command, so callers ask before they touch anything. Null entries and
// duplicates are skipped, and an empty list gives true.
bool TPhraseEditor::MayRestructure(const QList<TCustomVdkFolder*>& folders)
{
    QList<TCustomVdkFolder*> asked;
    for (TCustomVdkFolder* folder : folders) {
        if (!folder || asked.contains(folder))
            continue;
        asked.append(folder);
        if (folder->CanChangeStructure())
            continue;
        DialogService().MessageBox(fHost.EditorWindow(), Text(5800).replace(QLatin1String("%s"), folder->Description()),
                                   Text(823), vdkdlg::MB_OK | vdkdlg::MB_ICONWARNING);
        return false;
    }
    return true;
}

namespace {

// The folders whose children change when these items leave them.
QList<TCustomVdkFolder*> ParentsOf(const QList<TCustomVdkData*>& items)
{
    // May hold the same folder several times, and null for an item without a parent;
    // MayRestructure copes with both.
    QList<TCustomVdkFolder*> parents;
    for (TCustomVdkData* item : items)
        parents.append(item->ParentData());
    return parents;
}

} // namespace

// Makes an item at the selection and selects it. With a folder selected the new item becomes its
// last child; with another item selected it goes directly after that one. Null comes back when
// nothing is selected, the folder may not be changed or the insertion fails, and callers have to
// expect it.
TCustomVdkData* TPhraseEditor::NewItem(TVdkDataType type, int descText, bool ctrlOnly)
{
    if (!LastSelected)
        return nullptr;
    TCustomVdkFolder* target = nullptr;
    TCustomVdkData* prev = nullptr;
    if (TCustomVdkFolder* folder = LastSelected->AsFolder()) {
        SaveVisibleFrame(false, false);
        target = folder;
        prev = folder->LastChild();
        // Ctrl+New folder on a folder inside a file: a sibling at the end of its parent.
        if (type == vdkdt::Folder && ctrlOnly && !LastSelected->IsPhraseFile() && folder->ParentData()) {
            target = folder->ParentData();
            prev = target->LastChild();
        }
    } else {
        target = LastSelected->ParentData();
        prev = LastSelected;
    }
    if (!target || !MayRestructure({target}))
        return nullptr;
    const QString desc = type == vdkdt::Separator ? QStringLiteral("-") : Text(descText);
    TCustomVdkData* item = nullptr;
    {
        TEditScope scope(fHost, fLibrary, false);
        item = target->InsertNew(prev, type, desc, vdk::GetCurrentUserName(), true);
        if (!item)
            return nullptr;
        if (type == vdkdt::Folder)
            if (TCustomVdkFolder* f = item->AsFolder())
                f->SetCanExport(true);
    }
    // Outside the scope, so that the bulk update has ended before the new row is looked up and its
    // frame loaded.
    SelectItem(item);
    if (type != vdkdt::Separator)
        fFrames.FocusDescriptionEdit();
    return item;
}

void TPhraseEditor::NewFolderActExecute(bool ctrlOnly)
{
    NewItem(vdkdt::Folder, 1005, ctrlOnly);
}

void TPhraseEditor::NewPhraseActExecute()
{
    NewItem(vdkdt::Phrase, 1001);
}

void TPhraseEditor::NewRTFPhraseActExecute()
{
    // NewItem has already shown the frame for a plain phrase, so after the change of the view mode
    // it is loaded again. A null result fails the cast, and nothing more happens. The HTML,
    // picture and variable commands below follow the same pattern.
    if (auto* phrase = dynamic_cast<TVdkPhrase*>(NewItem(vdkdt::Phrase, 1002))) {
        phrase->Edit([phrase] { phrase->SetViewMode(1); });
        ShowItemFrame(phrase, 0);
    }
}

void TPhraseEditor::NewHTMLPhraseActExecute()
{
    if (auto* phrase = dynamic_cast<TVdkPhrase*>(NewItem(vdkdt::Phrase, 999))) {
        phrase->Edit([phrase] { phrase->SetViewMode(3); });
        ShowItemFrame(phrase, 0);
    }
}

// The new phrase holds an empty document of the format the user chose, made
// by the word processor; without one nothing is made and the user is told why.
void TPhraseEditor::NewDocPhraseActExecute()
{
    if (!LastSelected)
        return;
    vdk::TDocumentConverter* converter = vdk::DocumentConverter();
    if (!converter || !converter->Available()) {
        vdk::TConversion missing;
        missing.Error = vdk::ceNoConverter;
        DialogService().ExMessage(Text(5420), vdk::ConversionMessage(missing), vdkdlg::OK);
        return;
    }
    QDialog dialog(fHost.EditorWindow());
    dialog.setObjectName(QStringLiteral("DocFormatDlg"));
    dialog.setWindowTitle(Text(5416));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(Text(5422), &dialog));
    auto* docx = new QRadioButton(Text(5417), &dialog);
    docx->setObjectName(QStringLiteral("DocxRadio"));
    auto* odt = new QRadioButton(Text(5418), &dialog);
    odt->setObjectName(QStringLiteral("OdtRadio"));
    docx->setChecked(true);
    layout->addWidget(docx);
    layout->addWidget(odt);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.setMinimumWidth(vdkctl::TitleWidth(&dialog));
    // Up to this point nothing has been made, so Cancel leaves the library untouched.
    if (DialogService().ExecDialog(&dialog) != vdkdlg::mrOk)
        return;
    const QString target = odt->isChecked() ? QStringLiteral("odt") : QStringLiteral("docx:MS Word 2007 XML");
    // The word processor starts cold the first time and takes seconds: the
    // wait shows from the first moment, and Cancel ends it.
    ShowWaitForm(Text(5705), -1);
    fHost.StartWaitWindow(Text(5705));
    vdk::TConversion made;
    bool done = false;
    {
        // Waits here without blocking the window system. The loop ends through the result or
        // through the Cancel button, and only a result sets done.
        QEventLoop loop;
        QObject context;
        const QMetaObject::Connection cancel =
            connect(WaitForm().CancelBtn, &QPushButton::clicked, &loop, &QEventLoop::quit);
        vdk::DocumentWork().Convert(QByteArray("\n"), QStringLiteral("txt"), target, true, &context,
                                    [&](const vdk::TConversion& result) {
                                        made = result;
                                        done = true;
                                        loop.quit();
                                    });
        // The result may already arrive inside Convert. Its quit comes before the loop has started
        // and would be lost, so exec must not be entered then, or only Cancel could end it.
        if (!done)
            loop.exec();
        disconnect(cancel);
    }
    // Has to be read before HideWaitForm, which sets WaitCancelled back to false.
    const bool cancelled = !done || WaitCancelled;
    HideWaitForm();
    fHost.StopWaitWindow();
    if (cancelled)
        return;
    // A conversion that reports success but returns data not recognised as a document is treated
    // as failed, with a text of its own.
    if (made.Ok() && vdk::SniffDocument(made.Data) == vdk::TDocKind::None) {
        made.Error = vdk::ceFailed;
        made.Detail = Text(5414);
    }
    if (!made.Ok()) {
        DialogService().ExMessage(Text(5420), vdk::ConversionMessage(made), vdkdlg::OK);
        return;
    }
    // The item is made only once the document is in hand, so a failed or cancelled conversion
    // leaves no empty phrase behind.
    if (auto* phrase = dynamic_cast<TVdkPhrase*>(NewItem(vdkdt::Phrase, 1017))) {
        phrase->Edit([&] {
            phrase->SetDataStream(QString(), QString(), QString(), nullptr, &made.Data, QString(), QString());
            phrase->SetViewMode(4);
        });
        ShowItemFrame(phrase, 0);
    }
}

void TPhraseEditor::NewBmpPhraseActExecute()
{
    if (!LastSelected)
        return;
    const std::optional<QString> path = DialogService().OpenFileName(
        Text(1003), QStringLiteral("png"), QStringLiteral("Pictures|*.png;*.jpg;*.jpeg;*.gif;*.bmp|All|*.*"));
    if (!path)
        return;
    QFile file(*path);
    // The ending is kept with its dot and in lower case: "Photo.PNG" gives ".png". A name without
    // an ending gives a lone dot, which the length test below rejects.
    const QString ext = QLatin1Char('.') + QFileInfo(*path).suffix().toLower();
    // A file that cannot be opened gives no bytes and so ends in the same message as an empty one.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (bytes.isEmpty() || ext.size() < 2) {
        DialogService().MessageBox(fHost.EditorWindow(), QDir::toNativeSeparators(*path), Text(825),
                                   vdkdlg::MB_OK | vdkdlg::MB_ICONERROR);
        return;
    }
    if (auto* phrase = dynamic_cast<TVdkPhrase*>(NewItem(vdkdt::Phrase, 1003))) {
        phrase->Edit(
            [&] { phrase->SetDataStream(QString(), QString(), QString(), &bytes, nullptr, ext, QString()); });
        ShowItemFrame(phrase, 0);
    }
}

void TPhraseEditor::NewVarActExecute()
{
    if (auto* variable = dynamic_cast<TVdkVariable*>(NewItem(vdkdt::Variable, 1006))) {
        // A counter starts at 0 and goes up by 1 until the user changes it.
        variable->SetValue(0);
        variable->SetIncrement(1);
        ShowItemFrame(variable, 0);
    }
}

void TPhraseEditor::NewSepActExecute()
{
    NewItem(vdkdt::Separator, 0);
}

// Like NewItem, but placed by the item passed in rather than by LastSelected, and with a start
// value and step of its own. A folder gets the variable as its last child, another item directly
// after it.
TCustomVdkData* TPhraseEditor::NewCounterVariable(TCustomVdkData* at, int value, int increment)
{
    if (!at)
        return nullptr;
    TCustomVdkFolder* target = at->AsFolder() ? at->AsFolder() : at->ParentData();
    TCustomVdkData* prev = at->AsFolder() ? at->AsFolder()->LastChild() : at;
    if (!target || !MayRestructure({target}))
        return nullptr;
    TCustomVdkData* item = nullptr;
    {
        TEditScope scope(fHost, fLibrary, false);
        item = target->InsertNew(prev, vdkdt::Variable, Text(1006), vdk::GetCurrentUserName(), true);
    }
    auto* variable = dynamic_cast<TVdkVariable*>(item);
    if (!variable)
        return nullptr;
    variable->SetValue(value);
    variable->SetIncrement(increment);
    SelectItem(variable);
    fFrames.FocusDescriptionEdit();
    return variable;
}

// These fields edit a single item. Entering one of them reduces a multiple selection to the
// focused row, so it is clear which item the typing belongs to.
void TPhraseEditor::FrameCtrlEnter(const QString& name)
{
    static const QStringList oneItem{
        QStringLiteral("DescEdit"), QStringLiteral("AbbrevEdit"), QStringLiteral("RegExMemo"),
        QStringLiteral("ShortEdit"), QStringLiteral("Memo"), QStringLiteral("RichMemo"),
        QStringLiteral("HTMLMemo"), QStringLiteral("OleContainer"), QStringLiteral("ValueEdit"),
        QStringLiteral("IncEdit"), QStringLiteral("InfoMemo")};
    if (oneItem.contains(name))
        DeselectAllButFocused();
}

void TPhraseEditor::FrameCtrlExit(const QString& name, const QString& descriptionText)
{
    // Remembered when any field is left, but only the description field starts the check below.
    fDescExitItem = LastSelected;
    if (name != QLatin1String("DescEdit") || !LastSelected)
        return;
    fDescExitText = descriptionText;
    // The check may delete the very phrase whose edit is losing the focus now, so it waits until
    // this event is over.
    QMetaObject::invokeMethod(this, [this] { WMConvertNewItem(); }, Qt::QueuedConnection);
}

// Turns a phrase into what its description suggests. "---" becomes a separator without a question;
// "12" becomes, if the user agrees, a counter variable that starts at 12 with a step of 1. Other
// text leaves the phrase alone.
void TPhraseEditor::WMConvertNewItem()
{
    TCustomVdkData* item = fDescExitItem;
    const QString text = fDescExitText;
    // Taken over and cleared before the question, which lets other events run. If the phrase went
    // away before this call, RowRemoved or NodeFreed has already set the pointer to null.
    fDescExitItem = nullptr;
    if (!item || text.isEmpty() || !PhraseTree || PhraseTree->isHidden() || item->DataType() != vdkdt::Phrase)
        return;
    int number = 0;
    const bool separator = IsSeparatorText(text);
    if (!separator) {
        if (!IsIntegerText(text, number))
            return;
        if (DialogService().MessageBox(fHost.EditorWindow(), Text(851), Text(840), vdkdlg::MB_YESNO) != vdkdlg::IDYES)
            return;
    }
    // A neighbour that outlives the phrase, since the replacement needs a place to go after the
    // phrase is deleted.
    TCustomVdkData* above = item->PrevData() ? item->PrevData() : item->ParentData();
    if (!above)
        return;
    // The frame lets go of the phrase before it goes.
    fFrames.ClearFrameItem();
    if (LastSelected == item)
        LastSelected = nullptr;
    {
        TEditScope scope(fHost, fLibrary, false);
        if (!item->Delete(false))
            return;
    }
    // NewSepActExecute places its separator by LastSelected, so the neighbour has to be selected
    // first.
    SelectItem(above);
    if (separator) {
        NewSepActExecute();
    } else {
        NewCounterVariable(above, number, 1);
    }
}

// One question covers a whole batch. A folder with content or a phrase file gets the strong
// question with No as the default; for other items the hint is shown, if it is still enabled.
// Later calls return true, which holds because both callers stop at the first refusal.
bool TPhraseEditor::AskDeleteOnce(TCustomVdkData* first, bool& asked)
{
    if (asked)
        return true;
    asked = true;
    TCustomVdkFolder* folder = first->AsFolder();
    if ((folder && folder->Count() > 0) || first->IsPhraseFile())
        return DialogService().MessageBox(fHost.EditorWindow(), Text(821), Text(824),
                                          vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION | vdkdlg::MB_DEFBUTTON2)
               == vdkdlg::IDYES;
    if (!IsHintEnabled(1))
        return true;
    return ShowHintMessage(1) == vdkdlg::IDYES;
}

// Deletes the selection in the tree. Items that may not be moved are passed over, and the question
// comes at the first item that would really go.
void TPhraseEditor::DelActExecute()
{
    if (fViewMode == TTreeViewMode::tvmList) {
        DelActListExecute();
        return;
    }
    const QList<TCustomVdkData*> items = SelectedItems();
    if (items.isEmpty() || !MayRestructure(ParentsOf(items)))
        return;
    SaveVisibleFrame(false, false);
    TCustomVdkData* selectAfter = nullptr;
    bool asked = false;
    bool completed = true;
    QList<int> deletedSpecial;
    {
        TEditScope scope(fHost, fLibrary);
        // Items below one already deleted went with it.
        QList<TCustomVdkData*> gone;
        for (int i = 0; i < items.size(); ++i) {
            TCustomVdkData* item = items[i];
            bool below = false;
            for (TCustomVdkData* g : std::as_const(gone))
                below = below || item->IsChildOf(g);
            if (below)
                continue;
            const bool special = item->DataType() == vdkdt::ExtendedFile;
            // A phrase file's entry leaves the library also where the file
            // itself may not be changed (read-only, or not opened at all):
            // whether it may is the library's to say (CheckCanDelete).
            if (!special && !item->CheckCanMove())
                continue;
            if (!AskDeleteOnce(item, asked)) {
                completed = false;
                break;
            }
            // The row to select afterwards is the next sibling, else the previous one, else the
            // parent. It is worked out again for the last item, as the rows around it may have
            // gone by then.
            if (i == items.size() - 1 || !selectAfter) {
                selectAfter = item->NextData() ? item->NextData() : item->PrevData();
                if (!selectAfter)
                    selectAfter = item->ParentData();
            }
            // A neighbour that is selected too will not survive, so the parent stands in. Deleting
            // B and C out of A, B, C, D gives C for B, replaced by the parent; for C, the last
            // one, it gives D, which stays.
            if (items.contains(selectAfter) && selectAfter != item->ParentData())
                selectAfter = item->ParentData();
            // The frame has to let go of the item before the item is deleted.
            if (item == LastSelected) {
                fFrames.ClearFrameItem();
                LastSelected = nullptr;
            }
            // Looked up before Delete, while the item can still be compared with the library's
            // special files; minus one means that it is none of them.
            int kind = -1;
            for (int k = 0; k < 4; ++k)
                if (fLibrary.SpecialFile(k) == item)
                    kind = k;
            if (item->Delete(false)) {
                gone.append(item);
                if (special && kind >= 0)
                    deletedSpecial.append(kind);
            }
        }
    }
    // Asked after the scope has ended, so that no bulk update is open during the questions. The
    // number runs from 0 to 3 and is the index into both tables, whose entries have to keep the
    // order of SpecialFile.
    for (int kind : std::as_const(deletedSpecial)) {
        static const int names[] = {330, 332, 333, 334};
        static const int balloons[] = {7, 15, 13, 39};
        const QString text = Text(877).replace(QLatin1String("%s"), Text(names[kind]));
        if (DialogService().MessageBox(fHost.EditorWindow(), text, Text(837),
                                       vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION)
            == vdkdlg::IDYES)
            fHost.Log(QStringLiteral("Options asked for special file %1 (balloon %2)").arg(kind).arg(balloons[kind]),
                      TLogger::General, true);
    }
    // A neighbour is selected only when the run went through and it still has a row. Otherwise, if
    // the shown item was deleted, the view's own current row decides.
    if (completed && selectAfter && TreeIndexOf(selectAfter).isValid()) {
        SelectItem(selectAfter);
        if (PhraseTree->isVisible() && PhraseTree->isEnabled())
            PhraseTree->setFocus();
    } else if (!LastSelected) {
        DoSelectionChanged(PhraseTree);
    }
}

// Checks whether other phrases insert the one item about to be deleted. True lets the deletion go
// on, which is also the result when the user answers No to seeing them; false means that the
// references are being shown instead.
bool TPhraseEditor::CheckInsertReferences()
{
    const QList<TCustomVdkData*> items = SelectedItems();
    if (items.size() != 1)
        return true;
    auto* item = dynamic_cast<TVdkData*>(items.front());
    if (!item || item->Autotext().isEmpty() || (item->IsFolder() && item->AsFolder()->Count() == 0))
        return true;
    // An item can carry several abbreviations; the first one that some other phrase inserts leads
    // to the question, and the rest are not looked at.
    for (const QString& autotext : vdkdata::SplitAutotext(item->Autotext())) {
        if (!fLibrary.FindInsertPhrase(autotext, item))
            continue;
        if (DialogService().MessageBox(fHost.EditorWindow(), Text(929), Text(840), vdkdlg::MB_YESNO)
            != vdkdlg::IDYES)
            return true;
        // The phrases that insert it, listed by the quick search instead of deleting.
        if (SearchPanel) {
            SearchPanel->DescCheck->setChecked(false);
            SearchPanel->AutoCheck->setChecked(false);
            SearchPanel->ShortCheck->setChecked(false);
            // Only the text is searched, as that is where an insert command stands. The search
            // text has no closing brace: for the abbreviation "sig" it is "{#insert sig".
            SearchPanel->TextCheck->setChecked(true);
            SearchPanel->FindEdit->setText(QStringLiteral("{#insert ") + autotext);
            SearchPanel->UpdateSearchView();
            SearchPanel->SetSearchVisible(TSearchVisibleMode::Expanded);
            ShowHelpBubbleAtControl(SearchPanel->FindDetBtn, Text(967), false, -1);
        }
        return false;
    }
    return true;
}

// Deletes from the hit list. The list shrinks as items go, so each step reads the rows anew and
// picks the next row to select before it deletes.
void TPhraseEditor::DelActListExecute()
{
    const QList<TCustomVdkData*> items = SelectedItems();
    if (items.isEmpty())
        return;
    if (fHost.HiddenMode() && !CheckInsertReferences())
        return;
    if (!MayRestructure(ParentsOf(items)))
        return;
    SaveVisibleFrame(false, false);
    bool asked = false;
    TCustomVdkData* selectAfter = nullptr;
    {
        TEditScope scope(fHost, fLibrary);
        for (TCustomVdkData* item : items) {
            if (!fListModel->Items().contains(item))
                continue; // went with a folder deleted before it
            if (!item->CheckCanMove()) {
                selectAfter = nullptr;
                continue;
            }
            if (!AskDeleteOnce(item, asked))
                break;
            const QList<TCustomVdkData*>& rows = fListModel->Items();
            // The last row that goes with this item: its own, or that of a hit somewhere below it.
            int last = -1;
            for (int r = 0; r < rows.size(); ++r)
                if (rows[r] == item || rows[r]->IsChildOf(item))
                    last = r;
            // Looks downwards from there for a row that stays, and if there is none, upwards.
            selectAfter = nullptr;
            for (int r = last + 1; r < rows.size() && !selectAfter; ++r)
                if (rows[r] != item && !rows[r]->IsChildOf(item))
                    selectAfter = rows[r];
            for (int r = last; r >= 0 && !selectAfter; --r)
                if (rows[r] != item && !rows[r]->IsChildOf(item))
                    selectAfter = rows[r];
            if (item == LastSelected) {
                fFrames.ClearFrameItem();
                LastSelected = nullptr;
            }
            item->Delete(false);
        }
    }
    // If no suitable row is left, the editor goes back to the tree view.
    if (selectAfter && fListModel->IndexOf(selectAfter).isValid()) {
        SelectTreeNode(ListTree, fListModel->IndexOf(selectAfter), false);
        if (ListTree->isVisible())
            ListTree->setFocus();
        DoSelectionChanged(ListTree);
    } else {
        fFrames.ClearFrameItem();
        SetViewMode(TTreeViewMode::tvmNormal);
    }
}

// The upper end of the progress bar. A folder with three items below it counts as 4, which matches
// the one step CopyOneItem makes for each item it copies.
int TPhraseEditor::CountSelectedCopyItems() const
{
    int n = 0;
    for (TCustomVdkData* item : SelectedItems())
        if (item->CheckCanCopy())
            n += 1 + (item->AsFolder() ? item->AsFolder()->TotalCount() : 0);
    return n;
}

// Makes an empty item of the same type and then fills it from the source. The children are not its
// business; CopyItem walks them.
TCustomVdkData* TPhraseEditor::CopyOneItem(TCustomVdkData* data, TCustomVdkFolder* target, TCustomVdkData* prev)
{
    if (!data || !target)
        return nullptr;
    TCustomVdkData* copy = target->InsertNew(prev, data->DataType(), QString(), vdk::GetCurrentUserName(), true);
    // Besides moving the bar this lets waiting events through, which is how a click on Cancel
    // reaches the loop in CopyItem.
    StepWaitProgress(0);
    if (copy)
        copy->Assign(data);
    return copy;
}

// Copies an item with everything below it and returns the top copy. After a Cancel the part copied
// so far stays and is still returned.
TCustomVdkData* TPhraseEditor::CopyItem(TCustomVdkData* data, TCustomVdkFolder* target, TCustomVdkData* prev)
{
    TCustomVdkData* top = CopyOneItem(data, target, prev);
    if (!top)
        return nullptr;
    // Folder by folder on a stack of its own, as deep as the tree. Each
    // folder's children are a snapshot: the copy may land inside the folder
    // being copied.
    struct TLevel {
        QList<TCustomVdkData*> children;
        qsizetype next;
        TCustomVdkFolder* into;
        TCustomVdkData* last;
    };
    std::vector<TLevel> stack;
    // Does nothing for an item that is no folder, so only folders take up a level on the stack.
    const auto enter = [&stack](TCustomVdkData* source, TCustomVdkData* copy) {
        const TCustomVdkFolder* folder = source->AsFolder();
        if (!folder)
            return;
        QList<TCustomVdkData*> children;
        for (int i = 0; i < folder->Count(); ++i)
            children.append(folder->Child(i));
        stack.push_back({std::move(children), 0, copy->AsFolder(), nullptr});
    };
    enter(data, top);
    while (!stack.empty() && !WaitCancelled) {
        TLevel& level = stack.back();
        if (level.next >= level.children.size()) {
            stack.pop_back();
            continue;
        }
        // The index is moved on before enter can push another level: a push may move the vector's
        // storage and leave the reference to this level dangling.
        TCustomVdkData* child = level.children.at(level.next++);
        TCustomVdkData* copy = CopyOneItem(child, level.into, level.last);
        level.last = copy; // `level` is not used past this point
        if (copy)
            enter(child, copy);
    }
    return top;
}

// Each copy goes directly after its original. This works only in the tree view, and the loop stops
// between two items once Cancel has been clicked.
void TPhraseEditor::DuplicateActExecute()
{
    if (!PhraseTree || fViewMode != TTreeViewMode::tvmNormal)
        return;
    const QList<TCustomVdkData*> items = SelectedItems();
    if (items.isEmpty() || !MayRestructure(ParentsOf(items)))
        return;
    SaveVisibleFrame(false, false);
    QElapsedTimer clock;
    clock.start();
    {
        TEditScope scope(fHost, fLibrary);
        ShowWaitForm(Text(2949), CountSelectedCopyItems());
        // Hides the form however the block is left. It is declared after the scope, so the form
        // goes first and the bulk update ends after it. The test for the log below comes before
        // both, while WaitCancelled still holds its value.
        struct THide {
            TPhraseEditor* e;
            ~THide() { e->HideWaitForm(); }
        } hide{this};
        for (TCustomVdkData* item : items) {
            if (WaitCancelled)
                break;
            if (item->CheckCanCopy() && item->ParentData())
                CopyItem(item, item->ParentData(), item);
        }
        if (!WaitCancelled)
            fHost.Log(QStringLiteral("Duplicate time: %1").arg(clock.elapsed()), TLogger::General, true);
    }
}

QList<TCustomVdkData*> TPhraseEditor::SelectedMovable() const
{
    QList<TCustomVdkData*> items;
    for (TCustomVdkData* item : SelectedItems())
        if (item->CheckCanMove())
            items.append(item);
    return items;
}

// Selects the items again after they changed places. The first one with a row becomes current, and
// items without a row are skipped. Only the actions are updated; callers that need the frame call
// DoSelectionChanged themselves.
void TPhraseEditor::ReselectItems(const QList<TCustomVdkData*>& items)
{
    QItemSelection selection;
    QModelIndex first;
    for (TCustomVdkData* item : items) {
        const QModelIndex index = TreeIndexOf(item);
        if (!index.isValid())
            continue;
        selection.select(index, index);
        if (!first.isValid())
            first = index;
    }
    PhraseTree->selectionModel()->clearSelection();
    if (!first.isValid())
        return;
    PhraseTree->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    PhraseTree->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    PhraseTree->scrollTo(first);
    UpdateNodeActions(PhraseTree, first);
}

void TPhraseEditor::UpActExecute(bool ctrlHeld)
{
    if (!PhraseTree || fViewMode != TTreeViewMode::tvmNormal)
        return;
    const QList<TCustomVdkData*> items = SelectedMovable();
    if (items.isEmpty() || !MayRestructure(ParentsOf(items)))
        return;
    SaveVisibleFrame(false, false);
    {
        TEditScope scope(fHost, fLibrary);
        // From the top down, so a block keeps its order. With C and D selected in A, B, C, D, C
        // goes before B and gives A, C, B, D; then D goes before B and gives A, C, D, B.
        for (TCustomVdkData* item : items) {
            TCustomVdkFolder* folder = item->ParentData();
            if (!folder || (ctrlHeld && folder->FirstChild() == item))
                continue;
            // Has to be read before Remove, while the item still has its neighbours. Null means
            // that the item was the first, and it then wraps round to the end of the folder.
            TCustomVdkData* anchor = ctrlHeld ? folder->FirstChild() : item->PrevData();
            folder->Remove(item);
            if (anchor)
                folder->InsertBefore(anchor, item, false);
            else
                folder->InsertAfter(folder->LastChild(), item, false);
        }
    }
    ReselectItems(items);
}

void TPhraseEditor::DownActExecute(bool ctrlHeld)
{
    if (!PhraseTree || fViewMode != TTreeViewMode::tvmNormal)
        return;
    const QList<TCustomVdkData*> items = SelectedMovable();
    if (items.isEmpty() || !MayRestructure(ParentsOf(items)))
        return;
    SaveVisibleFrame(false, false);
    {
        TEditScope scope(fHost, fLibrary);
        // From the bottom up, the mirror image of moving up. With A and B selected in A, B, C, D,
        // B goes after C and gives A, C, B, D; then A goes after C and gives C, A, B, D. An item
        // that was the last wraps round to the start.
        for (qsizetype i = items.size() - 1; i >= 0; --i) {
            TCustomVdkData* item = items[i];
            TCustomVdkFolder* folder = item->ParentData();
            if (!folder || (ctrlHeld && folder->LastChild() == item))
                continue;
            TCustomVdkData* anchor = ctrlHeld ? folder->LastChild() : item->NextData();
            folder->Remove(item);
            if (anchor)
                folder->InsertAfter(anchor, item, false);
            else
                folder->InsertBefore(folder->FirstChild(), item, false);
        }
    }
    ReselectItems(items);
}

void TPhraseEditor::MoveSelectedInto(TCustomVdkFolder* folder, TCustomVdkData* prev)
{
    if (!PhraseTree || !folder)
        return;
    const QList<TCustomVdkData*> items = SelectedMovable();
    // The folder that receives the items changes too, so it is asked along with the folders they
    // leave.
    if (items.isEmpty() || !MayRestructure(ParentsOf(items) << folder))
        return;
    SaveVisibleFrame(false, false);
    {
        TEditScope scope(fHost, fLibrary);
        // A folder cannot be moved into something below itself. If one of the items contains the
        // target, nothing is moved at all, rather than only a part of the selection.
        const bool ancestorSelected = std::any_of(items.begin(), items.end(), [folder](TCustomVdkData* item) {
            return folder->IsChildOf(item);
        });
        // Last to first, each directly after Prev: the items keep their order.
        for (qsizetype i = items.size() - 1; i >= 0 && !ancestorSelected; --i) {
            TCustomVdkData* item = items.at(i);
            if (item != folder && item != prev)
                vdkdnd::MoveItem(item, folder, prev);
        }
    }
    ReselectItems(items);
    PhraseTree->expand(TreeIndexOf(folder));
    // An item that left its row for a moment took the editor's frame with it.
    if (!LastSelected)
        DoSelectionChanged(PhraseTree);
}

// Decides what a drop on the editor does. An item dragged from the tree comes before everything
// else in the data and becomes a reference, except for a separator or the shown item itself.
// Without a shown item every drop is refused.
TEditorDropKind EditorDropKind(const TCustomVdkData* dragged, const TCustomVdkData* shown, bool hasFiles,
                               bool hasText)
{
    if (dragged)
        return dragged == shown || dragged->DataType() == vdkdt::Separator || !shown
                   ? TEditorDropKind::None
                   : TEditorDropKind::InsertReference;
    if (!shown)
        return TEditorDropKind::None;
    // Files come before text, because a drag of files can carry text as well.
    if (hasFiles)
        return TEditorDropKind::AddFiles;
    return hasText ? TEditorDropKind::InsertText : TEditorDropKind::None;
}

// Builds an abbreviation from the first six characters that are not spaces: "My new phrase" with
// 123 gives "##Mynewp_123". A shorter description is used whole.
QString DropAutotext(const QString& description, int number)
{
    QString letters = description;
    letters.remove(QLatin1Char(' '));
    return QStringLiteral("##") + letters.left(6) + QLatin1Char('_') + QString::number(number);
}

namespace {

// Addresses that are not local files are left out, so the list can be empty even though the data
// has some.
QStringList LocalFiles(const QMimeData* data)
{
    QStringList files;
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
    return files;
}

} // namespace

TCustomVdkData* TPhraseEditor::TreeDragged(const QMimeData* data) const
{
    // Only the first dragged item counts; value(0) gives null when the drag did not start in this
    // tree or holds no item.
    return vdkdnd::DraggedItems(data, PhraseTree).value(0);
}

bool TPhraseEditor::EditorDropAccepted(const QMimeData* data, IEditorDropTarget& target)
{
    // Only the format is looked at here: a folder's archive is not written for a glance.
    TCustomVdkData* dragged = TreeDragged(data);
    // Looks only for the format, while EditorDrop reads the list itself. A drag with nothing but
    // web addresses passes here and at the drop is treated as text, or as nothing.
    const bool files = !dragged && data && data->hasFormat(QStringLiteral("text/uri-list"));
    return EditorDropKind(dragged, target.ShownPhrase(), files, data && data->hasText())
           != TEditorDropKind::None;
}

Qt::DropAction TPhraseEditor::EditorDrop(const QMimeData* data, IEditorDropTarget& target)
{
    if (DragTimer)
        DragTimer->stop();
    TCustomVdkData* dragged = TreeDragged(data);
    TCustomVdkData* shown = target.ShownPhrase();
    const QStringList files = dragged ? QStringList() : LocalFiles(data);
    const TEditorDropKind kind = EditorDropKind(dragged, shown, !files.isEmpty(), data && data->hasText());
    switch (kind) {
    case TEditorDropKind::None:
        return Qt::IgnoreAction;
    case TEditorDropKind::InsertReference: {
        auto* item = dynamic_cast<TVdkData*>(dragged);
        if (!item)
            return Qt::IgnoreAction;
        // A reference needs an abbreviation, so an item without one is given one here. The random
        // number lies between 10 and 100008, as bounded(99999) yields 0 to 99998.
        if (item->Autotext().isEmpty())
            item->SetAutotext(DropAutotext(item->Description(), int(QRandomGenerator::global()->bounded(99999)) + 10));
        // An item that may not be given an abbreviation cannot be referred to.
        if (item->Autotext().isEmpty())
            return Qt::IgnoreAction;
        target.InsertAutotext(item->Autotext(), item->IsFolder());
        break;
    }
    case TEditorDropKind::InsertText:
        target.InsertText(data->text());
        break;
    case TEditorDropKind::AddFiles:
        DropFiles = files;
        DropPhrase = shown;
        // After the drop: the file handling may ask questions, and the source waits until the drop is over.
        QMetaObject::invokeMethod(this, [this] { WMAddDroppedFiles(); }, Qt::QueuedConnection);
        break;
    }
    // After a hover switched the editor to another phrase, the tree follows the phrase that took the drop.
    if (LastSelected && PhraseTree)
        SelectTreeNode(PhraseTree, TreeIndexOf(LastSelected), true);
    // A copy, not a move: the dragged item only lends its abbreviation and stays where it is in
    // the tree.
    return Qt::CopyAction;
}

void TPhraseEditor::WMAddDroppedFiles()
{
    // Both are taken over and cleared before the handler runs, since its questions let other
    // events in and a new drop may fill them again. If the phrase was freed in the meantime,
    // NodeFreed has emptied them and nothing happens.
    const QStringList files = DropFiles;
    TCustomVdkData* phrase = DropPhrase;
    DropFiles.clear();
    DropPhrase = nullptr;
    if (phrase && !files.isEmpty() && OnFilesIntoPhrase)
        OnFilesIntoPhrase(files, phrase);
}

void TPhraseEditor::TreeDragMove(QDragMoveEvent* event)
{
    const QModelIndex index = PhraseTree->indexAt(event->position().toPoint());
    TCustomVdkData* node = fModel->Item(index);
    // Only a drag from this tree, resting on a label, opens what lies below it.
    bool onLabel = false;
    if (node && TreeDragged(event->mimeData())) {
        const QRect rect = PhraseTree->visualRect(index);
        // The label ends after icon, text and 8 pixels to spare. With the row at 40, an icon of 16
        // plus 4 and a text 60 wide, positions up to 128 count. When the view has no icon size
        // set, 20 is assumed for the icon.
        const int textWidth = PhraseTree->fontMetrics().horizontalAdvance(index.data().toString());
        const int iconWidth = PhraseTree->iconSize().width() > 0 ? PhraseTree->iconSize().width() + 4 : 20;
        onLabel = rect.contains(event->position().toPoint())
                  && event->position().x() <= rect.left() + iconWidth + textWidth + 8;
    }
    if (!onLabel) {
        DragTimer->stop();
        return;
    }
    // HitNode is not cleared when the pointer leaves the label, so coming back to the same node
    // does not start the timer again; another node has to be hit in between.
    if (node == HitNode)
        return; // the timer fires once per node
    DragTimer->stop();
    HitNode = node;
    DragTimer->start();
}

// Opens the phrase under the resting pointer in the editor, so that it can take the drop. The
// tree's own selection is left alone, since it belongs to the running drag; EditorDrop brings it
// into line later.
void TPhraseEditor::DragTimerTimer()
{
    DragTimer->stop();
    if (!HitNode || !LastSelected || HitNode == LastSelected || !dynamic_cast<TVdkPhrase*>(HitNode))
        return;
    // Has to come before LastSelected changes, while the frame and LastSelected still mean the
    // same item.
    SaveVisibleFrame(true, false);
    LastSelected = HitNode;
    ShowItemFrame(HitNode, 0);
    if (fHistory && !fHistory->Exists(HitNode)) {
        fHistory->Clear();
        fHistory->Add(HitNode);
    }
    UpdateHistoryNavigation();
}

bool TPhraseEditor::ClipboardHasNodes()
{
    return fHost.Clipboard().Formats().contains(QLatin1String(vdknodeclip::MimeType));
}

// The repaint takes the cut look off the items. With an empty list it returns early, so it costs
// little to call on every update of the actions.
void TPhraseEditor::ClearCutList()
{
    if (CutList.isEmpty())
        return;
    CutList.clear();
    if (fModel)
        fModel->RepaintAll();
}

void TPhraseEditor::CopyNodeActExecute()
{
    // A copy ends a pending cut before anything else, even when the selection then turns out to be
    // empty.
    IsCutting = false;
    ClearCutList();
    const QList<TCustomVdkData*> items = SelectedItems();
    if (items.isEmpty() || fHost.Clipboard().Busy())
        return;
    ShowWaitForm(Text(2949), 0);
    struct THide {
        TPhraseEditor* e;
        ~THide() { e->HideWaitForm(); }
    } hide{this};
    // EncodeNodes may raise an error; the guard above then hides the wait form, and the clipboard
    // keeps what it had.
    const QByteArray bytes = vdknodeclip::EncodeNodes(items);
    fHost.Clipboard().Write({{QString::fromLatin1(vdknodeclip::MimeType), bytes}});
    UpdateClipboardActions();
}

// Nothing is removed yet. The items are written to the clipboard as for a copy and remembered in
// CutList, and the paste deletes them. Until then they stay in the tree and are only drawn as cut.
void TPhraseEditor::CutNodeActExecute()
{
    IsCutting = true;
    ClearCutList();
    const QList<TCustomVdkData*> items = SelectedItems();
    if (items.isEmpty() || fHost.Clipboard().Busy()) {
        IsCutting = false;
        return;
    }
    CutList = items;
    if (fModel)
        fModel->RepaintAll();
    ShowWaitForm(Text(2949), 0);
    struct THide {
        TPhraseEditor* e;
        ~THide() { e->HideWaitForm(); }
    } hide{this};
    const QByteArray bytes = vdknodeclip::EncodeNodes(items);
    fHost.Clipboard().Write({{QString::fromLatin1(vdknodeclip::MimeType), bytes}});
    UpdateClipboardActions();
}

// Pastes into the selected folder, or after the selected item. While a cut is pending, the folders
// that lose the cut items must agree to the change as well as the target.
void TPhraseEditor::PasteNodeActExecute()
{
    if (!LastSelected || fHost.Clipboard().Busy())
        return;
    if (!LastSelected->CheckCanChange(false, false)) {
        DialogService().MessageBox(fHost.EditorWindow(), Text(996), Text(825), vdkdlg::MB_OK | vdkdlg::MB_ICONERROR);
        return;
    }
    if (LastSelected->IsTE())
        return;
    TCustomVdkFolder* target = LastSelected->AsFolder() ? LastSelected->AsFolder() : LastSelected->ParentData();
    if (!target)
        return;
    // Pasting into an item that a pending cut takes away would lose both copies.
    if (IsCutting)
        for (TCustomVdkData* cut : std::as_const(CutList))
            if (target == cut || target->IsChildOf(cut)) {
                DialogService().MessageBox(fHost.EditorWindow(), Text(996), Text(825),
                                           vdkdlg::MB_OK | vdkdlg::MB_ICONERROR);
                return;
            }
    const QByteArray bytes = fHost.Clipboard().Data(QString::fromLatin1(vdknodeclip::MimeType));
    if (bytes.isEmpty() || !MayRestructure((IsCutting ? ParentsOf(CutList) : QList<TCustomVdkFolder*>()) << target))
        return;
    SaveVisibleFrame(false, false);
    QList<TCustomVdkData*> pasted;
    {
        ShowWaitForm(Text(2949), 0);
        struct THide {
            TPhraseEditor* e;
            ~THide() { e->HideWaitForm(); }
        } hide{this};
        TEditScope scope(fHost, fLibrary);
        // Null means that the items are appended, which is the case when the target folder itself
        // is selected.
        TCustomVdkData* after = LastSelected == target ? nullptr : LastSelected;
        // Decoding comes before the deletion. A damaged archive raises an error here, and the cut
        // items are then still in their old place.
        pasted = vdknodeclip::DecodeNodes(bytes, target, after);
        // The cut counts as done only when something was really pasted. Turning it off makes a
        // second paste of the same data a plain copy.
        if (IsCutting && !pasted.isEmpty()) {
            DeleteCutItems();
            IsCutting = false;
        }
    }
    ReselectItems(pasted);
    DoSelectionChanged(PhraseTree);
    if (fViewMode == TTreeViewMode::tvmList)
        FillSearchResultList();
}

void TPhraseEditor::DeleteCutItems()
{
    // One at a time: a freed item leaves the list as it goes (NodeFreed), so
    // the children of a cut folder are never deleted twice.
    while (!CutList.isEmpty()) {
        TCustomVdkData* item = CutList.takeFirst();
        // As in the other deletions, the frame lets go of the item first.
        if (item == LastSelected) {
            fFrames.ClearFrameItem();
            LastSelected = nullptr;
        }
        item->Delete(false);
    }
    if (fModel)
        fModel->RepaintAll();
}

// A short form of UpdateNodeActions for the time right after a copy or cut. Only the few globals
// that these rules are given here are filled in, so no other entry of the result should be used.
void TPhraseEditor::UpdateClipboardActions()
{
    if (!Action(TEditorAction::Cut))
        return;
    TNodeFacts d = GatherNodeFacts(LastSelected);
    TEditorGlobals g;
    g.LastSelectedSet = LastSelected != nullptr;
    g.ClipboardHasNodes = ClipboardHasNodes();
    g.NetworkFullyConnected = FileFullyConnected(LastSelected);
    const TEditorActionStates s = ComputeActionStates(d, g);
    for (TEditorAction a : {TEditorAction::Cut, TEditorAction::Copy, TEditorAction::Paste})
        Action(a)->setEnabled(s[a].Enabled);
    if (!g.ClipboardHasNodes)
        ClearCutList();
}

void TPhraseEditor::ToggleFlag(TEditorAction action)
{
    const TFlagToggle* row = FlagToggleOf(action);
    if (!row)
        return;
    QList<TCustomVdkFolder*> folders;
    if (row->OfFocusedFile) {
        if (auto* file = vdk::FileAt<TExtendedFile>(FocusedItem()))
            folders << file->RootFolder();
    } else {
        for (TCustomVdkData* item : SelectedItems())
            if (TCustomVdkFolder* folder = item->AsFolder())
                folders << folder;
    }
    for (TCustomVdkFolder* folder : std::as_const(folders)) {
        // The frame shows the flag: saved first, shown again after.
        const bool shown = folder == LastSelected;
        if (shown)
            SaveVisibleFrame(false, false);
        // Each folder gets the opposite of its own flag, not one value for all: a selection with
        // the flag on and off ends up off and on.
        if (row->OfFocusedFile)
            row->Set(folder, !row->Get(folder));
        else
            folder->Edit([folder, row] { row->Set(folder, !row->Get(folder)); });
        if (shown)
            ShowItemFrame(folder, 0);
        if (row->Repaint)
            folder->RepaintNode();
    }
    // Sets the check mark of the action from the focused item, whose flag may just have changed.
    UpdateFocusedNodeActions();
}

void TPhraseEditor::SelectAllNodesActExecute()
{
    QTreeView* view = VisibleView();
    if (!view)
        return;
    // Only the focused row's siblings: a selection never spans two levels.
    const QModelIndex focused = view->currentIndex();
    const QModelIndex parent = focused.isValid() ? focused.parent() : QModelIndex();
    const int rows = view->model()->rowCount(parent);
    if (rows == 0)
        return;
    view->selectionModel()->select(
        QItemSelection(view->model()->index(0, 0, parent), view->model()->index(rows - 1, 0, parent)),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The change does not go through DoSelectionChanged, so the count is set by hand for the
    // status bar.
    LastSelCount = rows;
    fHost.UpdateStatusBar();
}

// Collects the facts of one node and of the program, has the rules computed, and hands the result
// to the actions, their followers, the menus and the buttons. It is called after each change that
// could affect a command, and it returns at once before BuildActions has run.
void TPhraseEditor::UpdateNodeActions(QTreeView* tree, const QModelIndex& node)
{
    if (!Action(TEditorAction::Del))
        return;
    TCustomVdkData* item = ItemOf(tree, node);
    TEditorGlobals g;
    g.ListMode = tree == ListTree;
    g.AllFilesReadOnly = fLibrary.AllFilesReadOnly();
    g.ExportAll = fHost.HiddenMode();
    g.TextAddShown = fHost.TextAddShown();
    g.SimpleMode = fHost.SimpleMode();
    g.SettingsDisabled = fHost.SettingsDisabled();
    g.LastSelectedSet = LastSelected != nullptr;
    g.ClipboardHasNodes = ClipboardHasNodes();
    g.NetworkFullyConnected = FileFullyConnected(item);
    g.ConfigAllowed = fLibrary.ConfigAllowed();
    g.BackupCount = vdkstorage::FileServices().BackupSettings().BackupCount;
    g.LibraryIsNetwork = fLibrary.File().VdkFileType() == vdkft::Network;
    LastActionStates = ComputeActionStates(GatherNodeFacts(item), g);
    for (const auto& [action, command] : fEnabledFollowers)
        if (command)
            command->setEnabled(LastActionStates[action].Enabled);
    for (size_t i = 0; i < fActions.size(); ++i)
        if (QAction* a = fActions[i]) {
            const TActionState& s = LastActionStates.Actions[i];
            a->setEnabled(s.Enabled);
            a->setVisible(s.Visible);
            if (a->isCheckable())
                a->setChecked(s.Checked);
            // A caption number of 0 leaves the action's present text alone.
            if (s.CaptionText)
                a->setText(ComputedCaption(s.CaptionText, item));
        }
    for (const auto& [action, command] : fFollowers)
        if (command) {
            command->setEnabled(LastActionStates[action].Enabled);
            command->setVisible(LastActionStates[action].Visible);
        }
    if (CanReadItem) {
        const bool hidden = fHost.HiddenMode();
        for (QAction* a : {fRightsTestSeparator, CanReadItem, CanWriteItem})
            a->setVisible(hidden);
    }
    if (AccessItem) {
        // The access menu is not among fActions, so it reads its rule separately.
        AccessItem->menuAction()->setVisible(LastActionStates[TEditorAction::Access].Visible);
        UpdateAccessChecks(item, LastActionStates[TEditorAction::Access].Enabled);
    }
    UpdateViewMenu();
    // While a node is renamed, Delete edits its text.
    if (tree && IsEditing(tree))
        Action(TEditorAction::Del)->setEnabled(false);
    if (DelBtn) {
        // The buttons copy the actions, so this has to follow the lines that switch Delete off
        // during a rename.
        DelBtn->setEnabled(Action(TEditorAction::Del)->isEnabled());
        UpBtn->setEnabled(Action(TEditorAction::Up)->isEnabled());
        DownBtn->setEnabled(Action(TEditorAction::Down)->isEnabled());
        NewDirBtn->setEnabled(Action(TEditorAction::NewFolder)->isEnabled());
    }
    // When the clipboard no longer holds nodes the pending cut can no longer be pasted, so the
    // items lose their cut look.
    if (!g.ClipboardHasNodes)
        ClearCutList();
}

// A caption the action rules give; the password captions name the item's file.
QString TPhraseEditor::ComputedCaption(int textId, TCustomVdkData* item) const
{
    QString caption = Text(textId);
    if (caption.contains(QLatin1String("%s"))) {
        // A phrase file names itself, another item names the file it is in; with no item the
        // placeholder becomes empty.
        TCustomVdkData* file = item && !item->IsPhraseFile() ? item->ParentFile() : item;
        caption.replace(QLatin1String("%s"), file ? file->Description() : QString());
    }
    return caption;
}

TCustomVdkData* TPhraseEditor::FocusedItem() const
{
    QTreeView* view = VisibleView();
    return view ? ItemOf(view, view->currentIndex()) : nullptr;
}

void TPhraseEditor::UpdateFocusedNodeActions()
{
    QTreeView* view = VisibleView();
    if (view)
        UpdateNodeActions(view, view->currentIndex());
}

// Shows the wait form over the editor. A max of 0 shows it without a bar, a negative one with a
// bar that only shows activity, and a positive one with a bar that counts up to it. When the
// editor is not visible no form appears, but WaitCancelled is still reset.
void TPhraseEditor::ShowWaitForm(const QString& text, int max)
{
    WaitCancelled = false;
    QWidget* window = fHost.EditorWindow();
    if (!window || !window->isVisible())
        return;
    TWaitForm& wait = WaitForm();
    wait.CancelBtn->show();
    // The form is reused, so the connection of an earlier call is removed first; otherwise one
    // more would be added each time.
    QObject::disconnect(wait.CancelBtn, nullptr, this, nullptr);
    connect(wait.CancelBtn, &QPushButton::clicked, this, [this] { WaitCancelled = true; });
    if (max == 0) {
        wait.ProgressBar->hide();
    } else if (max < 0) {
        // Busy: how long it takes is not known.
        wait.ProgressBar->setRange(0, 0);
        wait.ProgressBar->show();
    } else {
        wait.ProgressBar->setRange(0, max);
        wait.ProgressBar->setValue(0);
        wait.ProgressBar->show();
    }
    wait.SetWaitString(text);
    // Centred over the editor: a window at 100 that is 800 wide and a form of 300 give 350.
    wait.move(window->x() + (window->width() - wait.width()) / 2, window->y() + (window->height() - wait.height()) / 2);
    // The editor takes no input while a loop walks its items.
    window->setEnabled(false);
    // The form itself has to take clicks, as its Cancel button is the way to stop the loop.
    wait.setEnabled(true);
    wait.show();
    fWaitVisible = true;
}

// Also clears WaitCancelled, so a caller that wants to know about a Cancel reads it before this
// call. The editor window is enabled again only when the form had really been shown.
void TPhraseEditor::HideWaitForm()
{
    if (fWaitVisible) {
        WaitForm().hide();
        if (QWidget* window = fHost.EditorWindow())
            window->setEnabled(true);
        fWaitVisible = false;
    }
    WaitCancelled = false;
}

void TPhraseEditor::StepWaitProgress(int value)
{
    if (!fWaitVisible)
        return;
    TWaitForm& wait = WaitForm();
    if (value > 0)
        wait.ProgressBar->setValue(value);
    else
        wait.IncProgress();
    // Lets the bar repaint and a click on Cancel come through in the middle of a loop. Without it
    // WaitCancelled would not change until the loop was over.
    QCoreApplication::processEvents();
}

// The item may live on, for it also leaves its row while it is being moved. Only what belongs to
// the shown selection is dropped here, and MoveSelectedInto loads the frame again afterwards.
void TPhraseEditor::RowRemoved(TCustomVdkData* node)
{
    if (node == fDescExitItem)
        fDescExitItem = nullptr;
    if (node == LastSelected) {
        LastSelected = nullptr;
        LastSelCount = qMax(0, LastSelCount - 1);
        fFrames.ClearFrameItem();
    }
}

void TPhraseEditor::RowChanged(TCustomVdkData* node)
{
    (void)node;
}

// The item is going for good, so each pointer to it that is kept here must go: the hover and drop
// targets, the shown and start items, the phrase waiting for conversion and the cut list. The
// frames and the replace form are told to forget it too.
void TPhraseEditor::NodeFreed(TCustomVdkData* node)
{
    if (node == HitNode)
        HitNode = nullptr;
    if (node == DropPhrase) {
        DropPhrase = nullptr;
        DropFiles.clear();
    }
    if (node == LastSelected) {
        LastSelected = nullptr;
        fFrames.ClearFrameItem();
    }
    if (node == EditorStartItem)
        EditorStartItem = nullptr;
    if (node == fDescExitItem)
        fDescExitItem = nullptr;
    CutList.removeAll(node);
    fFrames.ForgetItem(node);
    if (SearchPanel && SearchPanel->FindRepForm())
        SearchPanel->FindRepForm()->ForgetItem(node);
}

// Chooses the balloon for a kind; a kind without a case returns the struct with its defaults.
TNodeBubble NodeBubbleFor(int kind, bool phraseFrameShown)
{
    TNodeBubble b;
    switch (kind) {
    case 0:
        b.Shape = TNodeBubble::Help;
        b.TextId = 2211;
        break;
    case 1:
        // The wizard goes on in the phrase frame: without it there is nothing to lead to.
        if (phraseFrameShown) {
            b.Shape = TNodeBubble::Wizard;
            b.TextId = 2212;
        }
        break;
    case 3:
        b.Shape = TNodeBubble::Help;
        b.TextId = 2825;
        b.ShowCheck = true;
        b.HintIndex = 28;
        break;
    default:
        break;
    }
    return b;
}

// Joins the cells of all columns into one rectangle, cuts it off at the right edge of the viewport
// and gives it in screen coordinates. A row that reaches to 500 in a viewport 300 wide ends at
// 299.
QRect NodeRowRect(QTreeView* tree, const QModelIndex& index)
{
    if (!tree || !index.isValid())
        return {};
    QRect row;
    const int columns = tree->model()->columnCount(index.parent());
    for (int c = 0; c < columns; ++c)
        row |= tree->visualRect(index.siblingAtColumn(c));
    row.setRight(qMin(row.right(), tree->viewport()->width() - 1));
    return QRect(tree->viewport()->mapToGlobal(row.topLeft()), row.size());
}

// Shows nothing unless the editor is visible, one of the program's own windows is active and the
// item has a row in the tree.
void TPhraseEditor::ShowNodeBubble(TCustomVdkData* item, int kind)
{
    QWidget* window = fHost.EditorWindow();
    if (!item || !PhraseTree || !window || !window->isVisible() || !fHost.IsOwnWindowActive())
        return;
    const QModelIndex index = TreeIndexOf(item);
    if (!index.isValid())
        return;
    const TNodeBubble b = NodeBubbleFor(kind, fFrames.LastVisibleData() == vdkdt::Phrase);
    if (b.Shape == TNodeBubble::None)
        return;
    // Scrolled before the rectangle is taken, because scrolling moves the row that the balloon
    // points at.
    PhraseTree->scrollTo(index);
    const QRect rect = NodeRowRect(PhraseTree, index);
    if (b.Shape == TNodeBubble::Help) {
        ShowHelpBubbleAtRect(rect, Text(b.TextId), b.ShowCheck, b.HintIndex);
        return;
    }
    IEditorFrames* frames = &fFrames;
    // The balloon's own button runs the step: the next balloon replaces it once that click is over.
    ShowWizardBubbleAtRect(
        rect, nullptr, Text(b.TextId),
        [this, frames](TBubbleWizForm*, int step) {
            // The editor is the context of the timer, so the step is dropped if the editor is gone
            // by then.
            QTimer::singleShot(0, this, [frames, step] { frames->NewPhraseWizStep(step); });
        },
        2, -1, false, TBalloonPosition::bpBottomLeft);
}

// Adds a phrase at the end of the given folder, or of the main file when no folder is given, and
// starts the wizard on it. Null comes back when the main file cannot be opened, the folder may not
// be changed or nothing was inserted.
TCustomVdkData* TPhraseEditor::NewPhraseWizard(TCustomVdkData* parentData)
{
    if (!PhraseTree || !fHost.OpenMain())
        return nullptr;
    TCustomVdkFolder* target = parentData ? parentData->AsFolder() : nullptr;
    if (!target)
        target = fLibrary.MainFile() ? fLibrary.MainFile()->AsFolder() : nullptr;
    if (!target || !MayRestructure({target}))
        return nullptr;
    SaveVisibleFrame(false, false);
    TCustomVdkData* item = nullptr;
    {
        TEditScope scope(fHost, fLibrary, false);
        item = target->InsertNew(target->LastChild(), vdkdt::Phrase, Text(1001), vdk::GetCurrentUserName(), true);
    }
    if (!item)
        return nullptr;
    // Selected first, since the wizard's steps run in the frame that the selection brings up.
    SelectItem(item);
    fFrames.NewPhraseWizStep(0);
    return item;
}
