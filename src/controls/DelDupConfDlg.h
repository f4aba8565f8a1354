// Confirms the removal of duplicate phrases and asks how far to look.
#pragma once

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

class TDelDupConfDlg : public QDialog {
public:
    explicit TDelDupConfDlg(QWidget* parent = nullptr);
    QLabel* MsgLbl;
    QCheckBox* SubsCheck;
    QCheckBox* FullCheck; // only while SubsCheck is checked
    QPushButton* YesBtn;
    QPushButton* NoBtn;
    void Arrange();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    QVBoxLayout* fBody;
    QDialogButtonBox* fButtons;
};
