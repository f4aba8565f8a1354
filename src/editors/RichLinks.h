// Links in the rich-text editors: the look a link takes in the editor, and
// the RTF a document with links is stored as, each link written with its
// target and a hint that invites the reader to follow it.
#pragma once

#include <QString>
#include <QTextCharFormat>

class QTextDocument;

namespace vdkrichlink {

// The hint every written link carries.
inline constexpr QStringView LinkTitle = u"Click here!";

// The look the insert-link command gives a link to target.
QTextCharFormat LinkFormat(const QString& target);
// Every link of the document keeps its target and takes the look of an inserted one.
void StyleLinks(QTextDocument& doc);
// The document as stored RTF, each link with its target and the hint.
QString LinkedRTF(const QTextDocument& doc);

} // namespace vdkrichlink
