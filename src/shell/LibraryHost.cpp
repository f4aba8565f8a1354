#include "shell/LibraryHost.h"

#include "controls/DialogRules.h"
#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "controls/XMLErrDlg.h"
#include "core/AtomicSave.h"
#include "core/Exception.h"
#include "core/Logger.h"
#include "core/PhraseXMLWriter.h"
#include "core/SystemHelpers.h"
#include "core/Translator.h"
#include "shell/ConfigFile.h"
#include "storage/Backups.h"
#include "storage/CustomVdkFile.h"
#include "storage/PhraseFileFormat.h"
#include "storage/SpecialFiles.h"
#include "storage/VdkMainFile.h"

#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <exception>

namespace {

// "<phrases" after any blanks, then a blank, "/" or ">". Checked by hand: a
// pattern here would start the regular-expression engine on every start.
bool StartsWithPhrasesElement(QStringView xml)
{
    qsizetype i = 0;
    while (i < xml.size() && xml[i].isSpace())
        ++i;
    const QStringView tag = u"<phrases";
    if (!xml.mid(i).startsWith(tag) || i + tag.size() >= xml.size())
        return false;
    const QChar next = xml[i + tag.size()];
    return next.isSpace() || next == u'/' || next == u'>';
}

// The version the list has always carried in the configuration.
const QString kListVersion = QStringLiteral("4.0.21");

// Plain-value mode for one writing, switched back also when writing fails.
class TPlainValues {
public:
    TPlainValues()
        : fOld(XMLPlain)
    {
        XMLPlain = true;
    }
    ~TPlainValues() { XMLPlain = fOld; }

private:
    bool fOld;
};

} // namespace

TLibraryHost::TLibraryHost(TVdkMainFile& library)
    : fLibrary(library)
    , fNotices(std::make_unique<QObject>())
{
}

TLibraryHost::~TLibraryHost() = default;

void TLibraryHost::Attach(TConfigFile& config)
{
    config.AddDataListener([this](const QString& xml) { ReadList(xml); });
    config.DataProvider = [this] { return ListXML(); };
}

void TLibraryHost::ReadList(const QString& xml)
{
    // Reading the list again would reload every file and lose what is not
    // saved yet: a reload of the configuration leaves the library as it is.
    if (fState != TState::NotRead)
        return;
    fStoredList = xml;
    fState = TState::Unreadable;
    // An element the configuration cannot parse reaches here empty; a list of
    // another kind would read as no files at all and be replaced at the next save.
    if (!StartsWithPhrasesElement(xml))
        throw EVdkXMLError(QStringLiteral("The list of open phrase files cannot be read; it is kept as it is."), 0);
    AskPasswordsAtStart();
    TXMLParseResult result;
    try {
        result = fLibrary.LoadFromXML(xml);
    } catch (const EVdkException& e) {
        vdk::ReleaseFreeMemory();
        DoLog(QStringLiteral("The list of open phrase files could not be read: ") + e.Message(), TLogger::Exceptions);
        throw EVdkXMLError(QStringLiteral("The list of open phrase files could not be read; it is kept as it is.\r")
                               + e.Message(),
                           0);
    }
    // The files' read buffers are gone: the program lives on without them.
    vdk::ReleaseFreeMemory();
    if (result.HandlerErrors > 0) {
        // The list carries the version whose node texts read as scrambled while
        // its values are written as plain text: a file's description there fails
        // to read and its own description replaces it when it loads. Only a file
        // that did not make it into the root makes the list unsafe to write back.
        int listed = 0;
        for (qsizetype at = xml.indexOf(QLatin1String("<file>")); at >= 0; at = xml.indexOf(QLatin1String("<file>"), at + 1))
            ++listed;
        int opened = 0;
        for (int i = 0; i < fLibrary.Count(); ++i)
            opened += fLibrary.Child(i)->DataType() == vdkdt::File;
        if (opened < listed) {
            DoLog(QStringLiteral("The list of open phrase files was read with errors and is kept as it is: ")
                      + result.FirstHandlerError,
                  TLogger::Exceptions);
            return;
        }
        DoLog(QStringLiteral("The list of open phrase files: ") + result.FirstHandlerError, TLogger::General);
    }
    fState = TState::Owned;
}

