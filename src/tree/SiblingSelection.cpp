#include "tree/SiblingSelection.h"

#include <algorithm>

namespace vdktree {

namespace {

// Walks with step +1 (down) or -1 (up); `last` is the far sibling in that direction.
void Extend(TSiblingRun& run, int target, int step)
{
    const int count = int(run.Selected.size());
    const int f = run.Focus;
    if (f < 0 || f >= count)
        return;
    const int last = step > 0 ? count - 1 : 0;
    if (target < 0 || target >= count)
        target = last;
    const auto beyond = [&](int i) { return step > 0 ? i > target : i < target; };
    // The run end: the last selected row reached from F through selected rows, stopping at Target.
    int r = f;
    for (int i = f + step; i >= 0 && i < count && run.Selected[size_t(i)]; i += step) {
        r = i;
        if (i == target)
            break;
    }
    bool grow = false;
    for (int i = f; i >= 0 && i < count && !beyond(i); i += step)
        if (!run.Selected[size_t(i)]) {
            grow = true;
            break;
        }
    int end = grow ? r : f;
    for (int i = end;; i += step) {
        end = i;
        if (i == target || i == last) {
            run.Selected[size_t(i)] = true;
            break;
        }
        run.Selected[size_t(i)] = grow;
    }
    if (grow && r != f)
        for (int i = f; i != r; i += step)
            run.Selected[size_t(i)] = false;
    run.Focus = end;
}

} // namespace

void ExtendSelectionDown(TSiblingRun& run, int target)
{
    Extend(run, target, 1);
}

void ExtendSelectionUp(TSiblingRun& run, int target)
{
    Extend(run, target, -1);
}

int PageDownSibling(int count, int row, int pageSize)
{
    if (row < 0 || row >= count - 1)
        return row;
    return std::min(count - 1, row + std::max(pageSize, 1));
}

int PageUpSibling(int row, int pageSize)
{
    if (row <= 0)
        return row;
    return std::max(0, row - std::max(pageSize, 1));
}

} // namespace vdktree

TSiblingSelectionModel::TSiblingSelectionModel(QAbstractItemModel* model, QObject* parent)
    : QItemSelectionModel(model, parent)
{
}

bool TSiblingSelectionModel::SelectionParent(QModelIndex& parent) const
{
    const QItemSelection current = selection();
    for (const QItemSelectionRange& range : current)
        if (range.isValid()) {
            parent = range.parent();
            return true;
        }
    return false;
}

void TSiblingSelectionModel::select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command)
{
    select(QItemSelection(index, index), command);
}

void TSiblingSelectionModel::select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command)
{
    if (!(command & (Select | Toggle)) || selection.isEmpty()) {
        QItemSelectionModel::select(selection, command);
        return;
    }
    // The folder the selection keeps: that of the focused row when it is
    // among the new rows (a click or a key), else that of the first new row.
    const QModelIndex cur = currentIndex();
    QModelIndex parent = selection.first().parent();
    if (cur.isValid() && selection.contains(cur))
        parent = cur.parent();
    QItemSelection kept;
    for (const QItemSelectionRange& range : selection)
        if (range.isValid() && range.parent() == parent)
            kept.append(range);
    QModelIndex oldParent;
    if (!(command & Clear) && SelectionParent(oldParent) && oldParent != parent)
        command |= Clear;
    QItemSelectionModel::select(kept, command);
}

void TSiblingSelectionModel::setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command)
{
    // Focusing a row of another folder ends a selection there.
    QModelIndex oldParent;
    if (index.isValid() && SelectionParent(oldParent) && oldParent != index.parent() && !(command & Clear))
        clearSelection();
    QItemSelectionModel::setCurrentIndex(index, command);
}
