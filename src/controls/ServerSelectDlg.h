// Choice of the phrase server: found automatically, or given by host and port.
#pragma once

#include "controls/StdSpinEdit.h"
#include "controls/VdkDialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

class THelpButton;

class TServerSelectDlg : public TVdkDialog {
    Q_OBJECT
public:
    explicit TServerSelectDlg(QWidget* parent = nullptr);
    QGroupBox* ServerGroup;
    QRadioButton* AutoRadio;
    QRadioButton* ManualRadio;
    QLabel* IPLbl;
    QLineEdit* IPEdit;
    QLabel* PortLbl;
    TStdSpinEdit* PortEdit;
    THelpButton* HelpBtn;
    // "auto"; with Manual "host:port" when a host is given, else empty; empty when neither is selected.
    QString Server() const;
    void Arrange() override;
};
