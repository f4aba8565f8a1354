/*
 * Builds and runs an editor page for an item's description, hotkey, autotext or regular
 * expression, delimiters, program lists and timing. LoadData copies the item into the controls,
 * UpdateControls decides what is shown and enabled, and SaveData writes the controls back. The
 * delimiter characters and the regular expression mode live in LChars, RChars and RegExMode
 * between those calls. Changes to delimiters, simple options and program lists are offered to
 * Events, whose answer decides whether they stay or the item's values return. SkipCheck, usually
 * held by a TSkipCheck, marks changes made by the program so that handlers do not take them for
 * the user's.
 */
#include "editors/TriggerFrame.h"

#include "controls/ControlTexts.h"
#include "controls/DialogParts.h"
#include "controls/DialogRules.h"
#include "controls/DialogService.h"
#include "controls/ExHotkeyEdit.h"
#include "controls/VdkDialogs.h"
#include "core/Logger.h"
#include "core/RegEx.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/DataSettings.h"
#include "data/TriggerPanelRules.h"
#include "data/TriggerRules.h"
#include "data/VdkData.h"
#include "data/VdkLibrary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using vdkctl::Named;
using vdkctl::TranslateStr;
using vdkframe::TControlId;
using vdkframe::ControlIdOf;

namespace {

// Name of the dynamic property that remembers a label's mark, so that LabelMarked need not look
// for the star in a translated text.
const char* const kMarked = "vdkMarked";

QLabel* LinkLabel(const char* name, QWidget* parent)
{
    auto* l = Named(new QLabel(parent), name);
    l->setTextFormat(Qt::RichText);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

// The translated word is escaped because it becomes part of rich text. The target "more" exists to
// make the label emit linkActivated; the handler here does not look at it.
QString MoreLink()
{
    return QStringLiteral("(<a href=\"more\" style=\"color:#0000ff\">%1</a>)").arg(TranslateStr(80).toHtmlEscaped());
}

// A label that toggles a box when clicked.
class TClickFilter : public QObject {
public:
    TClickFilter(QObject* parent, std::function<void()> click) : QObject(parent), fClick(std::move(click)) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The release of the left button counts as the click and is swallowed; other events go on
        // to the label.
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            fClick();
            return true;
        }
        return false;
    }

private:
    std::function<void()> fClick;
};

// Focus entering and leaving an edit control goes to the editor window.
class TFocusFilter : public QObject {
public:
    // The filter belongs to the reported control and is deleted with it. The watched widget may be
    // a different one, so that an inner widget can report in the name of the control around it.
    TFocusFilter(TEditorFrame* frame, QWidget* reported) : QObject(reported), fFrame(frame), fReported(reported) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // While the program itself changes controls, focus moves are not reported.
        if (!fFrame->Events || fFrame->SkipCheck)
            return false;
        if (event->type() == QEvent::FocusIn)
            fFrame->Events->CtrlEnter(fFrame, fReported, ControlIdOf(fReported));
        else if (event->type() == QEvent::FocusOut)
            fFrame->Events->CtrlExit(fFrame, fReported, ControlIdOf(fReported));
        // Returning false lets the control handle its focus change as usual.
        return false;
    }

private:
    TEditorFrame* fFrame;
    QWidget* fReported;
};

} // namespace

