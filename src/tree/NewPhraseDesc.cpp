/*
 * Builds the dialog once in the constructor and then steers it through a few flags:
 * AutotextActive, HotkeysActive, DetailsVisible, RegExAllowed and RegExMode. Arrange turns those
 * flags into visible rows, so code that changes one of them has to call Arrange before the window
 * matches. The boundary lists and option boxes hold the real trigger settings, and the simple
 * confirmation list is a shorthand that is worked out from them and written back into them. The
 * handlers change a flag or a control and then refresh the hints, labels or layout that depend on
 * it. fSkipCheck marks updates made by code, so that they are not taken for a choice of the user.
 */
#include "tree/NewPhraseDesc.h"

#include "controls/DialogLayout.h"
#include "controls/DialogRules.h"
#include "controls/ExHotkeyEdit.h"
#include "controls/VdkDialogs.h"
#include "core/TextHelpers.h"
#include "core/Translator.h"
#include "data/DataTypes.h"
#include "data/TriggerRules.h"
#include "data/TriggerPanelRules.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

QString Text(int number) { return Translator().TranslateStr(number); }

// The translated word is escaped because the label shows rich text, and a "<" or "&" in a
// translation would otherwise be read as markup. The target "more" leads nowhere; clicking it just
// raises linkActivated, which opens the application lists.
QString MoreLink()
{
    return QStringLiteral("(<a href=\"more\" style=\"color:#0000ff\">%1</a>)").arg(Text(80).toHtmlEscaped());
}

} // namespace

