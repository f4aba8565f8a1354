/*
 * Stands between the phrase nodes and the three trigger registries: nodes register and unregister
 * here, and lookups by typed text or key are answered from the same registries. Two pieces of
 * state steer this: the closing flag, which stops traffic to the two owned registries, and the
 * update counter, which pairs BeginUpdate with EndUpdate.
 */
#include "data/VdkLibrary.h"

#include "data/VdkData.h"

TVdkLibrary::TVdkLibrary(const vdkdata::TUserIdentity& user) : fUser(user)
{
    // The handler is looked up when a pattern fails, not now, so it may be set after construction.
    fRegExList.OnInvalidPattern = [this](TVdkData* node, const QString& pattern, const QString& message) {
        if (RootEvents.OnInvalidRegEx)
            RootEvents.OnInvalidRegEx(node, pattern, message);
    };
}

TVdkLibrary::~TVdkLibrary() = default;

bool TVdkLibrary::RegisterAutotext(const QString& autotext, TVdkData* node)
{
    if (fClosing || !node || autotext.isEmpty())
        return false;
    return fAutoList.RegisterAutotext(autotext, node);
}

void TVdkLibrary::UnRegisterAutotext(const QString& autotext, TVdkData* node)
{
    if (!fClosing && node)
        fAutoList.UnRegisterAutotext(autotext, node);
}

bool TVdkLibrary::RegisterRegExp(const QString& pattern, TVdkData* node)
{
    if (fClosing)
        return false;
    return fRegExList.RegisterRegExp(pattern, node);
}

void TVdkLibrary::UnRegisterRegExp(const QString& pattern, TVdkData* node)
{
    if (!fClosing)
        fRegExList.UnRegisterRegExp(pattern, node);
}

bool TVdkLibrary::RegisterHotkey(TExShortcut hotkey, TVdkData* node)
{
    if (!node || hotkey == 0 || !fHotkeys || fClosing)
        return false;
    // True means the key was handed over, not that it works: IsRefused tells whether another
    // program holds it.
    fHotkeys->hke_RegisterHotkey(hotkey, node);
    return true;
}

void TVdkLibrary::UnRegisterHotkey(TExShortcut hotkey, TVdkData* node)
{
    // Also while closing: the program's hotkey registry outlives the library.
    if (node && hotkey != 0 && fHotkeys)
        fHotkeys->hke_UnregisterHotkey(hotkey, node);
}

void TVdkLibrary::FindAutotext(const QString& value, QList<TVdkData*>& list) const
{
    fAutoList.FindAutotext(value, list, true);
}

void TVdkLibrary::FindRegExValue(const QString& value, std::vector<TStringData<TVdkData*>>& list) const
{
    fRegExList.FindRegExValue(value, list, true);
}

void TVdkLibrary::FindHotkey(TExShortcut key, QList<TVdkData*>& list) const
{
    // FindActiveHotkeys appends, so old entries must go first; without a registry or key the
    // caller gets an empty list.
    list.clear();
    if (fHotkeys && key != 0)
        fHotkeys->FindActiveHotkeys(key, list);
}

void TVdkLibrary::BeginUpdate()
{
    ++fUpdateCount;
    fAutoList.BeginUpdate();
    fRegExList.BeginUpdate();
}

void TVdkLibrary::EndUpdate()
{
    // A surplus call stops here, before it could reach the registries unmatched or drive the
    // counter below zero.
    if (fUpdateCount <= 0)
        return;
    --fUpdateCount;
    fAutoList.EndUpdate();
    fRegExList.EndUpdate();
    // With two nested updates the first end goes from 2 to 1 and stays silent; the second reaches
    // 0 and fires.
    if (fUpdateCount == 0 && !fClosing && RootEvents.OnUpdateToolbars)
        RootEvents.OnUpdateToolbars();
}

void TVdkLibrary::UpdateSortedLists()
{
    fAutoList.UpdateSortedList();
    fRegExList.UpdateSortedList();
}

void TVdkLibrary::CloseRegistries()
{
    // The registries go with the library; from here on nothing enters or leaves them.
    fClosing = true;
}

namespace vdkdata {

int SpecialFileKind(const QString& element)
{
    // The numbers match the Ex constants in the header and index the root's array of special
    // files.
    if (element == u"clipboard")
        return 0;
    if (element == u"lastused")
        return 1;
    if (element == u"autolearn")
        return 2;
    if (element == u"lastsentence")
        return 3;
    return -1;
}

} // namespace vdkdata