void TLibraryHost::Open()
{
    if (fState == TState::NotRead) {
        // First start: an empty list, which gives the root its default files.
        try {
            AskPasswordsAtStart();
            fLibrary.LoadFromXML(QStringLiteral("<phrases></phrases>"));
            fState = TState::Owned;
        } catch (const EVdkException& e) {
            DoLog(QStringLiteral("The default phrase files could not be made: ") + e.Message(), TLogger::Exceptions);
        } catch (const std::exception& e) {
            DoLog(QStringLiteral("The default phrase files could not be made: ") + QString::fromUtf8(e.what()),
                  TLogger::Exceptions);
        }
    }
    DoLog(QStringLiteral("Phrase files open: %1").arg(fLibrary.FilesCount()), TLogger::General);
}

QString TLibraryHost::ListXML() const
{
    if (fState != TState::Owned)
        return fStoredList;
    TPlainValues plain;
    return GenHeaderXML() + WriteXMLTag(QStringLiteral("version"), kListVersion) + fLibrary.ChildrenToXML()
         + GenFooterXML();
}

bool TLibraryHost::SaveModifiedFiles(bool forceSave)
{
    bool ok = true;
    for (TCustomVdkData* data : fLibrary.FileList()) {
        auto* file = vdk::FileAt(data);
        if (!file)
            continue;
        QString failure;
        try {
            if (forceSave && !file->IsReadOnly())
                file->SetModified(true);
            if (!file->Modified())
                continue;
            if (!file->AcceptChanges(false, true))
                failure = file->LastError().isEmpty() ? QStringLiteral("not saved") : file->LastError();
        } catch (const EVdkException& e) {
            failure = e.Message();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!failure.isEmpty()) {
            ok = false;
            DoLog(QStringLiteral("Phrase file \"%1\" not saved: %2").arg(file->RootFolder()->Description(), failure),
                  TLogger::Exceptions);
        }
    }
    return ok;
}

bool TLibraryHost::SpecialFileActive(int kind) const
{
    return fLibrary.SpecialFile(kind) != nullptr;
}

void TLibraryHost::SetSpecialFileActive(int kind, bool value)
{
    if (kind < vdkext::Clipboard || kind > vdkext::LastSentence)
        return;
    if (value == SpecialFileActive(kind) && value)
        return;
    vdkstorage::SetSpecialFileActive(fLibrary, TExtendedType(kind), value);
    DoLog(QStringLiteral("Special file %1 switched %2").arg(kind).arg(value ? QStringLiteral("on") : QStringLiteral("off")),
          TLogger::General);
}

void TLibraryHost::AskPasswordsAtStart()
{
    // The files the list opens take these over: those that want their password
    // at the program's start ask for it while they load.
    fLibrary.File().Password().AskModes.AskForPassword = true;
    fLibrary.File().Password().AskModes.AskIfOnStart = true;
}

void TLibraryHost::DoLog(const QString& text, int category) const
{
    if (Log)
        Log(text, category, true);
}

bool TLibraryHost::HoldsFile(const TCustomVdkFile* file) const
{
    for (TCustomVdkData* data : fLibrary.FileList())
        if (data == file->RootFolder())
            return true;
    return false;
}

void TLibraryHost::PostFileLoadError(TCustomVdkFile* file, const QString& message)
{
    QTimer::singleShot(0, fNotices.get(), [this, file, message] {
        if (HoldsFile(file))
            WMFileLoadError(file, message);
    });
}

QString DamagedFileReason(const QString& parserMessage)
{
    static const QRegularExpression lineField(QStringLiteral("Line: (\\d+)"));
    const QRegularExpressionMatch line = lineField.match(parserMessage);
    const QString at = line.hasMatch() ? line.captured(1) : QString();
    const auto words = [&](int withLine, int without) {
        return at.isEmpty() ? Translator().TranslateStr(without)
                            : Translator().TranslateStr(withLine).replace(QLatin1String("%s"), at);
    };
    if (parserMessage.contains(QLatin1String("mismatched tag")))
        return words(5952, 5955);
    if (parserMessage.contains(QLatin1String("invalid character encoding")))
        return words(5953, 5955);
    if (parserMessage.contains(QLatin1String("no element found")))
        return words(5954, 5955);
    return Translator().TranslateStr(5955);
}

