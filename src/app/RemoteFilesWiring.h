// The remote phrase files as the program wires them: the watcher that notices
// changed stored copies, the question when both sides changed a file, the
// browser of the cloud store's authorisation, where the user's cloud token
// pair and FTP passwords are kept, and the scan of the cloud clients' folders
// for phrase files.
#pragma once

#include <memory>

class TCloudFolderScan;
class TEditorWiring;
class TFileReports;
class TLoginSecrets;
class TMergePrompt;
class TMergeQuestion;
class TNetworkDiscovery;
class TPhraseFileWatcher;
class TSettingsCommands;
class TVdkMainFile;
class TvdkMWnd4;

// The parts of the program the remote files are made before: null until
// they exist.
class IRemoteFilesLaterParts {
public:
    virtual TEditorWiring* BuiltEditorWiring() = 0;
    virtual TSettingsCommands* BuiltSettingsCommands() = 0;
    // The search for phrase servers; null while networking is off or before the start.
    virtual TNetworkDiscovery* Discovery() = 0;

protected:
    ~IRemoteFilesLaterParts() = default;
};

class TRemoteFilesWiring {
public:
    // Reports: the file reports the watcher and the server search follow.
    TRemoteFilesWiring(TVdkMainFile& library, TvdkMWnd4& window, TFileReports& reports,
                       IRemoteFilesLaterParts& later);
    ~TRemoteFilesWiring();
    TRemoteFilesWiring(const TRemoteFilesWiring&) = delete;
    TRemoteFilesWiring& operator=(const TRemoteFilesWiring&) = delete;

    TPhraseFileWatcher& FileWatcher() { return *fFileWatcher; }
    // The question asked when another user changed a phrase file that is open here.
    TMergePrompt& MergePrompt() { return *fMergePrompt; }
    TCloudFolderScan* CloudScan() { return fCloudScan.get(); }

private:
    void SaveConfigurationWhenLibraryRead();

    TVdkMainFile& fLibrary;
    TvdkMWnd4& fWindow;
    IRemoteFilesLaterParts& fLater;
    std::unique_ptr<TPhraseFileWatcher> fFileWatcher;
    std::unique_ptr<TMergePrompt> fMergePrompt;
    TMergeQuestion* fPreviousMergeQuestion = nullptr;
    std::unique_ptr<TCloudFolderScan> fCloudScan;
    std::unique_ptr<TLoginSecrets> fLoginSecrets;
    TLoginSecrets* fPreviousLoginSecrets = nullptr;
};
