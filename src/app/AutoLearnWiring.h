// The program's auto-learn and statistics: one engine for the whole run with
// its dictionary, plugged into the expansion pipeline; the typing
// speedometer while the typing rate is unmeasured; the statistics counters,
// kept in the settings, and the statistics window.
#pragma once

#include "autolearn/StatsForm.h"

#include <QString>
#include <functional>
#include <memory>

class QWidget;
class TVdkSettings;

namespace vdk {
class TAutoLearnEngine;
class TAutoLearnLink;
class TExpansionEngine;
class TSpeedometer;
} // namespace vdk

class TAutoLearnWiring final : public vdk::IStatsHost {
public:
    struct THost {
        // The accessibility layer reports a password field in front.
        std::function<bool()> FocusIsPassword;
        std::function<void(const QString& text, int kind, int ms)> ShowBalloon;
        // The saved figures changed: status bar and tray hint follow.
        std::function<void()> StatsChanged;
        std::function<bool()> CanConfigGlobal;
        // The dictionary started (true) or ended loading or saving: the status line follows.
        std::function<void()> BusyChanged;
        QWidget* Parent = nullptr;
        // Started hidden ("-hidden"): every measure of the typing rate is reported in a balloon.
        bool ShowMeasureLog = false;
    };

    // Loads the dictionary (aged when a day passed since the settings' last date).
    TAutoLearnWiring(TVdkSettings& settings, vdk::TExpansionEngine& expansion, THost host,
                     const QString& dictionary, bool canResetStats);
    // Unplugs the engine and saves the dictionary.
    ~TAutoLearnWiring() override;

    vdk::TAutoLearnEngine& Engine() { return *fEngine; }
    vdk::TSpeedometer* Speedometer() { return fSpeedometer.get(); }
    // The counters of the pipeline go to the settings and the saved figures are recomputed.
    void UpdateStats();
    vdk::TStatsSaved Saved() const { return fSaved; }
    bool DictionaryLoading() const { return fLoading; }
    bool DictionarySaving() const { return fSaving; }
    void OpenStats();
    vdk::TStatsForm* StatsForm() { return fStatsForm.get(); }
    // Saves the dictionary when it changed.
    void SaveDictionary();

    // IStatsHost
    vdk::TStatsCounters Counters() override;
    int TypingRate() override;
    int HourlyRate() override;
    bool DoStatistics() override;
    bool TypingMeasured() override;
    bool CanConfigGlobal() override;
    bool CanResetStats() override { return fCanResetStats; }
    void SetRates(int typingRate, int hourlyRate) override;
    void ResetTypingRate() override;
    void ResetStats() override;
    void SetDoStatistics(bool on) override;

private:
    void ApplySettings();
    // The speedometer exists exactly while statistics are on and the rate is unmeasured.
    void UpdateSpeedometer();
    void SpeedMeasureFinished();

    TVdkSettings& fSettings;
    vdk::TExpansionEngine& fExpansion;
    THost fHost;
    bool fCanResetStats;
    std::unique_ptr<vdk::TAutoLearnEngine> fEngine;
    std::unique_ptr<vdk::TAutoLearnLink> fLink;
    std::unique_ptr<vdk::TSpeedometer> fSpeedometer;
    std::unique_ptr<vdk::TStatsForm> fStatsForm;
    vdk::TStatsSaved fSaved;
    bool fLoading = false, fSaving = false;
};
