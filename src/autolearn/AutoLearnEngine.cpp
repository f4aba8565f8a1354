/*
 * Learns which words are used and which follow which, and records what mistyped words were
 * replaced with. LearnWord takes one word at a time: a known word is counted and linked to its
 * predecessor at once, while an unknown one waits as text until LearnBuffer commits the sentence.
 * fLastWords holds the learned part of the current sentence, fLastWordsBuffer its texts with the
 * pending ones at the end. fWords and fCorrections must stay sorted by fCollator, since lookups
 * are binary searches. Words refer to each other, so RemoveWords clears those references before a
 * word returns to fPool.
 */
#include "autolearn/AutoLearnEngine.h"

#include "core/Versions.h"

#include <QFile>
#include <algorithm>
#include <stdexcept>

namespace vdk {

namespace {

// Both caps are tested before the increment is added, so a count can pass them once: 29 plus an
// increment of 5 gives 34, and then it stays there.
constexpr int kMaxWordCount = 30;
constexpr int kMaxLinkCount = 40;


// Characters up to the blank leave the end, as the stored lists were always trimmed.
QString TrimRight(const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).unicode() <= u' ')
        --n;
    return text.left(n);
}

QString LineBreaksToBlanks(QString text)
{
    // The pair goes first, so a CR LF becomes one blank; replacing the single characters first
    // would give two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

QString StripTrailingDelimiters(QString text)
{
    const QString delimiters = AlWordDelimiters();
    while (!text.isEmpty() && delimiters.contains(text.back()))
        text.chop(1);
    return text;
}

// Nothing but blanks and control characters (a tab on its own is no word).
bool IsBlankOnly(const QString& text)
{
    // An empty text also counts as blank, because all_of is true for an empty range.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= u' '; });
}

} // namespace

// Returns the words last first, each with its closing delimiter, and leaves out an unfinished word
// at the end. With the blank as a delimiter, "the cat sa" gives "cat " and "the ".
QStringList SplitIntoWords(const QString& text)
{
    QStringList pieces;
    const QString delimiters = AlWordDelimiters();
    qsizetype end = text.size();
    const bool finished = !text.isEmpty() && delimiters.contains(text.back());
    bool dropNext = !finished;
    // The scan starts at the last but one character, so a delimiter that closes the text stays
    // with the last word instead of cutting off an empty piece.
    for (qsizetype i = text.size() - 2; i >= 0; --i) {
        if (!delimiters.contains(text.at(i)))
            continue;
        const QString piece = text.mid(i + 1, end - i - 1);
        end = i + 1;
        // The first piece met from the end is the word still being typed; it is skipped once.
        if (dropNext) {
            dropNext = false;
            continue;
        }
        if (!piece.isEmpty())
            pieces << piece;
    }
    // What is left before the first delimiter found is the first word. If an unfinished text has
    // no delimiter, dropNext is still set and nothing is returned.
    if (end > 0 && !dropNext)
        pieces << text.left(end);
    return pieces;
}

QString StripWordDelimiters(const QString& text)
{
    const QString delimiters = AlWordDelimiters();
    QString out = text;
    // Removes delimiters everywhere in the text, not just at its ends. Going backwards keeps the
    // indexes still to be visited valid after a removal.
    for (qsizetype i = out.size() - 1; i >= 0; --i)
        if (delimiters.contains(out.at(i)))
            out.remove(i, 1);
    return out;
}

