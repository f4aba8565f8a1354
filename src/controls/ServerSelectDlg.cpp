#include "controls/ServerSelectDlg.h"

#include "controls/DialogLayout.h"
#include "controls/HelpButton.h"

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
    PortEdit->SetMin(1);
    PortEdit->SetDefaultValue(1026);
    PortEdit->SetPosition(1026);
    PortLbl->setBuddy(PortEdit);
    HelpBtn = new THelpButton(this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setProperty("vdkTag", 816);
    HelpBtn->setAutoDefault(false);
    HelpBtn->HelpKeyword = QStringLiteral("net");
    HelpBtn->resize(OkBtn->size());
    vdkctl::ApplyTags(this);

    connect(IPEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty())
            ManualRadio->setChecked(true);
    });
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
    return host + QLatin1Char(':') + QString::number(PortEdit->Position());
}

void TServerSelectDlg::Arrange()
{
    const int m = S(12);
    const int inner = fClientWidth - 2 * m;
    int y = S(20);
    y = vdkctl::PlaceAt(AutoRadio, m, y, inner - 2 * m) + S(6);
    y = vdkctl::PlaceAt(ManualRadio, m, y, inner - 2 * m) + S(8);
    // The IP line: each control 6 pixels right of the previous one.
    const int lineHeight = std::max(IPEdit->sizeHint().height(), PortEdit->height());
    int x = m;
    IPLbl->setGeometry(x, y, IPLbl->sizeHint().width(), lineHeight);
    x += IPLbl->width() + S(6);
    IPEdit->setGeometry(x, y, S(120), lineHeight);
    x += IPEdit->width() + S(6);
    PortLbl->setGeometry(x, y, PortLbl->sizeHint().width(), lineHeight);
    x += PortLbl->width() + S(6);
    PortEdit->setGeometry(x, y, std::max(S(60), inner - m - x), PortEdit->height());
    ServerGroup->setGeometry(m, S(8), inner, y + lineHeight + S(12));
    const int top = vdkctl::BottomOf(ServerGroup) + S(12);
    const int width = std::max(fClientWidth, x + PortEdit->width() + 2 * m);
    vdkctl::PlaceButtonRow({OkBtn, CancelBtn, HelpBtn}, width - m - 3 * OkBtn->width() - 2 * S(6), top);
    setFixedSize(width, top + OkBtn->height() + S(8));
}
