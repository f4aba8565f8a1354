/*
 * Shows a list of node pointers to a Qt view and keeps it in step with the data it observes. Item
 * turns an index into a node or null, and data and flags build on that one check, so a foreign or
 * outdated index gets an empty answer. Notices from the root repaint or remove rows from
 * construction to destruction, so a non-null root must outlive the model.
 */
#include "tree/SearchHitModel.h"

#include "data/CustomVdkData.h"
#include "data/RootServices.h"
#include "tree/PhraseTreeModel.h"

TSearchHitModel::TSearchHitModel(TVdkRootServices* root, QObject* parent)
    : QAbstractListModel(parent)
    , fRoot(root)
{
    if (fRoot)
        fRoot->AddObserver(this);
}

TSearchHitModel::~TSearchHitModel()
{
    if (fRoot)
        fRoot->RemoveObserver(this);
}

void TSearchHitModel::SetItems(const QList<TCustomVdkData*>& items)
{
    beginResetModel();
    fItems = items;
    endResetModel();
}

TCustomVdkData* TSearchHitModel::Item(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || index.row() >= fItems.size())
        return nullptr;
    return fItems[index.row()];
}

QModelIndex TSearchHitModel::IndexOf(TCustomVdkData* item) const
{
    const qsizetype row = item ? fItems.indexOf(item) : -1;
    return row < 0 ? QModelIndex() : index(int(row), 0);
}

int TSearchHitModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(fItems.size());
}

QVariant TSearchHitModel::data(const QModelIndex& index, int role) const
{
    TCustomVdkData* item = Item(index);
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return vdktree::NodeText(item, false);
    case Qt::ToolTipRole:
        // The list shows where each hit lives.
        return item->GetDataPath(QStringLiteral(" \u00bb "));
    default:
        return {};
    }
}

Qt::ItemFlags TSearchHitModel::flags(const QModelIndex& index) const
{
    return Item(index) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
}

void TSearchHitModel::RowChanged(TCustomVdkData* node)
{
    // Goes on after the first match: SetItems does not weed out duplicates, and each such row
    // needs its repaint.
    for (qsizetype i = 0; i < fItems.size(); ++i)
        if (fItems[i] == node)
            emit dataChanged(index(int(i)), index(int(i)));
}

void TSearchHitModel::NodeFreed(TCustomVdkData* node)
{
    // Runs backwards so that a removal does not shift rows still to be checked: with the node at
    // rows 1 and 3, row 3 goes first and 1 stays right.
    for (qsizetype i = fItems.size() - 1; i >= 0; --i)
        if (fItems[i] == node) {
            beginRemoveRows({}, int(i), int(i));
            fItems.removeAt(i);
            endRemoveRows();
        }
}
