// The library root over the phrase-file class: the root's logic of the data
// model with the file side of storage, and the four special files it can hold.
#pragma once

#include "data/DataSettings.h"  // used by the root template
#include "data/VdkMainFileBase.h"
#include "storage/CustomVdkFile.h"
#include "storage/ExtendedFile.h"

class TVdkMainFile : public TVdkMainFileBase<TCustomVdkFile> {
public:
    explicit TVdkMainFile(const vdkdata::TUserIdentity& user = vdkdata::CurrentUserIdentity());

    // A special file was created (switched on, or named by the root's document).
    std::function<void(TExtendedType type, TExtendedFile* file)> OnExtendedCreate;

    bool SpecialFileActive(TExtendedType type) const { return type >= 0 && type < 4 && fActive[size_t(type)]; }
    // On: a new special file at the top of the tree, at its place in the
    // documents program folder. Off: the file goes from memory and from disk.
    void SetSpecialFileActive(TExtendedType type, bool value);
    void SetClipboardCacheActive(bool value) { SetSpecialFileActive(vdkext::Clipboard, value); }
    void SetLastItemsActive(bool value) { SetSpecialFileActive(vdkext::LastUsed, value); }
    void SetAutoCorrectFolderActive(bool value) { SetSpecialFileActive(vdkext::AutoCorrect, value); }
    void SetLastSentenceActive(bool value) { SetSpecialFileActive(vdkext::LastSentence, value); }
    TExtendedFile* Special(TExtendedType type) const { return dynamic_cast<TExtendedFile*>(SpecialFile(type)); }
    TExtendedFile* ClipboardCache() const { return Special(vdkext::Clipboard); }
    TExtendedFile* LastItemsFolder() const { return Special(vdkext::LastUsed); }
    TExtendedFile* AutoCorrectFolder() const { return Special(vdkext::AutoCorrect); }
    TExtendedFile* LastSentenceFolder() const { return Special(vdkext::LastSentence); }

protected:
    TCustomVdkData* GetSpecialFileForLoad(int kind) override;
    void FileLoadEnded(TCustomVdkFile* file) override { DoEndLoad(file); }

private:
    std::array<bool, 4> fActive{};
};
