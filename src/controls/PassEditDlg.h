// Sets or changes the password of a phrase file, with where it is checked.
#pragma once

#include "controls/VdkDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class TPassEditDlg : public TVdkDialog {
public:
    explicit TPassEditDlg(QWidget* parent = nullptr);
    QLabel* TipLbl;
    QLabel* PassLbl;
    QLineEdit* PassEdit;
    QLabel* ConfirmLbl;
    QLineEdit* ConfirmEdit;
    QCheckBox* StartCheck;
    QCheckBox* OpenCheck;
    void Arrange() override;

private:
    void UpdateState();
};
