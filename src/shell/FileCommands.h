// The main window's commands on one phrase file or folder as a whole: new and
// open (a page per storage kind supplies the location, the flow around it is
// common), save as, restoring a backup, the password and the properties
// (location, size, dates, counts, write state and, in the hidden mode, the
// import instructions and the start and expiry dates). Each asks through the
// dialog service and reports its outcome in a message box.
#pragma once

#include "shell/ShellHost.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TCustomVdkData;
class TCustomVdkFile;
class TFileCommands;
class THiddenDlg;
class TVdkMainFile;
class TVdkPhrase;

// One storage kind's part of the New and Open commands: where its location comes from.
class TFileKindPage {
public:
    virtual ~TFileKindPage() = default;
    virtual int Kind() const = 0;
    // The object names and caption of its New and Open actions.
    virtual const char* NewActionName() const = 0;
    virtual const char* OpenActionName() const = 0;
    virtual int Caption() const = 0; // the text number of its New and Open rows
    // The description text of a new file of this kind.
    virtual int Description() const = 0;
    // The location of a new file (folder and name: asked for when empty);
    // empty: the command ends without a word (the user said so).
    virtual QString NewLocation(const QString& folder, const QString& fileName) = 0;
    // The new location of an existing file; empty: the command ends.
    virtual QString OpenLocation(const TCustomVdkFile& file, const QString& folder, const QString& fileName) = 0;
};

// What the local page needs of the program.
struct TLocalFileEnvironment {
    std::function<bool()> Portable;               // unset: not portable
    std::function<QString()> ProgramFolder;       // the portable program's folder
    std::function<QString()> DocumentsFolder;     // the user's phrase files
};

// Local phrase files: the file dialog, the portable drive rule and the question before a new file.
class TLocalFilePage : public TFileKindPage {
public:
    explicit TLocalFilePage(const TLocalFileEnvironment& env) : fEnv(env) {}
    int Kind() const override;
    const char* NewActionName() const override { return "NewLocalFileAct"; }
    const char* OpenActionName() const override { return "OpenLocalFileAct"; }
    int Caption() const override { return 6446; }
    int Description() const override { return 2976; }
    QString NewLocation(const QString& folder, const QString& fileName) override;
    QString OpenLocation(const TCustomVdkFile& file, const QString& folder, const QString& fileName) override;

private:
    // The chosen path after the portable rule and, for a missing file, the
    // user's yes; empty when refused.
    QString Checked(const QString& path) const;
    bool Portable() const { return fEnv.Portable && fEnv.Portable(); }
    const TLocalFileEnvironment& fEnv;
};

// Phrase files in a database: the location is the database's ("server:path",
// "server:alias" or a local path).
class TSQLFilePage : public TFileKindPage {
public:
    int Kind() const override;
    const char* NewActionName() const override { return "NewSQLFileAct"; }
    const char* OpenActionName() const override { return "OpenSQLFileAct"; }
    int Caption() const override { return 6447; }
    int Description() const override { return 2980; }
    QString NewLocation(const QString& folder, const QString& fileName) override;
    QString OpenLocation(const TCustomVdkFile& file, const QString& folder, const QString& fileName) override;
};

class TFileCommands {
public:
    TFileCommands();
    ~TFileCommands();

    // The program runs in its hidden mode ("-hidden"); unset: it does not.
    std::function<bool()> HiddenMode;
    // The item commands' state after a change.
    std::function<void()> UpdateFocusedNodeActions;
    // Shows a path selected in the desktop's file manager; unset: nothing happens.
    std::function<void(const QString& path)> ShowInFolder;

    // The library the New and Open commands add to; unset: they do nothing.
    TVdkMainFile* Library = nullptr;
    TLocalFileEnvironment Environment;
    // Selects a new item in the phrase tree and puts the focus on its
    // description; unset while the editor is not built.
    std::function<void(TCustomVdkData* item)> SelectNewItem;
    // The wait text of a command that works for a while; unset: none.
    std::function<void(const QString& text)> StartWait;
    std::function<void()> StopWait;
    // The options dialog with a help balloon; unset: nothing.
    std::function<void(int bubbleHelp, int switchToTab)> OpenSettings;
    // Networking is switched on (the remote kinds need it); unset: it is.
    std::function<bool()> NetworkOn;
    // The notice of a phrase made from a file; unset: none.
    std::function<void(const QString& text)> ShowBalloon;
    // A line for the program's log (never a password or token); unset: none.
    std::function<void(const QString& line)> Log;
    // Stores what the open editor holds into its item; unset while no editor
    // is built. Every command that writes a file, or reads one again over
    // what is in memory, takes it first.
    std::function<void()> TakeEditorContent;

