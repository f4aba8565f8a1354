// The arithmetic evaluator of the calculation command: brackets resolved from
// the inside, then the token list folded operator by operator (functions, !, ^,
// /, *, -, +), each strictly left to right.
#pragma once

#include <QString>

namespace vdkmacro {

enum TExprResult : int {
    erOk = 0,
    erBrackets = 1,        // round brackets do not pair up
    erEmpty = 2,
    erUnknownFunction = 3,
    erDomain = 4,          // argument outside a function's domain
    erDivisionByZero = 5,
    erNoOperand = 6,       // operator without left operand, negative factorial, root of a negative base
    erInvalid = 7,         // not a number, overflow, a token no operator took, nesting too deep
};

// Evaluates Text with `decimalSep` as the decimal mark of its numbers. Result is the value in
// the general form (15 significant digits), or a lone number as written; empty unless erOk.
// `value`, when given, receives the number itself.
int EvaluateExpression(const QString& text, QString& result, QChar decimalSep = QLatin1Char('.'),
                       double* value = nullptr);

// A number as the evaluator writes it: up to 15 significant digits, exponent form "1E20" for
// very large or small values.
QString FormatGeneralNumber(double value, QChar decimalSep);

} // namespace vdkmacro
