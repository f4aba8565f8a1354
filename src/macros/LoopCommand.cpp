#include "macros/MacroEngine.h"
#include "macros/MacroHandlers.h"

namespace vdkmacro {

namespace {
// A loop that would build more than this is cut short: a mistyped count must
// not take the program's memory.
constexpr qsizetype kMaxLoopResult = 16 * 1024 * 1024;
} // namespace

bool MacroLoop(TMacroEngine& engine, const QString& args)
{
    // The rightmost "-count " from the third character on; the character in
    // front of it (normally a blank) belongs to neither part.
    QString body;
    long long count = 0;
    const QLatin1String option("-count ");
    for (qsizetype q = args.size() - 1; q >= 2; --q) {
        if (QStringView(args).mid(q).startsWith(option)) {
            bool ok = false;
            count = args.mid(q + option.size()).trimmed().toLongLong(&ok);
            if (!ok)
                count = 0;
            body = args.left(q - 1);
            break;
        }
    }
    if (const qsizetype nul = body.indexOf(QChar(0)); nul >= 0)
        body.truncate(nul);
    if (count > 0 && !body.isEmpty())
        count = qMin<long long>(count, kMaxLoopResult / body.size());
    engine.SetResult(count > 0 ? body.repeated(qsizetype(count)) : QString());
    return true;
}

} // namespace vdkmacro
