#include "controls/DDActDlg.h"

#include "controls/DialogLayout.h"

#include <QEvent>
#include <QFileInfo>

TDDActDlg::TDDActDlg(QWidget* parent) : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("DDActDlg"));
    setProperty("vdkTag", 2051);
    TipLbl = new QLabel(this);
    TipLbl->setObjectName(QStringLiteral("TipLbl"));
    TipLbl->setProperty("vdkTag", 2052);
    TipLbl->setWordWrap(true);
    TipLbl->setTextFormat(Qt::PlainText);
    const char* const radioNames[4] = {"EmbedRadio", "InsertRadio", "OpenRadio", "ImportRadio"};
    const char* const labelNames[4] = {"EmbedLbl", "InsertLbl", "OpenLbl", "ImportLbl"};
    for (int i = 0; i < 4; ++i) {
        fRadios[i] = new QRadioButton(this);
        fRadios[i]->setObjectName(QString::fromLatin1(radioNames[i]));
        fLabels[i] = new QLabel(this);
        fLabels[i]->setObjectName(QString::fromLatin1(labelNames[i]));
        fLabels[i]->setWordWrap(true);
        fLabels[i]->installEventFilter(this);
        connect(fRadios[i], &QRadioButton::clicked, this, [this, i] { DDActIndex = i; });
    }
    EmbedRadio = fRadios[0];
    InsertRadio = fRadios[1];
    OpenRadio = fRadios[2];
    ImportRadio = fRadios[3];
    EmbedLbl = fLabels[0];
    EmbedLbl->setProperty("vdkTag", 2053);
    InsertLbl = fLabels[1];
    InsertLbl->setProperty("vdkTag", 2054);
    OpenLbl = fLabels[2];
    OpenLbl->setProperty("vdkTag", 2055);
    ImportLbl = fLabels[3];
    ImportLbl->setProperty("vdkTag", 2059);
    SameActCheck = new QCheckBox(this);
    SameActCheck->setObjectName(QStringLiteral("SameActCheck"));
    SameActCheck->setProperty("vdkTag", 2056);
    NotAgainCheck = new QCheckBox(this);
    NotAgainCheck->setObjectName(QStringLiteral("NotAgainCheck"));
    NotAgainCheck->setProperty("vdkTag", 2057);
    NotAgainCheck->setChecked(false);
    NotAgainCheck->hide();
    vdkctl::ApplyTags(this);
    fTipFormat = TipLbl->text();
    fSameFormat = SameActCheck->text();
    Arrange();
}

void TDDActDlg::Setup(const QString& fileName, int fileCount, bool showEmbed, bool showImport)
{
    QString tip = fTipFormat;
    TipLbl->setText(tip.replace(QLatin1String("%s"), QFileInfo(fileName).fileName()));
    EmbedRadio->setVisible(showEmbed);
    EmbedLbl->setVisible(showEmbed);
    ImportRadio->setVisible(showImport);
    ImportLbl->setVisible(showImport);
    SameActCheck->setVisible(fileCount > 1);
    QString same = fSameFormat;
    SameActCheck->setText(same.replace(QLatin1String("%d"), QString::number(fileCount)));
    Arrange();
}

bool TDDActDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < 4; ++i) {
            if (watched == fLabels[i] && fRadios[i]->isEnabled()) {
                fRadios[i]->setChecked(true);
                DDActIndex = i;
            }
        }
    }
    return TVdkDialog::eventFilter(watched, event);
}

void TDDActDlg::Arrange()
{
    const int m = S(12);
    const int w = fClientWidth - 2 * m;
    const int radioWidth = EmbedRadio->sizeHint().width();
    const int labelLeft = m + radioWidth + S(4);
    auto placeChoice = [&](int i, int top) {
        fRadios[i]->setGeometry(m, top, radioWidth, fRadios[i]->sizeHint().height());
        return vdkctl::PlaceAt(fLabels[i], labelLeft, top + S(2), fClientWidth - m - labelLeft);
    };
    const int tipBottom = vdkctl::PlaceAt(TipLbl, m, m, w);
    int top = tipBottom + S(18);
    if (!EmbedRadio->isHidden())
        top = placeChoice(0, top) + S(10);
    int bottom = placeChoice(1, top);
    bottom = placeChoice(2, bottom + S(10));
    if (!ImportRadio->isHidden())
        bottom = placeChoice(3, bottom + S(10));
    top = bottom + S(24);
    if (!SameActCheck->isHidden()) {
        bottom = vdkctl::PlaceAt(SameActCheck, m, top, w);
        top = bottom + S(6);
    }
    if (!NotAgainCheck->isHidden())
        bottom = vdkctl::PlaceAt(NotAgainCheck, m, top, w);
    const int buttonTop = bottom + S(12);
    vdkctl::PlaceButtonRow({OkBtn, CancelBtn}, fClientWidth - m - 2 * OkBtn->width() - S(6), buttonTop);
    setFixedSize(fClientWidth, buttonTop + OkBtn->height() + S(8));
    const int choice = EmbedRadio->isHidden() ? 1 : 0;
    fRadios[choice]->setChecked(true);
    DDActIndex = choice;
}
