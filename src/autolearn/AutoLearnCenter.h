// What the program does with the auto-learn engine beyond typing: the user's
// repeated corrections become auto-correct phrases, finished sentences go to
// the last-sentence file, the last accepted suggestion can be taken back,
// whole texts are learned in bulk, and the dictionary is switched or cleared.
// The phrase library is reached through IAutoLearnPhrases, so that all of it
// is plain code.
#pragma once

#include "autolearn/AutoLearnEngine.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>

namespace vdk {

// The two special phrase files auto-learn fills.
enum class TLearnedFile { AutoCorrect, LastSentence };

class IAutoLearnPhrases {
public:
    virtual ~IAutoLearnPhrases() = default;
    // The file exists, is switched on and the program is not closing.
    virtual bool FileUsable(TLearnedFile file) = 0;
    // A direct child phrase of the file has exactly this plain text.
    virtual bool HasPhraseWithText(TLearnedFile file, const QString& plain) = 0;
    // A phrase registered under the abbreviation has exactly this text.
    virtual bool AutotextHasText(const QString& autotext, const QString& text) = 0;
    // The file's phrases may be used in the program and window.
    virtual bool FileAllowedIn(TLearnedFile file, const QString& app, const QString& caption) = 0;
    // Adds a phrase to the file; false when none was created.
    virtual bool AddPhrase(TLearnedFile file, const QString& text, const QString& autotext) = 0;
};

// No phrase library: nothing is stored.
class TNoAutoLearnPhrases final : public IAutoLearnPhrases {
public:
    bool FileUsable(TLearnedFile) override { return false; }
    bool HasPhraseWithText(TLearnedFile, const QString&) override { return false; }
    bool AutotextHasText(const QString&, const QString&) override { return false; }
    bool FileAllowedIn(TLearnedFile, const QString&, const QString&) override { return false; }
    bool AddPhrase(TLearnedFile, const QString&, const QString&) override { return false; }
};

// A sentence of a bulk source with the number of times it occurred.
struct TLearnSentence {
    QString Text;
    int Usage = 1;
};

class TAutoLearnCenter {
public:
    TAutoLearnCenter(TAutoLearnEngine& engine, IAutoLearnPhrases& phrases);

    int AcMinLength = 4;
    int AcMinCount = 3;
    int MinLastSentenceLength = 10;

    // The notice of a new auto-correct phrase, with its sound.
    std::function<void(const QString& wrong, const QString& right)> OnAutoCorrectAdded;
    // A line for the toolbar's debug list or the log.
    std::function<void(const QString& line)> OnDebugLine;

    // The engine's correction event.
    void SuggestAutoCorrect(const QString& wrong, const QString& right, int count, bool& handled);
    // True when the phrase was created.
    bool AddAutoCorrectPhrase(QString right, const QString& wrong);
    // The shape a right word must have to become an auto-correct phrase.
    static bool AcceptsAutoCorrect(const QString& right, const QString& wrong);
    // The autotext a wrong text gets: what follows its last blank.
    static QString AutoCorrectAutotext(const QString& wrong);

    // A finished, typed sentence; true when it was stored.
    bool AddLastSentence(const QString& sentence, const QString& app, const QString& caption);

    // A suggestion went into the target (after the typed part was taken back).
    void SuggestionAccepted(const QString& text);
    QString LastSuggestion() const { return fLastSuggestionText; }
    // Unlearns the links the last accepted suggestion followed.
    void RemoveLastSuggestion();
    // "Remove this suggestion" on an offered one. A single word is deleted as a
    // single-word suggestion when deleteIt(word) says so, else blocked as one;
    // of several words each is disconnected from the word before it.
    enum class TRemoval { Nothing, Deleted, Blocked, Disconnected };
    TRemoval RemoveSuggestion(const QString& text, const std::function<bool(const QString& word)>& deleteIt);

    // One sentence of a bulk source.
    void LearnSentence(QString text, bool weighted, int increment);
    // The sentences a learn dialog collected; progress(done, total) after each.
    // Sent mail learned from the import wizard weighs each sentence by its usage alone.
    void LearnSentences(const QList<TLearnSentence>& sentences,
                        const std::function<void(int done, int total)>& progress, bool byUsage = false);

    // Languages whose text has no blanks between words: learning from typing serves them badly.
    static bool IsAsianLanguage(QLocale::Language language);

    // False when the path names an existing file that is not a dictionary archive.
    static bool IsDictionaryArchive(const QString& fileName);
    // Loads another dictionary (the configured path stays); false when refused.
    bool SwitchDictionary(const QString& fileName, bool readOnly, bool newDay);

private:
    TAutoLearnEngine& fEngine;
    IAutoLearnPhrases& fPhrases;
    QString fLastSuggestionText;
};

} // namespace vdk
