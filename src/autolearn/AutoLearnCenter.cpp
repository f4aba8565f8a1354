/*
 * Turns finished input into changes of two stores: the engine's words and links, and the phrase
 * files behind IAutoLearnPhrases. Corrections and sentences pass a chain of refusals before
 * AddPhrase is called, and the bool that comes back tells whether a phrase was created.
 * SuggestionAccepted leaves its text in fLastSuggestionText, which RemoveLastSuggestion later
 * splits to cut the links between its words; either way of removing a suggestion empties that
 * field. Bulk learning feeds the engine sentence by sentence and saves once at the end. Both
 * references are kept, not owned, so the engine and the phrase library must outlive this object.
 */
#include "autolearn/AutoLearnCenter.h"

#include "core/TextHelpers.h"

#include <QFileInfo>
#include <algorithm>

namespace vdk {

namespace {

bool IsDelimiter(QChar c)
{
    return AlWordDelimiters().contains(c);
}

// The text cut after each first delimiter of a run: "see you. " -> "see ", "you. ".
QStringList CutAfterDelimiters(const QString& text)
{
    QStringList cuts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A delimiter cuts only when none follows it, so a run stays with its word: in "see you. "
        // the dot at 7 is passed over and the blank at 8 cuts "you. ".
        if (IsDelimiter(text.at(i)) && (i + 1 == text.size() || !IsDelimiter(text.at(i + 1)))) {
            cuts << text.mid(start, i - start + 1);
            start = i + 1;
        }
    }
    // A last word without a delimiter is kept as a cut of its own.
    if (start < text.size())
        cuts << text.mid(start);
    return cuts;
}

} // namespace

TAutoLearnCenter::TAutoLearnCenter(TAutoLearnEngine& engine, IAutoLearnPhrases& phrases)
    : fEngine(engine), fPhrases(phrases)
{
}

void TAutoLearnCenter::SuggestAutoCorrect(const QString& wrong, const QString& right, int count, bool& handled)
{
    if (OnDebugLine)
        OnDebugLine(QStringLiteral("Corrections update: \"%1\" was corrected to \"%2\", %3 times")
                        .arg(wrong, right)
                        .arg(count));
    // The engine forgets a correction it was told was handled: only a created
    // phrase may take it over, else the user's corrections are lost.
    if (count >= AcMinCount && right.size() >= AcMinLength)
        handled = AddAutoCorrectPhrase(right, wrong);
}

QString TAutoLearnCenter::AutoCorrectAutotext(const QString& wrong)
{
    QString trimmed = wrong;
    while (!trimmed.isEmpty() && trimmed.back().isSpace())
        trimmed.chop(1);
    // Without a blank lastIndexOf gives -1, so mid(0) keeps the whole text; "of teh " gives "teh",
    // and nothing but blanks gives an empty string, which AddAutoCorrectPhrase refuses.
    return trimmed.mid(trimmed.lastIndexOf(u' ') + 1);
}

bool TAutoLearnCenter::AcceptsAutoCorrect(const QString& right, const QString& wrong)
{
    const auto upper = std::count_if(right.begin(), right.end(), [](QChar c) { return c.isUpper(); });
    if (upper > 1 || std::any_of(right.begin(), right.end(), IsSpecialChar))
        return false;
    const QString r = right.toLower(), w = wrong.toLower();
    // When one text begins with the other, the wrong one may just be an unfinished word: "hel" and
    // "hello" are refused. So are texts that differ only in case, and an empty wrong text.
    return !r.startsWith(w) && !w.startsWith(r);
}

bool TAutoLearnCenter::AddAutoCorrectPhrase(QString right, const QString& wrong)
{
    if (right.isEmpty() || !fPhrases.FileUsable(TLearnedFile::AutoCorrect)
        || fPhrases.HasPhraseWithText(TLearnedFile::AutoCorrect, right))
        return false;
    right = right.trimmed();
    // Tested again because a text of blanks alone passes the first test and is empty only after
    // trimming.
    if (right.isEmpty() || fPhrases.AutotextHasText(wrong, right) || !AcceptsAutoCorrect(right, wrong))
        return false;
    const QString autotext = AutoCorrectAutotext(wrong);
    if (autotext.isEmpty() || !fPhrases.AddPhrase(TLearnedFile::AutoCorrect, right, autotext))
        return false;
    if (OnAutoCorrectAdded)
        OnAutoCorrectAdded(autotext, right);
    return true;
}

bool TAutoLearnCenter::AddLastSentence(const QString& sentence, const QString& app, const QString& caption)
{
    if (sentence.size() < MinLastSentenceLength || !fPhrases.FileUsable(TLearnedFile::LastSentence))
        return false;
    // An empty app skips the permission test.
    if (!app.isEmpty() && !fPhrases.FileAllowedIn(TLearnedFile::LastSentence, app, caption))
        return false;
    // The engine's own rules decide what counts as a sentence, so that the
    // file keeps nothing the engine would not learn.
    const QStringList words = SplitIntoWords(sentence);
    // The words come last one first, so back() is the word that opens the sentence.
    if (words.isEmpty() || !fEngine.IsSentenceStart(words.back()) || !TAutoLearnEngine::IsSentenceEnd(sentence))
        return false;
    for (const QString& word : words)
        if (fEngine.IsIgnored(word))
            return false;
    if (fPhrases.HasPhraseWithText(TLearnedFile::LastSentence, sentence))
        return false;
    return fPhrases.AddPhrase(TLearnedFile::LastSentence, sentence, QString());
}

