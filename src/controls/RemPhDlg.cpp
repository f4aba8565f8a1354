#include "controls/RemPhDlg.h"

#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/StdSpinEdit.h"

#include <QLabel>

TRemPhDlg::TRemPhDlg(QWidget* parent)
    : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("RemPhDlg"));
    setWindowTitle(QStringLiteral("Length"));
    FromLbl = vdkctl::MakeLabel(this, "FromLbl", 0);
    FromLbl->setText(QStringLiteral(">="));
    FromEdit = vdkctl::MakePart<TStdSpinEdit>(this, "FromEdit");
    ToLbl = vdkctl::MakeLabel(this, "ToLbl", 0);
    ToLbl->setText(QStringLiteral("<="));
    ToEdit = vdkctl::MakePart<TStdSpinEdit>(this, "ToEdit");
    for (TStdSpinEdit* edit : {FromEdit, ToEdit}) {
        edit->SetMin(0);
        edit->SetMax(99999);
    }
    FromEdit->SetDefaultValue(10);
    FromEdit->SetPosition(10);
    ToEdit->SetDefaultValue(1000);
    ToEdit->SetPosition(1000);
    vdkctl::ApplyTags(this);
    Arrange();
}

void TRemPhDlg::Arrange()
{
    const int m = S(12), label = S(30), w = S(90);
    FromLbl->setGeometry(m, m + S(3), label, S(20));
    FromEdit->setGeometry(m + label, m, w, S(24));
    ToLbl->setGeometry(m + label + w + S(16), m + S(3), label, S(20));
    ToEdit->setGeometry(m + 2 * label + w + S(16), m, w, S(24));
    const int width = qMax(fClientWidth, 2 * (m + label + w) + S(16));
    const int top = m + S(24) + S(16);
    vdkctl::PlaceButtonRow({OkBtn, CancelBtn}, width - m - 2 * OkBtn->width() - S(6), top);
    setFixedSize(width, top + OkBtn->height() + S(12));
}
