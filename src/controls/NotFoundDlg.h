// The start-up choice when a phrase file was not found: three answers, each a
// radio button with a clickable, wrapping label. Not resizable.
#pragma once

#include "controls/VdkDialog.h"

#include <array>

class QLabel;
class QRadioButton;

class TNotFoundDlg : public TVdkDialog {
public:
    explicit TNotFoundDlg(QWidget* parent = nullptr);
    QLabel* LogoImage;
    QLabel* MsgLbl;
    std::array<QRadioButton*, 3> Radios;
    std::array<QLabel*, 3> RadioLbls;
    // 0..2: the checked answer.
    int Choice() const;
    void Arrange() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* fContent;
};
