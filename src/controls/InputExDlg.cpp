#include "controls/InputExDlg.h"

#include "controls/DialogLayout.h"

#include <QResizeEvent>

TInputExDlg::TInputExDlg(QWidget* parent) : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("InputExDlg"));
    setWindowTitle(QStringLiteral("Caption"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    PromtLbl = new QLabel(this);
    PromtLbl->setObjectName(QStringLiteral("PromtLbl"));
    PromtLbl->setWordWrap(true);
    PromtLbl->setTextFormat(Qt::PlainText);
    Edit = new QLineEdit(this);
    Edit->setObjectName(QStringLiteral("Edit"));
    PromtLbl->setBuddy(Edit);
    Edit->setFocus();
    vdkctl::ApplyTags(this);
    resize(fClientWidth, 120);
    Arrange();
}

void TInputExDlg::resizeEvent(QResizeEvent* event)
{
    TVdkDialog::resizeEvent(event);
    if (!fSkipResize)
        Arrange();
}

void TInputExDlg::Arrange()
{
    fSkipResize = true;
    const int m = S(12);
    const int width = this->width();
    int y = vdkctl::PlaceAt(PromtLbl, m, m, width - 2 * m);
    y = vdkctl::PlaceAt(Edit, m, y + S(8), width - 2 * m);
    const int top = y + S(18);
    vdkctl::PlaceButtonRow({OkBtn, CancelBtn}, width - m - 2 * OkBtn->width() - S(6), top);
    const int height = top + OkBtn->height() + S(8);
    // Only the width stays free for the user.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    resize(width, height);
    setMinimumHeight(height);
    setMaximumHeight(height);
    fSkipResize = false;
}
