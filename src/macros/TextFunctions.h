// Text helpers of the value commands: the 1-based copy rule, word-wise case
// mapping, and the first-match lookups over the project's regular-expression engine.
#pragma once

#include <QString>

class TRegEx;

namespace vdkmacro {

// Copies `count` characters from 1-based `start`: a start before the text counts as 1, a
// count past the end stops there, a count of 0 or less gives nothing.
QString CopyText(const QString& text, qint64 start, qint64 count);

// Maps every letter that starts the text or follows a non-letter to upper or lower case.
QString CaseWords(const QString& text, bool upper);

// The text of the first match of `reg` in `subject`; empty when nothing matches.
QString GetRegExMatchText(const TRegEx& reg, const QString& subject);
// The 1-based character position of the first match, 0 when there is none.
int GetRegExMatchPos(const TRegEx& reg, const QString& subject);

} // namespace vdkmacro
