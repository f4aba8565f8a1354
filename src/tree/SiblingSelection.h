// A multiple selection in the phrase views stays among the siblings of one
// folder: the selection model drops what lies elsewhere, and the Shift keys of
// the editor extend the run along the siblings only, anchored at the far end
// of the selected run.
#pragma once

#include <QItemSelectionModel>
#include <vector>

namespace vdktree {

// One folder's children as the Shift selection sees them: which are
// selected, and the focused row.
struct TSiblingRun {
    std::vector<bool> Selected;
    int Focus = -1;
};

// Extends or shrinks the selection from the focused row towards Target (-1:
// the last sibling), then focuses the row where the walk ended. Nothing
// without a focused row.
void ExtendSelectionDown(TSiblingRun& run, int target);
// The mirror image towards the first sibling.
void ExtendSelectionUp(TSiblingRun& run, int target);
// The sibling a page further down (up) from row: at most pageSize steps, and
// never past the last (first) sibling.
int PageDownSibling(int count, int row, int pageSize);
int PageUpSibling(int row, int pageSize);

} // namespace vdktree

class TSiblingSelectionModel : public QItemSelectionModel {
public:
    explicit TSiblingSelectionModel(QAbstractItemModel* model, QObject* parent = nullptr);

    void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;

private:
    // The parent every selected index shares; invalid-but-set for top-level rows.
    bool SelectionParent(QModelIndex& parent) const;
};
