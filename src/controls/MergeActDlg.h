// Asks what to do with a phrase file that someone else changed while it was
// open here: merge both copies, keep this one, or take the other one; and
// whether to remember the choice (never for taking the other copy, which
// would drop this side's changes every time without asking).
#pragma once

#include <QDialog>
#include <QLabel>

#include <functional>

class QCheckBox;
class QPushButton;
class QRadioButton;

class TMergeActDlg : public QDialog {
    Q_OBJECT
public:
    // A word-wrapping label that checks its button when clicked.
    class TClickLabel : public QLabel {
    public:
        using QLabel::QLabel;
        std::function<void()> OnClick;

    protected:
        void mousePressEvent(QMouseEvent* event) override;
    };

    // The actions, as the merge takes them.
    static constexpr int maMerge = 0, maKeepLoaded = 1, maTakeStored = 2;

    explicit TMergeActDlg(QWidget* parent = nullptr);
    QLabel* TipLbl;
    QRadioButton* MergeBtn;
    TClickLabel* MergeLbl;
    QRadioButton* RightBtn;
    TClickLabel* RightLbl;
    QRadioButton* LeftBtn;
    TClickLabel* LeftLbl;
    QCheckBox* SaveCheck;
    TClickLabel* SaveCheckLbl;
    QPushButton* OkBtn;
    int SelectedAction = maMerge;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Choose(int action);
};
