// What the library root keeps beside its own phrase-file side: the user the
// rights checks ask about, the abbreviation and regular-expression registries,
// the seam to the program's hotkey registry, the bulk-update counter and the
// root's events.
#pragma once

#include "data/AbbrevRegistry.h"
#include "data/RegExRegistry.h"
#include "data/RootServices.h"

#include <QList>
#include <functional>
#include <vector>

class TVdkData;
class TCustomVdkFolder;

namespace vdkdata {
// The kinds of the special files and the elements that hold them in the root's document.
constexpr int ExClipboard = 0, ExLastUsed = 1, ExAutoCorrect = 2, ExLastSentence = 3;
// The kind of a special file's element name, -1 for any other name.
int SpecialFileKind(const QString& element);
} // namespace vdkdata

// The program-wide hotkey registry as the phrase library uses it; the
// expansion engine's registry stands behind it.
class THotkeyRegistry {
public:
    virtual ~THotkeyRegistry() = default;
    virtual void hke_RegisterHotkey(TExShortcut key, TVdkData* data) = 0;
    virtual void hke_UnregisterHotkey(TExShortcut key, TVdkData* data) = 0;
    // Appends the nodes of the key in registration order.
    virtual void FindActiveHotkeys(TExShortcut key, QList<TVdkData*>& list) const = 0;
    // Another program holds the key: it does nothing here.
    virtual bool IsRefused(TExShortcut key) const = 0;
};

// The root's own events; each fires only when set.
struct TRootEvents {
    std::function<void(TCustomVdkData* root)> OnCountChange;
    std::function<void(TCustomVdkData* file)> OnEndLoad;
    // A special file was removed: its kind (0 clipboard, 1 last used, 2 auto-correct, 3 last sentences).
    std::function<void(int exType)> OnExtendedDeleted;
    std::function<void(bool canWrite, bool canConfig)> OnNetworkPoliciesChanged;
    // The outermost bulk update ended: floating toolbars that need it are rebuilt.
    std::function<void()> OnUpdateToolbars;
    // A regular expression that does not compile was left out.
    std::function<void(TVdkData* node, const QString& pattern, const QString& message)> OnInvalidRegEx;
};

class TVdkLibrary : public TVdkRootServices {
public:
    using TAutoList = TAbbrevRegistry<TVdkData>;
    using TRegExRegistryList = TRegExRegistry<TVdkData>;

    explicit TVdkLibrary(const vdkdata::TUserIdentity& user);
    ~TVdkLibrary() override;

    TRootEvents RootEvents;

    QString UserName() const override { return fUser.UserName; }
    QString WorkDomain() const override { return fUser.WorkDomain; }
    QString UserGroups() const override { return fUser.UserGroups; }

    bool RegisterAutotext(const QString& autotext, TVdkData* node) override;
    void UnRegisterAutotext(const QString& autotext, TVdkData* node) override;
    bool RegisterRegExp(const QString& pattern, TVdkData* node) override;
    void UnRegisterRegExp(const QString& pattern, TVdkData* node) override;
    bool RegisterHotkey(TExShortcut hotkey, TVdkData* node) override;
    void UnRegisterHotkey(TExShortcut hotkey, TVdkData* node) override;
    // The hotkey registry the phrase hotkeys go to (not owned); nil: hotkeys are not registered.
    void SetHotkeyRegistry(THotkeyRegistry* registry) { fHotkeys = registry; }
    THotkeyRegistry* HotkeyRegistry() const { return fHotkeys; }

    const TAutoList& AutoList() const { return fAutoList; }
    const TRegExRegistryList& RegExList() const { return fRegExList; }
    // The nodes whose abbreviation is exactly `value` (case ignored).
    void FindAutotext(const QString& value, QList<TVdkData*>& list) const;
    // The nodes whose expression matches the end of `value`, with what it matched.
    void FindRegExValue(const QString& value, std::vector<TStringData<TVdkData*>>& list) const;
    void FindHotkey(TExShortcut key, QList<TVdkData*>& list) const;

    void PlanTriggers(size_t nodeCount) override { fAutoList.PlanBulkAdd(nodeCount); }
    void BeginUpdate() override;
    void EndUpdate() override;
    bool Updating() const override { return fUpdateCount > 0; }
    void UpdateSortedLists();
    bool ToolbarsVisible() const override { return fToolbarsVisible; }
    void SetToolbarsVisible(bool value) { fToolbarsVisible = value; }

    // The node at the top of the phrase tree, whose children are the open phrase files.
    virtual TCustomVdkFolder* RootNode() = 0;

    // At least one ordinary phrase file can be written / the files may be configured.
    virtual bool WriteAllowed() const { return true; }
    virtual bool ConfigAllowed() const { return true; }

protected:
    // Registrations end when the root closes: freed nodes no longer take
    // their entries out one by one.
    void CloseRegistries();
    bool Closing() const { return fClosing; }

private:
    vdkdata::TUserIdentity fUser;
    TAutoList fAutoList;
    TRegExRegistryList fRegExList;
    THotkeyRegistry* fHotkeys = nullptr;
    int fUpdateCount = 0;
    bool fToolbarsVisible = true;
    bool fClosing = false;
};
