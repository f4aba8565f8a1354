#include "controls/MultAppsEditDlg.h"

#include "controls/DialogLayout.h"

TMultAppsEditDlg::TMultAppsEditDlg(QWidget* parent) : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("MultAppsEditDlg"));
    setProperty("vdkTag", 2967);
    TipLbl = new QLabel(this);
    TipLbl->setObjectName(QStringLiteral("TipLbl"));
    TipLbl->setProperty("vdkTag", 995);
    TipLbl->setWordWrap(true);
    CloneRadio = new QRadioButton(this);
    CloneRadio->setObjectName(QStringLiteral("CloneRadio"));
    CloneRadio->setProperty("vdkTag", 2375);
    MergeRadio = new QRadioButton(this);
    MergeRadio->setObjectName(QStringLiteral("MergeRadio"));
    MergeRadio->setProperty("vdkTag", 2376);
    MergeRadio->setChecked(true);
    ChangesRadio = new QRadioButton(this);
    ChangesRadio->setObjectName(QStringLiteral("ChangesRadio"));
    ChangesRadio->setProperty("vdkTag", 2377);
    SubItemsCheck = new QCheckBox(this);
    SubItemsCheck->setObjectName(QStringLiteral("SubItemsCheck"));
    SubItemsCheck->setProperty("vdkTag", 2378);
    SubFoldersCheck = new QCheckBox(this);
    SubFoldersCheck->setObjectName(QStringLiteral("SubFoldersCheck"));
    SubFoldersCheck->setProperty("vdkTag", 2371);
    vdkctl::ApplyTags(this);
    Arrange();
}

int TMultAppsEditDlg::CheckedOption() const
{
    if (CloneRadio->isChecked())
        return 0;
    if (MergeRadio->isChecked())
        return 1;
    if (ChangesRadio->isChecked())
        return 2;
    return -1;
}

void TMultAppsEditDlg::Arrange()
{
    const int m = S(12);
    const int w = fClientWidth - 2 * m;
    int y = vdkctl::PlaceAt(TipLbl, m, m, w);
    y = vdkctl::PlaceAt(CloneRadio, m, y + S(18), w);
    y = vdkctl::PlaceAt(MergeRadio, m, y + S(6), w);
    y = vdkctl::PlaceAt(ChangesRadio, m, y + S(6), w);
    int next = y + S(12);
    if (!SubItemsCheck->isHidden()) {
        y = vdkctl::PlaceAt(SubItemsCheck, m, next, w);
        next = y + S(8);
    }
    if (!SubFoldersCheck->isHidden())
        y = vdkctl::PlaceAt(SubFoldersCheck, m, next, w);
    const int top = y + S(12);
    vdkctl::PlaceButtonRow({OkBtn, CancelBtn}, fClientWidth - m - 2 * OkBtn->width() - S(6), top);
    setFixedSize(fClientWidth, top + OkBtn->height() + S(12));
}
