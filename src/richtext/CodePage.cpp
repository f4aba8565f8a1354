/*
 * Maps RTF charset numbers to code pages and decodes bytes of a page into UTF-16. Decode has three
 * routes: pure ASCII is copied, page 1252, a page of 0 or less and a page without a converter go
 * byte by byte through AnsiByteToChar, and the rest goes to a Qt converter that TImpl keeps by
 * page number.
 */
#include "richtext/CodePage.h"

#include "core/Ansi.h"

#include <QStringDecoder>

#include <map>
#include <memory>

namespace vdk::rtf {

// Charsets not listed, 0 and 1 among them, end in the default.
int CharsetCodePage(int charset)
{
    switch (charset) {
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    default: return 0;
    }
}

struct TCodePageDecoder::TImpl {
    // Null entry: the page is unknown and 1252 stands in.
    std::map<int, std::unique_ptr<QStringDecoder>> decoders;

    // Tries three spellings, for 932 windows-932, cp932 and ibm-932, and stores the outcome even
    // when it is null, so an unknown page costs the search just once.
    QStringDecoder* find(int codePage)
    {
        auto it = decoders.find(codePage);
        if (it != decoders.end())
            return it->second.get();
        std::unique_ptr<QStringDecoder> decoder;
        for (const QByteArray& name : {QByteArray("windows-") + QByteArray::number(codePage),
                                       QByteArray("cp") + QByteArray::number(codePage),
                                       QByteArray("ibm-") + QByteArray::number(codePage)}) {
            decoder = std::make_unique<QStringDecoder>(name.constData());
            if (decoder->isValid())
                break;
            decoder.reset();
        }
        return decoders.emplace(codePage, std::move(decoder)).first->second.get();
    }
};

TCodePageDecoder::TCodePageDecoder() : fImpl(new TImpl) {}
// TImpl is complete only in this file, so the delete has to stand here.
TCodePageDecoder::~TCodePageDecoder() { delete fImpl; }

void TCodePageDecoder::Decode(int codePage, const char* bytes, qsizetype size, QString& out)
{
    // Plain ASCII reads the same in every page the documents use.
    qsizetype i = 0;
    while (i < size && static_cast<unsigned char>(bytes[i]) < 0x80)
        ++i;
    if (i == size) {
        out.append(QLatin1StringView(bytes, size));
        return;
    }
    QStringDecoder* decoder = (codePage == 1252 || codePage <= 0) ? nullptr : fImpl->find(codePage);
    if (!decoder) {
        const qsizetype start = out.size();
        out.resize(start + size);
        QChar* dst = out.data() + start;
        for (qsizetype k = 0; k < size; ++k)
            dst[k] = AnsiByteToChar(static_cast<unsigned char>(bytes[k]));
        return;
    }
    out.append(QString((*decoder)(QByteArrayView(bytes, size))));
}

} // namespace vdk::rtf
