/*
 * Turns the allowed and declined application lists into rows of condition, program and title, and
 * turns the edited rows back into list text. SetApps parses a list and fills one row per title
 * pattern; on reading, the rows' entry texts are merged per condition. Inside a row a change runs
 * downwards: the condition refills the programs, the program refills the titles, and the title
 * step recomputes validity and calls OnChange. SkipIndexChange mutes the combo signals while code
 * fills the combos. A highlight request must be set before filling, because rows are marked as
 * they are added.
 */
#include "options/AppGridDlg.h"

#include "controls/ControlTexts.h"
#include "controls/DialogParts.h"
#include "controls/DialogService.h"
#include "core/TextHelpers.h"
#include "core/Versions.h"
#include "data/TriggerRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

using vdkctl::Named;
using vdkctl::TranslateStr;
using namespace vdkapps;

namespace vdkapps {

// An empty title counts as no title restriction, whatever the mode. Program gedit with tmStarts
// and the title My "x" gives gedit "My ""x""*"; without a program the quoted part stands alone.
QString RowEntryText(const QString& program, int titleMode, const QString& title)
{
    if (titleMode <= tmAny || title.isEmpty())
        return program;
    // Stars typed by the user go first, so that the ones left in the pattern are those added below
    // for the mode.
    QString t = vdk::RemoveWildcardStars(title);
    t.replace(QLatin1String("\""), QLatin1String("\"\""));
    switch (titleMode) {
    case tmContains: t = QLatin1Char('*') + t + QLatin1Char('*'); break;
    case tmStarts: t += QLatin1Char('*'); break;
    case tmEnds: t.prepend(QLatin1Char('*')); break;
    default: break;
    }
    const QString quoted = QLatin1Char('"') + t + QLatin1Char('"');
    return program.isEmpty() ? quoted : program + QLatin1Char(' ') + quoted;
}

// Reads the mode from the outer stars: "*Inbox*" has 7 characters, so mid(1, 5) gives "Inbox" with
// tmContains. Doubled quotes are not undone here.
void PatternToTitle(const QString& pattern, int& titleMode, QString& title)
{
    const bool lead = pattern.startsWith(QLatin1Char('*'));
    const bool trail = pattern.endsWith(QLatin1Char('*'));
    if (pattern.isEmpty()) {
        titleMode = tmAny;
        // The size test sends a lone "*" on to the next branch, where it becomes tmStarts with an
        // empty title.
        title.clear();
    } else if (lead && trail && pattern.size() >= 2) {
        titleMode = tmContains;
        title = pattern.mid(1, pattern.size() - 2);
    } else if (trail) {
        titleMode = tmStarts;
        title = pattern.left(pattern.size() - 1);
    } else if (lead) {
        titleMode = tmEnds;
        title = pattern.mid(1);
    } else {
        titleMode = tmExact;
        title = pattern;
    }
}

} // namespace vdkapps

void TDropDownCombo::showPopup()
{
    if (OnDropDown)
        OnDropDown();
    // The base call comes last, so the popup opens with the items the callback has just put in.
    QComboBox::showPopup();
}

