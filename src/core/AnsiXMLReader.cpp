/*
 * Reads a whole stream into memory and walks it from tag to tag, reporting elements through
 * callbacks. A stack holds the open elements above a nameless bottom record that carries the
 * caller's handlers. A new element starts with copies of its parent's handlers, and the start
 * handler may change them before the children are read.
 */
#include "core/AnsiXMLReader.h"

#include "core/PhraseXMLReader.h"

#include <QIODevice>
#include <deque>

namespace {

QByteArray DecodeEntities(QByteArrayView text)
{
    if (!text.contains('&'))
        return text.toByteArray();
    struct Entity { QByteArrayView name; char ch; };
    static const Entity entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&quot;", '"'},
        {"&#0;", '\0'}, {"&#10;", '\n'}, {"&#13;", '\r'},
    };
    QByteArray result;
    result.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype amp = text.indexOf('&', pos);
        if (amp < 0) {
            result += text.sliced(pos);
            break;
        }
        result += text.sliced(pos, amp - pos);
        // An unknown entity keeps its '&' and scanning resumes right after it. Decoded output is
        // not scanned again, so "&amp;lt;" gives "&lt;".
        pos = amp + 1;
        char replacement = '&';
        for (const Entity& e : entities) {
            if (text.sliced(amp).startsWith(e.name)) {
                replacement = e.ch;
                pos = amp + e.name.size();
                break;
            }
        }
        result += replacement;
    }
    return result;
}

} // namespace

void ParseAnsiXMLStream(QIODevice& Stream, const TXMLTagEventA& TagEvent, const TXMLDataEventA& DataEvent)
{
    // The flag outlives a parse, so one left set earlier would stop this one at once.
    XMLCancel = false;
    if (!Stream.isSequential())
        Stream.seek(0);
    const QByteArray bytes = Stream.readAll();
    const QByteArrayView buffer(bytes);

    // deque: a record keeps its address while its children come and go.
    std::deque<TXMLTagA> stack;
    stack.push_back(TXMLTagA{QByteArray(), QByteArray(), TagEvent, DataEvent});
    qsizetype textStart = 0;
    while (!XMLCancel) {
        const qsizetype lt = buffer.indexOf('<', textStart);
        const qsizetype gt = lt < 0 ? -1 : buffer.indexOf('>', lt + 1);
        if (gt < 0)
            return;
        const QByteArrayView name = buffer.sliced(lt + 1, gt - lt - 1);
        // Only text since the previous tag counts: with x before a child element and z after it,
        // the parent's data handler gets z alone.
        const QByteArrayView text = buffer.sliced(textStart, lt - textStart);
        textStart = gt + 1;
        if (name.startsWith('/')) {
            TXMLTagA& tag = stack.back();
            if (tag.DataEvent)
                tag.DataEvent(tag.Name, DecodeEntities(text));
            stack.pop_back();
            // A closing tag with no element open removes the bottom record, and the parse ends
            // there.
            if (stack.empty())
                return;
            continue;
        }
        TXMLTagA& parent = stack.back();
        stack.push_back(TXMLTagA{name.toByteArray(), QByteArray(), parent.TagEvent, parent.DataEvent});
        if (parent.TagEvent)
            parent.TagEvent(&stack.back());
    }
}
