// The folder's rights changes along the tree, its searches and its sorting.
#include "core/Accounts.h"
#include "core/Versions.h"
#include "data/CustomVdkFolder.h"

#include "controls/VdkDialogs.h"
#include "core/Logger.h"
#include "core/PhraseXMLReader.h"
#include "core/Translator.h"
#include "data/PhraseFileSide.h"
#include "core/PhraseXMLWriter.h"
#include "core/TextHelpers.h"
#include "data/DataSettings.h"
#include "data/NodeSQLStore.h"
#include "data/RootServices.h"
#include "data/TriggerRules.h"
#include "data/VdkPhrase.h"

#include <vector>

namespace {

QString ListsText(const QString& RG, const QString& WG, const QString& RD, const QString& WD, const QString& RU,
                  const QString& WU)
{
    return QStringLiteral("RU: \"%1\", WU: \"%2\", RG: \"%3\", WG: \"%4\", RD: \"%5\", WD: \"%6\"")
        .arg(RU, WU, RG, WG, RD, WD);
}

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

void QuickSort(std::vector<TCustomVdkData*>& items, qsizetype lo, qsizetype hi, int field, int mode)
{
    while (lo < hi) {
        qsizetype i = lo, j = hi;
        TCustomVdkData* pivot = items[static_cast<size_t>((lo + hi) / 2)];
        do {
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
        lo = i;
    }
}

} // namespace

TRightsUpdateResult TCustomVdkFolder::CheckCanSetPermissions(const QString& User, const QString& Domain,
                                                             const QString& Group, const QString& RG,
                                                             const QString& WG, const QString& RD, const QString& WD,
                                                             const QString& RU, const QString& WU)
{
    if (!fPermissions)
        return ruInternalError;
    TRightsUpdateResult r = ruOK;
    for (TCustomVdkFolder* a = ParentData(); a; a = a->ParentData()) {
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
    r = fPermissions->SetPermissions(User, Domain, Group, RG, WG, RD, WD, RU, WU);
    if (r != ruOK)
        Log(QStringLiteral("New permissions for folder %1 were refused: user %2 (group %3, domain %4) has no write access")
                .arg(Description(), User, Group, Domain),
            TLogger::General);
    return r;
}

bool TCustomVdkFolder::CheckNeedForcePermissions(const TVdkPermissions* APermissions) const
{
    if (!fRoot || !APermissions)
        return false;
    for (TCustomVdkData* child : fChildren) {
        const TCustomVdkFolder* f = const_cast<TCustomVdkData*>(child)->AsFolder();
        if (!f)
            continue;
        if (f->Permissions() && APermissions->PermissionsEqualOrBelow(f->Permissions()) != ruOK)
            return true;
        if (f->CheckNeedForcePermissions(APermissions))
            return true;
    }
    return false;
}

bool TCustomVdkFolder::CheckNeedForcePermissions(const QString& User, const QString& Domain, const QString& Group,
                                                 const QString& RG, const QString& WG, const QString& RD,
                                                 const QString& WD, const QString& RU, const QString& WU) const
{
    TVdkPermissions p(User);
    p.SetPermissions(User, Domain, Group, RG, WG, RD, WD, RU, WU);
    return CheckNeedForcePermissions(&p);
}

bool TCustomVdkFolder::SetOwner(const QString& AOwner)
{
    if (!fPermissions || vdk::GetCurrentUserName() != vdkdata::DataSettings().RootUserName())
        return false;
    fPermissions->SetOwner(AOwner);
    DoModified();
    return true;
}

bool TCustomVdkFolder::AllowAll(const QString& User, const QString& Domain, const QString& Group)
{
    if (!fPermissions || fPermissions->AllowAll(User, Domain, Group) != ruOK)
        return false;
    DoModified();
    return true;
}

TCustomVdkData* TCustomVdkFolder::FindFolder(const QString& ADesc, TCustomVdkData* FromData, bool AllowFiles,
                                             bool MustHaveMerge)
{
    if (!FromData && Description() == ADesc && (AllowFiles || !IsPhraseFile()) && (!MustHaveMerge || fDoMerge))
        return this;
    TCustomVdkData* node = FromData ? FromData : FirstChild();
    for (; node; node = node->NextData())
        if (TCustomVdkFolder* f = node->AsFolder())
            if (TCustomVdkData* hit = f->FindFolder(ADesc, nullptr, AllowFiles, MustHaveMerge))
                return hit;
    return nullptr;
}

TCustomVdkData* TCustomVdkFolder::FindFolderBack(const QString& ADesc, TCustomVdkData* FromData, bool Recurse,
                                                 bool AllowFiles)
{
    TCustomVdkData* node = FromData ? FromData : LastChild();
    for (; node; node = node->PrevData()) {
        TCustomVdkFolder* f = node->AsFolder();
        if (!f)
            continue;
        if (f->Description() == ADesc && (AllowFiles || !f->IsPhraseFile()))
            return f;
        if (Recurse)
            if (TCustomVdkData* hit = f->FindFolderBack(ADesc, nullptr, Recurse, AllowFiles))
                return hit;
    }
    return nullptr;
}

bool TCustomVdkFolder::FindDescription(const QString& ADesc, QList<TCustomVdkData*>& AResList)
{
    if (Description() == ADesc)
        AResList.append(this);
    for (TCustomVdkData* child : std::as_const(fChildren)) {
        if (TCustomVdkFolder* f = child->AsFolder())
            f->FindDescription(ADesc, AResList);
        else if (child->Description() == ADesc)
            AResList.append(child);
    }
    return !AResList.isEmpty();
}

TCustomVdkData* TCustomVdkFolder::FindPhrase(const QString& ADesc, bool) const
{
    for (TCustomVdkData* child : fChildren)
        if (dynamic_cast<TVdkPhrase*>(child) && SameAsciiCaseless(child->Description(), ADesc))
            return child;
    return nullptr;
}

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

TCustomVdkData* TCustomVdkFolder::FindInsertPhrase(const QString& AText, const TCustomVdkData* IgnoreData) const
{
    for (TCustomVdkData* child : fChildren) {
        if (TCustomVdkFolder* f = child->AsFolder()) {
            if (TCustomVdkData* hit = f->FindInsertPhrase(AText, IgnoreData))
                return hit;
        } else if (auto* p = dynamic_cast<TVdkPhrase*>(child); p && child != IgnoreData) {
            if (vdk::FindInsertMacro(p->GetPlainText(false), AText) > 0)
                return child;
        }
    }
    return nullptr;
}

TCustomVdkData* TCustomVdkFolder::FindAnyFolder() const
{
    for (TCustomVdkData* child : fChildren)
        if (child->IsFolder())
            return child;
    return nullptr;
}

TCustomVdkData* TCustomVdkFolder::FindAnyPhrase() const
{
    for (TCustomVdkData* child : fChildren) {
        if (dynamic_cast<TCustomVdkPhrase*>(child))
            return child;
        if (TCustomVdkFolder* f = child->AsFolder())
            if (TCustomVdkData* hit = f->FindAnyPhrase())
                return hit;
    }
    return nullptr;
}

TCustomVdkData* TCustomVdkFolder::BottomChild() const
{
    TCustomVdkData* node = LastChild();
    while (node && node->IsFolder() && node->AsFolder()->Count() > 0)
        node = node->AsFolder()->LastChild();
    return node;
}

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

void TCustomVdkFolder::GetAllPhraseText(QString& S, bool) const
{
    for (TCustomVdkData* child : fChildren) {
        if (TCustomVdkFolder* f = child->AsFolder()) {
            f->GetAllPhraseText(S, false);
        } else if (auto* p = dynamic_cast<TVdkPhrase*>(child)) {
            const QString text = p->GetPlainText(false);
            // Text with a macro is never collected: it is not what the phrase inserts.
            if (text.contains(QStringLiteral("{#")) && text.contains(u'}'))
                continue;
            S += u'\r' + text;
        }
    }
}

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
    std::vector<TCustomVdkData*> items;
    items.reserve(static_cast<size_t>(fChildren.size()));
    for (TCustomVdkData* child : std::as_const(fChildren)) {
        if (Recurse)
            if (TCustomVdkFolder* f = child->AsFolder())
                f->SortChildren(Direction, Recurse, SortField, SortMode);
        items.push_back(child);
    }
    if (items.size() > 1)
        QuickSort(items, 0, static_cast<qsizetype>(items.size()) - 1, SortField, SortMode);
    if (Direction == 1)
        std::reverse(items.begin(), items.end());
    for (size_t i = 0; i < items.size(); ++i)
        fChildren[static_cast<qsizetype>(i)] = items[i];
    RenumberFrom(0);
    if (TNodeSQLStore* store = SQLStore()) {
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

void TCustomVdkFolder::ReadVersionElement(const QString& TagName, const QString& TagText)
{
    TPhraseFileSide* file = FileSide();
    if (!file || vdkdata::DataFlags().ImportingQdw)
        return;
    const int version = vdk::StrToVersion(3, TagText.trimmed());
    if (TagName == u"min_ver" && vdk::ProgramVersion() < version) {
        if (vdkdata::DataFlags().Importing) {
            SystemModalMessageBox(nullptr,
                                  Translator().TranslateStr(975).replace(QStringLiteral("%s"), vdk::VersionToStr(version)),
                                  Translator().TranslateStr(823), vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
            XMLCancel = true;
        } else {
            file->BlockNewerVersion();
        }
    }
    file->SetFileVersion(version);
}

void TCustomVdkFolder::SetPastePos(int value)
{
    static constexpr TAutotextCharsMode modes[4][2] = {{2, 2}, {1, 0}, {2, 1}, {1, 2}};
    if (value < 0 || value > 3)
        return;
    fLeftAutoCharsMode = modes[value][0];
    fRightAutoCharsMode = modes[value][1];
}
