// The program's settings, owned by the main window: one property per
// config.xml key plus the switches set by the command line, each setter
// applying its side effect at once. Subsystems that are not built yet attach an
// apply hook later and are then given the current values.
#pragma once

#include "core/DateTime.h"
#include "core/TextHelpers.h"
#include "core/ConfigKeys.h"

#include <QFont>
#include <QList>
#include <QPair>
#include <QRect>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <vector>

class TVdkSettings;

// Holds the settings' changes back while it lives: they reach the subscribers
// as one set when the outermost batch ends.
class TSettingsChangeBatch {
public:
    explicit TSettingsChangeBatch(TVdkSettings& settings);
    ~TSettingsChangeBatch();
    TSettingsChangeBatch(const TSettingsChangeBatch&) = delete;
    TSettingsChangeBatch& operator=(const TSettingsChangeBatch&) = delete;
    // Ends the batch now: the keys that changed in it (empty inside another batch).
    TCfgIdSet End();

private:
    TVdkSettings* fSettings;
};

// The program's hotkey handler: it registers the five program hotkeys with the
// desktop under their code and acts on them.
class IProgramHotkeys {
public:
    enum TWhich { NewPhrase, LastPhrase, OpenSettings, EnableDisable, TrayPopup };
    virtual ~IProgramHotkeys() = default;
    // Replaces the hotkey and registers code (0: none); false when the system
    // refuses the key (another program holds it).
    virtual bool SetProgramHotkey(TWhich which, int code) = 0;
};

// The phrase library's special files (0 clipboard cache, 1 last used, 2 auto-correct
// folder, 3 last sentences), switched on and off by the settings.
class TSpecialFileSwitch {
public:
    virtual ~TSpecialFileSwitch() = default;
    virtual bool SpecialFileActive(int kind) const = 0;
    virtual void SetSpecialFileActive(int kind, bool value) = 0;
};

// Called with the settings and the key that changed; TCfgId::Count means "all
// values" (on attaching and after a load).
using TSettingsApply = std::function<void(const TVdkSettings&, TCfgId changed)>;

// Called once per change with every key whose value changed: after one setter,
// or once for a whole batch (the options dialog, a load, an import).
using TSettingsChanged = std::function<void(const TVdkSettings&, const TCfgIdSet& changed)>;

// What the settings need of the running program. Everything may stay unset.
struct TSettingsEnvironment {
    std::function<TDateTime()> Now;          // unset: the local clock
    QString PhraseDataFolder;                // default of BackupPath
    QString UserDataFolder;                  // holds "vdkfloats"
    QRect PrimaryScreen;                     // centres the main window by default; empty: 0, 0
    // Posts a thread message to the keyboard hook (1035 ignore Caps Lock, 1041 block Enter).
    std::function<void(int message, quintptr wParam)> PostHookMessage;
    bool HookThreadKnown = false;
    // A setter asks for the whole configuration to be saved now.
    std::function<void()> SaveRequested;
};

// Hook thread messages the setters post.
constexpr int kHookMsgIgnoreCaps = 1035;
constexpr int kHookMsgBlockEnter = 1041;

class TVdkSettings {
public:
    explicit TVdkSettings(TSettingsEnvironment env = {});
    TVdkSettings(const TVdkSettings&) = delete;
    TVdkSettings& operator=(const TVdkSettings&) = delete;

    TSettingsEnvironment& Environment() { return fEnv; }

    QVariant Value(TCfgId id) const { return fValues[size_t(id)]; }
    // Converts Value to the key's type and checks its range: false (nothing
    // changes) when it does not fit. Otherwise stores it and applies its side effect.
    bool SetValue(TCfgId id, const QVariant& value);
    // The default as the loader uses it now (some depend on the clock or the screen).
    QVariant DefaultValue(TCfgId id) const;
    // Stores without the side effect; the loader uses it for keys marked so.
    bool StoreValue(TCfgId id, const QVariant& value);
    // Whether Value fits the key's type and range.
    static bool Fits(TCfgId id, const QVariant& value, QVariant* converted = nullptr);

#define VDK_CFG_ACCESSOR(Prop, Kind, Section, Name, Default, Min, Max, Flags, Target)                        \
    vdkcfg::Value<TCfgKind::Kind> Prop() const { return fValues[size_t(TCfgId::Prop)].value<vdkcfg::Value<TCfgKind::Kind>>(); } \
    void Set##Prop(vdkcfg::Value<TCfgKind::Kind> value) { SetValue(TCfgId::Prop, QVariant::fromValue(value)); }
    VDK_CONFIG_KEYS(VDK_CFG_ACCESSOR)
#undef VDK_CFG_ACCESSOR

