/*
 * Walks the children of one menu level to find the rows it shows, tidies its separators and picks
 * the run of rows that fits a given height. NormalizeSeparators changes the model and so has to
 * run before LayoutLevel, which only reads the level and returns rows, heights and scroll state.
 * LayoutLevel steps with NextShownChild and PrevShownChild, so a hidden child costs no height.
 */
#include "controls/ExPopupLayout.h"

#include <algorithm>

namespace vdkpopup {

TExMenuItem* NextShownChild(const TExMenuItem* level, const TExMenuItem* item)
{
    if (!level)
        return nullptr;
    for (TExMenuItem* c = item ? item->NextMenu() : level->FirstChildMenu(); c; c = c->NextMenu())
        if (level->IsShownChild(c))
            return c;
    return nullptr;
}

TExMenuItem* PrevShownChild(const TExMenuItem* level, const TExMenuItem* item)
{
    if (!level)
        return nullptr;
    for (TExMenuItem* c = item ? item->PrevMenu() : level->LastChildMenu(); c; c = c->PrevMenu())
        if (level->IsShownChild(c))
            return c;
    return nullptr;
}

void NormalizeSeparators(TExMenuItem* level)
{
    if (!level)
        return;
    level->BeginUpdate();
    // The direct neighbour counts, hidden or not: a separator right after a hidden row is hidden
    // too, and of two separators in a row the second goes.
    TExMenuItem* prev = nullptr;
    for (TExMenuItem* c = level->FirstChildMenu(); c; c = c->NextMenu()) {
        if (IsSeparatorItem(c))
            c->SetItemVisible(prev && !IsSeparatorItem(prev) && prev->ItemVisible());
        prev = c;
    }
    for (TExMenuItem* c = level->LastChildMenu(); c && IsSeparatorItem(c); c = c->PrevMenu())
        c->SetItemVisible(false);

    if (level->StaticCount() > 0) {
        const bool rowsVisible = level->FirstVisibleItem() != nullptr;
        const bool firstIsSeparator = IsSeparatorItem(level->StaticItem(0));
        if (rowsVisible && !firstIsSeparator) {
            auto* separator = new TExMenuItem;
            separator->SetMenuText(QStringLiteral("-"));
            level->StaticInsert(0, separator);
        } else if (!rowsVisible && firstIsSeparator) {
            level->StaticDelete(0);
        }
    }
    level->EndUpdate();
}

TLevelLayout LayoutLevel(const TLevelLayoutInput& in)
{
    TLevelLayout out;
    const TExMenuItem* level = in.level;
    if (!level)
        return out;
    auto shown = [&](TExMenuItem* item) { return item && level->IsShownChild(item); };
    TExMenuItem* start = in.anchor;
    // An anchor that has been hidden since the last layout gives way to the nearest shown row in
    // the direction of the listing.
    if (!shown(start)) {
        if (in.fromBottom)
            start = start ? PrevShownChild(level, start) : PrevShownChild(level, nullptr);
        else
            start = start ? NextShownChild(level, start) : NextShownChild(level, nullptr);
        // An anchor past the end of the shown rows falls back to the other end.
        if (!start)
            start = in.fromBottom ? NextShownChild(level, nullptr) : PrevShownChild(level, nullptr);
    }

    int used = in.staticHeight + 2 * in.frame;
    const int firstHeight = start ? in.rowHeight(start) : 0;
    const int available = std::max(in.available, in.staticHeight + firstHeight + 26);

    // Room for both scroll buttons is kept free even when none is needed in the end. With frame 2,
    // rows of 20 and 100 available, used grows 4, 24, 44, 64; a fourth row would need 64 + 20 + 20
    // = 104, so three are listed. The first row skips this test.
    for (TExMenuItem* item = start; item;
         item = in.fromBottom ? PrevShownChild(level, item) : NextShownChild(level, item)) {
        const int h = in.rowHeight(item);
        if (!out.rows.isEmpty() && used + h + 2 * ScrollButtonHeight + in.infoHeight > available)
            break;
        if (in.rowLimit > 0 && out.rows.size() >= in.rowLimit)
            break;
        if (in.fromBottom) {
            out.rows.prepend(item);
            out.heights.prepend(h);
        } else {
            out.rows.append(item);
            out.heights.append(h);
        }
        used += h;
        out.listHeight += h;
    }

    if (!out.rows.isEmpty()) {
        out.top = out.rows.first();
        out.bottom = out.rows.last();
    }
    const bool moreAbove = out.top && PrevShownChild(level, out.top);
    const bool moreBelow = out.bottom && NextShownChild(level, out.bottom);
    if (moreAbove || moreBelow) {
        out.buttonsVisible = true;
        out.upEnabled = moreAbove;
        out.downEnabled = moreBelow;
        used += 2 * ScrollButtonHeight;
    }
    out.clientHeight = used + in.infoHeight;
    return out;
}

} // namespace vdkpopup
