/*
 * Holds all settings pages in a stack beside a tree that selects among them, and runs the dialog
 * from loading to saving. Execute loads the pages, builds the tree, selects the page asked for and
 * opens the dialog; the settings are saved after OK alone. Loading and saving go over all pages in
 * two passes, bindings first, because pages read each other's controls. The tree is built again
 * whenever the language or the set of pages changes. A help bubble can be prepared beforehand and
 * appears shortly after opening.
 */
#include "options/SettingsForm.h"

#include "controls/Balloons.h"
#include "controls/ControlTexts.h"
#include "controls/DialogService.h"
#include "controls/FormTranslator.h"
#include "controls/HelpButton.h"
#include "controls/VdkDialogs.h"
#include "options/AppListRows.h"
#include "options/Elevation.h"
#include "options/ExpertPages.h"
#include "options/GeneralPages.h"
#include "options/OptionsHost.h"
#include "options/PopupPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using vdkctl::TranslateStr;
using namespace vdkopt;
using namespace vdkdlg;

TSettingsForm::TSettingsForm(IOptionsHost& host, QWidget* parent) : QDialog(parent), fHost(host)
{
    setObjectName(QStringLiteral("SettingsForm"));
    setProperty("vdkTag", 348);
    setWindowTitle(TranslateStr(348));
    auto* main = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    OptionsTree = new QTreeWidget(this);
    OptionsTree->setObjectName(QStringLiteral("OptionsTree"));
    OptionsTree->setHeaderHidden(true);
    OptionsTree->setFixedWidth(175);
    OptionsTree->setIndentation(25);
    OptionsTree->setRootIsDecorated(false);
    OptionsTree->setItemsExpandable(false);
    fPages = new QStackedWidget(this);
    fPages->setObjectName(QStringLiteral("OptPageControl"));
    top->addWidget(OptionsTree);
    top->addWidget(fPages, 1);
    main->addLayout(top, 1);

    // Pages that follow another page are made after it.
    fFeatures = new TFeaturesTab(host, fState, Autostart);
    fHotkeys = new THotkeysTab(host, fState);
    fDialogs = new TDialogsTab(host, fState);
    fSounds = new TSoundsTab(host, fState);
    fSync = new TSyncTab(host, fState);
    fNetwork = new TNetworkTab(host, fState);
    fQuickSearch = new TQuickSearchTab(host, fState);
    fPopup = new TPopupTab(host, fState, *fQuickSearch);
    fPopupColors = new TPopupColorsTab(host, fState);
    fPopupHotkeys = new TPopupHotkeysTab(host, fState);
    fAutolearnExpert = new TAutolearnExpertTab(host, fState);
    fAutolearn = new TAutolearnTab(host, fState, *fAutolearnExpert);
    fExpert = new TExpertTab(host, fState);
    fExpertOutput = new TExpertOutputTab(host, fState);
    fExpertMisc = new TExpertMiscTab(host, fState);
    fHidden = new THiddenTab(host, fState);
    for (TSettingsPage* page : std::initializer_list<TSettingsPage*>{
             fFeatures, fHotkeys, fDialogs, fSounds, fSync, fNetwork, fPopup, fPopupColors, fPopupHotkeys,
             fQuickSearch, fAutolearn, fAutolearnExpert, fExpert, fExpertOutput, fExpertMisc, fHidden}) {
        // Filed under the page's own number, so later lookups do not depend on the order of this
        // list. Each number below pgCount needs a page here, because the loops over fPageWidgets
        // use the entries without a null test.
        fPageWidgets[size_t(page->Page())] = page;
        fPages->addWidget(page);
    }

    // Made after the pages: Tab goes from the tree through the page to the buttons.
    const auto button = [this](const char* name, int text) {
        auto* b = new QPushButton(TranslateStr(text), this);
        b->setObjectName(QLatin1String(name));
        b->setProperty("vdkTag", text);
        return b;
    };
    DefBtn = button("DefBtn", 703);
    auto* okBtn = button("OkBtn", 700);
    auto* cancelBtn = button("CancelBtn", 701);
    auto* helpBtn = new THelpButton(this);
    helpBtn->setObjectName(QStringLiteral("HelpBtn"));
    helpBtn->setProperty("vdkTag", 816);
    helpBtn->setText(TranslateStr(816));
    helpBtn->HelpKeyword = QStringLiteral("settings");
    okBtn->setDefault(true);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(DefBtn, QDialogButtonBox::ResetRole);
    buttons->addButton(okBtn, QDialogButtonBox::AcceptRole);
    buttons->addButton(cancelBtn, QDialogButtonBox::RejectRole);
    buttons->addButton(helpBtn, QDialogButtonBox::HelpRole);
    main->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(DefBtn, &QPushButton::clicked, this, &TSettingsForm::DefBtnClick);

    fAppRows = new TAppListRows(host, fState, this);
    fAppRows->SetRow(TAppListRows::AutoLearn, fAutolearnExpert->AppsRow);
    fAppRows->SetRow(TAppListRows::Global, fExpert->AppsRow);
    fAppRows->SetRow(TAppListRows::PasteMethods, fExpertOutput->AppsRow);

    connect(fFeatures, &TFeaturesTab::AutoLearnSwitchedOff, fAutolearnExpert, &TAutolearnExpertTab::ClearBtnClick);
    connect(fFeatures, &TFeaturesTab::PagesChanged, this, &TSettingsForm::BuildOptionsTree);
    // The tree's captions are set in BuildOptionsTree, so it has to follow the translation.
    connect(fDialogs, &TDialogsTab::LanguageChanged, this, [this] {
        Translate();
        BuildOptionsTree();
    });
    connect(fPopupColors, &TPopupColorsTab::ColoursChanged, this, [this] { ColorsChanged = true; });
    // Without a current item the Features page is shown. This connection is what switches pages
    // for both the user's clicks and SelectPageNode.
    connect(OptionsTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        const int page = item ? item->data(0, Qt::UserRole).toInt() : pgFeatures;
        fPages->setCurrentWidget(fPageWidgets[size_t(page)]);
    });
    fBubbleTimer = new QTimer(this);
    fBubbleTimer->setSingleShot(true);
    fBubbleTimer->setInterval(500);
    // DoAct is emptied before the action runs, so it runs once, and an action that sets a new
    // DoAct does not lose it.
    connect(fBubbleTimer, &QTimer::timeout, this, [this] {
        ShowPreparedBubble();
        if (auto act = std::exchange(DoAct, nullptr))
            act();
    });
    resize(694 + 40, 414 + 60);
}

