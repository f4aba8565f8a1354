/*
 * Asks one exclusive question through three radio buttons and two independent ones through check
 * boxes. The dialog stores no answer of its own: CheckedOption works it out from the buttons when
 * asked, and the check boxes are read directly.
 */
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
    // Merge is the starting answer, so CheckedOption gives 1 if the user changes nothing. The
    // radio buttons share one parent and exclude each other, so a click can move the choice but
    // not clear it.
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
    // Texts come before the layout, since the wrapped tip's height depends on its text.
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
    // Reached only when no radio button is checked.
    return -1;
}

void TMultAppsEditDlg::Arrange()
{
    LayRows({{TipLbl},
             {CloneRadio, S(18)},
             {MergeRadio, S(6)},
             {ChangesRadio, S(6), S(12)},
             {SubItemsCheck, 0, S(8)},
             {SubFoldersCheck}},
            fClientWidth, S(12), S(12));
}
