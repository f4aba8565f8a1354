/*
 * Joins the auto-learn engine to typing, settings, the learned-phrase files and the windows around
 * it. Typed text comes in through the link, suggestions and corrections go through the center, and
 * changed settings reach the engine through ApplySettings. The dictionary is normally read by a
 * worker thread into an engine of its own and handed over on the calling thread, so methods that
 * need the words first call WaitForDictionary. Learning gathers sentences, lets the user filter
 * them and passes them to the center. Typing statistics are counted in the expansion engine and
 * copied to the settings from there.
 */
#include "app/AutoLearnWiring.h"

#include "app/LearnedPhrases.h"
#include "autolearn/AutoLearnCenter.h"
#include "autolearn/AutoLearnEngine.h"
#include "autolearn/AutoLearnLink.h"
#include "autolearn/AutoLearnTool.h"
#include "autolearn/LearnDlg.h"
#include "autolearn/RemWordsDlg.h"
#include "autolearn/SentMail.h"
#include "autolearn/TypeSpeedometer.h"
#include "controls/FormTranslator.h"
#include "controls/DialogRules.h"
#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "controls/WaitForm.h"
#include "core/DateTime.h"
#include "core/Logger.h"
#include "core/Versions.h"
#include "data/TriggerRules.h"
#include "core/Translator.h"
#include "expansion/ExpansionEngine.h"
#include "shell/Settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QSpinBox>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <climits>
#include <cmath>

namespace {

// In characters per minute, the unit SpeedMeasureFinished stores; ResetTypingRate returns to it.
constexpr int kDefaultTypingRate = 120;
// How far back the wizard reads sent mail; an import from the menu asks the user instead.
constexpr int kMailAgeDays = 365;

} // namespace

// The callbacks are connected first, then the settings applied, then the dictionary loaded, and
// the link is given to the expansion engine near the end, so typing meets a configured engine.
TAutoLearnWiring::TAutoLearnWiring(TVdkSettings& settings, vdk::TExpansionEngine& expansion, IAutoLearnHost& host,
                                   TAutoLearnStart start, const QString& dictionary, bool canResetStats)
    : fSettings(settings)
    , fExpansion(expansion)
    , fHost(host)
    , fStart(std::move(start))
    , fCanResetStats(canResetStats)
    , fEngine(std::make_unique<vdk::TAutoLearnEngine>())
    , fLink(std::make_unique<vdk::TAutoLearnLink>(*fEngine))
{
    vdk::TAutoLearnEngine& engine = *fEngine;
    engine.OnLog = [](const QString& message) { DebugLog().Add(message, true, TLogger::AutoLearn); };
    // The flag changes before the host is told, so a host that asks during BusyChanged sees the
    // new state. The callbacks below hold copies of this lambda, as the local one is gone when
    // they run.
    const auto busy = [this](bool& flag, bool value, const char* line) {
        flag = value;
        DebugLog().Add(QString::fromLatin1(line), true, TLogger::General);
        fHost.BusyChanged();
    };
    engine.OnStartLoad = [this, busy] { busy(fLoading, true, "Loading dictionary..."); };
    engine.OnEndLoad = [this, busy] { busy(fLoading, false, "Finished loading dictionary..."); };
    engine.OnStartSave = [this, busy] { busy(fSaving, true, "Saving dictionary..."); };
    engine.OnEndSave = [this, busy] { busy(fSaving, false, "Finished saving dictionary..."); };
    fLink->FocusIsPassword = [this] { return fHost.FocusIsPassword(); };
    // The new precision is stored in the settings, so it takes the same way as a change made by
    // the user and the toolbar follows through ApplySettings.
    fLink->OnPrecisionChanged = [this](int precision) { fSettings.SetAutoLearnPrecisionSetting(precision); };
    // Without a library fPhrases stays null and the center works with fNoPhrases instead, so later
    // uses of fPhrases must test it.
    if (fStart.Library) {
        fPhrases = std::make_unique<TLearnedPhrases>(*fStart.Library);
        fPhrases->Closing = [this] { return fSettings.Closing(); };
        fPhrases->MaxDescLength = [this] { return fSettings.maxDescLength(); };
        fPhrases->Changed = [this] { fHost.LibraryChanged(); };
    }
    fCenter = std::make_unique<vdk::TAutoLearnCenter>(
        engine, fPhrases ? static_cast<vdk::IAutoLearnPhrases&>(*fPhrases) : fNoPhrases);
    fCenter->OnDebugLine = [](const QString& line) { DebugLog().Add(line, true, TLogger::AutoLearn); };
    fCenter->OnAutoCorrectAdded = [this](const QString& wrong, const QString& right) {
        fHost.ShowBalloon(vdkctl::FormatText(Translator().TranslateStr(2222), {wrong, right}), 1, 2000);
        fHost.PlayEventSound(4);
    };
    // The center's decision returns to the engine through the handled reference.
    engine.OnSuggestAutoCorrect = [this](const QString& wrong, const QString& right, int count, bool& handled) {
        fCenter->SuggestAutoCorrect(wrong, right, count, handled);
    };
    fLink->OnSentenceFinished = [this](const QString& sentence, const vdk::AutoWordRec& rec) {
        fCenter->AddLastSentence(sentence, rec.AppExe, fHost.CaptionOf(rec));
    };
    fLink->OnSuggestionAccepted = [this](const QString& text) { fCenter->SuggestionAccepted(text); };
    // The auto-correct file may be switched on or off at any time.
    fLink->CorrectionsOn = [this] { return fSettings.DoCorrectFolder(); };
    // The new-day question is asked at the time of the switch, not when the wiring is made.
    fLink->OnSwitchDictionary = [this](const QString& file, bool readOnly) {
        fCenter->SwitchDictionary(file, readOnly, NewDay());
    };
    // Needs the center, which it writes to, and comes before the load so that a direct load ages
    // words by the user's limits. No monitor opens yet because fExpertReady is still false.
    ApplySettings();

    // The expert windows list the words from the start; otherwise the
    // dictionary is read while the program starts and the user types.
    if (fStart.ShowToolbar || fStart.ShowMonitor)
        engine.LoadFromFile(dictionary, NewDay());
    else
        StartDictionaryLoad(dictionary, NewDay());
    // Comes after a direct load, since the toolbar copies the word list while it is made.
    MakeExpertWindows();

    fSettings.Attach(TSettingsTarget::AutoLearn, [this](const TVdkSettings&, TCfgId) { ApplySettings(); });
    fSettings.Attach(TSettingsTarget::Statistics, [this](const TVdkSettings&, TCfgId) { UpdateSpeedometer(); });
    // The stored counts must go into the expansion engine before UpdateStats below, which copies
    // the other way. In the reverse order the engine's own counts would overwrite the stored
    // totals.
    vdk::TPhraseInsertion& insertion = fExpansion.Insertion();
    insertion.todayPhrases = fSettings.todayPhrases();
    insertion.totalPhrases = fSettings.totalPhrases();
    fExpansion.Output().todayChars = fSettings.todayChars();
    fExpansion.Output().totalChars = fSettings.totalChars();
    fExpansion.SetAutoLearn(fLink.get());
    UpdateStats();
}