TSettingsForm::~TSettingsForm() = default;

void TSettingsForm::LoadSettings()
{
    ColorsChanged = false;
    fState.Loading = true;
    // Clears the flag on each way out, an exception included. While it is set, the pages' handlers
    // ask no questions and do not react as if the user had made the change.
    struct TReset {
        bool& Flag;
        ~TReset() { Flag = false; }
    } reset{fState.Loading};
    // All bindings are loaded before the first LoadPage: the popup page's LoadPage, for one, works
    // on the boxes of the quick-search page, which must show their stored values by then.
    for (TSettingsPage* page : fPageWidgets)
        page->LoadBindings();
    for (TSettingsPage* page : fPageWidgets)
        page->LoadPage();
    fAppRows->UpdateLabels();
}

void TSettingsForm::SaveSettings()
{
    // What the proxy fields show of the system's proxy is not the user's to keep.
    fNetwork->ShowOwnProxy();
    // Two passes again: the bound values of all pages are stored before a SavePage compares or
    // converts anything.
    for (TSettingsPage* page : fPageWidgets)
        page->SaveBindings();
    for (TSettingsPage* page : fPageWidgets)
        page->SavePage();
}

void TSettingsForm::AddShortcutBtnClick()
{
    vdkelev::AddShortcutElevated(this, true, false);
}

void TSettingsForm::DelShortcutBtnClick()
{
    vdkelev::DeleteShortcutElevated(this, true, false);
}

// Kind 1 offers the download page and opens it after Yes; kind 2 just reports an error. Other
// values do nothing.
void TSettingsForm::UpdateCheckFailed(int kind)
{
    if (kind == 1) {
        if (SystemModalMessageBox(this, TranslateStr(980), TranslateStr(825), MB_YESNO | MB_ICONQUESTION) == IDYES)
            fHost.ShowInFileManager(fHost.Value(QStringLiteral("DownloadPageURL")).toString());
    } else if (kind == 2) {
        SystemModalMessageBox(this, TranslateStr(981), TranslateStr(825), MB_OK | MB_ICONERROR);
    }
}

void TSettingsForm::UpdateCheckFinished()
{
    fNetwork->UpdateCheckFinished();
}