    // Runs Apply at once with TCfgId::Count, then after every change of a key of Target.
    void Attach(TSettingsTarget target, TSettingsApply apply);
    void Detach(TSettingsTarget target);
    // The change signal: a subscriber hears every change from now on, by the
    // keys that changed; Subscribe returns what Unsubscribe takes.
    int Subscribe(TSettingsChanged onChanged);
    void Unsubscribe(int subscription);
    // Changes between these two reach the subscribers once, as one set, when the
    // outermost batch ends (EndChanges returns that set, empty for an inner one).
    void BeginChanges();
    TCfgIdSet EndChanges();
    // Hands every program hotkey to the handler, then each change; nullptr detaches.
    void AttachHotkeys(IProgramHotkeys* hotkeys);

    // The loading-settings flag: setters skip questions and clean-ups while it is on,
    // and hooks are called once per subsystem when loading ends.
    bool Loading() const { return fLoading; }
    void BeginLoading();
    void EndLoading();

    // Switches that are no config keys: command line, loader, library policy.
    bool ShowHidden() const { return fShowHidden; }
    void SetShowHidden(bool value) { fShowHidden = value; }
    bool ShowPopupQuickSearch() const { return fShowPopupQuickSearch; }
    void SetShowPopupQuickSearch(bool value) { fShowPopupQuickSearch = value; }
    bool DefaultLanguage() const { return fDefaultLanguage; }
    bool doNoSettings() const { return fNoSettings; }
    void SetdoNoSettings(bool value);
    bool doNoEdit() const { return fNoEdit; }
    void SetdoNoEdit(bool value);
    bool DoPortable() const { return fPortable; }
    void SetDoPortable(bool value) { fPortable = value; }
    bool doMonitor() const { return fMonitor; }
    void SetdoMonitor(bool value);
    bool DoToolPopups() const { return true; }
    // False removes the floating toolbars and their folder (not while loading or closing).
    void SetDoToolPopups(bool value);
    bool Closing() const { return fClosing; }
    void SetClosing(bool value) { fClosing = value; }
    bool ImportWizDone() const { return !doImportWiz(); }
    bool DoRegEx() const { return fDoRegEx; }
    void SetDoRegEx(bool value) { fDoRegEx = value; }
    int MinimumRefineDif() const { return fMinimumRefineDif; }
    void SetMinimumRefineDif(int value) { fMinimumRefineDif = value; }
    bool DoMultipleFiles() const { return fDoMultipleFiles; }
    void SetDoMultipleFiles(bool value) { fDoMultipleFiles = value; }

    // The special phrase files live in the phrase library: these switches read
    // and set it (off without a library).
    TSpecialFileSwitch* SetSpecialFiles(TSpecialFileSwitch* files);
    bool doClipCache() const { return SpecialFileActive(0); }
    void SetdoClipCache(bool value);
    bool DoLastUsed() const { return SpecialFileActive(1); }
    void SetDoLastUsed(bool value);
    bool DoLastSentence() const { return SpecialFileActive(3); }
    void SetDoLastSentence(bool value);
    // Also switches the auto-learn engine's corrections.
    bool DoCorrectFolder() const { return SpecialFileActive(2); }
    void SetDoCorrectFolder(bool value);

    // The item-hint switch of both popups, set without comparing to the current value.
    bool DoPopupHints() const { return ShowPopupHints(); }
    void SetDoPopupHints(bool value) { SetShowPopupHints(value); }
    // The popup font; its text form is the property PopupFontText.
    QFont PopupFont() const;
    void SetPopupFont(const QFont& font);

    // A proxy given on the command line is used for this run only: it sets the
    // program-wide proxy values, and the stored proxy properties stay as they were.
    void SetCommandLineProxy(int mode, const QString& host, int port, const QString& user,
                             const QString& password);
    bool ProxyLoaded() const { return fProxyLoaded; }

    // The boundary sets as characters (the properties hold the edit form).
    QString StandardLeftChars() const { return EditFormToChars(CharsBefore()); }
    QString StandardRightChars() const { return EditFormToChars(CharsAfter()); }
    QString SentenceDelimiterChars() const { return EditFormToChars(SentenceDelimiters()); }
    QString SentenceDelimiterText() const { return QLatin1Char(' ') + SentenceDelimiterChars(); }
    // Characters 0, 9, 10 and 13 as "#0", "#9", "#10", "#13", and back.
    static QString CharsToEditForm(const QString& chars);
    static QString EditFormToChars(const QString& editForm);

