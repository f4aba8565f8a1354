#include "platform/x11/X11Platform.h"

#include "platform/InputSink.h"

namespace vdk {

TX11Platform::TX11Platform()
{
    if (!IsOpen())
        return;
    SetInputSink(&fSink);
    SetDesktopWindows(&fWindows);
    fPreviousWindowSystem = SetWindowSystem(&fWindows);
}

TX11Platform::~TX11Platform()
{
    if (InputSink() == &fSink)
        SetInputSink(nullptr);
    if (DesktopWindows() == &fWindows)
        SetDesktopWindows(nullptr);
    if (&WindowSystem() == static_cast<IWindowSystem*>(&fWindows))
        SetWindowSystem(fPreviousWindowSystem);
}

} // namespace vdk
