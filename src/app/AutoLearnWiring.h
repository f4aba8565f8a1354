// The program's auto-learn and statistics: one engine for the whole run with
// its dictionary, plugged into the expansion pipeline; the typing
// speedometer while the typing rate is unmeasured; the statistics counters,
// kept in the settings, and the statistics window.
#pragma once

#include "autolearn/AutoLearnCenter.h"
#include "autolearn/StatsForm.h"
#include "shell/SettingsCommands.h"

#include <QString>
#include <memory>
#include <thread>

class QObject;
class QWidget;
class TVdkMainFile;
class TVdkSettings;
class TLearnedPhrases;

namespace vdk {
class ISentMailSource;
class TAutoLearnTool;
class TAutoMon;
class TLearnDlg;
struct AutoWordRec;
class TAutoLearnCenter;
class TAutoLearnEngine;
class TAutoLearnLink;
class TExpansionEngine;
class TSpeedometer;
} // namespace vdk

// What the program's auto-learn asks of the program around it.
class IAutoLearnHost {
public:
    virtual ~IAutoLearnHost() = default;
    // The accessibility layer reports a password field in front.
    virtual bool FocusIsPassword() = 0;
    virtual void ShowBalloon(const QString& text, int kind, int ms) = 0;
    // The saved figures changed: status bar and tray hint follow.
    virtual void StatsChanged() = 0;
    virtual bool CanConfigGlobal() = 0;
    // The dictionary started or ended loading or saving: the status line follows.
    virtual void BusyChanged() = 0;
    // Auto-learn changed the phrase library's special files.
    virtual void LibraryChanged() = 0;
    virtual void PlayEventSound(int index) = 0;
    // The caption of the main window of a typed-text record's target.
    virtual QString CaptionOf(const vdk::AutoWordRec& rec) = 0;
    // Bulk learning: the lines of a document file (raises on failure), the
    // clipboard's text, the text of all phrases outside password-protected
    // files, and expansion switched off meanwhile.
    virtual QStringList ReadDocument(const QString& fileName) = 0;
    virtual QString ClipboardText() = 0;
    virtual QString AllPhraseText() = 0;
    virtual void SetExpansionEnabled(bool enabled) = 0;
    virtual void OpenALSettings() = 0;
    // Where sent mail is read from.
    virtual std::unique_ptr<vdk::ISentMailSource> SentMail() = 0;
};

// What auto-learn is started with.
struct TAutoLearnStart {
    QWidget* Parent = nullptr;
    // The phrase library whose special files auto-learn fills; null: none.
    TVdkMainFile* Library = nullptr;
    // Under the debug switch: the folder that receives the sentences a learn dialog listed.
    QString DebugFolder;
    // The expert windows of the command line (-altoolbar, -automon).
    bool ShowToolbar = false;
    bool ShowMonitor = false;
    // Started hidden ("-hidden"): every measure of the typing rate is reported in a balloon.
    bool ShowMeasureLog = false;
};

class TAutoLearnWiring final : public vdk::IStatsHost, public IDictionaryCommands {
public:
    // Loads the dictionary (aged when a day passed since the settings' last date).
    TAutoLearnWiring(TVdkSettings& settings, vdk::TExpansionEngine& expansion, IAutoLearnHost& host,
                     TAutoLearnStart start, const QString& dictionary, bool canResetStats);
    // Unplugs the engine and saves the dictionary.
    ~TAutoLearnWiring() override;

    // The engine with its dictionary: waits for a dictionary still being read.
    vdk::TAutoLearnEngine& Engine()
    {
        WaitForDictionary();
        return *fEngine;
    }
    // The sentence typed so far is dropped; kept in order with what was typed
    // while the dictionary loads.
    void ClearSentence();
    vdk::TAutoLearnCenter& Center() { return *fCenter; }
    // A day or more passed since the settings were last saved.
    bool NewDay() const;
    vdk::TSpeedometer* Speedometer() { return fSpeedometer.get(); }
    // The counters of the pipeline go to the settings and the saved figures are recomputed.
    void UpdateStats();
    vdk::TStatsSaved Saved() const { return fSaved; }
    bool DictionaryLoading() const { return fLoading; }
    // The dictionary of the start is still being read beside the program.
    bool DictionaryPending() const { return fLoadThread.joinable(); }
    bool DictionarySaving() const { return fSaving; }
    void OpenStats();
    vdk::TStatsForm* StatsForm() { return fStatsForm.get(); }
    // Offers to switch auto-learn off where the user's language writes no blanks between words.
    void CheckAsian();
    // Saves the dictionary when it changed.
    void SaveDictionary();
    // The commands of an offered suggestion's own menu: remove it (asking
    // about a single word), no more suggestions in the program the user types
    // in, and auto-learn off.
    void RemoveSuggestion(const QString& text);
    void DeclineInApp(const QString& appExe);
    void TurnOff();

    // IDictionaryCommands
    int WordCount() const override;
    bool ReadOnly() const override;
    QString Path() const override;
    // Clears the dictionary and deletes its file (the caller asked first).
    void Clear() override;
    void Learn(int source) override;
    // Sent mail learned for the import wizard, each sentence weighed by its usage.
    void WizAutoOLLearn();
    // The Sent folder named in the options can be read.
    bool SentMailAvailable() const;
    bool EditWordList(QList<QPair<QString, int>>& blocked) override;
    bool AutoCorrectHasEntries() const override;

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
    // The dictionary is read on a worker into an engine of its own and taken
    // over when it is done; typing meanwhile is kept by the link.
    void StartDictionaryLoad(const QString& dictionary, bool newDay);
    void FinishDictionaryLoad();
    void WaitForDictionary() const;
    void ApplySettings();
    // The sentences of a source for the learn dialog; false when there are none or the user cancelled.
    bool CollectSentences(int source, bool wizard, vdk::TLearnDlg& dialog);
    void LearnFrom(int source, bool wizard);
    std::unique_ptr<vdk::ISentMailSource> SentMail() const;
    void ShowError(const QString& text);
    void MakeExpertWindows();
    // The monitor exists while the settings ask for it.
    void SetMonitor(bool on);
    void MainWindowShown(bool shown);
    bool MainWindowVisible() const;
    void ClearAfterAsking();
    // The speedometer exists exactly while statistics are on and the rate is unmeasured.
    void UpdateSpeedometer();
    void SpeedMeasureFinished();

    TVdkSettings& fSettings;
    vdk::TExpansionEngine& fExpansion;
    IAutoLearnHost& fHost;
    TAutoLearnStart fStart;
    bool fCanResetStats;
    std::unique_ptr<vdk::TAutoLearnEngine> fEngine;
    std::unique_ptr<vdk::TAutoLearnLink> fLink;
    vdk::TNoAutoLearnPhrases fNoPhrases;
    std::unique_ptr<TLearnedPhrases> fPhrases;
    std::unique_ptr<vdk::TAutoLearnCenter> fCenter;
    std::unique_ptr<vdk::TSpeedometer> fSpeedometer;
    std::unique_ptr<vdk::TStatsForm> fStatsForm;
    std::unique_ptr<vdk::TAutoLearnTool> fToolbar;
    std::unique_ptr<vdk::TAutoMon> fMonitor;
    bool fExpertReady = false;
    // Watches the main window showing and hiding.
    std::unique_ptr<QObject> fWatch;
    vdk::TStatsSaved fSaved;
    bool fLoading = false, fSaving = false;
    struct TDictionaryLoad;
    std::shared_ptr<TDictionaryLoad> fLoad;
    mutable std::thread fLoadThread;
    std::unique_ptr<QObject> fLoadContext;
};
