// Block encryption for WinZip AES: the standard's known answers for each key
// size, and agreement with OpenSSL's table implementation on varied input.
#include "core/AesBlock.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>

#include <QByteArray>
#include <gtest/gtest.h>

TEST(AesBlock, EncryptsAsTheStandardSays)
{
    const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // One 32-byte key serves all sizes: the shorter cases use its first 16 or 24 bytes.
    const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    struct TCase {
        int KeyBytes;
        const char* Cipher;
    } const cases[] = {
        {16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {32, "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const TCase& c : cases) {
        const TAesBlock aes(reinterpret_cast<const unsigned char*>(key.constData()), c.KeyBytes);
        // Encrypting needs an accepted key, so a refused one ends the test before Encrypt is
        // called.
        ASSERT_TRUE(aes.Ok()) << c.KeyBytes;
        unsigned char out[16];
        aes.Encrypt(reinterpret_cast<const unsigned char*>(plain.constData()), out);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), 16).toHex(), QByteArray(c.Cipher)) << c.KeyBytes;
    }
    // A length of 20 bytes is not an AES key size; the constructor reports this through Ok().
    EXPECT_FALSE(TAesBlock(reinterpret_cast<const unsigned char*>(key.constData()), 20).Ok());
}

TEST(AesBlock, AgreesWithOpenSsl)
{
    // A fixed seed makes each run use the same keys and blocks, so a failing round can be
    // repeated.
    quint32 seed = 7;
    const auto next = [&] {
        // Unsigned arithmetic wraps at 32 bits by definition. The top byte is taken because the
        // low bits of such a generator repeat after few steps.
        seed = seed * 1103515245u + 12345u;
        return static_cast<unsigned char>(seed >> 24);
    };
    for (int keyBytes : {16, 24, 32}) {
        for (int round = 0; round < 50; ++round) {
            unsigned char key[32], block[16], ours[16], theirs[16];
            for (unsigned char& b : key)
                b = next();
            for (unsigned char& b : block)
                b = next();
            AES_KEY reference;
            // OpenSSL counts the key in bits, so 16 bytes are passed as 128. Bytes beyond the
            // chosen size are filled but not used.
            ASSERT_EQ(AES_set_encrypt_key(key, keyBytes * 8, &reference), 0);
            AES_encrypt(block, theirs, &reference);
            TAesBlock(key, keyBytes).Encrypt(block, ours);
            ASSERT_EQ(QByteArray(reinterpret_cast<const char*>(ours), 16), QByteArray(reinterpret_cast<const char*>(theirs), 16))
                << keyBytes << " bytes, round " << round;
        }
    }
}
