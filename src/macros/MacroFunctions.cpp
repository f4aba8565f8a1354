/*
 * Works on texts and screen rectangles handed in by the caller and keeps nothing between calls.
 * Outside text goes through one replacement before it joins scanned text and through the reverse
 * one on output. The range functions take 1-based positions and share one bounds-checked
 * comparison that takes a 0-based index, hence the "- 1" in their calls. The mistake search blanks
 * comments first and then visits each opening mark, nested ones too. The placement picks a monitor
 * by score and then shifts the window into that monitor's work area.
 */
#include "macros/MacroFunctions.h"

#include "core/TextHelpers.h"
#include "macros/MacroCommandTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <algorithm>

namespace vdkmacro {

// Only a "#" directly behind "{" changes, so a lone "#" or "{" passes through untouched. One
// UTF-16 unit replaces another, which is what keeps the positions valid.
QString NeutraliseOutsideText(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("{#"), QString(QLatin1Char('{')) + QChar(kNeutralMacroMark));
    return out;
}

QString RestoreOutsideText(const QString& text)
{
    QString out = text;
    out.replace(QString(QLatin1Char('{')) + QChar(kNeutralMacroMark), QStringLiteral("{#"));
    return out;
}

namespace {
// False for an index outside the text or too close to its end, so callers may probe past either
// end without a check of their own.
bool ContinuesWith(const QString& text, qsizetype index0, const QString& what)
{
    return index0 >= 0 && index0 + what.size() <= text.size()
        && QStringView(text).mid(index0, what.size()) == what;
}
} // namespace

// Positions from the search are 1-based with 0 for "none", while the results are 0-based. For
// "{#foo}" E is 1, e is 0 and F is 6, so the text looked up is mid(2, 3), "foo".
QList<TMacroMistake> FindMacroMistakes(const QString& phrase)
{
    // Comments go before the expansion looks at the text: blanked, they keep the positions.
    QString text = phrase;
    // Each comment is overwritten with as many blanks as it had characters. The search for the end
    // starts behind "(*", so "(*)" does not close itself. A comment without an end stops the loop
    // and stays in the text as ordinary characters.
    for (qsizetype from = 0;;) {
        const qsizetype start = text.indexOf(QStringLiteral("(*"), from);
        const qsizetype end = start < 0 ? -1 : text.indexOf(QStringLiteral("*)"), start + 2);
        if (end < 0)
            break;
        std::fill(text.begin() + start, text.begin() + end + 2, u' ');
        from = end + 2;
    }
    QList<TMacroMistake> mistakes;
    const QString open = QStringLiteral("{#"), close = QStringLiteral("}");
    // Going on at E + 2 steps over the "{#" only, not over the whole macro, so macros nested in
    // the arguments are checked as well.
    for (int E = vdk::PosTextRange(text, open, 1, int(text.size())); E > 0;
         E = vdk::PosTextRange(text, open, E + 2, int(text.size()))) {
        const int F = vdk::FindMatchingClose(text, E, open, close);
        const int e = E - 1;
        // The mark covers "{#" and the name.
        qsizetype nameEnd = e + 2;
        // The name ends at a blank, at "}" or at a nested "{#". In "{#abc x}" nameEnd stops at 5,
        // so the mark has length 5.
        while (nameEnd < text.size() && !text.at(nameEnd).isSpace() && text.at(nameEnd) != u'}'
               && QStringView(text).mid(nameEnd, 2) != open)
            ++nameEnd;
        if (F == 0) {
            // The expansion stops here and leaves the rest as it is.
            mistakes.append({e, int(nameEnd) - e, kUnclosedMacroText});
            break;
        }
        // The expansion takes the name up to the first blank, as GetMacroKind does.
        if (GetMacroKind(text.mid(e + 2, F - 1 - e - 2)) == mtNone)
            mistakes.append({e, int(nameEnd) - e, kUnknownMacroText});
    }
    return mistakes;
}

void FindMacroRange(const QString& text, int& pos, const QString& open, QString& found,
                    const QString& close)
{
    // Cleared before any return, so an early exit leaves found empty. pos changes only when a
    // range is found.
    found.clear();
    if (open.isEmpty() || close.isEmpty() || text.size() < pos || pos < 1)
        return;
    qsizetype p = pos;
    // Walks left to the nearest opening delimiter; one that begins at pos itself counts. p reaches
    // 0 when there is none.
    while (p >= 1 && !ContinuesWith(text, p - 1, open))
        --p;
    if (p < 1)
        return;
    int depth = 0;
    for (qsizetype q = p + 2 * open.size(); q <= text.size(); ++q) {
        if (ContinuesWith(text, q - 1, close)) {
            // At depth 0 this delimiter closes the range itself; deeper ones close a nested range
            // and only lower the depth.
            if (depth == 0) {
                // For "{#abc}" with p = 1 and q = 6 this takes mid(2, 3), "abc", and pos becomes
                // 3, the 1-based place of the "a".
                found = text.mid(p - 1 + open.size(), q - p - open.size());
                pos = static_cast<int>(p + open.size());
                return;
            }
            --depth;
        } else if (q != pos && q < text.size() && ContinuesWith(text, q - 1, open)) {
            ++depth;
        }
    }
}

