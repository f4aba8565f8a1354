#pragma once

#include "storage/CustomVdkFile.h"

// The ordinary phrase file listed in the library root (data type 2).
class TVdkFile : public TCustomVdkFile {
public:
    TVdkFile(TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData, const QString& nDesc,
             const QString& nOwner);
    // The "file" element of the root's list.
    QString GenListElement(bool IncludePermissions) override;
};

namespace vdkstorage {
// Lets folders create phrase files (data types 2 and 7) by code.
void RegisterFileClasses();
} // namespace vdkstorage
