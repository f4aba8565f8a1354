/*
 * Holds the two delimiter sets behind one mutex; getters return copies, and the setter replaces
 * both sets together.
 */
#include "core/TextDelimiters.h"

#include <mutex>

namespace vdk {

namespace {

std::mutex gLock;
QString gSentence = DefaultSentenceDelimiters();
// Built from gSentence, so it must stay declared after it.
QString gWord = QLatin1Char(' ') + gSentence;

} // namespace

QString DefaultSentenceDelimiters()
{
    return QStringLiteral(".;!?\t\r\n");
}

QString AlSentenceDelimiters()
{
    std::lock_guard lock(gLock);
    return gSentence;
}

QString AlWordDelimiters()
{
    std::lock_guard lock(gLock);
    return gWord;
}

void SetSentenceDelimiters(const QString& chars)
{
    QString word = QLatin1Char(' ') + chars;
    std::lock_guard lock(gLock);
    gSentence = chars;
    gWord = std::move(word);
}

} // namespace vdk
