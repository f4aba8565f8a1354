// The sentences of a text for bulk learning: split off, counted, kept in
// descending order of usage, and filtered by length, usage and first
// character. Mail bodies lose their header and quotation lines first.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vdk {

struct TCollectedSentence {
    QString Text;
    int Usage = 1;
    bool Enabled = true;
    bool operator==(const TCollectedSentence&) const = default;
};

struct TSentenceFilter {
    int MinLength = 15;
    int MinUsage = 1;
    bool StartLetter = true;   // lower-case first letters
    bool StartBig = true;      // upper-case first letters
    bool StartNumber = false;
    bool StartSpecial = false;
};

// A line of a mail body that is no sentence of the writer: headers, quotes,
// signatures' rules and lines too short or without a blank.
bool IsMailHeaderLine(const QString& line);
// The body's writer lines, each closed by CR LF; reading stops at the
// forwarded-message marker.
QString StripMailHeaders(const QString& body);

class TSentenceCollector {
public:
    // Mail: single words and texts without a blank inside are no sentences.
    bool FromMail = false;
    TSentenceFilter Filter;

    void Clear();
    // progress(0..100) never moves back; returning false from it cancels.
    // False when cancelled.
    bool Split(QString text, const std::function<bool(int percent)>& progress = {});
    void Add(const QString& sentence, int count);
    // The filter's minimum usage after splitting, and whether the user may change it.
    void SetFilterDefaults();
    bool MinUsageEditable() const { return fMinUsageEditable; }
    // Recomputes which sentences pass the filter (first character, length, usage).
    void ApplyFilter(bool recheck);

    const QList<TCollectedSentence>& Sentences() const { return fSentences; }
    QList<TCollectedSentence> Enabled() const;
    int TotalUsage() const { return fTotalUsage; }
    int MaxUsage() const { return fMaxUsage; }
    bool AllUnique() const { return fAllUnique; }
    // Sorted for display by text (column 0) or usage (1).
    void Sort(int column, bool ascending);

private:
    bool PassesFirstChar(const QString& text) const;
    bool PassesLimits(const TCollectedSentence& s) const;

    QList<TCollectedSentence> fSentences;
    int fTotalUsage = 0;
    int fMaxUsage = 1;
    bool fAllUnique = true;
    bool fMinUsageEditable = false;
};

} // namespace vdk
