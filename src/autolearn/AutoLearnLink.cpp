/*
 * Sits between the typing side and the learning engine: words, corrections and sentence ends go
 * in, suggestion texts come out. While fHeld is set, calls that learn, correct or end a sentence
 * are queued as closures over copies of their arguments, and Release() replays them in order
 * through the same methods. The fetching methods also keep fTypedPart, the piece of text an
 * accepted suggestion replaces. Runs of fruitless searches are counted in fMissCount and can lower
 * the engine's precision.
 */
#include "autolearn/AutoLearnLink.h"

#include "autolearn/TypeSpeedometer.h"
#include "expansion/TypedTextMirror.h"

#include <algorithm>
#include <optional>

namespace vdk {

namespace {

// Compared with "more than": a count of 451 triggers the step, 450 does not.
constexpr int kAutoPrecisionMisses = 450;
constexpr int kLowestAutoPrecision = 5;
constexpr int kDeclinedPopupsReset = 10;

bool IsWordDelimiter(QChar c)
{
    return AlWordDelimiters().contains(c);
}

bool IsSentenceDelimiter(QChar c)
{
    return AlSentenceDelimiters().contains(c);
}

} // namespace

bool TAutoLearnLink::ActiveInApp(const QString& app, const QString& caption) const
{
    if (FocusIsPassword && FocusIsPassword())
        return false;
    return fEngine.ActiveInApp(app, caption);
}

void TAutoLearnLink::CountChar()
{
    if (Speedometer)
        Speedometer->CountChar();
}

void TAutoLearnLink::SkipMeasure()
{
    if (Speedometer)
        Speedometer->Skip();
}

void TAutoLearnLink::Hold()
{
    // From here GetSentenceLength() reports fHeldSentence, so only words handed over during the
    // hold count.
    fHeld = true;
    fHeldSentence = 0;
}

void TAutoLearnLink::Release()
{
    if (!fHeld)
        return;
    // Cleared before the replay: each step calls its own method again, which would only queue
    // itself anew while fHeld is set.
    fHeld = false;
    // A replayed call may itself hand over more (a sentence finished calls
    // out): each runs as it would have when it was typed.
    std::vector<std::function<void()>> work;
    // Moved out first, so that a step leading to another Hold() can refill fHeldWork without
    // changing the vector being walked.
    work.swap(fHeldWork);
    for (const std::function<void()>& step : work)
        step();
}

void TAutoLearnLink::RemoveLastWord(bool doCorrect)
{
    if (fHeld) {
        // The word taken back may date from before the hold, so the count stops at 0.
        fHeldSentence = std::max(0, fHeldSentence - 1);
        fHeldWork.push_back([this, doCorrect] { RemoveLastWord(doCorrect); });
        return;
    }
    // Corrections can be switched on or off between calls, so the engine's flag is refreshed just
    // before the call that may record one.
    FollowCorrections();
    fEngine.RemoveLastWord(doCorrect);
}

void TAutoLearnLink::LearnWord(const QString& word, bool flag)
{
    if (fHeld) {
        ++fHeldSentence;
        // Captured by value, since the caller's string may be gone when the step runs.
        fHeldWork.push_back([this, word, flag] { LearnWord(word, flag); });
        return;
    }
    fEngine.LearnWord(word, flag ? 1 : 0);
}

void TAutoLearnLink::SwitchDictionary(const QString& file, bool readOnly)
{
    if (fHeld) {
        fHeldWork.push_back([this, file, readOnly] { SwitchDictionary(file, readOnly); });
        return;
    }
    if (OnSwitchDictionary)
        OnSwitchDictionary(file, readOnly);
}

void TAutoLearnLink::ClearSentence()
{
    if (fHeld) {
        fHeldSentence = 0;
        fHeldWork.push_back([this] { ClearSentence(); });
        return;
    }
    fEngine.ClearLastWords();
}

void TAutoLearnLink::ResetSentence(AutoWordRec& rec)
{
    // Pos is the last position of the finished sentence: with Pos 41 the next one starts at 42.
    rec.SentenceStart = rec.Pos + 1;
    rec.Corrected = false;
    rec.HasManualInput = false;
}

void TAutoLearnLink::UpdateWords(const QStringList& words)
{
    if (fHeld) {
        // Re-learned word by word, and the sentence ends.
        fHeldSentence = 0;
        fHeldWork.push_back([this, words] { UpdateWords(words); });
        return;
    }
    FollowCorrections();
    // The engine is given the last word first: "a", "b", "c" goes in as "c", "b", "a".
    QStringList lastFirst = words;
    std::reverse(lastFirst.begin(), lastFirst.end());
    fEngine.UpdateWords(lastFirst);
}

void TAutoLearnLink::FinishAutoLearnSentence(AutoWordRec* rec, bool learn)
{
    if (fHeld) {
        // The typed text's record moves on now; the sentence is learned with
        // the record as it was when the sentence ended.
        std::optional<AutoWordRec> was;
        if (rec)
            was = *rec;
        fHeldSentence = 0;
        // The replay gets a pointer to the copy, so its ResetSentence changes only that copy and
        // not the live record. A null record stays null.
        fHeldWork.push_back([this, was, learn]() mutable { FinishAutoLearnSentence(was ? &*was : nullptr, learn); });
        if (rec)
            ResetSentence(*rec);
        return;
    }
    // The order of the tests matters: without learn the buffer is not learned at all, and the
    // callback needs a successful LearnBuffer and a record with manual input. CurrentText() has to
    // be read before the words are cleared below, and the record before it is reset.
    if (learn && fEngine.LearnBuffer(1, false) && rec && rec->HasManualInput && OnSentenceFinished)
        OnSentenceFinished(fEngine.CurrentText(), *rec);
    fEngine.ClearLastWords();
    if (rec)
        ResetSentence(*rec);
}

QStringList TAutoLearnLink::Texts(const TSuggestionList& list)
{
    QStringList texts;
    for (const TSuggestion& s : list)
        texts << s.Text;
    return texts;
}

int TAutoLearnLink::FetchSuggestions(const QString& text, QStringList& list)
{
    // Being inactive or held is not a miss, so the count stays as it is.
    if (!fEngine.Active || fHeld)
        return 0;
    TSuggestionList found;
    fEngine.GetLastSuggestions(found, false);
    if (found.isEmpty()) {
        SetSuggestionMissCount(fMissCount + 1);
        return 0;
    }
    SetSuggestionMissCount(0);
    if (text.isEmpty() || IsWordDelimiter(text.back())) {
        fTypedPart.clear();
    } else {
        // Walks back to the last delimiter and keeps what follows it. Without any delimiter i ends
        // at -1 and the whole text is the typed part.
        qsizetype i = text.size() - 1;
        while (i >= 0 && !IsWordDelimiter(text.at(i)))
            --i;
        fTypedPart = text.mid(i + 1);
    }
    list << Texts(found);
    return int(found.size());
}

void TAutoLearnLink::FetchContinuations(QStringList& list, bool anyLength)
{
    if (!fEngine.Active || fHeld)
        return;
    TSuggestionList found;
    fEngine.GetLastSuggestions(found, anyLength);
    SetSuggestionMissCount(found.isEmpty() ? fMissCount + 1 : 0);
    // A continuation starts a new word, so accepting it replaces nothing.
    fTypedPart.clear();
    list << Texts(found);
}

void TAutoLearnLink::SetPopupDeclined(int count)
{
    // A suggestion taken from a popup offered before a reset is no popup less.
    fDeclined = std::max(0, count);
    // At precision 9 a count of 11 goes back to 0; at precision 10 it goes on rising.
    if (AutoPrecision && fDeclined > kDeclinedPopupsReset && fEngine.Precision() < 10)
        fDeclined = 0;
    if (OnCountsChanged)
        OnCountsChanged();
}

void TAutoLearnLink::GetLearnedTextPart(const QString& part, QStringList& list)
{
    if (fHeld)
        return;
    TSuggestionList found;
    fEngine.GetLearnedTextPart(part, found);
    if (!found.isEmpty())
        fTypedPart = part;
    list << Texts(found);
}

bool TAutoLearnLink::GetLearnedTextWord(const QString& word, QStringList& list, bool canAdd)
{
    if (fHeld) {
        // The word joins the sentence later; what it would suggest now is moot by then.
        if (canAdd) {
            // Only a word that may be added is queued; a mere query leaves no trace. The
            // suggestions found on replay land in a local list and are dropped.
            ++fHeldSentence;
            fHeldWork.push_back([this, word] {
                QStringList later;
                GetLearnedTextWord(word, later, true);
            });
        }
        return false;
    }
    TSuggestionList found;
    const bool learned = fEngine.GetLearnedTextWord(word, found, canAdd);
    if (!found.isEmpty())
        fTypedPart.clear();
    list << Texts(found);
    return learned;
}

void TAutoLearnLink::SetSuggestionMissCount(int count)
{
    fMissCount = count;
    // At precision 8 a count of 451 sets precision 7 and restarts at 0. At the lowest precision
    // nothing is lowered, but the count restarts all the same.
    if (AutoPrecision && fMissCount > kAutoPrecisionMisses) {
        if (fEngine.Precision() > kLowestAutoPrecision) {
            fEngine.SetPrecision(fEngine.Precision() - 1);
            if (OnPrecisionChanged)
                OnPrecisionChanged(fEngine.Precision());
        }
        fMissCount = 0;
    }
    if (OnCountsChanged)
        OnCountsChanged();
}

void TAutoLearnLink::LearnTextPiece(QString piece, bool finished)
{
    if (piece.isEmpty())
        return;
    // The loop below hands over a word only on reaching its delimiter, so a missing one is added
    // or the last word would be lost.
    if (!IsWordDelimiter(piece.back()))
        piece += u' ';
    qsizetype start = 0;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        if (IsWordDelimiter(piece.at(i))) {
            // The delimiter stays on the word: "ab cd " is learned as "ab " and "cd ".
            fEngine.LearnWord(piece.mid(start, i - start + 1), 1);
            start = i + 1;
        }
    }
    if (finished) {
        fEngine.LearnBuffer(1, false);
        fEngine.ClearLastWords();
    }
}

