// How the encoded element texts of a phrase document are decoded, chosen by
// the document's file version.
#pragma once

#include <QString>

namespace vdkdata {

// 0 entities, 1 Base64 then unscrambled, 2 unscrambled then Base64,
// 3 Base64 of UTF-8, 4 entities again.
int TextDecodeMode(int fileVersion);

// The description and other texts of the node base: every mode. Modes 1 and 2
// raise EVdkError when the stored text cannot be unscrambled.
QString DecodeNodeText(int mode, const QString& text);

// Trigger texts, permission texts: mode 3 Base64 of UTF-8, any other mode entities.
QString DecodeTriggerText(int mode, const QString& text);

} // namespace vdkdata
