/*
 * Holds dialog decisions and text building as functions without state or widgets, so each result
 * depends on the arguments alone.
 */
#include "controls/DialogRules.h"

#include <QStringList>

namespace vdkctl {

// For "New York City" with first 2, eachWord gives "NeYoCi" and the whole text gives "Ne".
// Repeated blanks yield no empty words.
QString GenerateAbbreviation(const QString& text, int first, bool eachWord, int last)
{
    QString result;
    if (first > 0) {
        if (eachWord) {
            const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (const QString& word : words)
                result += word.left(first);
        } else {
            result += text.left(first);
        }
    }
    // Keeps front and end from overlapping: "cat" with first 2 and last 1 gives "cat", but with
    // last 2 only "ca". The whole text's length is measured, also with eachWord.
    if (last > 0 && (first == 0 || text.length() - first >= last))
        result += text.right(last);
    return result;
}

TPassEditState PassEditState(const QString& password, const QString& confirmation, bool checkOnStart,
                             bool checkOnOpen)
{
    TPassEditState state;
    // Two empty passwords are equal but do not count as matching.
    const bool matching = !password.isEmpty() && password == confirmation;
    state.ChecksEnabled = matching;
    state.OkEnabled = matching && (checkOnStart || checkOnOpen);
    return state;
}

QString AppTitlePattern(bool specificTitle, const QString& title, bool partial)
{
    if (!specificTitle || title.isEmpty())
        return {};
    return partial ? QStringLiteral(" \"*%1*\"").arg(title) : QStringLiteral(" \"%1\"").arg(title);
}

// One pass over the format, so placeholders inside a value stay as they are: "%s: %d" with "a%d"
// and "3" gives "a%d: 3". Placeholders without a value remain in the text, and surplus values are
// ignored.
QString FormatText(const QString& format, const QStringList& values)
{
    QString result;
    qsizetype next = 0;
    int used = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format.at(i) == QLatin1Char('%') && i + 1 < format.size()
            && (format.at(i + 1) == QLatin1Char('s') || format.at(i + 1) == QLatin1Char('d')) && used < values.size()) {
            result += format.mid(next, i - next) + values.at(used++);
            next = i + 2;
            ++i;
        }
    }
    return result + format.mid(next);
}

} // namespace vdkctl
