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
    PassEdit->setMaxLength(128);
    PassEdit->setEchoMode(QLineEdit::Password);
    PassLbl->setBuddy(PassEdit);
    DisableCheck = new QCheckBox(this);
    DisableCheck->setObjectName(QStringLiteral("DisableCheck"));
    DisableCheck->setProperty("vdkTag", 1912);
    vdkctl::ApplyTags(this);
    fFormat = PassLbl->text();
    connect(PassEdit, &QLineEdit::textChanged, this, &TPassDlg::UpdateOk);
    UpdateOk();
    Arrange();
}

void TPassDlg::SetWarn(bool warn)
{
    PassLbl->setStyleSheet(warn ? QStringLiteral("color: red;") : QString());
}

void TPassDlg::UpdateOk()
{
    OkBtn->setEnabled(!PassEdit->text().isEmpty());
}

void TPassDlg::Arrange()
{
    UpdateOk();
    const int m = S(12);
    const int w = fClientWidth - 2 * m;
    int y = vdkctl::PlaceAt(PassLbl, m, m, w);
    y = vdkctl::PlaceAt(PassEdit, m, y + S(8), w);
    if (!DisableCheck->isHidden())
        y = vdkctl::PlaceAt(DisableCheck, m, y + S(8), w);
    const int top = y + S(12);
    vdkctl::PlaceButtonRow({OkBtn, CancelBtn}, fClientWidth - m - 2 * OkBtn->width() - S(6), top);
    setFixedSize(fClientWidth, top + OkBtn->height() + S(8));
}
