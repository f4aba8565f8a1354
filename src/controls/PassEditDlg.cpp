/*
 * Takes a new password twice, hidden while typed, with two checks for where it applies. Each
 * change of text or check runs UpdateState, which passes all four inputs to the rule in
 * PassEditState and copies the answer to the enabled states of the checks and OK. The rule itself
 * is kept outside the dialog.
 */
#include "controls/PassEditDlg.h"

#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/DialogRules.h"

#include <QLineEdit>

TPassEditDlg::TPassEditDlg(QWidget* parent)
    : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("PassEditDlg"));
    setProperty("vdkTag", 1901);
    OkBtn->setProperty("vdkTag", 700);
    CancelBtn->setProperty("vdkTag", 701);
    TipLbl = vdkctl::MakeLabel(this, "TipLbl", 1902, true);
    PassLbl = vdkctl::MakeLabel(this, "PassLbl", 1903);
    PassEdit = vdkctl::MakePart<QLineEdit>(this, "PassEdit");
    ConfirmLbl = vdkctl::MakeLabel(this, "ConfirmLbl", 1904);
    ConfirmEdit = vdkctl::MakePart<QLineEdit>(this, "ConfirmEdit");
    for (QLineEdit* edit : {PassEdit, ConfirmEdit}) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(128);
        // From here on a text change reads both check boxes, which do not exist yet, so no text
        // may be set in the fields until they are created below.
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateState(); });
    }
    PassLbl->setBuddy(PassEdit);
    ConfirmLbl->setBuddy(ConfirmEdit);
    StartCheck = vdkctl::MakePart<QCheckBox>(this, "StartCheck", 1905);
    OpenCheck = vdkctl::MakePart<QCheckBox>(this, "OpenCheck", 1906);
    for (QCheckBox* box : {StartCheck, OpenCheck}) {
        // Checked before the signal is connected, so this does not run UpdateState; Arrange does
        // it at the end of the constructor.
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this, [this] { UpdateState(); });
    }
    vdkctl::ApplyTags(this);
    Arrange();
}

void TPassEditDlg::UpdateState()
{
    const vdkctl::TPassEditState state = vdkctl::PassEditState(PassEdit->text(), ConfirmEdit->text(),
                                                               StartCheck->isChecked(), OpenCheck->isChecked());
    // Enabling or disabling a check does not emit toggled, so this cannot call itself again.
    StartCheck->setEnabled(state.ChecksEnabled);
    OpenCheck->setEnabled(state.ChecksEnabled);
    OkBtn->setEnabled(state.OkEnabled);
}

void TPassEditDlg::Arrange()
{
    UpdateState();
    LayRows({{TipLbl},
             {PassLbl, S(12)},
             {PassEdit, S(6)},
             {ConfirmLbl, S(12)},
             {ConfirmEdit, S(6)},
             {StartCheck, S(12)},
             {OpenCheck, S(6)}},
            fClientWidth, S(12), S(8));
}