// Takes things apart in an order that matters: the worker is joined, then the sources of events
// are cut off, then the windows store their bounds and go, and the dictionary is saved last. A
// std::thread destroyed while still joinable would end the program.
TAutoLearnWiring::~TAutoLearnWiring()
{
    WaitForDictionary();
    fWatch.reset();
    fExpansion.SetAutoLearn(nullptr);
    // Detached before the bounds are stored below. A setter that applied the settings again would
    // call SetMonitor with doMonitor still on and could open a new monitor in the middle of the
    // teardown.
    fSettings.Detach(TSettingsTarget::AutoLearn);
    fSettings.Detach(TSettingsTarget::Statistics);
    fLink->Speedometer = nullptr;
    fLink->OnCountsChanged = nullptr;
    if (fToolbar) {
        fSettings.SetToolbarLeft(fToolbar->x());
        fSettings.SetToolbarTop(fToolbar->y());
        fSettings.SetToolbarWidth(fToolbar->width());
        fSettings.SetToolbarHeight(fToolbar->height());
    }
    // These three callbacks reach into the toolbar or the monitor, so they are emptied while both
    // still exist.
    fEngine->OnNewWord = nullptr;
    fEngine->OnHistorySentence = nullptr;
    fEngine->OnUpdateSentence = nullptr;
    fToolbar.reset();
    // Stores the monitor's bounds as well as closing it; doMonitor itself is left alone, so the
    // window returns at the next start.
    SetMonitor(false);
    SaveDictionary();
}

namespace {

// Tells when a window shows or hides.
class TShowWatch final : public QObject {
public:
    // Not the window's child: whichever goes first, the filter goes with it.
    TShowWatch(QWidget* window, std::function<void(bool shown)> changed) : fChanged(std::move(changed))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            fChanged(event->type() == QEvent::Show);
        // False lets the event go on to the window; the watch merely listens.
        return false;
    }

private:
    std::function<void(bool shown)> fChanged;
};

// A window whose stored top-left corner lies off every screen comes back at the top right.
void PlaceExpertWindow(QWidget& window, int left, int top, int width, int height)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The rectangle around all screens, so a window on a second monitor counts as visible. With no
    // screen at all it is empty and the stored bounds are used unchanged.
    const QRect desktop = screen ? screen->virtualGeometry() : QRect();
    const QRect bounds(left, top, width, height);
    window.setGeometry(desktop.isEmpty() ? bounds : vdk::PlaceOnDesktop(bounds, desktop));
}

// Shown again: a window left off every screen (a monitor unplugged meanwhile) comes back.
void ShowExpertWindow(QWidget& window)
{
    // A window already on show is left where the user put it.
    if (!window.isVisible())
        PlaceExpertWindow(window, window.x(), window.y(), window.width(), window.height());
    window.show();
}

} // namespace

