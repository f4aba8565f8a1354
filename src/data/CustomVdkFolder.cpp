#include "data/CustomVdkFolder.h"

#include "controls/ExMenuItem.h"
#include "core/PhraseXMLWriter.h"
#include "core/TextHelpers.h"
#include "core/Translator.h"
#include "data/DataFactory.h"
#include "data/DataSettings.h"
#include "data/NodeReader.h"
#include "data/PhraseFileSide.h"
#include "data/RootServices.h"
#include "data/TextDecode.h"
#include "data/TriggerRules.h"

#include <QIODevice>

TCustomVdkFolder::TCustomVdkFolder(TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkData* pFile,
                                   TCustomVdkFolder* pData, const QString& nDesc, const QString& nOwner)
    : TVdkData(dataType, pMain, pFile, pData, nDesc, nOwner),
      fPermissions(std::make_unique<TVdkPermissions>(nOwner)),
      fLevel(pData ? pData->Level() + 1 : 0)
{
}

TCustomVdkFolder::~TCustomVdkFolder()
{
    // Reached only through Free, which emptied the list; this guards a direct delete.
    for (TCustomVdkData* child : std::as_const(fChildren))
        TCustomVdkData::Free(child);
}

void TCustomVdkFolder::BeforeDestroy()
{
    if (isDestroying)
        return;
    isDestroying = true;
    fIsClearing = true;
    DeleteTreeNode();
    // Deepest first along a path of our own, so that no folder's end calls
    // another's: a tree can be nested deeper than the call stack goes. The
    // folders on the path are going too, so their counts, marks and toolbars
    // are left as they are; this folder's parent takes its whole count off.
    fTakingApart = true;
    std::vector<TCustomVdkFolder*> path{this};
    while (!path.empty()) {
        TCustomVdkFolder* folder = path.back();
        if (folder->fChildren.isEmpty()) {
            path.pop_back();
            if (!path.empty())
                path.back()->DoDeleteChild(folder);
            continue;
        }
        TCustomVdkData* last = folder->fChildren.last();
        TCustomVdkFolder* sub = last->AsFolder();
        if (sub && !sub->fChildren.isEmpty() && !sub->fTakingApart) {
            sub->fTakingApart = true;
            path.push_back(sub);
            continue;
        }
        folder->DoDeleteChild(last);
    }
    fTakingApart = false;
    fIsClearing = false;
    TVdkData::BeforeDestroy();
}

int TCustomVdkFolder::IndexOf(const TCustomVdkData* child) const
{
    if (!child || child->ParentData() != this || Child(child->Position) != child)
        return -1;
    return child->Position;
}

// The counts climb the ancestors in a loop: a tree can be nested deeper than
// the stack could follow.
void TCustomVdkFolder::IncTotalCount(int n)
{
    for (TCustomVdkFolder* f = this; f; f = f->fParentData) {
        f->fTotalCount += n;
        f->TotalCountChanged();
    }
}

void TCustomVdkFolder::DecTotalCount(int n)
{
    IncTotalCount(-n);
}

void TCustomVdkFolder::IncFolderCount(int n)
{
    for (TCustomVdkFolder* f = this; f; f = f->fParentData)
        f->fFolderCount = std::max(0, f->fFolderCount + n);
}

void TCustomVdkFolder::DecFolderCount(int n)
{
    Q_ASSERT(fFolderCount >= n);
    IncFolderCount(-n);
}

bool TCustomVdkFolder::CountsDeferred() const
{
    const TPhraseFileSide* file = FileSide();
    return file && file->Loading();
}

void TCustomVdkFolder::RecountTree()
{
    const int oldTotal = fTotalCount;
    const int oldFolders = fFolderCount;
    // Children before parents, with a stack of our own.
    std::vector<std::pair<TCustomVdkFolder*, int>> stack{{this, 0}};
    while (!stack.empty()) {
        auto& [folder, next] = stack.back();
        if (next < folder->Count()) {
            TCustomVdkFolder* sub = folder->Child(next++)->AsFolder();
            if (sub)
                stack.emplace_back(sub, 0);
            continue;
        }
        int total = 0;
        int folders = 0;
        for (TCustomVdkData* child : folder->fChildren) {
            ++total;
            if (TCustomVdkFolder* sub = child->AsFolder()) {
                ++folders;
                total += sub->fTotalCount;
                folders += sub->fFolderCount;
            }
        }
        folder->fTotalCount = total;
        folder->fFolderCount = folders;
        if (folder->showToolbar)
            folder->needUpdate = true;
        stack.pop_back();
    }
    TotalCountChanged();
    if (fParentData) {
        fParentData->IncTotalCount(fTotalCount - oldTotal);
        fParentData->IncFolderCount(fFolderCount - oldFolders);
        fParentData->RefreshToolbars();
    }
}

void TCustomVdkFolder::RenumberFrom(int index)
{
    for (int i = index; i < fChildren.size(); ++i)
        fChildren[i]->Position = i;
}

void TCustomVdkFolder::LinkAt(int index, TCustomVdkData* Data)
{
    fChildren.insert(index, Data);
    // A loading file counts its tree once when it is complete (RecountTree).
    if (CountsDeferred())
        return;
    if (TCustomVdkFolder* f = Data->AsFolder()) {
        IncFolderCount(f->FolderCount() + 1);
        IncTotalCount(f->TotalCount() + 1);
    } else {
        IncTotalCount(1);
    }
}

