#include "app/AutoLearnWiring.h"

#include "autolearn/AutoLearnEngine.h"
#include "autolearn/AutoLearnLink.h"
#include "autolearn/TypeSpeedometer.h"
#include "controls/FormTranslator.h"
#include "controls/DialogRules.h"
#include "core/DateTime.h"
#include "core/Logger.h"
#include "core/Translator.h"
#include "expansion/ExpansionEngine.h"
#include "shell/Settings.h"

#include <QTimer>
#include <climits>
#include <cmath>

namespace {

constexpr int kDefaultTypingRate = 120;

} // namespace

TAutoLearnWiring::TAutoLearnWiring(TVdkSettings& settings, vdk::TExpansionEngine& expansion, THost host,
                                   const QString& dictionary, bool canResetStats)
    : fSettings(settings)
    , fExpansion(expansion)
    , fHost(std::move(host))
    , fCanResetStats(canResetStats)
    , fEngine(std::make_unique<vdk::TAutoLearnEngine>())
    , fLink(std::make_unique<vdk::TAutoLearnLink>(*fEngine))
{
    vdk::TAutoLearnEngine& engine = *fEngine;
    engine.OnLog = [](const QString& message) { DebugLog().Add(message, true, TLogger::AutoLearn); };
    const auto busy = [this](bool& flag, bool value, const char* line) {
        flag = value;
        DebugLog().Add(QString::fromLatin1(line), true, TLogger::General);
        if (fHost.BusyChanged)
            fHost.BusyChanged();
    };
    engine.OnStartLoad = [this, busy] { busy(fLoading, true, "Loading dictionary..."); };
    engine.OnEndLoad = [this, busy] { busy(fLoading, false, "Finished loading dictionary..."); };
    engine.OnStartSave = [this, busy] { busy(fSaving, true, "Saving dictionary..."); };
    engine.OnEndSave = [this, busy] { busy(fSaving, false, "Finished saving dictionary..."); };
    fLink->FocusIsPassword = fHost.FocusIsPassword;
    fLink->OnPrecisionChanged = [this](int precision) { fSettings.SetAutoLearnPrecisionSetting(precision); };
    ApplySettings();

    // A whole day since the settings were last saved ages the dictionary.
    const double last = fSettings.lastDate();
    const bool newDay = last > 0 && std::floor(vdk::NowLocal()) - std::floor(last) >= 1;
    engine.LoadFromFile(dictionary, newDay);

    fSettings.Attach(TSettingsTarget::AutoLearn, [this](const TVdkSettings&, TCfgId) { ApplySettings(); });
    fSettings.Attach(TSettingsTarget::Statistics, [this](const TVdkSettings&, TCfgId) { UpdateSpeedometer(); });
    vdk::TPhraseInsertion& insertion = fExpansion.Insertion();
    insertion.todayPhrases = fSettings.todayPhrases();
    insertion.totalPhrases = fSettings.totalPhrases();
    fExpansion.Output().todayChars = fSettings.todayChars();
    fExpansion.Output().totalChars = fSettings.totalChars();
    fExpansion.SetAutoLearn(fLink.get());
    UpdateStats();
}

TAutoLearnWiring::~TAutoLearnWiring()
{
    fExpansion.SetAutoLearn(nullptr);
    fSettings.Detach(TSettingsTarget::AutoLearn);
    fSettings.Detach(TSettingsTarget::Statistics);
    fLink->Speedometer = nullptr;
    SaveDictionary();
}

void TAutoLearnWiring::SaveDictionary()
{
    if (fSettings.doSaveWordsDaz())
        fEngine->SaveToFile();
}

void TAutoLearnWiring::ApplySettings()
{
    const TVdkSettings& s = fSettings;
    vdk::TAutoLearnEngine& e = *fEngine;
    e.Active = s.AutoLearnActive();
    e.BigSentence = s.DoBigSentence();
    e.SmallSentence = s.DoLetterSentence();
    e.NumberSentence = s.DoNumSentence();
    e.SpecSentence = s.DoSpecSentence();
    e.WordsOnly = !s.AutoLearnInsideWords();
    e.SetPrecision(s.AutoLearnPrecisionSetting());
    e.SetWordsVsSentences(s.WordVsSentecesProportion());
    e.SetUsageVsLength(s.UsageVsLengthProportion());
    e.SetMaximumResultsCount(s.MaximumAutolearnResults());
    e.SetMaximumWordLife(s.MaximumWordLife());
    e.SetMaximumSize(s.AutoLearnMaxSize());
    e.RememberNumbers = s.AutoLearnDoNumbers();
    e.IgnoreList.clear();
    e.SingleBlockList.clear();
    for (const auto& [text, tag] : s.GetAutoLearnBlockLists())
        (tag == 1 ? e.SingleBlockList : e.IgnoreList) << text;
    e.MinimumResultLength = s.MinimumAutolearnLength();
    e.MinimumWordResultLength = s.WordResLength();
    e.SingleContext = s.DoSingleContext();
    e.SetAllowedApps(s.AutoLearnAllowedApps());
    e.SetDeclinedApps(s.AutolearnDeclinedApps());
    fLink->AutoPrecision = s.DoAutoPrecison();
    fExpansion.Matcher().fAlPopupShowDelay = s.AlPopupShowDelay();
}

