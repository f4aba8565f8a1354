#include "controls/LearnSourceDlg.h"

#include "controls/DialogLayout.h"

TLearnSourceDlg::TLearnSourceDlg(QWidget* parent, bool outlookAvailable) : TVdkDialog(parent)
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
    const QRadioButton* buttons[3] = {LearnOLBtn, LearnTxtBtn, LearnVizBtn};
    for (int i = 0; i < 3; ++i)
        connect(buttons[i], &QRadioButton::clicked, this, [this, i] { SourceIndex = i; });
    LearnOLBtn->setEnabled(outlookAvailable);
    SourceIndex = outlookAvailable ? 0 : 1;
    (outlookAvailable ? LearnOLBtn : LearnTxtBtn)->setChecked(true);
    Arrange();
}

void TLearnSourceDlg::Arrange()
{
    const int m = S(12);
    const int w = fClientWidth - 2 * m;
    int y = vdkctl::PlaceAt(TipLbl, m, m, w);
    y = vdkctl::PlaceAt(LearnOLBtn, m, y + S(12), w);
    y = vdkctl::PlaceAt(LearnTxtBtn, m, y + S(6), w);
    y = vdkctl::PlaceAt(LearnVizBtn, m, y + S(6), w);
    const int top = y + S(12);
    vdkctl::PlaceButtonRow({OkBtn, CancelBtn}, fClientWidth - m - 2 * OkBtn->width() - S(6), top);
    setFixedSize(fClientWidth, top + OkBtn->height() + S(8));
}
