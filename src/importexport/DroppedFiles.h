// Files dropped on the phrase tree (or picked with "Import file") become
// phrases: phrase files and known foreign formats are imported, any other
// file becomes a phrase whose content is the file's, or whose text inserts or
// opens the file at expansion time, as the user chooses in the drop dialog.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class TCustomVdkData;
class TCustomVdkFolder;
class TImportDispatcher;
class TVdkMainFile;
class TVdkPhrase;
class TWaitForm;
class QWidget;

// Drop actions: the drop dialog's answers and the remembered choice.
namespace vdkdrop {
constexpr int Cancel = -1, Embed = 0, Insert = 1, Open = 2, Import = 3;
} // namespace vdkdrop

// What the dropped-files handling needs of the program around it.
class IDroppedFilesHost {
public:
    virtual ~IDroppedFilesHost() = default;
    // The drop action chosen last (-1: none yet), kept in the configuration.
    virtual int LastDropAction() = 0;
    virtual void SetLastDropAction(int action) = 0;
    // The drop question may be shown (its hint was not turned off).
    virtual bool AskDropAction() = 0;
    virtual void SelectItem(TCustomVdkData* item) = 0;
    virtual int MaxDescLength() = 0;
    // The main window is on screen; it owns the boxes then (else none).
    virtual bool MainWindowVisible() = 0;
    virtual QWidget* BoxOwner() = 0;
    // The shared wait window with a message, while duplicates are removed.
    virtual void ShowWait(const QString& text) = 0;
    virtual void HideWait() = 0;
    // The help balloon at an item's row in the tree.
    virtual void ShowNodeBubble(TCustomVdkData* item) = 0;
    // The phrase on show in the editor: its shown state saved, then its text
    // without the final line break and the caret (0-based); false when the
    // editor does not show that phrase's text.
    virtual bool TakeShownText(TCustomVdkData* phrase, QString& text, int& caret) = 0;
    // The phrase changed behind the editor's back: shown again when on show.
    virtual void ReloadPhrase(TCustomVdkData* phrase) = 0;
    // Files went into the phrase on show: a balloon points at the caret (0-based).
    virtual void ShowDropBubble(TCustomVdkData* phrase, int caret) = 0;
};

class TDroppedFiles {
public:
    TDroppedFiles(TImportDispatcher& import, TVdkMainFile& library, IDroppedFilesHost& host);
    ~TDroppedFiles();
    TDroppedFiles(const TDroppedFiles&) = delete;
    TDroppedFiles& operator=(const TDroppedFiles&) = delete;

    // New items in Folder after Phrase (null: at its front), one file after
    // another; the item made for the last file that became content or went
    // through the text import, null when none. IntoPhrase: the files were
    // dropped on Phrase's text, which takes their macros at the caret. Many
    // files under one answer show their progress with a Cancel button;
    // folders that imports made may lose their duplicates afterwards.
    TCustomVdkData* AddFilesAsPhrases(const QStringList& files, TCustomVdkFolder* folder, TCustomVdkData* phrase,
                                      bool intoPhrase = false);
    // Imports a phrase file or a foreign format; false for any other file.
    // The folder an import made is added to Imported when given.
    bool ImportKnownFileType(const QString& fileName, TCustomVdkFolder* folder, TCustomVdkData* insertAfter,
                             QList<TCustomVdkFolder*>* imported = nullptr);
    // The progress window of a long run (objectName "DropWaitForm"); null when none shows.
    TWaitForm* ProgressWindow() const { return fWait.get(); }

    // Extensions with their dot, any case.
    static bool IsContentFileExt(const QString& extension);
    static bool IsTextFileExt(const QString& extension);
    // The phrase's content from the file by its type: a folder opens, a picture
    // is the picture, HTML and RTF their kinds, a word-processor document the
    // document (one only named so leaves the phrase as it was), a web shortcut
    // its address, anything else its text.
    static void LoadPhraseContentFromFile(const QString& fileName, TVdkPhrase* phrase);

private:
    TVdkPhrase* NewPhrase(const QString& fileName, TCustomVdkFolder* folder, TCustomVdkData* after, int action);
    void ShowProgress(int index, int count, const QString& fileName);
    void RemoveImportedDuplicates(const QList<TCustomVdkFolder*>& imported);

    std::unique_ptr<TWaitForm> fWait;
    bool fCancelled = false;
    bool fRunning = false;

    TImportDispatcher& fImport;
    TVdkMainFile& fLibrary;
    IDroppedFilesHost& fHost;
};
