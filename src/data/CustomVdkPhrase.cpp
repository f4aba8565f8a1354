/*
 * Keeps a leaf's paste type, changed only through a checked setter, and wraps text in what its
 * enclosing folders add.
 */
#include "data/CustomVdkPhrase.h"

#include "data/CustomVdkFolder.h"

TCustomVdkPhrase::TCustomVdkPhrase(TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkData* pFile,
                                   TCustomVdkFolder* pData, const QString& nDesc, const QString& nOwner)
    : TVdkData(dataType, pMain, pFile, pData, nDesc, nOwner)
{
}

void TCustomVdkPhrase::SetPasteType(TPasteType value)
{
    if (DataType() == vdkdt::Variable || value == fPasteType || !CheckCanChange(false, false))
        return;
    fPasteType = value;
    DoModified();
}

QString TCustomVdkPhrase::AddFolderTexts(const QString& text) const
{
    QString left, right;
    // Walks from the innermost folder outwards, so left texts are prepended and right texts
    // appended: inner "(" and ")" within outer "[" and "]" turn x into [(x)].
    for (TCustomVdkFolder* f = ParentData(); f; f = f->ParentData()) {
        left = f->LeftTextAdd() + left;
        right += f->RightTextAdd();
    }
    return left + text + right;
}

void TCustomVdkPhrase::Assign(TCustomVdkData* data)
{
    if (auto* p = dynamic_cast<TCustomVdkPhrase*>(data))
        SetPasteType(p->fPasteType);
    TVdkData::Assign(data);
}
