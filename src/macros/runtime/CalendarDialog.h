// The window of the "calendar" command: a month calendar, an optional field
// for typing the date, and the save-position box. A double click chooses a day
// only when the click before it did not just change the month; Enter chooses
// the selected day.
#pragma once

#include "core/DateTime.h"
#include "macros/MacroServices.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

class QVBoxLayout;

class TCalendarDialog : public QDialog {
    Q_OBJECT
public:
    explicit TCalendarDialog(const vdkmacro::TMacroLocale& locale, QWidget* parent = nullptr);

    QCalendarWidget* Calendar;
    QLineEdit* DateEdit;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QCheckBox* SavePosCheck;

    TDateTime SelectedDate() const;
    void SetSelectedDate(TDateTime date);
    bool ShowManual() const { return fShowManual; }
    void SetShowManual(bool value);

    // The calendar's reactions, public for the tests that play them.
    void CalendarClick(QDate date);
    void CalendarDblClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DateEditChange(const QString& text);
    void Arrange();
    QDialogButtonBox* fButtonBox;
    QVBoxLayout* fBody;
    vdkmacro::TMacroLocale fLocale;
    bool fShowManual = false;
    bool fDateChanged = false;
    int fLastMonth = 0;
    bool fSettingDate = false;
};
