/*
 * Prompts for a password and keeps OK disabled while the field is empty. The dialog does not check
 * the password; the caller reads PassEdit and can colour the label through SetWarn.
 */
#include "controls/PassDlg.h"

#include "controls/DialogLayout.h"

TPassDlg::TPassDlg(QWidget* parent) : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("PassDlg"));
    setProperty("vdkTag", 1910);
    PassLbl = new QLabel(this);
    PassLbl->setObjectName(QStringLiteral("PassLbl"));
    PassLbl->setProperty("vdkTag", 1911);
    PassLbl->setWordWrap(true);
    PassLbl->setTextFormat(Qt::PlainText);
    PassEdit = new QLineEdit(this);
    PassEdit->setObjectName(QStringLiteral("PassEdit"));
    // The same limit as in TPassEditDlg; a lower one here would cut off passwords that can be set
    // there.
    PassEdit->setMaxLength(128);
    PassEdit->setEchoMode(QLineEdit::Password);
    PassLbl->setBuddy(PassEdit);
    DisableCheck = new QCheckBox(this);
    DisableCheck->setObjectName(QStringLiteral("DisableCheck"));
    DisableCheck->setProperty("vdkTag", 1912);
    vdkctl::ApplyTags(this);
    // Taken after the tags are applied and before a caller puts its own text in the label.
    fFormat = PassLbl->text();
    connect(PassEdit, &QLineEdit::textChanged, this, &TPassDlg::UpdateOk);
    UpdateOk();
    Arrange();
}

void TPassDlg::SetWarn(bool warn)
{
    // An empty style sheet brings back the normal colour.
    PassLbl->setStyleSheet(warn ? QStringLiteral("color: red;") : QString());
}

void TPassDlg::UpdateOk()
{
    OkBtn->setEnabled(!PassEdit->text().isEmpty());
}

void TPassDlg::Arrange()
{
    UpdateOk();
    LayRows({{PassLbl}, {PassEdit, S(8)}, {DisableCheck, S(8)}}, fClientWidth, S(12), S(8));
}
