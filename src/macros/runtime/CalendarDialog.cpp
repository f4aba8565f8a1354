#include "macros/runtime/CalendarDialog.h"

#include "controls/DialogLayout.h"
#include "controls/VdkDialogs.h"
#include "macros/DateEngine.h"

#include <cmath>

namespace {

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
    setWindowTitle(QStringLiteral("Calendar"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    Calendar = new QCalendarWidget(this);
    Calendar->setObjectName(QStringLiteral("Calendar"));
    Calendar->setGridVisible(false);
    Calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    connect(Calendar, &QCalendarWidget::clicked, this, &TCalendarDialog::CalendarClick);
    connect(Calendar, &QCalendarWidget::activated, this, [this](QDate) { CalendarDblClick(); });
    DateEdit = new QLineEdit(this);
    DateEdit->setObjectName(QStringLiteral("DateEdit"));
    connect(DateEdit, &QLineEdit::textEdited, this, &TCalendarDialog::DateEditChange);
    SavePosCheck = new QCheckBox(this);
    SavePosCheck->setObjectName(QStringLiteral("SavePosCheck"));
    SavePosCheck->setProperty("vdkTag", 1217);
    OKBtn = vdkctl::AddDialogButton(this, "OKBtn", vdkdlg::mrOk);
    OKBtn->setProperty("vdkTag", 813);
    OKBtn->setDefault(true);
    CancelBtn = vdkctl::AddDialogButton(this, "CancelBtn", vdkdlg::mrCancel);
    CancelBtn->setProperty("vdkTag", 814);
    vdkctl::ApplyTags(this);
    SetShowManual(false);
}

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
    fLastMonth = d.month();
}

void TCalendarDialog::SetShowManual(bool value)
{
    fShowManual = value;
    DateEdit->setVisible(value);
    Arrange();
}

void TCalendarDialog::Arrange()
{
    const int m = vdkctl::Scaled(this, 12);
    const int width = qMax(Calendar->sizeHint().width(), vdkctl::Scaled(this, 260)) + 2 * m;
    const int height = vdkctl::Scaled(this, fShowManual ? 280 : 244);
    int y = m;
    if (fShowManual)
        y = vdkctl::PlaceAt(DateEdit, m, y, width - 2 * m) + vdkctl::Scaled(this, 8);
    const int buttonsTop = height - m - OKBtn->height();
    const int checkTop = buttonsTop - vdkctl::Scaled(this, 8) - SavePosCheck->sizeHint().height();
    Calendar->setGeometry(m, y, width - 2 * m, qMax(vdkctl::Scaled(this, 120), checkTop - vdkctl::Scaled(this, 6) - y));
    vdkctl::PlaceAt(SavePosCheck, m, checkTop, width - 2 * m);
    OKBtn->move(width - m - OKBtn->width() - vdkctl::Scaled(this, 6) - CancelBtn->width(), buttonsTop);
    CancelBtn->move(OKBtn->x() + OKBtn->width() + vdkctl::Scaled(this, 6), buttonsTop);
    setFixedSize(width, height);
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
    if (fDateChanged)
        done(vdkdlg::mrOk);
    fDateChanged = false;
}

void TCalendarDialog::DateEditChange(const QString& text)
{
    if (fSettingDate)
        return;
    const std::optional<TDateTime> d = vdkmacro::ParseLocaleDateTime(text, fLocale);
    if (!d)
        return;
    const QDate date = ToQDate(*d);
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
    fDateChanged = false;
    fLastMonth = Calendar->selectedDate().month();
}
