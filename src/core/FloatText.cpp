#include "core/FloatText.h"

#include <QLocale>

#include <charconv>

namespace vdk {

namespace {

// The form every stored number takes ("46369,25", "-3"): an optional minus,
// digits without a leading zero (or a lone zero), and an optional separator
// followed by digits. Read straight into a double, without the QString copies
// and the locale lookup of the general path; both round correctly, so the
// value is the same. No value means "not this form", not "invalid".
std::optional<double> ReadPlainForm(QStringView s, QChar decimalSep)
{
    constexpr qsizetype kMaxLength = 64;
    if (s.size() > kMaxLength)
        return std::nullopt;
    char buffer[kMaxLength];
    qsizetype n = 0;
    qsizetype i = 0;
    if (i < s.size() && s[i] == u'-')
        buffer[n++] = '-', ++i;
    const qsizetype intStart = i;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9')
        buffer[n++] = char(s[i++].unicode());
    const qsizetype intDigits = i - intStart;
    if (intDigits == 0 || (intDigits > 1 && s[intStart] == u'0'))
        return std::nullopt;
    if (i < s.size()) {
        if (s[i] != decimalSep)
            return std::nullopt;
        buffer[n++] = '.';
        const qsizetype fracStart = ++i;
        while (i < s.size() && s[i] >= u'0' && s[i] <= u'9')
            buffer[n++] = char(s[i++].unicode());
        if (i == fracStart || i < s.size())
            return std::nullopt;
    }
    double value = 0;
    const auto [end, error] = std::from_chars(buffer, buffer + n, value);
    if (error != std::errc() || end != buffer + n)
        return std::nullopt;
    return value;
}

} // namespace

QString FloatToText(double value, QChar decimalSep)
{
    QString s = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (decimalSep != QLatin1Char('.'))
        s.replace(QLatin1Char('.'), decimalSep);
    return s;
}

std::optional<double> TextToFloat(const QString& text, QChar decimalSep)
{
    if (decimalSep.unicode() < 128 && !(decimalSep >= u'0' && decimalSep <= u'9') && decimalSep != u'-') {
        if (auto plain = ReadPlainForm(QStringView(text).trimmed(), decimalSep))
            return plain;
    }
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
