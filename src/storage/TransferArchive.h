// Points a phrase file's side files (pictures of HTML phrases) at a transfer
// archive for a scope: what is copied or exported with them reads and writes
// its side files there, and the file's own archive is back afterwards.
#pragma once

#include "storage/CustomVdkFile.h"

class TTransferArchive {
public:
    TTransferArchive(TCustomVdkFile* file, TArchive* zip) : fFile(file), fOld(file ? file->ZipArch() : nullptr)
    {
        if (fFile)
            fFile->SetTransferArchive(zip);
    }
    ~TTransferArchive()
    {
        if (fFile)
            fFile->SetTransferArchive(fOld);
    }
    TTransferArchive(const TTransferArchive&) = delete;
    TTransferArchive& operator=(const TTransferArchive&) = delete;

private:
    TCustomVdkFile* fFile;
    TArchive* fOld;
};
