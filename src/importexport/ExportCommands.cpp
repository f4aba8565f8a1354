#include "importexport/ExportCommands.h"

#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "core/AtomicSave.h"
#include "core/Exception.h"
#include "core/Logger.h"
#include "core/PathHelpers.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/DataSettings.h"
#include "storage/CustomVdkFile.h"

#include <QFileInfo>

namespace {

struct TFormatInfo {
    QString DefaultExt;
    QString Filter;
};

TFormatInfo InfoOf(TExportCommands::TFormat format)
{
    using F = TExportCommands::TFormat;
    switch (format) {
    case F::PhraseFile:
        return {QStringLiteral("vkp"), Translator().TranslateStr(808)};
    case F::CSV:
        return {QStringLiteral("csv"), Translator().TranslateStr(806)};
    case F::HTML:
        return {QStringLiteral("html"), Translator().TranslateStr(809)};
    case F::XML:
        return {QStringLiteral("xml"), QStringLiteral("XML Files|*.xml")};
    case F::TextExpander:
        return {QStringLiteral("textexpander"), QStringLiteral("TextExpander Files|*.textexpander")};
    }
    return {};
}

// Undoes what the frame switched on, also when a writer raises.
class TExportFrame {
public:
    explicit TExportFrame(IExportHost& host) : fHost(host)
    {
        fHost.SetSaveProgress(true);
        fHost.SetExpansionEnabled(false);
    }
    ~TExportFrame()
    {
        fHost.SetSaveProgress(false);
        fHost.SetExpansionEnabled(true);
    }
    TExportFrame(const TExportFrame&) = delete;
    TExportFrame& operator=(const TExportFrame&) = delete;

private:
    IExportHost& fHost;
};

TCustomVdkFile* FileOf(TCustomVdkFolder& folder)
{
    return dynamic_cast<TCustomVdkFile*>(folder.IsPhraseFile() ? &folder : folder.ParentFile());
}

} // namespace

void TExportCommands::CleanExportItemClick()
{
    vdkexport::TArchiveExportOptions options;
    options.Clean = true;
    Run(TFormat::PhraseFile, options);
}

void TExportCommands::NoStartDateExportItemClick()
{
    vdkexport::TArchiveExportOptions options;
    options.NoStartDate = true;
    Run(TFormat::PhraseFile, options);
}

void TExportCommands::Run(TFormat format, const vdkexport::TArchiveExportOptions& options)
{
    TCustomVdkData* item = fHost.FocusedItem();
    TCustomVdkFolder* folder = item ? item->AsFolder() : nullptr;
    if (!folder || fRunning)
        return;
    const TFormatInfo info = InfoOf(format);
    const std::optional<QString> name =
        DialogService().SaveFileName(Translator().TranslateStr(804), vdk::MakeValidFileName(folder->Description()),
                                     info.DefaultExt, info.Filter);
    if (!name || name->isEmpty())
        return;
    ExportTo(format, *folder, *name, options);
}

bool TExportCommands::ExportTo(TFormat format, TCustomVdkFolder& folder, const QString& fileName,
                               const vdkexport::TArchiveExportOptions& options)
{
    // A second export started from an event pumped meanwhile would write the same tree twice.
    if (fRunning)
        return false;
    fRunning = true;
    struct TDone {
        bool& running;
        ~TDone() { running = false; }
    } done{fRunning};
    bool written = false;
    try {
        TExportFrame frame(fHost);
        // The CSV and HTML exports write the stored data; the others take the open editor's edits first.
        if (format != TFormat::CSV && format != TFormat::HTML)
            fHost.SaveVisibleFrame();
        QByteArray bytes;
        bool cancelled = false;
        switch (format) {
        case TFormat::PhraseFile: {
            fHost.ShowWait(Translator().TranslateStr(2949));
            struct THide {
                IExportHost& host;
                ~THide() { host.HideWait(); }
            } hide{fHost};
            vdkdata::DataFlags().OperationCanceled = false;
            bytes = vdkexport::WritePhraseArchive(folder, options, &cancelled);
            vdkdata::DataFlags().OperationCanceled = false;
            break;
        }
        case TFormat::CSV:
            bytes = vdkexport::ExportCSV(folder);
            break;
        case TFormat::HTML:
            bytes = vdkexport::ExportHTML(folder);
            break;
        case TFormat::XML:
            bytes = vdkexport::ExportXML(folder);
            break;
        case TFormat::TextExpander:
            bytes = vdkexport::ExportTextExpander(folder);
            break;
        }
        if (cancelled)
            return false;
        vdk::SaveFileAtomic(fileName, bytes, 0600);
        written = true;
    } catch (const EVdkException& e) {
        DebugLog().Add(QStringLiteral("Export failed: ") + e.Message(), true, TLogger::Data);
        DialogService().MessageBox(fHost.BoxOwner(), e.Message(), Translator().TranslateStr(804),
                                   vdkdlg::MB_OK | vdkdlg::MB_ICONERROR);
        return false;
    }
    // The archive never carries the file's password: the user learns so once.
    if (written && format == TFormat::PhraseFile)
        if (TCustomVdkFile* file = FileOf(folder); file && file->PassEnabled())
            ShowHintMessage(23);
    return written;
}
