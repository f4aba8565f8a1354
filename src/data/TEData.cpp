/*
 * Builds TextExpander snippets and groups on top of the ordinary phrase and folder nodes. Both
 * kinds make a UUID only when one is asked for while none is set, and drop it on a change of file,
 * so the next request makes a new one. A snippet also keeps its formatting as read beside a
 * snapshot of its texts, and hands it back only while both still match.
 */
#include "data/TEData.h"

#include "data/DataFactory.h"
#include "data/TEGroup.h"

#include <QUuid>

namespace {

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace

TTEData::TTEData(TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData, const QString& nDesc,
                 const QString& nOwner)
    : TVdkPhrase(vdkdt::TEData, pMain, pFile, pData, nDesc, nOwner)
{
}

QString TTEData::GetUUID() const
{
    if (fUUID.isEmpty())
        fUUID = newUuid();
    return fUUID;
}

void TTEData::SetUUID(const QString& value)
{
    fUUID = value;
}

void TTEData::ReassignFile(TCustomVdkData* AFile)
{
    TVdkPhrase::ReassignFile(AFile);
    fUUID.clear();
}

void TTEData::SetAutoCase(bool value)
{
    if (value == fAutoCase)
        return;
    fAutoCase = value;
    DoModified();
}

void TTEData::SetSnippetType(int value)
{
    if (value == fSnippetType)
        return;
    fSnippetType = value;
    // Type 0 resets the icon index to -1 and type 1 sets 67; other types leave the icon as it was.
    if (value == 0 || value == 1)
        SetIconIndex(value == 0 ? -1 : 67);
    DoModified();
}

void TTEData::KeepFormatting(const QString& xml)
{
    fFormattingXML = xml;
    // The snapshot is taken from the node's current texts, so these must be set before this call;
    // changed later, they would differ from it and the formatting would be withheld.
    fFormattingPlain = GetPlainText(false);
    fFormattingRich = RichText();
}

QString TTEData::FormattingAsRead()
{
    if (fFormattingXML.isEmpty() || GetPlainText(false) != fFormattingPlain || RichText() != fFormattingRich)
        return QString();
    return fFormattingXML;
}

void TTEData::Assign(TCustomVdkData* data)
{
    TVdkPhrase::Assign(data);
    if (auto* other = dynamic_cast<TTEData*>(data)) {
        // The snapshots go along with the formatting, since the copy compares its own texts with
        // them. The UUID is not copied here.
        fExtraXML = other->fExtraXML;
        fAutoCase = other->fAutoCase;
        fFormattingXML = other->fFormattingXML;
        fFormattingPlain = other->fFormattingPlain;
        fFormattingRich = other->fFormattingRich;
    }
    DoModified();
}

TTEGroup::TTEGroup(TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData, const QString& nDesc,
                   const QString& nOwner)
    : TVdkFolder(vdkdt::TEGroup, pMain, pFile, pData, nDesc, nOwner)
{
}

QString TTEGroup::GetUUID() const
{
    if (fUUID.isEmpty())
        fUUID = newUuid();
    return fUUID;
}

void TTEGroup::SetUUID(const QString& value)
{
    fUUID = value;
}

void TTEGroup::ReassignFile(TCustomVdkData* AFile)
{
    TVdkFolder::ReassignFile(AFile);
    fUUID.clear();
}

void TTEGroup::Assign(TCustomVdkData* data)
{
    TVdkFolder::Assign(data);
    if (auto* other = dynamic_cast<TTEGroup*>(data))
        fExtraXML = other->fExtraXML;
    DoModified();
}

namespace vdkdata {

void RegisterTextExpanderClasses()
{
    RegisterDataClass(vdkdt::TEData, [](TCustomVdkData* m, TCustomVdkData* f, TCustomVdkFolder* p, const QString& d,
                                        const QString& o) -> TCustomVdkData* { return new TTEData(m, f, p, d, o); });
    RegisterDataClass(vdkdt::TEGroup, [](TCustomVdkData* m, TCustomVdkData* f, TCustomVdkFolder* p, const QString& d,
                                         const QString& o) -> TCustomVdkData* { return new TTEGroup(m, f, p, d, o); });
}

} // namespace vdkdata