// Creates the controls from top to bottom, then the menus, then the texts and connections. The
// optional rows start hidden, and UpdateControls shows them once an item is loaded.
TTriggerFrame::TTriggerFrame(QWidget* parent) : TEditorFrame(parent)
{
    setProperty("vdkHelp", QStringLiteral("edit"));
    auto* frameLayout = new QVBoxLayout(this);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    SettingsPage = Named(new QWidget(this), "SettingsPage");
    frameLayout->addWidget(SettingsPage);
    auto* page = new QVBoxLayout(SettingsPage);
    page->setContentsMargins(8, 8, 8, 8);
    page->setSpacing(4);

    auto* descRow = new QHBoxLayout;
    DescLbl = Named(new QLabel(SettingsPage), "DescLbl", 40);
    QFont bold = DescLbl->font();
    bold.setBold(true);
    DescLbl->setFont(bold);
    BackBtn = Named(new QToolButton(SettingsPage), "BackBtn", 179);
    BackBtn->hide();
    descRow->addWidget(DescLbl);
    descRow->addSpacing(6);
    descRow->addWidget(BackBtn);
    descRow->addStretch(1);
    page->addLayout(descRow);
    DescEdit = Named(new QLineEdit(SettingsPage), "DescEdit", 50);
    DescLbl->setBuddy(DescEdit);
    page->addWidget(DescEdit);

    EnableLine = Named(new QWidget(SettingsPage), "EnableLine");
    auto* enable = new QVBoxLayout(EnableLine);
    enable->setContentsMargins(0, 12, 0, 0);
    EndisLbl = Named(new QLabel(EnableLine), "EndisLbl", 2821);
    EndisLbl->setWordWrap(true);
    EnDisBtn = Named(new QPushButton(EnableLine), "EnDisBtn", 2822);
    enable->addWidget(EndisLbl);
    enable->addWidget(EnDisBtn, 0, Qt::AlignLeft);
    EnableLine->hide();
    page->addWidget(EnableLine);

    // An empty layout at this place in the page, above the hotkey; BottomArea is its counterpart
    // below the option rows.
    TopArea = new QVBoxLayout;
    page->addLayout(TopArea);

    ShortLbl = Named(new QLabel(SettingsPage), "ShortLbl", 41);
    ShortEdit = Named(new TExHotkeyEdit(SettingsPage), "ShortEdit");
    ShortLbl->setBuddy(ShortEdit);
    page->addSpacing(5);
    page->addWidget(ShortLbl);
    page->addWidget(ShortEdit);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    AbbrevLabel = Named(new QLabel(SettingsPage), "AbbrevLabel", 42);
    AbbrevEdit = Named(new QLineEdit(SettingsPage), "AbbrevEdit", 52);
    AbbrevLabel->setBuddy(AbbrevEdit);
    LeadLbl = Named(new QLabel(SettingsPage), "LeadLbl", 168);
    LeftEdit = Named(new QComboBox(SettingsPage), "LeftEdit", 136);
    // Row i shows text 136 + i here and 135 + i in RightEdit, so the right list has one entry more
    // at its top: text 136 is row 0 on the left but row 1 on the right. Rows must therefore go
    // through the Prefix or Postfix conversion of their own side.
    for (int i = 0; i < 10; ++i)
        LeftEdit->addItem(TranslateStr(136 + i));
    TrailLbl = Named(new QLabel(SettingsPage), "TrailLbl", 169);
    RightEdit = Named(new QComboBox(SettingsPage), "RightEdit", 135);
    for (int i = 0; i < 12; ++i)
        RightEdit->addItem(TranslateStr(135 + i));
    SimpleCombo = Named(new QComboBox(SettingsPage), "SimpleCombo", 2675);
    for (int i = 0; i < 4; ++i)
        SimpleCombo->addItem(TranslateStr(2675 + i));
    grid->addWidget(AbbrevLabel, 0, 0);
    grid->addWidget(LeadLbl, 0, 1);
    grid->addWidget(TrailLbl, 0, 2);
    grid->addWidget(AbbrevEdit, 1, 0);
    grid->addWidget(LeftEdit, 1, 1);
    grid->addWidget(RightEdit, 1, 2);
    grid->addWidget(SimpleCombo, 1, 3);
    grid->setColumnStretch(0, 1);
    page->addSpacing(5);
    page->addLayout(grid);

    RegExLbl = Named(new QLabel(Translator().TranslateStr(133), SettingsPage), "RegExLbl", 133);
    RegExMemo = Named(new QPlainTextEdit(SettingsPage), "RegExMemo");
    RegExMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tall enough for about three lines of the memo's own font.
    RegExMemo->setFixedHeight(RegExMemo->fontMetrics().height() * 3);
    RegExLbl->hide();
    RegExMemo->hide();
    page->addWidget(RegExLbl);
    page->addWidget(RegExMemo);

    CaseCheck = Named(new QCheckBox(SettingsPage), "CaseCheck", 156);
    RemCharCheck = Named(new QCheckBox(SettingsPage), "RemCharCheck", 96);
    AutoPasteCheck = Named(new QCheckBox(SettingsPage), "AutoPasteCheck", 86);
    page->addSpacing(4);
    page->addWidget(CaseCheck);
    page->addWidget(RemCharCheck);
    page->addWidget(AutoPasteCheck);

    AppsRow = Named(new QWidget(SettingsPage), "AppsRow");
    auto* apps = new QHBoxLayout(AppsRow);
    apps->setContentsMargins(0, 8, 0, 0);
    apps->setSpacing(2);
    AllowAppsCheck = Named(new QCheckBox(AppsRow), "AllowAppsCheck");
    AllowAppsLbl = Named(new QLabel(AppsRow), "AllowAppsLbl");
    AllowAppsMoreLbl = LinkLabel("AllowAppsMoreLbl", AppsRow);
    apps->addWidget(AllowAppsCheck);
    apps->addWidget(AllowAppsLbl);
    apps->addWidget(AllowAppsMoreLbl);
    apps->addStretch(1);
    page->addWidget(AppsRow);

    AccessRow = Named(new QWidget(SettingsPage), "AccessRow");
    auto* access = new QHBoxLayout(AccessRow);
    access->setContentsMargins(0, 2, 0, 0);
    access->setSpacing(2);
    AccessCheck = Named(new QCheckBox(AccessRow), "AccessCheck");
    AccessLbl = Named(new QLabel(AccessRow), "AccessLbl");
    AccessMoreLbl = LinkLabel("AccessMoreLbl", AccessRow);
    access->addWidget(AccessCheck);
    access->addWidget(AccessLbl);
    access->addWidget(AccessMoreLbl);
    access->addStretch(1);
    AccessRow->hide();
    page->addWidget(AccessRow);

    TimingRow = Named(new QWidget(SettingsPage), "TimingRow");
    auto* timing = new QHBoxLayout(TimingRow);
    timing->setContentsMargins(0, 2, 0, 0);
    timing->setSpacing(6);
    TimingCheck = Named(new QCheckBox(TimingRow), "TimingCheck");
    TimingLbl1 = Named(new QLabel(TimingRow), "TimingLbl1", 2510);
    TimingCombo = Named(new QComboBox(TimingRow), "TimingCombo", 2512);
    TimingCombo->addItems({TranslateStr(2512), TranslateStr(2513)});
    TimingLbl2 = Named(new QLabel(TimingRow), "TimingLbl2", 2511);
    timing->addWidget(TimingCheck);
    timing->addWidget(TimingLbl1);
    timing->addWidget(TimingCombo);
    timing->addWidget(TimingLbl2);
    timing->addStretch(1);
    TimingRow->hide();
    page->addWidget(TimingRow);

    // Stretch 1 gives this layout the spare height, which keeps the rows above it together at the
    // top.
    BottomArea = new QVBoxLayout;
    page->addLayout(BottomArea, 1);

    ATextPopup = Named(new QMenu(this), "ATextPopup");
    AddAtextItem = Named(ATextPopup->addAction(QString()), "AddAtextItem", 130);
    ATextPopup->addSeparator();
    DefItem = Named(ATextPopup->addAction(QString()), "DefItem", 132);
    ATextPopup->addSeparator();
    RegEx1 = Named(ATextPopup->addAction(QStringLiteral("RegEx")), "RegEx1", 133);
    RegExPopup = Named(new QMenu(this), "RegExPopup");
    Autotex1 = Named(RegExPopup->addAction(QString()), "Autotex1", 134);
    DelimPopup = Named(new QMenu(this), "DelimPopup");
    ConfigDelimItem = Named(DelimPopup->addAction(QString()), "ConfigDelimItem", 2636);
    EditCustomItem = Named(DelimPopup->addAction(QString()), "EditCustomItem", 2637);
    OptPopup = Named(new QMenu(this), "OptPopup");
    ChangeExecKey = Named(OptPopup->addAction(QString()), "ChangeExecKey", 2635);

    // Must come after the last control and menu entry is created, since it sets a text on nearly
    // every one of them through its pointer.
    ApplyTexts();

    // AllowAppsCheck is absent because its handlers write to the item at once instead of waiting
    // for SaveData.
    for (QWidget* w : std::initializer_list<QWidget*>{DescEdit, ShortEdit, AbbrevEdit, RegExMemo, LeftEdit, RightEdit,
                                                      SimpleCombo, CaseCheck, RemCharCheck, AutoPasteCheck,
                                                      TimingCheck, TimingCombo})
        TrackEdits(w);
    for (QWidget* w : std::initializer_list<QWidget*>{DescEdit, ShortEdit, AbbrevEdit, RegExMemo})
        WatchFocus(w, w);

    // The signals textEdited, activated and clicked come from the user's actions and not from
    // setText, setCurrentIndex or setCheckState, so loading an item does not run these handlers.
    connect(DescEdit, &QLineEdit::textEdited, this, [this] { DescEditChange(); });
    connect(LeftEdit, &QComboBox::activated, this, [this] { LeftEditChange(LeftEdit); });
    connect(RightEdit, &QComboBox::activated, this, [this] { LeftEditChange(RightEdit); });
    connect(SimpleCombo, &QComboBox::activated, this, [this] { SimpleComboChange(); });
    for (QCheckBox* box : {CaseCheck, RemCharCheck, AutoPasteCheck})
        connect(box, &QCheckBox::clicked, this, [this, box] { AutoPasteCheckClick(box); });
    connect(TimingCheck, &QCheckBox::clicked, this, [this] { TimingCheckClick(); });
    connect(TimingCombo, &QComboBox::activated, this, [this] { TimingComboChange(); });
    connect(AllowAppsCheck, &QCheckBox::clicked, this, [this] { AllowAppsCheckClick(); });
    AllowAppsLbl->installEventFilter(new TClickFilter(this, [this] { AllowAppsLblClick(); }));
    connect(AllowAppsMoreLbl, &QLabel::linkActivated, this, [this] { AllowAppsMoreLblClick(); });
    connect(AddAtextItem, &QAction::triggered, this, [this] { AddATextBtnClick(); });
    connect(DefItem, &QAction::triggered, this, [this] { DefItemClick(); });
    connect(RegEx1, &QAction::triggered, this, [this] { RegEx1Click(); });
    // Both entries run the same toggle: one sits in the menu of the autotext field, the other in
    // that of the expression field.
    connect(Autotex1, &QAction::triggered, this, [this] { RegEx1Click(); });
    connect(ConfigDelimItem, &QAction::triggered, this, [this] { ConfigDelimItemClick(); });
    connect(EditCustomItem, &QAction::triggered, this, [this] { EditCustomItemClick(); });
    connect(ChangeExecKey, &QAction::triggered, this, [this] { ChangeExecKeyClick(); });
    // Switches on the folder that is being edited. UpdateControls then hides this line, as the
    // folder is active.
    connect(EnDisBtn, &QPushButton::clicked, this, [this] {
        if (auto* f = curData ? curData->AsFolder() : nullptr) {
            f->SetActive(true);
            UpdateControls();
        }
    });

    // The custom policy replaces the built-in context menus of these controls with the popups
    // below.
    for (QWidget* w : std::initializer_list<QWidget*>{AbbrevEdit, RegExMemo, LeftEdit, RightEdit, SimpleCombo,
                                                      AutoPasteCheck})
        w->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(AbbrevEdit, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        ATextPopupPopup();
        ATextPopup->popup(AbbrevEdit->mapToGlobal(at));
    });
    connect(RegExMemo, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // This also prepares Autotex1, the entry of RegExPopup, so the call is needed although
        // another menu is opened.
        ATextPopupPopup();
        RegExPopup->popup(RegExMemo->mapToGlobal(at));
    });
    for (QComboBox* combo : {LeftEdit, RightEdit, SimpleCombo})
        connect(combo, &QWidget::customContextMenuRequested, this, [this, combo](const QPoint& at) {
            // Row 2 of the simple list gets the options menu. In the other cases the delimiter
            // menu opens, and just when RightEditContextPopup has found an entry to show in it.
            if (combo == SimpleCombo && combo->currentIndex() == 2) {
                ContextDelim = combo;
                OptPopupPopup();
                OptPopup->popup(combo->mapToGlobal(at));
            } else if (RightEditContextPopup(combo)) {
                DelimPopup->popup(combo->mapToGlobal(at));
            }
        });
    connect(AutoPasteCheck, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        OptPopupPopup();
        OptPopup->popup(AutoPasteCheck->mapToGlobal(at));
    });
}

