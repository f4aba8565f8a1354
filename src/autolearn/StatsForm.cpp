/*
 * Builds the statistics dialog and keeps its controls in step with an IStatsHost, which owns the
 * counters, the rates and the switch. Open fills the controls through Prepare, runs the dialog and
 * hands the switch back afterwards, while rate edits go to the host at once through RatesChanged.
 * Every change of rates or counters made here ends in UpdateTexts, which reads the host again and
 * recomputes the savings. The flag fOptsLoading marks the times when code, not the user, is
 * setting the spin boxes.
 */
#include "autolearn/StatsForm.h"

#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/DialogService.h"
#include "controls/FormTranslator.h"
#include "controls/HelpButton.h"
#include "controls/StdSpinEdit.h"
#include "core/Translator.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace vdk {

namespace {

// Shown after a reset of the typing rate; it lies inside the 20 to 750 range of SpeedEdit and is
// separate from that control's own default value of 40.
constexpr int kDefaultTypingRate = 120;

} // namespace

TStatsForm::TStatsForm(IStatsHost& host, QWidget* parent)
    : QDialog(parent)
    , fHost(host)
{
    setObjectName(QStringLiteral("StatsForm"));
    setProperty("vdkTag", 501);
    TipLbl = vdkctl::MakeLabel(this, "TipLbl", 502, true);
    TodayGroup = vdkctl::MakePart<QGroupBox>(this, "TodayGroup", 503);
    TodayLbl = vdkctl::MakeLabel(TodayGroup, "TodayLbl", 0, true);
    TotalGroup = vdkctl::MakePart<QGroupBox>(this, "TotalGroup", 504);
    TotalLbl = vdkctl::MakeLabel(TotalGroup, "TotalLbl", 0, true);
    OptsGroup = vdkctl::MakePart<QGroupBox>(this, "OptsGroup", 505);
    Avg1Lbl = vdkctl::MakeLabel(OptsGroup, "Avg1Lbl", 506);
    SpeedEdit = vdkctl::MakePart<TStdSpinEdit>(OptsGroup, "SpeedEdit");
    SpeedEdit->SetMin(20);
    SpeedEdit->SetMax(750);
    SpeedEdit->SetDefaultValue(40);
    Avg2Lbl = vdkctl::MakeLabel(OptsGroup, "Avg2Lbl", 507, true);
    ResetSpeedBtn = vdkctl::MakePart<QPushButton>(OptsGroup, "ResetSpeedBtn", 510);
    HourRateLbl = vdkctl::MakeLabel(OptsGroup, "HourRateLbl", 508);
    MoneyEdit = vdkctl::MakePart<TStdSpinEdit>(OptsGroup, "MoneyEdit");
    MoneyEdit->SetMin(1);
    MoneyEdit->SetMax(500);
    MoneyEdit->SetDefaultValue(5);
    SignLbl = vdkctl::MakeLabel(OptsGroup, "SignLbl");
    SignLbl->setText(QStringLiteral("$"));
    DoStatsCheck = vdkctl::MakeCheck(this, "DoStatsCheck", 373, "Enable &Statistics");
    ResetBtn = vdkctl::MakePart<QPushButton>(this, "ResetBtn", 519);
    OkBtn = vdkctl::MakePart<QPushButton>(this, "OkBtn", 700);
    OkBtn->setDefault(true);
    HelpBtn = new THelpButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setProperty("vdkTag", 816);
    HelpBtn->HelpKeyword = QStringLiteral("stats");

    auto* today = new QVBoxLayout(TodayGroup);
    today->addWidget(TodayLbl);
    auto* total = new QVBoxLayout(TotalGroup);
    total->addWidget(TotalLbl);
    auto* opts = new QGridLayout(OptsGroup);
    opts->addWidget(Avg1Lbl, 0, 0);
    opts->addWidget(SpeedEdit, 0, 1);
    opts->addWidget(Avg2Lbl, 0, 2);
    opts->addWidget(ResetSpeedBtn, 0, 3);
    opts->addWidget(HourRateLbl, 1, 0);
    opts->addWidget(MoneyEdit, 1, 1);
    opts->addWidget(SignLbl, 1, 2, 1, 2);
    opts->setColumnStretch(2, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(OkBtn, QDialogButtonBox::AcceptRole);
    buttons->addButton(ResetBtn, QDialogButtonBox::ResetRole);
    buttons->addButton(HelpBtn, QDialogButtonBox::HelpRole);
    auto* body = new QVBoxLayout(this);
    body->addWidget(TipLbl);
    body->addWidget(TodayGroup);
    body->addWidget(TotalGroup);
    body->addWidget(OptsGroup);
    body->addWidget(DoStatsCheck);
    body->addWidget(buttons);
    // The window keeps to its size hint, so it shrinks or grows when UpdateTexts hides or shows
    // the total group.
    body->setSizeConstraint(QLayout::SetFixedSize);
    TipLbl->setFixedWidth(514);
    vdkctl::ApplyTags(this);

    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(SpeedEdit, &TStdSpinEdit::Changed, this, [this] { RatesChanged(); });
    connect(MoneyEdit, &TStdSpinEdit::Changed, this, [this] { RatesChanged(); });
    // The clicked signal comes from the user only, so setChecked in Prepare does not run this. The
    // host learns of the new state when Open returns from the dialog, so the figures shown do not
    // change with the click.
    connect(DoStatsCheck, &QCheckBox::clicked, this, [this] { SetSettingsEnabled(DoStatsCheck->isChecked()); });
    connect(ResetSpeedBtn, &QPushButton::clicked, this, [this] {
        fHost.ResetTypingRate();
        // With the flag set, a Changed signal from SetPosition is ignored by RatesChanged;
        // otherwise the default would be sent to the host as a rate the user chose, right after
        // the reset.
        fOptsLoading = true;
        SpeedEdit->SetPosition(kDefaultTypingRate);
        fOptsLoading = false;
        UpdateTexts();
    });
    connect(ResetBtn, &QPushButton::clicked, this, [this] {
        fHost.ResetStats();
        UpdateTexts();
    });
}

// Greys the rate controls while statistics are switched off. DoStatsCheck and ResetBtn are left
// out on purpose: the user needs the check box to switch statistics on again.
void TStatsForm::SetSettingsEnabled(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{SpeedEdit, MoneyEdit, Avg1Lbl, Avg2Lbl, HourRateLbl, SignLbl})
        w->setEnabled(on);
}

