/*
 * Asks a yes or no question with two check boxes, the second of which is enabled only while the
 * first is checked. The buttons close the dialog with mrYes or mrNo, and the caller reads the
 * boxes afterwards. Arrange refills the body layout and fixes the window size, once at
 * construction and again at each showing.
 */
#include "controls/DelDupConfDlg.h"

#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/VdkDialogs.h"

#include <QPushButton>
#include <QVBoxLayout>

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
    fBody = new QVBoxLayout(this);
    fBody->setSpacing(0);
    const int m = vdkctl::Scaled(this, 12);
    fBody->setContentsMargins(m, m, m, m);
    fButtons = vdkctl::ButtonBox(this, {{YesBtn, QDialogButtonBox::YesRole}, {NoBtn, QDialogButtonBox::NoRole}});
    vdkctl::ApplyTags(this);
    // The toggled signal comes only on a change, so the starting state has to be set separately on
    // the next line.
    connect(SubsCheck, &QCheckBox::toggled, FullCheck, &QWidget::setEnabled);
    FullCheck->setEnabled(SubsCheck->isChecked());
    Arrange();
}

void TDelDupConfDlg::Arrange()
{
    FullCheck->setEnabled(SubsCheck->isChecked());
    const int m = vdkctl::Scaled(this, 12);
    vdkctl::FillRows(fBody, {{MsgLbl}, {SubsCheck, m}, {FullCheck, vdkctl::Scaled(this, 6)}, {fButtons, m}});
    vdkctl::FitFixed(this, fBody, vdkctl::Scaled(this, 350));
}

void TDelDupConfDlg::showEvent(QShowEvent* event)
{
    // Texts or visibility may have changed since construction; the fixed size is worked out again
    // before the window appears.
    Arrange();
    QDialog::showEvent(event);
}

// Escape and the window's close button end here, so they count as No instead of QDialog's own
// result 0.
void TDelDupConfDlg::reject()
{
    done(vdkdlg::mrNo);
}
