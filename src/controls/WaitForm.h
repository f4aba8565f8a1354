// The shared wait window of long operations: a message, optionally a progress
// bar and a Cancel button. One instance for the whole run, kept above all
// windows even while the main window is hidden.
#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

class TWaitForm : public QDialog {
public:
    explicit TWaitForm(QWidget* centreOn = nullptr);
    QLabel* WaitLbl;
    QProgressBar* ProgressBar;
    QPushButton* CancelBtn;

    QString WaitString() const { return fWaitString; }
    void SetWaitString(const QString& value);
    void IncProgress();
    // Places the controls and sizes the window (on show and on every new message).
    void Arrange();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override {}

private:
    QString fWaitString;
    QDialogButtonBox* fButtonBox;
    QVBoxLayout* fBody;
};

// The program's one wait window (created on first use).
TWaitForm& WaitForm();
