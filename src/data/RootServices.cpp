#include "data/RootServices.h"

#include "core/Accounts.h"

void TVdkRootServices::AddObserver(TDataObserver* observer)
{
    if (observer && !fObservers.contains(observer))
        fObservers.append(observer);
}

void TVdkRootServices::RemoveObserver(TDataObserver* observer)
{
    fObservers.removeAll(observer);
}

namespace vdkdata {

TUserIdentity CurrentUserIdentity()
{
    return {vdk::GetCurrentUserName(), vdk::GetWorkgroupName(), vdk::GetUserGroups()};
}

} // namespace vdkdata
