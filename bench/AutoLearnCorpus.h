// Typing for the auto-learn benchmarks: sentences of random words drawn so
// that a few words are common and most are rare, and a dictionary of learned
// words made by teaching such sentences.
#pragma once

#include "autolearn/AutoLearnEngine.h"
#include "BenchSupport.h"

#include <QSet>
#include <QStringList>
#include <cmath>
#include <random>

namespace vdkbench {

struct TCorpus {
    QStringList vocabulary;
    std::mt19937 rng{20261215};
    int Rank()
    {
        std::uniform_real_distribution<double> u(0, 1);
        return int(std::pow(u(rng), 3) * (vocabulary.size() - 1));
    }
    QString Sentence()
    {
        std::uniform_int_distribution<int> length(4, 14);
        QString s;
        const int n = length(rng);
        for (int i = 0; i < n; ++i)
            s += vocabulary[Rank()] + (i + 1 == n ? QStringLiteral(".") : QStringLiteral(" "));
        s[0] = s[0].toUpper();
        return s;
    }
};

// One corpus for the whole program, with a vocabulary a tenth larger than WORDS.
inline TCorpus& Corpus(int words)
{
    static TCorpus corpus = [words] {
        TCorpus c;
        QSet<QString> seen;
        while (c.vocabulary.size() < words * 11 / 10) {
            const QString w = RandomWord(c.rng);
            if (!seen.contains(w)) {
                seen.insert(w);
                c.vocabulary << w;
            }
        }
        return c;
    }();
    return corpus;
}

inline void Teach(vdk::TAutoLearnEngine& engine, const QString& sentence)
{
    const QStringList words = vdk::SplitIntoWords(sentence);
    for (qsizetype i = words.size() - 1; i >= 0; --i)
        engine.LearnWord(words[i], 1);
    engine.LearnBuffer(1, true);
    engine.ClearLastWords();
}

// Writes a dictionary of WORDS learned words at PATH.
inline void WriteDictionary(const QString& path, int words)
{
    vdk::TAutoLearnEngine engine;
    engine.LoadFromFile(path, false);
    TCorpus& c = Corpus(words);
    while (engine.Count() < words)
        Teach(engine, c.Sentence());
    engine.SaveToFile();
}

} // namespace vdkbench
