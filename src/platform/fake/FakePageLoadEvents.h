// A browser's load reports as a test gives them: Load() reports one now.
#pragma once

#include "platform/PageLoadEvents.h"

namespace vdk {

class TFakePageLoadEvents : public TPageLoadEvents {
public:
    QString Missing; // not empty: no accessibility bus, for this reason

    bool Available(QString& why) override
    {
        why = Missing;
        return Missing.isEmpty();
    }
    void Watch(std::function<void(const QString& url)> onLoaded) override { fOnLoaded = std::move(onLoaded); }
    bool Watched() const { return bool(fOnLoaded); }
    void Load(const QString& url)
    {
        if (fOnLoaded)
            fOnLoaded(url);
    }

private:
    std::function<void(const QString&)> fOnLoaded;
};

} // namespace vdk