// What the loading thread and the wiring share. File, NewDay and ProgramVersion are filled in
// before the thread starts, and no lock is needed because the results are read after the join.
struct TAutoLearnWiring::TDictionaryLoad {
    QString File;
    bool NewDay = false;
    int ProgramVersion = 0;
    // Written by the worker, read once it has been joined.
    std::unique_ptr<vdk::TAutoLearnEngine> Engine;
    // Whether the file was there before loading; a dictionary that did not exist yet has no words
    // to age.
    bool Existed = false;
    // The worker's log lines, kept here and replayed on the wiring's thread.
    QStringList Log;
};

// Reads the dictionary in a worker thread. The worker fills an engine of its own and never touches
// fEngine's words, so fEngine stays usable but without the dictionary until FinishDictionaryLoad
// takes it over.
void TAutoLearnWiring::StartDictionaryLoad(const QString& dictionary, bool newDay)
{
    // Matched by the Release in FinishDictionaryLoad; between the two the link is held because the
    // words are not there yet.
    fLink->Hold();
    // Not shown as busy: nothing waits for it, and the status line and the
    // tray's hint keep telling what they told before.
    DebugLog().Add(QStringLiteral("Loading dictionary..."), true, TLogger::General);
    auto load = std::make_shared<TDictionaryLoad>();
    load->File = dictionary;
    load->NewDay = newDay;
    load->ProgramVersion = fEngine->ProgramVersion;
    fLoad = load;
    // Belongs to this thread, so the call the worker queues on it runs here. The pointer the
    // worker holds stays valid because FinishDictionaryLoad joins the thread before it resets the
    // context.
    fLoadContext = std::make_unique<QObject>();
    QObject* context = fLoadContext.get();
    fLoadThread = std::thread([this, load, context] {
        auto engine = std::make_unique<vdk::TAutoLearnEngine>();
        engine->ProgramVersion = load->ProgramVersion;
        engine->OnLog = [load](const QString& message) { load->Log << message; };
        load->Existed = QFileInfo::exists(load->File);
        // Loaded without ageing, whatever the day: this engine knows none of the user's settings.
        engine->LoadFromFile(load->File, false);
        // Breaks a circle of ownership: the callback holds load, and load is about to own the
        // engine that holds the callback. Left in place, neither would be freed if the load were
        // dropped.
        engine->OnLog = nullptr;
        load->Engine = std::move(engine);
        // The context goes before the thread is joined: a queued call
        // that finds it gone does nothing.
        QMetaObject::invokeMethod(context, [this] { FinishDictionaryLoad(); }, Qt::QueuedConnection);
    });
}

// Reached from the worker's queued call or, if the words are needed sooner, from
// WaitForDictionary. Whichever comes first does the work; the other finds no joinable thread and
// returns.
void TAutoLearnWiring::FinishDictionaryLoad()
{
    if (!fLoadThread.joinable())
        return;
    fLoadThread.join();
    // Deleting the context also discards a queued call that has not run yet.
    fLoadContext.reset();
    const std::shared_ptr<TDictionaryLoad> load = std::move(fLoad);
    vdk::TAutoLearnEngine& engine = *fEngine;
    if (engine.OnLog)
        for (const QString& line : std::as_const(load->Log))
            engine.OnLog(line);
    // The words move into the engine that the callbacks and the link are tied to, so nothing has
    // to be connected again. The worker's emptied engine is freed right away.
    engine.TakeDictionary(*load->Engine);
    load->Engine.reset();
    // The ageing of a new day, with this engine's settings.
    if (load->NewDay && load->Existed && !engine.LoadFailed())
        engine.AgeWords();
    // Typing may use the engine from here, with the dictionary in place and already aged.
    fLink->Release();
    DebugLog().Add(QStringLiteral("Finished loading dictionary..."), true, TLogger::General);
}

// Blocks the caller until the load is over and costs next to nothing afterwards. The const_cast
// lets const queries such as WordCount finish the load.
void TAutoLearnWiring::WaitForDictionary() const
{
    if (fLoadThread.joinable())
        const_cast<TAutoLearnWiring*>(this)->FinishDictionaryLoad();
}

void TAutoLearnWiring::ClearSentence()
{
    fLink->ClearSentence();
}

// False as well when there is no main window, so the expert windows then show at once.
bool TAutoLearnWiring::MainWindowVisible() const
{
    return fStart.Parent && fStart.Parent->isVisible();
}