void TCustomVdkFolder::UnlinkAt(int index)
{
    TCustomVdkData* Data = fChildren.takeAt(index);
    RenumberFrom(index);
    if (CountsDeferred() || fTakingApart)
        return;
    if (TCustomVdkFolder* f = Data->AsFolder()) {
        DecFolderCount(f->FolderCount() + 1);
        DecTotalCount(f->TotalCount() + 1);
    } else {
        DecTotalCount(1);
    }
}

TCustomVdkData* TCustomVdkFolder::CreateChild(TVdkDataType dType, const QString& nDesc, const QString& nOwner)
{
    TCustomVdkData* file = IsPhraseFile() ? this : fParentFile;
    TCustomVdkData* child = vdkdata::CreateData(dType, fParentMainFile, file, this, nDesc, nOwner);
    if (TCustomVdkFolder* f = child ? child->AsFolder() : nullptr)
        f->fShowInsertMenu = fShowInsertMenu;
    return child;
}

bool TCustomVdkFolder::LoadingOrClearing() const
{
    const TPhraseFileSide* file = FileSide();
    return file && (file->Loading() || fParentFile->IsClearing());
}

TCustomVdkData* TCustomVdkFolder::Add(TVdkDataType dType, const QString& nDesc, const QString& nOwner, bool IsNew)
{
    const QString owner = nOwner.isEmpty() && fRoot ? fRoot->UserName() : nOwner;
    TCustomVdkData* child = CreateChild(dType, nDesc, owner);
    if (!child)
        return nullptr;
    LinkAt(Count(), child);
    child->Position = Count() - 1;
    child->CreateTreeNode();
    if (IsNew)
        InheritToChild(child, true, true);
    RefreshToolbars();
    DoModified();
    return child;
}

bool TCustomVdkFolder::InsertAfter(TCustomVdkData* Prev, TCustomVdkData* Data, bool IsNew)
{
    if (!Data || (!CheckCanChange(false, true) && Data->DataType() != vdkdt::ExtendedFile)
        || (Prev && IndexOf(Prev) < 0) || Data == this || IsChildOf(Data)
        || (Data->ParentData() && Data->ParentData()->IndexOf(Data) >= 0))
        return false;
    const int index = Prev ? Prev->Position + 1 : 0;
    LinkAt(index, Data);
    if (TCustomVdkFolder* f = Data->AsFolder())
        f->SetShowInsertMenu(fShowInsertMenu);
    InheritToChild(Data, IsNew, IsNew);
    TCustomVdkData* file = IsPhraseFile() ? this : fParentFile;
    Data->SetParentLinks(Prev, Child(index + 1), this, file, true, !vdkdata::DataFlags().Importing,
                         fAddMode == TAddMode::amInsert);
    Data->CreateTreeNode();
    if (TCustomVdkFolder* f = Data->AsFolder())
        f->SaveSQL();
    else if (auto* d = dynamic_cast<TVdkData*>(Data)) {
        d->UpdateHotkey();
        d->UpdateAutotext();
    }
    RefreshToolbars();
    DoModified();
    return true;
}

bool TCustomVdkFolder::InsertBefore(TCustomVdkData* Next, TCustomVdkData* Data, bool IsNew)
{
    if (!Data || (!CheckCanChange(false, true) && Data->DataType() != vdkdt::ExtendedFile)
        || (Next && IndexOf(Next) < 0) || Data == this || IsChildOf(Data)
        || (Data->ParentData() && Data->ParentData()->IndexOf(Data) >= 0))
        return false;
    const int index = Next ? Next->Position : Count();
    LinkAt(index, Data);
    if (TCustomVdkFolder* f = Data->AsFolder())
        f->SetShowInsertMenu(fShowInsertMenu);
    InheritToChild(Data, IsNew, IsNew);
    TCustomVdkData* file = IsPhraseFile() ? this : fParentFile;
    Data->SetParentLinks(Child(index - 1), Next, this, file, true, !vdkdata::DataFlags().Importing,
                         fAddMode == TAddMode::amInsert);
    Data->CreateTreeNode();
    if (!Data->IsFolder())
        if (auto* d = dynamic_cast<TVdkData*>(Data)) {
            d->UpdateHotkey();
            d->UpdateAutotext();
        }
    RefreshToolbars();
    DoModified();
    return true;
}

TCustomVdkData* TCustomVdkFolder::InsertNewBeside(TCustomVdkData* Neighbour, bool Before, TVdkDataType dType,
                                                  const QString& nDesc, const QString& nOwner, bool CheckAccess)
{
    if (CheckAccess && dType != vdkdt::ExtendedFile && !CheckCanChange(false, true))
        return nullptr;
    TCustomVdkData* child = CreateChild(dType, nDesc, nOwner);
    if (!child)
        return nullptr;
    if (dType == vdkdt::Folder) {
        auto* f = static_cast<TCustomVdkFolder*>(child);
        if (!vdkdata::DataFlags().Importing)
            f->AssignFolderProps(this);
        f->SetDescription(nDesc);
        f->SetAutotext(QString());
        f->SetHotkey(0);
    }
    const bool linked = Before ? InsertBefore(Neighbour, child, true) : InsertAfter(Neighbour, child, true);
    if (!linked) {
        TCustomVdkData::Free(child);
        return nullptr;
    }
    return child;
}

