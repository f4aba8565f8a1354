/*
 * Keeps a scrolling column of rows in step with the list fRows. A row's buttons call back into the
 * list, which adds or removes rows and then tells the rows concerned whether they are last or
 * alone; each such call makes the row work out its buttons again. Signals let the owner follow
 * each step.
 */
#include "controls/RowList.h"

#include "controls/DialogParts.h"

#include <QBoxLayout>
#include <QPushButton>

namespace {

QPushButton* RowButton(const char* text, const char* name, QWidget* parent)
{
    auto* b = vdkctl::Named(new QPushButton(QLatin1String(text), parent), name);
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("+")) * 4 + 8);
    // Otherwise Enter in a surrounding dialog could press a row's button.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TListRow::TListRow(QWidget* parent) : QFrame(parent)
{
    DelBtn = RowButton("-", "DelBtn", this);
    AddBtn = RowButton("+", "AddBtn", this);
}

void TListRow::AddRowButtons(QBoxLayout* layout)
{
    layout->addWidget(DelBtn);
    layout->addWidget(AddBtn);
}

void TListRow::SetIsLast(bool value)
{
    fIsLast = value;
    UpdateButtons();
}

void TListRow::SetOneAndOnly(bool value)
{
    fOneAndOnly = value;
    UpdateButtons();
}

void TListRow::UpdateButtons()
{
    // A last row without a valid restriction shows no "+", so the user has to complete it before
    // adding another.
    ShowRowButtons(fHasValidRestriction && fIsLast, !fOneAndOnly);
}

void TListRow::ShowRowButtons(bool add, bool del)
{
    AddBtn->setVisible(add);
    DelBtn->setVisible(del);
}

TRowList::TRowList(TMakeRow makeRow, const char* panelName, QWidget* parent)
    : QScrollArea(parent), fMakeRow(std::move(makeRow))
{
    setObjectName(QStringLiteral("ScrollBox"));
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fPanel = vdkctl::Named(new QWidget, panelName);
    fRowsLayout = new QVBoxLayout(fPanel);
    fRowsLayout->setContentsMargins(4, 4, 4, 4);
    fRowsLayout->setSpacing(0);
    // The stretch stays the last layout item and holds the rows at the top; AddRow inserts at
    // count() - 1 to stay above it.
    fRowsLayout->addStretch(1);
    setWidget(fPanel);
}

TListRow* TRowList::AddRow()
{
    TListRow* row = fMakeRow(fPanel);
    fRowsLayout->insertWidget(fRowsLayout->count() - 1, row);
    if (!fRows.isEmpty()) {
        fRows.last()->SetIsLast(false);
        fRows.last()->SetOneAndOnly(false);
    }
    row->SetOneAndOnly(fRows.isEmpty());
    row->SetIsLast(true);
    connect(row->AddBtn, &QPushButton::clicked, this, [this] { AddRow(); });
    connect(row->DelBtn, &QPushButton::clicked, this, [this, row] { DeleteRowClick(row); });
    fRows.append(row);
    emit RowAdded(row);
    return row;
}

void TRowList::DeleteRowClick(TListRow* row)
{
    emit DeleteClicked(row);
    if (fRows.size() == 1) {
        row->Clear();
        return;
    }
    if (!RemoveAfterClick) {
        // For a row no longer in the list indexOf gives -1, which RemoveRow ignores.
        RemoveRow(int(fRows.indexOf(row)));
        return;
    }
    // The index is looked up when the queued call runs, because other rows may have gone by then.
    // The pointer is only compared until the row is found.
    QMetaObject::invokeMethod(
        this,
        [this, row] {
            const qsizetype i = fRows.indexOf(row);
            if (i >= 0)
                RemoveRow(int(i));
        },
        Qt::QueuedConnection);
}

void TRowList::RemoveRow(int index)
{
    if (index < 0 || index >= fRows.size())
        return;
    TListRow* row = fRows.takeAt(index);
    emit RowRemoving(row);
    row->OnChange = nullptr;
    row->hide();
    fRowsLayout->removeWidget(row);
    // The row may be the sender of the click that removes it.
    row->deleteLater();
    if (!fRows.isEmpty())
        fRows.last()->SetIsLast(true);
    emit RowRemoved();
}

void TRowList::Clear()
{
    for (TListRow* row : std::as_const(fRows)) {
        // Dropped first, so that nothing the row does while it is destroyed reports a change. The
        // delete is immediate, so a row's own click handler must not get here.
        row->OnChange = nullptr;
        delete row;
    }
    fRows.clear();
}
