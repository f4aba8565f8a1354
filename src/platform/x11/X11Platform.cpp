/*
 * Puts the X11 sink and desktop windows in place if both are open; destruction restores the
 * previous ones unless its own were replaced meanwhile.
 */
#include "platform/x11/X11Platform.h"

#include "platform/InputSink.h"

namespace vdk {

TX11Platform::TX11Platform()
{
    if (!IsOpen())
        return;
    fPreviousSink = SetInputSink(&fSink);
    fPreviousWindows = SetDesktopWindows(&fWindows);
}

TX11Platform::~TX11Platform()
{
    if (InputSink() == &fSink)
        SetInputSink(fPreviousSink);
    if (DesktopWindows() == &fWindows)
        SetDesktopWindows(fPreviousWindows);
}

} // namespace vdk
