/*
 * Checks the caret line that CaretLineRect works out from a text's character boxes. TLaidOutText
 * stands in for a program's text and computes its boxes by plain arithmetic, so the expected
 * pixels can be derived by hand. It can report true heights or stack its paragraphs, and it counts
 * the box requests. The first test compares both layouts for many caret places, the second checks
 * that the work stops at the given limits.
 */
#include "platform/CaretLine.h"

#include <gtest/gtest.h>

#include <climits>

using namespace vdk;

namespace {

// A text laid out in lines of 17 pixels from 100,200, 8 pixels a character,
// paragraphs wrapped after 20 characters. A stacking toolkit puts every
// paragraph's first line at the first paragraph's height; as such a toolkit,
// it tells no box for the place behind the last character.
class TLaidOutText : public TAccessibleText {
public:
    TLaidOutText(QString text, int caret, bool stacking)
        : fText(std::move(text)), fCaret(caret), fStacking(stacking) {}
    int CaretOffset() override { return fCaret; }
    int CharacterCount() override { return int(fText.size()); }
    QString Text(int start, int end) override { return fText.mid(start, end - start); }
    bool CharacterExtents(int offset, TRect& rect) override
    {
        ++ExtentCalls;
        if (offset < 0 || offset >= fText.size())
            return false;
        // The search starts one before offset, so a line break belongs to the paragraph it ends.
        // Offset 0 is handled apart because lastIndexOf takes -1 as the last character.
        const int start = offset > 0 ? int(fText.lastIndexOf(QLatin1Char('\n'), offset - 1)) + 1 : 0;
        int linesAbove = 0;
        // Adds up the wrapped lines of the paragraphs above. Since start follows a line break, p
        // lands exactly on it and indexOf always finds one.
        for (int p = 0; p < start;) {
            const int end = int(fText.indexOf(QLatin1Char('\n'), p));
            linesAbove += LinesOf(end - p);
            p = end + 1;
        }
        const qsizetype end = fText.indexOf(QLatin1Char('\n'), start);
        const int length = int((end < 0 ? fText.size() : end) - start);
        const int column = offset - start;
        const int line = std::min(column / kWrap, LinesOf(length) - 1);
        const int x = 100 + (column - line * kWrap) * 8;
        // Stacking leaves out the lines above: the start of a fourth one-line paragraph is told at
        // 200 instead of 200 + 3 * 17 = 251.
        const int y = 200 + 17 * (fStacking ? line : linesAbove + line);
        rect = {x, y, x + 8, y + 17};
        return true;
    }
    int ExtentCalls = 0;

private:
    static constexpr int kWrap = 20;
    // Rounds up, and an empty paragraph still takes a line: 0 and 20 characters give 1, 21 give 2.
    static int LinesOf(int length) { return std::max(1, (length + kWrap - 1) / kWrap); }
    QString fText;
    int fCaret;
    bool fStacking;
};

} // namespace

TEST(CaretLine, TheCaretsOwnLineHoweverTheToolkitStacksItsParagraphs)
{
    const QString seven = QStringLiteral("one\ntwo\nthree\nfour line\nfive\nsix\nseven words");
    const int fourth = int(seven.indexOf(QStringLiteral("four")));
    const int seventh = int(seven.indexOf(QStringLiteral("seven")));
    QString many;
    for (int i = 0; i < 300; ++i)
        many += QStringLiteral("line\n");
    struct Row {
        const char* name;
        QString text;
        int caret;
        bool found;
        int left, top; // of the caret's line, wherever the toolkit puts it
        // False where the stacked layout cannot be put right although the honest one can, and for
        // the empty text, which has no line in either.
        bool foundStacked = true;
    };
    // Tops are 200 plus 17 for each line above, lefts 100 plus 8 for each character before the
    // caret. Behind "seven words" that is 100 + 11 * 8 = 188 and 200 + 6 * 17 = 302. The wrapping
    // paragraph has 37 characters and takes two lines, so "c" has three lines above it: 251.
    const Row rows[] = {
        {"line 1, at its start", seven, 0, true, 100, 200},
        {"line 4, inside it", seven, fourth + 2, true, 116, 251},
        {"line 7, at its start", seven, seventh, true, 100, 302},
        {"line 7, behind the last character", seven, int(seven.size()), true, 188, 302},
        {"an empty last line", seven + QLatin1Char('\n'), int(seven.size()) + 1, true, 100, 319},
        {"an empty line between two", QStringLiteral("x\n\n\ny"), 2, true, 100, 217},
        {"below a paragraph that wraps into two lines",
         QStringLiteral("a first paragraph too long for a line\nb\nc"), 40, true, 100, 251},
        {"below more paragraphs than are put back", many + QStringLiteral("last"), int(many.size()) + 2, true, 116,
         200 + 17 * 300, false},
        {"an empty text", QString(), 0, false, 0, 0, false},
    };
    for (const Row& row : rows) {
        for (bool stacking : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (stacking ? ", stacking toolkit" : ""));
            // A new text for each run, so ExtentCalls starts at zero.
            TLaidOutText text(row.text, row.caret, stacking);
            TRect rect;
            const bool found = CaretLineRect(text, rect);
            ASSERT_EQ(found, stacking ? row.foundStacked : row.found);
            if (!found)
                continue;
            EXPECT_EQ(rect.Left, row.left);
            // The caret is one pixel wide, although the boxes it is derived from are 8 wide.
            EXPECT_EQ(rect.Right, row.left + 1);
            EXPECT_EQ(rect.Top, row.top);
            EXPECT_EQ(rect.Bottom, row.top + 17);
            // Only the honest layout is held to a few calls; putting stacked paragraphs back costs
            // more with each paragraph above.
            if (!stacking) {
                EXPECT_LE(text.ExtentCalls, 5) << "a toolkit that tells the right lines costs a few calls";
            }
        }
    }
}

// Each paragraph put back is a call into the text's program: it stops at the
// limits, once the caret would stand below the window at the latest.
TEST(CaretLine, PuttingParagraphsBackStopsAtItsLimits)
{
    QString thirty;
    for (int i = 0; i < 30; ++i)
        thirty += QStringLiteral("line\n");
    thirty += QStringLiteral("last");
    // Thirty paragraphs stand above the caret, whose true top is 200 + 30 * 17 = 710. A limit of
    // 10 paragraphs must be noticed within 5 calls, so not by walking through them. A bottom of
    // 400 is passed after 12 lines, which the 20 calls leave room for.
    const struct {
        const char* name;
        TCaretLineLimits limits;
        bool found;
        int maxCalls;
    } rows[] = {
        {"no limit reached", {}, true, 40},
        {"more paragraphs above than allowed", {10, INT_MAX}, false, 5},
        {"below the window", {200, 400}, false, 20},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TLaidOutText text(thirty, int(thirty.size()), true);
        TRect rect;
        EXPECT_EQ(CaretLineRect(text, rect, row.limits), row.found);
        if (row.found) {
            EXPECT_EQ(rect.Top, 200 + 17 * 30);
        }
        EXPECT_LE(text.ExtentCalls, row.maxCalls);
    }
}
