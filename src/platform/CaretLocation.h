// Where the text cursor (caret) of the target window is, for placing popups and
// balloons: the accessibility interface when it answers, else the last good
// location once, else a configurable fallback (the mouse pointer by default).
#pragma once

#include "platform/DesktopWindows.h"

#include <QRect>
#include <functional>

namespace vdk {

// A rectangle with Windows' edge coordinates (right and bottom exclusive); a point
// is a rectangle whose right equals its left and bottom its top.
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool operator==(const TRect&) const = default;
    static TRect Point(int x, int y) { return {x, y, x, y}; }
    static TRect FromQRect(const QRect& r) { return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
    bool IsClear() const { return Left == 0 && Top == 0 && Right == 0 && Bottom == 0; }
};

// The accessibility side: the caret of the focused text object of a window.
class TCaretSource {
public:
    virtual ~TCaretSource() = default;
    // False when the window's program does not answer (no accessibility, no text).
    virtual bool CaretOf(TWindowId window, TRect& rect) = 0;
    // The focused object is a password field (false when the layer cannot tell).
    virtual bool FocusIsPassword() = 0;
};

// Window events reported with message 1074 (lParam), by their Windows numbers.
enum : int { EVENT_SYSTEM_FOREGROUND = 3, EVENT_OBJECT_FOCUS = 0x8005 };

// None saved: the left coordinate of SavedCaretPosition.
constexpr int NoSavedCaretPosition = -99999999;

class TCaretLocator {
public:
    // The settings (config.xml Expert.DoACC, Dialogs.CaretPositionMode, X and Y).
    bool DoACC = false;
    int CaretPositionMode = 4;
    TRect SavedCaretPosition{NoSavedCaretPosition, 0, NoSavedCaretPosition, 0};

    // Delivered by the caret thread; emptied whenever another window becomes the target.
    TRect AccessibleCaret;
    TRect LastCaretRect;

    // The accessibility layer; null where there is none.
    TCaretSource* Source = nullptr;
    // The notification area's rectangle (the tray icon's geometry); empty when
    // the tray cannot tell it.
    std::function<QRect()> TrayGeometry;

    void GetCaretRect(TWindowId wnd, int kind, TRect& rect);
    // X11 has no caret of its own: the accessibility layer (Source) is the system's
    // caret. False when the window's program does not answer; rect stays as it is.
    bool GetGUICaretRect(TWindowId wnd, TRect& rect);
    // With DoACC: the caret the accessibility events last reported.
    void GetAccessibleCaretRect(TWindowId wnd, TRect& rect);
    bool IsValidCaretRect(const TRect& rect, const TRect& windowRect);
    void GetTrayNotifyRect(bool corner, TRect& rect);
    bool IsCaretNearTray(TWindowId wnd);
    // The mouse point when viaMouse, else the caret of the target with the configured fallback.
    void GetPopupRect(bool viaMouse, TWindowId wndBeforePopup, TRect& rect);

    static TRect CenterRect(const TRect& rect);
    static void ClearRect(TRect& rect) { rect = {}; }
    TRect WorkAreaCentre();
    TRect MonitorWorkAreaCentre(TWindowId wnd);
    TRect RootOwnerCentre(TWindowId wnd);
    TRect MousePointRect();
    void ClearAccessibleCaret() { ClearRect(AccessibleCaret); }

private:
    void fallback(TWindowId wnd, int kind, TRect& rect);
};

} // namespace vdk
