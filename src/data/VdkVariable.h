// A counter variable: its inserted text is a whole number that grows by its
// step at every use.
#pragma once

#include "data/CustomVdkPhrase.h"

class TVdkVariable : public TCustomVdkPhrase {
public:
    TVdkVariable(TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData, const QString& nDesc,
                 const QString& nOwner);

    qint32 Value();
    void SetValue(qint32 value);
    qint32 Increment();
    void SetIncrement(qint32 value);
    // Advances the value by the increment. Raises EVdkDataError when the sum
    // leaves the 32-bit range; the value stays as it was then.
    void UpdateValue();
    // The value to insert; the counter advances behind it. In a shared database
    // the step is taken by the database itself, so that two users never get one
    // number. Raises EVdkDataError as UpdateValue does, the value handed out
    // staying as it was then.
    QString AsText() override;
    QString GetMenuHint(TExMenuItem* item) override;
    QString DefaultDescription() const override;
    void Assign(TCustomVdkData* data) override;
    QString GenXMLNode(bool IncludePermissions) override;
    void OnDataTag(const QString& TagName, const QString& TagText) override;

private:
    // The step taken atomically by the file's database; false when it has none.
    bool TakeStepInStore(qint32& reserved);
    void AfterStep();
    // The step on this copy alone.
    void StepHere();

    qint32 fValue = 0;
    qint32 fIncrement = 1;
};
