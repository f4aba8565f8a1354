// The X11 implementations of the platform seams, made and put in place together:
// the program creates one at start-up (after checking X11SessionProblem()) and
// keeps it until it ends.
#pragma once

#include "platform/x11/X11DesktopWindows.h"
#include "platform/x11/X11InputSink.h"

namespace vdk {

class TX11Platform {
public:
    TX11Platform();
    ~TX11Platform();
    TX11Platform(const TX11Platform&) = delete;
    TX11Platform& operator=(const TX11Platform&) = delete;

    bool IsOpen() const { return fSink.IsOpen() && fWindows.IsOpen(); }
    TX11InputSink& Sink() { return fSink; }
    TX11DesktopWindows& Windows() { return fWindows; }

private:
    TX11InputSink fSink;
    TX11DesktopWindows fWindows;
    TInputSink* fPreviousSink = nullptr;
    TDesktopWindows* fPreviousWindows = nullptr;
};

} // namespace vdk
