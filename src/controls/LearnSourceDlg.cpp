/*
 * Offers three learning sources as radio buttons and keeps the chosen one as a number in
 * SourceIndex, which the caller reads afterwards. The constructor picks the starting source from
 * mailAvailable, and later clicks update the number.
 */
#include "controls/LearnSourceDlg.h"

#include "controls/DialogLayout.h"

TLearnSourceDlg::TLearnSourceDlg(QWidget* parent, bool mailAvailable) : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("LearnSourceDlg"));
    setProperty("vdkTag", 645);
    TipLbl = new QLabel(this);
    TipLbl->setObjectName(QStringLiteral("TipLbl"));
    TipLbl->setProperty("vdkTag", 646);
    TipLbl->setWordWrap(true);
    LearnOLBtn = new QRadioButton(this);
    LearnOLBtn->setObjectName(QStringLiteral("LearnOLBtn"));
    LearnOLBtn->setProperty("vdkTag", 762);
    LearnTxtBtn = new QRadioButton(this);
    LearnTxtBtn->setObjectName(QStringLiteral("LearnTxtBtn"));
    LearnTxtBtn->setProperty("vdkTag", 629);
    LearnVizBtn = new QRadioButton(this);
    LearnVizBtn->setObjectName(QStringLiteral("LearnVizBtn"));
    LearnVizBtn->setProperty("vdkTag", 643);
    vdkctl::ApplyTags(this);
    // The position in this array is the value stored in SourceIndex. The clicked signal does not
    // fire for setChecked, so code that checks a button itself must set SourceIndex as well.
    const QRadioButton* buttons[3] = {LearnOLBtn, LearnTxtBtn, LearnVizBtn};
    for (int i = 0; i < 3; ++i)
        connect(buttons[i], &QRadioButton::clicked, this, [this, i] { SourceIndex = i; });
    LearnOLBtn->setEnabled(mailAvailable);
    // Without mail the first button is disabled, so the start moves to index 1 and LearnTxtBtn;
    // with mail it is index 0 and LearnOLBtn.
    SourceIndex = mailAvailable ? 0 : 1;
    (mailAvailable ? LearnOLBtn : LearnTxtBtn)->setChecked(true);
    Arrange();
}

void TLearnSourceDlg::Arrange()
{
    LayRows({{TipLbl}, {LearnOLBtn, S(12)}, {LearnTxtBtn, S(6)}, {LearnVizBtn, S(6)}}, fClientWidth, S(12), S(8));
}
