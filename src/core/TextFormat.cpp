/*
 * Fills marks from left to right; surplus arguments are dropped and surplus marks stay in the
 * text.
 */
#include "core/TextFormat.h"

QString FormatS(QString text, const QStringList& args)
{
    qsizetype from = 0;
    for (const QString& arg : args) {
        const qsizetype at = text.indexOf(QLatin1String("%s"), from);
        if (at < 0)
            break;
        text.replace(at, 2, arg);
        from = at + arg.size();
    }
    return text;
}
