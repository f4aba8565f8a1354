// The common base of the leaves the program inserts, phrases and counter
// variables: the paste type and the text form with the folders' added texts.
#pragma once

#include "data/VdkData.h"

// 0 through the clipboard, 1 may be typed; -1 is the output layer's own.
using TPasteType = qint8;

class TCustomVdkPhrase : public TVdkData {
public:
    TCustomVdkPhrase(TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
                     const QString& nDesc, const QString& nOwner);

    TPasteType PasteType() const { return fPasteType; }
    void SetPasteType(TPasteType value);
    // The text the expansion engine inserts.
    virtual QString AsText() = 0;
    // The text inside the left and right texts of every enclosing folder.
    QString AddFolderTexts(const QString& text) const;
    void Assign(TCustomVdkData* data) override;

protected:
    TPasteType fPasteType = 1;
};
