// The program's one regular-expression engine: PCRE2 on UTF-16 text, compiled
// once and matched many times, with match and depth limits so that a hostile
// pattern cannot freeze typing. Positions are 0-based UTF-16 code units.
// A compiled TRegEx may be matched from several threads at once.
#pragma once

#include "core/Exception.h"

#include <QList>
#include <QString>
#include <memory>
#include <vector>

// A pattern that does not compile; Offset is where the engine stopped (UTF-16 units).
class EVdkRegExError : public EVdkError {
public:
    EVdkRegExError(QString message, qsizetype offset = -1)
        : EVdkError(std::move(message)), fOffset(offset) {}
    qsizetype Offset() const { return fOffset; }

private:
    qsizetype fOffset;
};

struct TRegExCode;

// The outcome of one match: the groups' places in the subject it was matched against.
class TRegExMatch {
public:
    bool HasMatch() const { return fMatched; }
    // True when the engine gave up at its match, depth or heap limit (no match is reported then).
    bool HitLimit() const { return fHitLimit; }
    // Number of capture groups of the pattern (group 0, the whole match, not counted).
    int GroupCount() const;
    // Start and end of group n; -1 when there is no match or the group took no part in it.
    qsizetype Start(int group = 0) const;
    qsizetype End(int group = 0) const;
    qsizetype Length(int group = 0) const;
    QString Captured(int group = 0) const;
    // A named group; empty when the name names no group or the group did not match.
    QString Captured(const QString& name) const;
    const QString& Subject() const { return fSubject; }

private:
    friend class TRegEx;
    std::shared_ptr<const TRegExCode> fCode;
    QString fSubject;
    std::vector<qsizetype> fOffsets; // start/end pairs per group
    bool fMatched = false;
    bool fHitLimit = false;
};

class TRegEx {
public:
    enum Option : unsigned {
        NoOptions = 0,
        MultiLine = 1,  // "^" and "$" also match at line breaks
        CaseLess = 2,
        DotAll = 4,
        Extended = 8,
        Ungreedy = 16,
    };
    // Limits applied to every match: enough for any sensible pattern on typed or
    // phrase text, small enough that catastrophic backtracking ends within milliseconds.
    static constexpr unsigned kMatchLimit = 1'000'000;
    static constexpr unsigned kDepthLimit = 100'000;

    TRegEx() = default;
    // Compiles at once; throws EVdkRegExError with the engine's message when the pattern is bad.
    explicit TRegEx(const QString& pattern, unsigned options = MultiLine);

    bool IsValid() const { return fCode != nullptr; }
    const QString& Pattern() const { return fPattern; }
    unsigned Options() const { return fOptions; }
    int GroupCount() const;
    // The number of a named group, -1 when there is none.
    int GroupNumber(const QString& name) const;

    // The first match at or after `from` (a lone surrogate in the subject is tolerated).
    TRegExMatch Match(const QString& subject, qsizetype from = 0) const;
    bool IsMatch(const QString& subject) const { return Match(subject).HasMatch(); }
    // Every non-overlapping match, left to right.
    QList<TRegExMatch> MatchAll(const QString& subject) const;

    // Replaces the first or every match by `replacement`, read per match by ComputeReplacement.
    QString Replace(const QString& subject, const QString& replacement, bool all = true) const;
    // The text that replaces one match. In `replacement`, "\" or "$" introduces:
    //   n or nn    group n (two digits when that group exists; a missing group inserts nothing)
    //   ${n} ${name}   group by number or name (an unknown name is left as written)
    //   \g<name>   a named group (an unknown name inserts nothing)
    //   & ` ' +    the whole match, the subject before it, after it, the highest group
    //   $_         the whole subject;  "\\", "\$" and "$$" give "\" and "$"
    //   \U n \L n \F n \I n (either case)  group n upper-cased, lower-cased, first letter
    //              upper-cased, every word's first letter upper-cased
    // Anything else is copied as it stands.
    static QString ComputeReplacement(const TRegExMatch& match, const QString& replacement);

private:
    std::shared_ptr<const TRegExCode> fCode;
    QString fPattern;
    unsigned fOptions = NoOptions;
};