void TLibraryHost::WMFileLoadError(TCustomVdkFile* file, const QString& message)
{
    DoLog(QStringLiteral("Failed to load %1: %2").arg(file->GetLocation(), message), TLogger::Data);
    const QString caption = Translator().TranslateStr(825);
    const quint32 box = vdkdlg::MB_OK | vdkdlg::MB_ICONERROR;
    switch (file->VdkFileType()) {
    case vdkft::Network:
        file->SetBlockWrite(vdkbr::BadDocument);
        SystemModalMessageBox(nullptr, message + QStringLiteral("\r\r") + Translator().TranslateStr(910), caption, box);
        return;
    case vdkft::URL:
        SystemModalMessageBox(nullptr, message + QStringLiteral("\r\r") + Translator().TranslateStr(2217), caption, box);
        return;
    default: break;
    }
    const QString path = file->LocalLocation();
    // The newest copy in the file's backup folder; an older copy beside the file
    // when that folder has none.
    QString backupFolder, backupName, backup;
    if (!path.isEmpty()) {
        const std::vector<TBackupFile> backups = file->Backups().List();
        if (!backups.empty()) {
            backupFolder = file->Backups().Folder();
            backupName = backups.back().FileName;
        } else if (QFileInfo(path + QStringLiteral(".bak")).isFile()) {
            backup = path + QStringLiteral(".bak");
        }
    }
    const bool hasBackup = !backupName.isEmpty() || !backup.isEmpty();
    QString offer = Translator().TranslateStr(5957);
    if (!backupName.isEmpty()) {
        const QDateTime made = vdk::TDateTimeToDateTime(file->Backups().List().back().Created);
        offer = Translator().TranslateStr(5956).replace(QLatin1String("%s"), QLocale().toString(made, QLocale::ShortFormat));
    } else if (!backup.isEmpty()) {
        offer = Translator().TranslateStr(5958).replace(QLatin1String("%s"), backup);
    }
    const QString shownPath = path.isEmpty() ? file->GetLocation() : path;
    int answer = vdkdlg::mrNone;
    {
        TXMLErrDlg dialog;
        dialog.setWindowTitle(caption);
        dialog.MsgLbl->setText(vdkctl::FormatText(Translator().TranslateStr(5951), {shownPath, DamagedFileReason(message)})
                               + QStringLiteral("\r\r") + offer + QStringLiteral("\r\r") + Translator().TranslateStr(911));
        dialog.RestoreBtn->setEnabled(hasBackup);
        answer = DialogService().ExecDialog(&dialog);
    }
    const QString info = Translator().TranslateStr(837);
    const quint32 infoBox = vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION;
    if (answer == vdkdlg::mrOk) {
        SystemModalMessageBox(nullptr, Translator().TranslateStr(917), info, infoBox);
        file->SetBlockWrite(vdkbr::BadDocument);
    } else if (answer == vdkdlg::mrIgnore) {
        // Lifting the block would let the next save write the emptied file over
        // the damaged one: ignoring leaves the file blocked, as loaded.
        if (SystemModalMessageBox(nullptr, Translator().TranslateStr(912), Translator().TranslateStr(840),
                                  vdkdlg::MB_OKCANCEL | vdkdlg::MB_ICONQUESTION | vdkdlg::MB_DEFBUTTON2)
            != vdkdlg::mrOk)
            PostFileLoadError(file, message);
    } else if (answer == vdkdlg::mrYes && hasBackup) {
        SystemModalMessageBox(nullptr, Translator().TranslateStr(913), info, infoBox);
        // What failed to load is kept aside before the backup replaces it.
        KeepDamagedCopy(path);
        try {
            if (!backupName.isEmpty())
                RestoreLocalBackup(backupFolder, backupName, path);
            else
                vdk::SaveFileAtomic(path, ReadFileShared(backup));
        } catch (const EVdkException& e) {
            DoLog(QStringLiteral("The backup of %1 could not be restored: %2").arg(path, e.Message()),
                  TLogger::Exceptions);
            SystemModalMessageBox(nullptr, e.Message(), caption, box);
            return;
        }
        file->Refresh();
    }
}