TAppSection::TAppSection(const TAppListSource& source, QWidget* parent) : TListRow(parent), fSource(source)
{
    setObjectName(QStringLiteral("AppSection"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    CondCombo = Named(new QComboBox(this), "CondCombo");
    CondCombo->addItems({TranslateStr(2880), TranslateStr(2881)});
    AppCombo = Named(new TDropDownCombo(this), "AppCombo");
    AppCombo->setInsertPolicy(QComboBox::NoInsert);
    AppCombo->setMaxVisibleItems(10);
    AppCombo->setMinimumContentsLength(16);
    TitleCombo = Named(new QComboBox(this), "TitleCombo");
    // Items are added in mode order, so an item's index equals its mode. SetTitleMode selects by
    // index while TitleMode reads the item data, and both depend on this.
    for (int mode = tmAny; mode <= tmEnds; ++mode)
        TitleCombo->addItem(TranslateStr(2885 + mode), mode);
    TitleEdit = Named(new QComboBox(this), "TitleEdit");
    TitleEdit->setEditable(true);
    TitleEdit->setInsertPolicy(QComboBox::NoInsert);
    TitleEdit->setMaxVisibleItems(10);
    TitleEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(CondCombo);
    layout->addWidget(AppCombo);
    layout->addWidget(TitleCombo);
    layout->addWidget(TitleEdit, 1);
    layout->addStretch(0);
    AddRowButtons(layout);

    // The refill clears the combo and selects again, which emits index changes. Without the guard,
    // opening the list would run AppComboChange and replace the title the user has entered.
    AppCombo->OnDropDown = [this] {
        SkipIndexChange = true;
        FillAppList();
        SkipIndexChange = false;
    };
    // The "by name" item exists for the declined condition alone, so a new condition needs a new
    // program list. The refill is muted and AppComboChange then runs once on the final selection.
    connect(CondCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (SkipIndexChange)
            return;
        SkipIndexChange = true;
        FillAppList();
        SkipIndexChange = false;
        AppComboChange();
    });
    connect(AppCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!SkipIndexChange)
            AppComboChange();
    });
    // Handles typing in the free name field. Picking an item also changes the edit text, but then
    // the index is not negative and the index handler above does the work.
    connect(AppCombo, &QComboBox::editTextChanged, this, [this] {
        if (!SkipIndexChange && AppCombo->isEditable() && AppCombo->currentIndex() < 0)
            AppComboChange();
    });
    connect(TitleCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!SkipIndexChange)
            TitleChange();
    });
    connect(TitleEdit, &QComboBox::currentTextChanged, this, [this] {
        if (!SkipIndexChange)
            TitleChange();
    });
    Clear();
}

int TAppSection::AppNumber() const
{
    const int i = AppCombo->currentIndex();
    return i < 0 ? -1 : AppCombo->itemData(i).toInt();
}

void TAppSection::FillAppList()
{
    // Typing a name is offered for condition 1, declined; an allowed row chooses from the listed
    // programs.
    vdkapps::FillAppList(AppCombo, Apps, fSource, true, CondCombo->currentIndex() == 1);
}

// A typed name stays only in a declined row: with the allowed condition AppComboChange resets the
// choice to apNone. A number that is not in the list leaves the selection as it is.
void TAppSection::ChooseProgram(int number, const QString& name)
{
    if (number == apTyped) {
        SkipIndexChange = true;
        AppCombo->setEditable(true);
        AppCombo->setCurrentIndex(-1);
        // Set after the index, because selecting -1 empties the edit field.
        AppCombo->setEditText(name);
        SkipIndexChange = false;
        AppComboChange();
        return;
    }
    const int index = AppCombo->findData(number);
    if (index >= 0)
        AppCombo->setCurrentIndex(index);
}

void TAppSection::SetTitleMode(int mode)
{
    TitleCombo->setCurrentIndex(qBound(tmAny, mode, tmEnds));
}

// Brings the row in line with the chosen program: whether the combo is editable, whether the title
// controls show, and which titles are offered. It ends in TitleChange for validity and
// notification.
void TAppSection::AppComboChange()
{
    int n = AppNumber();
    // The previous value is restored at the end, so a call from SetApp or Clear stays muted until
    // that caller has finished.
    const bool wasSkipping = SkipIndexChange;
    SkipIndexChange = true;
    // The "by name" item is a command, not a lasting choice: it turns the combo into an empty edit
    // field with index -1. From then on a negative number means a typed name.
    if (n == apTyped) {
        AppCombo->setEditable(true);
        AppCombo->setCurrentIndex(-1);
        AppCombo->clearEditText();
        n = -1;
    } else if (n >= 0) {
        // The negative case for a declined row has no branch here, which leaves the combo editable
        // and its typed text intact.
        AppCombo->setEditable(false);
    } else if (CondCombo->currentIndex() != 1) {
        AppCombo->setEditable(false);
        AppCombo->setCurrentIndex(0);
        n = apNone;
    }
    if (AppCombo->isEditable() && AppCombo->lineEdit())
        AppCombo->lineEdit()->setPlaceholderText(TranslateStr(2883));
    const bool typedOk = n < 0 && vdkapps::IsValidProgramName(AppCombo->currentText());
    // Right after "by name" was picked the text is empty, so the title controls stay hidden until
    // a usable name is typed.
    const bool showTitle = n >= apEvery || typedOk;
    TitleCombo->setVisible(showTitle);
    // Every program is a valid choice only together with a title, so a title mode is preselected.
    // While a caller is muting signals this is skipped, or SetApp would lose the mode it has just
    // set.
    if (n == apEvery && !wasSkipping)
        SetTitleMode(tmContains);
    FillTitles();
    SkipIndexChange = wasSkipping;
    TitleChange();
}