TNewPhraseDesc::TNewPhraseDesc(QWidget* parent) : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("NewPhraseDesc"));
    setProperty("vdkTag", 750);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // A tag of 0 sets no vdkTag property. The two application labels are made that way because
    // UpdateAppsLabel writes their text at run time.
    auto label = [this](QWidget* parent, const char* name, int tag, bool bold) {
        auto* l = new QLabel(parent);
        l->setObjectName(QLatin1String(name));
        if (tag)
            l->setProperty("vdkTag", tag);
        if (bold) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        }
        return l;
    };
    auto check = [](QWidget* parent, const char* name, int tag) {
        auto* c = new QCheckBox(parent);
        c->setObjectName(QLatin1String(name));
        if (tag)
            c->setProperty("vdkTag", tag);
        return c;
    };
    // The entries are consecutive translation numbers: first 136 with count 10 gives 136 to 145.
    // An entry's position is therefore its meaning, and the lists must not be sorted or have
    // entries left out.
    auto combo = [](QWidget* parent, const char* name, int first, int count) {
        auto* c = new QComboBox(parent);
        c->setObjectName(QLatin1String(name));
        for (int i = 0; i < count; ++i)
            c->addItem(Text(first + i));
        return c;
    };
    DescLbl = label(this, "DescLbl", 751, true);
    DescEdit = new QLineEdit(this);
    DescEdit->setObjectName(QStringLiteral("DescEdit"));
    DescLbl->setBuddy(DescEdit);
    ShortLbl = label(this, "ShortLbl", 752, true);
    ShortEdit = new TExHotkeyEdit(this);
    ShortEdit->setObjectName(QStringLiteral("ShortEdit"));
    ShortLbl->setBuddy(ShortEdit);
    fShortRow = vdkctl::RowOf(this, {ShortLbl, ShortEdit});

    // The abbreviations between the prefix and the postfix list, each list
    // under its label; the confirmation list takes their place in simple mode.
    fAbbrevRow = new QWidget(this);
    fAbbrevRow->setObjectName(QStringLiteral("AbbrevRow"));
    AbbrevLabel = label(fAbbrevRow, "AbbrevLabel", 42, false);
    AbbrevEdit = new QLineEdit(fAbbrevRow);
    AbbrevEdit->setObjectName(QStringLiteral("AbbrevEdit"));
    AbbrevEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    AbbrevLabel->setBuddy(AbbrevEdit);
    LeadLbl = label(fAbbrevRow, "LeadLbl", 168, false);
    // The two boundary lists share their strings. The prefix list takes 136 to 145 and the postfix
    // list 135 to 146, so the same wording sits one position later in the postfix list.
    LeftEdit = combo(fAbbrevRow, "LeftEdit", 136, 10);
    TrailLbl = label(fAbbrevRow, "TrailLbl", 169, false);
    RightEdit = combo(fAbbrevRow, "RightEdit", 135, 12);
    SimpleCombo = combo(fAbbrevRow, "SimpleCombo", 2675, 4);
    auto* grid = new QGridLayout(fAbbrevRow);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(2);
    grid->addWidget(LeadLbl, 0, 0);
    grid->addWidget(AbbrevLabel, 0, 1);
    grid->addWidget(TrailLbl, 0, 2);
    grid->addWidget(LeftEdit, 1, 0);
    grid->addWidget(AbbrevEdit, 1, 1);
    grid->addWidget(RightEdit, 1, 2);
    grid->addWidget(SimpleCombo, 1, 3);
    grid->setColumnStretch(1, 1);

    fRegExRow = new QWidget(this);
    fRegExRow->setObjectName(QStringLiteral("RegExRow"));
    RegExLbl = label(fRegExRow, "RegExLbl", 133, false);
    RegExMemo = new QPlainTextEdit(fRegExRow);
    RegExMemo->setObjectName(QStringLiteral("RegExMemo"));
    RegExMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Room for about three lines of text in the current font, less the frame and margins of the
    // field.
    RegExMemo->setFixedHeight(RegExMemo->fontMetrics().height() * 3);
    RegExMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    RegExLbl->setBuddy(RegExMemo);
    auto* regex = new QVBoxLayout(fRegExRow);
    regex->setContentsMargins(0, 0, 0, 0);
    regex->setSpacing(2);
    regex->addWidget(RegExLbl);
    regex->addWidget(RegExMemo);
    fRegExRow->hide();

    OptPanel = new QWidget(this);
    OptPanel->setObjectName(QStringLiteral("OptPanel"));
    CaseCheck = check(OptPanel, "CaseCheck", 156);
    RemCharCheck = check(OptPanel, "RemCharCheck", 96);
    AutoPasteCheck = check(OptPanel, "AutoPasteCheck", 86);
    auto* opts = new QVBoxLayout(OptPanel);
    opts->setContentsMargins(0, 0, 0, 0);
    opts->addWidget(CaseCheck);
    opts->addWidget(RemCharCheck);
    opts->addWidget(AutoPasteCheck);

    fAppsRow = new QWidget(this);
    fAppsRow->setObjectName(QStringLiteral("AppsRow"));
    AllowAppsCheck = check(fAppsRow, "AllowAppsCheck", 0);
    AllowAppsLbl = label(fAppsRow, "AllowAppsLbl", 0, false);
    // A label sends no click signal, so eventFilter watches for the mouse release and passes it on
    // to the check box beside it.
    AllowAppsLbl->installEventFilter(this);
    AllowAppsMoreLbl = label(fAppsRow, "AllowAppsMoreLbl", 0, false);
    AllowAppsMoreLbl->setTextFormat(Qt::RichText);
    AllowAppsMoreLbl->setCursor(Qt::PointingHandCursor);
    auto* apps = new QHBoxLayout(fAppsRow);
    apps->setContentsMargins(0, 0, 0, 0);
    apps->setSpacing(2);
    apps->addWidget(AllowAppsCheck);
    apps->addWidget(AllowAppsLbl);
    apps->addWidget(AllowAppsMoreLbl);
    apps->addStretch(1);

    SaveRichCheck = label(this, "SaveRichCheck", 754, false);
    SaveCombo = new QComboBox(this);
    SaveCombo->setObjectName(QStringLiteral("SaveCombo"));
    SaveRichCheck->setBuddy(SaveCombo);
    fSaveRow = vdkctl::RowOf(this, {SaveRichCheck, SaveCombo});
    NoInsertDlgCheck = check(this, "NoInsertDlgCheck", 755);
    NoInsertDlgCheck->hide();

    ATextPopup = new QMenu(this);
    ATextPopup->setObjectName(QStringLiteral("ATextPopup"));
    AddAtextItem = ATextPopup->addAction(Text(130));
    AddAtextItem->setObjectName(QStringLiteral("AddAtextItem"));
    ATextPopup->addSeparator();
    ShowExtItem = ATextPopup->addAction(Text(131));
    ShowExtItem->setObjectName(QStringLiteral("ShowExtItem"));
    ShowExtItem->setCheckable(true);
    ATextPopup->addSeparator();
    RegEx1 = ATextPopup->addAction(Text(133));
    RegEx1->setObjectName(QStringLiteral("RegEx1"));
    RegExPopup = new QMenu(this);
    RegExPopup->setObjectName(QStringLiteral("RegExPopup"));
    Showextendedoptions1 = RegExPopup->addAction(Text(131));
    Showextendedoptions1->setObjectName(QStringLiteral("Showextendedoptions1"));
    Showextendedoptions1->setCheckable(true);
    RegExPopup->addSeparator();
    Autotex1 = RegExPopup->addAction(Text(134));
    Autotex1->setObjectName(QStringLiteral("Autotex1"));

    // currentIndexChanged also fires when code moves the list, which is why FormatsAvailable has
    // to block it. The three lists below use activated, which answers to the user alone:
    // setCurrentIndex on them neither opens the character dialog nor switches the window mode.
    connect(SaveCombo, &QComboBox::currentIndexChanged, this, [this] { SaveComboChange(); });
    connect(LeftEdit, &QComboBox::activated, this, [this] { LeftEditChange(LeftEdit); });
    connect(RightEdit, &QComboBox::activated, this, [this] { LeftEditChange(RightEdit); });
    connect(SimpleCombo, &QComboBox::activated, this, [this] { SimpleComboChange(); });
    // clicked is not sent by setChecked, so UpdateAppsLabel can correct the tick without opening
    // the application lists again.
    connect(AllowAppsCheck, &QCheckBox::clicked, this, [this] { AllowAppsCheckClick(); });
    connect(AllowAppsMoreLbl, &QLabel::linkActivated, this, [this] { AllowAppsMoreLblClick(); });
    connect(AddAtextItem, &QAction::triggered, this, [this] { AddAtextItemClick(); });
    connect(ShowExtItem, &QAction::triggered, this, [this] { ShowExtItemClick(); });
    connect(Showextendedoptions1, &QAction::triggered, this, [this] { ShowExtItemClick(); });
    connect(RegEx1, &QAction::triggered, this, [this] { RegEx1Click(); });
    connect(Autotex1, &QAction::triggered, this, [this] { RegEx1Click(); });
    // The menu entries depend on the current text and mode, so they are brought up to date just
    // before each popup.
    connect(AbbrevEdit, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PreparePopups();
        ATextPopup->popup(AbbrevEdit->mapToGlobal(at));
    });
    connect(RegExMemo, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PreparePopups();
        RegExPopup->popup(RegExMemo->mapToGlobal(at));
    });
    // OK with Shift or Ctrl held answers Yes: the caller then opens the editor.
    disconnect(OkBtn, &QPushButton::clicked, nullptr, nullptr);
    // The disconnect above removes whatever was already tied to the button, so done runs once and
    // with the answer chosen here. The modifier keys are read at the moment of the click.
    connect(OkBtn, &QPushButton::clicked, this, [this] {
        const bool more = QApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
        done(more ? vdkdlg::mrYes : vdkdlg::mrOk);
    });
    // These three fields are watched for focus, so that the dialog can remember which one the user
    // entered last.
    DescEdit->installEventFilter(this);
    AbbrevEdit->installEventFilter(this);
    RegExMemo->installEventFilter(this);
    vdkctl::ApplyTags(this);
    LeftEdit->setToolTip(Text(148));
    RightEdit->setToolTip(Text(149));
    Arrange();
}

