#include "platform/x11/X11Platform.h"

#include "platform/InputSink.h"

namespace vdk {

TX11Platform::TX11Platform()
{
    if (!IsOpen())
        return;
    SetInputSink(&fSink);
    fPreviousWindows = SetDesktopWindows(&fWindows);
}

TX11Platform::~TX11Platform()
{
    if (InputSink() == &fSink)
        SetInputSink(nullptr);
    if (DesktopWindows() == &fWindows)
        SetDesktopWindows(fPreviousWindows);
}

} // namespace vdk
