// The auto-learn engine and the typing speedometer as the expansion engine
// sees them while the user types: words and sentence ends go into the
// engine, its suggestions come back as texts for the cursor popup. Nothing is
// learned where the accessibility layer reports a password field.
#pragma once

#include "autolearn/AutoLearnEngine.h"
#include "expansion/AutoLearnHooks.h"

#include <functional>
#include <utility>
#include <vector>

namespace vdk {

class TSpeedometer;

class TAutoLearnLink final : public TAutoLearnHooks {
public:
    explicit TAutoLearnLink(TAutoLearnEngine& engine) : fEngine(engine) {}

    // True while the focused object of the target is a password field.
    std::function<bool()> FocusIsPassword;
    // The speedometer while the typing rate is being measured; null otherwise.
    TSpeedometer* Speedometer = nullptr;
    // Automatic precision: a long run of words without suggestion lowers the precision.
    bool AutoPrecision = true;
    // The precision changed by itself (to keep the setting in step).
    std::function<void(int precision)> OnPrecisionChanged;
    // Corrections are recorded while this says so (the auto-correct file is switched on); unset: as set on the engine.
    std::function<bool()> CorrectionsOn;
    // A typed sentence was finished and learned.
    std::function<void(const QString& sentence, const AutoWordRec& rec)> OnSentenceFinished;
    std::function<void(const QString& text)> OnSuggestionAccepted;
    std::function<void(const QString& file, bool readOnly)> OnSwitchDictionary;

    bool Active() const override { return fEngine.Active; }
    bool ActiveInApp(const QString& app, const QString& caption) const override;
    bool HasAppRules() const override { return fEngine.HasAppRules(); }
    void CountChar() override;
    void SkipMeasure() override;
    void RemoveLastWord(bool doCorrect) override;
    void LearnWord(const QString& word, bool flag) override;
    // Words in typing order.
    void UpdateWords(const QStringList& words) override;
    int GetSentenceLength() const override { return fHeld ? fHeldSentence : fEngine.SentenceLength(); }
    void FinishAutoLearnSentence(AutoWordRec* rec, bool learn) override;
    int FetchSuggestions(const QString& text, QStringList& list) override;
    void GetLearnedTextPart(const QString& part, QStringList& list) override;
    bool GetLearnedTextWord(const QString& word, QStringList& list, bool canAdd) override;
    void SetSuggestionMissCount(int count) override;
    int SuggestionMissCount() const override { return fMissCount; }
    void LearnInsertedText(const QString& text) override;
    QString TakeSuggestionTypedPart() override { return std::exchange(fTypedPart, QString()); }
    void FetchContinuations(QStringList& list, bool anyLength) override;
    void SuggestionsOffered() override { SetPopupDeclined(fDeclined + 1); }
    void SuggestionAccepted(const QString& text) override
    {
        SetPopupDeclined(fDeclined - 1);
        if (OnSuggestionAccepted)
            OnSuggestionAccepted(text);
    }
    // Suggestion popups the user let pass: each offer counts one up, each
    // accepted suggestion one down. With automatic precision a long run of
    // them below the highest precision starts the count again.
    int PopupDeclined() const { return fDeclined; }
    void SetPopupDeclined(int count);
    // The declined or the nothing-found count changed.
    std::function<void()> OnCountsChanged;
    void SwitchDictionary(const QString& file, bool readOnly) override;
    // The sentence typed so far is dropped (the user went elsewhere).
    void ClearSentence();

    // While the dictionary is read elsewhere the engine is not to be touched:
    // what typing hands over is kept, in order, and learned once Release()
    // is called with the dictionary in place. Meanwhile nothing is suggested.
    void Hold();
    void Release();
    bool Held() const { return fHeld; }

private:
    void FollowCorrections()
    {
        if (CorrectionsOn)
            fEngine.DoCorrections = CorrectionsOn();
    }
    void LearnTextPiece(QString piece, bool finished);
    static QStringList Texts(const TSuggestionList& list);
    static void ResetSentence(AutoWordRec& rec);

    bool fHeld = false;
    int fHeldSentence = 0;  // words of the sentence typed while held
    std::vector<std::function<void()>> fHeldWork;

    TAutoLearnEngine& fEngine;
    int fMissCount = 0;
    int fDeclined = 0;
    QString fTypedPart;  // the part of the word an accepted suggestion replaces
};

} // namespace vdk
