// The special phrase files below the library root: the clipboard cache, the
// last used phrases, the auto-correct folder and the last typed sentences.
// Each is a local phrase file with a cap on its items; most keep only their
// settings, not their items, when the program ends.
#pragma once

#include "storage/CustomVdkFile.h"

// Which special file: 0 clipboard cache, 1 last used, 2 auto-correct, 3 last sentences; -1 none.
using TExtendedType = int;

struct TExtendedKind {
    int DescriptionText;    // interface text of its description
    const char* FileName;   // in the documents program folder
    const char* Element;    // its element in the library root's list
    bool ClearOnExit;       // default
    int MaxItems;           // default
};

namespace vdkext {
constexpr TExtendedType None = -1, Clipboard = 0, LastUsed = 1, AutoCorrect = 2, LastSentence = 3;
// The kind's table row; nullptr for a value outside 0..3.
const TExtendedKind* Kind(TExtendedType type);
// The kind whose element is Name; None when there is none.
TExtendedType KindOfElement(const QString& name);
// The kind's file in the documents program folder; empty when that folder is not set.
QString SpecialFileLocation(TExtendedType type);
} // namespace vdkext

class TExtendedFile;

// A special file's root folder: new items arrive at the top and the oldest
// make room for them; everybody may read and change its items, none copies them.
class TExtendedRoot : public TPhraseFileRoot {
public:
    TExtendedRoot(TExtendedFile& file, TCustomVdkData* pMain, TCustomVdkFolder* pData, const QString& nDesc,
                  const QString& nOwner);

    bool CheckCanChange(bool IgnoreLoad, bool IgnoreFailedLock) const override;
    bool CheckCanRead() const override { return true; }
    bool CheckCanCopy() const override { return false; }
    TRightsUpdateResult SetPermissions(const QString&, const QString&, const QString&, const QString&, const QString&,
                                       const QString&, const QString&, const QString&, const QString&) override
    {
        return ruOK;
    }

    // New items arrive at the top; the oldest, at the end, make room for them.
    TCustomVdkData* Add(TVdkDataType dType, const QString& nDesc, const QString& nOwner, bool IsNew) override;
    TCustomVdkData* InsertNew(TCustomVdkData* Prev, TVdkDataType dType, const QString& nDesc, const QString& nOwner,
                              bool CheckAccess) override;
    bool InsertAfter(TCustomVdkData* Prev, TCustomVdkData* Data, bool IsNew) override;
    bool InsertBefore(TCustomVdkData* Next, TCustomVdkData* Data, bool IsNew) override;
    QString DefaultDescription() const override;
    // Deletes children from the end until no more than Max are left.
    void TrimTo(int max);

private:
    TExtendedFile& Special() const;
    // Deletes children from the end, sparing Keep, until one more item fits.
    void MakeRoom(TCustomVdkData* keep);
};

class TExtendedFile : public TCustomVdkFile {
    friend class TExtendedRoot;

public:
    TExtendedFile(TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData, const QString& nDesc,
                  const QString& nOwner);

    // The library root names the kind when it creates the file; this also sets
    // the kind's defaults (clear on exit, cap), its description and, when it
    // has none yet, its place in the documents program folder.
    TExtendedType ExType() const { return fExType; }
    void SetExType(TExtendedType type);

    bool ClearOnExit() const { return fClearOnExit; }
    void SetClearOnExit(bool value);
    int MaxItemsCount() const { return fMaxItems; }
    // Nothing for a negative or unchanged value; the oldest items beyond the cap go.
    void SetMaxItemsCount(int value);

    void Load() override;
    bool Save() override;
    QString GenFileNode() override;
    QString GenListElement(bool IncludePermissions) override;
    bool ReadFileElement(const QString& TagName, const QString& TagText) override;

private:
    bool SaveWithoutItems();

    TExtendedType fExType = vdkext::None;
    bool fClearOnExit = true;
    int fMaxItems = 20;
};
