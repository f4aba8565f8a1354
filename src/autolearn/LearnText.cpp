/*
 * Turns a running text into a list of distinct sentences with a usage count, and decides which of
 * them pass a filter. Split cuts sentences off the front of its own copy of the text, counts and
 * removes their later repeats, and hands each to Add, which merges equal texts and keeps the list
 * in descending usage. SetFilterDefaults then derives the minimum usage from that order and
 * ApplyFilter sets the Enabled flags that Enabled reads. Split and Add extend what is already
 * collected, so a fresh start needs Clear first. StripMailHeaders is a separate step that works on
 * a mail body before it is split.
 */
#include "autolearn/LearnText.h"

#include "autolearn/TextCollator.h"
#include "core/TextDelimiters.h"

#include <algorithm>
#include <cmath>

namespace vdk {

namespace {

// The 0-based index of the first sentence end, -1 for none.
qsizetype SentenceEnd(const QString& text, const QString& sentenceDelimiters, const QString& wordDelimiters)
{
    // A delimiter inside a word does not end a sentence: in "3.5 km." the first dot is followed by
    // a digit, so it is passed over as long as digits are no word delimiters, and the last dot
    // ends the text. A line break that is a sentence delimiter counts whatever follows it.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!sentenceDelimiters.contains(c))
            continue;
        if (i + 1 == text.size() || c == u'\r' || c == u'\n' || wordDelimiters.contains(text.at(i + 1)))
            return i;
    }
    return -1;
}

QString LeftTrimmed(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) < QChar(32)))
        ++i;
    return text.mid(i);
}

} // namespace

bool IsMailHeaderLine(const QString& line)
{
    if (line.isEmpty())
        return true;
    // These are looked for anywhere in the line and with exact case, so a line with "Re:" in its
    // middle is dropped too, while "re:" does not match.
    static const char* const kNoise[] = {"From:", "FROM:", "RE:", "Re:", "TO:", "Von:", "An:", "Betreff:",
                                         "Gesendet:", "HYPERLINK", "P.S", "PS", "Subject:", "Sent:",
                                         "_________________", "-----"};
    for (const char* noise : kNoise)
        if (line.contains(QLatin1String(noise)))
            return true;
    static const QString kNoiseStarts = QStringLiteral("*-@*> :;.,!?/\\|<\"'[]{}()~`#$%^&_+=\t");
    if (kNoiseStarts.contains(line.front()))
        return true;
    const QString trimmed = LeftTrimmed(line);
    if (trimmed.size() <= 2 || trimmed.startsWith(u'>'))
        return true;
    // No blank at all means a single word, and a blank at index 0 means an indented line; both are
    // dropped.
    const qsizetype blank = line.indexOf(u' ');
    if (blank <= 0)
        return true;
    // Catches quotes marked with initials, such as "AB> text": two characters that are not
    // lower-case letters, then '>'.
    return trimmed.size() >= 3 && !trimmed.at(0).isLower() && !trimmed.at(1).isLower() && trimmed.at(2) == u'>';
}

QString StripMailHeaders(const QString& body)
{
    // The marker is U+FFFD followed by a blank and five underscores. The line that holds it and
    // everything below it are left out.
    static const QString kStop = QString(QChar(0xFFFD)) + QStringLiteral(" _____");
    QString result;
    QString text = body;
    // Without this each line of a CR LF body would keep its CR, so an empty line would not test as
    // empty. The result is written with CR LF again, and even an empty body gives one CR LF.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    for (const QString& line : text.split(u'\n')) {
        if (line.contains(kStop))
            break;
        if (!IsMailHeaderLine(line))
            result += line + QLatin1String("\r\n");
    }
    return result + QLatin1String("\r\n");
}

void TSentenceCollector::Clear()
{
    fSentences.clear();
    fTotalUsage = 0;
    // One rather than zero, because SetFilterDefaults clamps between 1 and this value and the
    // range must not be reversed.
    fMaxUsage = 1;
    fAllUnique = true;
    fMinUsageEditable = false;
}

bool TSentenceCollector::Split(QString text, const std::function<bool(int)>& progress)
{
    const QString sentenceDelimiters = AlSentenceDelimiters();
    const QString wordDelimiters = AlWordDelimiters();
    const qsizetype start = std::max<qsizetype>(1, text.size());
    int shown = 0;
    while (!text.isEmpty()) {
        // The share of the text already used up, repeats included: with 200 characters at the
        // start and 150 left it is 100 * 50 / 200 = 25.
        const int percent = int(100 * (start - text.size()) / start);
        if (percent > shown)
            shown = percent;
        // Cancelling leaves the sentences found so far in the list, without new filter defaults.
        if (progress && !progress(shown))
            return false;
        const qsizetype end = SentenceEnd(text, sentenceDelimiters, wordDelimiters);
        // A rest without a sentence end is not collected.
        if (end < 0)
            break;
        const qsizetype d = end + 1;
        // Pieces of up to five characters, delimiter included, are thrown away: "Dr. Smith came."
        // loses "Dr." and goes on with " Smith came.".
        if (d <= 5) {
            text.remove(0, d);
            continue;
        }
        qsizetype lead = 0;
        while (lead < d && wordDelimiters.contains(text.at(lead)))
            ++lead;
        text.remove(0, lead);
        const QString sentence = text.left(d - lead);
        // Later occurrences that start a word are the same sentence used again.
        QList<qsizetype> found;
        for (qsizetype at = text.indexOf(sentence, sentence.size()); at >= 0;
             at = text.indexOf(sentence, at + sentence.size()))
            if (wordDelimiters.contains(text.at(at - 1)))
                found << at;
        // A sentence that ended at a line break is stored with a trailing blank in its place,
        // which Add's mail check takes into account.
        QString s = sentence;
        s.replace(u'\r', u' ').replace(u'\n', u' ');
        if (!s.isEmpty())
            Add(s, int(found.size()) + 1);
        // From back to front, since a removal shifts what lies behind it: with repeats at 30 and
        // 70 and a length of 20, removing the first one first would move the other to 50. The
        // sentence at the front goes last for the same reason.
        for (auto it = found.crbegin(); it != found.crend(); ++it)
            text.remove(*it, sentence.size());
        text.remove(0, sentence.size());
    }
    // The defaults come first because they set the minimum usage that ApplyFilter tests; the flags
    // set in Add used the earlier one.
    SetFilterDefaults();
    ApplyFilter(true);
    return true;
}