void TAutoLearnCenter::SuggestionAccepted(const QString& text)
{
    // The typed text goes in front, so that a removal also reaches the link from the typed words
    // into the suggestion.
    fLastSuggestionText = fEngine.CurrentText() + text;
}

void TAutoLearnCenter::RemoveLastSuggestion()
{
    // The added blank closes an unfinished last word; an empty text stays empty.
    QStringList words = SplitIntoWords(fLastSuggestionText + (fLastSuggestionText.isEmpty()
                                                                      || IsDelimiter(fLastSuggestionText.back())
                                                                  ? QString()
                                                                  : QStringLiteral(" ")));
    fLastSuggestionText.clear();
    std::reverse(words.begin(), words.end());
    if (words.size() == 1) {
        fEngine.DeleteSingleWordSuggestion(words.front());
        return;
    }
    // In reading order "a b c" disconnects a from b, then b from c. The bound is written as i + 1
    // so that an empty list runs no step.
    for (qsizetype i = 0; i + 1 < words.size(); ++i)
        fEngine.DisconnectWords(words.at(i), words.at(i + 1));
}

TAutoLearnCenter::TRemoval TAutoLearnCenter::RemoveSuggestion(
    const QString& text, const std::function<bool(const QString& word)>& deleteIt)
{
    // An unfinished last word still counts: the suggestion ends where it ends.
    QStringList words = SplitIntoWords(text + (text.isEmpty() || IsDelimiter(text.back()) ? QString()
                                                                                            : QStringLiteral(" ")));
    fLastSuggestionText.clear();
    if (words.isEmpty())
        return TRemoval::Nothing;
    std::reverse(words.begin(), words.end());
    if (words.size() == 1) {
        const QString& word = words.front();
        // Without a deleteIt callback a single word is blocked, not deleted.
        if (deleteIt && deleteIt(word)) {
            fEngine.DeleteSingleWordSuggestion(word);
            return TRemoval::Deleted;
        }
        fEngine.BlockSingleWord(word);
        return TRemoval::Blocked;
    }
    for (qsizetype i = words.size() - 1; i > 0; --i)
        fEngine.DisconnectWords(words.at(i - 1), words.at(i));
    return TRemoval::Disconnected;
}

void TAutoLearnCenter::LearnSentence(QString text, bool weighted, int increment)
{
    // Done before the empty test, so that even an empty text ends the previous sentence's chain of
    // words.
    fEngine.ClearLastWords();
    if (text.isEmpty())
        return;
    if (!IsDelimiter(text.back()))
        text += u' ';
    // Unweighted text counts 1. Weighted text counts its increment from 2 up; 0, 1 or a negative
    // one becomes 3.
    const int by = !weighted ? 1 : increment > 1 ? increment : 3;
    for (const QString& cut : CutAfterDelimiters(text))
        fEngine.LearnWord(cut, by);
}

void TAutoLearnCenter::LearnSentences(const QList<TLearnSentence>& sentences,
                                      const std::function<void(int, int)>& progress, bool byUsage)
{
    const int total = int(sentences.size());
    for (int i = 0; i < total; ++i) {
        const TLearnSentence& s = sentences.at(i);
        // Without byUsage a usage of 1 or 2 is raised to 3, while 5 stays 5.
        const int increment = byUsage || s.Usage > 2 ? s.Usage : 3;
        LearnSentence(s.Text, true, increment);
        fEngine.LearnBuffer(increment, !byUsage);
        if (progress)
            progress(i + 1, total);
    }
    fEngine.LearnBuffer(1, false);
    fEngine.ClearLastWords();
    // Saved once after the loop, since each save writes the whole dictionary anew.
    fEngine.SaveToFile();
}

bool TAutoLearnCenter::IsAsianLanguage(QLocale::Language language)
{
    return language == QLocale::Chinese || language == QLocale::Japanese || language == QLocale::Korean
        || language == QLocale::Thai || language == QLocale::Vietnamese;
}

bool TAutoLearnCenter::IsDictionaryArchive(const QString& fileName)
{
    TAutoLearnEngine probe;
    // A full load, not a look at the header: a damaged archive or one from a newer version fails
    // too. A missing or zero-length file does not count as failed.
    probe.LoadFromFile(fileName, false);
    const bool loaded = !probe.LoadFailed();
    // Only a look: the probe writes nothing back when it goes.
    probe.IsReadOnly = true;
    return loaded;
}

bool TAutoLearnCenter::SwitchDictionary(const QString& fileName, bool readOnly, bool newDay)
{
    if (fileName.trimmed().isEmpty())
        return false;
    // A path that holds anything but a dictionary is not taken over: the
    // engine would move that file aside before its first save.
    if (QFileInfo::exists(fileName) && !IsDictionaryArchive(fileName)) {
        if (OnDebugLine)
            OnDebugLine(QStringLiteral("Not a dictionary, not switched to: %1").arg(fileName));
        return false;
    }
    // Must come before the load, which clears the words in memory.
    if (fEngine.Modified())
        fEngine.SaveToFile();
    // A dictionary opened read-only is not aged, even on a new day.
    fEngine.LoadFromFile(fileName, newDay && !readOnly);
    // Set after the load, which resets the flag and then takes it from the file's permissions; the
    // "or" keeps a write-protected file read-only when the caller did not ask for it.
    fEngine.IsReadOnly = readOnly || fEngine.IsReadOnly;
    return true;
}

} // namespace vdk
