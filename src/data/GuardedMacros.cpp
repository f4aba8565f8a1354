/*
 * Scans text for "{#", takes the letters and digits after it as the command name, and keeps the
 * macros whose name is in a fixed list.
 */
#include "data/GuardedMacros.h"

#include <array>

namespace vdkdata {

bool IsGuardedMacroName(QStringView name)
{
    // Programs and addresses, local files read into the text, and mail.
    static constexpr std::array<QStringView, 13> kNames = {
        u"run",      u"open",     u"openfolder", u"url",        u"mail",
        u"email",    u"textfile", u"imgfile",    u"wordfile",   u"rtffile",
        u"htmlfile", u"insertfile", u"dictionary"};
    for (const QStringView known : kNames)
        if (name.compare(known, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList GuardedMacros(QStringView text)
{
    QStringList found;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(u"{#", from);
        if (at < 0)
            break;
        // The search resumes just behind "{#", not behind the macro, so nested ones get entries
        // too: "{#run {#url x}}" gives the whole text, then "{#url x}".
        from = at + 2;
        if (at >= 3 && text.sliced(at - 3, 3) == u"\\\\\\")
            continue;
        qsizetype nameEnd = from;
        while (nameEnd < text.size() && text[nameEnd].isLetterOrNumber())
            ++nameEnd;
        if (!IsGuardedMacroName(text.sliced(from, nameEnd - from)))
            continue;
        // Depth starts at 1 for the macro's own brace; plain braces inside count as well, so they
        // must balance.
        qsizetype depth = 1, end = nameEnd;
        for (; end < text.size() && depth > 0; ++end) {
            if (text[end] == u'{')
                ++depth;
            else if (text[end] == u'}')
                --depth;
        }
        found.append(text.sliced(at, end - at).toString());
    }
    return found;
}

} // namespace vdkdata
