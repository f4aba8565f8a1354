// The library root's node and its phrase file in one object: the top of the
// library's tree is still its own file. The library root builds on it.
#pragma once

#include "storage/CustomVdkFile.h"

class TLibraryRootFile : public TPhraseFileRoot, public TCustomVdkFile {
public:
    TLibraryRootFile(TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
                     const QString& nDesc, const QString& nOwner);

    // Both halves answer these; the file knows.
    using TCustomVdkFile::FileVersion;
    using TCustomVdkFile::IsTE;
    // The library root's list is written by the root itself, not as a file's element in it.
    void SaveToStream(QIODevice& stream, bool CheckPermissions) override;
};
