/*
 * Presents the library's folder tree to Qt views as a one-column item model. One walk at
 * construction fills a hash with a list of visible children per folder; observer calls then keep
 * the lists in step as rows come, go and move. An index carries the item pointer and the parent is
 * read from the item, so a row number is always found through the parent's list. The library root
 * has no row and stands for the invalid index. Renaming and drag and drop go out to callbacks.
 */
#include "tree/PhraseTreeModel.h"

#include "core/HotkeyCode.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/RootServices.h"
#include "data/VdkData.h"
#include "storage/CustomVdkFile.h"

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QStyle>

namespace vdktree {

namespace {
QString Text(int id) { return Translator().TranslateStr(id); }
} // namespace

// The first state that applies wins, so an item never gets two. In a phrase file a BlockReason of
// 2 or more comes before read-only, and read-only before inactive: with a lower reason, an
// inactive read-only file whose lock failed gets text 2964, not 2965.
QString GetItemStateText(TCustomVdkData* data)
{
    if (!data || data->DataType() == vdkdt::ExtendedFile || data->DataType() == vdkdt::Separator)
        return {};
    auto* file = vdk::FileOf(data);
    if (data->IsPhraseFile() && file) {
        if (file->BlockReason() >= 2)
            return Text(2963);
        if (file->IsReadOnly())
            return file->RootFolder()->FailedToLock() ? Text(2964) : Text(27);
        return file->RootFolder()->Active() ? QString() : Text(2965);
    }
    if (!data->CheckCanChange(false, false))
        return Text(27);
    if (file && file->RootFolder()->FailedToLock())
        return Text(2964);
    if (TCustomVdkFolder* folder = data->AsFolder(); folder && !folder->Active())
        return Text(2965);
    return {};
}

QString GetItemCountText(TCustomVdkData* data)
{
    TCustomVdkFolder* folder = data ? data->AsFolder() : nullptr;
    if (!folder)
        return {};
    QString text;
    // The total includes folders, so they are taken off: a total of 12 with 3 folders gives 9
    // items on the first line and 3 folders on the second.
    const int items = folder->TotalCount() - folder->FolderCount();
    if (items > 0)
        text = Translator().TranslateStr(1014).replace(QLatin1String("%d"), QString::number(items));
    if (folder->FolderCount() > 0) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n");
        text += Translator().TranslateStr(1015).replace(QLatin1String("%d"), QString::number(folder->FolderCount()));
    }
    return text;
}

QString TreeHint(TCustomVdkData* data, int libraryTotalCount)
{
    if (!data || libraryTotalCount < MinItemsForHints)
        return {};
    QString hint = data->GetDataPath(QStringLiteral(" \u00bb "));
    const QString state = GetItemStateText(data);
    if (!state.isEmpty())
        hint += QLatin1Char('\r') + state;
    if (data->IsFolder()) {
        const QString count = GetItemCountText(data);
        if (!count.isEmpty())
            hint += QLatin1Char('\r') + count;
    }
    return hint;
}

QString NodeText(TCustomVdkData* data, bool focused)
{
    if (!data)
        return {};
    auto* d = dynamic_cast<TVdkData*>(data);
    // Only an unfocused row shows its hotkey, which is why SetFocusedItem repaints both rows when
    // the focus moves.
    if (focused || !d || d->Hotkey() == 0)
        return data->Description();
    return data->Description() + QStringLiteral(" (") + vdk::HotkeyToText(d->Hotkey()) + QLatin1Char(')');
}

} // namespace vdktree

TPhraseTreeModel::TPhraseTreeModel(TCustomVdkFolder* libraryRoot, QObject* parent)
    : QAbstractItemModel(parent)
    , fRoot(libraryRoot)
{
    // The lists must stand before the first notice arrives, because RowInserted and RowMoved give
    // up when the parent has none.
    Build();
    if (fRoot && fRoot->Root())
        fRoot->Root()->AddObserver(this);
}

TPhraseTreeModel::~TPhraseTreeModel()
{
    if (fRoot && fRoot->Root())
        fRoot->Root()->RemoveObserver(this);
}