void TAutoLearnWiring::MakeExpertWindows()
{
    vdk::TAutoLearnEngine& engine = *fEngine;
    if (fStart.ShowToolbar) {
        fToolbar = std::make_unique<vdk::TAutoLearnTool>();
        vdk::TAutoLearnTool& t = *fToolbar;
        // The toolbar's list runs parallel to the engine's words: insertions and removals later
        // use the engine's index, so both must keep the same order.
        QStringList words;
        for (const auto& [text, count] : engine.WordWideStrings(true))
            words << text;
        t.SetWords(words);
        t.SetPrecision(engine.Precision());
        t.SetInsideWords(!engine.WordsOnly);
        t.SetMaxResults(engine.MaximumResultsCount());
        t.SetCounts(fLink->PopupDeclined(), fLink->SuggestionMissCount());
        // Connected after the controls have their first values, so filling them in does not write
        // to the settings. A change by the user goes to the settings and comes back to the engine
        // through ApplySettings.
        t.OnPrecision = [this](int precision) { fSettings.SetAutoLearnPrecisionSetting(precision); };
        t.OnInsideWords = [this](bool inside) { fSettings.SetAutoLearnInsideWords(inside); };
        t.OnMaxResults = [this](int count) { fSettings.SetMaximumAutolearnResults(count); };
        t.OnOpenSettings = [this] { fHost.OpenALSettings(); };
        t.OnLearn = [this] { Learn(1); };
        t.OnClear = [this] { ClearAfterAsking(); };
        engine.OnNewWord = [this](const QString& word, int index) { fToolbar->InsertWord(index, word); };
        engine.OnHistorySentence = [this] {
            if (const QString text = fEngine->CurrentText(); !text.isEmpty())
                fToolbar->AddHistory(text);
        };
        // Takes the place of the logger set in the constructor: with a toolbar, the center's lines
        // appear there.
        fCenter->OnDebugLine = [this](const QString& line) { fToolbar->AddDebug(line); };
        fLink->OnCountsChanged = [this] { fToolbar->SetCounts(fLink->PopupDeclined(), fLink->SuggestionMissCount()); };
        PlaceExpertWindow(t, fSettings.ToolbarLeft(), fSettings.ToolbarTop(), fSettings.ToolbarWidth(),
                          fSettings.ToolbarHeight());
        // It stands in for the main window while that is in the tray.
        t.setVisible(!MainWindowVisible());
    }
    // Set even when neither window exists, because the monitor can be switched on later; until
    // then the callback returns at once.
    engine.OnUpdateSentence = [this] {
        if (!fToolbar && !fMonitor)
            return;
        // Runs while the user types, so a failure to display is logged and goes no further into
        // the typing code.
        try {
            if (fToolbar)
                fToolbar->SetSentence(fEngine->CurrentText());
            if (fMonitor) {
                QList<vdk::TSuggestionDebugLine> lines;
                fEngine->GetSuggestionsDebug(lines);
                fMonitor->SetMessages(lines);
            }
        } catch (const std::exception& e) {
            DebugLog().Add(QString::fromUtf8(e.what()) + QStringLiteral("\r\nErrorCode: #24"), true,
                           TLogger::Exceptions);
        }
    };
    // Set before the call below. From now on ApplySettings opens and closes the monitor too;
    // earlier it would have done so before the dictionary was loaded.
    fExpertReady = true;
    SetMonitor(fSettings.doMonitor());
    if (fStart.Parent)
        fWatch = std::make_unique<TShowWatch>(fStart.Parent, [this](bool shown) { MainWindowShown(shown); });
}

void TAutoLearnWiring::SetMonitor(bool on)
{
    // Asking for the present state does nothing. This also ends the loop that storing the bounds
    // starts through ApplySettings, as fMonitor is already empty by then.
    if (on == bool(fMonitor))
        return;
    if (!on) {
        // Gone before its bounds are stored: storing them applies the settings again.
        const std::unique_ptr<vdk::TAutoMon> monitor = std::move(fMonitor);
        // The window has left fMonitor but lives until this block ends, so its position can still
        // be read.
        fSettings.SetMonitorLeft(monitor->x());
        fSettings.SetMonitorTop(monitor->y());
        fSettings.SetMonitorWidth(monitor->width());
        fSettings.SetMonitorHeight(monitor->height());
        return;
    }
    fMonitor = std::make_unique<vdk::TAutoMon>();
    PlaceExpertWindow(*fMonitor, fSettings.MonitorLeft(), fSettings.MonitorTop(), fSettings.MonitorWidth(),
                      fSettings.MonitorHeight());
    // It stands in for the main window while that is in the tray.
    if (!MainWindowVisible())
        fMonitor->show();
}

void TAutoLearnWiring::MainWindowShown(bool shown)
{
    // The monitor's visibility is taken before anything is shown or hidden here; that is how a
    // monitor the user closed is told from one still in use.
    const vdk::TExpertWindowsStep step =
        vdk::FollowMainWindow(shown, bool(fToolbar), bool(fMonitor), fMonitor && fMonitor->isVisible());
    if (fToolbar && step.ShowToolbar)
        ShowExpertWindow(*fToolbar);
    else if (fToolbar)
        fToolbar->hide();
    if (step.MonitorOff) {
        // The user closed it: switched off until asked for again.
        fSettings.SetdoMonitor(false);
        // Leaves at once: switching the setting off can destroy the monitor through ApplySettings.
        return;
    }
    if (fMonitor && step.ShowMonitor)
        ShowExpertWindow(*fMonitor);
    else if (fMonitor)
        fMonitor->hide();
}

// One click must not throw the learned words away: asked first, as in the options.
void TAutoLearnWiring::ClearAfterAsking()
{
    // No is the default button, so a hasty Enter keeps the words.
    if (DialogService().MessageBox(fStart.Parent, Translator().TranslateStr(884), Translator().TranslateStr(840),
                                   vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION | vdkdlg::MB_DEFBUTTON2)
        == vdkdlg::IDYES)
        Clear();
}

