// Base of the program's small modal dialogs: OK (default, modal result 1) and
// Cancel (Escape, modal result 2) in a button box below the dialog's rows,
// laid out when shown.
#pragma once

#include "controls/DialogLayout.h"

#include <QDialog>
#include <QPushButton>

class QDialogButtonBox;
class QVBoxLayout;

class TVdkDialog : public QDialog {
    Q_OBJECT
public:
    explicit TVdkDialog(QWidget* parent = nullptr);
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    // Lays the controls out; runs on every show, and may be called directly.
    virtual void Arrange() {}

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    int S(int px) const;
    // Fills the dialog with the rows, the buttons buttonsGap below the last
    // one shown and bottomMargin under them. The dialog is at least width wide
    // (more when its rows need it) and exactly as high as they need.
    void LayRows(const QList<vdkctl::TGapRow>& rows, int width, int buttonsGap, int bottomMargin);

    int fClientWidth;
    QDialogButtonBox* ButtonBox;
    // What stands below the rows: the button box, or a row that holds it.
    QWidget* ButtonRow;

private:
    QVBoxLayout* fBody;
};
