// Our RTF writer: a QTextDocument as RTF that rich-edit controls and word
// processors read. The output is 7-bit: characters of Windows-1252 go out as
// \'hh, all others as \uN with a "?" for readers that do not know them.
#pragma once

#include <QByteArray>

class QTextDocument;

namespace vdk::rtf {

QByteArray WriteRtf(const QTextDocument& doc);

} // namespace vdk::rtf
