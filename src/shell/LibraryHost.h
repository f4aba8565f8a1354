// Ties the phrase library root to the program's life: the list of open phrase
// files comes from the configuration's "Data" at start-up and goes back to it
// at every save, and modified phrase files are saved at the session end and
// at closing. A list that cannot be read is kept as it was.
#pragma once

#include "shell/Settings.h"

#include <QString>
#include <functional>
#include <memory>

class QObject;
class TConfigFile;
class TCustomVdkFile;
class TVdkMainFile;

// A phrase file's parse error in words a user reads: what is wrong and near
// which line, never the bytes the parser found.
QString DamagedFileReason(const QString& parserMessage);

class TLibraryHost : public TSpecialFileSwitch {
public:
    explicit TLibraryHost(TVdkMainFile& library);
    ~TLibraryHost() override;

    // The configuration hands its "Data" to ReadList and asks ListXML when saving.
    void Attach(TConfigFile& config);

    // Loads the list of open files into the root once; each file loads from its location.
    // Raises EVdkXMLError when the list cannot be read: it is then written back
    // unchanged and the root gets no default files.
    void ReadList(const QString& xml);
    // The start-up step: without a stored list (first start) the root gets its
    // default files.
    void Open();
    // The "Data" element: the root's list in plain-value mode, or the text as
    // read while the root does not own the list (empty: the file's element stays).
    QString ListXML() const;
    // Saves every modified phrase file, each on its own: one failure does not
    // skip the others. forceSave saves every writable file. False when one failed.
    bool SaveModifiedFiles(bool forceSave);
    // On request (session end, OK with Ctrl) and at closing: every writable
    // file is saved when ForceSave or the closing asks for it.
    void SaveModified() { SaveModifiedFiles(ForceSave && ForceSave()); }
    void Close(bool forceSave) { SaveModifiedFiles(forceSave || (ForceSave && ForceSave())); }

    // A phrase file's document did not parse (the loader has blocked it). The
    // user is asked once the load has ended, so the notice waits for the event
    // loop; it carries its own file and text, and is dropped when the file is
    // gone by then.
    void PostFileLoadError(TCustomVdkFile* file, const QString& message);
    // Logs the error and lets the user choose by the file's kind: a server's
    // file stays blocked, a URL's is only reported, any other asks whether to
    // use it read-only, restore its newest backup or ignore the error.
    void WMFileLoadError(TCustomVdkFile* file, const QString& message);

    // The special files: on puts a new one at the top of the library, off removes
    // it from the library and its file from disk.
    bool SpecialFileActive(int kind) const override;
    void SetSpecialFileActive(int kind, bool value) override;

    // The root owns the list: read from "Data" or made at first start.
    bool ListOwned() const { return fState == TState::Owned; }
    bool ListUnreadable() const { return fState == TState::Unreadable; }

    // The shell's log (category, time stamp as TvdkMWnd4::DoLog).
    std::function<void(const QString& text, int category, bool stamp)> Log;
    // Asked at closing and at the session end; unset: false.
    std::function<bool()> ForceSave;

private:
    enum class TState { NotRead, Owned, Unreadable };
    void AskPasswordsAtStart();
    void DoLog(const QString& text, int category) const;

    bool HoldsFile(const TCustomVdkFile* file) const;

    TVdkMainFile& fLibrary;
    // Pending notices die with the host.
    std::unique_ptr<QObject> fNotices;
    QString fStoredList;
    TState fState = TState::NotRead;
};
