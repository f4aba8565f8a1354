#include "controls/AppRestrictDlg.h"

#include "controls/ControlTexts.h"
#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/DialogRules.h"
#include "controls/HelpButton.h"

#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

TAppRestrictDlg::TAppRestrictDlg(QWidget* parent)
    : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("AppRestrictDlg"));
    setWindowTitle(QStringLiteral("Application Restriction"));
    TipLbl = vdkctl::MakeLabel(this, "TipLbl", 747, true);
    AllTitlesRadio = vdkctl::MakePart<QRadioButton>(this, "AllTitlesRadio");
    AllTitlesRadio->setText(QStringLiteral("All window titles"));
    TitleRadio = vdkctl::MakePart<QRadioButton>(this, "TitleRadio");
    TitleRadio->setText(QStringLiteral("Only specific title"));
    TitleEdit = vdkctl::MakePart<QLineEdit>(this, "TitleEdit");
    RefreshBtn = vdkctl::MakePart<QToolButton>(this, "RefreshBtn");
    RefreshBtn->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    PartialCheck = vdkctl::MakePart<QCheckBox>(this, "PartialCheck");
    PartialCheck->setText(QStringLiteral("Partial match"));
    NoAppCheck = vdkctl::MakePart<QCheckBox>(this, "NoAppCheck", 3210);
    HelpBtn = new THelpButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setProperty("vdkTag", 816);
    HelpBtn->HelpKeyword = QStringLiteral("apps");
    HelpBtn->resize(OkBtn->size());
    vdkctl::ApplyTags(this);
    fTipFormat = TipLbl->text();
    connect(AllTitlesRadio, &QRadioButton::toggled, this, [this] { TitleEdit->setEnabled(TitleRadio->isChecked()); });
    connect(TitleRadio, &QRadioButton::toggled, this, [this] { TitleEdit->setEnabled(TitleRadio->isChecked()); });
    connect(RefreshBtn, &QToolButton::clicked, this, [this] { TitleEdit->setText(fTitle); });
    AllTitlesRadio->setChecked(true);
    TitleEdit->setEnabled(false);
    Arrange();
}

QString TAppRestrictDlg::AppExe() const
{
    return NoAppCheck->isChecked() ? QString() : fAppExe;
}

void TAppRestrictDlg::SetAppName(const QString& name)
{
    TipLbl->setText(vdkctl::FormatText(vdkctl::TranslateStr(897), {name}));
}

QString TAppRestrictDlg::AppTitle() const
{
    return vdkctl::AppTitlePattern(TitleRadio->isChecked(), TitleEdit->text(), PartialCheck->isChecked());
}

void TAppRestrictDlg::SetAppTitle(const QString& title)
{
    fTitle = title;
    TitleEdit->setText(title);
}

void TAppRestrictDlg::showEvent(QShowEvent* event)
{
    AllTitlesRadio->setChecked(true);
    TVdkDialog::showEvent(event);
}

void TAppRestrictDlg::Arrange()
{
    const int m = S(12), w = fClientWidth - 2 * m;
    int y = vdkctl::PlaceAt(TipLbl, m, m, w);
    y = vdkctl::PlaceAt(AllTitlesRadio, m, y + S(18), w);
    const int radioTop = y + S(8);
    const int radioWidth = TitleRadio->sizeHint().width();
    vdkctl::PlaceAt(TitleRadio, m, radioTop, radioWidth);
    const int editHeight = TitleEdit->sizeHint().height();
    const int editTop = radioTop + (TitleRadio->height() - editHeight) / 2;
    const int editLeft = m + radioWidth + S(6);
    TitleEdit->setGeometry(editLeft, editTop, w - radioWidth - S(6) - editHeight - S(4), editHeight);
    RefreshBtn->setGeometry(vdkctl::BottomOf(TitleEdit) >= 0 ? TitleEdit->x() + TitleEdit->width() + S(4) : 0, editTop,
                            editHeight, editHeight);
    y = std::max(vdkctl::BottomOf(TitleRadio), vdkctl::BottomOf(TitleEdit));
    y = vdkctl::PlaceAt(PartialCheck, editLeft, y + S(8), w - radioWidth - S(6));
    y = vdkctl::PlaceAt(NoAppCheck, m, y + S(8), w);
    const int top = y + S(12);
    vdkctl::PlaceButtonRow({OkBtn, CancelBtn, HelpBtn}, fClientWidth - m - 3 * OkBtn->width() - 2 * S(6), top);
    setFixedSize(fClientWidth, top + OkBtn->height() + S(12));
}
