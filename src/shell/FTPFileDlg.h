// The dialog in which the user enters the location of a phrase file on an FTP
// server: server and path, port, login and passive mode. OK first tries a
// connection and keeps the dialog open, with the reason, when it fails.
#pragma once

#include "controls/VdkDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

class TStdSpinEdit;

// The location the dialog's fields make: "phrases.vkp" or ".vkp" added where
// the path names no phrase file, the login percent-encoded, the port after the path.
QString ComposeFTPDialogLocation(const QString& path, int port, const QString& user, const QString& password,
                                 bool passive);

class TFTPFileDlg : public TVdkDialog {
    Q_OBJECT
public:
    explicit TFTPFileDlg(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* PathEdit;
    QLabel* Label2;
    TStdSpinEdit* PortEdit;
    QLabel* Label4;
    QLineEdit* UserEdit;
    QLabel* PassLbl;
    QLineEdit* PassEdit;
    QCheckBox* PassiveCheck;

    QString FTPLocation() const;
    void SetFTPLocation(const QString& location);
    void Arrange() override;

protected:
    void accept() override;

private:
    void PathEditChange();
    // Connects with the entered values; false with the reason told to the user.
    bool TestConnection();
};