// Asks through the center, which decides between deleting a word and blocking it. Waiting first
// matters, because a word removed before the load ends would return with the loaded dictionary.
void TAutoLearnWiring::RemoveSuggestion(const QString& text)
{
    WaitForDictionary();
    const auto ask = [this](const QString& word) {
        return DialogService().MessageBox(fStart.Parent,
                                          vdkctl::FormatText(Translator().TranslateStr(2113), {word.trimmed()}),
                                          Translator().TranslateStr(840),
                                          vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION | vdkdlg::MB_DEFBUTTON2)
            == vdkdlg::IDYES;
    };
    QString word;
    // Keeps the word the center asks about, without its delimiters, for the block list and the
    // balloon below.
    const auto remember = [&](const QString& w) {
        word = vdk::StripWordDelimiters(w);
        return ask(w);
    };
    const vdk::TAutoLearnCenter::TRemoval removal = fCenter->RemoveSuggestion(text, remember);
    if (removal == vdk::TAutoLearnCenter::TRemoval::Blocked) {
        // Kept in the settings, which give the engine its lists whenever they change.
        QList<QPair<QString, int>> lists = fSettings.GetAutoLearnBlockLists();
        // The 1 marks an entry that ApplySettings puts on SingleBlockList; other tags go to
        // IgnoreList. A word already there with this tag is not added twice.
        if (!lists.contains(qMakePair(word, 1)))
            lists.append({word, 1});
        fSettings.SetAutoLearnBlockLists(lists);
    }
    if (removal == vdk::TAutoLearnCenter::TRemoval::Deleted)
        fHost.ShowBalloon(vdkctl::FormatText(Translator().TranslateStr(2823), {word}), 14, 2000);
    else if (removal == vdk::TAutoLearnCenter::TRemoval::Blocked)
        fHost.ShowBalloon(vdkctl::FormatText(Translator().TranslateStr(2824), {word}), 14, 2000);
}

// Only the auto-learn list takes the program: the program-wide list, which
// stops every phrase there, stays as the user made it.
void TAutoLearnWiring::DeclineInApp(const QString& appExe)
{
    // The folder is dropped and the case folded, so "/opt/Tools/Editor" is listed as "editor". A
    // path ending in a slash has no file name, and nothing is declined.
    const QString program = QFileInfo(appExe).fileName().toLower();
    if (program.isEmpty())
        return;
    fSettings.SetAutolearnDeclinedApps(vdkdata::MergeAppLists(fSettings.AutolearnDeclinedApps(), program));
    fHost.ShowBalloon(Translator().TranslateStr(2246).replace(QStringLiteral("%s"),
                                                                  vdk::GetProgramDisplayName(program)),
                          10, 2000);
}

void TAutoLearnWiring::TurnOff()
{
    // Just the setting changes here; ApplySettings passes it on to the engine.
    fSettings.SetAutoLearnActive(false);
    fHost.ShowBalloon(Translator().TranslateStr(2249), 13, 2000);
}

// A whole day since the settings were last saved ages the dictionary.
bool TAutoLearnWiring::NewDay() const
{
    const double last = fSettings.lastDate();
    // Compares calendar days, not 24 hours: from 46000.9 to 46001.1 is a new day, from 46000.1 to
    // 46000.9 is not. A stored date of 0 means there is nothing to compare with, so nothing ages.
    return last > 0 && std::floor(vdk::NowLocal()) - std::floor(last) >= 1;
}

void TAutoLearnWiring::SaveDictionary()
{
    // Saving before the handover would write an engine that does not have the dictionary yet.
    WaitForDictionary();
    if (fSettings.doSaveWordsDaz())
        fEngine->SaveToFile();
}

void TAutoLearnWiring::CheckAsian()
{
    DebugLog().Add(QStringLiteral("CheckAsian begin"), true, TLogger::General);
    // The tests run from left to right, so the question appears only when auto-learn is on, the
    // hint is enabled and the system language is an Asian one. Yes switches off both the engine
    // and the setting.
    if (fEngine->Active && IsHintEnabled(17) && vdk::TAutoLearnCenter::IsAsianLanguage(QLocale::system().language())
        && ShowHintMessage(17) == vdkdlg::IDYES) {
        fEngine->Active = false;
        fSettings.SetAutoLearnActive(false);
    }
    DebugLog().Add(QStringLiteral("CheckAsian end"), true, TLogger::General);
}

int TAutoLearnWiring::WordCount() const
{
    // May block while the program is still starting; otherwise the count would be that of an
    // engine without its dictionary.
    WaitForDictionary();
    return fEngine->Count();
}

bool TAutoLearnWiring::ReadOnly() const
{
    WaitForDictionary();
    return fEngine->IsReadOnly;
}

QString TAutoLearnWiring::Path() const
{
    WaitForDictionary();
    return fEngine->Dictionary();
}

void TAutoLearnWiring::Clear()
{
    // A load still running would bring the old words back after the clearing.
    WaitForDictionary();
    fEngine->Clear(true);
    if (fToolbar)
        fToolbar->SetWords({});
}

