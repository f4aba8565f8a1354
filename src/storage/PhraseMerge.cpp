#include "storage/PhraseMerge.h"

#include "data/CustomVdkFolder.h"
#include "data/DataSettings.h"
#include "data/VdkVariable.h"
#include "storage/CustomVdkFile.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <limits>

#include <vector>

#include <cmath>
#include <functional>

namespace vdkmerge {

namespace {

// Dates go through the file's text form and back: a difference below its
// precision is rounding, not a change. Phrase files keep far less than a
// millisecond; TextExpander files whole seconds.
bool SameDate(TDateTime a, TDateTime b, TKeyKind kind)
{
    const double tolerance = kind == TKeyKind::UUID ? 1.0 / 86'400.0 : 1.0 / 86'400'000.0;
    return std::fabs(a - b) < tolerance;
}

// While the merge rebuilds the tree, moving and assigning nodes must not
// date them as if the user had just edited them.
class TMergingFlag {
public:
    TMergingFlag() : fOld(vdkdata::DataFlags().Merging) { vdkdata::DataFlags().Merging = true; }
    ~TMergingFlag() { vdkdata::DataFlags().Merging = fOld; }
    TMergingFlag(const TMergingFlag&) = delete;
    TMergingFlag& operator=(const TMergingFlag&) = delete;

private:
    bool fOld;
};

// Parents come before their children and earlier siblings before later ones.
// Without recursion: a file may nest folders deeper than the stack reaches.
// Visit answers whether to go into the node's children.
void WalkTree(TCustomVdkFolder* folder, const std::function<bool(TCustomVdkData*)>& visit)
{
    std::vector<std::pair<TCustomVdkFolder*, int>> stack{{folder, 0}};
    while (!stack.empty()) {
        auto& [current, index] = stack.back();
        if (index >= current->Count()) {
            stack.pop_back();
            continue;
        }
        TCustomVdkData* child = current->Child(index++);
        if (visit(child))
            if (TCustomVdkFolder* sub = child->AsFolder())
                stack.emplace_back(sub, 0);
    }
}

QString ParentKey(TCustomVdkData* node, TKeyKind kind)
{
    TCustomVdkFolder* parent = node->ParentData();
    return parent && !parent->IsPhraseFile() ? KeyOf(parent, kind) : QString();
}

QString Named(TCustomVdkData* node, const QString& key)
{
    return QStringLiteral("%1 [%2]").arg(node->Description(), key);
}

// An item's content without its dates (and a counter's value, when asked):
// two sides that made the same change made no conflicting one.
QString Content(TCustomVdkData* node, bool withValue = true)
{
    static const QRegularExpression dates(QStringLiteral("<(createdate|modified)>[^<]*</\\1>"));
    static const QRegularExpression value(QStringLiteral("<value>[^<]*</value>"));
    QString content = node->GenXMLNode(true).remove(dates);
    return withValue ? content : content.remove(value);
}

TVdkVariable* AsCounter(TCustomVdkData* node)
{
    return node && node->DataType() == vdkdt::Variable ? static_cast<TVdkVariable*>(node) : nullptr;
}

class TMerger {
public:
    TMerger(TCustomVdkFile& loaded, TCustomVdkFile& stored, const TMergeBase& base, TKeyKind kind,
            QString label = QString())
        : fLoaded(loaded), fStored(stored), fBase(base), fKind(kind), fLabel(std::move(label))
    {
    }

    TMergeResult Run()
    {
        const QList<TCustomVdkData*> storedOrder = Index();
        if (fKind == TKeyKind::ID)
            Renumber();
        for (TCustomVdkData* s : storedOrder)
            BringIn(s);
        RemoveWhatTheOtherSideRemoved(fLoaded.RootFolder());
        return std::move(fResult);
    }