// Reports focus changes of one widget under the name of another; here both are the same. The pair
// is kept so that the destructor can detach the filter.
void TTriggerFrame::WatchFocus(QWidget* watched, QWidget* reported)
{
    auto* filter = new TFocusFilter(this, reported);
    watched->installEventFilter(filter);
    fFocusFilters.append({watched, filter});
}

// The child controls are deleted later, by the QWidget base, and may still get focus events then.
// A filter left in place would follow its pointer into a frame that is already half destroyed, so
// the filters are detached first.
TTriggerFrame::~TTriggerFrame()
{
    for (const auto& [watched, filter] : std::as_const(fFocusFilters))
        if (watched)
            watched->removeEventFilter(filter);
}

// Sets the texts in the current language, for the constructor and for Translate. List entries are
// renamed in place, which keeps the rows and the selection. The star on AbbrevLabel is lost here,
// and Translate puts it back through MarkAutotextLabel.
void TTriggerFrame::ApplyTexts()
{
    // Kept apart from the label because LoadData may append an item's ID to the caption and needs
    // the bare text each time.
    fDescCaption = TranslateStr(40);
    DescLbl->setText(fDescCaption);
    BackBtn->setText(TranslateStr(179));
    DescEdit->setToolTip(TranslateStr(50));
    EndisLbl->setText(TranslateStr(2821));
    EnDisBtn->setText(TranslateStr(2822));
    ShortLbl->setText(TranslateStr(41));
    AbbrevLabel->setText(TranslateStr(42));
    AbbrevEdit->setToolTip(TranslateStr(52));
    LeadLbl->setText(TranslateStr(168));
    TrailLbl->setText(TranslateStr(169));
    for (int i = 0; i < LeftEdit->count(); ++i)
        LeftEdit->setItemText(i, TranslateStr(136 + i));
    for (int i = 0; i < RightEdit->count(); ++i)
        RightEdit->setItemText(i, TranslateStr(135 + i));
    for (int i = 0; i < SimpleCombo->count(); ++i)
        SimpleCombo->setItemText(i, TranslateStr(2675 + i));
    CaseCheck->setText(TranslateStr(156));
    RemCharCheck->setText(TranslateStr(96));
    AutoPasteCheck->setText(TranslateStr(86));
    AllowAppsMoreLbl->setText(MoreLink());
    AccessMoreLbl->setText(MoreLink());
    TimingLbl1->setText(TranslateStr(2510));
    TimingCombo->setItemText(0, TranslateStr(2512));
    TimingCombo->setItemText(1, TranslateStr(2513));
    TimingLbl2->setText(TranslateStr(2511));
    AddAtextItem->setText(TranslateStr(130));
    DefItem->setText(TranslateStr(132));
    Autotex1->setText(TranslateStr(134));
    ConfigDelimItem->setText(TranslateStr(2636));
    EditCustomItem->setText(TranslateStr(2637));
    ChangeExecKey->setText(TranslateStr(2635));
    if (fAppsHint116) {
        AllowAppsCheck->setToolTip(TranslateStr(116));
        AllowAppsLbl->setToolTip(TranslateStr(116));
    }
    // General hints, in place until UpdateDelimiterHint describes the chosen delimiters.
    LeftEdit->setToolTip(TranslateStr(148));
    RightEdit->setToolTip(TranslateStr(149));
}

// Gives null when nothing is loaded, when the frame does not accept the item, or when it is no
// TVdkData. Callers test for null before they use it, unless their own caller has done so.
TVdkData* TTriggerFrame::Item() const
{
    return curData && Accepts(curData) ? dynamic_cast<TVdkData*>(curData) : nullptr;
}

// The folder whose switches decide whether hotkeys and autotexts work: the parent or the item
// itself, depending on fUsesActivityOfParent. It is null when there is no such folder.
TCustomVdkFolder* TTriggerFrame::ActivitySource() const
{
    if (!curData)
        return nullptr;
    return fUsesActivityOfParent ? curData->ParentData() : curData->AsFolder();
}

// Without a folder to ask, autotexts count as active, so the fields stay usable. HotkeysActive
// follows the same rule.
bool TTriggerFrame::AutotextsActive() const
{
    const TCustomVdkFolder* f = ActivitySource();
    return !f || f->AutotextActive();
}

bool TTriggerFrame::HotkeysActive() const
{
    const TCustomVdkFolder* f = ActivitySource();
    return !f || f->HotkeysActive();
}

// Does not emit clicked, so the click handlers stay out of it. A grey box becomes a plain yes or
// no, which is why callers test IsGrey first where grey must survive.
void TTriggerFrame::SetBox(QCheckBox* box, bool value)
{
    box->setCheckState(value ? Qt::Checked : Qt::Unchecked);
}

bool TTriggerFrame::IsGrey(const QCheckBox* box)
{
    return box->checkState() == Qt::PartiallyChecked;
}

// Grey says that the items differ. The box stays tristate until ResetMultipleEdit or a resetting
// LoadData ends that, and RestoreBox relies on this to know that it must return to grey.
void TTriggerFrame::SetBoxGrey(QCheckBox* box)
{
    TSkipCheck skip(this);
    box->setTristate(true);
    box->setCheckState(Qt::PartiallyChecked);
}

void TTriggerFrame::MarkModeLabel(QLabel* label)
{
    label->setProperty(kMarked, true);
    // An earlier star is removed first, so marking twice still gives "Text *" and not "Text * *".
    label->setText(label->text().remove(QStringLiteral(" *")) + QStringLiteral(" *"));
    label->setStyleSheet(QStringLiteral("color: palette(highlight);"));
}

bool TTriggerFrame::LabelMarked(const QLabel* label) const
{
    return label->property(kMarked).toBool();
}

// Fetches the text again by the id in the label's vdkTag property instead of cutting the star off,
// which also brings it into the current language.
void TTriggerFrame::PlainLabel(QLabel* label)
{
    label->setProperty(kMarked, false);
    label->setText(TranslateStr(label->property("vdkTag").toInt()));
    label->setStyleSheet(QString());
}

// The star on the autotext label depends on whether the details are shown, so it is worked out
// again after the base class has stored the new value.
void TTriggerFrame::SetDetailsVisible(bool value)
{
    TEditorFrame::SetDetailsVisible(value);
    MarkAutotextLabel();
}