TCustomVdkData* TCustomVdkFolder::InsertNew(TCustomVdkData* Prev, TVdkDataType dType, const QString& nDesc,
                                            const QString& nOwner, bool CheckAccess)
{
    return InsertNewBeside(Prev, false, dType, nDesc, nOwner, CheckAccess);
}

TCustomVdkData* TCustomVdkFolder::InsertNewBefore(TCustomVdkData* Next, TVdkDataType dType, const QString& nDesc,
                                                  const QString& nOwner, bool CheckAccess)
{
    return InsertNewBeside(Next, true, dType, nDesc, nOwner, CheckAccess);
}

TCustomVdkData* TCustomVdkFolder::Remove(TCustomVdkData* Data)
{
    const int index = IndexOf(Data);
    if (index < 0)
        return nullptr;
    Data->DeleteTreeNode();
    UnlinkAt(index);
    RefreshToolbars();
    DoModified();
    return Data;
}

void TCustomVdkFolder::DoDeleteChild(TCustomVdkData* Data)
{
    const int index = IndexOf(Data);
    if (index < 0)
        return;
    // Children go first, each lowering the counters of every ancestor on its way.
    Data->BeforeDestroy();
    UnlinkAt(IndexOf(Data));
    delete Data;
    RefreshToolbars();
}

void TCustomVdkFolder::DeleteChild(TCustomVdkData* Data)
{
    if (!Data || Data->ParentData() != this)
        return;
    DoDeleteChild(Data);
    DoModified();
}

void TCustomVdkFolder::Clear()
{
    while (!fChildren.isEmpty())
        DeleteChild(fChildren.last());
}

bool TCustomVdkFolder::ShowInPopup() const
{
    if (fParentMainFile == this)
        return true;
    if (!fParentData)
        return fShowPopupItem;
    return fShowPopupItem && fParentData->ShowInPopup();
}

void TCustomVdkFolder::SetShowInPopup(bool value)
{
    if (value == ShowInPopup() || !CheckCanChange(false, true))
        return;
    if (fParentMainFile == this)
        return;
    fShowPopupItem = value;
    DoModified();
}

bool TCustomVdkFolder::CanTogglePopup() const
{
    if (fParentMainFile == this)
        return false;
    return fParentData ? fParentData->ShowInPopup() : true;
}

bool TCustomVdkFolder::ShowInsertMenu() const
{
    return fShowInsertMenu && !fHideInsertMenu && DataType() != vdkdt::ExtendedFile;
}

void TCustomVdkFolder::SetShowInsertMenu(bool value)
{
    if (value == fShowInsertMenu)
        return;
    fShowInsertMenu = value;
    for (TCustomVdkData* child : std::as_const(fChildren))
        if (TCustomVdkFolder* f = child->AsFolder())
            f->SetShowInsertMenu(value && f->CheckCanChange(true, true));
    if (showToolbar)
        RefreshToolbars();
}

void TCustomVdkFolder::SetActive(bool value)
{
    if (value == fActive || !CheckCanChange(false, false))
        return;
    fActive = value;
    {
        TRootUpdate update(fRoot);
        UpdateAutotext();
        UpdateHotkey();
        for (TCustomVdkData* child : std::as_const(fChildren)) {
            if (TCustomVdkFolder* f = child->AsFolder()) {
                f->CheckSQLLoaded();
                f->SetActive(fActive);
                f->SaveSQL();
            } else if (auto* d = dynamic_cast<TVdkData*>(child)) {
                d->UpdateAutotext();
                d->UpdateHotkey();
            }
        }
        UpdateTreeNode();
        RefreshToolbars();
    }
    DoModified();
}

void TCustomVdkFolder::SetAutotextActive(bool value)
{
    if (value == fActive || !CheckCanChange(false, false))
        return;
    fActive = value;
    if (fRoot) {
        UpdateAutotext();
        for (TCustomVdkData* child : std::as_const(fChildren))
            if (!child->IsFolder())
                if (auto* d = dynamic_cast<TVdkData*>(child))
                    d->UpdateAutotext();
    }
    RepaintNode();
    DoModified();
}

void TCustomVdkFolder::SetHotkeysActive(bool value)
{
    if (value == fActive || !CheckCanChange(false, false))
        return;
    fActive = value;
    if (fRoot) {
        UpdateHotkey();
        for (TCustomVdkData* child : std::as_const(fChildren))
            if (!child->IsFolder())
                if (auto* d = dynamic_cast<TVdkData*>(child))
                    d->UpdateHotkey();
    }
    RepaintNode();
    DoModified();
}

QString TCustomVdkFolder::Info()
{
    CheckSQLLoaded();
    return fInfo;
}

QString TCustomVdkFolder::LeftTextAdd()
{
    CheckSQLLoaded();
    return fLeftTextAdd;
}

QString TCustomVdkFolder::RightTextAdd()
{
    CheckSQLLoaded();
    return fRightTextAdd;
}

// The texts put around every phrase of the folder need the change right too.
void TCustomVdkFolder::SetInfo(const QString& value)
{
    if (value == fInfo || !CheckCanChange(false, false))
        return;
    fInfo = value;
    DoModified();
}

void TCustomVdkFolder::SetLeftTextAdd(const QString& value)
{
    if (value == fLeftTextAdd || !CheckCanChange(false, false))
        return;
    fLeftTextAdd = value;
    DoModified();
}

void TCustomVdkFolder::SetRightTextAdd(const QString& value)
{
    if (value == fRightTextAdd || !CheckCanChange(false, false))
        return;
    fRightTextAdd = value;
    DoModified();
}

