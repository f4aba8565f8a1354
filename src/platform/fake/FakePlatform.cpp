/*
 * Puts the fake sink and windows in the program's place while the object lives, and plays the
 * user: typing becomes hook reports, and activating a window changes the fake desktop before the
 * watcher hears of it. Typed text reaches the program only while it has the hook set.
 */
#include "platform/fake/FakePlatform.h"

#include "core/VirtualKeys.h"

namespace vdk {

TFakePlatform::TFakePlatform()
{
    TFakeDesktopWindows::Window target;
    target.pid = 4242;
    fWindows.Windows.insert(TargetWindow, target);
    fWindows.Order = {TargetWindow};
    fWindows.Active = TargetWindow;
    fPreviousSink = SetInputSink(&fSink);
    fPreviousWindows = SetDesktopWindows(&fWindows);
}

TFakePlatform::~TFakePlatform()
{
    // Put back only if ours is still installed; a sink set by someone else since then stays.
    if (InputSink() == &fSink)
        SetInputSink(fPreviousSink);
    if (DesktopWindows() == &fWindows)
        SetDesktopWindows(fPreviousWindows);
}

namespace {

quint8 keyOf(QChar c)
{
    if (c == QLatin1Char('\r'))
        return VK_RETURN;
    if (c == QLatin1Char('\b'))
        return VK_BACK;
    if (c == QLatin1Char('\t'))
        return VK_TAB;
    if (c == QLatin1Char(' '))
        return VK_SPACE;
    // Letters and digits have their uppercase ASCII value as key code: 'a' gives 65, '7' gives 55.
    // Other characters, such as 'é', become VK_PACKET.
    const QChar upper = c.toUpper();
    if ((upper >= QLatin1Char('A') && upper <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
        return quint8(upper.unicode());
    return VK_PACKET;
}

} // namespace

void TFakePlatform::Type(const QString& text)
{
    for (QChar c : text) {
        const quint8 vk = keyOf(c);
        fHook.Post(THookEvent::KeyEvent(true, vk));
        fHook.Post(THookEvent::Typed(c, vk));
        fHook.Post(THookEvent::KeyEvent(false, vk));
    }
}

void TFakePlatform::ActivateWindow(TWindowId window)
{
    if (!fWindows.Windows.contains(window)) {
        fWindows.Windows.insert(window, {});
        fWindows.Order.prepend(window);
    }
    // Set before the callback, which may ask for the active window.
    fWindows.Active = window;
    if (fOnActivated)
        fOnActivated(window);
}

} // namespace vdk
