// Quick search and first-letter jumps of a popup level, on the item model alone:
// which rows a typed text leaves visible, and which copies of matching rows in
// closed folders a recursive search appends to the level.
#pragma once

#include "controls/ExMenuItem.h"

#include <QHash>
#include <QString>
#include <functional>

namespace vdkpopup {

struct TQuickSearchOptions {
    bool menuText = false;
    bool mustStart = true;
    bool caseSensitive = false;
    bool recursive = false;
    bool extended = false;
    bool extMustStart = false;
    // Supplies the extended search text of an item; only with extended.
    std::function<void(TExMenuItem* item, QString& text)> extendedText;
};

// The search state of one level.
struct TQuickSearchState {
    QString text;
    // Child count and last child before a recursive search appended copies; -1 / nil when none.
    int initCount = -1;
    TExMenuItem* lastChild = nullptr;
    // Copies appended to the level, each with the model item it copies.
    QHash<TExMenuItem*, TExMenuItem*> copies;
};

// Whether a level takes quick search: count >= 0, a text to match, enough children.
bool QuickSearchEligible(const TExMenuItem* level, int quickSearchCount, const TQuickSearchOptions& options);

// text is already lower-cased unless the search is case-sensitive.
bool QuickSearchMatches(const TQuickSearchOptions& options, TExMenuItem* item, const QString& text);
// The first child that matches, or with a recursive search a folder in which one does.
TExMenuItem* QuickSearchFirstMatch(const TQuickSearchOptions& options, TExMenuItem* level, const QString& text);

// Filters the level by the new text: rows that do not match are hidden and, with a
// recursive search, copies of matching rows below are appended to it; copies of an
// earlier search are removed first. A text that matches nothing changes nothing and
// gives false (true for the empty text).
bool QuickSearchFilter(const TQuickSearchOptions& options, TExMenuItem* level, const QString& newText,
                       TQuickSearchState& state);

// The row a typed character jumps to: the next visible item after `selected` (after
// the first row's item when nothing is selected) whose menu text starts with the
// character, letters A-Z in either case, wrapping round; nil when none.
TExMenuItem* FirstLetterTarget(const TExMenuItem* level, const TExMenuItem* selected, const TExMenuItem* firstRow,
                               QChar ch);

} // namespace vdkpopup