    int CountBothChanged()
    {
        int count = 0;
        for (TCustomVdkData* s : Index()) {
            TCustomVdkData* l = fHere.value(KeyOf(s, fKind));
            // A clashing id is two different items, not one changed twice.
            if (!l || l->IsFolder() || !SameDate(l->CreateDate(), s->CreateDate(), fKind))
                continue;
            const TDecision decision = Decide(l, s);
            // Without a base the later change wins: the earlier one is lost unless asked about.
            if (decision == TDecision::KeepBoth
                || (!InBase(KeyOf(s, fKind)) && !SameDate(l->ModDate(), s->ModDate(), fKind) && Content(l) != Content(s)))
                ++count;
        }
        return count;
    }

private:
    QList<TCustomVdkData*> Index()
    {
        WalkTree(fLoaded.RootFolder(), [&](TCustomVdkData* n) {
            const QString key = KeyOf(n, fKind);
            if (!key.isEmpty() && !fHere.contains(key))
                fHere.insert(key, n);
            return true;
        });
        QList<TCustomVdkData*> storedOrder;
        WalkTree(fStored.RootFolder(), [&](TCustomVdkData* n) {
            const QString key = KeyOf(n, fKind);
            if (!key.isEmpty() && !fThere.contains(key)) {
                fThere.insert(key, n);
                storedOrder << n;
            }
            return true;
        });
        return storedOrder;
    }

    std::optional<TBaseItem> InBase(const QString& key) const
    {
        if (!fBase.Known)
            return std::nullopt;
        return fBase.Items.Find(key);
    }

    void Log(const QString& line) { fResult.Log << QStringLiteral("Merge: ") + line; }

    // An id that neither copy uses.
    int FreshId()
    {
        if (fHighest < 0) {
            fHighest = fLoaded.IDs().Next();
            for (auto it = fThere.cbegin(); it != fThere.cend(); ++it)
                fHighest = std::max(fHighest, it.key().toInt() + 1);
        }
        while (fLoaded.IDs().Find(fHighest) || fThere.contains(QString::number(fHighest)))
            ++fHighest;
        return fHighest++;
    }

    // Both sides gave one id to two different items: the stored copy keeps
    // it, this side's item takes a fresh id that neither copy uses.
    void Renumber()
    {
        QList<TCustomVdkData*> clashing;
        for (auto it = fHere.cbegin(); it != fHere.cend(); ++it) {
            TCustomVdkData* s = fThere.value(it.key());
            if (!s)
                continue;
            // Two programs that add an item each in the same millisecond give
            // both one id and one date: an id the base never knew, with other
            // content on each side, is two items all the same.
            const bool bothNew = fBase.Known && !InBase(it.key()) && Content(s) != Content(it.value());
            if (!SameDate(s->CreateDate(), it.value()->CreateDate(), fKind) || bothNew)
                clashing << it.value();
        }
        for (TCustomVdkData* l : clashing) {
            const QString oldKey = KeyOf(l, fKind);
            const int newID = FreshId();
            l->SetID(newID);
            const TDateTime now = vdk::NowUTC();
            l->SetCreateDate(now);
            l->SetModDate(now);
            fHere.remove(oldKey);
            fHere.insert(QString::number(newID), l);
            ++fResult.Renumbered;
            Log(QStringLiteral("Item got new ID: %1").arg(Named(l, QString::number(newID))));
        }
    }

    // A stored item that is not here is wanted unless this side removed it
    // and the other side did nothing to it (nor to anything inside it) since.
    bool ChangedSinceBase(TCustomVdkData* node)
    {
        const std::optional<TBaseItem> b = InBase(KeyOf(node, fKind));
        return !b || !SameDate(b->Modified, node->ModDate(), fKind);
    }

    bool WantedHere(TCustomVdkData* s)
    {
        if (ChangedSinceBase(s))
            return true;
        bool wanted = false;
        if (TCustomVdkFolder* folder = s->AsFolder())
            WalkTree(folder, [&](TCustomVdkData* child) {
                if (wanted || fHere.contains(KeyOf(child, fKind)))
                    return false;
                wanted = ChangedSinceBase(child);
                return !wanted;
            });
        return wanted;
    }

    // An item here that the stored copy lacks stays unless the other side
    // removed it and this side did nothing to it (nor inside it) since.
    bool KeptHere(TCustomVdkData* l)
    {
        if (ChangedSinceBase(l))
            return true;
        bool kept = false;
        if (TCustomVdkFolder* folder = l->AsFolder())
            WalkTree(folder, [&](TCustomVdkData* child) {
                if (kept)
                    return false;
                kept = fThere.contains(KeyOf(child, fKind)) || ChangedSinceBase(child);
                return !kept;
            });
        return kept;
    }

