// The export commands of the phrase tree: ask for a file name, write the
// focused folder in the chosen format with expansion off and the save
// indicator running, and tell the user plainly when the file could not be
// written. The writers are in PhraseExport.h.
#pragma once

#include "importexport/PhraseExport.h"

#include <QString>

class QWidget;
class TCustomVdkData;
class TCustomVdkFolder;

// What the export needs of the program around it.
class IExportHost {
public:
    virtual ~IExportHost() = default;
    // The item focused in the phrase tree; null when none.
    virtual TCustomVdkData* FocusedItem() = 0;
    // Owner of the boxes: the main window when it is shown, else none.
    virtual QWidget* BoxOwner() = 0;
    // Nested: every "off" is matched by an "on".
    virtual void SetExpansionEnabled(bool enabled) = 0;
    // The pending edits of the item editor on screen go into the item.
    virtual void SaveVisibleFrame() = 0;
    // The main window's save indicator.
    virtual void SetSaveProgress(bool running) = 0;
    virtual void ShowWait(const QString& text) = 0;
    virtual void HideWait() = 0;
};

class TExportCommands {
public:
    enum class TFormat { PhraseFile, CSV, HTML, XML, TextExpander, Word };

    explicit TExportCommands(IExportHost& host) : fHost(host) {}

    // The menu commands: each acts on the focused folder (or phrase file).
    void ExportActExecute() { Run(TFormat::PhraseFile, {}); }
    // One export without access rights; the run-wide switch stays as it was.
    void CleanExportItemClick();
    void NoStartDateExportItemClick();
    void CSVActExecute() { Run(TFormat::CSV, {}); }
    void HTMLExpActExecute() { Run(TFormat::HTML, {}); }
    void ExportXMLActExecute() { Run(TFormat::XML, {}); }
    void TextExpExportActExecute() { Run(TFormat::TextExpander, {}); }
    // The word processor writes the folder's phrases as one document (.docx, .odt or .doc).
    void ExportWordActExecute() { Run(TFormat::Word, {}); }

    // Writes Folder to FileName in Format inside the common frame; false when
    // the write failed (the user was told) or was cancelled.
    bool ExportTo(TFormat format, TCustomVdkFolder& folder, const QString& fileName,
                  const vdkexport::TArchiveExportOptions& options);

private:
    void Run(TFormat format, const vdkexport::TArchiveExportOptions& options);
    QByteArray WordDocument(TCustomVdkFolder& folder, const QString& fileName);

    IExportHost& fHost;
    bool fRunning = false;
};
