// Locale-free conversion between doubles and text with a chosen decimal
// separator. Stored files write floats with ","; the process locale is never
// touched, so these are safe on any thread.
#pragma once

#include <QString>
#include <optional>

namespace vdk {

// Shortest text that reads back to the same double, with `decimalSep` ("1,5", "-0,25", "3").
QString FloatToText(double value, QChar decimalSep = QLatin1Char(','));
// Parses a decimal number written with `decimalSep` (an optional sign, digits,
// one separator, an optional exponent; surrounding blanks allowed). No value on any other input.
std::optional<double> TextToFloat(const QString& text, QChar decimalSep = QLatin1Char(','));

} // namespace vdk
