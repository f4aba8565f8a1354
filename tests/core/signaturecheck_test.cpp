#include "core/SignatureCheck.h"

#include <QBuffer>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

namespace {

struct TKeyPair {
    EVP_PKEY* Key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    ~TKeyPair() { EVP_PKEY_free(Key); }

    QByteArray PublicPem() const
    {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, Key);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        QByteArray pem(data, int(size));
        BIO_free(bio);
        return pem;
    }

    QByteArray Sign(const QByteArray& data) const
    {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        size_t size = 0;
        EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, Key);
        const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
        EVP_DigestSign(ctx, nullptr, &size, bytes, size_t(data.size()));
        QByteArray sig(qsizetype(size), '\0');
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &size, bytes, size_t(data.size()));
        sig.resize(qsizetype(size));
        EVP_MD_CTX_free(ctx);
        return sig;
    }
};

bool verify(QByteArray data, const QByteArray& sig, const QByteArray& pem)
{
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return vdk::VerifyDetachedSignature(buffer, sig, pem);
}

} // namespace

TEST(SignatureCheck, OnlyTheMakersSignatureOverTheseBytesPasses)
{
    const TKeyPair maker, other;
    // Larger than one read block, so the hash runs over several pieces.
    QByteArray setup(200 * 1024, 'x');
    setup[150 * 1024] = 'y';
    const QByteArray good = maker.Sign(setup);
    QByteArray tampered = setup;
    tampered[100] = 'z';

    struct Row {
        const char* why;
        QByteArray data, signature, key;
        bool trusted;
    };
    const Row rows[] = {
        {"maker's signature", setup, good, maker.PublicPem(), true},
        {"changed byte", tampered, good, maker.PublicPem(), false},
        {"signed by someone else", setup, other.Sign(setup), maker.PublicPem(), false},
        {"no signature", setup, QByteArray(), maker.PublicPem(), false},
        {"garbage signature", setup, QByteArray(72, '\x30'), maker.PublicPem(), false},
        {"no key", setup, good, QByteArray(), false},
        {"broken key", setup, good, "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(verify(row.data, row.signature, row.key), row.trusted) << row.why;
}
