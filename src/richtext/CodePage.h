// Byte-to-text decoding for the Windows code pages that RTF documents name
// (\ansicpg, \fcharset). Windows-1252 goes through core's own table, every
// other page through Qt's converters; a page nobody knows falls back to 1252.
#pragma once

#include <QByteArray>
#include <QString>

namespace vdk::rtf {

// The code page a font's \fcharset stands for; 0 for "the document's page".
int CharsetCodePage(int charset);

class TCodePageDecoder {
public:
    TCodePageDecoder();
    ~TCodePageDecoder();
    TCodePageDecoder(const TCodePageDecoder&) = delete;
    TCodePageDecoder& operator=(const TCodePageDecoder&) = delete;

    // Appends the text of the bytes in the code page to out.
    void Decode(int codePage, const char* bytes, qsizetype size, QString& out);

private:
    struct TImpl;
    TImpl* fImpl;
};

} // namespace vdk::rtf