    // The storage kinds offered, in menu order.
    const std::vector<std::unique_ptr<TFileKindPage>>& Pages() const { return fPages; }
    TFileKindPage* Page(int kind) const;

    // File > New: a file of the kind joins the library; nullptr when it did not.
    TCustomVdkFile* NewFileActExecute(int kind, const QString& folder = {}, const QString& fileName = {});
    // File > Open: the selected item's phrase file is pointed at another location of the kind.
    void OpenFileActExecute(int kind, TCustomVdkData* selected, const QString& folder = {},
                           const QString& fileName = {});
    // A location becomes a new file of the library: 1 done, 0 refused, 2 already in the library.
    // A server file's location "auto" makes a file that waits for the server search.
    int AddNewFile(const QString& location, int kind, int description, TCustomVdkFile** added = nullptr);
    // A file handed in from outside (another instance, the command line): a
    // phrase file is opened, other files would be imported.
    TShellAnswer OpenFileByName(const QString& fileName);
    // A phrase made from a file or folder path, first in the main phrase file.
    TShellAnswer NewPhraseFromFile(const QString& path);
    // A file to embed: a word-processor document becomes a document phrase
    // holding it, or is refused with the reason; any other file becomes a
    // phrase as NewPhraseFromFile makes it.
    TShellAnswer NewDocumentPhraseFromFile(const QString& path);

    // At start-up: each local phrase file of the library whose file and folder
    // are gone asks whether to look for it, remove it from the library or keep
    // it for later.
    void AskForMissingFiles();

    // "Refresh": the selected item's phrase file (all of them when nothing is
    // selected) is read again from where it is stored.
    void RefreshActExecute(TCustomVdkData* selected);
    // "Save as" of the selected item's local phrase file.
    void SaveAsActExecute(TCustomVdkData* selected);
    // The database of the selected phrase file, when it is kept in one:
    // backed up by the server to a path the user gives, restored from one
    // (asking first when it holds phrases), or rebuilt by both in turn.
    void BackupActExecute(TCustomVdkData* selected);
    void RestoreActExecute(TCustomVdkData* selected);
    void OptimizeActExecute(TCustomVdkData* selected);
    // "Restore backup" of the selected item's phrase file.
    void RestoreBackupActExecute(TCustomVdkData* selected);
    // A save of the file failed: the user may try again or choose another
    // location; true once it is saved, false when the user gave up (the
    // changes stay in memory, the file stays modified).
    bool AskFailedSave(TCustomVdkFile* file);

    // "Password protection" of the selected item's phrase file: a password
    // that is set is removed once the user gives it; otherwise the password
    // dialog sets one.
    void PassActExecute(TCustomVdkData* selected);
    // "Properties" of a folder or phrase file; nothing for other items.
    void FolderPropsActExecute(TCustomVdkData* selected);

    // The dialog as the properties command fills it for the item (tests read it).
    void FillProperties(THiddenDlg& dlg, TCustomVdkData* item, bool hidden) const;
    // OK in the hidden mode: the import instructions go back to the item.
    static void StoreHiddenOptions(const THiddenDlg& dlg, TCustomVdkData* item);

private:
    // A new first phrase of the main phrase file, named after the path and
    // filled by fill, saved, selected and told about.
    TShellAnswer AddPhraseForFile(const QString& path, const std::function<void(TVdkPhrase&)>& fill);
    void TakeEdits() const
    {
        if (TakeEditorContent)
            TakeEditorContent();
    }
    int Repoint(TCustomVdkFile& file, const QString& location, int kind);
    // SetLocation, with a server file's "auto" (keep the server it has and wait for the search).
    static int PointAt(TCustomVdkFile& file, const QString& location, int kind);
    std::vector<std::unique_ptr<TFileKindPage>> fPages;
};

namespace vdkfilecmd {
// The text of a phrase made from a path: a folder or a program opens, a dictionary
// switches, an Internet shortcut opens its address, any other file is inserted.
QString GetFileMacro(const QString& path, const std::function<QString(const QString&)>& readShortcutUrl = {});
// The description of such a phrase: the file's name, or the last folder's for a path ending in a separator.
QString FileNameForDescription(const QString& path);
// The name of a phrase file added without one of its own, so that the
// tree's rows tell files apart: a phrase server's address, else the last part
// of the location without its extension. Location is the loggable form.
QString FileNameForLocation(const QString& location, int kind);
// The shown line of one backup: its date and time, and who saved it with how many items when its comment says.
QString BackupLine(const QDateTime& created, const QStringList& comment);
} // namespace vdkfilecmd
