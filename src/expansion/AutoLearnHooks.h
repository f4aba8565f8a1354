// What the expansion engine asks of the auto-learn engine and the typing
// speedometer while the user types. TNullAutoLearn learns and suggests
// nothing; TAutoLearnSlot passes everything on to the program's auto-learn
// once it is plugged in, and behaves as TNullAutoLearn until then.
#pragma once

#include <QString>
#include <QStringList>

namespace vdk {

struct AutoWordRec;

class TAutoLearnHooks {
public:
    virtual ~TAutoLearnHooks() = default;

    // The engine exists and learns (its fActive).
    virtual bool Active() const = 0;
    // True for an empty app; else the engine's own allowed and declined lists decide.
    virtual bool ActiveInApp(const QString& app, const QString& caption) const = 0;
    // The allowed or declined program lists have entries, which may name window
    // titles; without any, ActiveInApp needs no title.
    virtual bool HasAppRules() const = 0;

    // Typing speedometer: one typed character; close the current measuring window.
    virtual void CountChar() = 0;
    virtual void SkipMeasure() = 0;

    // Backspace over a word: the engine takes back the last typed word of its sentence.
    virtual void RemoveLastWord(bool doCorrect) = 0;
    virtual void LearnWord(const QString& word, bool flag) = 0;
    // Re-learns an edited sentence word by word and clears the sentence.
    virtual void UpdateWords(const QStringList& words) = 0;
    virtual int GetSentenceLength() const = 0;
    // Closes the current sentence (learning it when asked) and resets the record's sentence state.
    virtual void FinishAutoLearnSentence(AutoWordRec* rec, bool learn) = 0;
    // The engine's last suggestions for the typed text; the count.
    virtual int FetchSuggestions(const QString& text, QStringList& list) = 0;
    // Learned completions of a word part, and continuations after a finished word.
    virtual void GetLearnedTextPart(const QString& part, QStringList& list) = 0;
    virtual bool GetLearnedTextWord(const QString& word, QStringList& list, bool canAdd) = 0;
    // Typed words without a suggestion (0 resets the count).
    virtual void SetSuggestionMissCount(int count) = 0;
    virtual int SuggestionMissCount() const = 0;
    // Text the program inserted into the target.
    virtual void LearnInsertedText(const QString& text) = 0;
    // The typed part of a word that accepting a suggestion replaces; empty afterwards.
    virtual QString TakeSuggestionTypedPart() = 0;
    // Continuations of the sentence as it stands; with anyLength however short.
    virtual void FetchContinuations(QStringList& list, bool anyLength) = 0;
    // Suggestions were put into the popup for the user to take or let pass.
    virtual void SuggestionsOffered() = 0;
    // The suggestion went out, after its typed part was taken back.
    virtual void SuggestionAccepted(const QString& text) = 0;
    // The dictionary directive of a phrase.
    virtual void SwitchDictionary(const QString& file, bool readOnly) = 0;
};

class TNullAutoLearn final : public TAutoLearnHooks {
public:
    bool Active() const override { return false; }
    bool ActiveInApp(const QString&, const QString&) const override { return false; }
    bool HasAppRules() const override { return false; }
    void CountChar() override {}
    void SkipMeasure() override {}
    void RemoveLastWord(bool) override {}
    void LearnWord(const QString&, bool) override {}
    void UpdateWords(const QStringList&) override {}
    int GetSentenceLength() const override { return 0; }
    void FinishAutoLearnSentence(AutoWordRec*, bool) override {}
    int FetchSuggestions(const QString&, QStringList&) override { return 0; }
    void GetLearnedTextPart(const QString&, QStringList&) override {}
    bool GetLearnedTextWord(const QString&, QStringList&, bool) override { return false; }
    void SetSuggestionMissCount(int) override {}
    int SuggestionMissCount() const override { return 0; }
    void LearnInsertedText(const QString&) override {}
    QString TakeSuggestionTypedPart() override { return {}; }
    void FetchContinuations(QStringList&, bool) override {}
    void SuggestionsOffered() override {}
    void SuggestionAccepted(const QString&) override {}
    void SwitchDictionary(const QString&, bool) override {}
};

class TAutoLearnSlot final : public TAutoLearnHooks {
public:
    // Null: nothing plugged in.
    void SetTarget(TAutoLearnHooks* target) { fTarget = target ? target : &fNull; }
    bool Active() const override { return fTarget->Active(); }
    bool ActiveInApp(const QString& app, const QString& caption) const override
    {
        return fTarget->ActiveInApp(app, caption);
    }
    bool HasAppRules() const override { return fTarget->HasAppRules(); }
    void CountChar() override { fTarget->CountChar(); }
    void SkipMeasure() override { fTarget->SkipMeasure(); }
    void RemoveLastWord(bool doCorrect) override { fTarget->RemoveLastWord(doCorrect); }
    void LearnWord(const QString& word, bool flag) override { fTarget->LearnWord(word, flag); }
    void UpdateWords(const QStringList& words) override { fTarget->UpdateWords(words); }
    int GetSentenceLength() const override { return fTarget->GetSentenceLength(); }
    void FinishAutoLearnSentence(AutoWordRec* rec, bool learn) override { fTarget->FinishAutoLearnSentence(rec, learn); }
    int FetchSuggestions(const QString& text, QStringList& list) override { return fTarget->FetchSuggestions(text, list); }
    void GetLearnedTextPart(const QString& part, QStringList& list) override { fTarget->GetLearnedTextPart(part, list); }
    bool GetLearnedTextWord(const QString& word, QStringList& list, bool canAdd) override
    {
        return fTarget->GetLearnedTextWord(word, list, canAdd);
    }
    void SetSuggestionMissCount(int count) override { fTarget->SetSuggestionMissCount(count); }
    int SuggestionMissCount() const override { return fTarget->SuggestionMissCount(); }
    void LearnInsertedText(const QString& text) override { fTarget->LearnInsertedText(text); }
    QString TakeSuggestionTypedPart() override { return fTarget->TakeSuggestionTypedPart(); }
    void SuggestionAccepted(const QString& text) override { fTarget->SuggestionAccepted(text); }
    void FetchContinuations(QStringList& list, bool anyLength) override { fTarget->FetchContinuations(list, anyLength); }
    void SuggestionsOffered() override { fTarget->SuggestionsOffered(); }
    void SwitchDictionary(const QString& file, bool readOnly) override { fTarget->SwitchDictionary(file, readOnly); }

private:
    TNullAutoLearn fNull;
    TAutoLearnHooks* fTarget = &fNull;
};

// The length of the text a part key accepts of a suggestion: up to its first
// word end, or with the big key up to the last word end that a following
// suggestion shares; the whole text when no word ends inside it.
int SuggestionPartLength(const QString& text, const QStringList& following, bool bigPart);

} // namespace vdk
