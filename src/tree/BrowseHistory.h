// The trail of items the user reached by following references in the editor,
// so that Back and Forward return to them. Oldest first; a freed item leaves
// the trail.
#pragma once

#include "data/DataObserver.h"

#include <QList>
#include <functional>

class TCustomVdkData;
class TVdkRootServices;

class TBrowseHistory : public TDataObserver {
public:
    // root: the library whose freed items leave the trail (may be null in tests).
    explicit TBrowseHistory(TVdkRootServices* root = nullptr);
    ~TBrowseHistory() override;
    TBrowseHistory(const TBrowseHistory&) = delete;
    TBrowseHistory& operator=(const TBrowseHistory&) = delete;

    int Count() const { return int(fList.size()); }
    int CurrentIndex() const { return fCurrentItem; }
    TCustomVdkData* CurrentItem() const;
    bool HasPrev() const { return fCurrentItem > 0; }
    bool HasNext() const { return fCurrentItem < Count() - 1; }
    int MaxItems() const { return fMaxItems; }
    // Values below 2 are ignored; a shorter trail loses entries as Add does.
    void SetMaxItems(int Value);

    // An item on the trail becomes current; a new one drops the entries ahead
    // of the current one and is appended.
    void Add(TCustomVdkData* AData);
    bool Remove(TCustomVdkData* AData);
    bool Exists(TCustomVdkData* AData) const { return fList.contains(AData); }
    void Clear();
    // Step back or forward when possible; the current entry, null on an empty trail.
    TCustomVdkData* Prev();
    TCustomVdkData* Next();

    // The trail changed because an item on it was freed; only when set.
    std::function<void()> OnChanged;

    void NodeFreed(TCustomVdkData* node) override;

private:
    // Oldest entries go first, the current one survives as long as possible,
    // the last one is never dropped.
    void Shorten(int n);

    TVdkRootServices* fRoot;
    QList<TCustomVdkData*> fList;
    int fCurrentItem = -1;
    int fMaxItems = 10;
};
