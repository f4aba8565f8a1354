// Text that comes from other programs' files: its bytes decoded without a
// declared encoding, and its content made safe to store as phrase text.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vdk {

// By the byte-order mark (UTF-8, UTF-16 LE or BE); without one UTF-8 when the
// bytes are valid UTF-8, else Windows-1252, which every byte string decodes in.
QString DecodeForeignText(const QByteArray& bytes);
// The decoded text split at CR LF, CR or LF; a final line break ends the last
// line rather than starting an empty one.
QStringList SplitForeignLines(const QString& text);

// Puts the expansion's literal escape (three backslashes) before every "{#"
// and "}", so that text from elsewhere is inserted as written and never runs
// as a macro. Applied to whole texts and to values placed inside generated
// macros alike.
QString EscapeMacroSyntax(const QString& text);
// Only the "{#" that would start a macro: for foreign texts whose own command
// syntax (in braces) is converted afterwards; a "}" alone starts nothing.
QString EscapeMacroStarts(const QString& text);

} // namespace vdk
