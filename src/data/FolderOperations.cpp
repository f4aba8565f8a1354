// The folder's rights changes along the tree, its searches and its sorting.
#include "core/Accounts.h"
#include "core/Versions.h"
#include "data/CustomVdkFolder.h"

#include "core/Logger.h"
#include "core/PhraseXMLReader.h"
#include "data/PhraseFileSide.h"
#include "core/PhraseXMLWriter.h"
#include "core/TextHelpers.h"
#include "data/DataSettings.h"
#include "data/FolderWalk.h"
#include "data/NodeRowListener.h"
#include "data/RootServices.h"
#include "data/TriggerRules.h"
#include "data/VdkPhrase.h"

#include <vector>

namespace {

// Used only for the log. The multi-argument arg() fills all six places in one pass, so a user or
// group name that itself contains "%1" is not expanded again. The text lists users first, although
// the parameters begin with the groups.
QString ListsText(const QString& RG, const QString& WG, const QString& RD, const QString& WD, const QString& RU,
                  const QString& WU)
{
    return QStringLiteral("RU: \"%1\", WU: \"%2\", RG: \"%3\", WG: \"%4\", RD: \"%5\", WD: \"%6\"")
        .arg(RU, WU, RG, WG, RD, WD);
}

// Folds only A to Z, by adding 32 to the code unit, so "Abc" equals "aBC" but "Ä" and "ä" stay
// different. FindPhrase relies on this for its name match.
bool SameAsciiCaseless(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x >= u'A' && x <= u'Z')
            x += 32;
        if (y >= u'A' && y <= u'Z')
            y += 32;
        if (x != y)
            return false;
    }
    return true;
}

// The text a node is sorted by. A node without the chosen property, or a field other than 0 to 2,
// gives an empty key, so such nodes compare as equal or sort before those that have one.
QString SortKey(TCustomVdkData* node, int field)
{
    switch (field) {
    case 0:
        return node->Description();
    case 1:
        if (auto* d = dynamic_cast<TVdkData*>(node))
            return d->Autotext();
        return QString();
    case 2:
        // The stored text: sorting must not advance counters or expand anything.
        if (auto* p = dynamic_cast<TVdkPhrase*>(node))
            return p->GetPlainText(true);
        if (auto* v = dynamic_cast<TCustomVdkPhrase*>(node))
            return v->GetMenuHint(nullptr);
        return QString();
    default:
        return QString();
    }
}

// Folders come before all other nodes, whatever the field and mode; the keys decide only between
// two nodes of the same kind. Mode 0 compares the texts and mode 1 their lengths: "abc" against
// "a" gives 2, so the shorter key comes first. With another mode the nodes of one kind count as
// equal.
int CompareSortItems(TCustomVdkData* a, TCustomVdkData* b, int field, int mode)
{
    if (!a->IsFolder() && b->IsFolder())
        return 1;
    if (a->IsFolder() && !b->IsFolder())
        return -1;
    const QString ka = SortKey(a, field), kb = SortKey(b, field);
    if (mode == 0)
        return vdk::CompareTextInvariant(ka, kb);
    if (mode == 1)
        return static_cast<int>(ka.size() - kb.size());
    return 0;
}

