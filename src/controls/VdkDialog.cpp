#include "controls/VdkDialog.h"

#include "controls/DialogLayout.h"
#include "controls/VdkDialogs.h"

TVdkDialog::TVdkDialog(QWidget* parent) : QDialog(parent)
{
    OkBtn = vdkctl::AddDialogButton(this, "OkBtn", vdkdlg::mrOk);
    OkBtn->setProperty("vdkTag", 813);
    OkBtn->setDefault(true);
    CancelBtn = vdkctl::AddDialogButton(this, "CancelBtn", vdkdlg::mrCancel);
    CancelBtn->setProperty("vdkTag", 814);
    fClientWidth = S(350);
}

int TVdkDialog::S(int px) const
{
    return vdkctl::Scaled(this, px);
}

void TVdkDialog::showEvent(QShowEvent* event)
{
    Arrange();
    QDialog::showEvent(event);
    raise();
    activateWindow();
}

void TVdkDialog::reject()
{
    done(vdkdlg::mrCancel);
}
