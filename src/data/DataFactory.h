// Creation of nodes by data type code. Each node kind registers its creator
// once; folders, loaders and imports create children through it. The start-up
// read-ahead builds a library's nodes on its worker while the main thread
// registers the same creators again: a table of plain function pointers makes
// that harmless.
#pragma once

#include "data/DataTypes.h"

#include <QString>

class TCustomVdkData;
class TCustomVdkFolder;

using TDataCreator = TCustomVdkData* (*)(TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
                                         const QString& nDesc, const QString& nOwner);

namespace vdkdata {

// Replaces the creator of a code (nullptr removes it).
void RegisterDataClass(TVdkDataType code, TDataCreator creator);
// A new node of the code; nil for a code without creator; code 1 (the
// library root) raises EVdkDataError with interface text 900.
TCustomVdkData* CreateData(TVdkDataType code, TCustomVdkData* pMain, TCustomVdkData* pFile,
                           TCustomVdkFolder* pData, const QString& nDesc, const QString& nOwner);
// The code of a node element of a phrase document ("folder" 3, "phrase" 4,
// "variable" 5, "separator" 6, "file" 2), 0 for other names.
TVdkDataType DataTypeOfElement(const QString& name);

} // namespace vdkdata