void TTriggerFrame::SetSameSimpleOptions(bool value)
{
    TEditorFrame::SetSameSimpleOptions(value);
    MarkAutotextLabel();
}

// The star stands for differing simple options and is used while the details are hidden. With the
// details shown the label is plain, and LeadLbl and TrailLbl can carry marks of their own.
void TTriggerFrame::MarkAutotextLabel()
{
    if (!fDetailsVisible && !fSameSimpleOpts) {
        AbbrevLabel->setText(TranslateStr(42) + QStringLiteral(" *"));
        AbbrevLabel->setStyleSheet(QStringLiteral("color: palette(highlight);"));
        AbbrevLabel->setProperty(kMarked, true);
    } else {
        PlainLabel(AbbrevLabel);
    }
}

// An item that is null or not accepted leaves the frame as it was. With ltRename just the caption
// and the description are refreshed, and the other controls keep what the user has entered.
void TTriggerFrame::LoadData(TCustomVdkData* Data, int LoadType, bool ResetMultipleEdit)
{
    if (!Data || !Accepts(Data))
        return;
    if (ResetMultipleEdit) {
        // Done before the values are loaded, so that the boxes start as plain two-state ones for
        // the new item.
        for (QCheckBox* box : {RemCharCheck, CaseCheck, AutoPasteCheck, AllowAppsCheck, TimingCheck, AccessCheck})
            box->setTristate(false);
        PlainLabel(LeadLbl);
        PlainLabel(TrailLbl);
        fSameSimpleOpts = true;
        MarkAutotextLabel();
    }
    {
        TSkipCheck skip(this);
        // Pending edits survive one case: a rename of the item that is already shown. Another
        // item, or a full reload of the same one, starts without edits.
        if (curData != Data || LoadType != vdkframe::ltRename)
            ClearEdits();
        // Must be set before LoadPanel and UpdateControls, which find the item through Item().
        curData = Data;
        try {
            QString caption = fDescCaption;
            if (fHidden && fIdInHiddenLabel)
                caption += QStringLiteral(" [%1]").arg(Data->ID());
            DescLbl->setText(caption);
            DescEdit->setText(Data->Description());
            if (LoadType != vdkframe::ltRename) {
                // UpdateControls comes last because it reads what the two loaders set, such as
                // RegExMode, the chosen rows and the boxes.
                LoadPanel();
                LoadOwn();
                UpdateControls();
            }
        } catch (const std::exception& e) {
            // A failure is logged and the frame is still shown, with whatever was loaded up to
            // that point.
            DebugLog().Add(QStringLiteral("Loading the editor frame failed: ") + QString::fromUtf8(e.what()), false, TLogger::Exceptions);
        }
    }
    show();
}

// Fills the shared controls from the item. Autotext and expression are both loaded whatever the
// mode, so that RegEx1Click can switch between them without asking the item again.
void TTriggerFrame::LoadPanel()
{
    TVdkData* d = Item();
    ShortEdit->SetHotkey(d->Hotkey());
    AbbrevEdit->setText(d->Autotext());
    RegExMemo->setPlainText(d->RegEx());
    // The list has two rows, so the type is held to 0 or 1: a stored 5 would select row 1.
    TimingCombo->setCurrentIndex(qBound(0, int(d->TimingType()), 1));
    SetBox(TimingCheck, d->TimingEnabled());
    SetBox(CaseCheck, d->CaseSensitive());
    // The box is the opposite of the item's value: checked means no automatic paste. SavePanel and
    // ResetMultipleEdit turn it round in the same way.
    SetBox(AutoPasteCheck, !d->AutoPaste());
    SetBox(RemCharCheck, d->RemoveExecChar());
    // The lists show a mode but not the characters behind it, so the characters are kept here
    // until SavePanel writes them.
    LChars = d->LeftChars();
    RChars = d->RightChars();
    RightEdit->setCurrentIndex(vdkpanel::PostfixIndexOfMode(d->RightAutoCharsMode()));
    // An item is in expression mode when its left mode says so; there is no separate flag in the
    // item.
    RegExMode = d->LeftAutoCharsMode() == vdkacm::RegEx;
    LeftEdit->setCurrentIndex(vdkpanel::PrefixIndexOfMode(d->LeftAutoCharsMode()));
}

// Shows at most one message. A hotkey the registry has refused comes first; otherwise the first
// other item with the same hotkey is named. No hotkey, no library or no registry means no message.
void TTriggerFrame::WarnOfHotkey(TVdkData* d)
{
    const TExShortcut code = d->Hotkey();
    auto* library = dynamic_cast<TVdkLibrary*>(d->Root());
    if (code == 0 || !library || !library->HotkeyRegistry())
        return;
    const QString name = vdk::HotkeyToText(code);
    if (library->HotkeyRegistry()->IsRefused(code)) {
        DialogService().ExMessage(TranslateStr(823), TranslateStr(4100).replace(QStringLiteral("%s"), name),
                                  vdkdlg::OK);
        return;
    }
    QList<TVdkData*> owners;
    library->FindHotkey(code, owners);
    // The item already carries the new hotkey at this point and may be among the owners found, but
    // it is no conflict with itself.
    owners.removeAll(d);
    if (owners.isEmpty())
        return;
    QString text = TranslateStr(4101);
    // Each line replaces the first %s still in the text: the hotkey takes the first place, the
    // other item's description the second. As the description goes in last, a %s inside it stays
    // plain text.
    text.replace(text.indexOf(QStringLiteral("%s")), 2, name);
    text.replace(text.indexOf(QStringLiteral("%s")), 2, owners.first()->Description());
    DialogService().ExMessage(TranslateStr(823), text, vdkdlg::OK);
}

// Writes the controls to the item. Of autotext and expression just the one of the current mode is
// written, and the item keeps its value for the other.
void TTriggerFrame::SaveData()
{
    TVdkData* d = Item();
    if (!d)
        return;
    try {
        d->SetDescription(DescEdit->text());
        const TExShortcut before = d->Hotkey();
        d->SetHotkey(ShortEdit->Hotkey());
        // Compares the item's own values before and after, so the warning comes when the hotkey
        // changes and not at each save.
        if (d->Hotkey() != before)
            WarnOfHotkey(d);
        // Checked before anything of the expression is written. SavePanel reads the flag too, so a
        // refused pattern changes neither the stored expression nor the left mode.
        fRegExRefused = RegExMode && RefuseBadRegEx();
        if (RegExMode) {
            if (!fRegExRefused)
                d->SetRegEx(RegExMemo->toPlainText());
        } else
            d->SetAutotext(AbbrevEdit->text());
        SaveOwn();
        SavePanel();
        // Sent after the last value is written, so that whoever reacts to it finds the item
        // complete.
        d->NoticeChanged();
    } catch (const std::exception& e) {
        DebugLog().Add(QStringLiteral("Saving the editor frame failed: ") + QString::fromUtf8(e.what()), false, TLogger::Exceptions);
    }
    ClearEdits();
}

// Compiles the pattern on trial and returns true when it must not be saved. The user then sees the
// message with the caret at the fault. An empty pattern passes without a trial.
bool TTriggerFrame::RefuseBadRegEx()
{
    const QString pattern = RegExMemo->toPlainText();
    if (pattern.isEmpty())
        return false;
    try {
        TRegEx probe(pattern);
        return false;
    } catch (const EVdkRegExError& e) {
        // The offset is kept inside the text, and the message counts from 1. For a pattern of 8
        // characters, offset 4 puts the caret at 4 and reports 5, while offset 12 is cut to 8 and
        // reports 9.
        const qsizetype at = qBound<qsizetype>(0, e.Offset(), pattern.size());
        QTextCursor caret = RegExMemo->textCursor();
        caret.setPosition(int(at));
        RegExMemo->setTextCursor(caret);
        DialogService().MessageBox(this,
                                   vdkctl::FormatText(TranslateStr(4200), {e.Message(), QString::number(at + 1)}),
                                   TranslateStr(823), vdkdlg::MB_OK | vdkdlg::MB_ICONWARNING);
        return true;
    }
}

