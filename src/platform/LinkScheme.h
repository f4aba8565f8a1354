// The seam through which the desktop learns that links of a URL scheme
// ("vdk://") open this program. The Linux form (linux/XdgLinkScheme) keeps a
// user-level desktop entry claiming x-scheme-handler/<scheme>; tests use
// fake/FakeLinkScheme.
#pragma once

#include <QString>

namespace vdk {

class TLinkSchemes {
public:
    virtual ~TLinkSchemes() = default;
    // The desktop entry that opens the scheme's links now; empty for none.
    virtual QString Handler(const QString& scheme) = 0;
    // Makes program (a full path) the scheme's handler; false when the desktop did not take it.
    virtual bool Register(const QString& scheme, const QString& program) = 0;
};

} // namespace vdk
