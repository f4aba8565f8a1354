// Replacing search hits in the items themselves, for one hit and for every
// hit of a search. Items that may not change keep their data and are counted;
// formatted phrases become plain text only after the user agreed once per
// search, and pictures and documents never lose their content to it.
#pragma once

#include "tree/VdkSearch.h"

#include <functional>

class QWidget;
class TVdkPhrase;

namespace vdksearch {

enum class TReplaceOutcome {
    Replaced,
    ReadOnly, // the item may not be changed
    Kept,     // the user declined the conversion, or the content cannot be plain text
};

// The characters Position .. Position + Length - 1 (1-based) replaced by Text.
QString ReplaceRange(const QString& field, int position, int length, const QString& text);

// Whether the phrase's text may be replaced: plain phrases at once; rich and
// HTML phrases after the one question of the search (text 982); pictures and
// documents never.
bool MayReplaceText(TVdkSearch& search, TVdkPhrase* phrase, QWidget* owner);

// Replaces one hit in its item.
TReplaceOutcome ReplaceHit(TVdkSearch& search, const TSearchResult& hit, const QString& text, TExShortcut key,
                           QWidget* owner);

struct TReplaceAllCount {
    int Items = 0;       // items in which something was replaced
    int Skipped = 0;     // hit items left as they were
    int Occurrences = 0; // replaced occurrences (hotkeys count one each)
    bool Cancelled = false;
};

// Every hit item of the running search visited once; the search ends.
// step runs after each item and returns true to stop.
TReplaceAllCount ReplaceAllHits(TVdkSearch& search, const QString& text, TExShortcut key, QWidget* owner,
                                const std::function<bool()>& step);

} // namespace vdksearch
