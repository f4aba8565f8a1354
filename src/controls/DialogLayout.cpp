/*
 * Gives dialogs built in code their common layout: scaled distances, rows of parts, gaps between
 * rows and a fixed window size. A dialog typically creates its buttons, applies the text tags,
 * then calls FillRows and after it FitFixed, since the size depends on the rows and their texts.
 */
#include "controls/DialogLayout.h"

namespace vdkctl {

// The division drops the fraction: 75 at 144 dpi gives 112. Without a widget, or with a dpi of 0,
// px comes back unchanged.
int Scaled(const QWidget* widget, int px)
{
    const int dpi = widget ? widget->logicalDpiX() : 96;
    return px * (dpi > 0 ? dpi : 96) / 96;
}

int PlaceAt(QWidget* widget, int left, int top, int width)
{
    // A height for width of 0 or less is no usable answer, so the size hint takes its place.
    int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
    if (height <= 0)
        height = widget->sizeHint().height();
    widget->setGeometry(left, top, width, height);
    return top + height;
}

} // namespace vdkctl

#include "controls/ControlTexts.h"
#include "controls/FormTranslator.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vdkctl {

QWidget* RowOf(QWidget* parent, const QList<QWidget*>& parts, int spacing)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* part : parts) {
        part->setParent(row);
        layout->addWidget(part);
    }
    // The stretch is the last item and takes the spare width; a caller that wants a part to grow
    // has to remove it.
    layout->addStretch(1);
    return row;
}

void FillRows(QVBoxLayout* layout, const QList<TGapRow>& rows)
{
    // Deleting a layout item frees the item and not its widget, so the same widgets can be added
    // again below.
    while (QLayoutItem* item = layout->takeAt(0))
        delete item;
    const TGapRow* previous = nullptr;
    for (const TGapRow& row : rows) {
        // A child that was never shown also reports isHidden. The second test limits the skip to
        // widgets hidden by an explicit call, so the first layout before showing keeps its rows.
        if (row.Widget->isHidden() && row.Widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            continue;
        // Gaps do not add up: 18 below one row and 10 above the next give 18. The first shown row
        // gets no gap, whatever its GapAbove says.
        if (previous)
            layout->addSpacing(std::max(previous->GapBelow, row.GapAbove));
        layout->addWidget(row.Widget, row.Stretch);
        previous = &row;
    }
}

void FitFixed(QWidget* window, QLayout* layout, int width)
{
    layout->activate();
    // A request for 350 becomes 400 when the rows need 400. The height is taken for that final
    // width, since wrapped labels grow shorter as they widen.
    const int w = std::max(width, layout->totalMinimumSize().width());
    const int h = layout->hasHeightForWidth() ? layout->totalHeightForWidth(w) : layout->totalSizeHint().height();
    window->setFixedSize(w, h);
    layout->setGeometry(window->rect());
    // Boxes inside follow at once, also while the window is hidden, so callers can read the places.
    const QList<QWidget*> children = window->findChildren<QWidget*>();
    for (QWidget* child : children)
        if (child->layout() && !child->isWindow())
            child->layout()->setGeometry(child->rect());
}

QDialogButtonBox* ButtonBox(QWidget* parent,
                            const QList<QPair<QPushButton*, QDialogButtonBox::ButtonRole>>& buttons)
{
    auto* box = new QDialogButtonBox(parent);
    box->setObjectName(QStringLiteral("ButtonBox"));
    // addButton makes the box the parent of the button, whatever parent it had before.
    for (const auto& [button, role] : buttons)
        box->addButton(button, role);
    return box;
}

void ApplyTags(QWidget* root)
{
    TranslateForm(root);
}

QPushButton* AddDialogButton(QDialog* dialog, const char* objectName, int modalResult)
{
    auto* button = new QPushButton(dialog);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoDefault(false);
    button->resize(Scaled(dialog, 75), Scaled(dialog, 25));
    // With a result of 0 the click stays unconnected and the caller has to handle it.
    if (modalResult != 0)
        QObject::connect(button, &QPushButton::clicked, dialog, [dialog, modalResult] { dialog->done(modalResult); });
    return button;
}

} // namespace vdkctl
