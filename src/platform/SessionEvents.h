// The seam for what the desktop session tells about itself: the screen being
// locked and unlocked (logind on the system bus in platform/linux), and file
// systems mounted or unmounted (a removed drive). Fakes in platform/fake.
#pragma once

#include <QStringList>
#include <functional>

namespace vdk {

enum class TSessionChange { Locked, Unlocked };

class TSessionEvents {
public:
    virtual ~TSessionEvents() = default;
    // From now on onChange hears, on the main thread, of every lock and unlock
    // of this login session; an empty function stops the reports.
    virtual void Watch(std::function<void(TSessionChange change)> onChange) = 0;
    // Whether the session is locked as last heard; false until something was heard.
    virtual bool Locked() const = 0;
};

class TMountEvents {
public:
    virtual ~TMountEvents() = default;
    // From now on onChanged hears, on the main thread, whenever a file system
    // was mounted or unmounted; an empty function stops the reports.
    virtual void Watch(std::function<void()> onChanged) = 0;
    // The mount points now, each without a trailing "/" (except the root "/").
    virtual QStringList MountPoints() const = 0;
};

} // namespace vdk
