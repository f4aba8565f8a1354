#include "core/Checksum.h"

#include "core/TextHelpers.h"

#include <QByteArray>
#include <QFile>

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>

namespace vdk {

namespace {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VDK_CRC32_FOLDING 1

// One 128-bit lane folded forward over 128 bits by the constant pair K, and
// the next data added.
__attribute__((target("pclmul,sse4.1"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
    const __m128i low = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i high = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// The register over whole 64-byte blocks with carry-less multiplication
// (folding four 128-bit lanes, then a Barrett reduction): a phrase file's
// document is megabytes, and the byte-wise table of zlib takes several
// instructions a byte. Length: a multiple of 16, at least 64. The constants
// are the reflected forms of x^(k) mod P for the ZIP polynomial.
__attribute__((target("pclmul,sse4.1"))) quint32 FoldCRC32(const uchar* p, qsizetype length, quint32 crc)
{
    alignas(16) static const quint64 k1k2[] = {0x0154442bd4, 0x01c6e41596};
    alignas(16) static const quint64 k3k4[] = {0x01751997d0, 0x00ccaa009e};
    alignas(16) static const quint64 k5k0[] = {0x0163cd6124, 0x0000000000};
    alignas(16) static const quint64 poly[] = {0x01db710641, 0x01f7011641};
    const auto load = [](const uchar* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };

    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = load(p + 16);
    __m128i x3 = load(p + 32);
    __m128i x4 = load(p + 48);
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(k1k2));
    p += 64;
    length -= 64;
    while (length >= 64) {
        x1 = Fold(x1, k, load(p));
        x2 = Fold(x2, k, load(p + 16));
        x3 = Fold(x3, k, load(p + 32));
        x4 = Fold(x4, k, load(p + 48));
        p += 64;
        length -= 64;
    }
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(k3k4));
    x1 = Fold(x1, k, x2);
    x1 = Fold(x1, k, x3);
    x1 = Fold(x1, k, x4);
    while (length >= 16) {
        x1 = Fold(x1, k, load(p));
        p += 16;
        length -= 16;
    }
    // 128 bits to 64, then to 32 by Barrett reduction.
    const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x2 = _mm_clmulepi64_si128(x1, k, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(k5k0));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k, 0x00), x2);
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(poly));
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k, 0x10);
    x2 = _mm_clmulepi64_si128(_mm_and_si128(x2, mask32), k, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return quint32(_mm_extract_epi32(x1, 1));
}

bool CanFold()
{
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}
#endif

// zlib's table: its register is inverted before and after.
quint32 TableCRC32(const uchar* bytes, qsizetype length, quint32 crc)
{
    quint32 value = ~crc;
    while (length > 0) {
        const uInt chunk = uInt(std::min<qsizetype>(length, 1 << 30));
        value = quint32(crc32(value, bytes, chunk));
        bytes += chunk;
        length -= chunk;
    }
    return ~value;
}

} // namespace

void UpdateCRC32(const void* data, qsizetype length, quint32& crc)
{
    const auto* bytes = static_cast<const uchar*>(data);
#ifdef VDK_CRC32_FOLDING
    if (length >= 64 && CanFold()) {
        const qsizetype whole = length & ~qsizetype(15);
        crc = FoldCRC32(bytes, whole, crc);
        bytes += whole;
        length -= whole;
    }
#endif
    crc = TableCRC32(bytes, length, crc);
}

quint32 CRC32(const void* data, qsizetype length)
{
    quint32 crc = 0xFFFFFFFFu;
    UpdateCRC32(data, length, crc);
    return ~crc;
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
