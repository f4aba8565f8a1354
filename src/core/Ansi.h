// The Windows-1252 "ANSI" code page that legacy stored forms, clipboard formats
// and hashes use. Its five undefined bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand
// for the same code point, so every byte string decodes and encodes back unchanged.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <optional>

namespace vdk {

// The character one byte stands for.
QChar AnsiByteToChar(unsigned char byte);
// The byte that stands for a character; nothing when the code page lacks it.
std::optional<char> AnsiCharToByte(QChar c);

QString AnsiToText(const QByteArray& bytes);
// Characters the code page lacks become the replacement byte.
QByteArray TextToAnsi(const QString& text, char replacement = '?');
// Nothing when any character of the text is missing from the code page.
std::optional<QByteArray> TextToAnsiExact(const QString& text);

} // namespace vdk
