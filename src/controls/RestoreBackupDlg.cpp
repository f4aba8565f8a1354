/*
 * Builds a dialog with a description, a drop-down list and a bottom row that holds a link and the
 * OK and Cancel buttons. OK, Cancel and the link each end in done() with their own vdkdlg code, so
 * the code that runs the dialog tells them apart by its result.
 */
#include "controls/RestoreBackupDlg.h"

#include "controls/DialogLayout.h"
#include "controls/DialogRules.h"
#include "controls/VdkDialogs.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TRestoreBackupDlg::TRestoreBackupDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RestoreBackupDlg"));
    setProperty("vdkTag", 2916);
    DescLbl = new QLabel(this);
    DescLbl->setObjectName(QStringLiteral("DescLbl"));
    DescLbl->setProperty("vdkTag", 2917);
    DescLbl->setWordWrap(true);
    FileCombo = new QComboBox(this);
    FileCombo->setObjectName(QStringLiteral("FileCombo"));
    FileCombo->setMaxVisibleItems(20);
    // The box widens with entries added later, and the size constraint set below lets the dialog
    // grow with it.
    FileCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    SettingsLbl = new QLabel(this);
    SettingsLbl->setObjectName(QStringLiteral("SettingsLbl"));
    SettingsLbl->setProperty("vdkTag", 2919);
    SettingsLbl->setCursor(Qt::PointingHandCursor);
    SettingsLbl->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    Buttons->button(QDialogButtonBox::Ok)->setProperty("vdkTag", 813);
    Buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    Buttons->button(QDialogButtonBox::Cancel)->setProperty("vdkTag", 814);
    connect(Buttons, &QDialogButtonBox::accepted, this, [this] { done(vdkdlg::mrOk); });
    connect(Buttons, &QDialogButtonBox::rejected, this, [this] { done(vdkdlg::mrCancel); });
    // The href is not looked at, as the label holds a single link.
    connect(SettingsLbl, &QLabel::linkActivated, this, [this] { done(vdkdlg::mrIgnore); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DescLbl);
    layout->addWidget(FileCombo);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(SettingsLbl);
    bottom->addStretch(1);
    bottom->addWidget(Buttons);
    layout->addSpacing(8);
    layout->addLayout(bottom);
    // Keeps the dialog at its size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Must run before the link is made, which reads the label's text back. Escaping keeps a "&" or
    // "<" in that text from being taken as markup.
    vdkctl::ApplyTags(this);
    // The link's text comes from the translator: it is made a link afterwards.
    SettingsLbl->setText(QStringLiteral("<a href=\"settings\">%1</a>").arg(SettingsLbl->text().toHtmlEscaped()));
}
