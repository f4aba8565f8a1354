#include "platform/CaretLine.h"

#include <QList>

#include <algorithm>

namespace vdk {

namespace {

// How far back the caret's paragraph start is looked for, and how much of the
// text above it is read to put a paragraph back in place: every caret move asks,
// and a long document must not cost its program more than a few calls.
constexpr int kLineWindow = 4096;
constexpr int kTextAbove = 20000;

int Height(const TRect& r) { return r.Bottom - r.Top; }

bool Extents(TAccessibleText& text, int offset, TRect& rect)
{
    return offset >= 0 && text.CharacterExtents(offset, rect) && (rect.Right > rect.Left || rect.Bottom > rect.Top);
}

TRect CaretAt(int x, int top, int height) { return {x, top, x + 1, top + height}; }

} // namespace

bool CaretLineRect(TAccessibleText& text, TRect& rect, const TCaretLineLimits& limits)
{
    const int offset = text.CaretOffset();
    if (offset < 0)
        return false;
    const int count = offset > 0 ? text.CharacterCount() : 0;
    const bool atEnd = offset > 0 && count >= 0 && offset >= count;

    // The start of the caret's paragraph; -1 when it lies too far back.
    const int from = std::max(0, offset - kLineWindow);
    const QString before = offset > 0 ? text.Text(from, offset) : QString();
    const qsizetype newline = before.lastIndexOf(QLatin1Char('\n'));
    const int paragraph = newline >= 0 ? from + int(newline) + 1 : from == 0 ? 0 : -1;

    TRect r;
    TRect caret;
    // On an empty last line no character tells where the caret is.
    bool emptyLastLine = false;
    if (!atEnd && Extents(text, offset, r)) {
        caret = CaretAt(r.Left, r.Top, Height(r));
    } else if (atEnd && paragraph == offset && Extents(text, offset, r)) {
        caret = CaretAt(r.Left, r.Top, Height(r));
    } else if (atEnd && paragraph != offset && Extents(text, offset - 1, r)) {
        // Behind the last character: at its right edge.
        caret = CaretAt(r.Right, r.Top, Height(r));
    } else if (atEnd && paragraph == offset) {
        emptyLastLine = true;
    } else {
        return false;
    }
    if (paragraph <= 0) {
        rect = caret;
        return true;
    }

    // The newline that ends the paragraph above, and whether the toolkit puts
    // each paragraph's first line at the first paragraph's height: the first
    // character of a paragraph then stands no lower than the newline above it.
    TRect above;
    if (!Extents(text, paragraph - 1, above)) {
        if (emptyLastLine)
            return false;
        rect = caret;
        return true;
    }
    // The text's first character: where every line starts, and where a stacking
    // toolkit puts every paragraph's first line.
    TRect first;
    const auto firstTold = [&] { return Extents(text, 0, first); };
    int pairEnd = paragraph;
    if (emptyLastLine) {
        // The caret's paragraph has no character: the two paragraphs above tell.
        const qsizetype previous = newline > 0 ? before.lastIndexOf(QLatin1Char('\n'), newline - 1) : -1;
        pairEnd = previous >= 0 ? from + int(previous) + 1 : from == 0 ? 0 : -1;
        if (pairEnd < 0)
            return false;
    }
    TRect pairNewline = above, pairFirst;
    bool told = pairEnd > 0;
    if (told && pairEnd != paragraph)
        told = Extents(text, pairEnd - 1, pairNewline);
    if (told && pairEnd == offset && !atEnd)
        pairFirst = r;
    else if (told)
        told = Extents(text, pairEnd, pairFirst);
    const bool stacked = told && pairFirst.Top <= pairNewline.Top;
    if (!stacked) {
        if (emptyLastLine)
            caret = CaretAt(firstTold() ? first.Left : above.Left, above.Bottom, Height(above));
        rect = caret;
        return true;
    }

    // Each paragraph above is as high as from the first line's top to the
    // bottom of the newline that ends it.
    if (paragraph > kTextAbove || !firstTold())
        return false;
    const QString all = text.Text(0, paragraph);
    QList<int> newlines;
    for (qsizetype i = all.indexOf(QLatin1Char('\n')); i >= 0; i = all.indexOf(QLatin1Char('\n'), i + 1))
        newlines << int(i);
    if (newlines.isEmpty() || newlines.size() > limits.ParagraphsAbove)
        return false;
    if (emptyLastLine)
        caret = CaretAt(first.Left, first.Top, Height(above));
    int shift = 0;
    for (int at : newlines) {
        TRect end;
        if (!Extents(text, at, end))
            return false;
        shift += end.Bottom - first.Top;
        if (caret.Top + shift > limits.Bottom)
            return false;
    }
    caret.Top += shift;
    caret.Bottom += shift;
    rect = caret;
    return true;
}

} // namespace vdk
