// The container node of the phrase tree: an owned, indexable list of
// children with counts kept along the ancestors, the folder's permissions and
// options, creation of children by data type code, and the inheritance of
// options by new children. Files and the library root derive from it.
#pragma once

#include "data/VdkData.h"
#include "data/VdkPermissions.h"

#include <QList>
#include <functional>

struct TXMLTag;

class TCustomVdkFolder : public TVdkData {
public:
    TCustomVdkFolder(TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
                     const QString& nDesc, const QString& nOwner);
    ~TCustomVdkFolder() override;

    bool IsFolder() const override { return true; }
    TVdkPermissions* Permissions() const override { return fPermissions.get(); }

    // Children: index = Position, O(1) both ways.
    int Count() const { return static_cast<int>(fChildren.size()); }
    TCustomVdkData* Child(int index) const { return index >= 0 && index < fChildren.size() ? fChildren[index] : nullptr; }
    int IndexOf(const TCustomVdkData* child) const;
    TCustomVdkData* FirstChild() const { return fChildren.isEmpty() ? nullptr : fChildren.first(); }
    TCustomVdkData* LastChild() const { return fChildren.isEmpty() ? nullptr : fChildren.last(); }
    int TotalCount() const { return fTotalCount; }
    int FolderCount() const { return fFolderCount; }
    int Level() const { return fLevel; }
    bool HasSubFolders() const { return fFolderCount > 0; }
    bool IsClearing() const override { return fIsClearing; }

    void IncTotalCount(int n);
    void DecTotalCount(int n);
    void IncFolderCount(int n);
    void DecFolderCount(int n);
    // Counts the whole tree below from scratch and hands the change on to the
    // ancestors: a loading file counts once, at its end.
    void RecountTree();

    // Takes over the children of `from`, a tree built away from any library
    // (the start-up read-ahead builds one on its worker, `from` standing in as
    // root and file, so that nothing enters a registry there): each node is
    // linked to this folder's library and file, then its id joins the file's
    // index, its row the views, and its abbreviation or expression and its
    // hotkey the library's registries, all in one pass in document order.
    // `from` is left empty. For a file being loaded: the counts are made when
    // its load ends.
    void JoinDetachedChildren(TCustomVdkFolder& from);

    // Creates a child of a data type code (nil for an unknown code; code 1
    // raises EVdkDataError) and appends it. Used by the loaders.
    virtual TCustomVdkData* Add(TVdkDataType dType, const QString& nDesc, const QString& nOwner, bool IsNew);
    virtual TCustomVdkData* InsertNew(TCustomVdkData* Prev, TVdkDataType dType, const QString& nDesc,
                                      const QString& nOwner, bool CheckAccess);
    virtual TCustomVdkData* InsertNewBefore(TCustomVdkData* Next, TVdkDataType dType, const QString& nDesc,
                                            const QString& nOwner, bool CheckAccess);
    // Data must not be linked anywhere (Remove it first).
    virtual bool InsertAfter(TCustomVdkData* Prev, TCustomVdkData* Data, bool IsNew);
    virtual bool InsertBefore(TCustomVdkData* Next, TCustomVdkData* Data, bool IsNew);
    // Unlinks Data without freeing it; nil when it is not a child.
    TCustomVdkData* Remove(TCustomVdkData* Data);
    // Unlinks and frees a child; DeleteChild also marks the folder modified.
    void DoDeleteChild(TCustomVdkData* Data);
    virtual void DeleteChild(TCustomVdkData* Data);
    virtual void Clear();

    // Fills a menu entry with the folder's content that may be used in the
    // application (empty: the tray and toolbars), recursing into subfolders.
    // Items the user may not read, folders left out of popups and a folder's
    // hidden subitems stay out.
    void NewFolderMenu(TExMenuItem* parentMenu, const QString& appExe, const QString& wndTitle, bool showAds);

