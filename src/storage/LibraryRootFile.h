// The library root's own phrase file: its settings, password and list of
// open files live here, beside the library root node, which owns it. Its
// saves and edit sessions span every file of the library, and it keeps the
// library's list of files that wait for a server.
#pragma once

#include "storage/CustomVdkFile.h"

class TVdkMainFile;

class TLibraryRootFile : public TCustomVdkFile {
public:
    explicit TLibraryRootFile(TVdkMainFile& library);

    // Over the root's own file and every file of the library; false when any
    // file failed to save (the others are still saved).
    bool AcceptChanges(bool doSync, bool saveExtended) override;
    bool BeginChanges(bool shouldReloadIfChanged) override;
    void EndChanges() override;
    void CancelChanges() override;

    // The library is going: from now on the file answers for itself alone.
    void LibraryGone() { fLibrary = nullptr; }

protected:
    void FileLoadEnded(TCustomVdkFile* file) override;
    void FileWaitingChanged(TCustomVdkFile* file, bool waiting) override;

private:
    TVdkMainFile* fLibrary;
};
