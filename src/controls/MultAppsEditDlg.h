// The question how changed application settings apply to several selected items.
#pragma once

#include "controls/VdkDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

class TMultAppsEditDlg : public TVdkDialog {
    Q_OBJECT
public:
    explicit TMultAppsEditDlg(QWidget* parent = nullptr);
    QLabel* TipLbl;
    QRadioButton* CloneRadio;
    QRadioButton* MergeRadio;
    QRadioButton* ChangesRadio;
    QCheckBox* SubItemsCheck;
    QCheckBox* SubFoldersCheck;
    // 0 clone, 1 merge, 2 apply only the changes, -1 none.
    int CheckedOption() const;
    void Arrange() override;
};
