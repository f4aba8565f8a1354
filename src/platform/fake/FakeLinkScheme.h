// The desktop's link handlers in memory: what a test registers stays registered.
#pragma once

#include "platform/LinkScheme.h"

#include <QMap>

namespace vdk {

class TFakeLinkSchemes : public TLinkSchemes {
public:
    QMap<QString, QString> Handlers; // scheme -> program
    int Registrations = 0;

    QString Handler(const QString& scheme) override { return Handlers.value(scheme); }
    bool Register(const QString& scheme, const QString& program) override
    {
        ++Registrations;
        Handlers[scheme] = program;
        return true;
    }
};

} // namespace vdk
