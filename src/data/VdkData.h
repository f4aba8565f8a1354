// A node with trigger options: hotkey, abbreviations or a regular expression,
// the rules for the characters around a typed abbreviation, confirmation,
// application restrictions and timing. Folders, files, phrases and variables
// derive from it; a folder's options are the defaults its children inherit.
#pragma once

#include "core/HotkeyCode.h"
#include "core/TextHelpers.h"
#include "data/CustomVdkData.h"
#include "data/SideBlock.h"

#include <memory>
#include <optional>

class TVdkData : public TCustomVdkData {
public:
    TVdkData(TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
             const QString& nDesc, const QString& nOwner);

    TExShortcut Hotkey() const { return fHotkey; }
    void SetHotkey(TExShortcut value);
    const QString& Autotext() const { return fAutotext; }
    void SetAutotext(const QString& value);
    const QString& RegEx() const { return Rare().RegEx; }
    void SetRegEx(const QString& value);

    // A stored left mode 0 reads as 1.
    TAutotextCharsMode LeftAutoCharsMode() const;
    void SetLeftAutoCharsMode(TAutotextCharsMode value);
    TAutotextCharsMode RightAutoCharsMode() const { return fRightAutoCharsMode; }
    void SetRightAutoCharsMode(TAutotextCharsMode value);
    TAutotextCharsMode StoredLeftAutoCharsMode() const { return fLeftAutoCharsMode; }
    // The set the side's mode stands for; the stored custom set in modes 1 and 10.
    QString LeftChars() const;
    void SetLeftChars(const QString& value);
    QString RightChars() const;
    void SetRightChars(const QString& value);
    // The node's own set, else the settings' standard set (valid until the next call).
    const QString& StoredLeftChars() const;
    const QString& StoredRightChars() const;

    bool AutoPaste() const { return fAutoPaste; }
    void SetAutoPaste(bool value);
    bool ReplaceAutotext() const { return fDoReplace; }
    void SetReplaceAutotext(bool value);
    bool RemoveExecChar() const { return fRemoveChar; }
    void SetRemoveExecChar(bool value);
    bool CaseSensitive() const { return fCaseSensitive; }
    void SetCaseSensitive(bool value);
    bool Refine() const { return fRightAutoCharsMode == 11; }
    bool IsRegEx() const { return LeftAutoCharsMode() == 12; }
    bool StandardSettings() const;

    const QString& AllowedApps() const { return Rare().AllowedApps; }
    void SetAllowedApps(const QString& value);
    const QString& DeclinedApps() const { return Rare().DeclineApps; }
    void SetDeclinedApps(const QString& value);
    const vdk::TAppList& AllowedList() const;
    const vdk::TAppList& DeclineList() const;
    bool HasOnlyTitleAppRestrictions() const;
    // Switched on and at least one list not empty.
    bool AppsEnabled() const;
    bool StoredAppsEnabled() const { return fAppsEnabled; }
    void SetAppsEnabled(bool value);
    bool AppVisibility() const { return fAppVisibility; }
    void SetAppVisibility(bool value) { fAppVisibility = value; }

    TTimingType TimingType() const { return fTimingType; }
    void SetTimingType(TTimingType value);
    // Always the program-wide interval; the node's own value is only kept.
    int TimingInterval() const;
    int StoredTimingInterval() const { return Rare().TimingInterval; }
    void SetTimingInterval(int value);
    bool TimingEnabled() const;
    bool StoredTimingEnabled() const { return fTimingEnabled; }
    void SetTimingEnabled(bool value);

    // Run-time state of the expansion engine, never saved.
    bool SkipAutotext() const { return fSkipAutotext; }
    void SetSkipAutotext(bool value);
    bool Imune() const { return fImune; }
    void SetImune(bool value);

    // What the last expansion of the node met; empty for nearly every node, so
    // held in the rare block only once set.
    const QString& SkipAutotextText() const { return Rare().SkipAutotextText; }
    void SetSkipAutotextText(const QString& value);
    const QString& LastExecAutotext() const { return Rare().LastExecAutotext; }
    const QString& LastExecPostfix() const { return Rare().LastExecPostfix; }
    const QString& LastExecPrefix() const { return Rare().LastExecPrefix; }
    void SetLastExec(const QString& autotext, const QString& postfix, const QString& prefix);
    int BadAutotextCount() const { return Rare().BadAutotextCount; }

