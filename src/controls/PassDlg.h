// The password prompt of a phrase file.
#pragma once

#include "controls/VdkDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

class TPassDlg : public TVdkDialog {
    Q_OBJECT
public:
    explicit TPassDlg(QWidget* parent = nullptr);
    QLabel* PassLbl;
    QLineEdit* PassEdit;
    QCheckBox* DisableCheck;
    // The label's own text, a format with one %s for the file.
    QString LabelFormat() const { return fFormat; }
    void SetWarn(bool warn);
    void Arrange() override;

private:
    void UpdateOk();
    QString fFormat;
};
