/*
 * Holds one program-wide set of popup column positions. The setter fills it from a table and the
 * queries read the same set, so a layout change shows at their next call.
 */
#include "data/PopupLayout.h"

namespace vdkdata {

namespace {
TPopupColumns gColumns;
}

const TPopupColumns& PopupColumns()
{
    return gColumns;
}

void SetPopupColumnLayout(int layout)
{
    struct Row { int desc, autotext, hotkey, stat, debug; };
    static const Row rows[] = {
        {0, -1, -1, 1, 2}, {1, -1, -1, 0, 2}, {1, 0, -1, 2, 3}, {2, 0, -1, 1, 3},
        {1, 2, -1, 0, 3},  {0, 1, -1, 2, 3},  {0, 1, 2, 3, -1},  {2, 1, 3, 0, -1},
        {2, 0, 3, 1, -1},  {1, 0, 3, 2, -1},  {0, -1, 1, 2, -1}, {1, -1, 2, 0, -1},
    };
    const Row fallback{0, 1, 2, 3, -1};
    // Layout 12 gets the fallback, the same columns as row 6, but is stored as 12; a negative
    // layout gets them too and leaves the stored number alone.
    const Row& r = (layout >= 0 && layout < 12) ? rows[layout] : fallback;
    gColumns.DescColumn = r.desc;
    gColumns.AutotextColumn = r.autotext;
    gColumns.HotkeyColumn = r.hotkey;
    gColumns.StaticHotkeyColumn = r.stat;
    gColumns.DebugColumn = r.debug;
    if (layout >= 0)
        gColumns.Layout = layout;
}

bool PopupShowsAutotext()
{
    return gColumns.AutotextColumn >= 0 && gColumns.AutotextColumn <= 4;
}

bool PopupShowsHotkey()
{
    return gColumns.HotkeyColumn >= 0 && gColumns.HotkeyColumn <= 4;
}

} // namespace vdkdata
