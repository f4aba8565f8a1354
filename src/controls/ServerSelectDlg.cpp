/*
 * Offers two exclusive choices, an automatic server or one given by host and port, and turns the
 * answer into a single text through Server(). Filling in the host or changing the port selects the
 * manual choice by itself. Neither choice is selected at first, so Server() is empty until the
 * user or the caller picks one.
 */
#include "controls/ServerSelectDlg.h"

#include "controls/DialogLayout.h"
#include "controls/HelpButton.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

TServerSelectDlg::TServerSelectDlg(QWidget* parent) : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("ServerSelectDlg"));
    setProperty("vdkTag", 70);
    ServerGroup = new QGroupBox(this);
    ServerGroup->setObjectName(QStringLiteral("ServerGroup"));
    AutoRadio = new QRadioButton(ServerGroup);
    AutoRadio->setObjectName(QStringLiteral("AutoRadio"));
    AutoRadio->setProperty("vdkTag", 73);
    ManualRadio = new QRadioButton(ServerGroup);
    ManualRadio->setObjectName(QStringLiteral("ManualRadio"));
    ManualRadio->setProperty("vdkTag", 74);
    IPLbl = new QLabel(ServerGroup);
    IPLbl->setObjectName(QStringLiteral("IPLbl"));
    IPLbl->setProperty("vdkTag", 71);
    IPEdit = new QLineEdit(ServerGroup);
    IPEdit->setObjectName(QStringLiteral("IPEdit"));
    IPLbl->setBuddy(IPEdit);
    PortLbl = new QLabel(ServerGroup);
    PortLbl->setObjectName(QStringLiteral("PortLbl"));
    PortLbl->setProperty("vdkTag", 72);
    PortEdit = new TStdSpinEdit(ServerGroup);
    PortEdit->setObjectName(QStringLiteral("PortEdit"));
    // The limit goes in before the default and the position, which are checked against it.
    PortEdit->SetMin(1);
    PortEdit->SetDefaultValue(1026);
    PortEdit->SetPosition(1026);
    PortLbl->setBuddy(PortEdit);
    HelpBtn = new THelpButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setProperty("vdkTag", 816);
    HelpBtn->setAutoDefault(false);
    HelpBtn->HelpKeyword = QStringLiteral("net");
    ButtonBox->addButton(HelpBtn, QDialogButtonBox::HelpRole);
    IPEdit->setMinimumWidth(S(120));
    PortEdit->setMinimumWidth(S(60));
    auto* group = new QVBoxLayout(ServerGroup);
    group->setSpacing(0);
    group->addWidget(AutoRadio);
    group->addSpacing(S(6));
    group->addWidget(ManualRadio);
    group->addSpacing(S(8));
    group->addWidget(vdkctl::RowOf(ServerGroup, {IPLbl, IPEdit, PortLbl, PortEdit}, S(6)));
    vdkctl::ApplyTags(this);

    // Connected after the port got its first value, so building the dialog does not select Manual.
    // Emptying the host leaves the choice as it is.
    connect(IPEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty())
            ManualRadio->setChecked(true);
    });
    // Changed also follows a SetPosition that alters the text, so a caller that fills in the port
    // and wants Auto has to check AutoRadio afterwards.
    connect(PortEdit, &TStdSpinEdit::Changed, this, [this] { ManualRadio->setChecked(true); });
    Arrange();
}

QString TServerSelectDlg::Server() const
{
    if (AutoRadio->isChecked())
        return QStringLiteral("auto");
    if (!ManualRadio->isChecked())
        return {};
    // Any host name is accepted, short ones ("nas", "::1") included.
    const QString host = IPEdit->text().trimmed();
    if (host.isEmpty())
        return {};
    // Host "nas" with port 1026 gives "nas:1026". A host may hold colons itself, so the port is
    // what follows the last one: "::1" gives "::1:1026".
    return host + QLatin1Char(':') + QString::number(PortEdit->Position());
}

void TServerSelectDlg::Arrange()
{
    LayRows({{ServerGroup}}, fClientWidth, S(12), S(8));
}
