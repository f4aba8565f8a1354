/*
 * Asks for a number of days in a single row of label, number field and label. The field starts at
 * 365 with a lower limit of 1, and the caller reads the answer from MaxAgeEdit.
 */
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
    MaxAgeEdit->setFixedWidth(S(70));
    // The three parts go into one holder widget, so Arrange has just one row to lay out.
    fAgeRow = vdkctl::RowOf(this, {AgeLbl, MaxAgeEdit, DaysLbl}, S(6));
    vdkctl::ApplyTags(this);
    Arrange();
}

void TOLDlg::Arrange()
{
    LayRows({{fAgeRow}}, S(250), S(12), S(8));
}