void TAutoLearnWiring::UpdateSpeedometer()
{
    const bool wanted = fSettings.DoStatistics() && !fSettings.TypingMeasured();
    vdk::TPhraseInsertion& insertion = fExpansion.Insertion();
    insertion.fDoStats = fSettings.DoStatistics();
    fExpansion.Output().doStats = fSettings.DoStatistics();
    if (wanted == bool(fSpeedometer))
        return;
    if (wanted) {
        fSpeedometer = std::make_unique<vdk::TSpeedometer>();
        fSpeedometer->OnMeasureFinished = [this] { SpeedMeasureFinished(); };
        fSpeedometer->OnMeasureUpdated = [this] {
            if (fHost.ShowMeasureLog && fHost.ShowBalloon)
                fHost.ShowBalloon(fSpeedometer->MeasureLog(), 8, 2000);
        };
    } else {
        fSpeedometer.reset();
    }
    fLink->Speedometer = fSpeedometer.get();
}

// The speedometer fired its last event: it goes once the event has returned.
void TAutoLearnWiring::SpeedMeasureFinished()
{
    const int rate = vdk::MeasuredCharsPerMinute(fSpeedometer->TypingSpeed());
    fLink->Speedometer = nullptr;
    fSpeedometer.release()->deleteLater();
    fSettings.SetuSpeed(rate);
    fSettings.SetTypingMeasured(true);
    if (fHost.ShowBalloon)
        fHost.ShowBalloon(vdkctl::FormatText(Translator().TranslateStr(2221), {QString::number(rate)}), 8, 2000);
    UpdateStats();
}

void TAutoLearnWiring::UpdateStats()
{
    vdk::TPhraseInsertion& insertion = fExpansion.Insertion();
    vdk::TPhraseOutput& output = fExpansion.Output();
    fSettings.SettodayPhrases(insertion.todayPhrases);
    fSettings.SettotalPhrases(insertion.totalPhrases);
    fSettings.SettodayChars(int(std::min<qint64>(output.todayChars, INT_MAX)));
    fSettings.SettotalChars(int(std::min<qint64>(output.totalChars, INT_MAX)));
    fSaved = vdk::ComputeSavings(Counters(), TypingRate(), HourlyRate(), DoStatistics());
    if (fHost.StatsChanged)
        fHost.StatsChanged();
}

void TAutoLearnWiring::OpenStats()
{
    if (!fStatsForm) {
        fStatsForm = std::make_unique<vdk::TStatsForm>(*this, fHost.Parent);
        TranslateForm(fStatsForm.get());
    }
    fStatsForm->Open();
}

vdk::TStatsCounters TAutoLearnWiring::Counters()
{
    return {fSettings.todayPhrases(), fSettings.totalPhrases(), fSettings.todayChars(), fSettings.totalChars()};
}

int TAutoLearnWiring::TypingRate()
{
    return fSettings.uSpeed();
}

int TAutoLearnWiring::HourlyRate()
{
    return fSettings.uLoan();
}

bool TAutoLearnWiring::DoStatistics()
{
    return fSettings.DoStatistics();
}

bool TAutoLearnWiring::TypingMeasured()
{
    return fSettings.TypingMeasured();
}

bool TAutoLearnWiring::CanConfigGlobal()
{
    return !fHost.CanConfigGlobal || fHost.CanConfigGlobal();
}

void TAutoLearnWiring::SetRates(int typingRate, int hourlyRate)
{
    fSettings.SetuSpeed(typingRate);
    fSettings.SetuLoan(hourlyRate);
    UpdateStats();
}

void TAutoLearnWiring::ResetTypingRate()
{
    fSettings.SetTypingMeasured(false);
    fSettings.SetuSpeed(kDefaultTypingRate);
    UpdateStats();
}

void TAutoLearnWiring::ResetStats()
{
    vdk::TPhraseInsertion& insertion = fExpansion.Insertion();
    insertion.todayPhrases = insertion.totalPhrases = 0;
    fExpansion.Output().todayChars = fExpansion.Output().totalChars = 0;
    UpdateStats();
}

void TAutoLearnWiring::SetDoStatistics(bool on)
{
    if (on == fSettings.DoStatistics())
        return;
    if (!on)
        ResetStats();
    fSettings.SetDoStatistics(on);
    UpdateStats();
}
