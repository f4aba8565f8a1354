// Which column of a popup menu row shows which text.
#pragma once

namespace vdkdata {

struct TPopupColumns {
    int Layout = 0;
    // Column 0..4, or -1 when hidden.
    int DescColumn = 0, AutotextColumn = -1, HotkeyColumn = -1, StaticHotkeyColumn = 1, DebugColumn = 2;
};

const TPopupColumns& PopupColumns();
// Sets the five columns by layout 0..11 (any other value: a fixed fallback);
// the layout number is stored only when it is 0 or above.
void SetPopupColumnLayout(int layout);
bool PopupShowsAutotext();
bool PopupShowsHotkey();

} // namespace vdkdata
