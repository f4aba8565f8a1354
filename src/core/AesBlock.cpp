/*
 * Expands an AES key once, in the constructor, and then encrypts single 16-byte blocks with the
 * result. On x86-64 with the AES instructions present, ExpandKey and EncryptNative do the work;
 * otherwise OpenSSL does both steps. Each path fills only its own part of the schedule, so Encrypt
 * follows the Native flag set at construction. Ok() must be true before Encrypt is called.
 */
#include "core/AesBlock.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>
#include <openssl/crypto.h>

#include <QtEndian>

#include <bit>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VDK_AES_NI 1
#endif

struct TAesBlock::TSchedule {
#ifdef VDK_AES_NI
    __m128i Round[15];
    int Rounds = 0;
    bool Native = false;
#endif
    AES_KEY Table;
};

namespace {

#ifdef VDK_AES_NI
bool HasAesInstructions()
{
    static const bool has = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse2");
    return has;
}

// The S-box applied to each byte of a word: the key-assist instruction
// substitutes its second word into its first.
__attribute__((target("aes"))) quint32 SubWord(quint32 w)
{
    return quint32(_mm_cvtsi128_si32(_mm_aeskeygenassist_si128(_mm_set_epi32(0, 0, int(w), 0), 0)));
}

// The round keys of FIPS-197 for any of the three key sizes; words are
// little-endian, so byte order in memory is the standard one.
__attribute__((target("aes"))) void ExpandKey(const unsigned char* key, int keyBytes, TAesBlock::TSchedule& s)
{
    // A 16-byte key gives nk 4, 10 rounds and 44 words; a 32-byte key gives 8, 14 and 60, which
    // fills w and all of Round.
    const int nk = keyBytes / 4;
    const int rounds = nk + 6;
    const int total = 4 * (rounds + 1);
    quint32 w[60];
    for (int i = 0; i < nk; ++i)
        w[i] = qFromLittleEndian<quint32>(key + 4 * i);
    quint32 rcon = 1;
    for (int i = nk; i < total; ++i) {
        quint32 t = w[i - 1];
        if (i % nk == 0) {
            // FIPS-197 rotates left, but in little-endian words the same byte movement is a
            // rotation right, and rcon belongs in the low byte.
            t = std::rotr(SubWord(t), 8) ^ rcon;
            // Doubling in AES's finite field: after 0x80 comes 0x100 ^ 0x11B = 0x1B.
            rcon = (rcon << 1) ^ ((rcon & 0x80) ? 0x11B : 0);
        } else if (nk > 6 && i % nk == 4) {
            t = SubWord(t);
        }
        w[i] = w[i - nk] ^ t;
    }
    for (int r = 0; r <= rounds; ++r)
        s.Round[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 4 * r));
    s.Rounds = rounds;
    OPENSSL_cleanse(w, sizeof w);
}

__attribute__((target("aes"))) void EncryptNative(const TAesBlock::TSchedule& s, const unsigned char* in,
                                                  unsigned char* out)
{
    // The input is loaded whole before anything is stored, so in and out may be the same buffer.
    __m128i x = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), s.Round[0]);
    for (int r = 1; r < s.Rounds; ++r)
        x = _mm_aesenc_si128(x, s.Round[r]);
    x = _mm_aesenclast_si128(x, s.Round[s.Rounds]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
}
#endif

} // namespace

TAesBlock::TAesBlock(const unsigned char* key, int keyBytes)
    : fSchedule(std::make_unique<TSchedule>())
{
    if (keyBytes != 16 && keyBytes != 24 && keyBytes != 32)
        return;
#ifdef VDK_AES_NI
    if (HasAesInstructions()) {
        ExpandKey(key, keyBytes, *fSchedule);
        fSchedule->Native = true;
        fOk = true;
        return;
    }
#endif
    fOk = AES_set_encrypt_key(key, keyBytes * 8, &fSchedule->Table) == 0;
}

TAesBlock::~TAesBlock()
{
    // Wiped here because fSchedule frees the memory only after this body has run.
    OPENSSL_cleanse(fSchedule.get(), sizeof(TSchedule));
}

void TAesBlock::Encrypt(const unsigned char in[16], unsigned char out[16]) const
{
#ifdef VDK_AES_NI
    if (fSchedule->Native) {
        EncryptNative(*fSchedule, in, out);
        return;
    }
#endif
    AES_encrypt(in, out, &fSchedule->Table);
}
