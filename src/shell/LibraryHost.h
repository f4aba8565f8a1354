// Ties the phrase library root to the program's life: the list of open phrase
// files comes from the configuration's "Data" at start-up and goes back to it
// at every save, and modified phrase files are saved at the session end and
// at closing. A list that cannot be read is kept as it was.
#pragma once

#include "shell/Settings.h"

#include <QString>
#include <functional>

class TConfigFile;
class TVdkMainFile;
struct TShellServices;

class TLibraryHost : public TSpecialFileSwitch {
public:
    explicit TLibraryHost(TVdkMainFile& library);

    // The configuration hands its "Data" to ReadList and asks ListXML when saving.
    void Attach(TConfigFile& config);
    // OpenLibrary, SaveModifiedFiles and CloseLibrary of the main window's services.
    void Install(TShellServices& services);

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

    TVdkMainFile& fLibrary;
    QString fStoredList;
    TState fState = TState::NotRead;
};