bool TAutoLearnWiring::AutoCorrectHasEntries() const
{
    // False without a library, and the entries are counted only once the file is known to be
    // usable.
    return fPhrases && fPhrases->FileUsable(vdk::TLearnedFile::AutoCorrect)
        && fPhrases->Count(vdk::TLearnedFile::AutoCorrect) > 0;
}

// The dialog gets a copy of the words, while deletions act on the engine as they are made and
// remain even if the dialog is cancelled. The block list is different: the caller's list changes
// on OK alone.
bool TAutoLearnWiring::EditWordList(QList<QPair<QString, int>>& blocked)
{
    WaitForDictionary();
    QList<QPair<QString, int>> words;
    for (int i = 0; i < fEngine->Count(); ++i)
        words.append({fEngine->Word(i)->Text(), fEngine->Word(i)->Count});
    vdk::TRemWordsDlg dialog(words, blocked, fSettings.MinBlockLength(), fStart.Parent);
    dialog.OnDeleteWord = [this](int index) {
        // The index comes from the dialog's copy, so it is checked against the engine's present
        // size. The toolbar removes the same index to stay parallel.
        if (index >= 0 && index < fEngine->Count()) {
            fEngine->DeleteWord(index);
            if (fToolbar)
                fToolbar->RemoveWord(index);
        }
    };
    if (DialogService().ExecDialog(&dialog) != vdkdlg::mrOk)
        return false;
    blocked = dialog.Blocked();
    return true;
}

void TAutoLearnWiring::ShowError(const QString& text)
{
    DialogService().MessageBox(fStart.Parent, text, Translator().TranslateStr(825),
                               vdkdlg::MB_OK | vdkdlg::MB_ICONERROR);
}

// Fills the dialog's collector from one source. The result is false when the user cancels or
// declines, when the source is unavailable or unknown, or when no sentence was found; the caller
// then stops without showing the dialog.
bool TAutoLearnWiring::CollectSentences(int source, bool wizard, vdk::TLearnDlg& dialog)
{
    dialog.ClearFilter();
    TWaitForm& wait = WaitForm();
    bool cancelled = false;
    // Handling events here lets a click on Cancel arrive during the work; the false returned
    // afterwards tells the collecting code to stop.
    const auto progress = [&](int percent) {
        wait.ProgressBar->setValue(percent);
        QCoreApplication::processEvents();
        return !cancelled;
    };
    const auto collect = [&](const QString& text) {
        wait.SetWaitString(Translator().TranslateStr(879));
        wait.ProgressBar->setRange(0, 100);
        wait.ProgressBar->setVisible(true);
        wait.CancelBtn->setVisible(true);
        // The wait form is shared and outlives this call, while the handler refers to a local
        // variable, so the connection is removed before returning.
        const auto connection = QObject::connect(wait.CancelBtn, &QPushButton::clicked, [&] { cancelled = true; });
        wait.show();
        dialog.Collect(text, false, progress);
        QObject::disconnect(connection);
        wait.hide();
    };
    switch (source) {
    case 0: {
        // Without readable sent mail the user is told why, never shown an empty list.
        std::unique_ptr<vdk::ISentMailSource> mail = SentMail();
        if (const QString why = mail->Unavailable(); !why.isEmpty()) {
            DebugLog().Add(QStringLiteral("Mail Import -> not available"), true, TLogger::AutoLearn);
            ShowError(why);
            return false;
        }
        // The wizard takes a year of mail and sentences long enough to be worth
        // offering; asked from the menu, the user says how far back to go.
        int maxAgeDays = kMailAgeDays;
        if (wizard) {
            dialog.MinLenEdit->setValue(25);
        } else if (maxAgeDays = AskMaxMailAge(); maxAgeDays < 0) {
            return false;
        }
        if (DialogService().MessageBox(fStart.Parent, Translator().TranslateStr(885), Translator().TranslateStr(837),
                                       vdkdlg::MB_OKCANCEL | vdkdlg::MB_ICONINFORMATION)
            != vdkdlg::IDOK)
            return false;
        DebugLog().Add(QStringLiteral("Mail Import begin"), true, TLogger::AutoLearn);
        const int count = mail->Count();
        DebugLog().Add(QStringLiteral("Mail Import -> Emails count: %1").arg(count), true, TLogger::AutoLearn);
        // Asks from 2001 messages up, with No as the default.
        if (count > 2000
            && DialogService().MessageBox(fStart.Parent, Translator().TranslateStr(923), Translator().TranslateStr(823),
                                          vdkdlg::MB_YESNO | vdkdlg::MB_ICONERROR | vdkdlg::MB_DEFBUTTON2)
                   != vdkdlg::IDYES)
            return false;
        wait.SetWaitString(Translator().TranslateStr(879));
        wait.ProgressBar->setRange(0, 100);
        wait.ProgressBar->setVisible(true);
        wait.CancelBtn->setVisible(true);
        const auto connection = QObject::connect(wait.CancelBtn, &QPushButton::clicked, [&] { cancelled = true; });
        wait.show();
        // Messages created before this moment are left out; those without a valid date are kept,
        // as their age is unknown.
        const QDateTime oldest = QDateTime::currentDateTime().addDays(-maxAgeDays);
        QStringList bodies;
        // Reading reports its progress in percent, 50 of 200 messages being 25. A total of 0 gives
        // 0 and avoids a division by zero.
        for (const vdk::TSentMail& m : mail->Read([&](int done, int total) {
                 return progress(total > 0 ? done * 100 / total : 0);
             }))
            if (!m.Created.isValid() || m.Created >= oldest)
                bodies << vdk::WriterText(m.Body);
        // Filtering is skipped after a cancel, but the cleanup below still runs.
        if (!cancelled)
            dialog.CollectMail(bodies, progress);
        QObject::disconnect(connection);
        wait.hide();
        DebugLog().Add(QStringLiteral("Mail Import -> Filter"), true, TLogger::AutoLearn);
        break;
    }
    case 1: {
        const QString filter = QStringList{Translator().TranslateStr(2078), Translator().TranslateStr(2070),
                                           Translator().TranslateStr(2072), Translator().TranslateStr(2077)}
                                   .join(u'|');
        const QStringList files = DialogService().OpenFileNames(Translator().TranslateStr(735), filter);
        for (const QString& file : files) {
            // A cancel during one file drops the files after it. A file that cannot be read is
            // reported and the next one is tried.
            if (cancelled)
                break;
            QString text;
            try {
                text = fHost.ReadDocument(file).join(u'\n');
            } catch (const std::exception& e) {
                ShowError(Translator().TranslateStr(5251).replace(QStringLiteral("%s"), QFileInfo(file).fileName())
                          + QLatin1Char('\n') + QString::fromUtf8(e.what()));
                continue;
            }
            collect(text);
        }
        break;
    }
    case 2: {
        wait.SetWaitString(Translator().TranslateStr(2010));
        wait.ProgressBar->setVisible(false);
        wait.CancelBtn->setVisible(false);
        wait.show();
        // Lets the wait form paint before the call below, which reports no progress. The bar and
        // the Cancel button return in collect.
        QCoreApplication::processEvents();
        const QString text = fHost.AllPhraseText();
        wait.hide();
        collect(text);
        break;
    }
    case 3: {
        const QString text = fHost.ClipboardText();
        if (text.trimmed().isEmpty()) {
            ShowError(Translator().TranslateStr(5252));
            return false;
        }
        collect(text);
        break;
    }
    default:
        return false;
    }
    return !cancelled && !dialog.Collector.Sentences().isEmpty();
}

