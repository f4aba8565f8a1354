/*
 * Shows three exclusive actions and a check for remembering the choice. Each radio button stands
 * beside a separate wrapping label, and a click on the label sets the button. However a button
 * gets checked, its toggled signal leads to Choose, which stores SelectedAction and decides
 * whether the choice may be remembered. SelectedAction always holds some action, even after the
 * dialog was closed with Escape, so a caller has to look at the dialog's result first.
 */
#include "controls/MergeActDlg.h"

#include "controls/DialogLayout.h"
#include "controls/VdkDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

void TMergeActDlg::TClickLabel::mousePressEvent(QMouseEvent* event)
{
    // An empty OnClick is skipped, because calling an empty std::function throws.
    if (event->button() == Qt::LeftButton && isEnabled() && OnClick)
        OnClick();
    QLabel::mousePressEvent(event);
}

TMergeActDlg::TMergeActDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("MergeActDlg"));
    setProperty("vdkTag", 2985);
    TipLbl = new QLabel(this);
    TipLbl->setObjectName(QStringLiteral("TipLbl"));
    TipLbl->setProperty("vdkTag", 2986);
    TipLbl->setWordWrap(true);
    const int labelWidth = vdkctl::Scaled(this, 306);
    auto label = [this, labelWidth](const char* name, int tag) {
        auto* l = new TClickLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        l->setProperty("vdkTag", tag);
        l->setWordWrap(true);
        l->setFixedWidth(labelWidth);
        return l;
    };
    auto radio = [this](const char* name, int action) {
        auto* b = new QRadioButton(this);
        b->setObjectName(QString::fromLatin1(name));
        // A change of choice fires toggled twice, once for the button that goes off and once for
        // the one that goes on. Only the second may set the action.
        connect(b, &QRadioButton::toggled, this, [this, action](bool on) {
            if (on)
                Choose(action);
        });
        return b;
    };
    // The right button keeps the loaded copy and the left one takes the stored copy; the numbers
    // passed here end up in SelectedAction.
    MergeBtn = radio("MergeBtn", maMerge);
    MergeLbl = label("MergeLbl", 2987);
    RightBtn = radio("RightBtn", maKeepLoaded);
    RightLbl = label("RightLbl", 2988);
    LeftBtn = radio("LeftBtn", maTakeStored);
    LeftLbl = label("LeftLbl", 2989);
    SaveCheck = new QCheckBox(this);
    SaveCheck->setObjectName(QStringLiteral("SaveCheck"));
    SaveCheckLbl = label("SaveCheckLbl", 2968);
    MergeLbl->OnClick = [this] { MergeBtn->setChecked(true); };
    RightLbl->OnClick = [this] { RightBtn->setChecked(true); };
    LeftLbl->OnClick = [this] { LeftBtn->setChecked(true); };
    SaveCheckLbl->OnClick = [this] { SaveCheck->toggle(); };
    OkBtn = new QPushButton(this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setProperty("vdkTag", 700);
    OkBtn->setDefault(true);
    auto* buttons = vdkctl::ButtonBox(this, {{OkBtn, QDialogButtonBox::AcceptRole}});
    connect(OkBtn, &QPushButton::clicked, this, [this] { done(vdkdlg::mrOk); });

    auto* choices = new QGridLayout;
    choices->setHorizontalSpacing(vdkctl::Scaled(this, 4));
    choices->setVerticalSpacing(vdkctl::Scaled(this, 6));
    int row = 0;
    // The first pair spells out its type so that the others can be written as plain braces. The
    // row number goes up only after the label is placed, which keeps button and label on one row.
    for (auto [button, text] : {std::pair<QWidget*, QWidget*>{MergeBtn, MergeLbl}, {RightBtn, RightLbl},
                                {LeftBtn, LeftLbl}}) {
        choices->addWidget(button, row, 0, Qt::AlignTop);
        choices->addWidget(text, row++, 1);
    }
    auto* remember = new QHBoxLayout;
    remember->addWidget(SaveCheck, 0, Qt::AlignTop);
    remember->addWidget(SaveCheckLbl, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TipLbl);
    layout->addSpacing(vdkctl::Scaled(this, 12));
    layout->addLayout(choices);
    layout->addSpacing(vdkctl::Scaled(this, 24));
    layout->addLayout(remember);
    layout->addSpacing(vdkctl::Scaled(this, 8));
    layout->addWidget(buttons);
    // The dialog stays at its layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    vdkctl::ApplyTags(this);
    // This runs Choose through the toggled signal, so it has to come after SaveCheck and
    // SaveCheckLbl exist.
    MergeBtn->setChecked(true);
}

void TMergeActDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    raise();
    activateWindow();
}

void TMergeActDlg::Choose(int action)
{
    SelectedAction = action;
    // Actions 0 and 1 can be remembered, action 2 cannot.
    const bool canRemember = action < maTakeStored;
    SaveCheck->setEnabled(canRemember);
    SaveCheckLbl->setEnabled(canRemember);
    // A tick set earlier is removed, not just greyed out, so it cannot be read along with action
    // 2. Going back to another action enables the check again but does not restore the tick.
    if (!canRemember)
        SaveCheck->setChecked(false);
}
