/*
 * Lets the user choose a day by clicking a calendar or, when manual entry is shown, by typing a
 * date. The calendar's selection is the one source of the result: typed text is parsed into it,
 * and clicks are written back to the edit field in the locale's short format. A double click
 * closes the dialog only if the click before it stayed in the month last selected, which
 * fLastMonth and fDateChanged track between them.
 */
#include "macros/runtime/CalendarDialog.h"

#include "controls/DialogLayout.h"
#include "controls/VdkDialogs.h"
#include "core/Translator.h"
#include "macros/DateEngine.h"

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Day 0 is 30 December 1899 and the fraction is the time of day, which is dropped: 2.75 gives 1
// January 1900. Rounding down rather than towards zero keeps values before day 0 on the right day,
// so -0.25 gives 29 December 1899.
QDate ToQDate(TDateTime date)
{
    return QDate(1899, 12, 30).addDays(qint64(std::floor(date)));
}

TDateTime FromQDate(QDate date)
{
    return TDateTime(QDate(1899, 12, 30).daysTo(date));
}

} // namespace

TCalendarDialog::TCalendarDialog(const vdkmacro::TMacroLocale& locale, QWidget* parent)
    : QDialog(parent), fLocale(locale)
{
    setObjectName(QStringLiteral("CalendarDialog"));
    setWindowTitle(Translator().TranslateStr(1180));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    Calendar = new QCalendarWidget(this);
    Calendar->setObjectName(QStringLiteral("Calendar"));
    Calendar->setGridVisible(false);
    Calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    connect(Calendar, &QCalendarWidget::clicked, this, &TCalendarDialog::CalendarClick);
    connect(Calendar, &QCalendarWidget::activated, this, [this](QDate) { CalendarDblClick(); });
    // Enter on the day grid chooses the day the keys moved to, as it does in the date field.
    if (auto* grid = Calendar->findChild<QAbstractItemView*>())
        grid->installEventFilter(this);
    DateEdit = new QLineEdit(this);
    DateEdit->setObjectName(QStringLiteral("DateEdit"));
    // textEdited reports only what the user types, so the setText calls in this class do not come
    // back as edits.
    connect(DateEdit, &QLineEdit::textEdited, this, &TCalendarDialog::DateEditChange);
    SavePosCheck = new QCheckBox(this);
    SavePosCheck->setObjectName(QStringLiteral("SavePosCheck"));
    SavePosCheck->setProperty("vdkTag", 1217);
    OKBtn = vdkctl::AddDialogButton(this, "OKBtn", vdkdlg::mrOk);
    OKBtn->setProperty("vdkTag", 813);
    OKBtn->setDefault(true);
    CancelBtn = vdkctl::AddDialogButton(this, "CancelBtn", vdkdlg::mrCancel);
    CancelBtn->setProperty("vdkTag", 814);
    fButtonBox = vdkctl::ButtonBox(this, {{OKBtn, QDialogButtonBox::AcceptRole}, {CancelBtn, QDialogButtonBox::RejectRole}});
    vdkctl::ApplyTags(this);
    const int m = vdkctl::Scaled(this, 12);
    fBody = new QVBoxLayout(this);
    fBody->setContentsMargins(m, m, m, m);
    fBody->setSpacing(0);
    // Has to come last, because it calls Arrange, which needs the controls, the button box and
    // fBody to exist.
    SetShowManual(false);
}

// A whole number of days: a time of day passed to SetSelectedDate does not come back.
TDateTime TCalendarDialog::SelectedDate() const
{
    return FromQDate(Calendar->selectedDate());
}

void TCalendarDialog::SetSelectedDate(TDateTime date)
{
    const QDate d = ToQDate(date);
    fSettingDate = true;
    Calendar->setSelectedDate(d);
    Calendar->setCurrentPage(d.year(), d.month());
    DateEdit->setText(vdkmacro::FormatDateTimePattern(fLocale.ShortDateFormat, FromQDate(d), fLocale));
    fSettingDate = false;
    // Makes a first click within the month just set count as a choice.
    fLastMonth = d.month();
}

void TCalendarDialog::SetShowManual(bool value)
{
    fShowManual = value;
    DateEdit->setVisible(value);
    // Showing or hiding the edit field changes the height the rows need, so the fixed size is
    // worked out again.
    Arrange();
}

void TCalendarDialog::Arrange()
{
    const auto scaled = [this](int px) { return vdkctl::Scaled(this, px); };
    Calendar->setMinimumWidth(scaled(260));
    vdkctl::FillRows(fBody, {{DateEdit, 0, scaled(8)},
                             {Calendar, 0, scaled(6)},
                             {SavePosCheck, 0, scaled(8)},
                             {fButtonBox}});
    vdkctl::FitFixed(this, fBody, 0);
}

void TCalendarDialog::CalendarClick(QDate date)
{
    // A click that only moved to another month is no choice.
    fDateChanged = date.month() == fLastMonth;
    DateEdit->setText(vdkmacro::FormatDateTimePattern(fLocale.ShortDateFormat, FromQDate(date), fLocale));
    fLastMonth = date.month();
}

void TCalendarDialog::CalendarDblClick()
{
    // Runs after CalendarClick has judged the click. The flag is cleared afterwards, so closing
    // takes a fresh click each time.
    if (fDateChanged)
        done(vdkdlg::mrOk);
    fDateChanged = false;
}

bool TCalendarDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && isVisible()) {
            // Enter closes with the selected day whatever fDateChanged says. Returning true keeps
            // the key from the grid, which would otherwise handle it as well.
            done(vdkdlg::mrOk);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TCalendarDialog::DateEditChange(const QString& text)
{
    if (fSettingDate)
        return;
    const std::optional<TDateTime> d = vdkmacro::ParseLocaleDateTime(text, fLocale);
    // Text that does not parse, such as a half-typed date, leaves the calendar on its last valid
    // day.
    if (!d)
        return;
    const QDate date = ToQDate(*d);
    // Selecting from code does not emit clicked, so CalendarClick does not run and the text is not
    // reformatted under the user's caret.
    Calendar->setSelectedDate(date);
    Calendar->setCurrentPage(date.year(), date.month());
    fLastMonth = date.month();
}

void TCalendarDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (DateEdit->isVisible())
        DateEdit->setFocus();
    else
        Calendar->setFocus();
    // Each showing starts without a choice, so a click from an earlier one cannot let a double
    // click close the dialog. The month is taken from the calendar, which also covers a dialog
    // shown without SetSelectedDate.
    fDateChanged = false;
    fLastMonth = Calendar->selectedDate().month();
}
