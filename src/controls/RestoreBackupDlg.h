// Picks one of a phrase file's backups to restore. The caller fills the list;
// the settings link closes the dialog with the Ignore result so that the
// caller can open the backup settings instead.
#pragma once

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QLabel;

class TRestoreBackupDlg : public QDialog {
    Q_OBJECT
public:
    explicit TRestoreBackupDlg(QWidget* parent = nullptr);
    QLabel* DescLbl;
    QComboBox* FileCombo;
    QLabel* SettingsLbl;
    QDialogButtonBox* Buttons;
};