// Keeps a running balance of delimiters. In "{#a {#b} c" with pos 9 it counts two opens and one
// close, so the balance is 1 and the answer true.
bool IsInsideMacro(const QString& text, int pos, const QString& open, const QString& close)
{
    int count = 0;
    for (qsizetype i = 1; i <= pos - close.size() && i <= text.size(); ++i) {
        if (ContinuesWith(text, i - 1, open))
            ++count;
        else if (ContinuesWith(text, i - 1, close))
            --count;
    }
    return count > 0;
}

// A bold Arial of 10 points gives "Arial|10|100". A font sized in pixels has pointSize() -1, which
// TextToFont then ignores.
QString FontToText(const QFont& font)
{
    auto flag = [](bool on) { return on ? QLatin1Char('1') : QLatin1Char('0'); };
    return font.family() + QLatin1Char('|') + QString::number(font.pointSize()) + QLatin1Char('|')
        + flag(font.bold()) + flag(font.italic()) + flag(font.underline());
}

void TextToFont(QFont& font, const QString& text)
{
    TSplitResult parts;
    vdk::SplitStr(text, parts, QStringLiteral("|"));
    // Must come before the indexing below. Further parts and further style characters are ignored.
    if (parts.size() < 3 || parts[2].size() < 3)
        return;
    font.setFamily(parts[0]);
    bool ok = false;
    const int size = parts[1].toInt(&ok);
    // A size that is no positive number leaves the font's size alone, while family and style are
    // still applied.
    if (ok && size > 0)
        font.setPointSize(size);
    font.setBold(parts[2][0] == QLatin1Char('1'));
    font.setItalic(parts[2][1] == QLatin1Char('1'));
    font.setUnderline(parts[2][2] == QLatin1Char('1'));
}

QPoint PlaceNearCaret(int width, int height, int x, int y, const QRect& caret,
                      const TPlacementScreens& screens, bool& usedGiven)
{
    if (x != kNoPosition && y != kNoPosition && screens.Desktop.contains(x, y)) {
        usedGiven = true;
        return {x, y};
    }
    usedGiven = false;
    const int caretRight = caret.x() + caret.width();
    // The top edge starts above the caret: with a caret at y 200, a caption of 30 and a frame of 8
    // it is 200 - 30 - 8 - 4 = 158.
    QRect win(caretRight, caret.y() - screens.CaptionHeight - screens.FrameHeight - 4, width, height);
    // The monitor that holds most of the caret, else the closest one.
    qsizetype best = -1;
    qint64 bestScore = -1;
    for (qsizetype i = 0; i < screens.Monitors.size() && i < screens.WorkAreas.size(); ++i) {
        const QRect m = screens.Monitors[i];
        // An intersection with an empty rectangle is always empty, so a caret without width or
        // height is tested as a single pixel.
        const QRect in = m.intersected(caret.isEmpty() ? QRect(caret.topLeft(), QSize(1, 1)) : caret);
        qint64 score;
        if (!in.isEmpty()) {
            // The offset of 2^40 ranks any overlap above any distance: overlaps score above it, by
            // their area, and the others below it, by the squared distance to the caret's top left
            // corner.
            score = (qint64(1) << 40) + qint64(in.width()) * in.height();
        } else {
            const qint64 dx = std::max({qint64(m.left()) - caret.x(), qint64(caret.x()) - m.right(), qint64(0)});
            const qint64 dy = std::max({qint64(m.top()) - caret.y(), qint64(caret.y()) - m.bottom(), qint64(0)});
            score = (qint64(1) << 40) - 1 - (dx * dx + dy * dy);
        }
        // With equal scores the monitor listed first wins.
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    // Reached when there is no monitor with a work area; the window is then centred on the primary
    // work area.
    if (best < 0) {
        const QRect wa = screens.PrimaryWorkArea;
        return {wa.x() + (wa.width() - width) / 2, wa.y() + (wa.height() - height) / 2};
    }
    const QRect wa = screens.WorkAreas[best];
    // Computed from the width because QRect::right() is x + width - 1, one pixel short of the edge
    // needed here.
    const int waRight = wa.x() + wa.width();
    const int waBottom = wa.y() + wa.height();
    if (win.x() + width > waRight)
        win.moveLeft(waRight - width);
    else if (win.x() < wa.x())
        win.moveLeft(wa.x());
    if (win.y() + height > waBottom)
        win.moveTop(waBottom - height);
    else if (win.y() < wa.y())
        win.moveTop(wa.y());
    return win.topLeft();
}

// Handlers of other events can run during the wait, so the caller's state may have changed on
// return. A given ticks function replaces the timer. Zero milliseconds returns without processing
// events.
void WaitPumping(std::uint32_t milliseconds, const std::function<std::uint32_t()>& ticks)
{
    QElapsedTimer timer;
    timer.start();
    auto now = [&]() -> std::uint32_t {
        return ticks ? ticks() : static_cast<std::uint32_t>(timer.elapsed());
    };
    const std::uint32_t start = now();
    // The unsigned difference stays right across a wrap: from 0xFFFFFFF0 to 0x10 it gives 32.
    while (static_cast<std::uint32_t>(now() - start) < milliseconds) {
        QCoreApplication::processEvents();
        // Without this short sleep the loop would keep a processor core busy for the whole wait.
        QThread::msleep(2);
    }
}

} // namespace vdkmacro
