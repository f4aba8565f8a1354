#pragma once

#include <QPoint>

class QWidget;

namespace vdk {

// Whether the point, in the coordinates of the control's parent, lies inside
// the control; with onlyDisabled an enabled control never matches (the hints
// over disabled controls).
bool PointInControl(const QWidget* control, QPoint point, bool onlyDisabled);

} // namespace vdk
