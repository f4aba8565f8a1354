// The library root: the node at the top of the phrase tree, holding the open
// phrase files and the special files and answering questions over all of
// them. Its own phrase file, without a location of its own, is its File().
#pragma once

#include "data/VdkMainFileBase.h"
#include "storage/LibraryRootFile.h"
#include "storage/PhraseFileRoot.h"

#include <functional>

class TVdkMainFile : public TVdkMainFileBase<TPhraseFileRoot> {
public:
    explicit TVdkMainFile(const vdkdata::TUserIdentity& user);
    ~TVdkMainFile() override;

    // The nodes' services and the root's file both name their events "Events".
    TDataEvents& DataEvents() { return TVdkRootServices::Events(); }
    TFileEvents& FileEvents() { return File().Events; }
    // The library's files, special files with withSpecial, in tree order; not the root's own file.
    QList<TCustomVdkFile*> Files(bool withSpecial) const;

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

    // True when no other file uses the location of that storage kind; a kind
    // nobody registered counts as a conflict.
    bool CheckDuplicatePath(const QString& path, int fileType, const TCustomVdkData* data) const;
    // The same, comparing only file names of local files and the last part of URL and FTP locations.
    bool CheckDuplicateFileName(const QString& path, int fileType, const TCustomVdkData* data) const;

    // The users who hold network files for editing now, joined by ", ";
    // shortened, each name is cut to fit the status bar.
    QString GetBusyUsers(bool shorten) const;
    // Every ordinary file whose stored copy changed is loaded again; a server
    // file follows its server through its client's poll.
    void CheckFilesReload();

    // Server discovery: the network files that wait for the search to find
    // their server, in the order they began waiting.
    const QList<TCustomVdkFile*>& WaitList() const { return fWaitList; }
    // The search is wanted (true) or no longer (false).
    std::function<void(bool searching)> OnUDPSearch;
    // Whether the waiting File may take the found server; unset, none does.
    std::function<bool(TCustomVdkFile* file, const QString& server, const QString& identity)> OnUDPServerFound;
    // A verified server ("address:port") and the identity it gave: the first
    // waiting file that is not loading is offered it and, when allowed, takes
    // it. True when the wait list still wanted a server (a file took it or
    // was loading), false when nobody waits, the server is in use already or
    // the offer was declined.
    bool DoUDPServerFound(const QString& server, const QString& identity);
    // A file of the library begins or ends waiting for a server.
    void FileWaitingChanged(TCustomVdkFile* file, bool waiting);

    // The library root's list is written by the root itself, not as a file's element in it.
    void SaveToStream(QIODevice& stream, bool CheckPermissions) override;

protected:
    TCustomVdkData* GetSpecialFileForLoad(int kind) override;
    void PrepareLoadFromXML() override;
    // First start: the clipboard cache, auto-correct and last-used files, and
    // one phrase file "phrases.vkp" in the documents folder.
    void CreateDefaultFiles() override;

    void BeforeDestroy() override;

private:
    QList<TCustomVdkFile*> fWaitList;
    bool fWaitClosed = false;
};
