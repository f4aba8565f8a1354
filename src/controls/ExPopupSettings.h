// Values that all popup menus share: the desktop's menu timing and metrics,
// read once at start, and the look of the rounded row style, set by the configuration.
#pragma once

#include "controls/ExMenuItem.h"

struct TExPopupSettings {
    bool MenuFade = false;
    quint32 MenuShowDelay = 0;
    int MenuBorder = 2;
    int SmCaptionHeight = 0;
    bool VistaStyle = false;
    TColor VistaSelRectColor = 0xEBD8A8;
    TColor VistaSelRectBackColor = 0xF3EDE0;
    TColor VistaSelBackColor = 0xF0F0F0;
    TColor QsRectColor = 0x2371D2;
    // Popups open now; toolbars ignore the mouse while it is above 0.
    int OpenPopupCount = 0;
};

// The one shared instance.
TExPopupSettings& PopupSettings();

// Reads the desktop's menu metrics into PopupSettings(); runs once, later calls do nothing.
// Needs the application object when one is to be asked; without it the defaults stay.
void InitPopupMenuMetrics();
