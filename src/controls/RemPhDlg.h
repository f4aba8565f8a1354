// Asks for a range of lengths: phrases whose field length lies in it are deleted.
#pragma once

#include "controls/VdkDialog.h"

class QLabel;
class TStdSpinEdit;

class TRemPhDlg : public TVdkDialog {
public:
    explicit TRemPhDlg(QWidget* parent = nullptr);
    QLabel* FromLbl;
    TStdSpinEdit* FromEdit; // ">=", 0..99999, 10 at first
    QLabel* ToLbl;
    TStdSpinEdit* ToEdit;   // "<=", 0..99999, 1000 at first
    void Arrange() override;

private:
    QWidget* fRangeRow;
};
