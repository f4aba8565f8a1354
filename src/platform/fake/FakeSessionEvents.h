// The session and the mount table for tests: the test locks and unlocks the
// screen and removes drives, and the program hears of it as it would.
#pragma once

#include "platform/SessionEvents.h"

namespace vdk {

class TFakeSessionEvents : public TSessionEvents {
public:
    void Watch(std::function<void(TSessionChange change)> onChange) override { fOnChange = std::move(onChange); }
    bool Locked() const override { return fLocked; }

    void Lock() { Report(true); }
    void Unlock() { Report(false); }

private:
    void Report(bool locked)
    {
        fLocked = locked;
        if (fOnChange)
            fOnChange(locked ? TSessionChange::Locked : TSessionChange::Unlocked);
    }

    bool fLocked = false;
    std::function<void(TSessionChange)> fOnChange;
};

class TFakeMountEvents : public TMountEvents {
public:
    void Watch(std::function<void()> onChanged) override { fOnChanged = std::move(onChanged); }
    QStringList MountPoints() const override { return Points; }

    QStringList Points{QStringLiteral("/")};
    void Mount(const QString& point)
    {
        Points << point;
        Changed();
    }
    void Unmount(const QString& point)
    {
        Points.removeAll(point);
        Changed();
    }

private:
    void Changed()
    {
        if (fOnChanged)
            fOnChanged();
    }
    std::function<void()> fOnChanged;
};

} // namespace vdk