// An equal text is taken out and put back with the summed usage, so 2 known uses and 3 new ones
// give one entry with 5. The binary search for its place relies on descending usage, an order that
// Sort can change. Among equal usages the new entry goes last: 3 into 5, 3, 3, 1 lands at index 3.
void TSentenceCollector::Add(const QString& sentence, int count)
{
    if (FromMail) {
        // A blank at the very end still means a single word, since Split turns a closing line
        // break into a blank.
        const qsizetype blank = sentence.indexOf(u' ');
        if (blank < 0 || blank == sentence.size() - 1)
            return;
    }
    // Added before the merge below raises count, otherwise the earlier uses would be counted
    // twice.
    fTotalUsage += count;
    for (qsizetype i = 0; i < fSentences.size(); ++i) {
        if (fSentences.at(i).Text == sentence) {
            count += fSentences.at(i).Usage;
            fSentences.removeAt(i);
            break;
        }
    }
    if (count > 1)
        fAllUnique = false;
    fMaxUsage = std::max(fMaxUsage, count);
    // Descending usage: the new sentence goes in front of the first less used one.
    const auto at = std::upper_bound(fSentences.begin(), fSentences.end(), count,
                                     [](int c, const TCollectedSentence& s) { return c > s.Usage; });
    TCollectedSentence record{sentence, count, true};
    // The first character is not tested here; ApplyFilter does that for the whole list.
    record.Enabled = PassesLimits(record);
    fSentences.insert(at, record);
}

void TSentenceCollector::SetFilterDefaults()
{
    const int count = int(fSentences.size());
    // Integer division: 19 uses of 10 sentences average 1, which makes the minimum fixed at 1. A
    // single sentence used 6 times gets 6 and still passes.
    const int average = count == 0 ? 1 : fTotalUsage / count;
    if (average == 1 || count < 2) {
        Filter.MinUsage = std::max(1, average);
        fMinUsageEditable = false;
        return;
    }
    fMinUsageEditable = true;
    // Reads the last entry as the least used one, so the list must still be in descending usage.
    const int least = fSentences.back().Usage;
    // Three tenths of the way from the least to the average usage, but at least 10: least 1 and
    // average 42 give 13.3, rounded up to 14. If the highest usage is 6, the clamp lowers 10 to 6,
    // so the most used sentence still reaches the minimum.
    const int proposed = std::max(10, int(std::ceil(least + (average - least) * 0.3)));
    Filter.MinUsage = std::clamp(proposed, 1, fMaxUsage);
}

bool TSentenceCollector::PassesFirstChar(const QString& text) const
{
    if (text.isEmpty())
        return false;
    const QChar c = text.front();
    if (!c.isLetterOrNumber())
        return Filter.StartSpecial;
    if (c.isDigit())
        return Filter.StartNumber;
    if (c.isLower())
        return Filter.StartLetter;
    if (c.isUpper())
        return Filter.StartBig;
    // Reached by letters without case, as in Chinese, and by numbers that are no decimal digits,
    // such as "½"; no switch of the filter excludes them.
    return true;
}

// The length counts a terminator, as the minimum always has.
bool TSentenceCollector::PassesLimits(const TCollectedSentence& s) const
{
    // With MinLength 15 a text of 15 characters passes (16 > 15) and one of 14 does not (15 > 15
    // fails).
    return s.Text.size() + 1 > Filter.MinLength && s.Usage >= Filter.MinUsage;
}

void TSentenceCollector::ApplyFilter(bool recheck)
{
    if (!recheck)
        return;
    for (TCollectedSentence& s : fSentences)
        s.Enabled = PassesFirstChar(s.Text) && PassesLimits(s);
}

QList<TCollectedSentence> TSentenceCollector::Enabled() const
{
    QList<TCollectedSentence> list;
    for (const TCollectedSentence& s : fSentences)
        if (s.Enabled)
            list << s;
    return list;
}

// Reorders the stored list itself, so Sentences and Enabled follow the new order. Equal entries
// keep their previous order.
void TSentenceCollector::Sort(int column, bool ascending)
{
    if (column == 0) {
        const auto collator = MakeLocaleCollator();
        std::stable_sort(fSentences.begin(), fSentences.end(),
                         [&](const TCollectedSentence& a, const TCollectedSentence& b) {
                             const int c = collator->Compare(a.Text, b.Text);
                             // Descending swaps the comparison instead of negating it: equal texts
                             // must compare as not less in both directions, or the sort's ordering
                             // rule is broken.
                             return ascending ? c < 0 : c > 0;
                         });
    } else {
        std::stable_sort(fSentences.begin(), fSentences.end(),
                         [&](const TCollectedSentence& a, const TCollectedSentence& b) {
                             return ascending ? a.Usage < b.Usage : a.Usage > b.Usage;
                         });
    }
}

} // namespace vdk
