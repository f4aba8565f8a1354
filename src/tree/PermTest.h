// The hidden-mode check of a folder's access rights: which answer a user,
// group and domain typed in get, and the small form that asks for them.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class TVdkPermissions;

enum class TPermTestRight { Read, Write };

// "Yes" when the rights grant it to that user, domain and group, else "No".
// A folder without rights of its own grants everything.
QString PermTestAnswer(const TVdkPermissions* permissions, TPermTestRight right, const QString& user,
                       const QString& domain, const QString& group);

class TPermTest : public QDialog {
public:
    explicit TPermTest(QWidget* parent = nullptr);
    QLineEdit* Edit1; // user
    QLineEdit* Edit2; // group
    QLineEdit* Edit3; // domain
    QPushButton* Button1;
};
