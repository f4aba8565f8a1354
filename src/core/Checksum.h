// Checksums: the standard reflected CRC-32 of ZIP.
#pragma once

#include <QString>

namespace vdk {

// Advances the CRC register over the bytes, without the start and end inversion.
void UpdateCRC32(const void* data, qsizetype length, quint32& crc);
// The CRC-32 of the bytes, as ZIP stores it.
quint32 CRC32(const void* data, qsizetype length);
// The CRC-32 of the text's UTF-16LE bytes; 0 for an empty text.
quint32 CRC32OfText(const QString& text);
// The CRC-32 of the whole file; 0 when it is missing, unreadable or empty.
quint32 CRC32OfFile(const QString& fileName);

} // namespace vdk
