// The statistics window: today's and the total savings, the user's typing
// and hourly rates, and the switch for statistics. The figures come from the
// host; the window only shows them and passes the user's changes on.
#pragma once

#include "autolearn/Statistics.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QPushButton;
class TStdSpinEdit;
class THelpButton;

namespace vdk {

class IStatsHost {
public:
    virtual ~IStatsHost() = default;
    virtual TStatsCounters Counters() = 0;
    virtual int TypingRate() = 0;  // characters per minute
    virtual int HourlyRate() = 0;
    virtual bool DoStatistics() = 0;
    virtual bool TypingMeasured() = 0;
    // The user may change program-wide settings.
    virtual bool CanConfigGlobal() = 0;
    // "Reset Statistics" is offered (start options -resetstat and -hidden).
    virtual bool CanResetStats() = 0;
    virtual void SetRates(int typingRate, int hourlyRate) = 0;
    // The typing rate is measured again from now on.
    virtual void ResetTypingRate() = 0;
    virtual void ResetStats() = 0;
    virtual void SetDoStatistics(bool on) = 0;
};

class TStatsForm : public QDialog {
public:
    explicit TStatsForm(IStatsHost& host, QWidget* parent = nullptr);

    // Brought to the front when it shows; otherwise shown modally through the
    // dialog service, and its statistics switch applied when it closes.
    void Open();
    // Fills the controls from the host.
    void Prepare();
    void UpdateTexts();

    QLabel* TipLbl;
    QGroupBox* TodayGroup;
    QLabel* TodayLbl;
    QGroupBox* TotalGroup;
    QLabel* TotalLbl;
    QGroupBox* OptsGroup;
    QLabel* Avg1Lbl;
    TStdSpinEdit* SpeedEdit;
    QLabel* Avg2Lbl;
    QPushButton* ResetSpeedBtn;
    QLabel* HourRateLbl;
    TStdSpinEdit* MoneyEdit;
    QLabel* SignLbl;
    QCheckBox* DoStatsCheck;
    QPushButton* ResetBtn;
    QPushButton* OkBtn;
    THelpButton* HelpBtn;

protected:
    // Esc applies the window like OK: there is nothing to cancel.
    void reject() override { accept(); }

private:
    void SetSettingsEnabled(bool on);
    void RatesChanged();

    IStatsHost& fHost;
    bool fOptsLoading = false;
};

} // namespace vdk