void TStatsForm::RatesChanged()
{
    // Both rates are sent together, so a signal let through while Prepare is half done would pair
    // the new typing rate with the old content of MoneyEdit and overwrite the host's hourly rate
    // before it is read.
    if (fOptsLoading)
        return;
    fHost.SetRates(SpeedEdit->Position(), MoneyEdit->Position());
    UpdateTexts();
}

void TStatsForm::Prepare()
{
    fOptsLoading = true;
    SpeedEdit->SetPosition(fHost.TypingRate());
    MoneyEdit->SetPosition(fHost.HourlyRate());
    const QString sign = QLocale().currencySymbol();
    // Only the sign follows the locale; the amount is not converted. A locale without a currency
    // symbol gets the dollar sign.
    SignLbl->setText(sign.isEmpty() ? QStringLiteral("$") : sign);
    DoStatsCheck->setChecked(fHost.DoStatistics());
    // Without the right to change program-wide settings the window is read-only for these
    // controls, though the figures still show.
    const bool may = fHost.CanConfigGlobal();
    for (QWidget* w : std::initializer_list<QWidget*>{ResetBtn, DoStatsCheck, SpeedEdit, MoneyEdit, Avg1Lbl, Avg2Lbl,
                                                       HourRateLbl, SignLbl})
        w->setEnabled(may);
    // Cleared before the texts are built, so that the user's later edits reach the host.
    fOptsLoading = false;
    UpdateTexts();
}

void TStatsForm::UpdateTexts()
{
    // The label in front of the rate tells whether the host's figure was measured or not.
    Avg1Lbl->setText(Translator().TranslateStr(fHost.TypingMeasured() ? 509 : 506));
    // One copy of the counters serves both the savings and the texts, so the numbers in a sentence
    // agree with each other.
    const TStatsCounters counters = fHost.Counters();
    const TStatsSaved saved =
        ComputeSavings(counters, fHost.TypingRate(), fHost.HourlyRate(), fHost.DoStatistics());
    TodayLbl->setText(TodayStatsText(counters, saved));
    TotalGroup->setVisible(TotalStatsVisible(saved));
    TotalLbl->setText(TotalStatsVisible(saved) ? TotalStatsText(counters, saved) : QString());
}

void TStatsForm::Open()
{
    // A second call while the window shows must not enter ExecDialog again or reload the controls
    // under the user.
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    ResetBtn->setVisible(fHost.CanResetStats());
    Prepare();
    DialogService().ExecDialog(this);
    // Reached however the dialog was closed, since reject is turned into accept; the check box is
    // therefore applied after Esc too.
    fHost.SetDoStatistics(DoStatsCheck->isChecked());
}

} // namespace vdk