void TSettingsForm::DefBtnClick()
{
    const TCheckBoxResult answer = ShowCheckBoxMessage(this, TranslateStr(840), TranslateStr(817), TranslateStr(2240),
                                                       YesNo, dbNo, false);
    if (answer.ModalResult != mrYes)
        return;
    // The tick in the message extends the reset to all pages, including those without a node in
    // the tree at the moment; otherwise the page shown is reset alone.
    if (answer.Checked) {
        for (int page = 0; page < pgCount; ++page)
            DefaultPage(page);
    } else {
        DefaultPage(ActivePage());
    }
}

void TSettingsForm::DefaultPage(int page)
{
    if (page >= 0 && page < pgCount)
        fPageWidgets[size_t(page)]->Defaults();
}

// Fills the tree anew and tries to keep the page on view. The old position is noted first, counted
// in tree order, as a fallback for a page whose node is gone.
void TSettingsForm::BuildOptionsTree()
{
    int selected = 0;
    {
        int index = 0;
        QTreeWidgetItemIterator it(OptionsTree);
        for (; *it; ++it, ++index)
            if (*it == OptionsTree->currentItem())
                selected = index;
    }
    // Clearing the tree changes its current item. Without the block that would switch the stack to
    // Features, and the search below could no longer tell which page was shown.
    const QSignalBlocker block(OptionsTree);
    OptionsTree->clear();
    // The auto-learn state comes from the check box and not from the settings, so the tree follows
    // a choice that has not been saved yet. This is also why the pages must be loaded before the
    // tree is built.
    const QList<TPageNode> nodes = BuildPageTree(fHost.Value(QStringLiteral("ShowPopupQuickSearch")).toBool(),
                                                 fFeatures->DoAutoLearnCheck->isChecked(), fHost.Value(QStringLiteral("ShowHidden")).toBool());
    QList<QTreeWidgetItem*> items;
    for (const TPageNode& n : nodes) {
        // Parent is an index into the same list, so a parent has to come before its children; a
        // negative value makes a top-level node.
        auto* item = n.Parent < 0 ? new QTreeWidgetItem(OptionsTree) : new QTreeWidgetItem(items.at(n.Parent));
        item->setText(0, TranslateStr(n.Text));
        item->setData(0, Qt::UserRole, n.Page);
        items.append(item);
    }
    OptionsTree->expandAll();
    // The page shown stays when it keeps its node (pages before it may have come or gone).
    QTreeWidgetItem* target = selected < items.size() ? items.at(selected) : items.first();
    // Starts at 1 to pass over the root, which shows a page that has a node of its own. If the
    // page is found nowhere, the old position stays the target, or the first node when the tree
    // has become too short for it.
    for (qsizetype i = 1; i < items.size(); ++i)
        if (fPages->currentWidget() == fPageWidgets[size_t(nodes.at(i).Page)])
            target = items.at(i);
    OptionsTree->setCurrentItem(target);
    // The signals are still blocked, so the stack has to be switched by hand.
    fPages->setCurrentWidget(fPageWidgets[size_t(target->data(0, Qt::UserRole).toInt())]);
}

// Selecting the node switches the page through the tree's signal. A page without a node, or a
// number out of range, leaves the selection alone; Features alone falls back to the first
// top-level node.
void TSettingsForm::SelectPageNode(int page)
{
    if (page < 0 || page >= pgCount)
        return;
    QTreeWidgetItemIterator it(OptionsTree);
    for (; *it; ++it) {
        // The root shows Features as well; its own node comes first.
        if ((*it)->data(0, Qt::UserRole).toInt() == page && ((*it)->parent() || page != pgFeatures)) {
            OptionsTree->setCurrentItem(*it);
            return;
        }
    }
    if (page == pgFeatures && OptionsTree->topLevelItemCount() > 0)
        OptionsTree->setCurrentItem(OptionsTree->topLevelItem(0));
}

int TSettingsForm::ActivePage() const
{
    for (int page = 0; page < pgCount; ++page)
        if (fPages->currentWidget() == fPageWidgets[size_t(page)])
            return page;
    return pgFeatures;
}

// An index that belongs to no page leaves the page chosen earlier in place.
void TSettingsForm::SetSwitchToTabIndex(int tabIndex)
{
    if (const int page = PageOfTabIndex(tabIndex); page >= 0)
        fSwitchToTab = page;
}