// Source 0 is sent mail, 1 files the user picks, 2 the text of the phrases and 3 the clipboard.
void TAutoLearnWiring::Learn(int source)
{
    LearnFrom(source, false);
}

void TAutoLearnWiring::WizAutoOLLearn()
{
    LearnFrom(0, true);
}

std::unique_ptr<vdk::ISentMailSource> TAutoLearnWiring::SentMail() const
{
    return fHost.SentMail();
}

bool TAutoLearnWiring::SentMailAvailable() const
{
    return SentMail()->Unavailable().isEmpty();
}

// Common path of the menu and the wizard: collect, let the user choose, then learn with expansion
// switched off. A read-only dictionary ends it at once, without a message.
void TAutoLearnWiring::LearnFrom(int source, bool wizard)
{
    WaitForDictionary();
    if (fEngine->IsReadOnly)
        return;
    vdk::TLearnDlg dialog(fStart.Parent);
    if (!CollectSentences(source, wizard, dialog))
        return;
    dialog.ApplyFilter(false);
    if (DialogService().ExecDialog(&dialog) != vdkdlg::mrOk)
        return;
    QList<vdk::TLearnSentence> sentences;
    for (const vdk::TCollectedSentence& s : dialog.Chosen())
        sentences.append({s.Text, s.Usage});
    if (!fStart.DebugFolder.isEmpty()) {
        // The user's mail and documents: readable by the user alone.
        QSaveFile file(QDir(fStart.DebugFolder).filePath(QStringLiteral("learneddata_filtered.txt")));
        if (file.open(QIODevice::WriteOnly)) {
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            for (const vdk::TLearnSentence& s : std::as_const(sentences))
                file.write(s.Text.toUtf8() + "\r\n");
            // QSaveFile puts the file in place here, so an interrupted write does not leave half a
            // file under this name.
            file.commit();
        }
    }
    if (sentences.isEmpty())
        return;
    // Learning handles events as it goes, so expansion stays off until it ends; both ways out
    // below switch it on again.
    fHost.SetExpansionEnabled(false);
    TWaitForm& wait = WaitForm();
    wait.SetWaitString(Translator().TranslateStr(879));
    wait.ProgressBar->setRange(0, int(sentences.size()));
    wait.ProgressBar->setVisible(true);
    wait.CancelBtn->setVisible(false);
    wait.show();
    try {
        fCenter->LearnSentences(
            sentences,
            [&wait](int done, int) {
                wait.ProgressBar->setValue(done);
                // Keeps the wait form painted but holds back clicks and keys, so the user cannot
                // start something else in the middle of learning.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            },
            wizard);
    } catch (...) {
        // The form and expansion are restored before the exception goes on to the caller.
        wait.hide();
        fHost.SetExpansionEnabled(true);
        throw;
    }
    wait.hide();
    fHost.SetExpansionEnabled(true);
}

// Applies the whole set each time, whichever setting changed, so it must give the same result when
// repeated. It can also run from inside a setter, as when the monitor's bounds are stored.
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
    // Emptied before refilling; otherwise each settings change would add the same words again.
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
    e.DoCorrections = s.DoCorrectFolder();
    fCenter->AcMinLength = s.AcMinLength();
    fCenter->AcMinCount = s.AcMinCount();
    fCenter->MinLastSentenceLength = s.MinLastSentenceLength();
    fExpansion.Matcher().fAlPopupShowDelay = s.AlPopupShowDelay();
    if (fExpertReady)
        SetMonitor(s.doMonitor());
    // Shows what the engine holds after its setters have run, not the raw settings.
    if (fToolbar) {
        fToolbar->SetPrecision(e.Precision());
        fToolbar->SetInsideWords(!e.WordsOnly);
        fToolbar->SetMaxResults(e.MaximumResultsCount());
    }
}

