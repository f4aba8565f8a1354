#include "autolearn/AutoLearnLink.h"

#include "autolearn/TypeSpeedometer.h"
#include "expansion/TypedTextMirror.h"

#include <algorithm>

namespace vdk {

namespace {

constexpr int kAutoPrecisionMisses = 450;
constexpr int kLowestAutoPrecision = 5;
constexpr int kDeclinedPopupsReset = 10;

bool IsWordDelimiter(QChar c)
{
    return AlWordDelimiters.contains(c);
}

bool IsSentenceDelimiter(QChar c)
{
    return AlSentenceDelimiters.contains(c);
}

} // namespace

bool TAutoLearnLink::ActiveInApp(const QString& app, const QString& caption) const
{
    if (FocusIsPassword && FocusIsPassword())
        return false;
    return fEngine.ActiveInApp(app, caption);
}

void TAutoLearnLink::CountChar()
{
    if (Speedometer)
        Speedometer->CountChar();
}

void TAutoLearnLink::SkipMeasure()
{
    if (Speedometer)
        Speedometer->Skip();
}

void TAutoLearnLink::UpdateWords(const QStringList& words)
{
    FollowCorrections();
    QStringList lastFirst = words;
    std::reverse(lastFirst.begin(), lastFirst.end());
    fEngine.UpdateWords(lastFirst);
}

void TAutoLearnLink::FinishAutoLearnSentence(AutoWordRec* rec, bool learn)
{
    if (learn && fEngine.LearnBuffer(1, false) && rec && rec->HasManualInput && OnSentenceFinished)
        OnSentenceFinished(fEngine.CurrentText(), *rec);
    fEngine.ClearLastWords();
    if (rec) {
        rec->SentenceStart = rec->Pos + 1;
        rec->Corrected = false;
        rec->HasManualInput = false;
    }
}

QStringList TAutoLearnLink::Texts(const TSuggestionList& list)
{
    QStringList texts;
    for (const TSuggestion& s : list)
        texts << s.Text;
    return texts;
}

int TAutoLearnLink::FetchSuggestions(const QString& text, QStringList& list)
{
    if (!fEngine.Active)
        return 0;
    TSuggestionList found;
    fEngine.GetLastSuggestions(found, false);
    if (found.isEmpty()) {
        SetSuggestionMissCount(fMissCount + 1);
        return 0;
    }
    SetSuggestionMissCount(0);
    if (text.isEmpty() || IsWordDelimiter(text.back())) {
        fTypedPart.clear();
    } else {
        qsizetype i = text.size() - 1;
        while (i >= 0 && !IsWordDelimiter(text.at(i)))
            --i;
        fTypedPart = text.mid(i + 1);
    }
    list << Texts(found);
    return int(found.size());
}

void TAutoLearnLink::FetchContinuations(QStringList& list, bool anyLength)
{
    if (!fEngine.Active)
        return;
    TSuggestionList found;
    fEngine.GetLastSuggestions(found, anyLength);
    SetSuggestionMissCount(found.isEmpty() ? fMissCount + 1 : 0);
    fTypedPart.clear();
    list << Texts(found);
}

void TAutoLearnLink::SetPopupDeclined(int count)
{
    // A suggestion taken from a popup offered before a reset is no popup less.
    fDeclined = std::max(0, count);
    if (AutoPrecision && fDeclined > kDeclinedPopupsReset && fEngine.Precision() < 10)
        fDeclined = 0;
    if (OnCountsChanged)
        OnCountsChanged();
}

void TAutoLearnLink::GetLearnedTextPart(const QString& part, QStringList& list)
{
    TSuggestionList found;
    fEngine.GetLearnedTextPart(part, found);
    if (!found.isEmpty())
        fTypedPart = part;
    list << Texts(found);
}

bool TAutoLearnLink::GetLearnedTextWord(const QString& word, QStringList& list, bool canAdd)
{
    TSuggestionList found;
    const bool learned = fEngine.GetLearnedTextWord(word, found, canAdd);
    if (!found.isEmpty())
        fTypedPart.clear();
    list << Texts(found);
    return learned;
}

void TAutoLearnLink::SetSuggestionMissCount(int count)
{
    fMissCount = count;
    if (AutoPrecision && fMissCount > kAutoPrecisionMisses) {
        if (fEngine.Precision() > kLowestAutoPrecision) {
            fEngine.SetPrecision(fEngine.Precision() - 1);
            if (OnPrecisionChanged)
                OnPrecisionChanged(fEngine.Precision());
        }
        fMissCount = 0;
    }
    if (OnCountsChanged)
        OnCountsChanged();
}

void TAutoLearnLink::LearnTextPiece(QString piece, bool finished)
{
    if (piece.isEmpty())
        return;
    if (!IsWordDelimiter(piece.back()))
        piece += u' ';
    qsizetype start = 0;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        if (IsWordDelimiter(piece.at(i))) {
            fEngine.LearnWord(piece.mid(start, i - start + 1), 1);
            start = i + 1;
        }
    }
    if (finished) {
        fEngine.LearnBuffer(1, false);
        fEngine.ClearLastWords();
    }
}

void TAutoLearnLink::LearnInsertedText(const QString& inserted)
{
    QString text = inserted;
    text.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    if (text.isEmpty())
        return;
    if (!IsWordDelimiter(text.back())) {
        qsizetype i = text.size() - 1;
        while (i >= 0 && !IsWordDelimiter(text.at(i)))
            --i;
        if (i < 0)
            return;
        text.truncate(i + 1);
    }
    while (!text.isEmpty()) {
        // Positions are 1-based here, as the cut rule is written.
        qsizetype i = 1;
        for (; i < text.size(); ++i) {
            const QChar c = text.at(i - 1);
            if (IsWordDelimiter(c) && (i == 1 || IsSentenceDelimiter(text.at(i - 2))))
                break;
        }
        const bool afterSentenceEnd = i >= 2 && IsSentenceDelimiter(text.at(i - 2));
        const QChar at = text.at(i - 1);
        if (afterSentenceEnd)
            LearnTextPiece(text.left(i - 1), true);
        else if (at != u'\r' && at != u'\t')
            LearnTextPiece(text.left(i), false);
        else
            LearnTextPiece(text.left(i - 1), true);
        text.remove(0, i);
    }
}

} // namespace vdk
