#include "storage/LibraryRootFile.h"

TLibraryRootFile::TLibraryRootFile(TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkData* pFile,
                                   TCustomVdkFolder* pData, const QString& nDesc, const QString& nOwner)
    : TPhraseFileRoot(*this, false, dataType, pMain, pData, nDesc, nOwner), TCustomVdkFile(this, pFile)
{
}

void TLibraryRootFile::SaveToStream(QIODevice& stream, bool CheckPermissions)
{
    TCustomVdkFolder::SaveToStream(stream, CheckPermissions);
}
