// The popups' look made from the settings: the one place that reads the popup
// keys for it. The program makes it from its settings when they change, the
// options' preview from the values the dialog shows.
#pragma once

#include "controls/PopupAppearance.h"
#include "core/ConfigKeys.h"

#include <QVariant>

#include <functional>

namespace vdkopt {

// Value gives a key's current value; the columns follow the popup row layout in force.
TPopupAppearance MakePopupAppearance(const std::function<QVariant(TCfgId)>& value);

} // namespace vdkopt
