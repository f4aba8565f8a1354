/*
 * Offers the listed files in an editable combo box and keeps OK disabled while the trimmed name is
 * empty. The caller reads FileName afterwards and can ask Listed whether that name was among those
 * offered.
 */
#include "shell/DropBoxFileDlg.h"

#include "controls/DialogLayout.h"

TDropBoxFileDlg::TDropBoxFileDlg(QWidget* parent) : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("DropBoxFileDlg"));
    setProperty("vdkTag", 2432);
    OkBtn->setObjectName(QStringLiteral("OKBtn"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setProperty("vdkTag", 2433);
    FileCombo = new QComboBox(this);
    FileCombo->setObjectName(QStringLiteral("FileCombo"));
    FileCombo->setEditable(true);
    // Enter must not add typed text to the list, or Listed would report a new name as an existing
    // file.
    FileCombo->setInsertPolicy(QComboBox::NoInsert);
    FileCombo->setMaxVisibleItems(20);
    Label1->setBuddy(FileCombo);
    AccountLbl = new QLabel(this);
    AccountLbl->setObjectName(QStringLiteral("AccountLbl"));
    AccountLbl->setProperty("vdkTag", 2434);
    AccountLbl->setCursor(Qt::PointingHandCursor);
    AccountLbl->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    vdkctl::ApplyTags(this);
    // The link's text comes from the translator: it is made a link afterwards.
    AccountLbl->setText(QStringLiteral("<a href=\"account\">%1</a>").arg(AccountLbl->text().toHtmlEscaped()));
    // OnChangeAccount is looked up at each click, so it may be set after construction; while
    // unset, the link does nothing.
    connect(AccountLbl, &QLabel::linkActivated, this, [this] {
        if (OnChangeAccount)
            OnChangeAccount();
    });
    connect(FileCombo, &QComboBox::editTextChanged, this, [this] { OkBtn->setEnabled(!FileName().isEmpty()); });
    OkBtn->setEnabled(false);
    Arrange();
}

QString TDropBoxFileDlg::FileName() const
{
    return FileCombo->currentText().trimmed();
}

bool TDropBoxFileDlg::Listed() const
{
    // MatchFixedString compares the whole name without regard to case: "Notes.vkp" matches
    // "notes.vkp".
    return FileCombo->findText(FileName(), Qt::MatchFixedString) >= 0;
}

void TDropBoxFileDlg::Arrange()
{
    LayRows({{Label1}, {FileCombo, S(4)}, {AccountLbl, S(8)}}, fClientWidth, S(12), S(8));
}
