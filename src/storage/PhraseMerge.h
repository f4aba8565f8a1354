// Bringing the other side's changes of a shared phrase file into the loaded
// tree: a three-way merge of the loaded tree, the stored copy as it is now,
// and the base, the copy both sides last agreed on (taken at the last load,
// save or merge). Against the base it is plain who added, changed, moved or
// removed an item; without one nothing is removed and nothing is dropped.
//
// Node dates come from the clock of whichever computer made the change, so a
// skewed clock can only decide which of two changes of the same item wins;
// whether an item is new or removed never depends on a date.
#pragma once

#include "core/DateTime.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class TCustomVdkData;
class TCustomVdkFile;

namespace vdkmerge {

// Ordinary phrase files name their items by id; TextExpander files by UUID,
// since their ids are made up anew at every load.
enum class TKeyKind : quint8 { ID, UUID };

// One item as the base knew it.
struct TBaseItem {
    TDateTime Created = 0;
    TDateTime Modified = 0;
    QString Parent; // the key of its folder; empty for the file's top level
    // A folder is dated by every change inside it as well: its own name tells
    // whether the folder itself changed. Empty for other items.
    QString FolderName;
    // A counter's value: two sides that both advanced it from here add their steps.
    std::optional<qint32> Counter;
};

// The items of a base by key. Every phrase file keeps one from its load on,
// for the whole run, so it is kept small: an item whose key and folder are
// ids (the usual case) takes one entry of numbers, about 32 bytes; any other
// key is kept as it is.
class TBaseItems {
public:
    // Adds the item, or replaces the one of the same key.
    void Insert(const QString& key, const TBaseItem& item);
    // The same for an item keyed by its id whose folder is an item with an
    // id (parent >= 0) or the file's top level (-1).
    void InsertId(qint32 id, qint32 parent, TDateTime created, TDateTime modified, const QString& folderName,
                  std::optional<qint32> counter = std::nullopt);
    std::optional<TBaseItem> Find(const QString& key) const;
    qsizetype Size() const;
    // Once all are added: sorted, the spare room given back.
    void Compact();
    // Every item with its key, in no particular order.
    void ForEach(const std::function<void(const QString& key, const TBaseItem& item)>& f) const;

private:
    struct TNumbered {
        qint32 Key = 0;
        qint32 Parent = -1; // -1: the file's top level
        qint32 FolderName = -1; // into fFolderNames; -1: none
        TDateTime Created = 0;
        TDateTime Modified = 0;
    };
    // Sorted by key when first searched; of one key the last added counts.
    void Sort() const;
    TBaseItem Item(const TNumbered& n) const;

    mutable std::vector<TNumbered> fNumbered;
    mutable bool fSorted = true;
    QStringList fFolderNames;
    // Counters are few: their values by id, beside the array.
    QHash<qint32, qint32> fCounters;
    QHash<QString, TBaseItem> fOther;
};

struct TMergeBase {
    bool Known = false;
    TBaseItems Items;
};

// The items of a file's tree, as the base of the next merge.
TMergeBase TakeBase(TCustomVdkFile& file, TKeyKind kind);

// The key of an item: its id or its UUID; empty for the file node itself and
// for an item that has none.
QString KeyOf(TCustomVdkData* node, TKeyKind kind);

struct TMergeResult {
    int Added = 0;      // items of the stored copy added here
    int Taken = 0;      // items that took the stored content
    int Moved = 0;      // items moved to where the stored copy has them
    int Removed = 0;    // items the other side removed, removed here
    int Renumbered = 0; // items of this side whose id the other side gave to another item
    int Counted = 0;    // counters both sides advanced: their steps added up
    // Items both sides changed otherwise: this side's stays, the other's is
    // added beside it as a copy. Their descriptions, for telling the user.
    QStringList KeptBoth;
    QStringList Log;    // one "Merge: ..." line per step, for the debug log
    bool TreeChanged() const { return Added + Taken + Moved + Removed + Renumbered + Counted + KeptBoth.size() > 0; }
};

// Merges Stored (a copy read only for this, not in the library) into Loaded.
// Items of both sides survive unless the base shows one side removed an item
// the other did not change since. An item both sides changed keeps both
// versions (a counter adds both sides' steps); without a base the later
// change wins, as nothing tells which side changed it.
// Label names the other side's copy of an item both changed (its
// description is the first %s, who saved it the second).
TMergeResult MergeTrees(TCustomVdkFile& loaded, TCustomVdkFile& stored, const TMergeBase& base, TKeyKind kind,
                        const QString& label = QStringLiteral("%s (%s)"));

// The items both sides changed since the base in ways that cannot both
// stand in one item (counters that both advanced can): what MergeTrees keeps
// twice, and without a base the items whose versions differ.
int BothChanged(TCustomVdkFile& loaded, TCustomVdkFile& stored, const TMergeBase& base, TKeyKind kind);

// Whether the other side changed anything since the base: items added,
// removed, edited, moved to another folder or renamed folders. Without a
// base nothing can be told, so it counts as changed.
bool ChangedSince(const TMergeBase& base, const TMergeBase& now, TKeyKind kind);

// The merge choice of the settings: 0 merge, 1 keep the loaded copy (it
// overwrites the stored one), 2 take the stored copy (dropping the loaded
// changes), -1 ask the user each time.
enum TMergeChoice : int { mcAsk = -1, mcMerge = 0, mcKeepLoaded = 1, mcTakeStored = 2 };

// What became of a stored copy brought in.
enum class TMergeOutcome : quint8 {
    Nothing,    // it was not read, was empty, or the file is not merged
    Merged,     // both sides' changes are in the tree
    KeptLoaded, // this copy stays and is to overwrite the stored one
    TookStored, // the stored copy replaced this one
    Deferred,   // the user is still being asked about this file: nothing was done
};

} // namespace vdkmerge
