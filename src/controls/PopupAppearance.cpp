/*
 * Copies a stored set of menu looks onto a popup menu, in separate steps for colours and search,
 * row keys and hints, and onto the shared popup settings. Columns links them: it says in which
 * menu column each kind of text stands, and so where its colours and the row keys go.
 */
#include "controls/PopupAppearance.h"

#include "controls/ExPopupMenu.h"
#include "controls/ExPopupSettings.h"

void TPopupAppearance::PaintOn(TExPopupMenu& menu, TInfoPanel info) const
{
    // Each kind of text keeps its colours in whichever column the layout puts it.
    for (size_t kind = 0; kind < Kinds.size(); ++kind) {
        // If Columns[kind] is 2, this kind's four colours go to menu column 2. A value outside 0
        // to 3 leaves the kind out.
        const int column = Columns[kind];
        if (column < 0 || column > 3)
            continue;
        const TKindColours& c = Kinds[kind];
        menu.SetTextColor(column, c.Text);
        menu.SetHighlightTextColor(column, c.SelectedText);
        menu.SetBackgroundColor(column, c.Background);
        menu.SetHighlightColor(column, c.Highlight);
    }
    menu.CustomFont = !FontText.isEmpty();
    menu.SetTextFont(Font);
    menu.SetSubPopupDelay(SubPopupDelay);
    menu.SetQuickSearchCount(QuickSearchCount);
    // The two inline flags are passed negated, the other options as they are.
    menu.SetQuickSearchOptions(!SearchInline, SearchCase, SearchRecurse, SearchMenuText, SearchExtended,
                               !SearchInlineExt);
    // Without an info panel the menu's info settings stay untouched.
    if (info == NoInfoPanel)
        return;
    menu.SetShowInfo(ShowInfo);
    menu.SetInfoBackground(InfoBackground);
    menu.SetInfoTextColor(InfoText);
}

void TPopupAppearance::ShowRowKeysOn(TExPopupMenu& menu) const
{
    // Clearing first keeps a second call from adding the keys twice.
    menu.ClearStaticHotkeys();
    menu.StaticHotkeyPosition = RowKeys.isEmpty() ? -1 : Columns[QuickKey];
    for (TExShortcut key : RowKeys)
        menu.AddStaticHotkey(key);
}

QString TPopupAppearance::RowKeyText(int row) const
{
    // With three keys, rows 0 to 2 give a text; row 3, a negative row or a missing key column
    // gives an empty one.
    return row >= 0 && row < RowKeys.size() && Columns[QuickKey] >= 0 ? vdk::HotkeyToText(RowKeys.at(row)) : QString();
}

void TPopupAppearance::PaintHintsOn(TExPopupMenu& menu) const
{
    menu.SetShowItemHints(ShowHints);
    menu.SetHintDelay(HintDelay);
    menu.HintLength = HintLength;
}

void TPopupAppearance::MakeProgramWide() const
{
    // A reference, so the assignments change the shared settings and not a copy.
    TExPopupSettings& s = PopupSettings();
    s.VistaStyle = VistaStyle;
    s.VistaSelRectColor = VistaSelRectColor;
    s.VistaSelRectBackColor = VistaSelRectBackColor;
    s.VistaSelBackColor = VistaSelBackColor;
    s.QsRectColor = QsRectColor;
}