// Writes the options. It uses the item without a test because SaveData has already made sure that
// there is one.
void TTriggerFrame::SavePanel()
{
    TVdkData* d = Item();
    // A grey box stands for items that differ: it changes none of them.
    if (!IsGrey(TimingCheck)) {
        // A list without a selection has index -1, which is stored as type 0.
        d->SetTimingType(TTimingType(qMax(0, TimingCombo->currentIndex())));
        d->SetTimingEnabled(TimingCheck->isChecked());
    }
    if (!IsGrey(CaseCheck))
        d->SetCaseSensitive(CaseCheck->isChecked());
    if (!IsGrey(RemCharCheck))
        d->SetRemoveExecChar(RemCharCheck->isChecked());
    if (!IsGrey(AutoPasteCheck))
        d->SetAutoPaste(!AutoPasteCheck->isChecked());
    // In expression mode the row of LeftEdit is ignored, since the left mode itself carries the
    // fact. After a refused pattern the old mode stays, so the item does not switch to a pattern
    // it never received.
    if (RegExMode) {
        if (!fRegExRefused)
            d->SetLeftAutoCharsMode(vdkacm::RegEx);
    } else if (LeftEdit->currentIndex() >= 0)
        d->SetLeftAutoCharsMode(TAutotextCharsMode(vdkpanel::PrefixModeOfIndex(LeftEdit->currentIndex())));
    // An index of -1 means that no row is chosen, and then the item's mode is left alone. The
    // right mode is saved in expression mode as well.
    if (RightEdit->currentIndex() >= 0)
        d->SetRightAutoCharsMode(TAutotextCharsMode(vdkpanel::PostfixModeOfIndex(RightEdit->currentIndex())));
    d->SetLeftChars(LChars);
    d->SetRightChars(RChars);
}

// The values that no control holds. Their order is read back by position in RestoreEditState, so
// both must change together.
QVariant TTriggerFrame::SaveEditState() const
{
    return QVariantList{LChars, RChars, RegExMode};
}

void TTriggerFrame::RestoreEditState(const QVariant& state)
{
    const QVariantList list = state.toList();
    // A state that does not have exactly three entries, such as an empty one, is ignored and the
    // current values stay.
    if (list.size() != 3)
        return;
    LChars = list[0].toString();
    RChars = list[1].toString();
    RegExMode = list[2].toBool();
}

void TTriggerFrame::DescEditChange()
{
    // The tree shows the description as it is typed.
    if (!SkipCheck && curData)
        curData->SetDescription(DescEdit->text());
}

// Brings visibility, enabling and hints into line with the item, the mode and the detail level. It
// can be called again at any time after a load and does nothing without an item.
void TTriggerFrame::UpdateControls()
{
    TVdkData* d = Item();
    if (!d)
        return;
    // Held for the whole method: SimpleComboChange is called further down and must see that this
    // is not the user's choice.
    TSkipCheck skip(this);
    try {
        UpdateDelimiterHint(LeftEdit);
        UpdateDelimiterHint(RightEdit);
        DoEnabled = d->CheckCanChange(false, false);
        const bool autoAct = AutotextsActive();
        const bool hkAct = HotkeysActive();
        DescEdit->setEnabled(DoEnabled);

        // Showing and enabling follow different rules. With hotkeys switched off, the field
        // vanishes in the simple view, but in the detailed view it stays as a disabled field whose
        // hint gives the reason. The autotext fields below work alike.
        const bool shortVisible = !RegExMode && (hkAct || fDetailsVisible);
        ShortLbl->setVisible(shortVisible);
        ShortEdit->setVisible(shortVisible);
        ShortLbl->setEnabled(DoEnabled && hkAct);
        ShortEdit->setEnabled(DoEnabled && hkAct);

        const bool autoVisible = !RegExMode && (autoAct || fDetailsVisible);
        AbbrevLabel->setVisible(autoVisible);
        AbbrevEdit->setVisible(autoVisible);
        AbbrevLabel->setEnabled(DoEnabled && autoAct);
        AbbrevEdit->setEnabled(DoEnabled && autoAct);

        // The expression field also needs fHidden or fDoRegEx. Without both it stays hidden even
        // in expression mode.
        const bool regexVisible = RegExMode && (autoAct || fDetailsVisible) && (fHidden || fDoRegEx);
        RegExLbl->setVisible(regexVisible);
        RegExMemo->setVisible(regexVisible);
        RegExMemo->setEnabled(DoEnabled && autoAct);

        // Covers autotext and expression alike and decides about AutoPasteCheck. The delimiters,
        // CaseCheck and RemCharCheck need autotext mode as well.
        fExpertShown = (autoVisible || regexVisible) && fDetailsVisible;
        const bool boundaries = fExpertShown && !RegExMode;
        for (QWidget* w : std::initializer_list<QWidget*>{LeadLbl, LeftEdit, TrailLbl, RightEdit}) {
            w->setVisible(boundaries);
            w->setEnabled(DoEnabled && autoAct);
        }

        SimpleCombo->setVisible(!fDetailsVisible && autoVisible && !RegExMode && autoAct);
        SimpleCombo->setEnabled(DoEnabled && autoAct);
        // Asks for the explicit hidden state set just above. isVisible would also be false while
        // the page as a whole is not on screen.
        if (LeftEdit->isHidden()) {
            // Finds the simple row that matches the settings in the detailed controls, which hold
            // their values even while hidden.
            const int index = vdkdata::GetSimpleAutotextMode(vdkpanel::PrefixModeOfIndex(LeftEdit->currentIndex()),
                                                            RightEdit->currentIndex(), !AutoPasteCheck->isChecked(),
                                                            RemCharCheck->isChecked(), CaseCheck->isChecked());
            SimpleCombo->setCurrentIndex(index);
            // Row 3 has no fixed settings to apply and just gets its hint. For another row
            // SimpleComboChange writes that row's settings to the hidden controls. It returns at
            // once if the list is disabled, so setEnabled has to come first.
            if (index == 3)
                SimpleCombo->setToolTip(TranslateStr(2680 + index));
            else
                SimpleComboChange();
        }

        CaseCheck->setVisible(boundaries);
        RemCharCheck->setVisible(boundaries);
        CaseCheck->setEnabled(DoEnabled && autoAct);
        AutoPasteCheck->setVisible(fExpertShown);
        AutoPasteCheck->setEnabled(DoEnabled && autoAct);
        UpdateRemCharEnabled();

        const bool appsEnabled = DoEnabled && (autoAct || hkAct);
        AllowAppsCheck->setEnabled(appsEnabled);
        AllowAppsLbl->setEnabled(appsEnabled);
        AllowAppsMoreLbl->setEnabled(appsEnabled);

        AccessRow->setVisible(fShowAccess);
        AccessCheck->setEnabled(DoEnabled);
        AccessLbl->setEnabled(DoEnabled);
        AccessMoreLbl->setEnabled(DoEnabled);

        TimingRow->setVisible(fDetailsVisible && fHidden);
        UpdateTimingEnabled();

        const TCustomVdkFolder* f = curData->AsFolder();
        // The offer to switch on is for the simple view and for an item that is itself an inactive
        // folder.
        EnableLine->setVisible(fHasEnableLine && !fDetailsVisible && f && !f->Active());

        LayoutOwn();
        AlignOptionLabels();
        // Last on purpose: it replaces the hints of disabled controls and so needs their final
        // state.
        UpdateInactiveHints();
    } catch (const std::exception& e) {
        DebugLog().Add(QStringLiteral("Laying out the editor frame failed: ") + QString::fromUtf8(e.what()), false, TLogger::Exceptions);
    }
}