// Each entry carries its format number as item data, because its position depends on what is
// available: with only plain text and HTML, position 1 holds format 3. Signals are blocked while
// the list is refilled, so neither the tooltip nor the word-ending option reacts until
// SetSelectedFormat or showEvent calls SaveComboChange. Arrange then shows or hides the row to
// suit the new count.
void TNewPhraseDesc::FormatsAvailable(bool hasLink, bool hasPlain, bool hasRTF, bool hasHTML, bool hasPicture,
                                      bool hasDocument)
{
    struct TEntry {
        bool available;
        int text, format;
    };
    const TEntry entries[] = {{hasLink, 2250, vdknpf::WebLink}, {hasPlain, 2251, vdknpf::Plain},
                              {hasRTF, 2252, vdknpf::RTF},       {hasPicture, 2254, vdknpf::Picture},
                              {hasHTML, 2253, vdknpf::HTML},     {hasDocument, 2255, vdknpf::Document}};
    const QSignalBlocker block(SaveCombo);
    SaveCombo->clear();
    for (const TEntry& e : entries)
        if (e.available)
            SaveCombo->addItem(Text(e.text), e.format);
    Arrange();
}

void TNewPhraseDesc::SetSelectedFormat(int format)
{
    // findData gives -1 for a format that is not offered, and the last entry is taken instead.
    // With an empty list count() - 1 is -1 as well, which simply means no selection.
    const int index = SaveCombo->findData(format);
    SaveCombo->setCurrentIndex(index >= 0 ? index : SaveCombo->count() - 1);
    // Called directly because setCurrentIndex sends no signal when the index stays the same. When
    // it does change, the handler runs twice with the same result.
    SaveComboChange();
}

