// The base of every node of the phrase tree: identity, description, dates,
// colour, place among its siblings, the common XML elements, the read and
// change checks every editing path relies on, and the notices a node gives the
// file that holds it when it is read, changed or edited.
#pragma once

#include "controls/ExMenuItem.h"
#include "core/BlockPool.h"
#include "core/DateTime.h"
#include "data/CompactText.h"
#include "data/DataTypes.h"

#include <QString>
#include <memory>
#include <type_traits>

class QIODevice;
class QTimer;
class TCustomVdkFolder;
class TVdkPermissions;
class TVdkRootServices;
class TPhraseFileSide;
class INodeRowListener;
class TDataObserver;

// The phrase-file format version this program writes (9.0.84).
constexpr int CurrentFileVersion = 9000084;

class TCustomVdkData {
public:
    // pMain the library root, pFile the phrase file, pData the parent folder.
    // The node is not linked into the parent's children: the folder does that.
    TCustomVdkData(TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
                   const QString& nDesc, const QString& nOwner);
    virtual ~TCustomVdkData();
    TCustomVdkData(const TCustomVdkData&) = delete;
    TCustomVdkData& operator=(const TCustomVdkData&) = delete;

    // Nodes come from the block pool: a library is tens of thousands of them,
    // made together by a load and mostly freed together.
    static void* operator new(std::size_t bytes) { return vdk::PoolAllocate(bytes); }
    static void operator delete(void* memory, std::size_t bytes) noexcept { vdk::PoolFree(memory, bytes); }

    // Frees a node: first the work that needs the derived classes (triggers
    // unregistered, children freed, views told), then the object.
    static void Free(TCustomVdkData* node);

    TVdkDataType DataType() const { return fDataType; }
    bool IsPhraseFile() const { return vdkdt::IsFileType(fDataType); }
    virtual bool IsFolder() const { return false; }
    TCustomVdkFolder* AsFolder();

    QString Description() const { return fDescription.Get(); }
    void SetDescription(const QString& value);
    TDateTime CreateDate() const { return fCreateDate; }
    void SetCreateDate(TDateTime value);
    TDateTime ModDate() const { return fModDate; }
    void SetModDate(TDateTime value) { fModDate = value; }
    // Takes an id from the file on first use.
    int ID();
    int StoredID() const { return fID; }
    void SetID(int value);
    TColor Color() const { return fColor; }
    void SetColor(TColor value);
    int IconIndex() const { return fIconIndex; }
    void SetIconIndex(int value) { fIconIndex = value; }
    bool Visible() const { return CheckCanRead(); }
    bool HasTreeNode() const { return fHasTreeNode; }
    virtual QString GetUUID() const { return QString(); }
    virtual void SetUUID(const QString&) {}

    TCustomVdkData* ParentMainFile() const { return fParentMainFile; }
    TCustomVdkData* ParentFile() const { return fParentFile; }
    TCustomVdkFolder* ParentData() const { return fParentData; }
    TCustomVdkData* PrevData() const;
    TCustomVdkData* NextData() const;
    TVdkRootServices* Root() const { return fRoot; }
    TPhraseFileSide* FileSide() const;
    // This node as a phrase file, or null. The file classes answer without a
    // cast: every element of a loading document asks its node's file.
    virtual TPhraseFileSide* AsFileSide();
    // The file's format version; the current one for a node without file.
    int FileVersion() const;

    // Place among the siblings: always the index in the parent's child list.
    int Position = 0;
    bool ExtraDataLoaded = false;
    bool DataModified = false;

    bool DataLocked() const { return fDataLocked; }
    void SetDataLocked(bool value);
    bool FailedToLock() const { return fFailedToLock; }
    // Who has the node open while this program could not take it, where the store can tell.
    QString LockHolder() const;
    void SetFailedToLock(bool value);
    bool DataRemoved() const { return fDataRemoved; }

    virtual void UpdateVisuals();
    virtual void CreateTreeNode();
    virtual void DeleteTreeNode();
    virtual void ShowNode(bool visible);
    virtual void UpdateTreeNode() {}
    virtual void UpdateFloat() {}
    virtual void UpdatePopupItem(TExMenuItem* item, bool showAds) { (void)item; (void)showAds; }
    virtual QString GetMenuHint(TExMenuItem* item) { (void)item; return QString(); }
    virtual TExMenuItem* GenMenuItem(bool showAds);
    void ReCreateVisuals();
    void RepaintNode();
    void UpdateVisibility();
    void MoveTreeNode();
    void PopupItemClick(TExMenuItem* item);
    void PopupItemMouse(TExMenuItem* item, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
                        bool& handled);