// Depends on the chosen right delimiter, so it must run again after each change to RightEdit.
void TTriggerFrame::UpdateRemCharEnabled()
{
    RemCharCheck->setEnabled(DoEnabled && AutotextsActive()
                             && vdkpanel::RemCharPossible(vdkpanel::PostfixModeOfIndex(RightEdit->currentIndex())));
}

void TTriggerFrame::UpdateTimingEnabled()
{
    const bool enabled = DoEnabled && AutotextsActive();
    for (QWidget* w : std::initializer_list<QWidget*>{TimingCheck, TimingLbl1, TimingCombo, TimingLbl2})
        w->setEnabled(enabled);
}

// Describes the characters or the mode now in force for one side. Without Services a minimum
// length of 3 is used.
void TTriggerFrame::UpdateDelimiterHint(QComboBox* combo)
{
    const bool prefix = combo == LeftEdit;
    const QString text = vdkpanel::DelimiterHintText(prefix, combo->currentIndex(), prefix ? LChars : RChars,
                                                     Services ? Services->MinRefineLength() : 3);
    combo->setToolTip(text);
}

void TTriggerFrame::UpdateInactiveHints()
{
    const bool autoAct = AutotextsActive();
    const bool hkAct = HotkeysActive();
    // The hints are empty while the feature is active. A control that is disabled just because the
    // item cannot be changed therefore gets no reason shown.
    AutotextHint = autoAct ? QString() : TranslateStr(963);
    HotkeyHint = hkAct ? QString() : TranslateStr(964);
    AppsHint = autoAct || hkAct ? QString() : TranslateStr(966);
    // Qt shows the tooltips of disabled controls: they carry why they are off.
    for (QWidget* w : std::initializer_list<QWidget*>{ShortLbl, ShortEdit, AbbrevLabel, AbbrevEdit, LeadLbl,
                                                      TrailLbl, RemCharCheck, AutoPasteCheck})
        w->setToolTip(HintAt(w));
    // Enabled lists are skipped so that they keep the text from UpdateDelimiterHint.
    for (QComboBox* combo : {LeftEdit, RightEdit})
        if (!combo->isEnabled())
            combo->setToolTip(HintAt(combo));
    if (!AllowAppsCheck->isEnabled()) {
        AllowAppsCheck->setToolTip(HintAt(AllowAppsCheck));
        AllowAppsLbl->setToolTip(HintAt(AllowAppsLbl));
    }
}

QString TTriggerFrame::HintAt(const QWidget* w) const
{
    if (w == ShortLbl || w == ShortEdit)
        return w->isEnabled() ? QString() : HotkeyHint;
    // Needs no test of the enabled state, because AutotextHint is already empty while autotexts
    // are active.
    if (w == AbbrevLabel || w == AbbrevEdit)
        return AutotextHint;
    if (w == LeftEdit || w == RightEdit || w == LeadLbl || w == TrailLbl)
        return w->isEnabled() ? w->toolTip() : AutotextHint;
    if (w == RemCharCheck || w == AutoPasteCheck)
        return w->isEnabled() ? QString() : AutotextHint;
    if (w == AllowAppsCheck || w == AllowAppsLbl)
        return w->isEnabled() ? (fAppsHint116 ? TranslateStr(116) : QString()) : AppsHint;
    return {};
}

void TTriggerFrame::AlignOptionLabels()
{
    UpdateAllowAppsLabel();
}

// Writes the program summary, shortened to the room there is, and sets the box and the link from
// the item.
void TTriggerFrame::UpdateAllowAppsLabel()
{
    TVdkData* d = Item();
    if (!d)
        return;
    TSkipCheck skip(this);
    const QFontMetrics fm = AllowAppsLbl->fontMetrics();
    // Room for the link beside the label: the word in its brackets plus 2 pixels.
    const int more = fm.horizontalAdvance(QStringLiteral("(") + TranslateStr(80) + QStringLiteral(")")) + 2;
    const auto fits = [this, fm, more](const QString& text) {
        // With a page 400 wide, the label at 30 and 50 for the link, 400 - 30 - 50 - 6 leaves 314
        // pixels, so a text of 314 fits and one of 315 does not. Before the page is laid out or
        // shown these widths mean nothing, and each text counts as fitting.
        const int available = SettingsPage->width() - AllowAppsLbl->x() - more - 6;
        return available <= 0 || !isVisible() || fm.horizontalAdvance(text) <= available;
    };
    const bool lists = !d->AllowedApps().isEmpty() || !d->DeclinedApps().isEmpty();
    AllowAppsLbl->setText(vdkpanel::AppsLabelText(d->AppsEnabled(), d->HasOnlyTitleAppRestrictions(),
                                                  d->AllowedApps(), d->DeclinedApps(), fits));
    AllowAppsMoreLbl->setVisible(fDetailsVisible && d->AppsEnabled() && lists);
    // Restrictions that are switched on with both lists empty show as unchecked. A grey box is
    // left grey, as it speaks for more than this item.
    if (!IsGrey(AllowAppsCheck))
        SetBox(AllowAppsCheck, d->AppsEnabled() && lists);
    UpdateOwnLabels();
}

// Undoes the click on a box whose dialog was cancelled or whose change was refused. A tristate box
// was grey before; for another box the earlier visibility of its link stands for the checked
// state.
void TTriggerFrame::RestoreBox(QCheckBox* box, bool linkVisible)
{
    TSkipCheck skip(this);
    if (box->isTristate())
        box->setCheckState(Qt::PartiallyChecked);
    else
        SetBox(box, linkVisible);
}

// Ends the editing of several items. Boxes that are still grey take the value of the loaded item,
// while boxes the user has already set keep their state.
void TTriggerFrame::ResetMultipleEdit()
{
    TVdkData* d = Item();
    TSkipCheck skip(this);
    if (d) {
        const QList<QPair<QCheckBox*, bool>> values = {{CaseCheck, d->CaseSensitive()},
                                                       {RemCharCheck, d->RemoveExecChar()},
                                                       {AutoPasteCheck, !d->AutoPaste()},
                                                       {AllowAppsCheck, d->AppsEnabled()},
                                                       {TimingCheck, d->TimingEnabled()}};
        for (const auto& [box, value] : values)
            if (IsGrey(box))
                SetBox(box, value);
        ResetOwnBoxes();
    }
    // Must follow the loop above: without tristate a box no longer reports grey, and IsGrey would
    // miss it.
    for (QCheckBox* box : {RemCharCheck, CaseCheck, AutoPasteCheck, AllowAppsCheck, TimingCheck, AccessCheck})
        box->setTristate(false);
    PlainLabel(LeadLbl);
    PlainLabel(TrailLbl);
    SetSameSimpleOptions(true);
}

// Takes back a refused change: row, characters and hint return to what the item holds.
void TTriggerFrame::RestorePrefix()
{
    TVdkData* d = Item();
    if (!d)
        return;
    TSkipCheck skip(this);
    LeftEdit->setCurrentIndex(vdkpanel::PrefixIndexOfMode(d->LeftAutoCharsMode()));
    LChars = d->LeftChars();
    UpdateDelimiterHint(LeftEdit);
}

void TTriggerFrame::RestorePostfix()
{
    TVdkData* d = Item();
    if (!d)
        return;
    TSkipCheck skip(this);
    RightEdit->setCurrentIndex(vdkpanel::PostfixIndexOfMode(d->RightAutoCharsMode()));
    RChars = d->RightChars();
    UpdateDelimiterHint(RightEdit);
    // The right delimiter decides whether RemCharCheck is possible, so that box follows the
    // restored row.
    UpdateRemCharEnabled();
}