// Notes the control and text for a bubble and the page to open. Two negative arguments drop the
// bubble but keep the page. If the control is not found by its object name, the text is dropped
// too and the tab alone decides.
void TSettingsForm::PrepareBubbleHelp(int bubbleHelp, int tab)
{
    if (bubbleHelp < 0 && tab < 0) {
        fBubbleCtrl = nullptr;
        fBubbleTextInd = -1;
        return;
    }
    const TBubbleTarget t = BubbleTarget(bubbleHelp, fHost.Value(QStringLiteral("AutoLearnActive")).toBool());
    fBubbleCtrl = t.Control.isEmpty() ? nullptr : findChild<QWidget*>(t.Control);
    fBubbleTextInd = fBubbleCtrl ? t.Text : -1;
    SetSwitchToTabIndex(tab);
    if (!fBubbleCtrl)
        return;
    // The page that contains the control wins over the tab passed in, since the bubble is shown on
    // a visible control only.
    for (int page = 0; page < pgCount; ++page)
        if (fPageWidgets[size_t(page)]->isAncestorOf(fBubbleCtrl)) {
            fSwitchToTab = page;
            break;
        }
}

QString TSettingsForm::BubbleControl() const
{
    return fBubbleCtrl ? fBubbleCtrl->objectName() : QString();
}

// The page has to come first: ShowPreparedBubble discards the bubble if its control is not
// visible.
void TSettingsForm::ShowHelpHint()
{
    SelectPageNode(fSwitchToTab);
    ShowPreparedBubble();
}

void TSettingsForm::ShowPreparedBubble()
{
    QWidget* ctrl = fBubbleCtrl;
    const int text = fBubbleTextInd;
    // Cleared before anything is shown, so a prepared bubble is used up by one attempt, even one
    // that ends at the visibility test.
    fBubbleCtrl = nullptr;
    fBubbleTextInd = -1;
    if (!ctrl || text < 0 || !ctrl->isVisible())
        return;
    // A group box is large, so the bubble points to its title, 24 pixels in from the left on the
    // top edge, rather than to the whole control.
    if (qobject_cast<QGroupBox*>(ctrl)) {
        const QPoint at = ctrl->mapToGlobal(QPoint(24, 0));
        ShowHelpBubbleAtRect(QRect(at, QSize(0, 0)), TranslateStr(text), false, -1);
    } else {
        ShowHelpBubbleAtControl(ctrl, TranslateStr(text), false, -1);
    }
}

void TSettingsForm::Translate()
{
    // The translator fills the combo boxes again; the choices made stay.
    const QList<QComboBox*> combos = findChildren<QComboBox*>();
    QList<int> indexes;
    for (QComboBox* c : combos)
        indexes << c->currentIndex();
    const QSignalBlocker block(OptionsTree);
    TranslateForm(this);
    for (qsizetype i = 0; i < combos.size(); ++i)
        if (combos.at(i)->currentIndex() != indexes.at(i))
            combos.at(i)->setCurrentIndex(indexes.at(i));
    // The pages follow after the indexes are restored, because the colours page redraws its swatch
    // for the slot selected.
    for (TSettingsPage* page : fPageWidgets)
        page->Translate();
    fAppRows->UpdateLabels();
}

// Returns true after OK, once the settings are saved. A call made while the dialog is open returns
// false at once and changes nothing.
bool TSettingsForm::Execute()
{
    if (fExecuting)
        return false;
    fExecuting = true;
    LoadSettings();
    BuildOptionsTree();
    SelectPageNode(fSwitchToTab);
    // The keyboard starts in the page tree, as the mouse does.
    OptionsTree->setFocus();
    // Started before the modal loop, which then delivers the timeout half a second later, when the
    // controls are on screen and a bubble can attach to them.
    fBubbleTimer->start();
    const int result = DialogService().ExecDialog(this);
    // If the dialog closes within that half second, the pending timeout must not fire on the
    // hidden form.
    fBubbleTimer->stop();
    fHost.PlaySound(QString());
    // The next opening starts on the page that was shown last, unless another one is asked for in
    // between.
    fSwitchToTab = ActivePage();
    fExecuting = false;
    if (result == QDialog::Accepted) {
        SaveSettings();
        return true;
    }
    // Cancel, Esc and the close box alike: the update mode chosen during this
    // opening is taken back; what the pages apply at once stays.
    if (fHost.Value(QStringLiteral("doUpdates")).toInt() != fNetwork->OldUpdates())
        fHost.SetValue(QStringLiteral("doUpdates"), fNetwork->OldUpdates());
    return false;
}
