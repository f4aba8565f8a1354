// AES encryption of single 16-byte blocks (the keystream of counter mode),
// with the processor's AES instructions where it has them: a phrase file's
// archive entry is hundreds of kilobytes, and the table implementation takes
// well over a thousand instructions a block.
#pragma once

#include <QtGlobal>

#include <memory>

class TAesBlock {
public:
    // Key of 16, 24 or 32 bytes; anything else leaves the encryptor not Ok().
    TAesBlock(const unsigned char* key, int keyBytes);
    ~TAesBlock();
    TAesBlock(const TAesBlock&) = delete;
    TAesBlock& operator=(const TAesBlock&) = delete;

    bool Ok() const { return fOk; }
    void Encrypt(const unsigned char in[16], unsigned char out[16]) const;

    struct TSchedule;

private:
    std::unique_ptr<TSchedule> fSchedule;
    bool fOk = false;
};