    // The folder here that holds what the stored copy holds in S's folder.
    TCustomVdkFolder* TargetOf(TCustomVdkData* s)
    {
        const QString parent = ParentKey(s, fKind);
        if (parent.isEmpty())
            return fLoaded.RootFolder();
        TCustomVdkData* p = fHere.value(parent);
        return p ? p->AsFolder() : nullptr;
    }

    TCustomVdkData* SiblingHere(TCustomVdkData* storedSibling, TCustomVdkFolder* target, TCustomVdkData* self)
    {
        if (!storedSibling)
            return nullptr;
        TCustomVdkData* l = fHere.value(KeyOf(storedSibling, fKind));
        return l && l != self && l->ParentData() == target ? l : nullptr;
    }

    void AddItem(TCustomVdkData* s)
    {
        const QString key = KeyOf(s, fKind);
        TCustomVdkFolder* target = TargetOf(s);
        TCustomVdkData* prev = target ? SiblingHere(s->PrevData(), target, nullptr) : nullptr;
        TCustomVdkData* next = target ? SiblingHere(s->NextData(), target, nullptr) : nullptr;
        TCustomVdkData* n = nullptr;
        if (target) {
            if (prev || !s->PrevData())
                n = target->InsertNew(prev, s->DataType(), s->Description(), QString(), false);
            else if (next)
                n = target->InsertNewBefore(next, s->DataType(), s->Description(), QString(), false);
            else
                n = target->InsertNew(target->LastChild(), s->DataType(), s->Description(), QString(), false);
        }
        if (!n) {
            Log(QStringLiteral("failed to add data: %1").arg(Named(s, key)));
            return;
        }
        n->Assign(s);
        if (fKind == TKeyKind::ID)
            n->SetID(key.toInt());
        else
            n->SetUUID(key);
        // Assign and SetID date nothing while merging, but the folder props may have.
        n->SetCreateDate(s->CreateDate());
        n->SetModDate(s->ModDate());
        fHere.insert(key, n);
        ++fResult.Added;
        Log(QStringLiteral("New item added: %1").arg(Named(n, key)));
    }

    bool InPlace(TCustomVdkData* l, TCustomVdkData* s, TCustomVdkFolder* target)
    {
        if (l->ParentData() != target)
            return false;
        const QString lp = l->PrevData() ? KeyOf(l->PrevData(), fKind) : QString();
        const QString sp = s->PrevData() ? KeyOf(s->PrevData(), fKind) : QString();
        return lp == sp;
    }

    void MoveItem(TCustomVdkData* l, TCustomVdkData* s)
    {
        const QString key = KeyOf(l, fKind);
        TCustomVdkFolder* target = TargetOf(s);
        if (!target || target == l || target->IsChildOf(l)) {
            Log(QStringLiteral("Error: Wrong parent data! %1").arg(Named(l, key)));
            return;
        }
        if (InPlace(l, s, target))
            return;
        TCustomVdkData* prev = SiblingHere(s->PrevData(), target, l);
        TCustomVdkData* next = SiblingHere(s->NextData(), target, l);
        TCustomVdkFolder* from = l->ParentData();
        if (!from || !from->Remove(l))
            return;
        bool placed;
        if (prev || !s->PrevData())
            placed = target->InsertAfter(prev, l, false);
        else if (next)
            placed = target->InsertBefore(next, l, false);
        else
            placed = target->InsertAfter(target->LastChild(), l, false);
        if (!placed) {
            // Nothing may be lost: back where it was.
            from->InsertAfter(from->LastChild(), l, false);
            Log(QStringLiteral("Error: Wrong parent data! %1").arg(Named(l, key)));
            return;
        }
        ++fResult.Moved;
        Log(QStringLiteral("Item moved: %1").arg(Named(l, key)));
    }

    enum class TDecision : quint8 { Keep, Take, AddSteps, KeepBoth };

