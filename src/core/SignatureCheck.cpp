/*
 * Checks a detached signature by streaming a device through OpenSSL's digest-verify calls, 64 KiB
 * at a time, so the data is never held in memory whole. The key is parsed first, then the context
 * is set up, fed and finished, in that order. Each failure leaves through fail, which fills the
 * optional error text, while the unique_ptr owners free the OpenSSL objects on every path.
 */
#include "core/SignatureCheck.h"

#include <QIODevice>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace vdk {

namespace {

struct TBioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct TKeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct TMdFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

bool fail(QString* error, const char* why)
{
    if (error)
        *error = QString::fromLatin1(why);
    return false;
}

} // namespace

bool VerifyDetachedSignature(QIODevice& data, const QByteArray& signature, const QByteArray& publicKeyPem,
                             QString* error)
{
    if (signature.isEmpty())
        return fail(error, "no signature");
    // The BIO reads the PEM bytes in place without copying them, so publicKeyPem must outlive it.
    std::unique_ptr<BIO, TBioFree> bio(BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size())));
    std::unique_ptr<EVP_PKEY, TKeyFree> key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key)
        return fail(error, "the public key cannot be read");
    std::unique_ptr<EVP_MD_CTX, TMdFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return fail(error, "the public key cannot verify SHA-256 signatures");
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = data.read(buffer, sizeof buffer);
        if (n < 0)
            return fail(error, "the file cannot be read");
        if (n == 0)
            break;
        if (EVP_DigestVerifyUpdate(ctx.get(), buffer, size_t(n)) != 1)
            return fail(error, "the file cannot be hashed");
    }
    // OpenSSL answers 0 for a mismatch and may answer a negative value for other errors, so only
    // exactly 1 counts as a match.
    if (EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                              size_t(signature.size()))
        != 1)
        return fail(error, "the signature does not match");
    return true;
}

} // namespace vdk
