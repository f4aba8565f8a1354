#pragma once

#include "data/CustomVdkFolder.h"

class QIODevice;

// The ordinary folder (data type 3).
class TVdkFolder : public TCustomVdkFolder {
public:
    TVdkFolder(TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData, const QString& nDesc,
               const QString& nOwner);
    // The "folder" element with the folder's elements and its children.
    QString GenXMLNode(bool IncludePermissions) override;
    void SaveToStream(QIODevice& stream, bool CheckPermissions) override;

protected:
    // Folders of other file formats, under their own type code.
    TVdkFolder(TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
               const QString& nDesc, const QString& nOwner);
};
