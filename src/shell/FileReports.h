// What the phrase files report to the program around them: loads and saves
// keep the busy tray icon up until the last one ends, a modified file puts
// " *" into the window's caption, a file that needs a newer program asks to
// fetch it, a save kept on this computer as not yet sent says so, and a file
// leaving its location offers to delete its backups.
#pragma once

#include <QString>
#include <functional>

class TCustomVdkFile;
class TVdkMainFile;
class TvdkMWnd4;

class TFileReports {
public:
    TFileReports(TVdkMainFile& library, TvdkMWnd4& window);

    // Wires the handlers into the library's file events (the load and save
    // reports keep calling Chained afterwards).
    void Attach();
    std::function<void(TCustomVdkFile*)> ChainedStartLoad, ChainedEndLoad, ChainedStartSave, ChainedEndSave;

    int LoadCount() const { return fLoadCount; }
    int SaveCount() const { return fSaveCount; }
    // The title, with " *" while a phrase file holds unsaved changes.
    QString Caption() const;
    void UpdateCaption();
    // The failures of the last loads, one line each, for the tray's hint; empty: none.
    QString LoadFailures() const;

    // Yes: the backups of a file that leaves its location are deleted. The
    // old content is saved there whatever the answer.
    void FileLocationChanged(TCustomVdkFile* file, const QString& oldLocation, bool& shouldSave);
    // Opens a web page; unset: nothing.
    std::function<void(const QString& url)> OpenUrl;

private:
    void Changed();
    void EndLoad(TCustomVdkFile* file);

    TVdkMainFile& fLibrary;
    TvdkMWnd4& fWindow;
    int fLoadCount = 0;
    int fSaveCount = 0;
};
