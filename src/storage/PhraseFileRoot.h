// The folder node at the top of a phrase file's tree: the node the library's
// tree holds, which owns its file (the file goes when its root is freed) and
// speaks for it where the tree asks (its description, its path, its element in
// the library root's list, freeing).
#pragma once

#include "data/CustomVdkFolder.h"

#include <memory>

class TCustomVdkFile;

// What the root node asks of its file beyond the file's public face. The file
// implements it; only its root calls it.
class IRootedFile {
public:
    // A tree the root itself reads in: the file's loading state follows.
    virtual void SetLoading(bool value) = 0;
    // Before the root frees the tree: the file leaves the wait list and its
    // pending changes are saved.
    virtual void PrepareDestroy() = 0;
    // The root was assigned another file's tree: that file's modified mark is
    // taken as it is, telling nobody.
    virtual void TakeModifiedMark(bool modified) = 0;
    // The file leaves the library, not only memory: the user decides whether
    // its content goes to its location first.
    virtual void AskSaveBeforeRemoval() = 0;

protected:
    ~IRootedFile() = default;
};

class TPhraseFileRoot : public TCustomVdkFolder {
public:
    // The root owns the file that makes it: it frees the file with itself.
    TPhraseFileRoot(TCustomVdkFile& file, TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkFolder* pData,
                    const QString& nDesc, const QString& nOwner);
    ~TPhraseFileRoot() override;

    TCustomVdkFile& File() const { return *fFile; }
    // The file names its tree after what it loaded: the program's name, not a
    // user's change; and a tree that failed to load says why in its info.
    using TCustomVdkData::StoreDescription;
    using TCustomVdkFolder::StoreInfo;

    TPhraseFileSide* AsFileSide() override;
    // A phrase file without a name of its own is named as a new local file is,
    // not as a new folder inside it.
    QString DefaultDescription() const override;
    QString GetDataPath(const QString& delimiter) const override;
    // The file's description inside the library root's list of files.
    QString GenXMLNode(bool IncludePermissions) override;
    void SaveToStream(QIODevice& stream, bool CheckPermissions) override;
    void OnDataTag(const QString& TagName, const QString& TagText) override;
    void Clear() override;
    void Assign(TCustomVdkData* Data) override;
    bool CheckCanMove() const override;
    // Also drops the cache copy, unless the file leaves memory only.
    bool Delete(bool OnlyFromMemory) override;

protected:
    // A root whose file is made after it, because the file's making needs the
    // whole root (the library root's file reaches its library through it); the
    // derived class gives it its file with AdoptFile before anything asks for it.
    TPhraseFileRoot(TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
                    const QString& nDesc, const QString& nOwner);
    void AdoptFile(std::unique_ptr<TCustomVdkFile> file);
    // The file's loading state, for a tree the root itself reads in.
    void SetLoading(bool value);
    void BeforeDestroy() override;

private:
    IRootedFile& Rooted() const;
    TCustomVdkFile* fFile;
    std::unique_ptr<TCustomVdkFile> fOwnedFile;
};
