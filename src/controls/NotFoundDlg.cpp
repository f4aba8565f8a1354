#include "controls/NotFoundDlg.h"

#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>

TNotFoundDlg::TNotFoundDlg(QWidget* parent)
    : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("NotFoundDlg"));
    setProperty("vdkTag", 2700);
    LogoImage = vdkctl::MakeLabel(this, "LogoImage");
    LogoImage->setPixmap(QApplication::windowIcon().pixmap(S(48), S(48)));
    LogoImage->setGeometry(S(12), S(12), S(48), S(48));
    MsgLbl = vdkctl::MakeLabel(this, "MsgLbl", 2701, true);
    static const char* const radioNames[] = {"Radio1", "Radio2", "Radio3"};
    static const char* const labelNames[] = {"RadioLbl1", "RadioLbl2", "RadioLbl3"};
    for (int i = 0; i < 3; ++i) {
        Radios[i] = vdkctl::MakePart<QRadioButton>(this, radioNames[i]);
        RadioLbls[i] = vdkctl::MakeLabel(this, labelNames[i], 2703 + i, true);
        RadioLbls[i]->installEventFilter(this);
        RadioLbls[i]->setBuddy(Radios[i]);
    }
    Radios[0]->setChecked(true);
    vdkctl::ApplyTags(this);
    Arrange();
}

int TNotFoundDlg::Choice() const
{
    for (int i = 0; i < 3; ++i)
        if (Radios[i]->isChecked())
            return i;
    return 0;
}

bool TNotFoundDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        for (int i = 0; i < 3; ++i)
            if (watched == RadioLbls[i])
                Radios[i]->setChecked(true);
    return TVdkDialog::eventFilter(watched, event);
}

void TNotFoundDlg::Arrange()
{
    const int m = S(12), left = S(72), w = S(400) - left - m;
    int y = vdkctl::PlaceAt(MsgLbl, left, m, w);
    int radioTop = y + m;
    for (int i = 0; i < 3; ++i) {
        const QSize radio = Radios[i]->sizeHint();
        Radios[i]->setGeometry(left, radioTop, radio.width(), radio.height());
        const int labelLeft = left + radio.width() + S(4);
        const int labelWidth = S(400) - labelLeft - m;
        const int labelHeight = RadioLbls[i]->heightForWidth(labelWidth);
        const int minHeight = RadioLbls[i]->fontMetrics().height();
        RadioLbls[i]->setGeometry(labelLeft, radioTop + (radio.height() - minHeight) / 2, labelWidth, labelHeight);
        radioTop = vdkctl::BottomOf(RadioLbls[i]) + S(6);
    }
    const int top = std::max(radioTop, vdkctl::BottomOf(LogoImage)) + S(6);
    vdkctl::PlaceButtonRow({OkBtn, CancelBtn}, S(400) - m - 2 * OkBtn->width() - S(6), top);
    setFixedSize(S(400), top + OkBtn->height() + m);
}