void TCustomVdkFolder::SetImportOnly(bool value)
{
    if (value == fImportOnly)
        return;
    fImportOnly = value;
    DoModified();
}

void TCustomVdkFolder::SetSilent(bool value)
{
    if (value == fSilent)
        return;
    fSilent = value;
    if (TPhraseFileSide* file = FileSide())
        file->SetModified(true);
}

void TCustomVdkFolder::SetOptimize(bool value)
{
    if (value == fOptimize)
        return;
    fOptimize = value;
    DoModified();
}

void TCustomVdkFolder::SetDoMerge(bool value)
{
    if (value == fDoMerge)
        return;
    fDoMerge = value;
    DoModified();
}

void TCustomVdkFolder::SetCanExport(bool value)
{
    if (value == fCanExport)
        return;
    fCanExport = value;
    for (TCustomVdkData* child : std::as_const(fChildren))
        if (TCustomVdkFolder* f = child->AsFolder())
            f->SetCanExport(value);
    DoModified();
}

void TCustomVdkFolder::SetForceReadOnly(bool value)
{
    if (value == fForceReadOnly)
        return;
    fForceReadOnly = value;
    for (TCustomVdkData* child : std::as_const(fChildren))
        if (TCustomVdkFolder* f = child->AsFolder())
            f->SetForceReadOnly(value);
    UpdateAccess();
    DoModified();
}

void TCustomVdkFolder::SetForceNoDelete(bool value)
{
    if (value == fForceNoDelete)
        return;
    fForceNoDelete = value;
    DoModified();
}

void TCustomVdkFolder::SetHideSubitems(bool value)
{
    if (value == fHideSubitems)
        return;
    fHideSubitems = value;
    UpdateVisuals();
    DoModified();
}

void TCustomVdkFolder::SetHideInsertMenu(bool value)
{
    if (value == fHideInsertMenu)
        return;
    fHideInsertMenu = value;
    UpdateVisuals();
    DoModified();
}

void TCustomVdkFolder::SetAccessWritesEnabled(bool value)
{
    if (!fPermissions || value == fPermissions->AccessWritesEnabled())
        return;
    fPermissions->SetAccessWritesEnabled(value);
    RepaintNode();
    DoModified();
}

bool TCustomVdkFolder::ChangeAccessWrites(bool value)
{
    if (!fPermissions || !CheckCanChange(false, false))
        return false;
    SetAccessWritesEnabled(value);
    return true;
}

bool TCustomVdkFolder::CanChangeStructure() const
{
    // Whether every child row can be locked is the SQL layer's question.
    return !IsSQL();
}

void TCustomVdkFolder::UpdateAccess()
{
    SetShowInsertMenu(CheckCanChange(true, true));
    if (fPermissions && fPermissions->Owner().isEmpty() && fRoot)
        fPermissions->SetOwner(fRoot->UserName());
    UpdateVisibility();
}

TRightsUpdateResult TCustomVdkFolder::SetPermissions(const QString& User, const QString& Domain, const QString& Group,
                                                     const QString& RG, const QString& WG, const QString& RD,
                                                     const QString& WD, const QString& RU, const QString& WU)
{
    if (!fPermissions)
        return ruInternalError;
    const TRightsUpdateResult r = CheckCanSetPermissions(User, Domain, Group, RG, WG, RD, WD, RU, WU);
    if (r != ruOK)
        return r;
    // The rights decide whether the folder's and its children's triggers are in force.
    UpdateAutotext();
    UpdateHotkey();
    SetShowInsertMenu(CheckCanChange(true, true));
    for (TCustomVdkData* child : std::as_const(fChildren)) {
        TCustomVdkFolder* f = child->AsFolder();
        if (f && f->Permissions() && fPermissions->PermissionsEqualOrBelow(f->Permissions()) != ruOK) {
            f->CheckSQLLoaded();
            f->SetPermissions(User, Domain, Group, RG, WG, RD, WD, RU, WU);
            f->SaveSQL();
        } else if (auto* d = dynamic_cast<TVdkData*>(child)) {
            d->UpdateHotkey();
            d->UpdateAutotext();
        }
    }
    UpdateVisibility();
    RepaintNode();
    DoModified();
    return ruOK;
}

void TCustomVdkFolder::InheritToChild(TCustomVdkData* Data, bool InheritOptions, bool InheritAppLists)
{
    auto* d = dynamic_cast<TVdkData*>(Data);
    if (!d)
        return;
    TCustomVdkFolder* f = Data->AsFolder();
    if (fRoot && f && fPermissions && fPermissions->PermissionsEqualOrBelow(f->Permissions()) != ruOK) {
        const TVdkPermissions& p = *fPermissions;
        f->SetPermissions(fRoot->UserName(), fRoot->WorkDomain(), fRoot->UserGroups(), p.ReadGroups(),
                          p.WriteGroups(), p.ReadDomains(), p.WriteDomains(), p.ReadUsers(), p.WriteUsers());
        f->SetAccessWritesEnabled(AccessWritesEnabled());
    }
    if (f)
        f->SetCanExport(fCanExport);
    if (InheritOptions) {
        d->SetLeftAutoCharsMode(LeftAutoCharsMode());
        d->SetRightAutoCharsMode(RightAutoCharsMode());
        d->SetLeftChars(LeftChars());
        d->SetRightChars(RightChars());
        d->SetReplaceAutotext(ReplaceAutotext());
        d->SetRemoveExecChar(RemoveExecChar());
        d->SetAutoPaste(AutoPaste());
        d->SetAllowedApps(AllowedApps());
        d->SetDeclinedApps(DeclinedApps());
        d->SetCaseSensitive(CaseSensitive());
        d->SetTimingType(TimingType());
        d->SetTimingInterval(TimingInterval());
        d->SetTimingEnabled(TimingEnabled());
        if (f) {
            f->SetActive(fActive);
            f->SetHideInsertMenu(fHideInsertMenu);
            f->SetHideSubitems(fHideSubitems);
        }
    }
    if (InheritAppLists) {
        d->SetAllowedApps(AllowedApps());
        d->SetDeclinedApps(DeclinedApps());
        d->SetAppsEnabled(fAppsEnabled);
    }
}

