/*
 * Collects one restriction entry, a program name and a window title pattern. The caller hands in
 * the executable, a name to display and the captured title. AppExe and AppTitle then work out
 * their answers from the current state of the controls, so the dialog must still exist when they
 * are read.
 */
#include "controls/AppRestrictDlg.h"

#include "controls/ControlTexts.h"
#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/DialogRules.h"
#include "controls/HelpButton.h"
#include "core/Translator.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

TAppRestrictDlg::TAppRestrictDlg(QWidget* parent)
    : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("AppRestrictDlg"));
    setWindowTitle(Translator().TranslateStr(6532));
    TipLbl = vdkctl::MakeLabel(this, "TipLbl", 747, true);
    AllTitlesRadio = vdkctl::MakePart<QRadioButton>(this, "AllTitlesRadio");
    AllTitlesRadio->setText(vdkctl::TaggedText(AllTitlesRadio, 6533));
    TitleRadio = vdkctl::MakePart<QRadioButton>(this, "TitleRadio");
    TitleRadio->setText(vdkctl::TaggedText(TitleRadio, 6534));
    TitleEdit = vdkctl::MakePart<QLineEdit>(this, "TitleEdit");
    RefreshBtn = vdkctl::MakePart<QToolButton>(this, "RefreshBtn");
    RefreshBtn->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    PartialCheck = vdkctl::MakePart<QCheckBox>(this, "PartialCheck");
    PartialCheck->setText(vdkctl::TaggedText(PartialCheck, 6535));
    NoAppCheck = vdkctl::MakePart<QCheckBox>(this, "NoAppCheck", 3210);
    HelpBtn = new THelpButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setProperty("vdkTag", 816);
    HelpBtn->HelpKeyword = QStringLiteral("apps");
    ButtonBox->addButton(HelpBtn, QDialogButtonBox::HelpRole);
    vdkctl::ApplyTags(this);
    fTitleRow = new QWidget(this);
    auto* title = new QHBoxLayout(fTitleRow);
    title->setContentsMargins(0, 0, 0, 0);
    title->setSpacing(S(4));
    TitleRadio->setParent(fTitleRow);
    TitleEdit->setParent(fTitleRow);
    RefreshBtn->setParent(fTitleRow);
    title->addWidget(TitleRadio);
    title->addSpacing(S(2));
    // Only the edit has a stretch factor, so it takes the width that the radio button and the
    // refresh button leave.
    title->addWidget(TitleEdit, 1);
    title->addWidget(RefreshBtn);
    // The partial-title choice stands under the title it belongs to.
    fPartialRow = vdkctl::RowOf(this, {PartialCheck});
    // The indent puts the check box under the start of the edit: the radio button's width plus 6,
    // which is the row's spacing of 4 and the extra 2. The size hint depends on the button's text,
    // so the text must be set before this.
    fPartialRow->layout()->setContentsMargins(TitleRadio->sizeHint().width() + S(6), 0, 0, 0);
    fTipFormat = TipLbl->text();
    connect(AllTitlesRadio, &QRadioButton::toggled, this, [this] { TitleEdit->setEnabled(TitleRadio->isChecked()); });
    connect(TitleRadio, &QRadioButton::toggled, this, [this] { TitleEdit->setEnabled(TitleRadio->isChecked()); });
    // Brings back the title last given to SetAppTitle; no window is read again here.
    connect(RefreshBtn, &QToolButton::clicked, this, [this] { TitleEdit->setText(fTitle); });
    AllTitlesRadio->setChecked(true);
    TitleEdit->setEnabled(false);
    Arrange();
}

QString TAppRestrictDlg::AppExe() const
{
    // The stored name is kept while the box is ticked, so unticking it brings the program back.
    return NoAppCheck->isChecked() ? QString() : fAppExe;
}

void TAppRestrictDlg::SetAppName(const QString& name)
{
    // The tip is formatted from text 897 on each call, not from the label's current text, so a
    // second call replaces the first name.
    TipLbl->setText(vdkctl::FormatText(vdkctl::TranslateStr(897), {name}));
}

QString TAppRestrictDlg::AppTitle() const
{
    return vdkctl::AppTitlePattern(TitleRadio->isChecked(), TitleEdit->text(), PartialCheck->isChecked());
}

void TAppRestrictDlg::SetAppTitle(const QString& title)
{
    // Kept apart from the edit's text, which the user may change before asking for the original
    // again.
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
    LayRows({{TipLbl}, {AllTitlesRadio, S(18)}, {fTitleRow, S(8)}, {fPartialRow, S(8)}, {NoAppCheck, S(8)}},
            fClientWidth, S(12), S(12));
}
