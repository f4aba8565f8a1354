#include "data/RootServices.h"

void TVdkRootServices::AddObserver(TDataObserver* observer)
{
    if (observer && !fObservers.contains(observer))
        fObservers.append(observer);
}

void TVdkRootServices::RemoveObserver(TDataObserver* observer)
{
    fObservers.removeAll(observer);
}