// With an empty list the answer is 0, the same number as Plain, so a caller cannot tell the two
// apart from this value.
int TNewPhraseDesc::SelectedFormat() const
{
    return SaveCombo->currentIndex() >= 0 ? SaveCombo->currentData().toInt() : 0;
}

// Choosing a web link ticks the option, but moving on to another format does not untick it. The
// tooltip number follows the format and not the position: RTF is 1 and gives text 2261.
void TNewPhraseDesc::SaveComboChange()
{
    const int format = SelectedFormat();
    // A web link is a phrase of its own: the word-ending character is not wanted after it.
    if (format == vdknpf::WebLink)
        RemCharCheck->setChecked(true);
    SaveCombo->setToolTip(Text(2260 + format));
}

// Sets the flag and the list but does not lay out the dialog, so the rows switch between
// abbreviations and regular expression at the next Arrange.
void TNewPhraseDesc::SetPrefixMode(int mode)
{
    RegExMode = mode == vdkacm::RegEx;
    LeftEdit->setCurrentIndex(vdkpanel::PrefixIndexOfMode(mode));
    UpdateDelimiterHint(LeftEdit);
}

// RegExMode wins over the list. The list keeps its own entry underneath, so the earlier prefix
// mode is back as soon as RegEx1Click turns the flag off.
int TNewPhraseDesc::PrefixMode() const
{
    if (RegExMode)
        return vdkacm::RegEx;
    return vdkpanel::PrefixModeOfIndex(LeftEdit->currentIndex());
}

// The list has to be set first, because both the hint and the state of the word-ending option are
// worked out from its current entry.
void TNewPhraseDesc::SetPostfixMode(int mode)
{
    RightEdit->setCurrentIndex(vdkpanel::PostfixIndexOfMode(mode));
    UpdateDelimiterHint(RightEdit);
    UpdateRemCharEnabled();
}

int TNewPhraseDesc::PostfixMode() const
{
    return vdkpanel::PostfixModeOfIndex(RightEdit->currentIndex());
}

// Stores the list only. The label, the link and the tick follow when UpdateAppsLabel is called.
void TNewPhraseDesc::SetAllowedApps(const QString& value)
{
    if (value != fAllowedApps)
        fAllowedApps = value;
}

void TNewPhraseDesc::SetDeclinedApps(const QString& value)
{
    if (value != fDeclinedApps)
        fDeclinedApps = value;
}

// One entry without a program name, in either list, is enough for true. Two empty lists give
// false.
bool TNewPhraseDesc::HasOnlyTitleAppRestrictions() const
{
    for (const QString& list : {fAllowedApps, fDeclinedApps}) {
        vdk::TAppList parsed;
        vdk::ParseAppList(list.toLower(), parsed);
        for (const vdk::TAppEntry& e : std::as_const(parsed))
            if (e.Program.isEmpty())
                return true;
    }
    return false;
}

// Changes only whether the option can be clicked; its tick stays. Needed after each change of the
// postfix mode, since some postfix modes do not allow the option.
void TNewPhraseDesc::UpdateRemCharEnabled()
{
    RemCharCheck->setEnabled(AutotextActive && vdkpanel::RemCharPossible(PostfixMode()));
}