// Replaces the text of TitleEdit, so a caller that wants its own title must set it afterwards.
// Titles are looked up by the path of a listed program or by the typed name; for apEvery the empty
// filter lists all titles.
void TAppSection::FillTitles()
{
    const int n = AppNumber();
    QString filter;
    // Program numbers are positions in Apps plus apRunning: 102 means Apps.at(2).
    if (n >= apRunning && n - apRunning < Apps.size())
        filter = Apps.at(n - apRunning).first;
    else if (n < 0)
        filter = vdkapps::StripProgramName(AppCombo->currentText());
    QStringList titles;
    if (fSource.ListTitles && (n == apEvery || !filter.isEmpty()))
        fSource.ListTitles(titles, filter);
    const bool wasSkipping = SkipIndexChange;
    SkipIndexChange = true;
    TitleEdit->clear();
    // A single title is filled in directly, and value(0) gives an empty text when there is none.
    // With two or more, a prompt item comes first, which UpdateValidity rejects, so the user has
    // to choose or type.
    if (titles.size() < 2) {
        TitleEdit->setEditText(titles.value(0));
    } else {
        TitleEdit->addItem(TranslateStr(2890));
        TitleEdit->addItems(titles);
        TitleEdit->setCurrentIndex(0);
    }
    SkipIndexChange = wasSkipping;
}

void TAppSection::TitleChange()
{
    // isHidden reports an explicit hide, while isVisible would also be false as long as the dialog
    // itself is not on screen, as when rows are filled before showing.
    TitleEdit->setVisible(!TitleCombo->isHidden() && TitleMode() > tmAny);
    UpdateValidity();
    // Validity is updated even while muted; just the notification waits for the final call.
    if (!SkipIndexChange && OnChange)
        OnChange();
}

// A row is valid when program and title both hold. apNone fails, apEvery needs a title mode above
// tmAny, and a title mode needs a text that does not contain the prompt.
void TAppSection::UpdateValidity()
{
    const int n = AppNumber();
    const int mode = TitleMode();
    const QString title = TitleEdit->currentText();
    const bool titleOk = mode == tmAny
                         || (!title.isEmpty() && !title.contains(TranslateStr(2890), Qt::CaseInsensitive));
    const bool programOk = n >= apRunning || (n == apEvery && mode > tmAny)
                           || (n < 0 && vdkapps::IsValidProgramName(AppCombo->currentText()));
    fHasValidRestriction = titleOk && programOk;
    UpdateButtons();
}

// Differs from an invalid row: a program-less row with a title mode and some title text is not
// empty, though it may be invalid.
bool TAppSection::Empty() const
{
    const int n = AppNumber();
    const bool noProgram = n == apNone || (n < 0 && AppCombo->currentText().trimmed().isEmpty());
    return noProgram && (TitleMode() == tmAny || TitleEdit->currentText().isEmpty());
}

QString TAppSection::ProgramPart() const
{
    const int n = AppNumber();
    if (n < 0 && AppCombo->isEditable())
        return vdkapps::StripProgramName(AppCombo->currentText());
    // The program's base name is stored rather than its path: /usr/bin/gedit becomes gedit.
    if (n >= apRunning && n - apRunning < Apps.size())
        return vdkapps::ProgramOfPath(Apps.at(n - apRunning).first);
    return {};
}

