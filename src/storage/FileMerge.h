// A phrase file's merging with its stored copy: the base both copies last
// agreed on (kept beside the cache copy, so that changes made offline still
// merge correctly after the program restarted), whether changes wait on this
// computer for the stored copy, and the merge itself.
#pragma once

#include "storage/PhraseMerge.h"
#include "storage/PhraseStore.h"

#include <QStringList>

#include <memory>

class TCustomVdkFile;

class TFileMerge {
public:
    explicit TFileMerge(TCustomVdkFile& file) : fFile(file) {}
    TFileMerge(const TFileMerge&) = delete;
    TFileMerge& operator=(const TFileMerge&) = delete;

    // Reads the stored copy aside and merges it into the tree, keeps this copy
    // or takes the stored one, as the merge choice of the settings says or,
    // when it says ask, as the user answers.
    vdkmerge::TMergeOutcome WithStored(TStoreContent stored);
    // Before a save writes over the stored copy: brings in what changed there
    // (StoredChanged: the store refused the last save for a newer version).
    // False when the choice was to take the stored copy (nothing is left to save).
    bool BeforeSave(bool storedChanged = false);
    // The merge question is on screen: its event loop must not start a
    // second merge or a save of this file before the user answered.
    bool Asking() const { return fMergeAsking; }
    // Changes that only the cache copy holds: the stored copy could not be
    // reached when they were saved. They are merged and written once it can.
    bool Unsynced() const { return fUnsynced; }
    void SetUnsynced(bool value);
    // The copy this side and the stored copy last agreed on.
    const vdkmerge::TMergeBase& Base() const { return fSyncBase; }
    // The tree as it is now becomes the base of the next merge.
    void TakeBase();
    // The store confirmed it holds Base; AllSent when nothing changed since.
    void BaseConfirmed(vdkmerge::TMergeBase base, bool allSent);
    QString BaseFileName() const;
    void WriteBase() const;
    void ReadBase();
    // After changes were merged into content that arrived: they go to the store.
    void ScheduleSave();
    vdkmerge::TKeyKind KeyKind() const;
    // Items a merge kept in both versions, since both sides changed them, and
    // who changed the other: told in the status line until the editor opens.
    QStringList BothKept() const { return fBothKept; }
    QString BothKeptBy() const { return fBothKeptBy; }
    // The editor opened: the user has the items in front of them.
    void BothKeptSeen() { fBothKept.clear(); }

private:
    // Takes the stored copy's password when this copy did not change its own
    // since it was last in step, asking the user first; 0 nothing to do, 1 the
    // other password taken, 2 its removal taken, 4 the user kept this copy's.
    int ReconcilePasswords(const TCustomVdkFile& stored);
    void TellPasswordMerge(int outcome) const;

    TCustomVdkFile& fFile;
    vdkmerge::TMergeBase fSyncBase;
    // The password date when this copy was last in step with the stored one; -1 not known.
    TDateTime fSyncPwdDate = -1;
    bool fUnsynced = false;
    bool fMergeAsking = false;
    QStringList fBothKept;
    QString fBothKeptBy;
    // Lives as long as the file: a late save finds out whether the file is still there.
    std::shared_ptr<int> fAliveToken = std::make_shared<int>(0);
};