void TNewPhraseDesc::UpdateDelimiterHint(QComboBox* combo)
{
    const bool prefix = combo == LeftEdit;
    const QString text =
        vdkpanel::DelimiterHintText(prefix, combo->currentIndex(), prefix ? LChars : RChars, MinRefineLength);
    combo->setToolTip(text);
}

// Serves both lists, and any list other than LeftEdit is treated as the postfix. If the entry
// stands for the custom mode, the user edits the character set, and the mode detected from the
// result selects the entry. The list can therefore end on another entry than the one clicked, when
// the characters match a mode it already has.
void TNewPhraseDesc::LeftEditChange(QComboBox* combo)
{
    const bool prefix = combo == LeftEdit;
    const int chosen = prefix ? vdkpanel::PrefixModeOfIndex(combo->currentIndex())
                              : vdkpanel::PostfixModeOfIndex(combo->currentIndex());
    if (chosen == vdkacm::Custom) {
        QString& set = prefix ? LChars : RChars;
        set = EditPrefixChars(Text(prefix ? 181 : 182), Text(183), set);
        // Detection works on a copy, so the stored set stays as the user left it.
        QString detected = set;
        const int mode = vdkdata::DetectCharsMode(detected, prefix);
        combo->setCurrentIndex(prefix ? vdkpanel::PrefixIndexOfMode(mode) : vdkpanel::PostfixIndexOfMode(mode));
    }
    UpdateRemCharEnabled();
    UpdateDelimiterHint(combo);
}

// Writes the options behind a simple entry into the expert controls, which are the ones read back
// later. Entry 3 has no options of its own: picked by the user it asks for the expert window,
// while under fSkipCheck it does nothing more than refresh the hints.
void TNewPhraseDesc::SimpleComboChange()
{
    if (!SimpleCombo->isEnabled())
        return;
    const int index = SimpleCombo->currentIndex();
    vdkpanel::TSimpleChoice choice;
    if (vdkpanel::SimpleChoice(index, choice)) {
        LeftEdit->setCurrentIndex(vdkpanel::PrefixIndexOfMode(choice.Left));
        RightEdit->setCurrentIndex(vdkpanel::PostfixIndexOfMode(choice.Right));
        // The sense is turned round: the box is ticked when the phrase waits for confirmation, so
        // a choice with AutoPaste true leaves it unticked.
        AutoPasteCheck->setChecked(!choice.AutoPaste);
        CaseCheck->setChecked(false);
        RemCharCheck->setChecked(false);
    } else if (index == 3 && !fSkipCheck) {
        ShowExtItemClick();
    }
    UpdateDelimiterHint(LeftEdit);
    UpdateDelimiterHint(RightEdit);
    // With no entry selected the index is -1, and qMax keeps the number at 2680 instead of 2679.
    SimpleCombo->setToolTip(Text(2680 + qMax(0, index)));
    UpdateRemCharEnabled();
}

// Ticking opens the application lists, and unticking empties both of them. If the user cancels
// with both lists still empty, UpdateAppsLabel takes the tick away again.
void TNewPhraseDesc::AllowAppsCheckClick()
{
    if (fSkipCheck)
        return;
    if (AllowAppsCheck->isChecked()) {
        AllowAppsMoreLblClick();
        return;
    }
    fAllowedApps.clear();
    fDeclinedApps.clear();
    UpdateAppsLabel();
}

// The lists are edited as copies and taken over only when EditApps returns true. The label is
// refreshed in any case, because the click may have left a tick that no longer fits.
void TNewPhraseDesc::AllowAppsMoreLblClick()
{
    QString allowed = fAllowedApps;
    QString declined = fDeclinedApps;
    if (EditApps && EditApps(allowed, declined)) {
        SetAllowedApps(allowed);
        SetDeclinedApps(declined);
    }
    UpdateAppsLabel();
}