// Measures typing speed while statistics are on and no result is stored yet. The two counting
// flags are set before the early return, so they follow the setting even when the speedometer
// stays as it is.
void TAutoLearnWiring::UpdateSpeedometer()
{
    const bool wanted = fSettings.DoStatistics() && !fSettings.TypingMeasured();
    vdk::TPhraseInsertion& insertion = fExpansion.Insertion();
    insertion.fDoStats = fSettings.DoStatistics();
    fExpansion.Output().doStats = fSettings.DoStatistics();
    // A measurement in progress is not restarted by an unrelated change.
    if (wanted == bool(fSpeedometer))
        return;
    if (wanted) {
        fSpeedometer = std::make_unique<vdk::TSpeedometer>();
        fSpeedometer->OnMeasureFinished = [this] { SpeedMeasureFinished(); };
        fSpeedometer->OnMeasureUpdated = [this] {
            if (fStart.ShowMeasureLog)
                fHost.ShowBalloon(fSpeedometer->MeasureLog(), 8, 2000);
        };
    } else {
        fSpeedometer.reset();
    }
    // The link holds a bare pointer, so it is renewed whenever the speedometer is made or dropped.
    fLink->Speedometer = fSpeedometer.get();
}

// The speedometer fired its last event: it goes once the event has returned.
void TAutoLearnWiring::SpeedMeasureFinished()
{
    const int rate = vdk::MeasuredCharsPerMinute(fSpeedometer->TypingSpeed());
    fLink->Speedometer = nullptr;
    // Ownership is given up before the settings change below. Otherwise UpdateSpeedometer could
    // delete the speedometer while its own event is still running.
    fSpeedometer.release()->deleteLater();
    fSettings.SetuSpeed(rate);
    fSettings.SetTypingMeasured(true);
    fHost.ShowBalloon(vdkctl::FormatText(Translator().TranslateStr(2221), {QString::number(rate)}), 8, 2000);
    UpdateStats();
}

// Copies the counts from the expansion engine to the settings, works out the savings and tells the
// host. The settings come first because Counters reads them back from there.
void TAutoLearnWiring::UpdateStats()
{
    vdk::TPhraseInsertion& insertion = fExpansion.Insertion();
    vdk::TPhraseOutput& output = fExpansion.Output();
    fSettings.SettodayPhrases(insertion.todayPhrases);
    fSettings.SettotalPhrases(insertion.totalPhrases);
    // The engine counts in 64 bits and the setting is an int, so 3,000,000,000 is stored as
    // 2,147,483,647 rather than wrapping to a negative number.
    fSettings.SettodayChars(int(std::min<qint64>(output.todayChars, INT_MAX)));
    fSettings.SettotalChars(int(std::min<qint64>(output.totalChars, INT_MAX)));
    fSaved = vdk::ComputeSavings(Counters(), TypingRate(), HourlyRate(), DoStatistics());
    fHost.StatsChanged();
}

void TAutoLearnWiring::OpenStats()
{
    // Made and translated at the first opening, then reused.
    if (!fStatsForm) {
        fStatsForm = std::make_unique<vdk::TStatsForm>(*this, fStart.Parent);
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
    return fHost.CanConfigGlobal();
}

void TAutoLearnWiring::SetRates(int typingRate, int hourlyRate)
{
    fSettings.SetuSpeed(typingRate);
    fSettings.SetuLoan(hourlyRate);
    UpdateStats();
}

void TAutoLearnWiring::ResetTypingRate()
{
    // Clearing this lets UpdateSpeedometer start a new measurement if statistics are on; the
    // default rate serves until it finishes.
    fSettings.SetTypingMeasured(false);
    fSettings.SetuSpeed(kDefaultTypingRate);
    UpdateStats();
}

// The engine's counts are the ones to clear: zeros written to the settings alone would be
// overwritten by the next UpdateStats.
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
    // Switching statistics off also discards the counts, today's and the totals, so switching them
    // on again starts from zero.
    if (!on)
        ResetStats();
    fSettings.SetDoStatistics(on);
    UpdateStats();
}
