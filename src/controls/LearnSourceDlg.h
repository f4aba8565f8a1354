// The choice of the source that auto-learn learns from.
#pragma once

#include "controls/VdkDialog.h"

#include <QLabel>
#include <QRadioButton>

class TLearnSourceDlg : public TVdkDialog {
    Q_OBJECT
public:
    // Outlook is offered only where a mail program of that kind is installed.
    explicit TLearnSourceDlg(QWidget* parent = nullptr, bool mailAvailable = false);
    QLabel* TipLbl;
    QRadioButton* LearnOLBtn;
    QRadioButton* LearnTxtBtn;
    QRadioButton* LearnVizBtn;
    // 0 Outlook, 1 text file, 2 phrase file.
    int SourceIndex = 1;
    void Arrange() override;
};
