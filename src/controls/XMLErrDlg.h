// The choice after a phrase file failed to load: use it read-only, restore it
// from its backup, or ignore the error. The damaged file is kept as a copy
// before the question is asked, whatever the answer.
#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

class TXMLErrDlg : public QDialog {
public:
    explicit TXMLErrDlg(QWidget* parent = nullptr);
    QLabel* MsgLbl;
    QPushButton* ReadOnlyBtn; // modal result OK, also Escape
    QPushButton* RestoreBtn;  // modal result Yes, the default
    QPushButton* IgnoreBtn;   // modal result Ignore
    void Arrange();
    // Escape: the file is used read-only.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* fBody;
    QDialogButtonBox* fButtons;
};

// Copies the damaged file beside itself ("name.damaged", then "name.damaged-2"...);
// the copy's path, or empty when there was nothing to copy or the copy failed.
QString KeepDamagedCopy(const QString& fileName);
// Keeps the copy, then asks through the dialog service; the modal result.
int AskXMLError(const QString& message, const QString& fileName);
