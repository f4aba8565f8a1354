/*
 * Tests a point against a control's rectangle, optionally for disabled controls only.
 */
#include "controls/PointInControl.h"

#include <QWidget>

namespace vdk {

bool PointInControl(const QWidget* control, QPoint point, bool onlyDisabled)
{
    // A null control matches nothing.
    if (!control || (onlyDisabled && control->isEnabled()))
        return false;
    return control->geometry().contains(point);
}

} // namespace vdk