// Works from the item's stored values and not from the controls, which may already carry the
// refused choice.
void TTriggerFrame::RestoreSimpleCombo()
{
    TVdkData* d = Item();
    if (!d)
        return;
    TSkipCheck skip(this);
    SimpleCombo->setCurrentIndex(vdkdata::GetSimpleAutotextMode(d->LeftAutoCharsMode(), d->RightAutoCharsMode(),
                                                                d->AutoPaste(), d->RemoveExecChar(),
                                                                d->CaseSensitive()));
}

// Serves both delimiter lists. The custom row first asks for the characters, then Events is told,
// and a refusal brings back the item's values for that side.
void TTriggerFrame::LeftEditChange(QComboBox* combo)
{
    const bool prefix = combo == LeftEdit;
    const int chosen = prefix ? vdkpanel::PrefixModeOfIndex(combo->currentIndex())
                              : vdkpanel::PostfixModeOfIndex(combo->currentIndex());
    // A reference to the member, so the dialog's result is stored in LChars or RChars directly.
    QString& set = prefix ? LChars : RChars;
    if (chosen == vdkacm::Custom) {
        set = EditPrefixChars(TranslateStr(181), TranslateStr(183), set);
        // Detection works on a copy, so the stored set stays exactly as the dialog returned it.
        // Characters that match a known mode move the list to that row, yet chosen remains Custom
        // and Events still receives the characters.
        QString detected = set;
        const int mode = vdkdata::DetectCharsMode(detected, prefix);
        // Ends with this block, so the test of SkipCheck below sees the caller's state and not
        // this one.
        TSkipCheck skip(this);
        combo->setCurrentIndex(prefix ? vdkpanel::PrefixIndexOfMode(mode) : vdkpanel::PostfixIndexOfMode(mode));
    }
    UpdateRemCharEnabled();
    UpdateDelimiterHint(combo);
    if (SkipCheck)
        return;
    // Without Events nobody can object and the change stands.
    bool canReset = true;
    if (Events) {
        canReset = chosen == vdkacm::Custom
                       ? Events->CustomCharsChange(this, combo, ControlIdOf(combo), set)
                       : Events->ComboBoxChange(this, combo, ControlIdOf(combo));
    }
    if (canReset)
        PlainLabel(prefix ? LeadLbl : TrailLbl);
    else if (prefix)
        RestorePrefix();
    else
        RestorePostfix();
}

// Turns a simple row into settings of the detailed controls, which are what SavePanel saves; the
// row itself is not stored. It runs for the user's choice and from UpdateControls.
void TTriggerFrame::SimpleComboChange()
{
    if (!SimpleCombo->isEnabled())
        return;
    // False for the user's choice, true when called from UpdateControls. It decides whether Events
    // hears of the change.
    const bool was = SkipCheck;
    SkipCheck = true;
    const int index = SimpleCombo->currentIndex();
    vdkpanel::TSimpleChoice choice;
    // Rows with fixed settings fill choice. Both delimiters and the paste option come from it,
    // while case sensitivity and character removal are switched off.
    if (vdkpanel::SimpleChoice(index, choice)) {
        LeftEdit->setCurrentIndex(vdkpanel::PrefixIndexOfMode(choice.Left));
        RightEdit->setCurrentIndex(vdkpanel::PostfixIndexOfMode(choice.Right));
        SetBox(AutoPasteCheck, !choice.AutoPaste);
        SetBox(CaseCheck, false);
        SetBox(RemCharCheck, false);
    } else if (index == 3 && !was) {
        // Events may show the detailed options during this call, so fDetailsVisible has to be read
        // afterwards.
        if (Events)
            Events->ExtendedChange(this);
        if (!fDetailsVisible) {
            // The user stays with the simple options: the entry goes back to the item's.
            SkipCheck = was;
            RestoreSimpleCombo();
            return;
        }
    }
    UpdateDelimiterHint(LeftEdit);
    UpdateDelimiterHint(RightEdit);
    // Row 2 shows text 2682; a list without a selection falls back to 2680.
    SimpleCombo->setToolTip(TranslateStr(2680 + qMax(0, index)));
    UpdateRemCharEnabled();
    SkipCheck = was;
    // Row 3 changes no settings, so there is nothing to offer to Events.
    if (was || index == 3)
        return;
    const bool canReset = Events ? Events->ComboBoxChange(this, SimpleCombo, TControlId::SimpleCombo) : true;
    if (canReset)
        SetSameSimpleOptions(true);
    else
        RestoreSimpleCombo();
}

// Shared by CaseCheck, RemCharCheck and AutoPasteCheck, which Events tells apart by the control
// id. The answer is not used, so the box keeps its new state.
void TTriggerFrame::AutoPasteCheckClick(QCheckBox* box)
{
    if (SkipCheck)
        return;
    TSkipCheck skip(this);
    if (Events)
        Events->CheckBoxChange(this, box, ControlIdOf(box));
}

void TTriggerFrame::TimingCheckClick()
{
    if (SkipCheck)
        return;
    TSkipCheck skip(this);
    if (Events)
        Events->TimingChanged(this, TimingCheck, vdkdata::DataSettings().GlobalTimingInterval(),
                              TTimingType(qMax(0, TimingCombo->currentIndex())));
}

void TTriggerFrame::TimingComboChange()
{
    if (SkipCheck)
        return;
    {
        TSkipCheck skip(this);
        // Choosing a type switches timing on, which also ends a grey state; otherwise SavePanel
        // would skip the chosen type.
        SetBox(TimingCheck, true);
    }
    // Called after the block has ended, because TimingCheckClick returns at once while SkipCheck
    // is set.
    TimingCheckClick();
}

// Checking the box opens the program lists, and the restriction starts when they are confirmed.
// Unchecking switches it off at once but leaves both lists in the item for later use.
void TTriggerFrame::AllowAppsCheckClick()
{
    TVdkData* d = Item();
    if (SkipCheck || !d)
        return;
    if (AllowAppsCheck->checkState() == Qt::Checked) {
        AllowAppsMoreLblClick();
        return;
    }
    if (AllowAppsCheck->checkState() == Qt::PartiallyChecked)
        return;
    bool canReset = true;
    {
        TSkipCheck skip(this);
        if (Events)
            canReset = Events->AppsChange(this, AllowAppsCheck, d->AllowedApps(), d->DeclinedApps());
    }
    if (canReset)
        d->SetAppsEnabled(false);
    // Sets the box from the item again, so after a refusal the check mark returns.
    AlignOptionLabels();
}

void TTriggerFrame::AllowAppsLblClick()
{
    if (AllowAppsCheck->isEnabled())
        AllowAppsCheck->click();
}

void TTriggerFrame::AllowAppsMoreLblClick()
{
    // After a cancelled dialog RestoreBox has already put the box right, and the label has not
    // changed.
    if (ShowAppListDialog())
        AlignOptionLabels();
}

// Edits copies of both lists and returns whether the dialog was confirmed. That is true even if
// Events then refuses the change and the item keeps its lists.
bool TTriggerFrame::ShowAppListDialog()
{
    TVdkData* d = Item();
    if (!d)
        return false;
    QString allowed = d->AllowedApps();
    QString declined = d->DeclinedApps();
    // Read before the dialog opens, as RestoreBox needs the state from before the click.
    const bool linkVisible = !AllowAppsMoreLbl->isHidden();
    if (!Services || !Services->EditAppLists(allowed, declined)) {
        RestoreBox(AllowAppsCheck, linkVisible);
        return false;
    }
    bool canReset = true;
    {
        TSkipCheck skip(this);
        // Null in place of the box tells this change of the lists from the unchecking in
        // AllowAppsCheckClick.
        if (Events)
            canReset = Events->AppsChange(this, nullptr, allowed, declined);
    }
    if (canReset) {
        d->SetAllowedApps(allowed);
        d->SetDeclinedApps(declined);
        d->SetAppsEnabled(true);
    } else {
        RestoreBox(AllowAppsCheck, linkVisible);
    }
    return true;
}