void TCustomVdkFolder::InheritAutotextOptions(bool Recurse)
{
    for (TCustomVdkData* child : std::as_const(fChildren)) {
        auto* d = dynamic_cast<TVdkData*>(child);
        if (!d || (child->IsFolder() && !Recurse))
            continue;
        d->fLeftAutoCharsMode = fLeftAutoCharsMode;
        d->fRightAutoCharsMode = fRightAutoCharsMode;
        d->TakeStoredChars(*this);
        d->fDoReplace = fDoReplace;
        d->fRemoveChar = fRemoveChar;
        d->fAutoPaste = fAutoPaste;
        d->fCaseSensitive = fCaseSensitive;
        d->fTimingType = fTimingType;
        d->SetStoredTimingInterval(StoredTimingInterval());
        d->fTimingEnabled = fTimingEnabled;
        if (TCustomVdkFolder* f = child->AsFolder())
            f->InheritAutotextOptions(Recurse);
    }
}

void TCustomVdkFolder::InheritApps(bool Recurse)
{
    for (TCustomVdkData* child : std::as_const(fChildren)) {
        auto* d = dynamic_cast<TVdkData*>(child);
        if (!d || (child->IsFolder() && !Recurse))
            continue;
        d->SetAllowedApps(AllowedApps());
        d->SetDeclinedApps(DeclinedApps());
        d->SetAppsEnabled(fAppsEnabled);
        if (TCustomVdkFolder* f = child->AsFolder())
            f->InheritApps(Recurse);
    }
}

void TCustomVdkFolder::InheritPermissions()
{
    if (!fPermissions)
        return;
    const TVdkPermissions& p = *fPermissions;
    for (TCustomVdkData* child : std::as_const(fChildren)) {
        TCustomVdkFolder* f = child->AsFolder();
        if (!f)
            continue;
        f->SetPermissions(fRoot ? fRoot->UserName() : QString(), fRoot ? fRoot->WorkDomain() : QString(),
                          fRoot ? fRoot->UserGroups() : QString(), p.ReadGroups(), p.WriteGroups(), p.ReadDomains(),
                          p.WriteDomains(), p.ReadUsers(), p.WriteUsers());
        f->SetAccessWritesEnabled(AccessWritesEnabled());
        f->InheritPermissions();
    }
}

void TCustomVdkFolder::ProcOldInheritance()
{
    for (TCustomVdkData* child : std::as_const(fChildren)) {
        auto* d = dynamic_cast<TVdkData*>(child);
        if (!d)
            continue;
        TCustomVdkFolder* f = child->AsFolder();
        if (fInheritAO && (!f || fInheritSubs)) {
            d->fLeftAutoCharsMode = fLeftAutoCharsMode;
            d->fRightAutoCharsMode = fRightAutoCharsMode;
            d->TakeStoredChars(*this);
            d->fDoReplace = fDoReplace;
            d->fRemoveChar = fRemoveChar;
            d->fAutoPaste = fAutoPaste;
            d->fCaseSensitive = fCaseSensitive;
            d->fTimingType = fTimingType;
            d->SetStoredTimingInterval(StoredTimingInterval());
            d->fTimingEnabled = fTimingEnabled;
        }
        if (fInheritApps && (!f || fInheritSubApps)) {
            d->SetAllowedApps(AllowedApps());
            d->SetDeclinedApps(DeclinedApps());
            d->SetAppsEnabled(fAppsEnabled);
        }
        if (f && fInheritPermissions && fPermissions) {
            const TVdkPermissions& p = *fPermissions;
            f->SetPermissions(fRoot ? fRoot->UserName() : QString(), fRoot ? fRoot->WorkDomain() : QString(),
                              fRoot ? fRoot->UserGroups() : QString(), p.ReadGroups(), p.WriteGroups(),
                              p.ReadDomains(), p.WriteDomains(), p.ReadUsers(), p.WriteUsers());
            f->SetAccessWritesEnabled(AccessWritesEnabled());
            f->InheritPermissions();
        }
        if (f)
            f->ProcOldInheritance();
    }
}

void TCustomVdkFolder::AssignFolderProps(TCustomVdkData* Data)
{
    TCustomVdkFolder* f = Data ? Data->AsFolder() : nullptr;
    if (!f)
        return;
    SetShowInPopup(f->fShowPopupItem);
    SetShowInsertMenu(f->fShowInsertMenu);
    SetActive(f->fActive);
    SetInfo(f->fInfo);
    SetColor(f->Color());
    SetImportOnly(f->fImportOnly);
    SetSilent(f->fSilent);
    SetOptimize(f->fOptimize);
    SetDoMerge(f->fDoMerge);
    SetCanExport(f->fCanExport);
    SetForceReadOnly(f->fForceReadOnly);
    SetForceNoDelete(f->fForceNoDelete);
    SetHideSubitems(f->fHideSubitems);
    SetHideInsertMenu(f->fHideInsertMenu);
    DoModified();
}

