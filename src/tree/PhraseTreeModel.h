// The phrase library as a Qt item model for the editor's tree view. The
// internal pointer of an index is the item; the model keeps its own list of
// rows per folder, fed by the data model's observer events, so that every
// begin/end pair sees a consistent state even while the data model is in the
// middle of a change. Only items that have a tree row (the user may read them)
// appear; the library root is the view's invisible root.
#pragma once

#include "data/DataObserver.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <functional>

class TCustomVdkData;
class TCustomVdkFolder;

namespace vdktree {
// The state line of a node's hint; empty when there is nothing to say.
QString GetItemStateText(TCustomVdkData* data);
// "n items" and "n folders" lines of a folder's hint.
QString GetItemCountText(TCustomVdkData* data);
// The hint of a tree node: shown only from 50 items in the library on.
QString TreeHint(TCustomVdkData* data, int libraryTotalCount);
constexpr int MinItemsForHints = 50;
// The description with the hotkey in brackets, except on the focused node,
// whose in-place edit starts from the bare description.
QString NodeText(TCustomVdkData* data, bool focused);
} // namespace vdktree

class TPhraseTreeModel : public QAbstractItemModel, public TDataObserver {
public:
    // The model registers itself with the library and lists the rows it has now.
    explicit TPhraseTreeModel(TCustomVdkFolder* libraryRoot, QObject* parent = nullptr);
    ~TPhraseTreeModel() override;

    TCustomVdkFolder* LibraryRoot() const { return fRoot; }
    TCustomVdkData* Item(const QModelIndex& index) const;
    // Invalid for the library root and for items without a row.
    QModelIndex IndexOf(TCustomVdkData* item) const;

    // The focused node shows no hotkey suffix.
    void SetFocusedItem(TCustomVdkData* item);
    TCustomVdkData* FocusedItem() const { return fFocused; }
    // Items of a pending cut are drawn grey.
    std::function<bool(TCustomVdkData*)> IsCut;
    // In-place rename: the new description; false refuses it.
    std::function<bool(TCustomVdkData*, const QString&)> OnRename;
    // Whether the item may be renamed in place.
    std::function<bool(TCustomVdkData*)> CanRename;
    // Repaints every row (a cut began or ended).
    void RepaintAll();

    // Drag and drop, decided by the editor; while unset the tree neither drags nor takes drops.
    std::function<QMimeData*(const QModelIndexList&)> OnMimeData;
    std::function<bool(const QMimeData*, Qt::DropAction, int row, const QModelIndex& parent)> OnCanDrop;
    std::function<bool(const QMimeData*, Qt::DropAction, int row, const QModelIndex& parent)> OnDrop;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction | Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // TDataObserver
    void RowInserted(TCustomVdkData* node, TCustomVdkData* before) override;
    void RowRemoved(TCustomVdkData* node) override;
    void RowMoved(TCustomVdkData* node, TCustomVdkData* before) override;
    void RowChanged(TCustomVdkData* node) override;
    void NodeFreed(TCustomVdkData* node) override;

    // Bytes the model holds beyond the data model (for the memory benchmark).
    qsizetype BytesUsed() const;

private:
    using TRows = QList<TCustomVdkData*>;
    const TRows* RowsOf(const TCustomVdkData* folder) const;
    TRows* RowsOf(const TCustomVdkData* folder);
    // The parent whose rows hold the node: the library root stands for the view's root.
    TCustomVdkData* RowParent(const TCustomVdkData* node) const;
    int RowOf(const TRows& rows, const TCustomVdkData* node) const;
    QModelIndex ParentIndex(TCustomVdkData* rowParent) const;
    void Build();
    void Forget(TCustomVdkData* node);

    TCustomVdkFolder* fRoot;
    // Rows by folder: only folders that have a row themselves (and the root).
    QHash<const TCustomVdkData*, TRows> fRows;
    TCustomVdkData* fFocused = nullptr;
};
