// The program around the expansion pipeline, for tests.
#pragma once

#include "expansion/ExpansionEngine.h"
#include "expansion/fake/FakeHookLink.h"
#include "expansion/fake/FakeInsertionHost.h"

namespace vdk {

class TFakeExpansionHost : public TFakeInsertionHostOf<TFakeHookLinkHostOf<IExpansionHost>> {
public:
    int CaretsCleared = 0;

    void ClearRememberedCaret() override { ++CaretsCleared; }
};

} // namespace vdk
