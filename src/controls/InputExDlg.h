// A general single-line input; the caller gives caption, prompt and text.
// Only its width can be changed; the prompt wraps within it.
#pragma once

#include "controls/VdkDialog.h"

#include <QLabel>
#include <QLineEdit>

class TInputExDlg : public TVdkDialog {
    Q_OBJECT
public:
    explicit TInputExDlg(QWidget* parent = nullptr);
    QLabel* PromtLbl;
    QLineEdit* Edit;
    void Arrange() override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool fSkipResize = false;
};
