// The decisions of the trigger-options panel as plain functions: which list
// entry stands for which boundary mode, what each confirmation entry sets,
// which hint a mode shows and which text the application and access rows
// carry for a given width.
#pragma once

#include <QString>
#include <functional>

class TVdkPermissions;

namespace vdkpanel {

// The prefix list has no "None" and no "Refine": entry = mode - 1. A regular
// expression (mode 12) shows "Standard". -1: no entry.
int PrefixIndexOfMode(int mode);
int PrefixModeOfIndex(int index);
// The postfix list holds modes 0..11 in order.
int PostfixIndexOfMode(int mode);
int PostfixModeOfIndex(int index);

// What the confirmation entries 0..2 set (case and remove-character are cleared).
struct TSimpleChoice {
    int Left = 1;
    int Right = 0;
    bool AutoPaste = true;
    bool operator==(const TSimpleChoice&) const = default;
};
// False for index 3 (any other combination) and out-of-range indexes.
bool SimpleChoice(int index, TSimpleChoice& choice);

// The hint of a boundary combo: a text number and what fills its placeholder.
enum class THintFill { None, Chars, RefineLength };
struct TDelimiterHint {
    int Text = 0; // 0: the combo's plain hint (148 prefix, 149 postfix)
    THintFill Fill = THintFill::None;
    bool operator==(const TDelimiterHint&) const = default;
};
TDelimiterHint DelimiterHint(bool prefix, int mode);
// That hint as the user reads it, for the combo's current index: chars is the
// side's own character set, minRefineLength the refine-after-typing length.
QString DelimiterHintText(bool prefix, int comboIndex, const QString& chars, int minRefineLength);

// The remove-character box can act only where a word-ending character is typed.
bool RemCharPossible(int postfixMode);

using TFits = std::function<bool(const QString& text)>;
// The allowed-applications row's text.
QString AppsLabelText(bool appsEnabled, bool onlyTitles, const QString& allowed, const QString& declined,
                      const TFits& fits);
// The access row's text for the current user; permissions nullptr: nobody restricted.
QString AccessLabelText(const TVdkPermissions* permissions, bool writesEnabled, const QString& user,
                        const TFits& fits);

} // namespace vdkpanel