    virtual void SetParentLinks(TCustomVdkData* APrev, TCustomVdkData* ANext, TCustomVdkFolder* AParent,
                                TCustomVdkData* AFile, bool MoveNode, bool SaveSelf, bool SaveFollowing);
    virtual void ReassignFile(TCustomVdkData* AFile);
    // Unlinks and frees the node; false (and the node kept) when its database row could not be deleted.
    virtual bool Delete(bool OnlyFromMemory);
    bool IsChildOf(const TCustomVdkData* data) const;
    virtual bool IsClearing() const { return false; }
    virtual TVdkPermissions* Permissions() const { return nullptr; }

    virtual void DoModified();
    virtual bool CheckCanChange(bool IgnoreLoad, bool IgnoreFailedLock) const;
    virtual bool CheckCanRead() const;
    virtual bool CheckCanMove() const { return CanMoveItself(); }
    virtual bool CheckCanCopy() const { return CanCopyItself(); }
    // The node's own part of CheckCanMove and CheckCanCopy, without what lies below it.
    bool CanMoveItself() const { return CheckCanChange(false, false); }
    bool CanCopyItself() const;
    virtual bool CheckCanSort() const;
    virtual QString GetDataPath(const QString& delimiter) const;
    virtual bool IsTE() const;
    virtual void Assign(TCustomVdkData* data);
    // The interface text used when the description is empty.
    virtual QString DefaultDescription() const { return QString(); }

    virtual QString GenXMLNode(bool IncludePermissions);
    virtual void SaveToStream(QIODevice& stream, bool CheckPermissions);
    // One element inside the node's element has ended (raw, still encoded text).
    virtual void OnDataTag(const QString& TagName, const QString& TagText);

    // A change made from outside the node's own editing (a command on the
    // selected nodes, a new phrase's format): the content is read first, so
    // that nothing unread is written back blank, and the change is noticed at
    // once after. A change that answers false made none, and nothing is
    // noticed. False when the change or its storing failed.
    template <typename F>
    bool Edit(F&& change)
    {
        ReadContent();
        if constexpr (std::is_same_v<std::invoke_result_t<F>, bool>) {
            if (!change())
                return false;
        } else {
            change();
        }
        return NoticeContentChanged();
    }

    // Notices to the file that holds the node. Only a file whose kind keeps
    // every node stored on its own (a row each, read when wanted and written
    // as it changes) has a listener for them; for every other file each does
    // nothing and succeeds.
    // The content is wanted now: read unless it is here already.
    bool ReadContent();
    // The node changed: the whole of it is stored; a failure keeps DataModified.
    void NoticeChanged();
    // Only its common part changed (description, place, triggers), or only its kind's content.
    bool NoticeHeadChanged();
    bool NoticeContentChanged();
    // The user starts and ends editing the node: meanwhile no other user may
    // change it. False when the file could not be asked (it is then read-only).
    bool NoticeEditBegins();
    void NoticeEditEnds();
    // The node's file has a listener: its nodes are stored one by one.
    bool KeptAsRow() const;
    bool LockRetryPending() const;
    // One tick of the retry timer.
    void LockRetryTimerTick();

protected:
    // Undoes what the node entered elsewhere; derived classes extend it and call the base.
    virtual void BeforeDestroy();
    template <typename F> void NotifyObservers(F f) const;
    // Stores a description as read or defaulted, without checks.
    void StoreDescription(const QString& value) { fDescription = value; }
    INodeRowListener* RowListener() const;
    // A separator has no content of its own to read or store.
    virtual bool HasOwnContent() const { return true; }
    void Log(const QString& message, int category) const;

    TCustomVdkData* fParentMainFile;
    TCustomVdkData* fParentFile;
    TCustomVdkFolder* fParentData;
    // The library root's services; the root sets it to itself in its constructor.
    TVdkRootServices* fRoot = nullptr;

private:
    friend class TCustomVdkFolder;
    friend void SetDefaultDescription(TCustomVdkData* node);
    TCustomVdkData* FindNextTreeNode() const;
    void StartLockRetry();
    void StopLockRetry();
    bool RereadHead();
    bool RereadContent();

    // Small fields first and the flags packed: a library holds this base many
    // thousands of times over.
    int fID = -1;
    int fIconIndex = -1;
    TColor fColor = vdkcolor::clMenu;
    TVdkDataType fDataType;
    bool fHasTreeNode : 1 = false;
    bool fFailedToLock : 1 = false;
    bool fDataLocked : 1 = false;
    bool fDataRemoved : 1 = false;
    bool fDestroying : 1 = false;
    TDateTime fCreateDate = 0;
    TDateTime fModDate = 0;
    // Held as compactly as a phrase's text: every node has one, most are short and Latin-1.
    TCompactText fDescription;
};

// Fills an empty description with the node kind's default text.
void SetDefaultDescription(TCustomVdkData* node);
