// The queries that turn the word graph into suggestions: continuations of the
// sentence being typed, completions of the word being typed, and the
// diagnostic search that tells why paths were left out.
#include "autolearn/AutoLearnEngine.h"

#include <cmath>

namespace vdk {

namespace {

// Tested before a path is extended, so the last word added may carry a text beyond this length.
constexpr int kMaxPathText = 512;
// What a single-word completion loses at its end: blanks, brackets, quotes and punctuation.
const QString kCompletionTrim = QStringLiteral(" ()[]{}\"\",<>:-+=.");

} // namespace

// n is the number of connections between the words of the path. Settings 1 to 3 divide by it, so
// longer paths score less; 4 and 5 multiply by it, so they score more. With setting 3, n = 2, word
// score 8 and connection score 4, both are divided by 0.5, giving 16 * 50 + 8 * 100 = 1600. Any
// other setting gives 0 for n above 0.
int TAutoLearnEngine::ScoreSuggestion(int wordScore, int conScore, int n) const
{
    if (n == 0)
        return wordScore + conScore;
    const long double nn = n;
    const auto f = [this, nn](long double x) -> long double {
        switch (fUvL) {
        case 1: return x / (nn * 1.6L);
        case 2: return x / (nn * 1.2L);
        case 3: return x / (nn / 4.0L);
        case 4: return x * (nn / 1.5L);
        case 5: return x * (nn * 1.5L);
        default: return 0;
        }
    };
    return int(std::ceil(f(wordScore) * 50.0L)) + int(std::ceil(f(conScore) * 100.0L));
}

// Keeps the list sorted by rising score, so the front is the weakest entry and the one to give way
// when the list is full. fMaxResults must be at least 1, as the front is read without an emptiness
// test.
void TAutoLearnEngine::InsertSuggestion(TSuggestionList& list, const QString& text, int score, bool replaceOnTie) const
{
    if (list.size() >= fMaxResults) {
        const int lowest = list.front().Score;
        if (lowest < score || (replaceOnTie && lowest == score))
            list.removeFirst();
        else
            return;
    }
    qsizetype low = 0, high = list.size() - 1, pos = -1;
    while (low <= high) {
        const qsizetype mid = (low + high) / 2;
        if (score < list[mid].Score) {
            high = mid - 1;
        } else if (score > list[mid].Score) {
            low = mid + 1;
        } else {
            // A tie goes in before the equal entry that was met. With room for three, adding 5 to
            // 3, 5, 9 drops the 3 and gives new 5, old 5, 9.
            pos = mid;
            break;
        }
    }
    list.insert(pos >= 0 ? pos : low, TSuggestion{text, score});
}

bool TAutoLearnEngine::IsEndColumn(const TALWord* x, int column)
{
    // Column -1 means that no context was matched; it has to be ruled out before the cast to an
    // unsigned index.
    return column >= 0 && x->IsSentenceEnd(size_t(column));
}

// A context column agrees with the path and the sentence typed when its row r
// holds the word r + 1 places back: the path back to its start, then the
// sentence. Rows past CheckBackCons are not compared, and the context must end
// there only when every row was. Columns are compared as word numbers, row 0
// first: most columns differ there, and nothing else of them is read.
bool TAutoLearnEngine::PathContextMatches(const TALWord* x, const std::vector<TALWord*>& path, int& column) const
{
    // Stays -1 on failure, and also when both sides are empty, which matches without any column.
    column = -1;
    const TALContexts rows = x->BackWords();
    const size_t p = path.size(), n = p + fLastWords.size();
    if (n == 0 && rows.empty())
        return true;
    if (rows.empty() || rows.size() < n)
        return false;
    const size_t width = rows.RowSize(0);
    // With nothing typed and no path, any context will do, so the first column is taken.
    if (n == 0) {
        if (width == 0)
            return false;
        column = 0;
        return true;
    }
    const auto wanted = [&](size_t r) {
        // For path A, B and typed words S, T, the rows 0 to 3 must hold B, A, T, S.
        return AlWordId(r < p ? path[p - 1 - r] : fLastWords[fLastWords.size() - 1 - (r - p)]);
    };
    // With a path of 2, a sentence of 3 and fCheckBackCons 2, n is 5 and only rows 0 to 2 are
    // compared. endCheck is then false, so the context may be longer.
    const size_t checked = std::min(n, size_t(fCheckBackCons) + 1);
    const bool endCheck = n == checked;
    const TALContextRow nearest = rows[0];
    const quint32 first = wanted(0);
    for (size_t c = nearest.Find(first, 0); c < width; c = nearest.Find(first, c + 1)) {
        size_t r = 1;
        for (; r < checked; ++r) {
            const size_t start = rows.RowStart(r);
            // Later rows can be narrower than row 0; a column past the end of its row has no word
            // that far back and cannot match.
            if (c >= rows.RowEnd(r) - start || rows.CellId(start + c) != wanted(r))
                break;
        }
        // A cell in row n means the recorded context reaches further back than the words at hand,
        // so this column does not start where they start.
        if (r < checked || (endCheck && rows.CellOrNull(n, c)))
            continue;
        column = int(c);
        return true;
    }
    return false;
}

TAutoLearnEngine::TSearchResult TAutoLearnEngine::SearchSuggestions(TALWord* x, const QString& text, int base,
                                                                    int wordScore, int conScore, bool startMode,
                                                                    TSearch& s)
{
    if (!x)
        return {};
    // Rejected tells the caller that a continuation exists but is too weak or too ambiguous. The
    // empty result used for a wrong context does not count against the caller's path.
    if (s.Variance > fMaxVarScore || x->Count < 2)
        return {false, true};
    if (!IsSentenceStart(FirstWord()))
        return {};
    int column = x->LastBackWord;
    QString t = text;
    int w = wordScore;
    // In start mode x is the last word already typed: it adds no text, score or path entry, and
    // its context is the column in LastBackWord instead of one found by matching.
    if (!startMode) {
        if (!PathContextMatches(x, s.Path, column))
            return {};
        x->TextView().AppendTo(t);
        w += x->Count;
        s.Path.push_back(x);
    }
    // Takes x off the path on every return below, so that s.Path holds just the words of the
    // current branch when the caller tries the next link.
    struct TPop {
        std::vector<TALWord*>& path;
        bool pop;
        ~TPop()
        {
            if (pop)
                path.pop_back();
        }
    } popGuard{s.Path, !startMode};

    int found = 0, lowLinks = 0, openEnds = 0;
    // With fOneWordResults only a step with a word score of 0 goes deeper. That is the start word;
    // a path that has taken in a word ends there.
    if ((!fOneWordResults || w < 1) && t.size() - base < kMaxPathText && int(s.Path.size()) < fMaxResultCons) {
        for (const TALConnection& link : x->Connections()) {
            if (s.Variance > fMaxVarScore)
                break;
            // A word linked to itself would repeat without adding a continuation.
            if (link.Word() == x)
                continue;
            if (link.Count < 2) {
                ++lowLinks;
                continue;
            }
            const TSearchResult child = SearchSuggestions(link.Word(), t, base, w, conScore + link.Count, false, s);
            if (child.Accepted) {
                ++found;
                // Together with the decrement after the loop, this counts extra branches: one
                // accepted child leaves the variance unchanged, three raise it by 2, on top of
                // what the children added.
                ++s.Variance;
            } else if (child.Rejected && !IsEndColumn(x, column)) {
                ++openEnds;
            }
        }
    }
    if (s.Variance > 0 && found > 0 && s.Variance <= fMaxVarScore)
        --s.Variance;
    // Too many branches make the guess worthless, so the whole list is emptied, not only this
    // branch. The variance stays high, which stops the loops of the callers as well.
    if (s.Variance > fMaxVarScore) {
        s.List->clear();
        return {};
    }
    const size_t pathLength = s.Path.size();
    // In sentence mode a path may stop only where nothing follows, not even a weak link, or where
    // a sentence ended in this very context. Elsewhere the longer paths stand for it.
    const bool mayEnd = !fSentenceMode || (found == 0 && lowLinks == 0 && openEnds == 0) || IsEndColumn(x, column);
    // base is the length of the part already typed, so the first test measures what the suggestion
    // adds. A single word can also qualify by its whole length.
    const bool longEnough = s.AnyLength || t.size() - base >= MinimumResultLength
        || (pathLength == 1 && t.size() >= MinimumWordResultLength);
    if (mayEnd && (pathLength > 1 || !IsSingleBlocked(t)) && w > 0 && pathLength > 0 && longEnough)
        InsertSuggestion(*s.List, t, ScoreSuggestion(w, conScore, int(pathLength) - 1), false);
    // Accepted means that context and counts fit, even if the text was too short or not allowed to
    // end here.
    return {true, false};
}

bool TAutoLearnEngine::GetLastSuggestions(TSuggestionList& list, bool anyLength)
{
    // Fewer entries in fLastWords than in the buffer are taken as a sign of an unknown word in the
    // sentence; no context can match then.
    if (!Active || fLastWords.empty() || int(fLastWords.size()) < fMinWrittenWords
        || fLastWords.size() < size_t(fLastWordsBuffer.size()))
        return false;
    TSearch s;
    s.AnyLength = anyLength;
    s.List = &list;
    SearchSuggestions(fLastWords.back(), QString(), 0, 0, 0, true, s);
    return true;
}

bool TAutoLearnEngine::GetLearnedTextWord(const QString& word, TSuggestionList& list, bool canAdd)
{
    if (!Active)
        return false;
    // The pair is replaced first, so that it gives one blank and not two.
    const QString w = QString(word).replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\r', u' ').replace(u'\n', u' ');
    // Such a word breaks the chain: the sentence is dropped, and later words do not link across
    // it.
    if (w.isEmpty() || (!RememberNumbers && IsAlNumber(w)) || IsIgnored(w)) {
        ClearLastWords();
        return false;
    }
    fModified = true;
    TALWord* known = FindWord(w);
    // With an unknown word, now or earlier in the sentence, there is nothing to search from. The
    // result is true even when canAdd keeps the word out of the buffer.
    if (fLastWords.size() < size_t(fLastWordsBuffer.size()) || !known) {
        if (canAdd)
            BufferWord(w);
        return true;
    }
    LearnKnownWord(known, 1, true);
    if (int(fLastWords.size()) >= fMinWrittenWords) {
        TSearch s;
        s.List = &list;
        SearchSuggestions(known, QString(), 0, 0, 0, true, s);
    }
    return true;
}

// Looser than PathContextMatches: each typed word must occur somewhere in the row for its
// distance, but the hits need not share a column. A sentence longer than the recorded context
// fails.
bool TAutoLearnEngine::SingleWordContextMatches(const TALWord* x) const
{
    if (!SingleContext)
        return true;
    const TALContexts rows = x->BackWords();
    if (int(fLastWords.size()) < fOneBackCheck || int(rows.size()) < fOneBackCheck)
        return false;
    const size_t n = fLastWords.size();
    for (size_t d = 0; d < n; ++d) {
        if (d >= rows.size())
            return false;
        const TALWord* typed = fLastWords[n - 1 - d];
        const TALContextRow row = rows[d];
        // Find gives the row's size when the word is not in it.
        if (row.Find(typed) == row.size())
            return false;
    }
    return true;
}

void TAutoLearnEngine::AddWordCompletion(const TALWord* x, const QString& part, TSuggestionList& list) const
{
    if (!fDoSingleWords || x->TextView().size() <= part.size() + MinimumWordResultLength
        || !SingleWordContextMatches(x))
        return;
    // The last character of a stored word is its delimiter. From "word). " the chop leaves
    // "word).", and the loop strips it to "word"; at least one character is left.
    QString text = x->Text().chopped(1);
    while (text.size() >= 2 && kCompletionTrim.contains(text.back()))
        text.chop(1);
    if (IsSingleBlocked(text))
        return;
    // Words that differ only in their ending come down to the same text, and the sentence search
    // may have given it already.
    for (const TSuggestion& s : list)
        if (s.Text == text)
            return;
    // On a tie with the weakest entry of a full list the later word wins, unlike in the sentence
    // search.
    InsertSuggestion(list, text, x->Count * 2, true);
}

void TAutoLearnEngine::GetLearnedTextPart(const QString& part, TSuggestionList& list)
{
    if (!Active || part.size() < fMinPartLength || WordsOnly)
        return;
    if (int(fLastWords.size()) < fMinWrittenWords && !fDoSingleWords)
        return;
    const bool unknownInSentence = fLastWords.size() < size_t(fLastWordsBuffer.size());
    // Single words without context do not depend on the sentence, so they alone can still be
    // offered after an unknown word.
    if (unknownInSentence && (!fDoSingleWords || SingleContext))
        return;
    std::vector<TALWord*> candidates;
    const auto take = [&part, &candidates](TALWord* w) {
        if (w->Count >= 2 && w->TextView().startsWith(part))
            candidates.push_back(w);
    };
    // Walks the whole word list, first from the part's position to the end, then back to the
    // start. The order decides which of several equal scores stays in a full list.
    if (fDoSingleWords && !SingleContext) {
        bool found = false;
        const int pos = IndexOf(part, found);
        for (size_t i = size_t(pos); i < fWords.size(); ++i)
            take(fWords[i]);
        for (int i = pos - 1; i >= 0; --i)
            take(fWords[size_t(i)]);
    } else if (!fLastWords.empty()) {
        // Otherwise only words that have followed the last typed word come into question.
        for (const TALConnection& link : fLastWords.back()->Connections())
            take(link.Word());
    }
    for (TALWord* x : candidates) {
        if (int(fLastWords.size()) >= fMinWrittenWords) {
            TSearch s;
            s.List = &list;
            // Not in start mode: the candidate itself must fit the sentence, and it becomes the
            // first word of the text.
            const TSearchResult r = SearchSuggestions(x, QString(), int(part.size()), 0, 0, false, s);
            // An accepted candidate gets no plain completion as long as the list holds anything.
            if (r.Accepted && !list.isEmpty())
                continue;
        }
        AddWordCompletion(x, part, list);
    }
}

// Walks the graph like SearchSuggestions, but writes lines with a reason code instead of filling a
// suggestion list. It does not look at sentence ends, and a rejected child counts as a low link.
void TAutoLearnEngine::SearchSuggestionsDebug(TALWord* x, const QString& text, int base, int wordScore,
                                              int conScore, bool startMode, TSearch& s, bool& accepted, bool& rejected)
{
    accepted = rejected = false;
    if (!x)
        return;
    const auto add = [&s](const QString& line, int code) { s.Debug->append({line, code}); };
    if (s.Variance > fMaxVarScore) {
        add(QStringLiteral("%1 - Bad variance score - %2").arg(text + x->Text()).arg(s.Variance), 3);
        rejected = true;
        return;
    }
    if (x->Count < 2) {
        add(QStringLiteral("%1 - Bad word score - %2").arg(x->Text()).arg(x->Count), 1);
        rejected = true;
        return;
    }
    int column = x->LastBackWord;
    QString t = text;
    int w = wordScore;
    if (!startMode) {
        if (!PathContextMatches(x, s.Path, column)) {
            add(text + x->Text(), 5);
            return;
        }
        x->TextView().AppendTo(t);
        w += x->Count;
        s.Path.push_back(x);
    }
    int found = 0, lowLinks = 0;
    if ((!fOneWordResults || w < 1) && t.size() - base < kMaxPathText && int(s.Path.size()) < fMaxResultCons) {
        for (const TALConnection& link : x->Connections()) {
            if (s.Variance > fMaxVarScore)
                break;
            if (link.Word() == x)
                continue;
            if (link.Count < 2) {
                ++lowLinks;
                continue;
            }
            bool childAccepted = false, childRejected = false;
            SearchSuggestionsDebug(link.Word(), t, base, w, conScore + link.Count, false, s, childAccepted,
                                   childRejected);
            if (childAccepted) {
                ++found;
                ++s.Variance;
            } else if (childRejected) {
                ++lowLinks;
            }
        }
    }
    if (s.Variance > 0 && found > 0 && s.Variance <= fMaxVarScore)
        --s.Variance;
    // Read before the pop, as the tests below need the length with x included.
    const size_t pathLength = s.Path.size();
    if (!startMode)
        s.Path.pop_back();
    if (s.Variance > fMaxVarScore) {
        add(QStringLiteral("%1 - Bad variance score - %2").arg(t).arg(s.Variance), 3);
        return;
    }
    accepted = true;
    const bool longEnough =
        t.size() - base >= MinimumResultLength || (pathLength == 1 && t.size() >= MinimumWordResultLength);
    // The reasons are tried in order and only the first that applies is written: a short path with
    // a weak link is reported as a low connection count. The start word has path length 0, so it
    // comes out as "0 words result".
    if (((found >= 2 && !fSentenceMode) || (found == 0 && lowLinks == 0)) && w >= 1 && pathLength > 0 && longEnough) {
        add(QStringLiteral("%1 - %2").arg(t).arg(ScoreSuggestion(w, conScore, int(pathLength) - 1)), 0);
    } else if (pathLength == 0) {
        add(QStringLiteral("0 words result"), 7);
    } else if (lowLinks > 0) {
        add(QStringLiteral("%1 - Connection count low").arg(t), 2);
    } else if (found == 1) {
        add(t, 4);
    } else if (!longEnough) {
        add(QStringLiteral("%1 - Too short").arg(t), 6);
    }
}

void TAutoLearnEngine::GetSuggestionsDebug(QList<TSuggestionDebugLine>& list)
{
    if (fLastWords.empty() || fLastWords.size() < size_t(fLastWordsBuffer.size())) {
        list.append({QStringLiteral("Nothing found"), 7});
        return;
    }
    TSearch s;
    // Only Debug is set, as the diagnostic search does not touch the suggestion list.
    s.Debug = &list;
    bool accepted = false, rejected = false;
    SearchSuggestionsDebug(fLastWords.back(), QString(), 0, 0, 0, true, s, accepted, rejected);
    if (list.isEmpty())
        list.append({QStringLiteral("Nothing found"), 7});
}

} // namespace vdk