void TAutoLearnLink::LearnInsertedText(const QString& inserted)
{
    if (fHeld) {
        fHeldWork.push_back([this, inserted] { LearnInsertedText(inserted); });
        return;
    }
    QString text = inserted;
    // A line break becomes one character, so that it counts as a single delimiter in the cut
    // below.
    text.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    if (text.isEmpty())
        return;
    // A word without a delimiter after it may be unfinished and is cut off; if no delimiter is
    // found at all, nothing is learned.
    if (!IsWordDelimiter(text.back())) {
        qsizetype i = text.size() - 1;
        while (i >= 0 && !IsWordDelimiter(text.at(i)))
            --i;
        if (i < 0)
            return;
        text.truncate(i + 1);
    }
    // Given blank as word delimiter and full stop as sentence delimiter, "Hi. You go " is first
    // cut at i = 4: "Hi." is learned as a finished sentence and the blank is dropped. No cut is
    // found in "You go ", so i is its size, 7, and the words go in with the sentence left open.
    // Each round removes at least one character, so the loop ends.
    while (!text.isEmpty()) {
        // Positions are 1-based here, as the cut rule is written.
        qsizetype i = 1;
        for (; i < text.size(); ++i) {
            const QChar c = text.at(i - 1);
            if (IsWordDelimiter(c) && (i == 1 || IsSentenceDelimiter(text.at(i - 2))))
                break;
        }
        const bool afterSentenceEnd = i >= 2 && IsSentenceDelimiter(text.at(i - 2));
        const QChar at = text.at(i - 1);
        if (afterSentenceEnd)
            LearnTextPiece(text.left(i - 1), true);
        else if (at != u'\r' && at != u'\t')
            LearnTextPiece(text.left(i), false);
        else
            LearnTextPiece(text.left(i - 1), true);
        text.remove(0, i);
    }
}

} // namespace vdk