void TCustomVdkFolder::Assign(TCustomVdkData* Data)
{
    AssignFolderProps(Data);
    if (TCustomVdkFolder* f = Data ? Data->AsFolder() : nullptr)
        if (fPermissions && f->fPermissions && DataType() != vdkdt::ExtendedFile)
            fPermissions->Assign(*f->fPermissions);
    TVdkData::Assign(Data);
    DoModified();
}

QString TCustomVdkFolder::DefaultDescription() const
{
    return Translator().TranslateStr(1005);
}

void TCustomVdkFolder::RefreshToolbars()
{
    // The toolbars themselves come with the menus; here only the mark that a
    // rebuild is due, for this folder and every ancestor that shows it. A
    // loading file marks its folders once it is complete (RecountTree).
    if (CountsDeferred() || fTakingApart)
        return;
    for (TCustomVdkFolder* f = this; f; f = f->fParentData)
        if (f->showToolbar)
            f->needUpdate = true;
}

void TCustomVdkFolder::UpdateChildNodes()
{
    if (!fRoot)
        return;
    TRootUpdate update(fRoot);
    for (TCustomVdkData* child : std::as_const(fChildren)) {
        if (TCustomVdkFolder* f = child->AsFolder())
            f->UpdateChildNodes();
        else
            child->UpdateTreeNode();
    }
    RepaintNode();
}

void TCustomVdkFolder::UpdateChildVisibility()
{
    for (TCustomVdkData* child : std::as_const(fChildren))
        child->UpdateVisibility();
}

void TCustomVdkFolder::UpdateFloat()
{
    if (!isDestroying)
        RefreshToolbars();
}

void TCustomVdkFolder::UpdateAppVisibility(const QString& AppExe, const QString& AppTitle)
{
    TVdkData::UpdateAppVisibility(AppExe, AppTitle);
    for (TCustomVdkData* child : std::as_const(fChildren))
        if (auto* d = dynamic_cast<TVdkData*>(child))
            d->UpdateAppVisibility(AppExe, AppTitle);
}

// Both walk the subtree with a stack of their own (a tree can be nested deeper
// than the call stack goes): rows appear parents first, and go children first.
void TCustomVdkFolder::CreateTreeNode()
{
    TVdkData::CreateTreeNode();
    std::vector<std::pair<TCustomVdkFolder*, int>> stack{{this, 0}};
    while (!stack.empty()) {
        auto& [folder, next] = stack.back();
        if (next >= folder->Count()) {
            TCustomVdkFolder* done = folder;
            stack.pop_back();
            if (done != this)
                done->UpdateTreeNode();
            continue;
        }
        TCustomVdkData* child = folder->Child(next++);
        TCustomVdkFolder* sub = child->AsFolder();
        if (!sub) {
            child->ShowNode(true);
            continue;
        }
        if (!sub->HasTreeNode())
            sub->TVdkData::CreateTreeNode();
        stack.emplace_back(sub, 0);
    }
}

void TCustomVdkFolder::DeleteTreeNode()
{
    std::vector<std::pair<TCustomVdkFolder*, int>> stack{{this, 0}};
    while (!stack.empty()) {
        auto& [folder, next] = stack.back();
        if (next >= folder->Count()) {
            TCustomVdkFolder* done = folder;
            stack.pop_back();
            done->TVdkData::DeleteTreeNode();
            continue;
        }
        TCustomVdkData* child = folder->Child(next++);
        if (TCustomVdkFolder* sub = child->AsFolder())
            stack.emplace_back(sub, 0);
        else
            child->ShowNode(false);
    }
}

bool TCustomVdkFolder::Delete(bool OnlyFromMemory)
{
    if (!OnlyFromMemory && showToolbar)
        showToolbar = false;
    return TVdkData::Delete(OnlyFromMemory);
}

void TCustomVdkFolder::UpdateLevel()
{
    const int level = fParentData ? fParentData->Level() + 1 : 0;
    if (level == fLevel)
        return;
    fLevel = level;
    for (TCustomVdkData* child : std::as_const(fChildren))
        if (TCustomVdkFolder* f = child->AsFolder())
            f->UpdateLevel();
}

void TCustomVdkFolder::LoadAllSQLData()
{
    for (TCustomVdkData* child : std::as_const(fChildren)) {
        child->CheckSQLLoaded();
        if (TCustomVdkFolder* f = child->AsFolder())
            f->LoadAllSQLData();
    }
}

void TCustomVdkFolder::SetParentLinks(TCustomVdkData* APrev, TCustomVdkData* ANext, TCustomVdkFolder* AParent,
                                      TCustomVdkData* AFile, bool MoveNode, bool SaveSelf, bool SaveFollowing)
{
    const bool changesFile = fParentFile && !IsPhraseFile() && AFile != fParentFile;
    if (changesFile)
        LoadAllSQLData();
    TVdkData::SetParentLinks(APrev, ANext, AParent, AFile, MoveNode, SaveSelf, SaveFollowing);
    UpdateLevel();
    if (changesFile)
        for (TCustomVdkData* child : std::as_const(fChildren))
            child->ReassignFile(AFile);
}

