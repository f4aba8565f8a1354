/*
 * Keeps the conditions that waiting commands register and matches reported keys, typed text and
 * window titles against them. Each kind of condition has its own list, while handles come from one
 * shared counter. The Do methods search their list and pass a hit to Signal, which either drops
 * the entry or records its handle for IsSignalled.
 */
#include "macros/EventMonitor.h"

#include "core/TextHelpers.h"

namespace vdkmacro {

namespace {
constexpr qsizetype kTypedKept = 256;

// Equal when only the letters A to Z differ in case.
bool EqualFoldingAtoZ(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Subtracting 32 turns "a" (97) into "A" (65); letters such as umlauts must match exactly.
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - 32);
        if (x != y)
            return false;
    }
    return true;
}
} // namespace

TEventMonitor& EventMonitor()
{
    static TEventMonitor monitor;
    return monitor;
}

TEventMonitor::THandle TEventMonitor::Add(QList<TEntry>& list, TEntry entry)
{
    // Counting up first makes 1 the first handle, so 0 stays free for "none".
    entry.Handle = ++fNext;
    list.append(entry);
    return entry.Handle;
}

TEventMonitor::THandle TEventMonitor::WaitForInput(quint16 key, bool autoDelete)
{
    return key == 0 ? 0 : Add(fInput, {0, autoDelete, {}, key, etInput});
}

TEventMonitor::THandle TEventMonitor::WaitForChars(const QString& chars, bool autoDelete)
{
    return chars.isEmpty() ? 0 : Add(fChars, {0, autoDelete, chars, 0, etChars});
}

TEventMonitor::THandle TEventMonitor::WaitForWnd(const QString& pattern, bool autoDelete)
{
    return pattern.isEmpty() ? 0 : Add(fWindows, {0, autoDelete, pattern, 0, etWindow});
}

void TEventMonitor::Signal(QList<TEntry>& list, qsizetype index)
{
    const TEntry entry = list.at(index);
    // An entry with AutoDelete leaves the list without its handle being recorded; a kept entry is
    // recorded once, however often it matches.
    if (entry.AutoDelete) {
        list.removeAt(index);
        return;
    }
    if (!fSignalled.contains(entry.Handle))
        fSignalled.append(entry.Handle);
}

void TEventMonitor::DoInputChanged(quint16 key)
{
    // Runs backward because Signal may remove the entry at i.
    for (qsizetype i = fInput.size() - 1; i >= 0; --i)
        if (fInput.at(i).Key == key)
            Signal(fInput, i);
}

void TEventMonitor::DoCharsChanged(const QString& chars)
{
    for (qsizetype i = fChars.size() - 1; i >= 0; --i) {
        const QString& wanted = fChars.at(i).Value;
        // If less was typed than wanted, the lengths differ and the comparison fails.
        const QStringView tail = QStringView(chars).right(qMin(wanted.size(), chars.size()));
        if (EqualFoldingAtoZ(tail, wanted))
            Signal(fChars, i);
    }
}

void TEventMonitor::DoCharTyped(QChar ch)
{
    fTyped.append(ch);
    // Drops the oldest characters, so the tail that is compared stays intact.
    if (fTyped.size() > kTypedKept)
        fTyped.remove(0, fTyped.size() - kTypedKept);
    if (!fChars.isEmpty())
        DoCharsChanged(fTyped);
}

void TEventMonitor::DoWndChanged(const QString&, const QString& title)
{
    for (qsizetype i = fWindows.size() - 1; i >= 0; --i)
        if (vdk::MatchesWildcard(fWindows.at(i).Value.trimmed(), title))
            Signal(fWindows, i);
}

bool TEventMonitor::IsSignalled(THandle handle) const
{
    return handle != 0 && fSignalled.contains(handle);
}

void TEventMonitor::DeleteEvent(THandle handle)
{
    fSignalled.removeAll(handle);
    for (QList<TEntry>* list : {&fInput, &fChars, &fWindows})
        for (qsizetype i = 0; i < list->size(); ++i)
            if (list->at(i).Handle == handle) {
                list->removeAt(i);
                // placeholder
                return;
            }
}

void TEventMonitor::Clear()
{
    // fNext keeps counting, so a handle from before does not match a later condition.
    fInput.clear();
    fChars.clear();
    fWindows.clear();
    fSignalled.clear();
}

} // namespace vdkmacro
