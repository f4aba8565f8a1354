// The choice of a phrase file in the cloud store's application folder: the
// files found there are offered, any other name may be typed, and the link
// lets the user sign in with another account.
#pragma once

#include "controls/VdkDialog.h"

#include <QComboBox>
#include <QLabel>

#include <functional>

class TDropBoxFileDlg : public TVdkDialog {
    Q_OBJECT
public:
    explicit TDropBoxFileDlg(QWidget* parent = nullptr);
    QLabel* Label1;
    QComboBox* FileCombo;
    QLabel* AccountLbl;
    // The account link was clicked.
    std::function<void()> OnChangeAccount;
    // The typed or chosen name; empty when there is none.
    QString FileName() const;
    // The name is one of the listed files.
    bool Listed() const;
    void Arrange() override;
};
