// The debug marker of the "-drawcaret" option: a small click-through window
// drawn at the located caret of the target, so that caret location can be
// watched at work. We never draw into another program's window.
#pragma once

#include "platform/CaretLocation.h"

#include <QColor>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace vdk {

class TCaretMarker : public QWidget {
public:
    // The marker colour value (0x00BBGGRR: red 255, green 200, blue 65).
    static constexpr quint32 MarkerColor = 4311295;

    explicit TCaretMarker(TCaretLocator* locator, QWidget* parent = nullptr);

    // "-drawcaret" or "-drawcaret=<style>" among the arguments: true, with the
    // style (2 when none is given).
    static bool ParseDrawCaretOption(const QStringList& arguments, int& style);

    // Starts the timer that locates the caret of the target on each tick.
    void Start(int style);
    void CaretTimerTimer();
    void DoPaintCaretPos(TWindowId wnd, quint32 color, const TRect& rect, int style);

    std::function<TWindowId()> WndBeforePopup;
    QTimer CaretTimer;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static TWindowId GetFocusWindowOf(TWindowId target);

    TCaretLocator* fLocator;
    int fStyle = 2;
    QColor fColor;
    TRect fLast;
    TWindowId fLastWindow = 0;
};

} // namespace vdk