void TPhraseTreeModel::Build()
{
    fRows.clear();
    if (!fRoot)
        return;
    // Walked with a stack of its own: a tree may be nested deeper than the call stack goes.
    std::vector<TCustomVdkFolder*> stack{fRoot};
    while (!stack.empty()) {
        TCustomVdkFolder* folder = stack.back();
        stack.pop_back();
        // Every visited folder gets a list, even an empty one, so that a later RowInserted finds
        // it. The reference stays valid during the loop, as subfolders go on the stack and not yet
        // into the hash.
        TRows& rows = fRows[folder];
        rows.reserve(folder->Count());
        for (int i = 0; i < folder->Count(); ++i) {
            TCustomVdkData* child = folder->Child(i);
            // A child without a node is left out with all below it, so rows can lag behind
            // positions: if the second of three children is left out, the third has position 2 but
            // row 1.
            if (!child->HasTreeNode())
                continue;
            rows.append(child);
            if (TCustomVdkFolder* sub = child->AsFolder())
                stack.push_back(sub);
        }
    }
}

const TPhraseTreeModel::TRows* TPhraseTreeModel::RowsOf(const TCustomVdkData* folder) const
{
    auto it = fRows.constFind(folder);
    return it == fRows.constEnd() ? nullptr : &it.value();
}

TPhraseTreeModel::TRows* TPhraseTreeModel::RowsOf(const TCustomVdkData* folder)
{
    auto it = fRows.find(folder);
    return it == fRows.end() ? nullptr : &it.value();
}

TCustomVdkData* TPhraseTreeModel::RowParent(const TCustomVdkData* node) const
{
    return node ? node->ParentData() : nullptr;
}

int TPhraseTreeModel::RowOf(const TRows& rows, const TCustomVdkData* node) const
{
    // Every child usually has a row, so its position is its row.
    const int pos = node->Position;
    // Position is only a first guess and is checked against the list; when it is off, the linear
    // search decides and gives -1 for a node without a row.
    if (pos >= 0 && pos < rows.size() && rows[pos] == node)
        return pos;
    return int(rows.indexOf(const_cast<TCustomVdkData*>(node)));
}

QModelIndex TPhraseTreeModel::ParentIndex(TCustomVdkData* rowParent) const
{
    return rowParent == fRoot ? QModelIndex() : IndexOf(rowParent);
}

TCustomVdkData* TPhraseTreeModel::Item(const QModelIndex& index) const
{
    // An index of another model may carry a different kind of pointer, so it is refused before the
    // cast.
    return index.isValid() && index.model() == this ? static_cast<TCustomVdkData*>(index.internalPointer()) : nullptr;
}

QModelIndex TPhraseTreeModel::IndexOf(TCustomVdkData* item) const
{
    if (!item || item == fRoot)
        return {};
    const TRows* rows = RowsOf(RowParent(item));
    if (!rows)
        return {};
    const int row = RowOf(*rows, item);
    return row < 0 ? QModelIndex() : createIndex(row, 0, item);
}

QModelIndex TPhraseTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const TCustomVdkData* folder = parent.isValid() ? Item(parent) : fRoot;
    const TRows* rows = RowsOf(folder);
    if (!rows || row >= rows->size())
        return {};
    return createIndex(row, 0, (*rows)[row]);
}

QModelIndex TPhraseTreeModel::parent(const QModelIndex& child) const
{
    TCustomVdkData* item = Item(child);
    if (!item)
        return {};
    return ParentIndex(RowParent(item));
}

int TPhraseTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const TRows* rows = RowsOf(parent.isValid() ? Item(parent) : fRoot);
    return rows ? int(rows->size()) : 0;
}

int TPhraseTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool TPhraseTreeModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant TPhraseTreeModel::data(const QModelIndex& index, int role) const
{
    TCustomVdkData* item = Item(index);
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return vdktree::NodeText(item, item == fFocused);
    case Qt::EditRole:
        return item->Description();
    case Qt::ToolTipRole:
        return vdktree::TreeHint(item, fRoot->TotalCount());
    case Qt::ForegroundRole:
        if (IsCut && IsCut(item))
            return QColor(150, 150, 150);
        return {};
    case Qt::DecorationRole: {
        QStyle* style = QApplication::style();
        if (!style)
            return {};
        static const QIcon folder = style->standardIcon(QStyle::SP_DirIcon);
        static const QIcon file = style->standardIcon(QStyle::SP_DriveHDIcon);
        static const QIcon phrase = style->standardIcon(QStyle::SP_FileIcon);
        // The special folders the program fills itself look apart from the user's phrase files.
        static const QIcon special = style->standardIcon(QStyle::SP_FileDialogDetailedView);
        // The narrower kinds are tested first; a phrase file that is also a folder would otherwise
        // get the folder icon.
        if (item->DataType() == vdkdt::ExtendedFile)
            return special;
        if (item->IsPhraseFile())
            return file;
        return item->IsFolder() ? folder : phrase;
    }
    default:
        return {};
    }
}

bool TPhraseTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TCustomVdkData* item = Item(index);
    if (!item || role != Qt::EditRole)
        return false;
    const QString text = value.toString();
    // When the callback is set, it alone decides whether the new text is taken; the item is
    // written directly only without one.
    if (OnRename)
        return OnRename(item, text);
    item->SetDescription(text);
    return true;
}

Qt::ItemFlags TPhraseTreeModel::flags(const QModelIndex& index) const
{
    TCustomVdkData* item = Item(index);
    // The invalid index stands for the library root, and so for a view's empty area: it can take
    // drops but nothing else.
    if (!item)
        return OnDrop ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (OnMimeData)
        f |= Qt::ItemIsDragEnabled;
    // Every node takes drops: on a phrase they land after it.
    if (OnDrop)
        f |= Qt::ItemIsDropEnabled;
    if (CanRename ? CanRename(item) : item->CheckCanChange(false, false))
        f |= Qt::ItemIsEditable;
    if (!item->IsFolder())
        f |= Qt::ItemNeverHasChildren;
    return f;
}

void TPhraseTreeModel::SetFocusedItem(TCustomVdkData* item)
{
    if (item == fFocused)
        return;
    TCustomVdkData* old = fFocused;
    // Stored before the signals go out, as a view may call data() at once and would still get the
    // old captions. A null item yields an invalid index and is passed over.
    fFocused = item;
    for (TCustomVdkData* d : {old, item})
        if (const QModelIndex i = IndexOf(d); i.isValid())
            emit dataChanged(i, i, {Qt::DisplayRole});
}

void TPhraseTreeModel::RepaintAll()
{
    // Only the rows a view may show need it; a full walk is cheap next to painting.
    for (auto it = fRows.cbegin(); it != fRows.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        const QModelIndex parentIndex = it.key() == fRoot ? QModelIndex() : IndexOf(const_cast<TCustomVdkData*>(it.key()));
        // Only the root may have an invalid index. For another folder it means there is no row,
        // and going on would report its children as top-level rows.
        if (it.key() != fRoot && !parentIndex.isValid())
            continue;
        emit dataChanged(index(0, 0, parentIndex), index(int(it.value().size()) - 1, 0, parentIndex),
                         {Qt::ForegroundRole});
    }
}

// The node must already hang under its parent, through which the list is found. A repeated notice
// is ignored; a null or rowless "before" puts the node last.
void TPhraseTreeModel::RowInserted(TCustomVdkData* node, TCustomVdkData* before)
{
    TCustomVdkData* parentItem = RowParent(node);
    TRows* rows = RowsOf(parentItem);
    if (!rows || rows->contains(node))
        return;
    int row = before ? RowOf(*rows, before) : -1;
    if (row < 0)
        row = int(rows->size());
    // Qt's contract for inserting, removing and moving alike: announce, change the list, then end,
    // so that views never see a half-made change.
    beginInsertRows(ParentIndex(parentItem), row, row);
    rows->insert(row, node);
    if (node->IsFolder())
        fRows.insert(node, TRows());
    endInsertRows();
}

