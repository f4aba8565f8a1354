/*
 * Brings phrase files into the library's tree. RegisterFileClasses ties two data type codes to
 * functions that build the matching file, so a folder can create one from its code alone; a
 * TVdkFile then writes its own entry for the root's list.
 */
#include "storage/VdkFile.h"

#include "core/PhraseXMLWriter.h"
#include "data/DataFactory.h"
#include "storage/ExtendedFile.h"
#include "storage/PhraseFileFormat.h"

#include <QIODevice>

namespace {
const QString CRLF = QStringLiteral("\r\n");
} // namespace

TVdkFile::TVdkFile(TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData, const QString& nDesc,
                   const QString& nOwner)
    : TCustomVdkFile(vdkdt::File, pMain, pFile, pData, nDesc, nOwner)
{
}

QString TVdkFile::GenListElement(bool IncludePermissions)
{
    // The content is read before the base class builds the element, so the entry describes a
    // loaded file.
    RootFolder()->ReadContent();
    return QStringLiteral("<file>") + CRLF + TCustomVdkFile::GenListElement(IncludePermissions)
         + WriteXMLTag(QStringLiteral("file"), QString(), false, true);
}

namespace vdkstorage {

void RegisterFileClasses()
{
    // Tree code works with nodes, so the creator hands back the new file's root folder and not the
    // file object itself.
    vdkdata::RegisterDataClass(vdkdt::File, [](TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
                                               const QString& nDesc, const QString& nOwner) -> TCustomVdkData* {
        return (new TVdkFile(pMain, pFile, pData, nDesc, nOwner))->RootFolder();
    });
    vdkdata::RegisterDataClass(vdkdt::ExtendedFile,
                               [](TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
                                  const QString& nDesc, const QString& nOwner) -> TCustomVdkData* {
                                   return (new TExtendedFile(pMain, pFile, pData, nDesc, nOwner))->RootFolder();
                               });
}

} // namespace vdkstorage
