// The reversible scrambler for passwords and tokens kept in settings, phrase
// files and database rows. It hides a value from a casual look and nothing more:
// the keys are fixed in the program (see BuiltInKeys.h), so it is no encryption.
#pragma once

#include <QByteArray>
#include <QString>

namespace vdk {

// The current stored form: Base64 (CR LF after 76 characters) of the UTF-8 bytes,
// each character xor a key character, padded to the key's length, then the
// Base64 length in decimal and one character whose code is the number of digits.
// Empty when Text or Key is empty.
QString ScrambleStr(const QString& text, const QString& key);
// The inverse. Empty when Text or Key is empty; a wrong key gives a wrong value.
// Raises EVdkError when the length digits are not a number or claim more
// characters than the text holds.
QString UnscrambleStr(const QString& text, const QString& key);

// Readers of older stored forms, whose bytes are Windows-1252 text.
// The byte form: the current layout without the Base64 and UTF-8 steps; raises as UnscrambleStr.
QString UnscrambleAnsi(const QString& text, const QString& key);
// The byte form, Base64-encoded as a whole.
QString UnscrambleBase64Ansi(const QString& text, const QString& key);
// The key-stream form (see XorWithKey) over Base64 text; empty for an empty text or key.
QString UnscrambleXorBase64(const QString& text, const QString& key);

// Byte i of Buffer xor key byte (Start + i + 1) mod the key's length; nothing for an empty key.
void XorWithKey(char* buffer, qsizetype length, qsizetype start, const QByteArray& key);

} // namespace vdk
