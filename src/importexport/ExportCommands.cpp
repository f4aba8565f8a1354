/*
 * Exports one folder of the phrase tree to a file. A menu command goes through Run, which takes
 * the focused folder and asks for a name; ExportTo then builds the whole output in memory before
 * it saves, so a writer that fails or is cancelled leaves the user's file untouched. One export
 * runs at a time under fRunning, and small scope objects put back the wait window, the expansion
 * switch and that flag on the way out. Errors of type EVdkException end in a message box and a
 * false result, while other exceptions pass on to the caller.
 */
#include "importexport/ExportCommands.h"

#include "platform/DocumentConverter.h"

#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "core/AtomicSave.h"
#include "core/Exception.h"
#include "core/Logger.h"
#include "core/PathHelpers.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/VdkPhrase.h"
#include "data/DataSettings.h"
#include "storage/CustomVdkFile.h"

#include <QFileInfo>

namespace {

// What the save dialog needs for one format; the filter is written as label, bar, pattern.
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
    case F::Word:
        return {QStringLiteral("docx"), Translator().TranslateStr(5426)};
    }
    // Reached only with a value outside the enum. The switch has no default label, so a compiler
    // can warn when a new format lacks its case.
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
    // During unwinding this runs before the catch block in ExportTo, so expansion is on again
    // while the error box is open. The host counts the switches, so each constructor needs exactly
    // one destructor call; hence no copies.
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

} // namespace

// The phrases as HTML, written by the word processor in the format the file
// name asks for; a document phrase comes in through the HTML it gives.
QByteArray TExportCommands::WordDocument(TCustomVdkFolder& folder, const QString& fileName)
{
    fHost.ShowWait(Translator().TranslateStr(2949));
    // Stands directly behind ShowWait so that the window also goes away on the throws below.
    struct THide {
        IExportHost& host;
        ~THide() { host.HideWait(); }
    } hide{fHost};
    // Keeps the first failed conversion. Once it is set, the callback returns empty text for the
    // remaining phrases without starting another conversion, and the error is raised after the
    // walk over the folder has ended.
    vdk::TConversion failure;
    const QString html = vdkexport::WordExportHtml(folder, [&failure](TVdkPhrase& phrase) {
        const QByteArray document = phrase.OLEStream();
        const QString ext = vdk::DocumentExtension(vdk::SniffDocument(document));
        // Content without a known document extension adds empty text instead of failing the
        // export.
        if (ext.isEmpty() || !failure.Ok())
            return QString();
        const vdk::TConversion converted =
            vdk::DocumentWork().ConvertWaiting(document, ext, QStringLiteral("html:HTML (StarWriter)"), true);
        if (!converted.Ok()) {
            failure = converted;
            return QString();
        }
        return vdkexport::HtmlBody(QString::fromUtf8(converted.Data));
    });
    if (!failure.Ok())
        throw EVdkError(vdk::ConversionMessage(failure));
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    // The case of the suffix does not matter: report.ODT gives odt and report.doc the MS Word 97
    // format, while any other suffix, or none, gives docx.
    const QString target = suffix == QLatin1String("odt")   ? QStringLiteral("odt")
                           : suffix == QLatin1String("doc") ? QStringLiteral("doc:MS Word 97")
                                                            : QStringLiteral("docx:MS Word 2007 XML");
    const vdk::TConversion written =
        vdk::DocumentWork().ConvertWaiting(html.toUtf8(), QStringLiteral("html"), target);
    // An empty or foreign result never replaces the file the user chose.
    if (written.Ok() && vdk::SniffDocument(written.Data) == vdk::TDocKind::None)
        throw EVdkError(vdk::ConversionMessage({vdk::ceFailed, {}, Translator().TranslateStr(5414)}));
    if (!written.Ok())
        throw EVdkError(vdk::ConversionMessage(written));
    return written.Data;
}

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
    // A focused phrase or an empty focus ends here without a message, as does a command that
    // arrives during an export. ExportTo tests the flag again because it can be called directly.
    if (!folder || fRunning)
        return;
    const TFormatInfo info = InfoOf(format);
    const std::optional<QString> name =
        DialogService().SaveFileName(Translator().TranslateStr(804), vdk::MakeValidFileName(folder->Description()),
                                     info.DefaultExt, info.Filter);
    // An absent or empty name ends the command without a message.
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
    // Resets the flag also for exceptions the catch below does not take; a flag left on would
    // block each later export.
    struct TDone {
        bool& running;
        ~TDone() { running = false; }
    } done{fRunning};
    bool written = false;
    try {
        TExportFrame frame(fHost);
        // The CSV and HTML exports write the stored data; the others take the open editor's edits first.
        if (format != TFormat::CSV && format != TFormat::HTML && format != TFormat::Word)
            fHost.SaveVisibleFrame();
        QByteArray bytes;
        bool cancelled = false;
        switch (format) {
        case TFormat::PhraseFile: {
            fHost.ShowWait(Translator().TranslateStr(2949));
            // Local to this case, so the wait window is gone before the file is saved.
            struct THide {
                IExportHost& host;
                ~THide() { host.HideWait(); }
            } hide{fHost};
            // The flag is shared with other operations: an earlier cancel must not stop this
            // archive, and a cancel of this one must not reach the next operation, so it is
            // cleared on both sides.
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
        case TFormat::Word:
            bytes = WordDocument(folder, fileName);
            break;
        }
        // Cancelling is no error: no box appears, and a file already at this path keeps its
        // content.
        if (cancelled)
            return false;
        // The octal mode 0600 lets the owner read and write and gives nobody else access.
        vdk::SaveFileAtomic(fileName, bytes, 0600);
        written = true;
    } catch (const EVdkException& e) {
        DebugLog().Add(QStringLiteral("Export failed: ") + e.Message(), true, TLogger::Data);
        DialogService().MessageBox(fHost.BoxOwner(), e.Message(), Translator().TranslateStr(804),
                                   vdkdlg::MB_OK | vdkdlg::MB_ICONERROR);
        return false;
    }
    // A CSV file is one flat list: the user learns what it does not hold.
    if (written && format == TFormat::CSV)
        if (const int left = vdkexport::PhrasesLeftOutOfCsv(folder); left > 0)
            DialogService().MessageBox(fHost.BoxOwner(),
                                       Translator().TranslateStr(7701).arg(left).arg(folder.Description()),
                                       Translator().TranslateStr(804), vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
    // The archive never carries the file's password: the user learns so once.
    if (written && format == TFormat::PhraseFile)
        if (TCustomVdkFile* file = vdk::FileOf(&folder); file && file->Password().Enabled())
            ShowHintMessage(23);
    // The hints above do not change the result, as the file is already on disk.
    return written;
}
