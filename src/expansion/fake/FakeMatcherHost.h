// The matcher's host for tests: matching runs, Enter goes through and every
// target has one caption, unless a test says otherwise.
#pragma once

#include "expansion/AutotextMatcher.h"

namespace vdk {

class TFakeMatcherHost : public IMatcherHost {
public:
    bool Paused = false;
    bool HoldEnter = false;
    QString Caption;
    int CaptionReads = 0;

    bool MatchingPaused() override { return Paused; }
    bool EnterHeldBack() override { return HoldEnter; }
    QString TargetCaption(const AutoWordRec&) override
    {
        ++CaptionReads;
        return Caption;
    }
};

} // namespace vdk
