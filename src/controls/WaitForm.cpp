/*
 * Builds and lays out a small window with a message, a progress bar and a Cancel button, the last
 * two hidden at first. Arrange reads which of them are hidden and rebuilds the layout to suit, so
 * it has to run after either changes; SetWaitString and showEvent both call it. WaitForm hands out
 * the shared instance.
 */
#include "controls/WaitForm.h"

#include "controls/DialogLayout.h"
#include "core/Translator.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QPointer>
#include <QVBoxLayout>

TWaitForm::TWaitForm(QWidget* centreOn)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("WaitForm"));
    setProperty("vdkTag", 874);
    setWindowTitle(Translator().TranslateStr(874));
    setModal(false);
    QFont f = font();
    f.setPixelSize(11);
    setFont(f);
    WaitLbl = new QLabel(this);
    WaitLbl->setObjectName(QStringLiteral("WaitLbl"));
    WaitLbl->setWordWrap(true);
    WaitLbl->setTextFormat(Qt::PlainText);
    WaitLbl->setFixedWidth(vdkctl::Scaled(this, 300));
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedHeight(vdkctl::Scaled(this, 16));
    ProgressBar->hide();
    CancelBtn = new QPushButton(Translator().TranslateStr(701), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setProperty("vdkTag", 701);
    CancelBtn->setFixedSize(vdkctl::Scaled(this, 75), vdkctl::Scaled(this, 25));
    // The callers answer Cancel themselves; the box only places it.
    fButtonBox = vdkctl::ButtonBox(this, {{CancelBtn, QDialogButtonBox::RejectRole}});
    fButtonBox->setCenterButtons(true);
    CancelBtn->hide();
    fBody = new QVBoxLayout(this);
    fBody->setSpacing(0);
    vdkctl::ApplyTags(this);
    Arrange();
    // Comes after Arrange, so that rect() already has the final size when the window is centred.
    if (centreOn)
        move(centreOn->geometry().center() - rect().center());
}

void TWaitForm::SetWaitString(const QString& value)
{
    fWaitString = value;
    WaitLbl->setText(value);
    Arrange();
}

void TWaitForm::IncProgress()
{
    // Stops at the maximum, so surplus calls do no harm.
    if (ProgressBar->value() < ProgressBar->maximum())
        ProgressBar->setValue(ProgressBar->value() + 1);
}

void TWaitForm::Arrange()
{
    const auto scaled = [this](int px) { return vdkctl::Scaled(this, px); };
    // Deleting the items, including a nested row, removes only the layout. The widgets belong to
    // the window and are placed again below.
    while (QLayoutItem* item = fBody->takeAt(0))
        delete item;
    // isHidden tells whether a widget was hidden explicitly. isVisible would be false for every
    // child until the window itself is shown, and the first layout would lose its parts.
    const bool cancel = !CancelBtn->isHidden();
    fButtonBox->setVisible(cancel);
    if (!ProgressBar->isHidden()) {
        // The message, the bar under it, and Cancel centred below.
        fBody->setContentsMargins(scaled(15), scaled(15), scaled(15), scaled(cancel ? 9 : 21));
        fBody->addWidget(WaitLbl);
        fBody->addSpacing(scaled(8));
        fBody->addWidget(ProgressBar);
        if (cancel) {
            fBody->addSpacing(scaled(18));
            fBody->addWidget(fButtonBox);
        }
    } else {
        // The message with Cancel beside it, both centred in the height.
        fBody->setContentsMargins(scaled(15), scaled(13), scaled(15), scaled(13));
        auto* row = new QHBoxLayout;
        row->setSpacing(scaled(6));
        row->addWidget(WaitLbl, 0, Qt::AlignVCenter);
        if (cancel)
            row->addWidget(fButtonBox, 0, Qt::AlignVCenter);
        fBody->addLayout(row);
    }
    vdkctl::FitFixed(this, fBody, 0);
}

void TWaitForm::showEvent(QShowEvent* event)
{
    // The bar or Cancel may have been switched on or off since the last message, so the layout is
    // made afresh before the window appears.
    WaitLbl->setText(fWaitString);
    Arrange();
    QDialog::showEvent(event);
}

TWaitForm& WaitForm()
{
    // Lives until the process ends; the window system goes with the application.
    static QPointer<TWaitForm> form;
    // QPointer becomes null when the window is destroyed, so the next call creates a new one
    // instead of returning a dangling reference.
    if (!form)
        form = new TWaitForm;
    return *form;
}
