// The calculation command: guesses which of "." and "," is the decimal mark of
// the numbers in an expression, evaluates it and formats the number with the
// decimals, separators and zero fill its options ask for. Nothing process-wide changes.
#pragma once

#include <QString>

namespace vdkmacro {

// The decimal mark and thousands separator of one calculation. Setting one to the
// other's value ("." or ",") swaps the other, so the two never coincide.
struct TCalcSeparators {
    QChar Decimal = QLatin1Char('.');
    QChar Thousand = QLatin1Char(',');
    void SetCalcDecimalSeparator(QChar ch);
    void SetCalcThousandSeparator(QChar ch);
};

// Largest minimum digit count the zero fill accepts.
constexpr int kMaxCalcDigits = 128;

QString FormatCalcNumber(int digits, int decimals, bool autoDecimals, bool thousands, double value,
                         const TCalcSeparators& separators);

// The calculation itself; `errorText` is what an invalid expression yields.
// Returns false only for an unexpected failure.
bool CalcExpression(const QString& args, const TCalcSeparators& current, int localeDecimals,
                    const QString& errorText, QString& result);

} // namespace vdkmacro
