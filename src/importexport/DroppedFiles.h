// Files dropped on the phrase tree (or picked with "Import file") become
// phrases: phrase files and known foreign formats are imported, any other
// file becomes a phrase whose content is the file's, or whose text inserts or
// opens the file at expansion time, as the user chooses in the drop dialog.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TCustomVdkData;
class TCustomVdkFolder;
class TImportDispatcher;
class TVdkMainFile;
class TVdkPhrase;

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
};

class TDroppedFiles {
public:
    TDroppedFiles(TImportDispatcher& import, TVdkMainFile& library, IDroppedFilesHost& host)
        : fImport(import), fLibrary(library), fHost(host)
    {
    }

    // New items in Folder after Phrase (null: at its front), one file after
    // another; the item made for the last file that became content or went
    // through the text import, null when none.
    TCustomVdkData* AddFilesAsPhrases(const QStringList& files, TCustomVdkFolder* folder, TCustomVdkData* phrase);
    // Imports a phrase file or a foreign format; false for any other file.
    bool ImportKnownFileType(const QString& fileName, TCustomVdkFolder* folder, TCustomVdkData* insertAfter);

    // Extensions with their dot, any case.
    static bool IsContentFileExt(const QString& extension);
    static bool IsTextFileExt(const QString& extension);
    // The phrase's content from the file by its type: a folder opens, a picture
    // is the picture, HTML and RTF their kinds, a web shortcut its address,
    // anything else its text.
    static void LoadPhraseContentFromFile(const QString& fileName, TVdkPhrase* phrase);

private:
    TVdkPhrase* NewPhrase(const QString& fileName, TCustomVdkFolder* folder, TCustomVdkData* after, int action);

    TImportDispatcher& fImport;
    TVdkMainFile& fLibrary;
    IDroppedFilesHost& fHost;
};
