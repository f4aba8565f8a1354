// The editor frame of a special phrase file (clipboard cache, last used
// phrases, auto-correct list, last sentences): its trigger options, its
// switch, its cap and the program's options for that kind of file.
#pragma once

#include "editors/TriggerFrame.h"

class QGroupBox;
class TStdSpinEdit;

class TExtendedFrame : public TTriggerFrame {
public:
    explicit TExtendedFrame(QWidget* parent = nullptr);

    QGroupBox* OptGroup;
    QCheckBox* ClearCheck;
    QLabel* MaxLbl;
    TStdSpinEdit* MaxEdit;
    QCheckBox* DoFormatedCheck;
    QCheckBox* TrimCheck;
    QLabel* MinACLengthLbl;
    TStdSpinEdit* MinACLengthEdit;
    QLabel* MinACLengthLbl2;
    QLabel* MinACCountLbl;
    TStdSpinEdit* MinACCountEdit;
    QLabel* MinACCountLbl2;
    QLabel* LSLengthLbl1;
    TStdSpinEdit* LSLengthEdit;
    QLabel* LSLengthLbl2;

    void ClearCheckClick();

protected:
    bool Accepts(const TCustomVdkData* data) const override;
    void LoadOwn() override;
    void SaveOwn() override;
    void LayoutOwn() override;
    void TranslateOwn() override;

private:
    QWidget* fACLengthRow;
    QWidget* fACCountRow;
    QWidget* fLSRow;
};
