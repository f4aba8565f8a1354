// The characters that end a sentence (the setting "SentenceDelimiters") and
// the word delimiters made of them, kept program-wide: the typed-text mirror,
// auto-learn and the bulk-learning splitter all read the same set, and a
// changed setting reaches all of them at once.
#pragma once

#include <QString>

namespace vdk {

// ".;!?" tab, CR and LF.
QString DefaultSentenceDelimiters();
QString AlSentenceDelimiters();
// A blank followed by the sentence delimiters.
QString AlWordDelimiters();
// Safe from any thread; readers of a long text take one copy first.
void SetSentenceDelimiters(const QString& chars);

} // namespace vdk