// Accepts decimal numbers and hex ones written with "$" or "0x", each with an optional sign. The
// sign is taken off to find the prefix and put back for the conversion, so "-$1F" is read as "-1F"
// in base 16. Values that do not fit an int are not numbers here.
bool IsAlNumber(const QString& text)
{
    QString t = StripWordDelimiters(text);
    if (t.isEmpty())
        return false;
    bool ok = false;
    QString sign;
    if (t.front() == u'-' || t.front() == u'+') {
        sign = t.front();
        t.remove(0, 1);
    }
    if (t.startsWith(u'$'))
        (sign + t.mid(1)).toInt(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        (sign + t.mid(2)).toInt(&ok, 16);
    else
        (sign + t).toInt(&ok, 10);
    // toInt skips leading white space, so a blank after the sign or at the front has to be refused
    // separately.
    return ok && !t.isEmpty() && !t.front().isSpace();
}

TAutoLearnEngine::TAutoLearnEngine(std::unique_ptr<TTextCollator> collator)
    : ProgramVersion(vdk::ProgramVersion())
    , fCollator(collator ? std::move(collator) : MakeLocaleCollator())
{
    // The setters also fill the fields derived from each setting, so the defaults go through them
    // instead of being assigned directly.
    SetPrecision(1);
    SetWordsVsSentences(2);
    SetUsageVsLength(4);
}

TAutoLearnEngine::~TAutoLearnEngine()
{
    // Saving has to come before the words go back to the pool.
    SaveToFile();
    FreeAllWords();
}

void TAutoLearnEngine::FreeAllWords()
{
    // fLastWords points at the same word objects, so it is emptied before they are freed. The
    // texts in fLastWordsBuffer are left to the caller, as Clear shows.
    fLastWords.clear();
    for (TALWord* w : fWords)
        fPool.Free(w);
    fWords.clear();
}

void TAutoLearnEngine::Log(const QString& message) const
{
    if (OnLog)
        OnLog(message);
}

// Recomputes the limits that depend on fPrecision and fMaxResults, so both setters call it. At
// precision 10 the shortest part length is 5 and three written words are needed; at precision 1
// these are 3 and 1.
void TAutoLearnEngine::ApplyPrecision()
{
    static const int oneBack[] = {1, 2, 2, 2, 3, 3, 3, 3, 3, 5};
    const int p = fPrecision;
    // The result is always large enough for fMaxResults: at precision 1, a maximum of 10 gives 10
    // and a maximum of 11 gives 12.
    fMaxVarScore = fMaxResults > 11 - p ? fMaxResults + 1 : 11 - p;
    fCheckBackCons = p + 6;
    fMaxResultCons = p + 20;
    fMinPartLength = std::max(3, (p + 1) / 2);
    fMinWrittenWords = p / 5 + 1;
    // The table has ten entries, so fPrecision must stay within 1 to 10, which SetPrecision
    // ensures by ignoring other values.
    fOneBackCheck = oneBack[p - 1];
}

void TAutoLearnEngine::SetPrecision(int value)
{
    if (value < 1 || value > 10)
        return;
    fPrecision = value;
    ApplyPrecision();
}

void TAutoLearnEngine::SetMaximumResultsCount(int value)
{
    if (value <= 0)
        return;
    fMaxResults = value;
    ApplyPrecision();
}

// 1 turns sentence mode off, 3 turns single words off, and 2 keeps both on. Other values leave the
// setting as it was.
void TAutoLearnEngine::SetWordsVsSentences(int value)
{
    if (value < 1 || value > 3)
        return;
    fWvS = value;
    fOneWordResults = value == 1;
    fDoSingleWords = value != 3;
    fSentenceMode = value != 1;
}

void TAutoLearnEngine::SetUsageVsLength(int value)
{
    if (value >= 1 && value <= 5)
        fUvL = value;
}

void TAutoLearnEngine::SetMaximumWordLife(int value)
{
    if (value >= 0 && value <= 365)
        fMaxWordLife = value;
}

void TAutoLearnEngine::SetMaxCorrectionLife(int value)
{
    if (value >= 0 && value <= 365)
        fMaxCorrectionLife = value;
}

// Values of 1 and below are ignored, so the setter cannot bring in the negative limit that
// FindOrInsertCorrection treats as unlimited.
void TAutoLearnEngine::SetMaxCorrections(int value)
{
    if (value > 1)
        fMaxCorrections = value;
}

void TAutoLearnEngine::SetMaximumSize(int value)
{
    if (value > 0)
        fMaxSize = value;
}

void TAutoLearnEngine::SetAllowedApps(const QString& text)
{
    // The text is kept in lower case, so a change of case alone does not parse the list again.
    // ActiveInApp lowers the app name to match.
    if (text.toLower() == fAllowedApps)
        return;
    fAllowedApps = text.toLower();
    fAllowedAppList.clear();
    ParseAppList(fAllowedApps, fAllowedAppList);
}

void TAutoLearnEngine::SetDeclinedApps(const QString& text)
{
    if (text.toLower() == fDeclineApps)
        return;
    fDeclineApps = text.toLower();
    fDeclineAppList.clear();
    ParseAppList(fDeclineApps, fDeclineAppList);
}

bool TAutoLearnEngine::HasOnlyTitleAppRestrictions() const
{
    // A hit for the empty app name in either list is enough; the lists may hold named apps as
    // well.
    return IndexOfApp(fAllowedAppList, QString()) >= 0 || IndexOfApp(fDeclineAppList, QString()) >= 0;
}

// An empty allowed list admits every app, and a match in the declined list wins over one in the
// allowed list. Without an app name there is nothing to test, so learning stays on.
bool TAutoLearnEngine::ActiveInApp(const QString& app, const QString& wndTitle) const
{
    if (app.isEmpty())
        return true;
    const QString a = app.toLower();
    const bool allowed = fAllowedAppList.isEmpty() || AppListMatches(fAllowedAppList, a, wndTitle);
    const bool declined = !fDeclineAppList.isEmpty() && AppListMatches(fDeclineAppList, a, wndTitle);
    return allowed && !declined;
}

// Binary search over fWords. On a miss it returns the position where the text has to be inserted
// to keep the order; on a hit, the first equal entry the search meets, which need not be the first
// of several that collate alike.
int TAutoLearnEngine::IndexOf(const QString& text, bool& found) const
{
    size_t lo = 0, hi = fWords.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const int c = fCollator->Compare(fWide.Of(fWords[mid]->TextView()), text);
        if (c == 0) {
            found = true;
            return int(mid);
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    found = false;
    return int(lo);
}

// The same search and the same result rule as IndexOf, over fCorrections.
int TAutoLearnEngine::CorrectionIndexOf(const QString& text, bool& found) const
{
    size_t lo = 0, hi = fCorrections.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const int c = fCollator->Compare(fCorrections[mid]->Text, text);
        if (c == 0) {
            found = true;
            return int(mid);
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    found = false;
    return int(lo);
}

// The pointer still belongs to the engine and is valid until the word is removed or the list is
// cleared.
TALWord* TAutoLearnEngine::FindWord(const QString& text) const
{
    bool found = false;
    const int i = IndexOf(text, found);
    return found ? fWords[size_t(i)] : nullptr;
}

TCorrectedWord* TAutoLearnEngine::FindCorrection(const QString& text) const
{
    bool found = false;
    const int i = CorrectionIndexOf(text, found);
    return found ? fCorrections[size_t(i)].get() : nullptr;
}

QString TAutoLearnEngine::CurrentText() const
{
    // No separator is added, because pieces from SplitIntoWords carry their own delimiter.
    return fLastWordsBuffer.join(QString());
}

// Each flag that is off rules out one kind of first character: symbols, the digits 0 to 9, lower
// case or upper case. An empty word passes.
bool TAutoLearnEngine::IsSentenceStart(const QString& firstWord) const
{
    if (firstWord.isEmpty())
        return true;
    const QChar c = firstWord.front();
    if (!SpecSentence && !c.isLetterOrNumber())
        return false;
    if (!NumberSentence && c >= u'0' && c <= u'9')
        return false;
    if (!SmallSentence && c.isLower())
        return false;
    if (!BigSentence && c.isUpper())
        return false;
    return true;
}

bool TAutoLearnEngine::IsSentenceEnd(const QString& lastWord)
{
    // Just the last character is looked at, so "Done." ends a sentence and "Done. " with a blank
    // after it does not.
    return !lastWord.isEmpty() && QStringLiteral("!.;?").contains(lastWord.back());
}

// The word is compared without its delimiters. An entry ending in "*" is a prefix and respects
// case, so "pass*" matches "password" but not "Password"; other entries must equal the whole word,
// ignoring case.
bool TAutoLearnEngine::MatchesBlockList(const QStringList& list, const QString& word, bool stripEntries)
{
    if (list.isEmpty())
        return false;
    const QString t = StripWordDelimiters(word);
    for (const QString& raw : list) {
        const QString entry = stripEntries ? StripWordDelimiters(raw) : TrimRight(raw);
        if (entry.endsWith(u'*')) {
            // "*" alone names no prefix: it ignores nothing rather than everything.
            const QString prefix = entry.chopped(1);
            if (!prefix.isEmpty() && t.startsWith(prefix))
                return true;
        } else if (!entry.isEmpty() && entry.compare(t, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool TAutoLearnEngine::IsIgnored(const QString& word) const
{
    return MatchesBlockList(IgnoreList, word, false);
}

bool TAutoLearnEngine::IsSingleBlocked(const QString& text) const
{
    return MatchesBlockList(SingleBlockList, text, true);
}

void TAutoLearnEngine::IgnoreWord(const QString& text)
{
    IgnoreList << text;
    fModified = true;
}

void TAutoLearnEngine::BlockSingleWord(const QString& text)
{
    SingleBlockList << StripWordDelimiters(text);
    fModified = true;
}

void TAutoLearnEngine::ClearLastWords()
{
    fLastWords.clear();
    fLastWordsBuffer.clear();
    fCurWordScore = fCurConScore = 0;
    if (OnUpdateSentence)
        OnUpdateSentence();
}

void TAutoLearnEngine::LearnWord(QString word, int increment)
{
    if (!Active)
        return;
    word = LineBreaksToBlanks(word);
    if (IsBlankOnly(word) || (!RememberNumbers && IsAlNumber(word)) || IsIgnored(word)) {
        // A refused word ends the current sentence, so the words before and after it are not
        // linked as neighbours.
        ClearLastWords();
        return;
    }
    fModified = true;
    TALWord* known = FindWord(word);
    // Once one word is pending, later ones must wait too, even known ones, or they would be
    // learned ahead of it. With "new" unknown in "the new cat", "the" is learned at once while
    // "new" and "cat" stay in the buffer until LearnBuffer.
    if (fLastWords.size() < size_t(fLastWordsBuffer.size()) || !known) {
        BufferWord(word);
        return;
    }
    LearnKnownWord(known, increment, true);
}

// withText is false when the text is already in fLastWordsBuffer, as it is for words that
// LearnBuffer commits.
void TAutoLearnEngine::LearnKnownWord(TALWord* word, int increment, bool withText)
{
    if (word->Count < kMaxWordCount)
        word->Count += increment;
    word->Age = 0;
    // The link must be made before AppendToSentence, while the back of fLastWords is still the
    // previous word.
    StrengthenLink(fLastWords.empty() ? nullptr : fLastWords.back(), word, increment);
    AppendToSentence(word, withText);
}

void TAutoLearnEngine::BufferWord(const QString& text)
{
    fLastWordsBuffer << text;
    CheckCorrection(text);
    if (OnUpdateSentence)
        OnUpdateSentence();
}

// Keeps one link per target: a known target gains count and becomes young again, a new one starts
// at the increment. The first word of a sentence has no predecessor and gets no link.
void TAutoLearnEngine::StrengthenLink(TALWord* from, TALWord* to, int increment)
{
    if (!from)
        return;
    const quint32 target = AlWordId(to);
    for (TALConnection& link : from->Connections()) {
        if (link.Target != target)
            continue;
        if (link.Count < kMaxLinkCount)
            link.Count += increment;
        link.Age = 0;
        fCurConScore += link.Count;
        return;
    }
    from->AddConnection({target, increment, 0});
    fCurConScore += increment;
}

void TAutoLearnEngine::AppendToSentence(TALWord* word, bool withText)
{
    const size_t n = fLastWords.size();
    // The first column whose rows agree with the sentence so far, as far as
    // they reach; else a new one. Word numbers are compared, row 0 first.
    size_t column = 0;
    {
        const TALContexts rows = word->BackWords();
        const size_t columns = rows.empty() ? 0 : rows.RowSize(0);
        const size_t depth = std::min(rows.size(), n);
        column = depth == 0 ? 0 : columns;
        const TALContextRow nearest = depth == 0 ? TALContextRow(nullptr, 0) : rows[0];
        const quint32 last = depth == 0 ? 0 : AlWordId(fLastWords[n - 1]);
        for (size_t c = nearest.Find(last, 0); c < nearest.size(); c = nearest.Find(last, c + 1)) {
            size_t d = 1;
            for (; d < depth; ++d) {
                const size_t start = rows.RowStart(d);
                if (c >= rows.RowEnd(d) - start || rows.CellId(start + c) != AlWordId(fLastWords[n - 1 - d]))
                    break;
            }
            // A column passes if every compared row agrees or if it ends early without a
            // contradiction. Green, like passes for the sentence above; green, hate does not, and
            // the search moves to the next column with green in row 0.
            if (d == depth || c >= rows.RowSize(d)) {
                column = c;
                break;
            }
        }
    }
    word->GrowBackWords(n, column + 1, column + 1);
    // The rows are fetched again because the offsets must come from the grown table.
    const TALContexts rows = word->BackWords();
    const TALWord::TFill cells = word->Filler();
    for (size_t d = 0; d < n; ++d)
        cells.Cell(rows.RowStart(d) + column, AlWordId(fLastWords[n - 1 - d]));
    // MarkSentenceEnd uses this column to flag the context in which the sentence ended.
    word->LastBackWord = qint32(column);
    fLastWords.push_back(word);
    const QString text = word->Text();
    if (withText)
        fLastWordsBuffer << text;
    fCurWordScore += word->Count;
    CheckCorrection(text);
    if (OnUpdateSentence)
        OnUpdateSentence();
}

// fTempLastWord holds the word that RemoveLastWord took back. The next different word is taken as
// its replacement, and the field is emptied first so the pair is recorded once.
void TAutoLearnEngine::CheckCorrection(const QString& newWord)
{
    if (DoCorrections && !fTempLastWord.isEmpty() && fTempLastWord != newWord) {
        const QString wrong = fTempLastWord;
        fTempLastWord.clear();
        RecordCorrection(newWord, wrong);
    }
}

TCorrectedWord* TAutoLearnEngine::FindOrInsertCorrection(const QString& text)
{
    bool found = false;
    const int i = CorrectionIndexOf(text, found);
    if (found)
        return fCorrections[size_t(i)].get();
    if (fMaxCorrections >= 0 && int(fCorrections.size()) >= fMaxCorrections) {
        // The word is what the user typed: it stays out of the log.
        Log(QStringLiteral("Maximum number of corrections reached"));
        return nullptr;
    }
    auto word = std::make_unique<TCorrectedWord>();
    word->Text = text;
    TCorrectedWord* raw = word.get();
    // The list holds owning pointers, so the object keeps its address when entries shift.
    // RecordCorrection relies on that: it holds the first entry while inserting the second.
    fCorrections.insert(fCorrections.begin() + i, std::move(word));
    Log(QStringLiteral("Correction added"));
    return raw;
}

// Stores the link on the wrong word, pointing to the right one. The first "teh" to "the" creates a
// link with count 1; the second raises it to 2 and offers the pair through OnSuggestAutoCorrect.
// Trailing delimiters are cut first, so the same word is found whatever closed it.
void TAutoLearnEngine::RecordCorrection(QString right, QString wrong)
{
    right = StripTrailingDelimiters(TrimRight(LineBreaksToBlanks(right)));
    wrong = StripTrailingDelimiters(TrimRight(LineBreaksToBlanks(wrong)));
    const auto refused = [this](const QString& t) {
        return t.isEmpty() || (!RememberNumbers && IsAlNumber(t)) || IsIgnored(t);
    };
    if (refused(right) || refused(wrong) || right == wrong)
        return;
    fModified = true;
    TCorrectedWord* r = FindOrInsertCorrection(right);
    if (!r)
        return;
    TCorrectedWord* w = FindOrInsertCorrection(wrong);
    if (!w)
        return;
    for (TALCorrection& link : w->RightStates) {
        if (link.Word != r)
            continue;
        if (link.Count < kMaxLinkCount)
            ++link.Count;
        link.Age = 0;
        bool handled = false;
        if (OnSuggestAutoCorrect)
            OnSuggestAutoCorrect(w->Text, r->Text, link.Count, handled);
        // A handled suggestion no longer needs its link. Erasing it invalidates the loop, so the
        // method must return right after.
        if (handled)
            std::erase_if(w->RightStates, [r](const TALCorrection& l) { return l.Word == r; });
        return;
    }
    w->RightStates.push_back({r, 1, 0});
}

void TAutoLearnEngine::RemoveLastWord(bool doCorrect)
{
    if (fLastWordsBuffer.isEmpty())
        return;
    fTempLastWord = fLastWordsBuffer.takeLast();
    // A buffer now shorter than fLastWords means the word was already learned, so it is popped
    // there too and loses one count. Otherwise it was still pending and just its text goes.
    if (size_t(fLastWordsBuffer.size()) < fLastWords.size()) {
        TALWord* last = fLastWords.back();
        fTempLastWord = last->Text();
        --last->Count;
        fLastWords.pop_back();
    }
    if (!doCorrect)
        fTempLastWord.clear();
}

// Replaces the current sentence with words, given last first as SplitIntoWords returns them. The
// old sentence is compared word by word before ClearLastWords drops it, and differences are
// recorded as corrections.
void TAutoLearnEngine::UpdateWords(const QStringList& words)
{
    const qsizetype count = words.size();
    if (DoCorrections && SentenceLength() >= count - 1) {
        qsizetype k = count - 1;
        size_t j = 0;
        // j runs forward from the oldest word while k runs down from the end of the list, so both
        // name the same place in the sentence. The second loop goes on with the texts not yet
        // learned.
        for (; j < fLastWords.size() && k >= 0; ++j, --k)
            if (!(fLastWords[j]->TextView() == words[k]))
                RecordCorrection(words[k], fLastWords[j]->Text());
        for (qsizetype b = qsizetype(fLastWords.size()); b < fLastWordsBuffer.size() && k >= 0; ++b, --k)
            if (words[k] != fLastWordsBuffer[b])
                RecordCorrection(words[k], fLastWordsBuffer[b]);
    }
    ClearLastWords();
    for (qsizetype k = count - 1; k >= 0; --k)
        LearnWord(words[k], 1);
    if (OnUpdateSentence)
        OnUpdateSentence();
}

// Returns null when the list has reached fMaxSize. The caller must have checked that the word is
// unknown, as the search here just supplies the sorted insert position.
TALWord* TAutoLearnEngine::AddNewWord(const QString& text, int increment)
{
    if (int(fWords.size()) >= fMaxSize)
        return nullptr;
    bool found = false;
    const int i = IndexOf(text, found);
    TALWord* raw = fPool.New();
    raw->Count = increment;
    raw->SetText(text);
    fWords.insert(fWords.begin() + i, raw);
    StrengthenLink(fLastWords.empty() ? nullptr : fLastWords.back(), raw, increment);
    AppendToSentence(raw, false);
    if (OnNewWord)
        OnNewWord(text, i);
    return raw;
}

// Commits the pending words and marks the end of the sentence. forceLearn skips the length checks
// but not IsReadOnly. The minimum word count applies just when SetWordsVsSentences is 3; at
// precision 5 a single word is then refused.
bool TAutoLearnEngine::LearnBuffer(int increment, bool forceLearn)
{
    fTempLastWord.clear();
    if (!forceLearn
        && (CurrentText().size() < MinimumResultLength
            || (!fOneWordResults && !fDoSingleWords && fLastWordsBuffer.size() < fMinWrittenWords)))
        return false;
    if (IsReadOnly)
        return false;
    // Entries before this offset are learned already. The slice is taken before the loop because
    // fLastWords grows with each word committed.
    const QStringList pending = fLastWordsBuffer.mid(qsizetype(fLastWords.size()));
    for (const QString& text : pending) {
        fModified = true;
        if (TALWord* known = FindWord(text))
            LearnKnownWord(known, increment, false);
        else
            AddNewWord(text, increment);
    }
    return MarkSentenceEnd();
}

bool TAutoLearnEngine::MarkSentenceEnd()
{
    if (fLastWords.empty())
        return false;
    TALWord* w = fLastWords.back();
    if (w->LastBackWord < 0 || size_t(w->LastBackWord) >= w->SentenceEndCount())
        return false;
    w->SetSentenceEnd(size_t(w->LastBackWord), true);
    fModified = true;
    if (OnHistorySentence)
        OnHistorySentence();
    return true;
}

void TAutoLearnEngine::CleanContexts(TALWord* word, const std::vector<TALWord*>& sortedRemoved)
{
    const TALContexts rows = word->BackWords();
    for (size_t d = 0; d < rows.size(); ++d) {
        for (size_t c = 0; c < rows.RowSize(d); ++c) {
            const TALWord* cell = rows[d][c];
            if (!cell)
                continue;
            if ((d >= 1 && (c >= rows.RowSize(d - 1) || !rows[d - 1][c]))
                || std::binary_search(sortedRemoved.begin(), sortedRemoved.end(), cell))
                word->SetBackWord(d, c, nullptr);
        }
    }
}

// Removed words are already out of the list; every other word forgets them,
// then they are freed.
void TAutoLearnEngine::RemoveWords(const std::vector<TALWord*>& removed)
{
    if (removed.empty())
        return;
    std::vector<TALWord*> sorted = removed;
    std::sort(sorted.begin(), sorted.end());
    const auto gone = [&sorted](const TALWord* w) { return std::binary_search(sorted.begin(), sorted.end(), w); };
    // A removed word in the current sentence would leave it pointing at nothing.
    if (std::any_of(fLastWords.begin(), fLastWords.end(), gone))
        ClearLastWords();
    for (TALWord* w : fWords) {
        // Links are matched through the word they resolve to, so the removed words must stay
        // allocated until this loop is done.
        w->EraseConnections([&gone](const TALConnection& l) { return gone(l.Word()); });
        CleanContexts(w, sorted);
    }
    for (TALWord* w : removed)
        fPool.Free(w);
    fModified = true;
}

void TAutoLearnEngine::DeleteWord(int index)
{
    if (index < 0 || index >= int(fWords.size()))
        return;
    TALWord* word = fWords[size_t(index)];
    // The word leaves the list first, as RemoveWords expects, since it frees the object.
    fWords.erase(fWords.begin() + index);
    RemoveWords({word});
}

void TAutoLearnEngine::DeleteWord(const QString& text)
{
    bool found = false;
    const int i = IndexOf(text, found);
    if (found)
        DeleteWord(i);
}

// Removes the entries made of t plus exactly one more character, then ignores t so that it is not
// learned again with another delimiter.
void TAutoLearnEngine::DeleteSingleWordSuggestion(const QString& text)
{
    const QString t = StripWordDelimiters(text);
    const auto matches = [&t](const TALWord* w) {
        return w->TextView().size() == t.size() + 1 && w->TextView().startsWith(t);
    };
    bool found = false;
    int pos = IndexOf(t, found);
    std::vector<TALWord*> removed;
    while (pos < int(fWords.size()) && matches(fWords[size_t(pos)])) {
        removed.push_back(fWords[size_t(pos)]);
        fWords.erase(fWords.begin() + pos);
    }
    // The search may land inside a run of entries that collate alike, so the matches before pos
    // are collected too. The first loop needs no step, as each erase moves the next entry to pos.
    for (int i = pos - 1; i >= 0 && matches(fWords[size_t(i)]); --i) {
        removed.push_back(fWords[size_t(i)]);
        fWords.erase(fWords.begin() + i);
    }
    RemoveWords(removed);
    IgnoreWord(t);
}

void TAutoLearnEngine::DisconnectWords(const QString& a, const QString& b)
{
    TALWord* from = FindWord(a);
    TALWord* to = FindWord(b);
    if (!from || !to)
        return;
    // Cuts the link from a to b; a link from b to a stays.
    from->EraseConnections([to](const TALConnection& l) { return l.Word() == to; });
    fModified = true;
}

void TAutoLearnEngine::Clear(bool deleteFile)
{
    if (deleteFile && !fFileName.isEmpty() && QFile::exists(fFileName))
        QFile::remove(fFileName);
    fLastWords.clear();
    fLastWordsBuffer.clear();
    fCurWordScore = fCurConScore = 0;
    FreeAllWords();
    fCorrections.clear();
    fModified = true;
}

void TAutoLearnEngine::ResetAge()
{
    for (TALWord* w : fWords) {
        w->Age = 0;
        for (TALConnection& l : w->Connections())
            l.Age = 0;
    }
    fModified = true;
}

void TAutoLearnEngine::ResetScores()
{
    for (TALWord* w : fWords) {
        w->Count = 1;
        for (TALConnection& l : w->Connections())
            l.Count = 1;
    }
    fModified = true;
}

QList<QPair<QString, int>> TAutoLearnEngine::WordWideStrings(bool isDebug) const
{
    QList<QPair<QString, int>> list;
    list.reserve(qsizetype(fWords.size()));
    for (const TALWord* w : fWords) {
        const QString text = isDebug ? QStringLiteral("%1 (%2)[%3]").arg(w->Text(), -15).arg(w->Count).arg(w->Age) : w->Text();
        // RemoveLastWord lowers Count without a floor, so the listed number is held at 0 or above.
        list.append({text, std::max(0, w->Count)});
    }
    return list;
}

// One call is one step of age; learning a word again sets its age back to 0. With a maximum life
// of 30, a word goes on the call that takes its age to 31.
void TAutoLearnEngine::AgeWords()
{
    const auto ageLinks = [](auto&& links) {
        for (auto& l : links) {
            ++l.Age;
            // Old links lose 2 per call but do not fall below 1: a count of 5 goes to 3, then to
            // 1, and stays.
            if (l.Age >= 3 && l.Count > 2)
                l.Count -= 2;
        }
    };
    std::vector<TALWord*> removed;
    // Going backwards lets entries be erased without skipping the next one.
    for (qsizetype i = qsizetype(fWords.size()) - 1; i >= 0; --i) {
        TALWord* w = fWords[size_t(i)];
        if (++w->Age > fMaxWordLife) {
            removed.push_back(w);
            fWords.erase(fWords.begin() + i);
            continue;
        }
        ageLinks(w->Connections());
        if (w->Age > 3 && w->Count > 2)
            w->Count -= 2;
    }
    RemoveWords(removed);

    // Expired corrections are kept here until the remaining entries have dropped their links to
    // them.
    std::vector<std::unique_ptr<TCorrectedWord>> gone;
    for (qsizetype i = qsizetype(fCorrections.size()) - 1; i >= 0; --i) {
        TCorrectedWord* w = fCorrections[size_t(i)].get();
        if (++w->Age > fMaxCorrectionLife) {
            gone.push_back(std::move(fCorrections[size_t(i)]));
            fCorrections.erase(fCorrections.begin() + i);
            continue;
        }
        ageLinks(w->RightStates);
        if (w->Age > 3 && w->Count > 2)
            w->Count -= 2;
    }
    if (!gone.empty())
        for (auto& w : fCorrections)
            std::erase_if(w->RightStates, [&gone](const TALCorrection& l) {
                return std::any_of(gone.begin(), gone.end(), [&l](const auto& g) { return g.get() == l.Word; });
            });
    fModified = true;
}

} // namespace vdk
