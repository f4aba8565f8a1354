/*
 * Runs a one-line input dialog whose height follows its prompt. A change of width arrives in
 * resizeEvent, which calls Arrange to wrap the prompt again at the new width; fSkipResize keeps
 * the two from calling each other without end.
 */
#include "controls/InputExDlg.h"

#include "core/Translator.h"

#include <QResizeEvent>

TInputExDlg::TInputExDlg(QWidget* parent) : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("InputExDlg"));
    setWindowTitle(Translator().TranslateStr(6529));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    PromtLbl = new QLabel(this);
    PromtLbl->setObjectName(QStringLiteral("PromtLbl"));
    PromtLbl->setWordWrap(true);
    // Plain text shows a caller's prompt literally, even if it contains markup characters.
    PromtLbl->setTextFormat(Qt::PlainText);
    Edit = new QLineEdit(this);
    Edit->setObjectName(QStringLiteral("Edit"));
    PromtLbl->setBuddy(Edit);
    Edit->setFocus();
    vdkctl::ApplyTags(this);
    // Arrange works from the current width, so the starting width has to be set first.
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
    // Laying out can resize the dialog, and that would enter Arrange again through resizeEvent.
    fSkipResize = true;
    LayRows({{PromtLbl}, {Edit, S(8)}}, width(), S(18), S(8));
    // Only the width stays free for the user; the height follows the wrapped prompt.
    setMinimumWidth(minimumSizeHint().width());
    // This is Qt's largest widget size, so the width has no upper limit.
    setMaximumWidth(QWIDGETSIZE_MAX);
    fSkipResize = false;
}
