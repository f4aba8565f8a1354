// Engines for the auto-learn tests: a fixed (code-unit) word order, and
// sentences taught the way typing teaches them.
#pragma once

#include "autolearn/AutoLearnEngine.h"

#include <QStringList>
#include <memory>

namespace altest {

inline std::unique_ptr<vdk::TAutoLearnEngine> MakeEngine()
{
    return std::make_unique<vdk::TAutoLearnEngine>(vdk::MakeOrdinalCollator());
}

// Each word of the sentence as typing finishes it, then the sentence end.
inline void TypeSentence(vdk::TAutoLearnEngine& engine, const QString& sentence, bool force = false)
{
    QStringList words = vdk::SplitIntoWords(sentence.endsWith(u' ') || sentence.endsWith(u'.') ? sentence
                                                                                              : sentence + u' ');
    for (qsizetype i = words.size() - 1; i >= 0; --i)
        engine.LearnWord(words[i], 1);
    engine.LearnBuffer(1, force);
    engine.ClearLastWords();
}

inline QStringList Texts(const vdk::TSuggestionList& list)
{
    QStringList texts;
    for (const auto& s : list)
        texts << s.Text;
    return texts;
}

} // namespace altest
