// Brings a file into the phrase library: chooses the reader by the file's
// extension, prepares the folder that receives the content (a new one named
// after the file, or the folder the file asks to be merged into), reads with
// expansion off inside one bulk update, asks before phrases that run
// programs, press keys, send mail or open pages go live, tidies up
// (same-named folders, duplicates) and reports the outcome.
#pragma once

#include "importexport/ImportFormats.h"

#include <QSet>
#include <QString>
#include <QStringList>

class QWidget;
class IPhraseTreeEdits;
class TCustomVdkData;
class TCustomVdkFolder;
class TVdkMainFile;

// What the import needs of the program around it.
class IImportHost {
public:
    virtual ~IImportHost() = default;
    // Owner of the boxes: the main window when it is shown, else none.
    virtual QWidget* BoxOwner() = 0;
    virtual bool MainWindowVisible() = 0;
    // Nested: every "off" is matched by an "on".
    virtual void SetExpansionEnabled(bool enabled) = 0;
    virtual void ShowWait(const QString& text) = 0;
    virtual void HideWait() = 0;
    virtual void ShowBalloon(const QString& text, int kind, int timeout) = 0;
    // The folder an import made: selected in the phrase tree, its parents expanded.
    virtual void SelectItem(TCustomVdkData* item) = 0;
    // The root changed while the editor is closed: the main window marks it touched.
    virtual void LibraryTouched() = 0;
    virtual int MaxDescLength() = 0;
};

// The description and flags a phrase file carries for its import.
struct TImportFileInfo {
    QString Description;
    bool ImportOnly = false;
    bool Silent = false;
    bool IgnoreDuplicates = false;
    bool Merge = false;
};

class TImportDispatcher {
public:
    // Edits: the editor's tree edits (duplicate removal, folder merges).
    TImportDispatcher(TVdkMainFile& library, IImportHost& host, IPhraseTreeEdits& edits);

    // The readers by extension; other parts add theirs.
    TImportFormats& Formats() { return fFormats; }
    const TImportFormats& Formats() const { return fFormats; }

    // Imports FileName under Folder (after InsertAfter; null: after its last
    // child). The new folder when this import made one and it kept content,
    // selected; null otherwise (also for merges).
    TCustomVdkFolder* ImportPhraseFile(const QString& fileName, TCustomVdkFolder* folder, TCustomVdkData* insertAfter,
                                       const QString& mergeDescription, bool silent, bool removeDuplicates,
                                       bool doMerge);
    // Into the main phrase file, inside an edit session of the root; saves at
    // once while the main window is hidden. Notify: a balloon tells of it then.
    void ImportIntoRootFile(const QString& fileName, const QString& description, bool notify, bool doMerge,
                            bool removeDuplicates, bool silent);
    // The description and import flags of a phrase file, asking for the file's
    // own password when it has one; false when the user does not give it.
    bool ReadImportFileInfo(const QString& fileName, TImportFileInfo& info);
    // A file handed over by another start or a link: a phrase file with its own
    // instructions, anything else into the main phrase file. One handed over
    // while another waits for the user's answers is imported after it.
    void ImportFromOutside(const QString& fileName);

    // Moves the content of later same-named subfolders into the first.
    void MergeSameNamedFolders(TCustomVdkFolder* folder);
    IPhraseTreeEdits& TreeEdits() { return fEdits; }

    // Phrases below Folder whose text runs an action (a program, keys, mail,
    // a web page) when it expands, with the actions' names.
    struct TActionPhrase {
        TCustomVdkData* Phrase;
        QStringList Actions;
    };
    static QList<TActionPhrase> FindActionPhrases(TCustomVdkFolder* folder);
    // The actions made literal text: the phrase then inserts them as written.
    static void DisarmActions(TCustomVdkData* phrase);

private:
    bool ReadOwnPhraseFile(const QString& fileName, const QString& extension, TCustomVdkFolder* target,
                           bool doMerge, bool& completed);
    // The user learns how many phrases arrived and where, and what the reader left out.
    void TellWhatArrived(const QString& fileName, TCustomVdkFolder* made, const QSet<TCustomVdkData*>& existing,
                         bool silent);
    bool ReadForeignFile(const TImportReader& reader, const QString& fileName, const QString& extension,
                         TCustomVdkFolder* target, bool silent, bool& completed);
    void AskActionConsent(TCustomVdkFolder* target);
    void ErrorBox(const QString& message);
    void ImportOneFromOutside(const QString& fileName);

    TVdkMainFile& fLibrary;
    IImportHost& fHost;
    IPhraseTreeEdits& fEdits;
    TImportFormats fFormats;
    bool fRunning = false;
    bool fOutsideBusy = false;
    QStringList fOutsideQueue;
    // What the running import's reader left out, and what it kept as written.
    QStringList fSkipped;
    QStringList fKept;
};
