#include "core/FloatText.h"

#include <QLocale>

namespace vdk {

QString FloatToText(double value, QChar decimalSep)
{
    QString s = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (decimalSep != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), decimalSep);
    return s;
}

std::optional<double> TextToFloat(const QString& text, QChar decimalSep)
{
    QString s = text.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    if (decimalSep != QLatin1Char('.')) {
        if (s.contains(QLatin1Char('.')))
            return std::nullopt;
        s.replace(decimalSep, QLatin1Char('.'));
    }
    // Only the plain decimal form: no hex, no "inf"/"nan", no thousands groups.
    for (QChar c : s) {
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-')
            && c != QLatin1Char('+') && c != QLatin1Char('e') && c != QLatin1Char('E'))
            return std::nullopt;
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

} // namespace vdk