void TCustomVdkFolder::ReassignFile(TCustomVdkData* AFile)
{
    TVdkData::ReassignFile(AFile);
    for (TCustomVdkData* child : std::as_const(fChildren))
        child->ReassignFile(AFile);
}

void TCustomVdkFolder::DoModified()
{
    // Up to the file in a loop; a loading file marks nothing.
    for (TCustomVdkFolder* f = this; f; f = f->fParentData) {
        f->TVdkData::DoModified();
        if (f->IsPhraseFile() || f->LoadingOrClearing())
            break;
    }
}

bool TCustomVdkFolder::CheckCanChange(bool IgnoreLoad, bool IgnoreFailedLock) const
{
    const bool result = TVdkData::CheckCanChange(IgnoreLoad, IgnoreFailedLock);
    if (!result || !fForceReadOnly)
        return result;
    const TPhraseFileSide* file = FileSide();
    if (!file)
        return result;
    const bool loading = file->Loading() || fParentFile->IsClearing();
    if (fParentFile != this && !IsPhraseFile())
        return loading && !IgnoreLoad;
    return IgnoreLoad && loading;
}

bool TCustomVdkFolder::CheckCanCopy() const
{
    if (!TVdkData::CheckCanCopy())
        return false;
    for (TCustomVdkData* child : fChildren)
        if (!child->CheckCanCopy())
            return false;
    return true;
}

bool TCustomVdkFolder::CheckCanMove() const
{
    if (!TVdkData::CheckCanMove())
        return false;
    for (TCustomVdkData* child : fChildren)
        if (!child->CheckCanMove())
            return false;
    return true;
}

bool TCustomVdkFolder::CheckCanSort() const
{
    return CheckCanChange(false, true);
}

QString TCustomVdkFolder::GenXMLNode(bool IncludePermissions)
{
    return OptionsXML(true, IncludePermissions);
}

QString TCustomVdkFolder::OptionsXML(bool RightsOptions, bool IncludePermissions)
{
    using vdkdata::BoolToStr;
    QString s;
    if (fImportOnly)
        s += WriteXMLTag(QStringLiteral("onlyimport"), BoolToStr(true));
    if (fSilent)
        s += WriteXMLTag(QStringLiteral("silent"), BoolToStr(true));
    if (fOptimize)
        s += WriteXMLTag(QStringLiteral("ignoreduplicates"), BoolToStr(true));
    if (fDoMerge)
        s += WriteXMLTag(QStringLiteral("domerge"), BoolToStr(true));
    s += WriteXMLTag(QStringLiteral("ce"), BoolToStr(fCanExport));
    if (RightsOptions) {
        if (fForceReadOnly)
            s += WriteXMLTag(QStringLiteral("ro"), BoolToStr(true));
        if (fForceNoDelete)
            s += WriteXMLTag(QStringLiteral("nodel"), BoolToStr(true));
        if (fHideSubitems)
            s += WriteXMLTag(QStringLiteral("hidesubs"), BoolToStr(true));
        if (fHideInsertMenu)
            s += WriteXMLTag(QStringLiteral("hideinsert"), BoolToStr(true));
    }
    if (!fShowPopupItem)
        s += WriteXMLTag(QStringLiteral("showinpopup"), BoolToStr(false));
    if (!fActive)
        s += WriteXMLTag(QStringLiteral("active"), BoolToStr(false));
    if (!fInfo.isEmpty())
        s += WriteXMLTag(QStringLiteral("info"), fInfo, true, true, true);
    if (!fLeftTextAdd.isEmpty())
        s += WriteXMLTag(QStringLiteral("leftadd"), fLeftTextAdd, true, true, true);
    if (!fRightTextAdd.isEmpty())
        s += WriteXMLTag(QStringLiteral("rightadd"), fRightTextAdd, true, true, true);
    const TDataFlags& flags = vdkdata::DataFlags();
    if (IncludePermissions && fPermissions && !(flags.CleanExport && flags.Exporting))
        s += fPermissions->GenXMLNode();
    return s + TVdkData::GenXMLNode(IncludePermissions);
}

QString TCustomVdkFolder::ChildrenToXML()
{
    QString s;
    for (TCustomVdkData* child : std::as_const(fChildren)) {
        s += child->GenXMLNode(true);
        if (vdkdata::DataFlags().OperationCanceled)
            break;
    }
    return s;
}

void TCustomVdkFolder::ChildrenToStream(QIODevice& stream, bool CheckPermissions)
{
    for (TCustomVdkData* child : std::as_const(fChildren)) {
        child->SaveToStream(stream, CheckPermissions);
        if (vdkdata::DataFlags().OperationCanceled)
            break;
    }
}

