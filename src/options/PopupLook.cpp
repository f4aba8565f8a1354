/*
 * Builds a complete popup appearance by asking the caller's function for one key after another.
 * The function decides where the values come from, so stored settings and unsaved dialog values
 * take the same path. Only the column layout and the base font come from elsewhere. The result is
 * a snapshot: a later change of a setting needs a new call.
 */
#include "options/PopupLook.h"

#include "controls/ExPopupMenu.h"
#include "data/PopupLayout.h"
#include "macros/MacroFunctions.h"

namespace vdkopt {

TPopupAppearance MakePopupAppearance(const std::function<QVariant(TCfgId)>& value)
{
    using I = TCfgId;
    // A key for which the function returns an invalid QVariant ends as 0, false or an empty
    // string, so no default is filled in here.
    const auto colour = [&value](TCfgId id) { return TColor(value(id).toUInt()); };
    const auto flag = [&value](TCfgId id) { return value(id).toBool(); };
    const auto number = [&value](TCfgId id) { return value(id).toInt(); };
    TPopupAppearance a;
    // The order is text, selected text, background, selected background. The colour slots of the
    // options page start with the backgrounds instead, so the two orders must not be mixed.
    a.Kinds[TPopupAppearance::Description] = {colour(I::PopupTextColor), colour(I::PopupTextColorSelected),
                                              colour(I::PopupBackgroundColor), colour(I::PopupHighlightColor)};
    a.Kinds[TPopupAppearance::Autotext] = {colour(I::PopupAutoTextColor), colour(I::PopupAutoTextColorSelected),
                                           colour(I::PopupAutotextBackgroundColor),
                                           colour(I::PopupAutotextHighlightColor)};
    a.Kinds[TPopupAppearance::Hotkey] = {colour(I::PopupHotkeyTextColor), colour(I::PopupHotkeyTextColorSelected),
                                         colour(I::PopupHotkeyBackgroundColor), colour(I::PopupHotkeyHighlightColor)};
    a.Kinds[TPopupAppearance::QuickKey] = {colour(I::PopupHotTextColor), colour(I::PopupHotTextColorSelected),
                                           colour(I::PopupHotBackgroundColor), colour(I::PopupHotHighlightColor)};
    const vdkdata::TPopupColumns& columns = vdkdata::PopupColumns();
    // Listed in the same order as the four kinds above.
    a.Columns = {columns.DescColumn, columns.AutotextColumn, columns.HotkeyColumn, columns.StaticHotkeyColumn};

    a.RowKeys = vdk::PopupRowKeys(number(I::PopupShortcutType), number(I::PopupModifier));

    a.FontText = value(I::PopupFontText).toString();
    // The system menu font is the base, and the stored text is applied on top of it. An empty text
    // keeps the menu font as it is.
    a.Font = TExPopupMenu::GetSystemMenuFont();
    if (!a.FontText.isEmpty())
        vdkmacro::TextToFont(a.Font, a.FontText);
    a.SubPopupDelay = number(I::PopupDelay);

    a.ShowHints = flag(I::ShowPopupHints);
    a.HintDelay = number(I::HintDelay);
    a.HintLength = number(I::PopupHintLength);
    a.MaxCaptionLength = number(I::maxPopupDescLength);

    a.ShowInfo = flag(I::DoFloatingHints);
    a.InfoBackground = colour(I::InfoBackgroundColor);
    a.InfoText = colour(I::InfoTextColor);

    a.QuickSearchCount = number(I::PopupSearchCount);
    a.SearchInline = flag(I::PopupSearchInline);
    a.SearchInlineExt = flag(I::PopupSearchInlineExt);
    a.SearchCase = flag(I::PopupSearchCase);
    a.SearchRecurse = flag(I::PopupSearchRecurse);
    a.SearchMenuText = flag(I::PopupSearchText);
    a.SearchExtended = flag(I::PopupSearchExtended);

    a.SuggestionColour = colour(I::AutoLearnColor);
    a.SuggestionTextColour = colour(I::AutoLearnTextColor);

    // The Vista colours are read whether or not the style is on, and so are the custom ones above.
    // The choice between them is left to whoever uses the result.
    a.VistaStyle = flag(I::VistaStyle);
    a.VistaSelRectColor = colour(I::VistaSelRectColor);
    a.VistaSelRectBackColor = colour(I::VistaSelRectBackColor);
    a.VistaSelBackColor = colour(I::VistaSelBackColor);
    a.QsRectColor = colour(I::QsRectColor);
    return a;
}

} // namespace vdkopt