    bool ShowInPopup() const;
    void SetShowInPopup(bool value);
    bool StoredShowInPopup() const { return fShowPopupItem; }
    bool CanTogglePopup() const;
    bool ShowInsertMenu() const;
    void SetShowInsertMenu(bool value);
    bool StoredShowInsertMenu() const { return fShowInsertMenu; }
    bool Active() const { return fActive; }
    bool AutotextActive() const { return fActive; }
    bool HotkeysActive() const { return fActive; }
    void SetActive(bool value);
    void SetAutotextActive(bool value);
    void SetHotkeysActive(bool value);
    QString Info();
    void SetInfo(const QString& value);
    QString LeftTextAdd();
    void SetLeftTextAdd(const QString& value);
    QString RightTextAdd();
    void SetRightTextAdd(const QString& value);
    bool ImportOnly() const { return fImportOnly; }
    void SetImportOnly(bool value);
    bool Silent() const { return fSilent; }
    void SetSilent(bool value);
    bool Optimize() const { return fOptimize; }
    void SetOptimize(bool value);
    bool DoMerge() const { return fDoMerge; }
    void SetDoMerge(bool value);
    bool CanExport() const { return fCanExport; }
    void SetCanExport(bool value);
    bool ForceReadOnly() const { return fForceReadOnly; }
    void SetForceReadOnly(bool value);
    bool ForceNoDelete() const { return fForceNoDelete; }
    void SetForceNoDelete(bool value);
    bool HideSubitems() const { return fHideSubitems; }
    void SetHideSubitems(bool value);
    bool HideInsertMenu() const { return fHideInsertMenu; }
    void SetHideInsertMenu(bool value);
    bool AccessWritesEnabled() const { return fPermissions && fPermissions->AccessWritesEnabled(); }
    void SetAccessWritesEnabled(bool value);
    // The editors' switch: only a user who may change this folder turns its
    // write restriction on or off (off opens it to everybody). False: refused.
    bool ChangeAccessWrites(bool value);
    TAddMode AddMode() const { return fAddMode; }
    void SetAddMode(TAddMode value) { fAddMode = value; }
    TCustomVdkData* AddAfter() const { return fAddAfter; }
    void SetAddAfter(TCustomVdkData* value) { fAddAfter = value; }
    bool ToolbarVisible() const { return showToolbar; }
    bool CanChangeStructure() const;

    // Legacy inheritance flags of old files.
    bool fInheritAO = false, fInheritSubs = false, fInheritApps = false, fInheritSubApps = false,
         fInheritPermissions = false;
    // Toolbar state (the toolbar itself lives with the menus).
    bool needUpdate = false, showToolbar = false, toolFirstShow = false;
    int toolX = 0, toolY = 0, toolW = 0, toolH = 0;
    // Id of the child this program holds for editing (its row locked), -1 when none.
    int LockedChildID = -1;

    virtual void UpdateAccess();
    // Also gives the rights to the subfolders whose rights differ.
    virtual TRightsUpdateResult SetPermissions(const QString& User, const QString& Domain, const QString& Group,
                                               const QString& RG, const QString& WG, const QString& RD,
                                               const QString& WD, const QString& RU, const QString& WU);
    void InheritToChild(TCustomVdkData* Data, bool InheritOptions, bool InheritAppLists);
    void InheritAutotextOptions(bool Recurse);
    void InheritApps(bool Recurse);
    void InheritPermissions();
    void ProcOldInheritance();
    void AssignFolderProps(TCustomVdkData* Data);

    // The checks against every ancestor and the update of the folder's own rights.
    // ParentOnly: the parent has just taken the same rights, and was checked
    // against its own ancestors then; so a walk down the tree costs no more
    // than the tree.
    TRightsUpdateResult CheckCanSetPermissions(const QString& User, const QString& Domain, const QString& Group,
                                               const QString& RG, const QString& WG, const QString& RD,
                                               const QString& WD, const QString& RU, const QString& WU,
                                               bool ParentOnly = false);
    // Whether a subfolder grants more than the given rights.
    bool CheckNeedForcePermissions(const TVdkPermissions* APermissions) const;
    bool CheckNeedForcePermissions(const QString& User, const QString& Domain, const QString& Group,
                                   const QString& RG, const QString& WG, const QString& RD, const QString& WD,
                                   const QString& RU, const QString& WU) const;
    // Only the super-user may hand a folder to another owner.
    bool SetOwner(const QString& AOwner);
    bool AllowAll(const QString& User, const QString& Domain, const QString& Group);

    // The searches in the subtree give nil when nothing is found.
    TCustomVdkData* FindFolder(const QString& ADesc, TCustomVdkData* FromData, bool AllowFiles, bool MustHaveMerge);
    TCustomVdkData* FindFolderBack(const QString& ADesc, TCustomVdkData* FromData, bool Recurse, bool AllowFiles);
    bool FindDescription(const QString& ADesc, QList<TCustomVdkData*>& AResList);
    // ASCII case ignored.
    TCustomVdkData* FindPhrase(const QString& ADesc, bool ExcludeExtendedFolders) const;
    TCustomVdkData* FindPhraseText(const QString& APlain, const QString& ARTF, const QString& AHTML) const;
    TCustomVdkData* FindInsertPhrase(const QString& AText, const TCustomVdkData* IgnoreData) const;
    TCustomVdkData* FindAnyFolder() const;
    TCustomVdkData* FindAnyPhrase() const;
    TCustomVdkData* BottomChild() const;
    // Lengths strictly between the bounds.
    TVdkData* AutotextWithLength(int MinLength, int MaxLength) const;
    // CR and the plain text of every phrase without a macro.
    void GetAllPhraseText(QString& S, bool IgnoreMacros) const;