void TNewPhraseDesc::UpdateAppsLabel()
{
    const bool was = fSkipCheck;
    fSkipCheck = true;
    const QFontMetrics fm = AllowAppsLbl->fontMetrics();
    // Measures the link as it is seen, without its markup, plus 2 pixels for the gap between the
    // labels.
    const int more = fm.horizontalAdvance(QStringLiteral("(") + Text(80) + QStringLiteral(")")) + 2;
    // Tells the text builder whether a candidate fits beside the link. For example, a width of 360
    // with the label at 20, a link of 50 and a margin of 6 leaves 284 pixels. Before the dialog is
    // visible its sizes mean nothing yet, so everything fits; showEvent calls this method again
    // for the real measure.
    const auto fits = [this, fm, more](const QString& text) {
        const int available = width() - AllowAppsLbl->x() - more - S(6);
        return available <= 0 || !isVisible() || fm.horizontalAdvance(text) <= available;
    };
    AllowAppsLbl->setText(
        vdkpanel::AppsLabelText(AppsEnabled(), HasOnlyTitleAppRestrictions(), fAllowedApps, fDeclinedApps, fits));
    AllowAppsMoreLbl->setText(MoreLink());
    // The tick and the link depend on both the lists and the expert mode. In simple mode the box
    // is unticked even though the lists keep their contents.
    const bool link = AppsEnabled() && DetailsVisible;
    AllowAppsMoreLbl->setVisible(link);
    AllowAppsCheck->setChecked(link);
    // Restores the earlier value instead of false, so an outer update that has set the flag is not
    // cut short.
    fSkipCheck = was;
}

// SwitchMode gets the mode now in force and hands back the one that holds afterwards. Arrange runs
// even if the switch was refused, because the user may have come here through entry 3 of the
// simple list, and its selection must return to what the options say.
void TNewPhraseDesc::ShowExtItemClick()
{
    bool simple = !DetailsVisible;
    if (SwitchMode && SwitchMode(simple))
        DetailsVisible = !simple;
    Arrange();
    UpdateAppsLabel();
}

// The layout comes before the focus, because the field to be focused may still be in a hidden row.
void TNewPhraseDesc::RegEx1Click()
{
    RegExMode = !RegExMode;
    Arrange();
    (RegExMode ? static_cast<QWidget*>(RegExMemo) : AbbrevEdit)->setFocus();
}

// Appends a new abbreviation after a "|" and selects it, so that typing replaces it. With "brb" in
// the field the separator makes it "brb|" and the selection starts at 4. A "|" already at the end
// is not doubled.
void TNewPhraseDesc::AddAtextItemClick()
{
    QString text = AbbrevEdit->text();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('|')))
        text += QLatin1Char('|');
    const int start = int(text.size());
    text += Text(883);
    AbbrevEdit->setText(text);
    AbbrevEdit->setFocus();
    AbbrevEdit->setSelection(start, int(text.size()) - start);
}

void TNewPhraseDesc::PreparePopups()
{
    const bool regex = DetailsVisible && RegExAllowed;
    AddAtextItem->setVisible(!AbbrevEdit->text().isEmpty());
    // A checkable action flips its own tick when clicked, even if the mode switch is then refused,
    // so the ticks are set from DetailsVisible each time.
    ShowExtItem->setChecked(DetailsVisible);
    Showextendedoptions1->setChecked(DetailsVisible);
    RegEx1->setVisible(regex);
    RegEx1->setEnabled(AutotextActive);
    Autotex1->setVisible(regex);
    Autotex1->setEnabled(AutotextActive);
}