// Sorts items[lo..hi], both ends included, around the middle item. The sort is not stable: two
// items with equal keys are exchanged, because both scans stop at an item equal to the pivot.
void QuickSort(std::vector<TCustomVdkData*>& items, qsizetype lo, qsizetype hi, int field, int mode)
{
    while (lo < hi) {
        qsizetype i = lo, j = hi;
        // The pivot is kept as a pointer, not as an index, since the swaps below may move it to
        // another place.
        TCustomVdkData* pivot = items[static_cast<size_t>((lo + hi) / 2)];
        do {
            // The strict comparisons stop each scan at an item equal to the pivot, which keeps i
            // and j inside the range without a bounds test.
            while (CompareSortItems(items[static_cast<size_t>(i)], pivot, field, mode) < 0)
                ++i;
            while (CompareSortItems(items[static_cast<size_t>(j)], pivot, field, mode) > 0)
                --j;
            if (i <= j) {
                std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (lo < j)
            QuickSort(items, lo, j, field, mode);
        // The right part is handled by the next turn of the loop instead of a second recursive
        // call.
        lo = i;
    }
}

} // namespace

// Checks the new lists against the folders above and, when they fit, sets them at once: after ruOK
// the folder already has them. DoModified is not called here. A folder without permissions of its
// own gives ruInternalError.
TRightsUpdateResult TCustomVdkFolder::CheckCanSetPermissions(const QString& User, const QString& Domain,
                                                             const QString& Group, const QString& RG,
                                                             const QString& WG, const QString& RD, const QString& WD,
                                                             const QString& RU, const QString& WU, bool ParentOnly)
{
    if (!fPermissions)
        return ruInternalError;
    TRightsUpdateResult r = ruOK;
    // With ParentOnly the walk ends after the immediate parent, even when that parent has no
    // permissions and is passed over by the continue. Otherwise it goes up to the top and stops at
    // the first folder the lists do not fit.
    for (TCustomVdkFolder* a = ParentData(); a; a = ParentOnly ? nullptr : a->ParentData()) {
        const TVdkPermissions* p = a->Permissions();
        if (!p)
            continue;
        r = p->PermissionsEqualOrBelow(RG, WG, RD, WD, RU, WU);
        if (r != ruOK) {
            Log(QStringLiteral("Permission hierarchy check failed for permissions: ") + ListsText(RG, WG, RD, WD, RU, WU),
                TLogger::General);
            Log(QStringLiteral("Incompatible permissions in folder %1: ").arg(a->Description())
                    + ListsText(p->ReadGroups(), p->WriteGroups(), p->ReadDomains(), p->WriteDomains(),
                                p->ReadUsers(), p->WriteUsers()),
                TLogger::General);
            break;
        }
    }
    if (r != ruOK) {
        Log(QStringLiteral("New permissions for folder %1 were not set").arg(Description()), TLogger::General);
        return r;
    }
    // The hierarchy allows the lists; whether this user may change them is decided here, and a
    // refusal leaves as the result of the whole call.
    r = fPermissions->SetPermissions(User, Domain, Group, RG, WG, RD, WD, RU, WU);
    if (r != ruOK)
        Log(QStringLiteral("New permissions for folder %1 were refused: user %2 (group %3, domain %4) has no write access")
                .arg(Description(), User, Group, Domain),
            TLogger::General);
    return r;
}

// True when at least one folder below has permissions that are not equal to or below the given
// ones. Folders without permissions do not count, and the walk ends at the first conflict. A
// folder without a root, or a null argument, gives false.
bool TCustomVdkFolder::CheckNeedForcePermissions(const TVdkPermissions* APermissions) const
{
    if (!fRoot || !APermissions)
        return false;
    return vdkdata::FirstBelow(this, [APermissions](TCustomVdkData* node) {
        const TCustomVdkFolder* f = node->AsFolder();
        return f && f->Permissions() && APermissions->PermissionsEqualOrBelow(f->Permissions()) != ruOK;
    }) != nullptr;
}

// Puts the six lists into temporary permissions made for User and lets the other overload compare
// the tree with them; the folder's own permissions stay as they are.
bool TCustomVdkFolder::CheckNeedForcePermissions(const QString& User, const QString& Domain, const QString& Group,
                                                 const QString& RG, const QString& WG, const QString& RD,
                                                 const QString& WD, const QString& RU, const QString& WU) const
{
    TVdkPermissions p(User);
    p.SetPermissions(User, Domain, Group, RG, WG, RD, WD, RU, WU);
    return CheckNeedForcePermissions(&p);
}

// Only the user whose name equals the RootUserName setting may change the owner, and the
// comparison is exact, including case. False means that nothing was changed.
bool TCustomVdkFolder::SetOwner(const QString& AOwner)
{
    if (!fPermissions || vdk::GetCurrentUserName() != vdkdata::DataSettings().RootUserName())
        return false;
    fPermissions->SetOwner(AOwner);
    DoModified();
    return true;
}

// The folder is marked as modified only when its permissions accepted the change for this user.
bool TCustomVdkFolder::AllowAll(const QString& User, const QString& Domain, const QString& Group)
{
    if (!fPermissions || fPermissions->AllowAll(User, Domain, Group) != ruOK)
        return false;
    DoModified();
    return true;
}

// Searches forward from FromData, which is itself tested, through its later siblings and
// everything below them; it does not climb back to the parent's level. Without FromData this
// folder is tested first, then its children. When AllowFiles is false a phrase file cannot be the
// result, but the folders inside it are still searched.
TCustomVdkData* TCustomVdkFolder::FindFolder(const QString& ADesc, TCustomVdkData* FromData, bool AllowFiles,
                                             bool MustHaveMerge)
{
    if (!FromData && Description() == ADesc && (AllowFiles || !IsPhraseFile()) && (!MustHaveMerge || fDoMerge))
        return this;
    const auto matches = [&](TCustomVdkData* node) {
        TCustomVdkFolder* f = node->AsFolder();
        return f && f->Description() == ADesc && (AllowFiles || !f->IsPhraseFile()) && (!MustHaveMerge || f->fDoMerge);
    };
    TCustomVdkData* node = FromData ? FromData : FirstChild();
    for (; node; node = node->NextData())
        if (TCustomVdkFolder* f = node->AsFolder()) {
            if (matches(f))
                return f;
            // FirstBelow is given the folder whose own test has just failed, so a folder is found
            // before the ones inside it.
            if (TCustomVdkData* hit = vdkdata::FirstBelow(f, matches))
                return hit;
        }
    return nullptr;
}

// The counterpart of FindFolder from the end: FromData and its earlier siblings are looked at, and
// this folder itself is not tested. With subfolders A and B, where B holds B1 and B2, the order is
// B, B2, B1, A.
TCustomVdkData* TCustomVdkFolder::FindFolderBack(const QString& ADesc, TCustomVdkData* FromData, bool Recurse,
                                                 bool AllowFiles)
{
    // Last child first, each folder before the folders inside it; one place
    // per level on a stack of its own.
    std::vector<TCustomVdkData*> stack{FromData ? FromData : LastChild()};
    while (!stack.empty()) {
        TCustomVdkData* node = stack.back();
        // A null place means that its level is used up, or that the folder pushed last was empty;
        // the search goes on one level up.
        if (!node) {
            stack.pop_back();
            continue;
        }
        // The level's place moves on before the folder's children are pushed on top of it, so the
        // search resumes at the previous sibling once they are done.
        stack.back() = node->PrevData();
        TCustomVdkFolder* f = node->AsFolder();
        if (!f)
            continue;
        if (f->Description() == ADesc && (AllowFiles || !f->IsPhraseFile()))
            return f;
        if (Recurse)
            stack.push_back(f->LastChild());
    }
    return nullptr;
}

// Appends this folder and all nodes below with exactly this description. The result tells whether
// the list holds anything, including entries the caller had in it before the call.
bool TCustomVdkFolder::FindDescription(const QString& ADesc, QList<TCustomVdkData*>& AResList)
{
    if (Description() == ADesc)
        AResList.append(this);
    vdkdata::FirstBelow(this, [&](TCustomVdkData* node) {
        if (node->Description() == ADesc)
            AResList.append(node);
        // Returning false keeps FirstBelow walking, so the whole tree is visited instead of
        // stopping at the first hit.
        return false;
    });
    return !AResList.isEmpty();
}

// Looks at the direct children only and ignores the case of ASCII letters, unlike the folder
// searches, which compare exactly.
TCustomVdkData* TCustomVdkFolder::FindPhrase(const QString& ADesc, bool) const
{
    for (TCustomVdkData* child : fChildren)
        if (dynamic_cast<TVdkPhrase*>(child) && SameAsciiCaseless(child->Description(), ADesc))
            return child;
    return nullptr;
}

// One matching format is enough. An empty argument is left out of the comparison, as otherwise it
// would match each phrase that lacks that format; with all three empty nothing is found.
TCustomVdkData* TCustomVdkFolder::FindPhraseText(const QString& APlain, const QString& ARTF,
                                                 const QString& AHTML) const
{
    for (TCustomVdkData* child : fChildren) {
        auto* p = dynamic_cast<TVdkPhrase*>(child);
        if (!p)
            continue;
        if ((!APlain.isEmpty() && p->GetPlainText(false) == APlain) || (!ARTF.isEmpty() && p->RichText() == ARTF)
            || (!AHTML.isEmpty() && p->HTMLText() == AHTML))
            return child;
    }
    return nullptr;
}

// Finds, at any depth, a phrase whose text holds an insert macro for AText. IgnoreData lets a
// caller leave out one phrase, such as the one it is working on.
TCustomVdkData* TCustomVdkFolder::FindInsertPhrase(const QString& AText, const TCustomVdkData* IgnoreData) const
{
    return vdkdata::FirstBelow(this, [&](TCustomVdkData* node) {
        auto* p = node->AsFolder() ? nullptr : dynamic_cast<TVdkPhrase*>(node);
        return p && node != IgnoreData && vdk::FindInsertMacro(p->GetPlainText(false), AText) > 0;
    });
}

TCustomVdkData* TCustomVdkFolder::FindAnyFolder() const
{
    for (TCustomVdkData* child : fChildren)
        if (child->IsFolder())
            return child;
    return nullptr;
}

// Unlike FindAnyFolder, which looks at the direct children, this goes through all levels.
TCustomVdkData* TCustomVdkFolder::FindAnyPhrase() const
{
    return vdkdata::FirstBelow(this, [](TCustomVdkData* node) { return dynamic_cast<TCustomVdkPhrase*>(node) != nullptr; });
}

// Follows the last child down to the lowest node of the tree: the walk ends at a node that is no
// folder or at an empty folder. Null when this folder has no children.
TCustomVdkData* TCustomVdkFolder::BottomChild() const
{
    TCustomVdkData* node = LastChild();
    while (node && node->IsFolder() && node->AsFolder()->Count() > 0)
        node = node->AsFolder()->LastChild();
    return node;
}

// Both bounds are exclusive: with 2 and 5, an autotext of 3 or 4 characters is found. Only direct
// children are looked at.
TVdkData* TCustomVdkFolder::AutotextWithLength(int MinLength, int MaxLength) const
{
    for (TCustomVdkData* child : fChildren)
        if (auto* d = dynamic_cast<TVdkData*>(child)) {
            const qsizetype len = d->Autotext().size();
            if (MinLength < len && len < MaxLength)
                return d;
        }
    return nullptr;
}

// Appends to S, with a carriage return before each text, so a result built from an empty S begins
// with one.
void TCustomVdkFolder::GetAllPhraseText(QString& S, bool) const
{
    vdkdata::FirstBelow(this, [&S](TCustomVdkData* node) {
        auto* p = node->AsFolder() ? nullptr : dynamic_cast<TVdkPhrase*>(node);
        if (!p)
            return false;
        const QString text = p->GetPlainText(false);
        // Text with a macro is never collected: it is not what the phrase inserts.
        if (!(text.contains(QStringLiteral("{#")) && text.contains(u'}')))
            S += u'\r' + text;
        return false;
    });
}

// The rights check, the rebuilding of the visuals and the modified mark are done once here, for
// however many folders SortChildren goes through.
void TCustomVdkFolder::Sort(int Direction, bool Recurse, int SortField, int SortMode)
{
    if (!CheckCanChange(false, true) || fChildren.isEmpty())
        return;
    SortChildren(Direction, Recurse, SortField, SortMode);
    ReCreateVisuals();
    DoModified();
}

void TCustomVdkFolder::SortChildren(int Direction, bool Recurse, int SortField, int SortMode)
{
    if (Recurse) {
        // Each subfolder sorts its own children, those found last first, so
        // that no folder is sorted before the folders inside it.
        std::vector<TCustomVdkFolder*> below;
        vdkdata::FirstBelow(this, [&below](TCustomVdkData* node) {
            if (TCustomVdkFolder* f = node->AsFolder())
                below.push_back(f);
            return false;
        });
        // Recurse is false here because the list already holds the folders of every level.
        for (auto it = below.rbegin(); it != below.rend(); ++it)
            (*it)->SortChildren(Direction, false, SortField, SortMode);
    }
    // The pointers are sorted in a copy and written back into the same places, so fChildren keeps
    // its size and its nodes throughout.
    std::vector<TCustomVdkData*> items(fChildren.cbegin(), fChildren.cend());
    if (items.size() > 1)
        QuickSort(items, 0, static_cast<qsizetype>(items.size()) - 1, SortField, SortMode);
    // The reversal covers the whole list, so in this direction the folders come after the other
    // nodes.
    if (Direction == 1)
        std::reverse(items.begin(), items.end());
    for (size_t i = 0; i < items.size(); ++i)
        fChildren[static_cast<qsizetype>(i)] = items[i];
    // The children are renumbered before the store is asked to save their positions, so that it
    // sees the new order.
    RenumberFrom(0);
    if (INodeRowListener* store = RowListener()) {
        QString message;
        // The new order stays in memory whatever the database says.
        if (!store->SavePositions(*this, message))
            Log(QStringLiteral("Failed to save new tree structure after sort") + (message.isEmpty() ? QString() : QStringLiteral(": ") + message),
                TLogger::Exceptions);
    }
}

QString TCustomVdkFolder::FolderXML()
{
    return OptionsXML(false, true);
}

// Sets the option fields only. The children, the description and the permissions stay, and the
// folder is not marked as modified.
void TCustomVdkFolder::ResetFolderOptions()
{
    fShowPopupItem = true;
    fShowInsertMenu = true;
    fActive = true;
    fInfo.clear();
    fLeftTextAdd.clear();
    fRightTextAdd.clear();
    fImportOnly = fSilent = fOptimize = fDoMerge = false;
    fCanExport = true;
    fForceReadOnly = fForceNoDelete = fHideSubitems = fHideInsertMenu = false;
}

// Handles the version elements of a document as it is read. Only "min_ver" can stop or block it;
// the others just set the file's version. Without a phrase file, or during a Qdw import, the
// element is ignored.
void TCustomVdkFolder::ReadVersionElement(const QString& TagName, const QString& TagText)
{
    TPhraseFileSide* file = FileSide();
    if (!file || vdkdata::DataFlags().ImportingQdw)
        return;
    const int version = vdk::StrToVersion(3, TagText.trimmed());
    if (TagName == u"min_ver" && vdk::ProgramVersion() < version) {
        // An import can still be given up, so the document is refused and its parse cancelled;
        // otherwise the file is blocked and the parse goes on.
        if (vdkdata::DataFlags().Importing) {
            file->RefuseNewerDocument(version);
            XMLCancel = true;
        } else {
            file->BlockNewerVersion();
        }
    }
    file->SetFileVersion(version);
}

// Turns one setting into the pair of modes for the left and the right side: 1 gives left 1 and
// right 0. A value outside 0 to 3 leaves both modes as they were.
void TCustomVdkFolder::SetPastePos(int value)
{
    static constexpr TAutotextCharsMode modes[4][2] = {{2, 2}, {1, 0}, {2, 1}, {1, 2}};
    if (value < 0 || value > 3)
        return;
    fLeftAutoCharsMode = modes[value][0];
    fRightAutoCharsMode = modes[value][1];
}
