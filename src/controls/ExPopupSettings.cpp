#include "controls/ExPopupSettings.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>

TExPopupSettings& PopupSettings()
{
    static TExPopupSettings settings;
    return settings;
}

void InitPopupMenuMetrics()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    TExPopupSettings& s = PopupSettings();
    // X11 desktops have no menu fade; the style's submenu delay stands in for the menu show delay.
    s.MenuFade = false;
    int delay = 0;
    if (qApp && QApplication::style())
        delay = QApplication::style()->styleHint(QStyle::SH_Menu_SubMenuPopupDelay);
    s.MenuShowDelay = static_cast<quint32>(std::max(0, delay)) / 2;
    // The sizing bands are 4 pixels whatever the desktop says.
    s.MenuBorder = 4;
    if (qApp && QApplication::style())
        s.SmCaptionHeight = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
}