// Works out the visible rows from the flags. Abbreviations need autotext and no regular
// expression. The expression row needs RegExAllowed, and either autotext or the expert mode. With
// RegExMode on but not allowed, neither row shows.
void TNewPhraseDesc::Arrange()
{
    const bool abbrev = AutotextActive && !RegExMode;
    const bool regex = RegExMode && (AutotextActive || DetailsVisible) && RegExAllowed;
    const bool boundaries = !RegExMode && DetailsVisible && AutotextActive;
    fShortRow->setVisible(HotkeysActive);
    fAbbrevRow->setVisible(abbrev);
    for (QWidget* w : std::initializer_list<QWidget*>{LeadLbl, LeftEdit, TrailLbl, RightEdit})
        w->setVisible(boundaries);
    SimpleCombo->setVisible(!DetailsVisible && abbrev);
    SimpleCombo->setEnabled(AutotextActive);
    // isVisibleTo also answers correctly before the dialog itself is shown, when isVisible would
    // be false for each of its controls.
    if (SimpleCombo->isVisibleTo(this)) {
        // The confirmation entry the options come to; "Expert options" only names itself.
        const int index = vdkdata::GetSimpleAutotextMode(PrefixMode(), PostfixMode(), !AutoPasteCheck->isChecked(),
                                                        RemCharCheck->isChecked(), CaseCheck->isChecked());
        const bool was = fSkipCheck;
        // Keeps SimpleComboChange from taking a selection made here as a wish for the expert
        // window, which would lead back into Arrange.
        fSkipCheck = true;
        // The list has 4 entries, so an index of 4 or more stands for options that no entry
        // describes: nothing is selected and the list is hidden. It gets a new chance at the next
        // Arrange, which shows it again before this check.
        SimpleCombo->setCurrentIndex(index < SimpleCombo->count() ? index : -1);
        SimpleCombo->setVisible(index < SimpleCombo->count());
        // Entry 3 must leave the options alone, so just its tooltip is set. For the other entries
        // SimpleComboChange writes their options back and refreshes the hints.
        if (index == 3)
            SimpleCombo->setToolTip(Text(2680 + index));
        else
            SimpleComboChange();
        fSkipCheck = was;
    }
    fRegExRow->setVisible(regex);
    OptPanel->setVisible(DetailsVisible && AutotextActive);
    // Letter case and the word-ending character are not offered for a regular expression, which
    // leaves the confirmation box as the one option in the panel.
    CaseCheck->setVisible(!RegExMode);
    RemCharCheck->setVisible(!RegExMode);
    UpdateRemCharEnabled();
    fAppsRow->setVisible(DetailsVisible);
    fSaveRow->setVisible(SelectionAvailable());
    LayRows({{DescLbl, 0, 0, 0},
             {DescEdit, S(2), 0, 0},
             {fShortRow, S(6), 0, 0},
             {fAbbrevRow, S(6), HotkeysActive ? S(6) : 0, 0},
             {fRegExRow, S(6), 0, 0},
             {OptPanel, S(6), S(10), 0},
             {fAppsRow, S(8), S(6), 0},
             {fSaveRow, S(6), S(8), 0}},
            S(360), S(4), S(6));
}

// Shortcut and abbreviations are emptied at each showing, so a caller cannot preset them before
// the dialog opens. The description and the regular expression are kept.
void TNewPhraseDesc::showEvent(QShowEvent* event)
{
    ShortEdit->SetHotkey(0);
    AbbrevEdit->clear();
    NoInsertDlgCheck->setChecked(false);
    TVdkDialog::showEvent(event);
    // Catches up on the tooltip and the web link rule, which FormatsAvailable held back by
    // blocking signals.
    SaveComboChange();
    QWidget* focus = DescEdit;
    // The wish for the abbreviations goes to whichever of the two fields is in use. If both rows
    // are hidden, the description keeps the focus.
    if (fDlgFocus == 1) {
        if (fAbbrevRow->isVisible())
            focus = AbbrevEdit;
        else if (fRegExRow->isVisible())
            focus = RegExMemo;
    }
    focus->setFocus();
    // Set after setFocus, so that a focus change made during this method does not overwrite the
    // field the caller asked for.
    fCanUpdateFocus = true;
    UpdateAppsLabel();
}

void TNewPhraseDesc::hideEvent(QHideEvent* event)
{
    // Cleared first, so that focus moving about while the dialog closes does not change the
    // remembered field.
    fCanUpdateFocus = false;
    TVdkDialog::hideEvent(event);
}

// Remembers the field entered last and lets the application label act as part of its check box.
// click() is used because, unlike setChecked, it sends the signal that runs AllowAppsCheckClick.
// The event itself is passed on to the base class.
bool TNewPhraseDesc::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn && fCanUpdateFocus)
        fDlgFocus = watched == AbbrevEdit || watched == RegExMemo ? 1 : 0;
    if (watched == AllowAppsLbl && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && AllowAppsCheck->isEnabled())
        AllowAppsCheck->click();
    return TVdkDialog::eventFilter(watched, event);
}
