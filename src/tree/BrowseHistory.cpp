/*
 * Keeps a bounded list of node pointers and the index of the current one, -1 when the list is
 * empty. Prev and Next move the index alone, while Add, Remove and Shorten must keep it in step
 * with the list. The object observes the root for its whole life, so NodeFreed can drop a pointer
 * when its node goes away.
 */
#include "tree/BrowseHistory.h"

#include "data/RootServices.h"

TBrowseHistory::TBrowseHistory(TVdkRootServices* root) : fRoot(root)
{
    if (fRoot)
        fRoot->AddObserver(this);
}

TBrowseHistory::~TBrowseHistory()
{
    if (fRoot)
        fRoot->RemoveObserver(this);
}

TCustomVdkData* TBrowseHistory::CurrentItem() const
{
    return fCurrentItem >= 0 && fCurrentItem < Count() ? fList[fCurrentItem] : nullptr;
}

void TBrowseHistory::SetMaxItems(int Value)
{
    if (Value < 2)
        return;
    fMaxItems = Value;
    Shorten(Count() - fMaxItems);
    fList.reserve(fMaxItems);
}

void TBrowseHistory::Shorten(int n)
{
    // With ten entries, the last one current and n = 1, the oldest goes and the index falls from 9
    // to 8. Once the current entry is the oldest, the newest go instead.
    while (n > 0 && !fList.isEmpty() && fCurrentItem > 0) {
        fList.removeFirst();
        --fCurrentItem;
        --n;
    }
    while (n > 0 && fList.size() > 1) {
        fList.removeLast();
        --n;
    }
    if (fCurrentItem >= Count())
        fCurrentItem = Count() - 1;
}

void TBrowseHistory::Add(TCustomVdkData* AData)
{
    const int index = int(fList.indexOf(AData));
    if (index >= 0) {
        fCurrentItem = index;
        return;
    }
    if (Count() >= fMaxItems)
        Shorten(Count() - fMaxItems + 1);
    while (Count() > fCurrentItem + 1)
        fList.removeLast();
    fList.append(AData);
    fCurrentItem = Count() - 1;
}

bool TBrowseHistory::Remove(TCustomVdkData* AData)
{
    const int index = int(fList.indexOf(AData));
    if (index < 0)
        return false;
    fList.removeAt(index);
    // If the current entry itself was removed, the index now means the one after it, or the new
    // last one at the end.
    if (index < fCurrentItem || fCurrentItem >= Count())
        --fCurrentItem;
    return true;
}

void TBrowseHistory::Clear()
{
    fList.clear();
    fCurrentItem = -1;
}

TCustomVdkData* TBrowseHistory::Prev()
{
    if (fCurrentItem > 0)
        --fCurrentItem;
    return CurrentItem();
}

TCustomVdkData* TBrowseHistory::Next()
{
    if (fCurrentItem < Count() - 1)
        ++fCurrentItem;
    return CurrentItem();
}

void TBrowseHistory::NodeFreed(TCustomVdkData* node)
{
    if (Remove(node) && OnChanged)
        OnChanged();
}
