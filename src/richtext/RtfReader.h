// Our RTF reader: turns an RTF document into a QTextDocument. It knows the
// parts rich-edit controls and word processors write for ordinary text
// (fonts, colours, character and paragraph formatting, Unicode and code-page
// characters, hyperlink fields, PNG and JPEG pictures, simple lists); other
// destinations are skipped. Damaged input gives what could be read, never a
// crash or a hang: nesting and sizes are bounded.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTextFormat>

class QTextDocument;

namespace vdk::rtf {

// Image formats of pictures the reader cannot draw (metafiles, device
// bitmaps) or that should go out again as they came carry the original
// picture bytes and their kind ("png", "jpeg", "emf", "wmf", "dib", "bmp").
constexpr int PictDataProperty = QTextFormat::UserProperty + 0x5201;
constexpr int PictKindProperty = QTextFormat::UserProperty + 0x5202;

// Groups nested deeper than this are read as text of the deepest group.
constexpr int MaxGroupDepth = 200;

struct TRtfReadResult {
    // False: the text is not RTF at all (the document is left empty).
    bool Ok = false;
    QString Error;
    // The input was damaged (unbalanced groups, nesting too deep): the
    // document holds what could be read.
    bool Damaged = false;
};

// Whether the bytes start like an RTF document ("{\rtf", blanks before allowed).
bool LooksLikeRtf(const QByteArray& bytes);

// Replaces the document's content with the RTF's.
TRtfReadResult ReadRtf(const QByteArray& rtf, QTextDocument& doc);

} // namespace vdk::rtf
