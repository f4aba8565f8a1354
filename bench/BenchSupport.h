// Inputs the benchmarks share, made from a seeded generator so that every run
// measures the same data.
#pragma once

#include <QString>
#include <QtGlobal>

#include <random>

namespace vdkbench {

// A word of 4 to 10 lower-case ASCII letters, like a typical abbreviation.
inline QString RandomWord(std::mt19937& rng)
{
    std::uniform_int_distribution<int> length(4, 10);
    std::uniform_int_distribution<int> letter(0, 25);
    QString word;
    const int n = length(rng);
    for (int i = 0; i < n; ++i)
        word += QChar(u'a' + letter(rng));
    return word;
}

// The program a benchmark starts: the one built beside it, or another build's
// (VDK_BENCH_PROGRAM), so that two builds can be measured in turn by one binary.
inline QString BenchProgram(const char* built)
{
    const QString other = qEnvironmentVariable("VDK_BENCH_PROGRAM");
    return other.isEmpty() ? QString::fromUtf8(built) : other;
}

} // namespace vdkbench
