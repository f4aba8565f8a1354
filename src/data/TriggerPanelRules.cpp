/*
 * Translates between the trigger panel's list positions and the stored modes, and words its hints
 * and its application and access rows. The functions keep no state: the panel passes in what it
 * shows and gets back a number or a translated text. Hints run from list index to mode to text
 * number, and only then to the filled-in text. The row texts go from the most specific wording to
 * a shorter one when the caller's width test refuses the first.
 */
#include "data/TriggerPanelRules.h"

#include "controls/ControlTexts.h"
#include "controls/DialogRules.h"
#include "controls/VdkDialogs.h"
#include "core/ProcessFunc.h"
#include "core/TextHelpers.h"
#include "data/TriggerRules.h"
#include "data/VdkPermissions.h"

using vdkctl::TranslateStr;

namespace vdkpanel {

int PrefixIndexOfMode(int mode)
{
    // Mode 12 shares entry 1 with mode 2, so the way back is not the same: 12 gives entry 1, and
    // entry 1 gives mode 2. Modes 0 and 11 have no entry.
    if (mode == 12)
        return 1;
    return mode >= 1 && mode <= 10 ? mode - 1 : -1;
}

int PrefixModeOfIndex(int index)
{
    return index >= 0 && index <= 9 ? index + 1 : -1;
}

int PostfixIndexOfMode(int mode)
{
    return mode >= 0 && mode <= 11 ? mode : -1;
}

int PostfixModeOfIndex(int index)
{
    return index >= 0 && index <= 11 ? index : -1;
}

bool SimpleChoice(int index, TSimpleChoice& choice)
{
    // On false the caller's choice is left untouched.
    switch (index) {
    case 0: choice = {1, 0, true}; return true;
    case 1: choice = {2, 2, true}; return true;
    case 2: choice = {1, 0, false}; return true;
    default: return false;
    }
}

TDelimiterHint DelimiterHint(bool prefix, int mode)
{
    if (prefix) {
        // The text numbers follow the mode, so prefix mode 3 gives 2693 and, further down, postfix
        // mode 4 gives 944; the texts must stay in mode order.
        if (mode >= 1 && mode <= 9)
            return {2690 + mode, THintFill::None};
        if (mode == 10)
            return {187, THintFill::Chars};
        return {};
    }
    if (mode >= 0 && mode <= 9)
        return {940 + mode, THintFill::None};
    if (mode == 10)
        return {189, THintFill::Chars};
    if (mode == 11)
        return {951, THintFill::RefineLength};
    return {};
}

QString DelimiterHintText(bool prefix, int comboIndex, const QString& chars, int minRefineLength)
{
    // An index outside the list becomes mode -1, which has no hint of its own, so the text number
    // stays 0 and the plain hint 148 or 149 is shown.
    const int mode = prefix ? PrefixModeOfIndex(comboIndex) : PostfixModeOfIndex(comboIndex);
    const TDelimiterHint hint = DelimiterHint(prefix, mode);
    switch (hint.Fill) {
    case THintFill::Chars:
        return vdkctl::FormatText(vdkctl::TranslateStr(hint.Text), {vdkdata::CharsToDisplayText(chars)});
    case THintFill::RefineLength:
        return vdkctl::FormatText(vdkctl::TranslateStr(hint.Text), {QString::number(minRefineLength)});
    case THintFill::None:
        break;
    }
    return vdkctl::TranslateStr(hint.Text ? hint.Text : prefix ? 148 : 149);
}

bool RemCharPossible(int postfixMode)
{
    return postfixMode != 0 && postfixMode != 11;
}

namespace {

QStringList Programs(const QString& list)
{
    vdk::TAppList parsed;
    vdk::ParseAppList(list, parsed);
    QStringList programs;
    for (const vdk::TAppEntry& e : std::as_const(parsed))
        if (!e.Program.isEmpty())
            programs << e.Program;
    return programs;
}

} // namespace

QString AppsLabelText(bool appsEnabled, bool onlyTitles, const QString& allowed, const QString& declined,
                      const TFits& fits)
{
    // The order decides: the main switch wins over the titles-only case, and that one over both
    // lists.
    if (!appsEnabled)
        return TranslateStr(719);
    if (onlyTitles)
        return TranslateStr(740);
    if (!allowed.isEmpty() && !declined.isEmpty())
        return TranslateStr(723);
    if (!allowed.isEmpty()) {
        const QString text = vdkctl::FormatText(TranslateStr(720), {vdk::JoinWithAnd(Programs(allowed))});
        // Without a width test the full text is taken. A list of allowed programs that is too wide
        // falls back to the text used when both lists are filled; declined programs have their own
        // short text, 722.
        return !fits || fits(text) ? text : TranslateStr(723);
    }
    if (!declined.isEmpty()) {
        const QString text = vdkctl::FormatText(TranslateStr(721), {vdk::JoinWithAnd(Programs(declined))});
        return !fits || fits(text) ? text : TranslateStr(722);
    }
    return TranslateStr(719);
}

QString AccessLabelText(const TVdkPermissions* p, bool writesEnabled, const QString& user, const TFits& fits)
{
    if (!p || p->Empty() || !writesEnabled)
        return TranslateStr(724);
    QString text;
    // The narrow cases come first, because the last branch names only the kinds of restriction:
    // with domains and users set, it joins texts 1021 and 1023 and leaves out the names.
    if (p->IsOwnerOnly()) {
        text = p->Owner().compare(user, Qt::CaseInsensitive) == 0
                   ? TranslateStr(725) : vdkctl::FormatText(TranslateStr(726), {p->Owner()});
    } else if (p->IsSingleUser()) {
        text = p->WriteUsers().trimmed().compare(user, Qt::CaseInsensitive) == 0
                   ? TranslateStr(725)
                   : vdkctl::FormatText(TranslateStr(726), {JoinListText(p->WriteUsers())});
    } else if (p->IsSingleGroup()) {
        text = vdkctl::FormatText(TranslateStr(727), {JoinListText(p->WriteGroups())});
    } else if (p->IsSingleDomain()) {
        text = vdkctl::FormatText(TranslateStr(728), {JoinListText(p->WriteDomains())});
    } else {
        QStringList kinds;
        if (!p->WriteDomains().isEmpty())
            kinds << TranslateStr(1021);
        if (!p->WriteGroups().isEmpty())
            kinds << TranslateStr(1022);
        if (!p->WriteUsers().isEmpty())
            kinds << TranslateStr(1023);
        text = vdkctl::FormatText(TranslateStr(1020), {kinds.join(QStringLiteral(", "))});
    }
    return !fits || fits(text) ? text : TranslateStr(729);
}

} // namespace vdkpanel
