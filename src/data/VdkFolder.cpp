/*
 * Writes a folder as a "folder" element, either as one string or piece by piece to a device as
 * UTF-16LE; the base class's elements come first, then the children, then the end tag.
 */
#include "data/VdkFolder.h"

#include "core/PhraseXMLWriter.h"
#include "core/TextHelpers.h"

#include <QIODevice>

TVdkFolder::TVdkFolder(TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData, const QString& nDesc,
                       const QString& nOwner)
    : TCustomVdkFolder(vdkdt::Folder, pMain, pFile, pData, nDesc, nOwner)
{
}

TVdkFolder::TVdkFolder(TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
                       const QString& nDesc, const QString& nOwner)
    : TCustomVdkFolder(dataType, pMain, pFile, pData, nDesc, nOwner)
{
}

QString TVdkFolder::GenXMLNode(bool IncludePermissions)
{
    ReadContent();
    // The first option element follows the start tag on the same line.
    QString s = QStringLiteral("<folder>");
    s += TCustomVdkFolder::GenXMLNode(IncludePermissions);
    s += ChildrenToXML();
    s += WriteXMLTag(QStringLiteral("folder"), QString(), false, true);
    return s;
}

void TVdkFolder::SaveToStream(QIODevice& stream, bool CheckPermissions)
{
    // Tested before the first write, so a refusal leaves out the folder and everything below it
    // without a stray start tag.
    if (CheckPermissions && !CheckCanChange(false, true))
        return;
    // The head asks for the permissions whatever CheckPermissions says; that flag only governs the
    // test above and is passed on to the children.
    const QString head = QStringLiteral("<folder>") + TCustomVdkFolder::GenXMLNode(true);
    stream.write(vdk::TextToUtf16LE(head));
    ChildrenToStream(stream, CheckPermissions);
    stream.write(vdk::TextToUtf16LE(WriteXMLTag(QStringLiteral("folder"), QString(), false, true)));
}