    bool AutotextRegistered() const { return fAutotextRegistered; }
    bool RegExRegistered() const { return fRegExRegistered; }
    bool HotkeyRegistered() const { return fHotkeyRegistered; }

    // Do the characters around a typed abbreviation fit? #0 stands for "none".
    bool CheckAutotextPosition(const QString& AText, QChar PrevChar, QChar NextChar, bool& BadPostfix) const;
    bool CanPasteToApp(const QString& App, const QString& WndTitle) const;
    virtual void UpdateAppVisibility(const QString& AppExe, const QString& AppTitle);
    void UpdateAutotext();
    void UpdateHotkey();
    void RegisterTriggers();
    void UnregisterTriggers();
    void ReregisterTriggers();
    bool SameOptions(const TVdkData* data) const;
    bool SameOptionsFolder(const TCustomVdkData* folder) const;

    void Assign(TCustomVdkData* data) override;
    void UpdateTreeNode() override;
    void UpdateFloat() override;
    void UpdatePopupItem(TExMenuItem* item, bool showAds) override;
    QString GenXMLNode(bool IncludePermissions) override;
    void OnDataTag(const QString& TagName, const QString& TagText) override;

protected:
    void BeforeDestroy() override;
    // The trigger elements alone.
    QString TriggerXML() const;
    // Stores read in one piece by the readers of files and databases (no checks).
    friend class TCustomVdkFolder;
    bool ParentActive() const;

    // The many small options packed together; the rarely set texts and the
    // parsed application lists take one pointer until a node has any of them.
    TExShortcut fHotkey = 0;
    TAutotextCharsMode fLeftAutoCharsMode = 2;
    TAutotextCharsMode fRightAutoCharsMode = 2;
    TTimingType fTimingType = 0;
    bool fAutoPaste : 1 = true;
    bool fDoReplace : 1 = true;
    bool fRemoveChar : 1 = false;
    bool fCaseSensitive : 1 = false;
    bool fAppsEnabled : 1 = true;
    bool fTimingEnabled : 1 = false;
    bool fRegExRegistered : 1 = false;
    bool fAutotextRegistered : 1 = false;
    bool fHotkeyRegistered : 1 = false;
    bool fSkipAutotext : 1 = false;
    bool fImune : 1 = false;
    bool fAppVisibility : 1 = false;

protected:
    QString fAutotext;

    // What few nodes have: the rarely set trigger texts, the parsed application
    // lists, and what the node's last expansion met (set only once it expanded).
    struct TRareTriggers {
        QString RegEx, AllowedApps, DeclineApps;
        vdk::TAppList Allowed, Decline;
        // A set of the node's own; none: the settings' standard set.
        std::optional<QString> LeftChars, RightChars;
        int TimingInterval = 0;
        int BadAutotextCount = 0;
        QString SkipAutotextText, LastExecAutotext, LastExecPostfix, LastExecPrefix;
        bool Empty() const;
    };
    // The stored sets of another node (a folder handing down its options).
    void TakeStoredChars(const TVdkData& from);
    // Back to the standard sets.
    void ResetStoredChars();
    // Stores the node's own interval without checks.
    void SetStoredTimingInterval(int value);
    // A shared empty block when the node has none.
    const TRareTriggers& Rare() const { return fRare.Get(); }
    TRareTriggers& MutRare() { return fRare.Mut(); }
    void CompactRare() { fRare.Compact(); }

private:
    // Sets one of the application lists: its text and the list parsed from it.
    void SetAppRule(const QString& value, QString TRareTriggers::*text, vdk::TAppList TRareTriggers::*list);

    TSideBlock<TRareTriggers> fRare;
};

// The filter of the root's filtered autotext list: the node's right mode is not Refine.
bool IsNotRefine(const TVdkData* node);
