#include "core/Checksum.h"

#include "core/TextHelpers.h"

#include <QByteArray>
#include <QFile>

#include <zlib.h>

#include <algorithm>

namespace vdk {

void UpdateCRC32(const void* data, qsizetype length, quint32& crc)
{
    // zlib inverts the register before and after; the register itself is wanted here.
    const auto* bytes = static_cast<const Bytef*>(data);
    quint32 value = ~crc;
    while (length > 0) {
        const uInt chunk = uInt(std::min<qsizetype>(length, 1 << 30));
        value = quint32(crc32(value, bytes, chunk));
        bytes += chunk;
        length -= chunk;
    }
    crc = ~value;
}

quint32 CRC32OfText(const QString& text)
{
    // The table must be the standard one: its own CRC-32 is 6FCF9E13.
    static const quint32 tableCrc = [] {
        const z_crc_t* table = get_crc_table();
        QByteArray bytes;
        for (int i = 0; i < 256; ++i)
            for (int b = 0; b < 4; ++b)
                bytes.append(char((quint32(table[i]) >> (8 * b)) & 0xFF));
        return quint32(crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
    }();
    if (tableCrc != 0x6FCF9E13u) {
        qWarning("CRC32 Table CRC32 is %08X, expecting $6FCF9E13", tableCrc);
        return 0;
    }
    if (text.isEmpty())
        return 0;
    const QByteArray bytes = TextToUtf16LE(text);
    quint32 crc = 0xFFFFFFFFu;
    UpdateCRC32(bytes.constData(), bytes.size(), crc);
    return ~crc;
}

quint32 CRC32OfFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    quint32 crc = 0xFFFFFFFFu;
    qint64 total = 0;
    char buffer[65536];
    qint64 n;
    while ((n = file.read(buffer, sizeof buffer)) > 0) {
        UpdateCRC32(buffer, n, crc);
        total += n;
    }
    return n < 0 || total == 0 ? 0 : ~crc;
}

} // namespace vdk