void TCustomVdkFolder::OnTag(TXMLTag* Tag)
{
    const QString& name = Tag->Name;
    if (name == u"permissions") {
        if (fPermissions) {
            fPermissions->SetWriteUsers(QString());
            fPermissions->OldWriteUsers.clear();
        }
        return;
    }
    const TVdkDataType code = vdkdata::DataTypeOfElement(name);
    if (code == 0)
        return;
    if ((code == vdkdt::File && (IsSQL() || !fRoot))
        || (code == vdkdt::Separator && vdkdata::DataFlags().ImportSkipSeparators)) {
        Tag->TagEvent = nullptr;
        Tag->DataEvent = nullptr;
        return;
    }
    TCustomVdkData* child = nullptr;
    if ((fAddMode == TAddMode::amInsert && fAddAfter && IndexOf(fAddAfter) >= 0)
        || (vdkdata::DataFlags().Importing && IsSQL())) {
        child = InsertNew(fAddAfter, code, QString(), QString(), false);
        if (child)
            fAddAfter = child;
    } else {
        child = Add(code, QString(), QString(), false);
    }
    if (!child) {
        // A kind this program does not build: its element is skipped whole.
        Tag->TagEvent = nullptr;
        Tag->DataEvent = nullptr;
        return;
    }
    if (code == vdkdt::File)
        if (TPhraseFileSide* side = child->FileSide())
            side->SetFileVersion(FileVersion());
    vdkdata::HandOver(Tag, child);
}

void TCustomVdkFolder::OnDataTag(const QString& TagName, const QString& TagText)
{
    using vdkdata::StrToBoolDef;
    const auto permissionText = [&] {
        return vdkdata::DecodeTriggerText(vdkdata::TextDecodeMode(FileVersion()), TagText);
    };
    if (TagName == u"version" || TagName == u"min_ver") {
        ReadVersionElement(TagName, TagText);
    } else if (TagName == u"pastepos") {
        bool ok = false;
        const int v = TagText.trimmed().toInt(&ok);
        SetPastePos(ok ? v : 0);
    } else if (TagName == u"inheritao" || TagName == u"inheritsubs" || TagName == u"inheritapps"
               || TagName == u"inheritsubapps" || TagName == u"inheritaccess") {
        bool& flag = TagName == u"inheritao"     ? fInheritAO
                     : TagName == u"inheritsubs" ? fInheritSubs
                     : TagName == u"inheritapps" ? fInheritApps
                     : TagName == u"inheritsubapps" ? fInheritSubApps
                                                    : fInheritPermissions;
        flag = StrToBoolDef(TagText, false);
    } else if (TagName == u"showinpopup")
        SetShowInPopup(StrToBoolDef(TagText, true));
    else if (TagName == u"doshortcuts")
        SetHotkeysActive(StrToBoolDef(TagText, true));
    else if (TagName == u"doautotext")
        SetAutotextActive(StrToBoolDef(TagText, true));
    else if (TagName == u"active")
        fActive = StrToBoolDef(TagText, true);
    else if (TagName == u"onlyimport")
        fImportOnly = StrToBoolDef(TagText, false);
    else if (TagName == u"silent")
        fSilent = StrToBoolDef(TagText, false);
    else if (TagName == u"ignoreduplicates" || TagName == u"optimize")
        fOptimize = StrToBoolDef(TagText, false);
    else if (TagName == u"ce")
        fCanExport = StrToBoolDef(TagText, true);
    else if (TagName == u"domerge")
        fDoMerge = StrToBoolDef(TagText, false);
    else if (TagName == u"ro") {
        fForceReadOnly = StrToBoolDef(TagText, false);
        UpdateAccess();
    } else if (TagName == u"nodel")
        fForceNoDelete = StrToBoolDef(TagText, false);
    else if (TagName == u"hidesubs")
        fHideSubitems = StrToBoolDef(TagText, false);
    else if (TagName == u"hideinsert")
        fHideInsertMenu = StrToBoolDef(TagText, false);
    else if (TagName == u"info")
        fInfo = DecodeXMLValue(TagText);
    else if (TagName == u"leftadd")
        fLeftTextAdd = DecodeXMLValue(TagText);
    else if (TagName == u"rightadd")
        fRightTextAdd = DecodeXMLValue(TagText);
    else if (fPermissions && TagName == u"owner")
        fPermissions->SetOwner(permissionText());
    else if (fPermissions && TagName == u"readusers")
        fPermissions->SetReadUsers(permissionText());
    else if (fPermissions && TagName == u"writeusers")
        fPermissions->SetWriteUsers(permissionText());
    else if (fPermissions && TagName == u"readfroups")
        fPermissions->SetReadDomains(permissionText());
    else if (fPermissions && TagName == u"writegroups")
        fPermissions->SetWriteDomains(permissionText());
    else if (fPermissions && TagName == u"readgr")
        fPermissions->SetReadGroups(permissionText());
    else if (fPermissions && TagName == u"writegr")
        fPermissions->SetWriteGroups(permissionText());
    else if (TagName == u"permissions")
        UpdateAccess();
    else
        TVdkData::OnDataTag(TagName, TagText);
}

void TCustomVdkFolder::NewFolderMenu(TExMenuItem* parentMenu, const QString& appExe, const QString& wndTitle,
                                     bool showAds)
{
    if (!parentMenu || HideSubitems() || !CanPasteToApp(appExe, wndTitle))
        return;
    parentMenu->Data = this;
    for (TCustomVdkData* child : fChildren) {
        TCustomVdkFolder* folder = child->AsFolder();
        if (folder && !folder->ShowInPopup())
            continue;
        if (auto* data = dynamic_cast<TVdkData*>(child); data && !folder && !data->CanPasteToApp(appExe, wndTitle))
            continue;
        TExMenuItem* entry = child->GenMenuItem(showAds);
        if (!entry)
            continue;
        child->UpdatePopupItem(entry, showAds);
        parentMenu->InsertAfter(parentMenu->LastChildMenu(), entry);
        if (folder)
            folder->NewFolderMenu(entry, appExe, wndTitle, showAds);
    }
}
