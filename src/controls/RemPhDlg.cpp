/*
 * Builds a one-row dialog from two labelled spin fields, a lower and an upper bound. The
 * constructor sets the limits and first values, and Arrange hands the finished row to the layout.
 */
#include "controls/RemPhDlg.h"

#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/StdSpinEdit.h"
#include "core/Translator.h"

#include <QHBoxLayout>
#include <QLabel>

TRemPhDlg::TRemPhDlg(QWidget* parent)
    : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("RemPhDlg"));
    setWindowTitle(Translator().TranslateStr(1185));
    FromLbl = vdkctl::MakeLabel(this, "FromLbl", 0);
    FromLbl->setText(QStringLiteral(">="));
    FromEdit = vdkctl::MakePart<TStdSpinEdit>(this, "FromEdit");
    ToLbl = vdkctl::MakeLabel(this, "ToLbl", 0);
    ToLbl->setText(QStringLiteral("<="));
    ToEdit = vdkctl::MakePart<TStdSpinEdit>(this, "ToEdit");
    // The limits go in before the defaults, since SetDefaultValue ignores a value outside them and
    // SetPosition clamps to them.
    for (TStdSpinEdit* edit : {FromEdit, ToEdit}) {
        edit->SetMin(0);
        edit->SetMax(99999);
    }
    FromEdit->SetDefaultValue(10);
    FromEdit->SetPosition(10);
    ToEdit->SetDefaultValue(1000);
    ToEdit->SetPosition(1000);
    for (TStdSpinEdit* edit : {FromEdit, ToEdit})
        edit->setFixedWidth(S(90));
    for (QLabel* label : {FromLbl, ToLbl})
        label->setMinimumWidth(S(30));
    fRangeRow = vdkctl::RowOf(this, {FromLbl, FromEdit, ToLbl, ToEdit}, 0);
    // Index 2 puts the gap before the row's third item; the cast needs RowOf to give the row a
    // QHBoxLayout.
    static_cast<QHBoxLayout*>(fRangeRow->layout())->insertSpacing(2, S(16));
    vdkctl::ApplyTags(this);
    Arrange();
}

void TRemPhDlg::Arrange()
{
    LayRows({{fRangeRow}}, fClientWidth, S(16), S(12));
}
