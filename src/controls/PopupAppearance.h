// How the program's popups look. The popup at the caret, the tray's menu, the
// floating toolbars, the macro chooser and the options' preview all paint with
// one such value, made from the settings in one place (options/PopupLook.h)
// and handed to them when the settings change.
#pragma once

#include "controls/ExMenuItem.h"
#include "core/ConfigKeys.h"
#include "core/PopupShortcutKeys.h"

#include <QFont>

#include <array>

class TExPopupMenu;

struct TPopupAppearance {
    // A default-made value is the look of a fresh configuration: every field
    // starts from its key's row.
    template <typename T> static T Row(TCfgId id) { return vdkcfg::Key(id).Default.value<T>(); }

    // The kinds of text a phrase row shows, each with its own colours.
    enum TKind { Description, Autotext, Hotkey, QuickKey, KindCount };
    struct TKindColours {
        TColor Text, SelectedText, Background, Highlight;
    };
    std::array<TKindColours, KindCount> Kinds{{
        {Row<TColor>(TCfgId::PopupTextColor), Row<TColor>(TCfgId::PopupTextColorSelected),
         Row<TColor>(TCfgId::PopupBackgroundColor), Row<TColor>(TCfgId::PopupHighlightColor)},
        {Row<TColor>(TCfgId::PopupAutoTextColor), Row<TColor>(TCfgId::PopupAutoTextColorSelected),
         Row<TColor>(TCfgId::PopupAutotextBackgroundColor), Row<TColor>(TCfgId::PopupAutotextHighlightColor)},
        {Row<TColor>(TCfgId::PopupHotkeyTextColor), Row<TColor>(TCfgId::PopupHotkeyTextColorSelected),
         Row<TColor>(TCfgId::PopupHotkeyBackgroundColor), Row<TColor>(TCfgId::PopupHotkeyHighlightColor)},
        {Row<TColor>(TCfgId::PopupHotTextColor), Row<TColor>(TCfgId::PopupHotTextColorSelected),
         Row<TColor>(TCfgId::PopupHotBackgroundColor), Row<TColor>(TCfgId::PopupHotHighlightColor)},
    }};
    // The column each kind shows in under the row layout; -1 hidden.
    std::array<int, KindCount> Columns{0, -1, -1, 1};

    // The keys that choose a row by its place, shown in the quick-key column;
    // empty: rows have none.
    QList<TExShortcut> RowKeys = vdk::PopupRowKeys(Row<int>(TCfgId::PopupShortcutType), Row<int>(TCfgId::PopupModifier));

    // Empty FontText: the system's menu font.
    QString FontText;
    QFont Font;
    int SubPopupDelay = Row<int>(TCfgId::PopupDelay);

    // Item hints: shown at all, after how long, and how long they may be.
    bool ShowHints = Row<bool>(TCfgId::ShowPopupHints);
    int HintDelay = Row<int>(TCfgId::HintDelay);
    int HintLength = Row<int>(TCfgId::PopupHintLength);
    int MaxCaptionLength = Row<int>(TCfgId::maxPopupDescLength);

    // The information panel under the rows.
    bool ShowInfo = Row<bool>(TCfgId::DoFloatingHints);
    TColor InfoBackground = Row<TColor>(TCfgId::InfoBackgroundColor);
    TColor InfoText = Row<TColor>(TCfgId::InfoTextColor);

    // Quick search: from which row count on, and how it matches.
    int QuickSearchCount = Row<int>(TCfgId::PopupSearchCount);
    bool SearchInline = Row<bool>(TCfgId::PopupSearchInline);
    bool SearchInlineExt = Row<bool>(TCfgId::PopupSearchInlineExt);
    bool SearchCase = Row<bool>(TCfgId::PopupSearchCase);
    bool SearchRecurse = Row<bool>(TCfgId::PopupSearchRecurse);
    bool SearchMenuText = Row<bool>(TCfgId::PopupSearchText);
    bool SearchExtended = Row<bool>(TCfgId::PopupSearchExtended);

    // Auto-learn suggestion rows.
    TColor SuggestionColour = Row<TColor>(TCfgId::AutoLearnColor);
    TColor SuggestionTextColour = Row<TColor>(TCfgId::AutoLearnTextColor);

    // The rounded row style and the quick-search frame, which every popup draws alike.
    bool VistaStyle = Row<bool>(TCfgId::VistaStyle);
    TColor VistaSelRectColor = Row<TColor>(TCfgId::VistaSelRectColor);
    TColor VistaSelRectBackColor = Row<TColor>(TCfgId::VistaSelRectBackColor);
    TColor VistaSelBackColor = Row<TColor>(TCfgId::VistaSelBackColor);
    TColor QsRectColor = Row<TColor>(TCfgId::QsRectColor);

    // Paints a menu with it: each kind's colours in its column, the font, the
    // sub-menu delay, the quick search, and the information panel for the
    // popups that have one (the caret popup, the tray, the toolbars; not the chooser).
    enum TInfoPanel { WithInfoPanel, NoInfoPanel };
    void PaintOn(TExPopupMenu& menu, TInfoPanel info = WithInfoPanel) const;
    // The row keys in the quick-key column, for the popup that catches them (the caret popup).
    void ShowRowKeysOn(TExPopupMenu& menu) const;
    // The text the quick-key column shows for row n (from 0); empty when it has none.
    QString RowKeyText(int row) const;
    // Item hints, for the popups that show them (the caret popup, the chooser).
    void PaintHintsOn(TExPopupMenu& menu) const;
    // The row style every popup's painter draws with.
    void MakeProgramWide() const;
};