QString TAppSection::GetEntryText() const
{
    // An incomplete row yields no text, so it adds no entry when the dialog collects its lists.
    if (!fHasValidRestriction)
        return {};
    return RowEntryText(ProgramPart(), TitleCombo->isHidden() ? tmAny : TitleMode(), TitleEdit->currentText());
}

void TAppSection::Clear()
{
    SkipIndexChange = true;
    CondCombo->setCurrentIndex(0);
    AppCombo->setEditable(false);
    // The refill keeps the previous choice, so index 0, the "no program" item, has to be selected
    // afterwards.
    FillAppList();
    AppCombo->setCurrentIndex(0);
    TitleCombo->setCurrentIndex(tmAny);
    AppComboChange();
    TitleEdit->setEditText(QString());
    // Unmuted before the last step, so OnChange is called once for the whole reset.
    SkipIndexChange = false;
    TitleChange();
}

// Fills the row from a stored entry. The order matters: condition before program list, title mode
// before AppComboChange, and title text after it, because FillTitles overwrites the text.
void TAppSection::SetApp(int cond, const QString& appExe, const QString& appTitle)
{
    SkipIndexChange = true;
    CondCombo->setCurrentIndex(cond);
    AppCombo->setEditable(false);
    FillAppList();
    const QString name = appExe.trimmed().toLower();
    if (!name.isEmpty()) {
        const int i = vdkapps::FindRunningProgram(Apps, name);
        if (i >= 0) {
            AppCombo->setCurrentIndex(AppCombo->findData(apRunning + i));
        } else {
            // A program that is not running keeps its place as if it were.
            Apps.append({name, QString()});
            const int number = apRunning + int(Apps.size() - 1);
            // A declined list ends with a separator and the "by name" item, so the program goes in
            // before those two. With 3 running programs the list has 8 items, the new one lands at
            // index 6 and gets number 103.
            const int at = cond == 1 ? AppCombo->count() - 2 : AppCombo->count();
            AppCombo->insertItem(at, vdk::GetProgramDisplayName(name), number);
            AppCombo->setCurrentIndex(at);
        }
    } else {
        // An entry without a program but with a title applies to every program; with neither, the
        // row is blank.
        AppCombo->setCurrentIndex(AppCombo->findData(appTitle.isEmpty() ? apNone : apEvery));
    }
    int mode = tmAny;
    QString title;
    vdkapps::PatternToTitle(appTitle, mode, title);
    SetTitleMode(mode);
    AppComboChange();
    if (mode > tmAny)
        TitleEdit->setEditText(title);
    SkipIndexChange = false;
    TitleChange();
}

// The row factory reads fSource, which is initialised after the base class, so the first row is
// added at the end of this body.
TAppGridDlg::TAppGridDlg(QWidget* parent, TAppListSource source)
    : TRowsGridDlg(parent, "AppGridDlg", 120, 747, QStringLiteral("apps"),
                   [this](QWidget* panel) { return new TAppSection(fSource, panel); })
    , fSource(std::move(source))
{
    // Shown above the program the user works in, whose name it is about.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setMinimumSize(680, 300);
    RowList->RemoveAfterClick = true;
    // Marks the new row before its program and title are filled in. The flag is used up at once,
    // so one request marks one row.
    connect(RowList, &TRowList::RowAdded, this, [this](TListRow* row) {
        if (DoHighlight) {
            SetHighlight(static_cast<TAppSection*>(row));
            DoHighlight = false;
        }
    });
    connect(RowList, &TRowList::DeleteClicked, this, [this] { SetHighlight(nullptr); });
    // Forgets the pointer before the row goes, so that SetHighlight does not later restyle a
    // deleted widget.
    connect(RowList, &TRowList::RowRemoving, this, [this](TListRow* row) {
        if (row == fHighlight)
            fHighlight = nullptr;
    });
    connect(RowList, &TRowList::RowRemoved, this, [this] {
        const QList<TListRow*>& rows = RowList->Rows();
        if (rows.size() == 1)
            rows.first()->SetOneAndOnly(!rows.first()->HasValidRestriction());
    });
    Clear();
    AddSection();
}