    const vdk::TAppList& GlobalAllowedAppList() const { return fAllowedList; }
    const vdk::TAppList& GlobalDeclinedAppList() const { return fDeclinedList; }
    bool GlobalAppsEnabled() const { return !AllowedGlobalApps().isEmpty() || !DeclinedGlobalApps().isEmpty(); }
    bool GlobalHasOnlyTitleAppRestrictions() const;
    bool AutoLearnAppsEnabled() const { return !AutoLearnAllowedApps().isEmpty() || !AutolearnDeclinedApps().isEmpty(); }
    // Program (trimmed, lower-cased) and paste method per entry of AppMethods.
    const QList<QPair<QString, int>>& AppMethodList() const { return fAppMethodList; }
    bool AppMethodsEnabled() const { return !AppMethods().isEmpty(); }

    bool doPartExec() const { return PartExecKey() != 0 || BigPartExecKey() != 0; }
    int PopupHideIntervalMs() const { return PopupHideTimeout() * 1000; }
    // The delay the insertion waits after a popup: the stored value + 80 ms.
    int PopupPasteDelayKept() const { return PopupPasteDelay() + 80; }
    // The hotkeys a special file gets when it is created: the Hidden overrides win.
    int ClipCacheFolderHotkey() const { return CCFolderHK(); }
    int LastUsedFolderHotkey() const { return LFFolderHK(); }

    bool DoSound(int index) const;
    void SetDoSound(int index, bool value);
    QString GetSoundFile(int index) const;
    void SetSoundFile(int index, const QString& value);

    // The four quick-search check boxes (description, autotext, phrase text,
    // hotkey) from SearchWhere; a character that is no number is logged and skipped.
    std::array<bool, 4> SearchTypes() const;

    // The auto-learn block lists as one list: ignore-list entries tagged 0, then
    // single-word block-list entries tagged 1.
    QList<QPair<QString, int>> GetAutoLearnBlockLists() const;
    void SetAutoLearnBlockLists(const QList<QPair<QString, int>>& list);

    // The main window's bounds from the stored placement: raised to the minimum
    // size (scaled by dpiScale), the left and top edges kept only inside Desktop.
    QRect MainWindowBounds(const QRect& desktop, double dpiScale, const QRect& current) const;
    // The tree panel's width for a window of that width.
    int TreePanelWidth(int windowWidth, double dpiScale) const;

    // Takes over the values other subsystems changed at run time (hint flags,
    // language) before they are written.
    void CollectRuntimeValues();

private:
    void ApplySideEffects(TCfgId id, const QVariant& old);
    void Notify(TSettingsTarget target, TCfgId id);
    void Changed(TCfgId id);
    void ApplyProxy() const;
    void ApplyLanguage();
    void RebuildAppMethods();
    void HandProgramHotkey(TCfgId id, int which);
    void ResetStatistics();
    TDateTime Now() const;

    TSettingsEnvironment fEnv;
    std::vector<QVariant> fValues;
    std::array<TSettingsApply, size_t(TSettingsTarget::Count)> fHooks;
    std::array<bool, size_t(TSettingsTarget::Count)> fDirty{};
    std::vector<std::pair<int, TSettingsChanged>> fSubscribers;
    int fNextSubscription = 1;
    int fBatchDepth = 0;
    TCfgIdSet fBatchChanged;
    IProgramHotkeys* fHotkeys = nullptr;
    bool fLoading = false;
    bool fShowHidden = false;
    bool fShowPopupQuickSearch = false;
    bool fDefaultLanguage = true;
    bool fNoSettings = false;
    bool fNoEdit = false;
    bool fPortable = false;
    bool fMonitor = false;
    bool fClosing = false;
    bool fDoRegEx = false;
    bool fProxyLoaded = false;
    int fMinimumRefineDif = 0;
    bool fDoMultipleFiles = false;
    bool SpecialFileActive(int kind) const { return fSpecialFiles && fSpecialFiles->SpecialFileActive(kind); }
    void SetSpecialFileActive(int kind, bool value);
    TSpecialFileSwitch* fSpecialFiles = nullptr;
    vdk::TAppList fAllowedList, fDeclinedList;
    QList<QPair<QString, int>> fAppMethodList;
};
