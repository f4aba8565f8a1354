// The hotkey registry: which phrase data owns each hotkey code and which keys the
// keyboard hook must catch. A hash of the codes in use keeps the per-key test constant
// without a slot for each of the 65536 codes.
#pragma once

#include "core/HotkeyCode.h"

#include <QList>
#include <functional>
#include <set>
#include <unordered_map>
#include <vector>

class TVdkData;

namespace vdk {

enum THotkeyDataState { hdsAny, hdsSet, hdsNil };

class THKEngine {
public:
    THKEngine();
    ~THKEngine();
    THKEngine(const THKEngine&) = delete;
    THKEngine& operator=(const THKEngine&) = delete;

    // Thread messages to the keyboard hook (1030 catching on/off, 1034 catch or
    // release one key); fired only when set.
    std::function<void(quint32 msg, quint64 wParam, qint64 lParam)> OnPostToHook;

    // KeyData null stands for a key the cursor popup catches for itself.
    void hke_RegisterHotkey(TExShortcut AKey, TVdkData* KeyData);
    void hke_UnregisterHotkey(TExShortcut AKey, TVdkData* KeyData);
    // Every entry of KeyData under every code; null drops all popup keys.
    void hke_UnregisterHotkeys(TVdkData* KeyData);
    bool IsActiveHotkey(TExShortcut AKey, THotkeyDataState DataState) const;
    // Appends the non-null entries of the code in registration order.
    void FindActiveHotkeys(TExShortcut AKey, QList<TVdkData*>& AList) const;
    // Left, Right, Up, Down, PgDn, PgUp, Home, End for the cursor popup.
    void RegisterNavigationKeys();

    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool value);
    // While the user types a hotkey into one of the program's fields the hook
    // catches nothing, so that the field gets every key, its own current one too.
    bool Suspended() const { return fSuspended; }
    void SetSuspended(bool value);
    // A code the desktop would not give us (another program holds it): the
    // program does not act on it. OnRefused fires the first time a code is refused.
    void SetRefused(TExShortcut AKey, bool refused);
    bool IsRefused(TExShortcut AKey) const { return fRefused.count(AKey) != 0; }
    std::function<void(TExShortcut AKey)> OnRefused;

    bool curKeyBlockMode(TExShortcut AKey) const { return SlotOf(AKey).registered; }
    int curKeyBlockCount(TExShortcut AKey) const { return SlotOf(AKey).count; }
    const std::vector<TVdkData*>& curKeyBlockData(TExShortcut AKey) const { return SlotOf(AKey).data; }

private:
    struct Slot {
        bool registered = false;
        int count = 0;
        std::vector<TVdkData*> data;
        qint64 mode = 0; // as the hook was last told (WM_BLOCKKEY's lParam)
    };

    // The code's slot, or an empty one when no entry holds the code.
    const Slot& SlotOf(TExShortcut AKey) const;
    static qint64 catchMode(const Slot& s);
    void post(quint32 msg, quint64 wParam, qint64 lParam);
    void unregisterIfEmpty(TExShortcut AKey);
    void postCatching(bool on);

    std::unordered_map<TExShortcut, Slot> fSlots;
    std::set<TExShortcut> fRegistered; // ascending, so that enabling re-sends in code order
    bool fEnabled = false;
    bool fSuspended = false;
    std::set<TExShortcut> fRefused;
    std::set<TExShortcut> fRefusedTold;
};

// The program's registry; SetHKEngine points it at another instance (tests) and
// returns the previous one; nullptr restores the built-in one.
THKEngine& HKEngine();
THKEngine* SetHKEngine(THKEngine* engine);

} // namespace vdk
