#include "controls/VdkDialog.h"

#include "controls/VdkDialogs.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

TVdkDialog::TVdkDialog(QWidget* parent) : QDialog(parent)
{
    OkBtn = vdkctl::AddDialogButton(this, "OkBtn", vdkdlg::mrOk);
    OkBtn->setProperty("vdkTag", 813);
    OkBtn->setDefault(true);
    CancelBtn = vdkctl::AddDialogButton(this, "CancelBtn", vdkdlg::mrCancel);
    CancelBtn->setProperty("vdkTag", 814);
    // OK and Cancel join the box when the dialog first lays its rows out, so a
    // dialog may still move the box into a row of its own before that.
    ButtonBox = vdkctl::ButtonBox(this, {});
    ButtonBox->hide();
    ButtonRow = ButtonBox;
    fBody = new QVBoxLayout(this);
    fBody->setSpacing(0);
    fClientWidth = S(350);
}

int TVdkDialog::S(int px) const
{
    return vdkctl::Scaled(this, px);
}

void TVdkDialog::LayRows(const QList<vdkctl::TGapRow>& rows, int width, int buttonsGap, int bottomMargin)
{
    const int m = S(12);
    fBody->setContentsMargins(m, m, m, bottomMargin);
    if (ButtonBox->isHidden()) {
        ButtonBox->addButton(OkBtn, QDialogButtonBox::AcceptRole);
        ButtonBox->addButton(CancelBtn, QDialogButtonBox::RejectRole);
        ButtonBox->show();
    }
    QList<vdkctl::TGapRow> all = rows;
    all.append({ButtonRow, buttonsGap, 0, 0});
    vdkctl::FillRows(fBody, all);
    vdkctl::FitFixed(this, fBody, width);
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
