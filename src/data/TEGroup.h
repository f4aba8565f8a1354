// A group of a TextExpander file: a folder with the group's UUID and the
// group's keys the program does not read (written back unchanged).
#pragma once

#include "data/VdkFolder.h"

class TTEGroup : public TVdkFolder {
public:
    TTEGroup(TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData, const QString& nDesc,
             const QString& nOwner);

    QString GetUUID() const override;
    void SetUUID(const QString& value) override;
    void ReassignFile(TCustomVdkData* AFile) override;
    void Assign(TCustomVdkData* data) override;

    const QString& ExtraXML() const { return fExtraXML; }
    void SetExtraXML(const QString& value) { fExtraXML = value; }
    // The group's exceptions mode other than "switched off" (kept as read; -1 none).
    int ExceptionsMode = -1;

private:
    mutable QString fUUID;
    QString fExtraXML;
};
