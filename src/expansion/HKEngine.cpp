/*
 * Keeps, for each hotkey code, the list of entries that own it, and tells the keyboard hook by
 * message which codes to catch. Registering and unregistering change a slot and post the code's
 * new catch mode; when the last entry goes, the slot is erased and the code released with mode 0.
 * Catching runs only while the registry is enabled and not suspended, and switching it on re-sends
 * the registered codes. Refused codes are kept apart, so a refusal outlives the slot.
 */
#include "expansion/HKEngine.h"

#include "core/VirtualKeys.h"
#include "platform/KeyboardHook.h"

#include <algorithm>

namespace vdk {

THKEngine::THKEngine() = default;

THKEngine::~THKEngine()
{
    // Posts the switch-off if catching is still on, so whatever OnPostToHook uses must outlive the
    // registry.
    SetEnabled(false);
}

const THKEngine::Slot& THKEngine::SlotOf(TExShortcut AKey) const
{
    // One shared empty slot lets lookups of unknown codes return a reference without adding an
    // entry to the map.
    static const Slot none;
    const auto it = fSlots.find(AKey);
    return it == fSlots.end() ? none : it->second;
}

void THKEngine::post(quint32 msg, quint64 wParam, qint64 lParam)
{
    if (OnPostToHook)
        OnPostToHook(msg, wParam, lParam);
}

// How the hook catches the code: a phrase's or folder's hotkey may open a popup,
// so its press keeps the whole keyboard until the program has answered it.
qint64 THKEngine::catchMode(const Slot& s)
{
    return std::any_of(s.data.begin(), s.data.end(), [](TVdkData* d) { return d != nullptr; }) ? 2 : 1;
}

void THKEngine::hke_RegisterHotkey(TExShortcut AKey, TVdkData* KeyData)
{
    // The same entry registered twice is stored twice: hke_UnregisterHotkey takes out one,
    // hke_UnregisterHotkeys both.
    Slot& s = fSlots[AKey];
    s.data.push_back(KeyData);
    s.count = int(s.data.size());
    if (!s.registered) {
        s.registered = true;
        fRegistered.insert(AKey);
    }
    s.mode = catchMode(s);
    post(WM_BLOCKKEY, AKey, s.mode);
}

void THKEngine::unregisterIfEmpty(TExShortcut AKey)
{
    const auto it = fSlots.find(AKey);
    if (it != fSlots.end() && it->second.count > 0) {
        // The last phrase gone, a popup's key keeps nothing at its press.
        if (catchMode(it->second) != it->second.mode) {
            // With a phrase and a null entry the mode is 2; once the phrase goes it is 1, and only
            // such a change is posted.
            it->second.mode = catchMode(it->second);
            post(WM_BLOCKKEY, AKey, it->second.mode);
        }
        return;
    }
    fSlots.erase(AKey);
    fRegistered.erase(AKey);
    post(WM_BLOCKKEY, AKey, 0);
}

void THKEngine::hke_UnregisterHotkey(TExShortcut AKey, TVdkData* KeyData)
{
    const auto slot = fSlots.find(AKey);
    if (slot == fSlots.end() || !slot->second.registered)
        return;
    Slot& s = slot->second;
    const auto it = std::find(s.data.begin(), s.data.end(), KeyData);
    if (it == s.data.end())
        return;
    s.data.erase(it);
    s.count = int(s.data.size());
    unregisterIfEmpty(AKey);
}

void THKEngine::hke_UnregisterHotkeys(TVdkData* KeyData)
{
    // A copy: unregistering changes the set while we walk it.
    const std::vector<TExShortcut> codes(fRegistered.begin(), fRegistered.end());
    for (TExShortcut code : codes) {
        // Valid only until unregisterIfEmpty, which may erase this slot.
        Slot& s = fSlots[code];
        const auto end = std::remove(s.data.begin(), s.data.end(), KeyData);
        if (end == s.data.end())
            continue;
        s.data.erase(end, s.data.end());
        s.count = int(s.data.size());
        unregisterIfEmpty(code);
    }
}

bool THKEngine::IsActiveHotkey(TExShortcut AKey, THotkeyDataState DataState) const
{
    const Slot& s = SlotOf(AKey);
    if (!fEnabled || !s.registered || IsRefused(AKey))
        return false;
    const bool anyNil = std::find(s.data.begin(), s.data.end(), nullptr) != s.data.end();
    switch (DataState) {
    case hdsAny: return true;
    case hdsSet: return std::any_of(s.data.begin(), s.data.end(), [](TVdkData* d) { return d != nullptr; });
    case hdsNil: return s.data.empty() || anyNil;
    }
    return false;
}

void THKEngine::FindActiveHotkeys(TExShortcut AKey, QList<TVdkData*>& AList) const
{
    const Slot& s = SlotOf(AKey);
    if (!fEnabled || !s.registered)
        return;
    for (TVdkData* d : s.data)
        if (d)
            AList.append(d);
}

void THKEngine::RegisterNavigationKeys()
{
    for (quint8 vk : {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_NEXT, VK_PRIOR, VK_HOME, VK_END})
        hke_RegisterHotkey(vk, nullptr);
}

// While suspended only the flag changes; leaving suspension then posts what it says.
void THKEngine::SetEnabled(bool value)
{
    if (value == fEnabled)
        return;
    fEnabled = value;
    if (!fSuspended)
        postCatching(value);
}

void THKEngine::SetSuspended(bool value)
{
    if (value == fSuspended)
        return;
    fSuspended = value;
    if (fEnabled)
        postCatching(!value);
}

void THKEngine::SetRefused(TExShortcut AKey, bool refused)
{
    if (!refused) {
        fRefused.erase(AKey);
        return;
    }
    fRefused.insert(AKey);
    // fRefusedTold is not cleared when a refusal is lifted, so a code refused, freed and refused
    // again fires OnRefused once.
    if (fRefusedTold.insert(AKey).second && OnRefused)
        OnRefused(AKey);
}

void THKEngine::postCatching(bool on)
{
    post(WM_BLOCK, on ? 1 : 0, 0);
    if (on)
        for (TExShortcut code : fRegistered)
            post(WM_BLOCKKEY, code, catchMode(SlotOf(code)));
}

namespace {
THKEngine*& current()
{
    static THKEngine* engine = nullptr;
    return engine;
}
THKEngine& builtIn()
{
    static THKEngine engine;
    return engine;
}
} // namespace

THKEngine& HKEngine()
{
    return current() ? *current() : builtIn();
}

// Takes no ownership. The result is null when the built-in registry was in use, and passing that
// null back restores it.
THKEngine* SetHKEngine(THKEngine* engine)
{
    THKEngine* previous = current();
    current() = engine;
    return previous;
}

} // namespace vdk
