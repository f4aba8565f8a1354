#include "controls/DelDupConfDlg.h"

#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/VdkDialogs.h"

#include <QPushButton>

TDelDupConfDlg::TDelDupConfDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DelDupConfDlg"));
    setProperty("vdkTag", 840);
    MsgLbl = vdkctl::MakeLabel(this, "MsgLbl", 843, true);
    SubsCheck = vdkctl::MakePart<QCheckBox>(this, "SubsCheck", 2371);
    FullCheck = vdkctl::MakePart<QCheckBox>(this, "FullCheck", 2372);
    YesBtn = vdkctl::AddDialogButton(this, "YesBtn", vdkdlg::mrYes);
    YesBtn->setProperty("vdkTag", 811);
    YesBtn->setDefault(true);
    NoBtn = vdkctl::AddDialogButton(this, "NoBtn", vdkdlg::mrNo);
    NoBtn->setProperty("vdkTag", 812);
    vdkctl::ApplyTags(this);
    connect(SubsCheck, &QCheckBox::toggled, FullCheck, &QWidget::setEnabled);
    FullCheck->setEnabled(SubsCheck->isChecked());
    Arrange();
}

void TDelDupConfDlg::Arrange()
{
    FullCheck->setEnabled(SubsCheck->isChecked());
    const int m = vdkctl::Scaled(this, 12), width = vdkctl::Scaled(this, 350);
    int y = vdkctl::PlaceAt(MsgLbl, m, m, width - 2 * m);
    y = vdkctl::PlaceAt(SubsCheck, m, y + m, width - 2 * m);
    y = vdkctl::PlaceAt(FullCheck, m, y + vdkctl::Scaled(this, 6), width - 2 * m);
    const int top = y + m;
    vdkctl::PlaceButtonRow({YesBtn, NoBtn}, width - m - 2 * YesBtn->width() - vdkctl::Scaled(this, 6), top);
    setFixedSize(width, top + YesBtn->height() + m);
}

void TDelDupConfDlg::showEvent(QShowEvent* event)
{
    Arrange();
    QDialog::showEvent(event);
}

void TDelDupConfDlg::reject()
{
    done(vdkdlg::mrNo);
}
