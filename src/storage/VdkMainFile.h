// The library root: the top of the phrase tree as a phrase file without a
// location of its own, holding the open phrase files and the special files,
// and answering questions over all of them.
#pragma once

#include "data/VdkMainFileBase.h"
#include "storage/CustomVdkFile.h"

class TVdkMainFile : public TVdkMainFileBase<TCustomVdkFile> {
public:
    explicit TVdkMainFile(const vdkdata::TUserIdentity& user);

    // The root is both a file and the nodes' services: both name their events "Events".
    TDataEvents& DataEvents() { return TVdkRootServices::Events(); }
    TFileEvents& FileEvents() { return TCustomVdkFile::Events; }

    bool AllFilesBlocked() const;
    bool CheckFilesBlockReason(TBlockReason reason) const;
    bool PasswordSet() const;
    // Asks the password of the root and then of every file that wants it at
    // start-up (checkStart) or at opening (checkOpen); stops at the first file
    // whose password is not given and answers false.
    bool CheckPasswords(bool checkStart, bool checkOpen);
    // False with the no-edit switch on; else true while one ordinary file can be written.
    bool WriteAllowed() const override;
    // False with the no-settings switch on. Servers that deny configuration come with the network client.
    bool ConfigAllowed() const override;

    // True when no other file uses the location of that storage kind; kinds
    // outside 0..5 count as a conflict.
    bool CheckDuplicatePath(const QString& path, int fileType, const TCustomVdkData* data) const;
    // The same, comparing only file names of local files and the last part of URL and FTP locations.
    bool CheckDuplicateFileName(const QString& path, int fileType, const TCustomVdkData* data) const;

    // Over the root and every file; false when any file failed to save (the others are still saved).
    bool AcceptChanges(bool doSync, bool saveExtended) override;
    bool BeginChanges(bool shouldReloadIfChanged) override;
    void EndChanges() override;
    void CancelChanges() override;

protected:
    TCustomVdkData* GetSpecialFileForLoad(int kind) override;
    void PrepareLoadFromXML() override;
    // First start: the clipboard cache, auto-correct and last-used files, and
    // one phrase file "phrases.vkp" in the documents folder.
    void CreateDefaultFiles() override;

private:
    QList<TCustomVdkFile*> Files(bool withSpecial) const;

protected:
    void FileLoadEnded(TCustomVdkFile* file) override { DoEndLoad(file); }
};
