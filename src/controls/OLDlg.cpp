#include "controls/OLDlg.h"

#include "controls/DialogLayout.h"

TOLDlg::TOLDlg(QWidget* parent) : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("OLDlg"));
    setProperty("vdkTag", 767);
    AgeLbl = new QLabel(this);
    AgeLbl->setObjectName(QStringLiteral("AgeLbl"));
    AgeLbl->setProperty("vdkTag", 768);
    MaxAgeEdit = new TStdSpinEdit(this);
    MaxAgeEdit->setObjectName(QStringLiteral("MaxAgeEdit"));
    MaxAgeEdit->SetMin(1);
    MaxAgeEdit->SetDefaultValue(365);
    MaxAgeEdit->SetPosition(365);
    AgeLbl->setBuddy(MaxAgeEdit);
    DaysLbl = new QLabel(this);
    DaysLbl->setObjectName(QStringLiteral("DaysLbl"));
    DaysLbl->setProperty("vdkTag", 769);
    vdkctl::ApplyTags(this);
    Arrange();
}

void TOLDlg::Arrange()
{
    const int m = S(12);
    const int h = MaxAgeEdit->height();
    int x = m;
    AgeLbl->setGeometry(x, m, AgeLbl->sizeHint().width(), h);
    x += AgeLbl->width() + S(6);
    MaxAgeEdit->setGeometry(x, m, S(70), h);
    x += MaxAgeEdit->width() + S(6);
    DaysLbl->setGeometry(x, m, DaysLbl->sizeHint().width(), h);
    const int width = std::max(S(250), x + DaysLbl->width() + m);
    const int top = m + h + S(12);
    vdkctl::PlaceButtonRow({OkBtn, CancelBtn}, width - m - 2 * OkBtn->width() - S(6), top);
    setFixedSize(width, top + OkBtn->height() + S(8));
}
