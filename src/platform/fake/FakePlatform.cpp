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
    const QChar upper = c.toUpper();
    if ((upper >= QLatin1Char('A') && upper <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
        return quint8(upper.unicode());
    return VK_PACKET;
}

} // namespace

void TFakePlatform::Type(const QString& text)
{
    // As the real hook: Enter and Tab are held back while the program asks for it.
    const QList<TFakeKeyboardHook::Message> blockEnter = fHook.Of(WM_BLOCKENTER);
    const bool holdBack = !blockEnter.isEmpty() && blockEnter.last().wParam != 0;
    for (QChar c : text) {
        const quint8 vk = keyOf(c);
        fHook.Post(THookEvent::KeyEvent(true, vk));
        THookEvent typed = THookEvent::Typed(c, vk);
        typed.Withheld = holdBack && (vk == VK_RETURN || vk == VK_TAB);
        fHook.Post(typed);
        fHook.Post(THookEvent::KeyEvent(false, vk));
    }
}

bool TFakePlatform::PressHotkey(quint16 code)
{
    if (!fHook.Catches(code))
        return false;
    qint32 held = 0;
    if (code & 0x200) held |= hmShift;
    if (code & 0x400) held |= hmCtrl;
    if (code & 0x800) held |= hmAlt;
    if (code & 0x1000) held |= hmWin;
    const quint8 vk = quint8(code & 0xFF);
    fHook.Post(THookEvent::ModifiersChanged(VK_CONTROL, held));
    fHook.Post(THookEvent::KeyEvent(true, vk));
    fHook.Post(THookEvent::KeyEvent(false, vk));
    fHook.Post(THookEvent::ModifiersChanged(VK_CONTROL, 0));
    return true;
}

void TFakePlatform::ActivateWindow(TWindowId window)
{
    if (!fWindows.Windows.contains(window)) {
        fWindows.Windows.insert(window, {});
        fWindows.Order.prepend(window);
    }
    fWindows.Active = window;
    if (fOnActivated)
        fOnActivated(window);
}

} // namespace vdk
