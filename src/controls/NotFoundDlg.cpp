/*
 * Shows a message with three answers, each a radio button without text next to a wrapping label.
 * The labels' mouse events come through eventFilter, which checks the button belonging to the
 * label. Choice reads the answer back from the buttons, so there is no second copy to keep in
 * step.
 */
#include "controls/NotFoundDlg.h"

#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>

TNotFoundDlg::TNotFoundDlg(QWidget* parent)
    : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("NotFoundDlg"));
    setProperty("vdkTag", 2700);
    LogoImage = vdkctl::MakeLabel(this, "LogoImage");
    LogoImage->setPixmap(QApplication::windowIcon().pixmap(S(48), S(48)));
    LogoImage->setFixedSize(S(48), S(48));
    MsgLbl = vdkctl::MakeLabel(this, "MsgLbl", 2701, true);
    static const char* const radioNames[] = {"Radio1", "Radio2", "Radio3"};
    static const char* const labelNames[] = {"RadioLbl1", "RadioLbl2", "RadioLbl3"};
    for (int i = 0; i < 3; ++i) {
        Radios[i] = vdkctl::MakePart<QRadioButton>(this, radioNames[i]);
        // The three labels take tags 2703, 2704 and 2705.
        RadioLbls[i] = vdkctl::MakeLabel(this, labelNames[i], 2703 + i, true);
        RadioLbls[i]->installEventFilter(this);
        RadioLbls[i]->setBuddy(Radios[i]);
    }
    Radios[0]->setChecked(true);
    // The logo left of the message and the three choices, each radio beside its wrapping label.
    fContent = new QWidget(this);
    auto* grid = new QGridLayout(fContent);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(S(4));
    grid->setVerticalSpacing(S(6));
    // The extra S(8) keeps the text clear of the logo, which is S(48) wide.
    grid->setColumnMinimumWidth(0, S(48) + S(8));
    // The logo spans four rows: the message in row 0 and the answers in rows 1 to 3. Adding the
    // parts to the grid moves them into fContent, all radio buttons together, so they still
    // exclude each other.
    grid->addWidget(LogoImage, 0, 0, 4, 1, Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(MsgLbl, 0, 1, 1, 2);
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(Radios[i], i + 1, 1, Qt::AlignTop);
        grid->addWidget(RadioLbls[i], i + 1, 2);
    }
    grid->setColumnStretch(2, 1);
    vdkctl::ApplyTags(this);
    Arrange();
}

int TNotFoundDlg::Choice() const
{
    for (int i = 0; i < 3; ++i)
        if (Radios[i]->isChecked())
            return i;
    // With nothing checked the first answer counts, the same one the constructor selects.
    return 0;
}

bool TNotFoundDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease)
        for (int i = 0; i < 3; ++i)
            if (watched == RadioLbls[i])
                Radios[i]->setChecked(true);
    // The release is not swallowed; the base class still sees it.
    return TVdkDialog::eventFilter(watched, event);
}

void TNotFoundDlg::Arrange()
{
    LayRows({{fContent}}, S(400), S(6), S(12));
}
