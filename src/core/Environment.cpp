/*
 * Reads environment variables and replaces %NAME% references in a text, scanning from left to
 * right; inserted values are not scanned again.
 */
#include "core/Environment.h"

#include <QtGlobal>

namespace vdk {

QString GetEnvVar(const QString& name)
{
    if (name.isEmpty())
        return QString();
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString ExpandEnvVars(const QString& text)
{
    QString result;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('%'), i);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0) {
            result += text.mid(i);
            break;
        }
        const QString name = text.mid(open + 1, close - open - 1);
        if (!name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            result += text.mid(i, open - i) + GetEnvVar(name);
            i = close + 1;
        } else {
            // Not a variable: keep the first "%" and look again from the second.
            result += text.mid(i, close - i);
            // The second "%" may open the next reference: in "50% of %HOME%" the name " of " is
            // not set, so "50% of " is copied and %HOME% is then expanded.
            i = close;
        }
    }
    return result;
}

} // namespace vdk