void TAppGridDlg::Clear()
{
    // Must precede the removal, because SetHighlight resets the style of the row it still points
    // to.
    SetHighlight(nullptr);
    RowList->Clear();
}

TAppSection* TAppGridDlg::AddSection()
{
    return static_cast<TAppSection*>(RowList->AddRow());
}

QString TAppGridDlg::AllowedApps() const
{
    QString list;
    for (const TAppSection* s : Sections())
        list = vdkdata::MergeAppLists(list, s->AllowedApp());
    return list;
}

QString TAppGridDlg::DeclinedApps() const
{
    QString list;
    for (const TAppSection* s : Sections())
        list = vdkdata::MergeAppLists(list, s->DeclinedApp());
    return list;
}

void TAppGridDlg::SetAllowedApps(const QString& value)
{
    SetApps(0, value);
}

void TAppGridDlg::SetDeclinedApps(const QString& value)
{
    SetApps(1, value);
}

// Adds to the rows already there, so Edit clears first. A row holds one title, so an entry with
// two titles becomes two rows, and one without titles a single row with an empty pattern.
void TAppGridDlg::SetApps(int cond, const QString& value)
{
    vdk::TAppList list;
    vdk::ParseAppList(value, list);
    const bool inList = !HighlightApp.isEmpty() && HighlightAllowed == (cond == 0);
    for (const vdk::TAppEntry& entry : std::as_const(list)) {
        const QStringList patterns = entry.Titles.isEmpty() ? QStringList{QString()} : QStringList(entry.Titles);
        for (const QString& pattern : patterns) {
            // Set before AddSection, because the RowAdded handler reads it. An empty pattern
            // covers any title and so matches too. If several rows match, the highlight moves on
            // to the last one.
            DoHighlight = inList && vdk::SameAppName(entry.Program, HighlightApp)
                          && (HighlightTitle.isEmpty() || pattern.isEmpty()
                              || vdk::MatchesWildcard(pattern, HighlightTitle));
            TAppSection* row = AddSection();
            DoHighlight = false;
            if (cond == 0)
                row->SetAllowedApp(entry.Program, pattern);
            else
                row->SetDeclinedApp(entry.Program, pattern);
        }
    }
}

void TAppGridDlg::SetHighlight(TAppSection* section)
{
    if (fHighlight)
        fHighlight->setStyleSheet(QString());
    fHighlight = section;
    // The selectors use the row's object name, so the border is not drawn around the combos inside
    // it.
    if (fHighlight)
        fHighlight->setStyleSheet(QStringLiteral("TAppSection#AppSection, QFrame#AppSection { border: 2px solid #2e9e2e; }"));
}

void TAppGridDlg::showEvent(QShowEvent* event)
{
    if (RowList->Rows().isEmpty())
        AddSection();
    // With a single row there is nothing to tell apart, so it is not marked.
    if (RowList->Rows().size() < 2)
        SetHighlight(nullptr);
    if (fHighlight)
        ScrollBox->ensureWidgetVisible(fHighlight);
    QDialog::showEvent(event);
}

void TAppGridDlg::hideEvent(QHideEvent* event)
{
    // A highlight request serves one showing; otherwise the next filling would mark a row for a
    // program of the past.
    HighlightApp.clear();
    HighlightTitle.clear();
    DoHighlight = false;
    QDialog::hideEvent(event);
}

// HighlightApp and its companions must be set before the call, since filling the rows uses them.
// On cancel both arguments keep their values; on OK they are rebuilt from the valid rows.
bool TAppGridDlg::Edit(QString& allowed, QString& declined)
{
    Clear();
    SetAllowedApps(allowed);
    SetDeclinedApps(declined);
    if (RowList->Rows().isEmpty())
        AddSection();
    if (RowList->Rows().size() < 2)
        SetHighlight(nullptr);
    const bool ok = DialogService().ExecDialog(this) == QDialog::Accepted;
    HighlightApp.clear();
    HighlightTitle.clear();
    if (!ok)
        return false;
    allowed = AllowedApps();
    declined = DeclinedApps();
    return true;
}