    // Order: folders first; 0 description, 1 abbreviation, 2 content;
    // mode 0 alphabetical ignoring case, 1 by length; direction 1 reverses.
    void Sort(int Direction, bool Recurse, int SortField, int SortMode);

    // The folder's elements for exports: without the rights-related options.
    QString FolderXML();

    void RefreshToolbars();
    void UpdateChildNodes();
    void UpdateChildVisibility();

    void UpdateAppVisibility(const QString& AppExe, const QString& AppTitle) override;
    void SetParentLinks(TCustomVdkData* APrev, TCustomVdkData* ANext, TCustomVdkFolder* AParent,
                        TCustomVdkData* AFile, bool MoveNode, bool SaveSelf, bool SaveFollowing) override;
    void ReassignFile(TCustomVdkData* AFile) override;
    void CreateTreeNode() override;
    void DeleteTreeNode() override;
    bool Delete(bool OnlyFromMemory) override;
    void UpdateFloat() override;
    void DoModified() override;
    bool CheckCanChange(bool IgnoreLoad, bool IgnoreFailedLock) const override;
    bool CheckCanCopy() const override;
    bool CheckCanMove() const override;
    bool CheckCanSort() const override;
    void Assign(TCustomVdkData* Data) override;
    QString DefaultDescription() const override;

    // The folder's option, permission and trigger elements (no enclosing element).
    QString GenXMLNode(bool IncludePermissions) override;
    QString ChildrenToXML();
    void ChildrenToStream(QIODevice& stream, bool CheckPermissions);
    // A start tag inside the folder's element: may create a child and hand the element to it.
    virtual void OnTag(TXMLTag* Tag);
    void OnDataTag(const QString& TagName, const QString& TagText) override;

protected:
    void BeforeDestroy() override;
    // Creates a child by code, without linking it.
    TCustomVdkData* CreateChild(TVdkDataType dType, const QString& nDesc, const QString& nOwner);
    void LinkAt(int index, TCustomVdkData* Data);
    void UnlinkAt(int index);
    void RenumberFrom(int index);
    void UpdateLevel();
    void ReadAllContent();
    bool LoadingOrClearing() const;
    bool CountsDeferred() const;
    // Called on each folder whose total count changed.
    virtual void TotalCountChanged() {}
    // "version" and "min_ver": the file's format version, read-only when it needs a newer program.
    void ReadVersionElement(const QString& TagName, const QString& TagText);
    // The legacy "pastepos": both boundary modes at once.
    void SetPastePos(int value);
    // Every folder option back to its default, without checks (the root's Clear).
    void ResetFolderOptions();
    void SortChildren(int Direction, bool Recurse, int SortField, int SortMode);

    bool isDestroying = false;
    bool fTakingApart = false; // its subtree is being destroyed
    bool fIsClearing = false;

protected:
    // The note as the program sets it, not as a change of the user's.
    void StoreInfo(const QString& value) { fInfo = value; }

private:
    // UpdateVisibility for the folder's own row and its phrases' rows, the
    // subfolders left to a walk that reaches each of them.
    void UpdateOwnVisibility();
    // SetPermissions, the subfolders left out when WithSubfolders is false
    // (for a walk that visits every folder itself).
    TRightsUpdateResult ApplyPermissions(const QString& User, const QString& Domain, const QString& Group,
                                         const QString& RG, const QString& WG, const QString& RD, const QString& WD,
                                         const QString& RU, const QString& WU, bool WithSubfolders);
    // True when the check holds for every node below: check for phrases and
    // phrase files, own for the other folders.
    bool EveryNodeBelow(bool (TCustomVdkData::*check)() const, bool (TCustomVdkData::*own)() const) const;
    // InsertNew and InsertNewBefore: a new child linked after or before Neighbour.
    TCustomVdkData* InsertNewBeside(TCustomVdkData* Neighbour, bool Before, TVdkDataType dType, const QString& nDesc,
                                    const QString& nOwner, bool CheckAccess);
    // The folder's option elements; exports leave out the rights-related ones.
    QString OptionsXML(bool RightsOptions, bool IncludePermissions);

    std::unique_ptr<TVdkPermissions> fPermissions;
    bool fShowPopupItem = true;
    bool fShowInsertMenu = true;
    bool fActive = true;
    QString fInfo;
    QString fLeftTextAdd;
    QString fRightTextAdd;
    bool fImportOnly = false;
    bool fSilent = false;
    bool fOptimize = false;
    bool fDoMerge = false;
    bool fCanExport = true;
    bool fForceReadOnly = false;
    bool fForceNoDelete = false;
    bool fHideSubitems = false;
    bool fHideInsertMenu = false;
    QList<TCustomVdkData*> fChildren;
    int fFolderCount = 0;
    int fTotalCount = 0;
    int fLevel = 0;
    TAddMode fAddMode = TAddMode::amAdd;
    TCustomVdkData* fAddAfter = nullptr;
};