// Needs the node's parent still set, since that leads to the list. Without a row only the
// leftovers are cleared, and no view is told.
void TPhraseTreeModel::RowRemoved(TCustomVdkData* node)
{
    TCustomVdkData* parentItem = RowParent(node);
    TRows* rows = RowsOf(parentItem);
    const int row = rows ? RowOf(*rows, node) : -1;
    if (row < 0) {
        Forget(node);
        return;
    }
    beginRemoveRows(ParentIndex(parentItem), row, row);
    rows->removeAt(row);
    Forget(node);
    endRemoveRows();
}

void TPhraseTreeModel::Forget(TCustomVdkData* node)
{
    // Rows of a folder whose own row goes: its children left before it, but a
    // child left over must not keep a pointer to freed memory.
    fRows.remove(node);
    // A new item at the same address would otherwise pass for the focused one and lose its hotkey
    // text.
    if (fFocused == node)
        fFocused = nullptr;
}

void TPhraseTreeModel::RowMoved(TCustomVdkData* node, TCustomVdkData* before)
{
    TCustomVdkData* parentItem = RowParent(node);
    TRows* rows = RowsOf(parentItem);
    const int from = rows ? int(rows->indexOf(node)) : -1;
    if (from < 0)
        return;
    int to = before ? int(rows->indexOf(before)) : int(rows->size());
    if (to < 0)
        to = int(rows->size());
    // Already in place: for the node in row 2, target 2 is before itself and target 3 before its
    // next sibling. beginMoveRows refuses both.
    if (to == from || to == from + 1)
        return;
    const QModelIndex parentIndex = ParentIndex(parentItem);
    if (!beginMoveRows(parentIndex, from, from, parentIndex, to))
        return;
    rows->removeAt(from);
    // The target counts rows as they were before the move. In A B C D, moving A before D gives
    // from 0 and to 3; with A out, D slides to 2, so A goes in at 2: B C A D. Moving D before B
    // gives to 1, where nothing shifts.
    rows->insert(to > from ? to - 1 : to, node);
    endMoveRows();
}

void TPhraseTreeModel::RowChanged(TCustomVdkData* node)
{
    const QModelIndex i = IndexOf(node);
    if (i.isValid())
        emit dataChanged(i, i);
}

void TPhraseTreeModel::NodeFreed(TCustomVdkData* node)
{
    // The row went before (RowRemoved); a node freed without one leaves nothing behind either.
    if (fRows.contains(node) || fFocused == node)
        RowRemoved(node);
}

qsizetype TPhraseTreeModel::BytesUsed() const
{
    // Per folder: one hash node (key, value, bucket) and the list's buffer.
    qsizetype bytes = sizeof(*this);
    // An estimate that counts reserved room, not just used rows: with 8-byte pointers, a list with
    // capacity 10 adds 80 bytes to its folder's fixed share.
    for (auto it = fRows.cbegin(); it != fRows.cend(); ++it)
        bytes += qsizetype(sizeof(void*) * 2 + sizeof(TRows) + 16) + it.value().capacity() * qsizetype(sizeof(void*));
    return bytes;
}

QStringList TPhraseTreeModel::mimeTypes() const
{
    // Qt's item views check an entering drag against these formats, so a drag with none of them is
    // turned away before OnCanDrop is asked.
    return {QStringLiteral("application/x-vondraskellin-tree"), QStringLiteral("text/uri-list"),
            QStringLiteral("text/plain"), QStringLiteral("text/html"), QStringLiteral("text/rtf")};
}

QMimeData* TPhraseTreeModel::mimeData(const QModelIndexList& indexes) const
{
    // A null result makes the view start no drag; flags() offers dragging only while the callback
    // is set.
    return OnMimeData ? OnMimeData(indexes) : nullptr;
}

bool TPhraseTreeModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                       const QModelIndex& parent) const
{
    return OnCanDrop && OnCanDrop(data, action, row, parent);
}

bool TPhraseTreeModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int,
                                    const QModelIndex& parent)
{
    // Row -1 is Qt's sign for a drop on the parent item itself, not between its rows; the callback
    // gets it unchanged.
    return OnDrop && OnDrop(data, action, row, parent);
}
