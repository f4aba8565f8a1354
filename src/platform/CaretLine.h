// The caret's line on the screen from what an accessible text object answers
// about its characters. Some toolkits (Qt's plain-text editor) report every
// paragraph's characters as if it were the first paragraph: their lines are
// put back below the paragraphs above them.
#pragma once

#include "platform/CaretLocation.h"

#include <QString>

#include <climits>

namespace vdk {

// A text object of another program, asked through accessibility. Offsets count characters.
class TAccessibleText {
public:
    virtual ~TAccessibleText() = default;
    // -1 when the object tells none.
    virtual int CaretOffset() = 0;
    virtual int CharacterCount() = 0;
    // The characters from start up to end (exclusive).
    virtual QString Text(int start, int end) = 0;
    // The character's box on the screen; false when the object tells none.
    virtual bool CharacterExtents(int offset, TRect& rect) = 0;
};

// How much a paragraph put back may cost: each paragraph above is one call into
// the text's program. Bottom: a caret below it is no caret (the window's bottom).
struct TCaretLineLimits {
    int ParagraphsAbove = 200;
    int Bottom = INT_MAX;
};

// The caret as a one pixel wide rectangle as high as its line; false when the
// object does not tell enough to place it within the limits.
bool CaretLineRect(TAccessibleText& text, TRect& rect, const TCaretLineLimits& limits = {});

} // namespace vdk