    // What becomes of item L here, whose stored version is S.
    TDecision Decide(TCustomVdkData* l, TCustomVdkData* s)
    {
        if (SameDate(l->ModDate(), s->ModDate(), fKind))
            return TDecision::Keep;
        const std::optional<TBaseItem> b = InBase(KeyOf(s, fKind));
        if (b && SameDate(b->Modified, l->ModDate(), fKind))
            return TDecision::Take; // changed there only
        if (b && SameDate(b->Modified, s->ModDate(), fKind))
            return TDecision::Keep; // changed here only
        if (l->IsFolder()) {
            if (l->Description() == s->Description())
                return TDecision::Keep; // a folder is dated by its content too: its own part is the same
            if (b && b->FolderName == s->Description())
                return TDecision::Keep; // renamed here only
            if (b && b->FolderName == l->Description())
                return TDecision::Take; // renamed there only
        } else if (b && l->DataType() == s->DataType()) {
            // Changed on both sides since the base.
            TVdkVariable* here = AsCounter(l);
            TVdkVariable* there = AsCounter(s);
            if (here && there && b->Counter && Content(l, false) == Content(s, false))
                return TDecision::AddSteps;
            if (Content(l) == Content(s))
                return TDecision::Keep;
            return TDecision::KeepBoth;
        }
        // Nothing tells which side changed it: the later change wins.
        return s->ModDate() > l->ModDate() ? TDecision::Take : TDecision::Keep;
    }

    // Both sides advanced the counter from the base value: each side's steps count.
    void AddSteps(TVdkVariable* l, TVdkVariable* s, qint32 base)
    {
        const qint64 sum = qint64(l->Value()) + qint64(s->Value()) - qint64(base);
        const qint32 merged = qint32(std::clamp<qint64>(sum, std::numeric_limits<qint32>::min(),
                                                        std::numeric_limits<qint32>::max()));
        l->SetValue(merged);
        // A date neither side's base holds: each side sees the sum as changed.
        l->SetModDate(std::max(vdk::NowUTC(), std::max(l->ModDate(), s->ModDate())));
        ++fResult.Counted;
        Log(QStringLiteral("Counter steps of both sides added: %1").arg(Named(l, KeyOf(l, fKind))));
    }

    // This side's version stays; the other side's is added right after it
    // under a name that says whose it is, as an item of its own.
    void KeepBoth(TCustomVdkData* l, TCustomVdkData* s)
    {
        TCustomVdkFolder* folder = l->ParentData();
        TCustomVdkData* n = folder ? folder->InsertNew(l, s->DataType(), s->Description(), QString(), false) : nullptr;
        if (!n) {
            Log(QStringLiteral("failed to add data: %1").arg(Named(s, KeyOf(s, fKind))));
            return;
        }
        n->Assign(s);
        QString key;
        if (fKind == TKeyKind::ID) {
            const int id = FreshId();
            n->SetID(id);
            key = QString::number(id);
        } else {
            key = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            n->SetUUID(key);
        }
        QString label = fLabel.isEmpty() ? QStringLiteral("%s (%s)") : fLabel;
        const QString who = fStored.LastEditUser();
        label.replace(label.indexOf(QLatin1String("%s")), 2, s->Description());
        const int second = label.indexOf(QLatin1String("%s"));
        if (second >= 0)
            label.replace(second, 2, who.isEmpty() ? QStringLiteral("?") : who);
        n->SetDescription(label);
        const TDateTime now = vdk::NowUTC();
        n->SetCreateDate(now);
        n->SetModDate(now);
        fHere.insert(key, n);
        fResult.KeptBoth << s->Description();
        Log(QStringLiteral("Changed on both sides, both kept: %1").arg(Named(n, key)));
    }

    void BringIn(TCustomVdkData* s)
    {
        const QString key = KeyOf(s, fKind);
        TCustomVdkData* l = fHere.value(key);
        if (!l) {
            if (WantedHere(s))
                AddItem(s);
            return;
        }
        const std::optional<TBaseItem> b = InBase(key);
        const TDecision decision = Decide(l, s);
        if (decision == TDecision::AddSteps) {
            AddSteps(AsCounter(l), AsCounter(s), *b->Counter);
        } else if (decision == TDecision::KeepBoth) {
            KeepBoth(l, s);
        } else if (decision == TDecision::Take && l->DataType() == s->DataType()) {
            l->Assign(s);
            l->SetModDate(s->ModDate());
            ++fResult.Taken;
            Log(QStringLiteral("Item modified: %1").arg(Named(l, key)));
            MoveItem(l, s);
            return;
        }
        // Moved there only: the item follows; moved here, or on both sides, it stays.
        const QString there = ParentKey(s, fKind);
        const QString here = ParentKey(l, fKind);
        if (b && there != here && here == b->Parent && there != b->Parent)
            MoveItem(l, s);
    }

