/*
 * Writes replacement text or a new hotkey into the items a search has found. For text, both entry
 * points check that the item may change, read the field, compute its new value, let MayReplaceText
 * rule on phrases, write the value back and notify the item. The user's answer about converting
 * phrases is kept in the TVdkSearch object, so single and mass replacement share it.
 * ReplaceAllHits resets the search at its end, so callers must not count on its hits afterwards.
 */
#include "tree/SearchReplace.h"

#include "controls/DialogService.h"
#include "core/Translator.h"
#include "data/VdkData.h"
#include "data/VdkPhrase.h"

namespace vdksearch {

namespace {

constexpr TPhraseViewMode vmPicture = 2, vmDocument = 4;

void SetPlainTextOnly(TVdkPhrase* phrase, const QString& text)
{
    phrase->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
    if (phrase->ViewMode() != 0)
        phrase->SetViewMode(0);
}

// Returns false when the item's class has no such field or the kind is not a text field, so that
// callers count and announce real writes alone.
bool WriteField(TCustomVdkData* item, TSearchType kind, const QString& value)
{
    switch (kind) {
    case stDescription:
        item->SetDescription(value);
        return true;
    case stAutotext:
        if (auto* data = dynamic_cast<TVdkData*>(item)) {
            data->SetAutotext(value);
            return true;
        }
        return false;
    case stPhraseText:
        if (auto* phrase = dynamic_cast<TVdkPhrase*>(item)) {
            SetPlainTextOnly(phrase, value);
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace

QString ReplaceRange(const QString& field, int position, int length, const QString& text)
{
    // Position counts from 1, and both values are clamped so that outdated numbers cannot reach
    // outside the field. In "abcdef", position 3 and length 2 give at 2 and len 2, which replaces
    // "cd"; position 9 gives at 6 and len 0, which appends.
    const qsizetype at = qBound<qsizetype>(0, qsizetype(position) - 1, field.size());
    const qsizetype len = qBound<qsizetype>(0, qsizetype(length), field.size() - at);
    QString result = field;
    result.replace(at, len, text);
    return result;
}

bool MayReplaceText(TVdkSearch& search, TVdkPhrase* phrase, QWidget* owner)
{
    const TPhraseViewMode mode = phrase->ViewMode();
    if (mode <= 0)
        return true;
    // Making them plain would throw the picture or the document away.
    if (mode == vmPicture || mode == vmDocument || !phrase->GraphicStream().isEmpty() || phrase->HasOLE())
        return false;
    if (search.ReplaceConvertAllowed)
        return true;
    // Asked but not allowed means the answer was no, and it holds for the remaining phrases of
    // this search.
    if (search.ReplaceConvertAsked)
        return false;
    // Set before the box opens, so a call that arrives while it is still up is refused and does
    // not open a second one.
    search.ReplaceConvertAsked = true;
    const int answer = DialogService().MessageBox(owner, Translator().TranslateStr(982), Translator().TranslateStr(840),
                                                  vdkdlg::MB_YESNO | vdkdlg::MB_DEFBUTTON2 | vdkdlg::MB_ICONQUESTION);
    search.ReplaceConvertAllowed = answer == vdkdlg::IDYES;
    return search.ReplaceConvertAllowed;
}

TReplaceOutcome ReplaceHit(TVdkSearch& search, const TSearchResult& hit, const QString& text, TExShortcut key,
                           QWidget* owner)
{
    TCustomVdkData* item = hit.Data;
    if (!item || hit.SearchType == stNone)
        return TReplaceOutcome::Kept;
    if (!item->CheckCanChange(false, false))
        return TReplaceOutcome::ReadOnly;
    if (hit.SearchType == stHotkey) {
        auto* data = dynamic_cast<TVdkData*>(item);
        if (!data)
            return TReplaceOutcome::Kept;
        data->SetHotkey(key);
        data->NoticeChanged();
        return TReplaceOutcome::Replaced;
    }
    if (hit.SearchType == stPhraseText) {
        auto* phrase = dynamic_cast<TVdkPhrase*>(item);
        if (!phrase || !MayReplaceText(search, phrase, owner))
            return TReplaceOutcome::Kept;
    }
    QString field;
    if (!TVdkSearch::FieldText(item, hit.SearchType, field))
        return TReplaceOutcome::Kept;
    if (!WriteField(item, hit.SearchType, ReplaceRange(field, hit.Position, hit.Length, text)))
        return TReplaceOutcome::Kept;
    item->NoticeChanged();
    return TReplaceOutcome::Replaced;
}

TReplaceAllCount ReplaceAllHits(TVdkSearch& search, const QString& text, TExShortcut key, QWidget* owner,
                                const std::function<bool()>& step)
{
    TReplaceAllCount count;
    // A snapshot: each hit item is visited once, whatever is replaced into it.
    QList<TCustomVdkData*> items;
    for (int i = 0; i < search.GetSearchHitCount(); ++i)
        items.append(search.GetSearchHit(i));
    const bool hotkeys = search.IsHotkeySearch();
    const TVdkSearchTypes types = search.Types();
    for (TCustomVdkData* item : std::as_const(items)) {
        // An item freed by an earlier change left the hits.
        bool listed = false;
        // Compares addresses before anything follows the pointer, which may be dangling by now.
        for (int i = 0; i < search.GetSearchHitCount() && !listed; ++i)
            listed = search.GetSearchHit(i) == item;
        if (!listed)
            continue;
        if (!item->CheckCanChange(false, false)) {
            ++count.Skipped;
        } else if (hotkeys) {
            if (auto* data = dynamic_cast<TVdkData*>(item)) {
                data->SetHotkey(key);
                data->NoticeChanged();
                ++count.Items;
                ++count.Occurrences;
            } else {
                ++count.Skipped;
            }
        } else {
            int replaced = 0;
            for (TSearchType kind : {stDescription, stAutotext, stPhraseText}) {
                QString field;
                if (!(types & Bit(kind)) || !TVdkSearch::FieldText(item, kind, field))
                    continue;
                // Works on the local copy in field, so a refusal below leaves the item untouched.
                // Counting first also spares the user the conversion question for phrases without
                // a match.
                const int n = search.ReplaceAllInField(field, text);
                if (n == 0)
                    continue;
                if (kind == stPhraseText && !MayReplaceText(search, static_cast<TVdkPhrase*>(item), owner))
                    continue;
                // Several fields of one item add up: two matches in the description and three in
                // the text give one item, five occurrences and a single notice.
                if (WriteField(item, kind, field))
                    replaced += n;
            }
            if (replaced > 0) {
                item->NoticeChanged();
                ++count.Items;
                count.Occurrences += replaced;
            } else {
                ++count.Skipped;
            }
        }
        // Runs after a skipped item too, but not after one that has left the hits.
        if (step && step()) {
            count.Cancelled = true;
            break;
        }
    }
    search.ResetPhraseSearch();
    return count;
}

} // namespace vdksearch
