// Asks for the maximum age of the mails to learn from.
#pragma once

#include "controls/StdSpinEdit.h"
#include "controls/VdkDialog.h"

#include <QLabel>

class TOLDlg : public TVdkDialog {
    Q_OBJECT
public:
    explicit TOLDlg(QWidget* parent = nullptr);
    QLabel* AgeLbl;
    TStdSpinEdit* MaxAgeEdit;
    QLabel* DaysLbl;
    void Arrange() override;

private:
    QWidget* fAgeRow;
};
