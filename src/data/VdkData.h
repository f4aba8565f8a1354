// A node with trigger options: hotkey, abbreviations or a regular expression,
// the rules for the characters around a typed abbreviation, confirmation,
// application restrictions and timing. Folders, files, phrases and variables
// derive from it; a folder's options are the defaults its children inherit.
#pragma once

#include "core/TextHelpers.h"
#include "controls/ExHotkeyEdit.h"
#include "data/CustomVdkData.h"

class TVdkData : public TCustomVdkData {
public:
    TVdkData(TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
             const QString& nDesc, const QString& nOwner);

    TExShortcut Hotkey() const { return fHotkey; }
    void SetHotkey(TExShortcut value);
    const QString& Autotext() const { return fAutotext; }
    void SetAutotext(const QString& value);
    const QString& RegEx() const { return fRegEx; }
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
    const QString& StoredLeftChars() const { return fLeftChars; }
    const QString& StoredRightChars() const { return fRightChars; }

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

    const QString& AllowedApps() const { return fAllowedApps; }
    void SetAllowedApps(const QString& value);
    const QString& DeclinedApps() const { return fDeclineApps; }
    void SetDeclinedApps(const QString& value);
    const vdk::TAppList& AllowedList() const { return fAllowedAppList; }
    const vdk::TAppList& DeclineList() const { return fDeclineAppList; }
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
    int StoredTimingInterval() const { return fTimingInterval; }
    void SetTimingInterval(int value);
    bool TimingEnabled() const;
    bool StoredTimingEnabled() const { return fTimingEnabled; }
    void SetTimingEnabled(bool value);

    // Run-time state of the expansion engine, never saved.
    int BadAutotextCount = 0;
    QString SkipAutotextText;
    QString LastExecAutotext, LastExecPostfix, LastExecPrefix;
    bool SkipAutotext() const { return fSkipAutotext; }
    void SetSkipAutotext(bool value);
    bool Imune() const { return fImune; }
    void SetImune(bool value);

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

    TExShortcut fHotkey = 0;
    QString fAutotext;
    QString fRegEx;
    TAutotextCharsMode fLeftAutoCharsMode = 2;
    TAutotextCharsMode fRightAutoCharsMode = 2;
    QString fLeftChars;
    QString fRightChars;
    bool fAutoPaste = true;
    bool fDoReplace = true;
    bool fRemoveChar = false;
    bool fCaseSensitive = false;
    vdk::TAppList fAllowedAppList;
    vdk::TAppList fDeclineAppList;
    QString fAllowedApps;
    QString fDeclineApps;
    bool fAppsEnabled = true;
    TTimingType fTimingType = 0;
    int fTimingInterval = 0;
    bool fTimingEnabled = false;
    bool fRegExRegistered = false;
    bool fAutotextRegistered = false;
    bool fHotkeyRegistered = false;
    bool fSkipAutotext = false;
    bool fImune = false;
    bool fAppVisibility = false;
};

// The filter of the root's filtered autotext list: the node's right mode is not Refine.
bool IsNotRefine(const TVdkData* node);