    void RemoveWhatTheOtherSideRemoved(TCustomVdkFolder* top)
    {
        // Chosen first, removed after: the walk never runs over a freed node.
        QList<TCustomVdkData*> removed;
        WalkTree(top, [&](TCustomVdkData* l) {
            const QString key = KeyOf(l, fKind);
            if (key.isEmpty() || fThere.contains(key) || KeptHere(l))
                return true;
            removed << l;
            return false;
        });
        for (TCustomVdkData* l : removed) {
            const QString key = KeyOf(l, fKind);
            Log(QStringLiteral("Item removed: %1").arg(Named(l, key)));
            if (l->Delete(false)) {
                ++fResult.Removed;
                fHere.remove(key);
            }
        }
    }

    TCustomVdkFile& fLoaded;
    TCustomVdkFile& fStored;
    const TMergeBase& fBase;
    TKeyKind fKind;
    QString fLabel;
    int fHighest = -1;
    QHash<QString, TCustomVdkData*> fHere;
    QHash<QString, TCustomVdkData*> fThere;
    TMergeResult fResult;
    TMergingFlag fMerging;
};

} // namespace

namespace {

// The number a key or folder key of decimal digits stands for, as
// QString::number writes it; -1 for anything else.
qint32 IdOfKey(const QString& key)
{
    bool ok = false;
    const int id = key.toInt(&ok);
    return ok && id >= 0 && QString::number(id) == key ? id : -1;
}

} // namespace

void TBaseItems::Insert(const QString& key, const TBaseItem& item)
{
    const qint32 id = IdOfKey(key);
    const qint32 parent = item.Parent.isEmpty() ? -1 : IdOfKey(item.Parent);
    if (id < 0 || (!item.Parent.isEmpty() && parent < 0)) {
        if (id >= 0)
            std::erase_if(fNumbered, [id](const TNumbered& n) { return n.Key == id; });
        fOther.insert(key, item);
        return;
    }
    fOther.remove(key);
    InsertId(id, parent, item.Created, item.Modified, item.FolderName, item.Counter);
}

void TBaseItems::InsertId(qint32 id, qint32 parent, TDateTime created, TDateTime modified, const QString& folderName,
                          std::optional<qint32> counter)
{
    if (counter)
        fCounters.insert(id, *counter);
    else
        fCounters.remove(id);
    TNumbered n;
    n.Key = id;
    n.Parent = parent;
    n.Created = created;
    n.Modified = modified;
    if (!folderName.isEmpty()) {
        n.FolderName = qint32(fFolderNames.size());
        fFolderNames << folderName;
    }
    if (!fNumbered.empty() && fNumbered.back().Key >= id)
        fSorted = false;
    fNumbered.push_back(n);
}

void TBaseItems::Sort() const
{
    if (fSorted)
        return;
    std::stable_sort(fNumbered.begin(), fNumbered.end(),
                     [](const TNumbered& a, const TNumbered& b) { return a.Key < b.Key; });
    // Of equal keys the one added last is kept.
    std::vector<TNumbered> kept;
    kept.reserve(fNumbered.size());
    for (size_t i = 0; i < fNumbered.size(); ++i)
        if (i + 1 == fNumbered.size() || fNumbered[i + 1].Key != fNumbered[i].Key)
            kept.push_back(fNumbered[i]);
    fNumbered.swap(kept);
    fNumbered.shrink_to_fit();
    fSorted = true;
}

TBaseItem TBaseItems::Item(const TNumbered& n) const
{
    const auto counter = fCounters.constFind(n.Key);
    return {n.Created, n.Modified, n.Parent < 0 ? QString() : QString::number(n.Parent),
            n.FolderName < 0 ? QString() : fFolderNames.at(n.FolderName),
            counter == fCounters.cend() ? std::nullopt : std::optional<qint32>(*counter)};
}

std::optional<TBaseItem> TBaseItems::Find(const QString& key) const
{
    const qint32 id = IdOfKey(key);
    if (id >= 0) {
        Sort();
        const auto it = std::lower_bound(fNumbered.begin(), fNumbered.end(), id,
                                         [](const TNumbered& n, qint32 k) { return n.Key < k; });
        if (it != fNumbered.end() && it->Key == id)
            return Item(*it);
    }
    const auto other = fOther.constFind(key);
    if (other == fOther.cend())
        return std::nullopt;
    return *other;
}

void TBaseItems::Compact()
{
    Sort();
    fNumbered.shrink_to_fit();
}

qsizetype TBaseItems::Size() const
{
    Sort();
    return qsizetype(fNumbered.size()) + fOther.size();
}

void TBaseItems::ForEach(const std::function<void(const QString& key, const TBaseItem& item)>& f) const
{
    Sort();
    for (const TNumbered& n : fNumbered)
        f(QString::number(n.Key), Item(n));
    for (auto it = fOther.cbegin(); it != fOther.cend(); ++it)
        f(it.key(), it.value());
}

QString KeyOf(TCustomVdkData* node, TKeyKind kind)
{
    if (!node || node->IsPhraseFile())
        return {};
    if (kind == TKeyKind::UUID)
        return node->GetUUID();
    const int id = node->ID();
    return id >= 0 ? QString::number(id) : QString();
}

namespace {

std::optional<qint32> CounterOf(TCustomVdkData* node)
{
    TVdkVariable* counter = AsCounter(node);
    return counter ? std::optional<qint32>(counter->Value()) : std::nullopt;
}

} // namespace

TMergeBase TakeBase(TCustomVdkFile& file, TKeyKind kind)
{
    TMergingFlag merging;
    TMergeBase base;
    base.Known = true;
    WalkTree(file.RootFolder(), [&](TCustomVdkData* n) {
        // Taking the base hands out no ids: an item without one yet is new to
        // it, and a folder without one counts as the top level.
        if (kind == TKeyKind::ID) {
            if (n->IsPhraseFile() || n->StoredID() < 0)
                return true;
            TCustomVdkData* up = n->ParentData();
            const qint32 parent = up && !up->IsPhraseFile() && up->StoredID() >= 0 ? up->StoredID() : -1;
            base.Items.InsertId(n->StoredID(), parent, n->CreateDate(), n->ModDate(),
                                n->IsFolder() ? n->Description() : QString(), CounterOf(n));
            return true;
        }
        const auto keyOf = [kind](TCustomVdkData* node) {
            if (kind == TKeyKind::UUID || !node || node->IsPhraseFile())
                return KeyOf(node, kind);
            return node->StoredID() >= 0 ? QString::number(node->StoredID()) : QString();
        };
        const QString key = keyOf(n);
        if (!key.isEmpty())
            base.Items.Insert(key, {n->CreateDate(), n->ModDate(), keyOf(n->ParentData()),
                                    n->IsFolder() ? n->Description() : QString(), CounterOf(n)});
        return true;
    });
    base.Items.Compact();
    return base;
}

bool ChangedSince(const TMergeBase& base, const TMergeBase& now, TKeyKind kind)
{
    if (!base.Known || !now.Known || base.Items.Size() != now.Items.Size())
        return true;
    bool changed = false;
    now.Items.ForEach([&](const QString& key, const TBaseItem& item) {
        if (changed)
            return;
        const std::optional<TBaseItem> was = base.Items.Find(key);
        changed = !was || !SameDate(was->Created, item.Created, kind) || !SameDate(was->Modified, item.Modified, kind)
                  || was->Parent != item.Parent || was->FolderName != item.FolderName;
    });
    return changed;
}

TMergeResult MergeTrees(TCustomVdkFile& loaded, TCustomVdkFile& stored, const TMergeBase& base, TKeyKind kind,
                        const QString& label)
{
    return TMerger(loaded, stored, base, kind, label).Run();
}

int BothChanged(TCustomVdkFile& loaded, TCustomVdkFile& stored, const TMergeBase& base, TKeyKind kind)
{
    return TMerger(loaded, stored, base, kind).CountBothChanged();
}

} // namespace vdkmerge
