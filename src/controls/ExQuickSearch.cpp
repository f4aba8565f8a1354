/*
 * Filters one popup level in place by changing row visibility and, for a recursive search,
 * appending copies of matches from deeper levels. The filter folds the typed text, finds the first
 * match, and only then removes old copies, updates the state, sets visibility and adds new copies.
 * The state object links successive calls: it must stay with its level, because it holds the row
 * count and last row from before the copies. First-letter jumps share none of that state and just
 * read the visibility the filter left.
 */
#include "controls/ExQuickSearch.h"

#include <QList>

namespace vdkpopup {

namespace {

// Both sides of a comparison must pass through here: the filter folds the typed text once, and
// QuickSearchMatches folds each candidate.
QString Folded(const TQuickSearchOptions& options, const QString& text)
{
    return options.caseSensitive ? text : text.toLower();
}

bool TextMatches(const QString& candidate, const QString& text, bool mustStart)
{
    if (text.isEmpty())
        return true;
    return mustStart ? candidate.startsWith(text) : candidate.contains(text);
}

// Gathers the rows below `from` that match, deepest first, as a recursive search copies them.
void CollectMatches(const TQuickSearchOptions& options, TExMenuItem* from, const QString& text,
                    QList<TExMenuItem*>& found)
{
    for (TExMenuItem* c = from->FirstChildMenu(); c; c = c->NextMenu()) {
        if (IsSeparatorItem(c))
            continue;
        // Descends before testing the folder itself, so a matching folder comes after its matching
        // contents.
        if (c->ChildCount() > 0)
            CollectMatches(options, c, text, found);
        if (QuickSearchMatches(options, c, text))
            found.append(c);
    }
}

} // namespace

// A negative count switches quick search off, while 0 accepts even a level without children.
bool QuickSearchEligible(const TExMenuItem* level, int quickSearchCount, const TQuickSearchOptions& options)
{
    return level && quickSearchCount >= 0 && (options.menuText || options.extended)
           && level->ChildCount() >= quickSearchCount;
}

bool QuickSearchMatches(const TQuickSearchOptions& options, TExMenuItem* item, const QString& text)
{
    if (!item)
        return false;
    QString menuText;
    if (options.menuText) {
        menuText = Folded(options, item->MenuText());
        if (TextMatches(menuText, text, options.mustStart))
            return true;
    }
    if (options.extended && options.extendedText) {
        // The callback receives the folded menu text, or an empty string when menuText is off, and
        // may extend or replace it. Its result is folded again because it can bring in upper case.
        QString extended = menuText;
        options.extendedText(item, extended);
        return TextMatches(Folded(options, extended), text, options.extMustStart);
    }
    return false;
}

TExMenuItem* QuickSearchFirstMatch(const TQuickSearchOptions& options, TExMenuItem* level, const QString& text)
{
    for (TExMenuItem* c = level->FirstChildMenu(); c; c = c->NextMenu()) {
        if (QuickSearchMatches(options, c, text))
            return c;
        // The nested result serves as a yes or no; the folder on this level is returned, so
        // callers get a direct child of level.
        if (options.recursive && !IsSeparatorItem(c) && c->ChildCount() > 0 && QuickSearchFirstMatch(options, c, text))
            return c;
    }
    return nullptr;
}

bool QuickSearchFilter(const TQuickSearchOptions& options, TExMenuItem* level, const QString& newText,
                       TQuickSearchState& state)
{
    if (!level)
        return false;
    if (level->ChildCount() == 0)
        return true;
    const QString text = Folded(options, newText);
    // A copy matches only where its original does, and the original comes first.
    TExMenuItem* first = text.isEmpty() ? level->FirstChildMenu() : QuickSearchFirstMatch(options, level, text);
    // Leaving here, before any row or state is touched, is what keeps the previous filter intact
    // when the new text finds nothing.
    if (!first)
        return text.isEmpty();

    level->BeginUpdate();
    if (state.initCount >= 0) {
        // Trims from the tail down to the recorded count: with initCount 5 and 8 children, three
        // copies go. Each leaves the hash before it is deleted, so no key points to a freed item.
        while (level->ChildCount() > state.initCount && level->LastChildMenu()
               && level->LastChildMenu() != first) {
            TExMenuItem* copy = level->LastChildMenu();
            state.copies.remove(copy);
            level->Delete(copy);
        }
    }
    if (text.isEmpty()) {
        state.initCount = -1;
        state.lastChild = nullptr;
        state.copies.clear();
    } else if (state.text.isEmpty() && options.recursive) {
        // Recorded on the step from empty to non-empty text, while the level still has just its
        // own rows. Later texts keep these values, so typing "a" and then "ab" trims back to the
        // same count.
        state.initCount = level->ChildCount();
        state.lastChild = level->LastChildMenu();
    }
    TExMenuItem* stop = state.lastChild ? state.lastChild : level->LastChildMenu();
    state.text = newText;

    // These rows need no test: they come before the first match, and in a recursive search their
    // folders hold no match either.
    for (TExMenuItem* c = level->FirstChildMenu(); c && c != first; c = c->NextMenu())
        c->SetItemVisible(false);
    // In a recursive search, first may be a folder chosen for its contents alone. It is then
    // hidden, and the match inside appears as a copy.
    first->SetItemVisible(text.isEmpty() || !options.recursive || QuickSearchMatches(options, first, text));

    const bool collect = !text.isEmpty() && options.recursive;
    QList<TExMenuItem*> found;
    if (collect && first->ChildCount() > 0)
        CollectMatches(options, first, text, found);

    // A separator is shown only after a shown row and only once until the next match. For row A,
    // separator, hidden row, separator, row B, the second separator is hidden.
    bool shownRowBefore = first->ItemVisible() && !IsSeparatorItem(first);
    bool separatorShown = false;
    if (first != stop) {
        for (TExMenuItem* c = first->NextMenu(); c; c = c->NextMenu()) {
            if (IsSeparatorItem(c)) {
                const bool show = shownRowBefore && !separatorShown;
                c->SetItemVisible(show);
                separatorShown = separatorShown || show;
            } else {
                if (collect && c->ChildCount() > 0)
                    CollectMatches(options, c, text, found);
                const bool match = QuickSearchMatches(options, c, text);
                c->SetItemVisible(match);
                if (match) {
                    shownRowBefore = true;
                    separatorShown = false;
                }
            }
            if (c == stop)
                break;
        }
    }
    // Walks back over hidden rows and separators to the last visible row, so no separator is left
    // dangling at the end. This runs before copies are added, while the tail is still the level's
    // own.
    for (TExMenuItem* c = level->LastChildMenu(); c && (IsSeparatorItem(c) || !c->ItemVisible()); c = c->PrevMenu())
        if (IsSeparatorItem(c))
            c->SetItemVisible(false);

    // Copies go behind the level's own rows; each remembers the model item it stands for.
    for (TExMenuItem* original : std::as_const(found)) {
        auto* copy = new TExMenuItem;
        copy->Assign(original);
        copy->SetItemVisible(true);
        level->Add(copy);
        state.copies.insert(copy, original);
    }
    level->EndUpdate();
    return true;
}

TExMenuItem* FirstLetterTarget(const TExMenuItem* level, const TExMenuItem* selected, const TExMenuItem* firstRow,
                               QChar ch)
{
    if (!level)
        return nullptr;
    auto same = [](QChar a, QChar b) {
        if (a == b)
            return true;
        // Only a to z are folded, by subtracting 32 ('a' 97 becomes 'A' 65); other letters must
        // match exactly.
        const auto up = [](QChar c) {
            return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ? QChar(c.unicode() - 32) : c;
        };
        return up(a) == up(b);
    };
    auto fits = [&](const TExMenuItem* c) {
        const QString text = c->MenuText();
        return c->ItemVisible() && !text.isEmpty() && same(text.at(0), ch);
    };
    const TExMenuItem* start = nullptr;
    // Starting behind the selection makes repeated presses of one letter cycle through its rows.
    // Without a selection the search begins at firstRow itself; a selection with no visible row
    // after it restarts at the first child.
    if (selected) {
        for (const TExMenuItem* c = selected->NextMenu(); c; c = c->NextMenu())
            if (c->ItemVisible()) {
                start = c;
                break;
            }
    } else {
        start = firstRow;
    }
    if (!start)
        start = level->FirstChildMenu();
    for (const TExMenuItem* c = start; c; c = c->NextMenu())
        if (fits(c))
            return const_cast<TExMenuItem*>(c);
    // Covers the rows skipped by the first pass. The selected row is among them, so it is returned
    // again when it is the sole match.
    for (const TExMenuItem* c = level->FirstChildMenu(); c && c != start; c = c->NextMenu())
        if (fits(c))
            return const_cast<TExMenuItem*>(c);
    return nullptr;
}

} // namespace vdkpopup
