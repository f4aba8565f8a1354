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
    // The same for the whole run; start-up asks twice (the read-ahead and the
    // library), and each asking reads the system's account and network files.
    static const TUserIdentity user{vdk::GetCurrentUserName(), vdk::GetWorkgroupName(), vdk::GetUserGroups()};
    return user;
}

} // namespace vdkdata