void TTriggerFrame::ATextPopupPopup()
{
    // Saving first lets StandardSettings below judge what the controls show now and not an older
    // state of the item.
    SaveData();
    TVdkData* d = Item();
    const bool canAdd = DoEnabled && !AbbrevEdit->text().isEmpty();
    AddAtextItem->setVisible(fAddAutotextDisabledNotHidden || canAdd);
    AddAtextItem->setEnabled(canAdd);
    DefItem->setVisible(fDetailsVisible);
    DefItem->setEnabled(DoEnabled && d && !d->StandardSettings());
    RegEx1->setVisible(fDetailsVisible && (fHidden || fDoRegEx));
    RegEx1->setEnabled(DoEnabled);
    // For a menu entry isVisible is the value just set, whether or not its menu is open.
    Autotex1->setVisible(RegEx1->isVisible());
    Autotex1->setEnabled(DoEnabled);
}

// Appends a further autotext after a bar and selects it for overtyping. From "btw" comes "btw|"
// plus the sample text, selected from position 4. A bar already at the end is not doubled, and an
// empty field gets none.
void TTriggerFrame::AddATextBtnClick()
{
    QString text = AbbrevEdit->text();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('|')))
        text += QLatin1Char('|');
    const int start = int(text.size());
    text += TranslateStr(883);
    AbbrevEdit->setText(text);
    // setText does not count as typing, so the edit is recorded by hand.
    MarkEdited(AbbrevEdit);
    if (AbbrevEdit->isVisible())
        AbbrevEdit->setFocus();
    AbbrevEdit->setSelection(start, int(text.size()) - start);
}

// Puts the standard delimiters into the controls; the item receives them at the next save. The
// three boxes are reset just when fFullRevert is set.
void TTriggerFrame::DefItemClick()
{
    {
        TSkipCheck skip(this);
        LeftEdit->setCurrentIndex(vdkpanel::PrefixIndexOfMode(vdkacm::Standard));
        RightEdit->setCurrentIndex(vdkpanel::PostfixIndexOfMode(vdkacm::Standard));
        LChars = vdkdata::DataSettings().StandardLeftChars();
        RChars = vdkdata::DataSettings().StandardRightChars();
        if (fFullRevert) {
            SetBox(CaseCheck, false);
            SetBox(RemCharCheck, false);
            // Unchecked here means that automatic paste is on, because the box is the opposite of
            // the setting.
            SetBox(AutoPasteCheck, false);
        }
        UpdateRemCharEnabled();
        UpdateDelimiterHint(LeftEdit);
        UpdateDelimiterHint(RightEdit);
    }
    // Changes made by the program emit none of the user's signals, so each changed control is
    // marked by hand.
    MarkEdited(LeftEdit);
    MarkEdited(RightEdit);
    if (fFullRevert)
        for (QWidget* w : std::initializer_list<QWidget*>{CaseCheck, RemCharCheck, AutoPasteCheck})
            MarkEdited(w);
}

// Switches the mode without converting text: each field keeps its own content. The item learns of
// it in SaveData, and marking the field now in use makes the switch count as an edit.
void TTriggerFrame::RegEx1Click()
{
    RegExMode = !RegExMode;
    MarkEdited(RegExMode ? static_cast<QWidget*>(RegExMemo) : AbbrevEdit);
    UpdateControls();
}

// Prepares the delimiter menu for one list and returns whether an entry is left to show. The list
// is remembered in ContextDelim because the menu handlers are not told where the menu was opened.
bool TTriggerFrame::RightEditContextPopup(QComboBox* combo)
{
    ContextDelim = combo;
    int mode = 0;
    if (combo == LeftEdit)
        mode = vdkpanel::PrefixModeOfIndex(combo->currentIndex());
    else if (combo == RightEdit)
        mode = vdkpanel::PostfixModeOfIndex(combo->currentIndex());
    else
        mode = combo->currentIndex() == 1 ? vdkacm::Standard : 0;
    ConfigDelimItem->setVisible((mode == vdkacm::Standard || mode == vdkacm::Refine) && fCanConfig);
    EditCustomItem->setVisible(mode == vdkacm::Custom);
    // May hide ConfigDelimItem again, so it has to run before the result is worked out.
    OptPopupPopup();
    return ConfigDelimItem->isVisible() || EditCustomItem->isVisible();
}

void TTriggerFrame::OptPopupPopup()
{
    ChangeExecKey->setVisible(fCanConfig);
    if (!fCanConfig)
        ConfigDelimItem->setVisible(false);
}

void TTriggerFrame::ConfigDelimItemClick()
{
    if (!ContextDelim || !Services)
        return;
    int mode = 0;
    if (ContextDelim == LeftEdit)
        mode = vdkpanel::PrefixModeOfIndex(LeftEdit->currentIndex());
    else if (ContextDelim == RightEdit)
        mode = vdkpanel::PostfixModeOfIndex(RightEdit->currentIndex());
    else
        mode = ContextDelim->currentIndex() == 1 ? vdkacm::Standard : 0;
    if (mode == vdkacm::Standard)
        Services->OpenSettings(ContextDelim == LeftEdit ? 0 : 1, -1);
    else if (mode == vdkacm::Refine)
        Services->OpenSettings(2, -1);
}

// The entry is offered while the custom row is selected, so LeftEditChange takes its custom branch
// and opens the character dialog again.
void TTriggerFrame::EditCustomItemClick()
{
    if (ContextDelim == LeftEdit || ContextDelim == RightEdit)
        LeftEditChange(ContextDelim);
}

void TTriggerFrame::ChangeExecKeyClick()
{
    if (Services)
        Services->OpenSettings(4, -1);
}

// Takes a hotkey from outside while the hotkey field has the focus; otherwise it is ignored, so
// that it cannot change the item unnoticed.
void TTriggerFrame::DoHotkey(TExShortcut H)
{
    if (ShortEdit->hasFocus()) {
        ShortEdit->SetHotkey(H);
        MarkEdited(ShortEdit);
    }
}

// Changes the language of a frame in use. The texts come first, then the selections, and the marks
// and hints that depend on both come last.
void TTriggerFrame::Translate()
{
    ApplyTexts();
    TranslateOwn();
    if (TVdkData* d = Item()) {
        TSkipCheck skip(this);
        // RegExMode goes before the stored mode, as a switch made in the menu may not be saved
        // yet.
        LeftEdit->setCurrentIndex(vdkpanel::PrefixIndexOfMode(RegExMode ? vdkacm::RegEx : d->LeftAutoCharsMode()));
        RightEdit->setCurrentIndex(vdkpanel::PostfixIndexOfMode(d->RightAutoCharsMode()));
        TimingCombo->setCurrentIndex(qBound(0, int(d->TimingType()), 1));
        if (!SimpleCombo->isHidden())
            SimpleCombo->setCurrentIndex(vdkdata::GetSimpleAutotextMode(
                vdkpanel::PrefixModeOfIndex(LeftEdit->currentIndex()), RightEdit->currentIndex(),
                !AutoPasteCheck->isChecked(), RemCharCheck->isChecked(), CaseCheck->isChecked()));
    }
    // ApplyTexts has written the plain caption over the star, so the label is worked out again.
    MarkAutotextLabel();
    // Builds the hints and the program summary again in the new language.
    UpdateControls();
}
