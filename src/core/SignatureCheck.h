// Detached signatures: a file is trusted when its signature, made with the
// private key that belongs to a public key we hold, covers the SHA-256 of its
// bytes (what "openssl dgst -sha256 -sign key -out file.sig file" writes).
#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

namespace vdk {

// Reads the open device to its end and checks the signature against the
// PEM public key (RSA or EC). False with the reason in error when the key
// cannot be read, the device fails, or the signature does not match.
bool VerifyDetachedSignature(QIODevice& data, const QByteArray& signature, const QByteArray& publicKeyPem,
                             QString* error = nullptr);

} // namespace vdk
