// The flat list of search hits behind the editor's list view: one row per
// hit, in the order the search found them. Hits that are freed leave the list.
#pragma once

#include "data/DataObserver.h"

#include <QAbstractListModel>
#include <QList>

class TVdkRootServices;

class TSearchHitModel : public QAbstractListModel, public TDataObserver {
public:
    explicit TSearchHitModel(TVdkRootServices* root, QObject* parent = nullptr);
    ~TSearchHitModel() override;

    void SetItems(const QList<TCustomVdkData*>& items);
    void Clear() { SetItems({}); }
    TCustomVdkData* Item(const QModelIndex& index) const;
    // The first row of the item; invalid when it is no hit.
    QModelIndex IndexOf(TCustomVdkData* item) const;
    const QList<TCustomVdkData*>& Items() const { return fItems; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void RowChanged(TCustomVdkData* node) override;
    void NodeFreed(TCustomVdkData* node) override;

private:
    TVdkRootServices* fRoot;
    QList<TCustomVdkData*> fItems;
};
