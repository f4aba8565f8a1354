/*
 * Carries out the user's commands on phrase files: adding, pointing elsewhere, reading again,
 * saving a copy, restoring, protecting, showing properties, and making phrases out of files. A
 * page for the storage kind finds the location, then AddNewFile or Repoint hands it to the file
 * through PointAt; these three share the results 1 for done, 2 for already open and 0 for any
 * other failure. Commands that reload or write an existing file call TakeEdits first, so that what
 * the editor shows is not left behind. A save that fails goes to AskFailedSave, which asks until
 * the file is saved or the user gives up. All questions run through DialogService.
 */
#include "shell/FileCommands.h"
#include "shell/ServerFilePage.h"

#include "shell/RemoteFilePages.h"

#include "controls/DialogLayout.h"
#include "controls/DialogRules.h"
#include "controls/DialogService.h"
#include "controls/HiddenDlg.h"
#include "controls/NotFoundDlg.h"
#include "controls/PassEditDlg.h"
#include "controls/RestoreBackupDlg.h"
#include "controls/VdkDialogs.h"
#include "core/Accounts.h"
#include "core/PathHelpers.h"
#include "core/TextHelpers.h"
#include "core/DateTime.h"
#include "core/FileHelpers.h"
#include "core/Translator.h"
#include "core/Versions.h"
#include "data/CustomVdkFolder.h"
#include "data/DataTypes.h"
#include "data/VdkPhrase.h"
#include "platform/DocumentConverter.h"
#include "storage/CustomVdkFile.h"
#include "storage/FileQuestions.h"
#include "storage/LoginSecrets.h"
#include "storage/PhraseFileFormat.h"
#include "storage/PhraseStore.h"
#include "storage/VdkMainFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <optional>
#include <QDateEdit>
#include <QFileInfo>

#include <algorithm>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

QString Text(int id)
{
    return Translator().TranslateStr(id);
}

void Inform(int text)
{
    DialogService().MessageBox(nullptr, Text(text), Text(837), vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
}

void Fail(int text)
{
    DialogService().MessageBox(nullptr, Text(text), Text(825), vdkdlg::MB_OK | vdkdlg::MB_ICONERROR);
}

// Takes the finished text, unlike Inform and Fail, which take a text number, because most warnings
// here have a path or a reason filled in.
void Warn(const QString& text)
{
    DialogService().MessageBox(nullptr, text, Text(825), vdkdlg::MB_OK | vdkdlg::MB_ICONWARNING);
}

// Only Yes counts as consent; any other way out of the box is a no.
bool AskYes(const QString& text)
{
    return DialogService().MessageBox(nullptr, text, Text(840), vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION)
           == vdkdlg::IDYES;
}

// Never with a login's password.
QString Shortened(const QString& location, int kind)
{
    // LoggableLocation runs on the full location before ShortFileName cuts it to 60, so the
    // shortening cannot damage the parts by which a login is recognised.
    return vdkctl::ShortFileName(vdkstorage::LoggableLocation(location, kind), 60);
}

// The wait text of a command for as long as it runs, also when it throws.
struct TWaitText {
    // Both callbacks are optional and tested separately, so a TFileCommands without a status line
    // works too.
    TWaitText(const TFileCommands& c, const QString& text) : commands(c)
    {
        if (commands.StartWait)
            commands.StartWait(text);
    }
    ~TWaitText()
    {
        if (commands.StopWait)
            commands.StopWait();
    }
    // A reference, not a copy: the commands object has to outlive the wait, which holds for the
    // local variables used here.
    const TFileCommands& commands;
};

// FillProperties passes 0 for the creation time and 1 for the time of the last change.
QString FileTimeText(const QString& path, int which)
{
    return QLocale().toString(vdk::TDateTimeToDateTime(vdk::GetFileTimeLocal(path, which)), QLocale::ShortFormat);
}

// The hidden options in the order of the dialog's check boxes.
struct THiddenOption {
    // Pointers to the getter and the setter of one option, so that reading and storing can share
    // one table and cannot pair a box with different options.
    bool (TCustomVdkFolder::*Get)() const;
    void (TCustomVdkFolder::*Set)(bool);
};
// The position is the link to the dialog: entry i belongs to HiddenChecks[i] in both
// FillProperties and StoreHiddenOptions. Moving or inserting an entry without the same change to
// the check boxes would store a tick under the wrong option.
const THiddenOption HiddenOptions[8] = {
    {&TCustomVdkFolder::ImportOnly, &TCustomVdkFolder::SetImportOnly},
    {&TCustomVdkFolder::Silent, &TCustomVdkFolder::SetSilent},
    {&TCustomVdkFolder::Optimize, &TCustomVdkFolder::SetOptimize},
    {&TCustomVdkFolder::CanExport, &TCustomVdkFolder::SetCanExport},
    {&TCustomVdkFolder::DoMerge, &TCustomVdkFolder::SetDoMerge},
    {&TCustomVdkFolder::ForceReadOnly, &TCustomVdkFolder::SetForceReadOnly},
    {&TCustomVdkFolder::HideSubitems, &TCustomVdkFolder::SetHideSubitems},
    {&TCustomVdkFolder::HideInsertMenu, &TCustomVdkFolder::SetHideInsertMenu},
};

} // namespace

int TLocalFilePage::Kind() const
{
    return vdkft::Local;
}

// The last gate for both New and Open; an empty result means that the command stops. In portable
// mode a path on another drive than the program's is refused. A path that does not exist is let
// through only after a yes, so a location returned from here may name a file that is still to be
// made.
QString TLocalFilePage::Checked(const QString& path) const
{
    if (Portable() && !vdk::IsOnExeDrive(path)) {
        DialogService().MessageBox(nullptr, Text(928), Text(837), vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
        return {};
    }
    if (!QFileInfo::exists(path) && !AskYes(vdkctl::FormatText(Text(2862), {QFileInfo(path).fileName()})))
        return {};
    return path;
}

// A caller that already knows the file name gets no file dialog, only the checks; OpenFileByName
// relies on this. Without a name the user chooses one, starting in the given folder.
QString TLocalFilePage::NewLocation(const QString& folderIn, const QString& fileName)
{
    QString folder = folderIn;
    // A portable program starts in its own folder. Without that callback it falls back to the
    // documents folder, and without either the folder stays empty.
    if (folder.isEmpty())
        folder = Portable() && fEnv.ProgramFolder ? fEnv.ProgramFolder()
                 : fEnv.DocumentsFolder           ? fEnv.DocumentsFolder()
                                                  : QString();
    QString path = fileName.isEmpty() ? QString() : QDir(folder).absoluteFilePath(fileName);
    if (path.isEmpty()) {
        const std::optional<QString> chosen = DialogService().ChooseFileName(
            Text(6549), folder, QString(), QStringLiteral("vkp"), Text(808), Text(6550));
        if (!chosen || chosen->isEmpty())
            return {};
        path = *chosen;
    }
    return Checked(path);
}

// Unlike NewLocation this shows the file dialog even when a name is given, which then only
// preselects the file. The file's present location decides where the dialog starts, but only if
// the caller names no folder.
QString TLocalFilePage::OpenLocation(const TCustomVdkFile& file, const QString& folderIn, const QString& fileNameIn)
{
    QString folder = folderIn;
    QString fileName = fileNameIn;
    const QString current = file.LocalLocation();
    if (folder.isEmpty()) {
        const QFileInfo info(current);
        // Portable, and the present file is on another drive or gone: its folder would be no use
        // as a start, since Checked refuses other drives.
        if (Portable() && (!vdk::IsOnExeDrive(current) || !info.exists()) && fEnv.ProgramFolder) {
            folder = fEnv.ProgramFolder();
        } else if (!current.isEmpty() && QFileInfo(info.absolutePath()).isDir()) {
            folder = info.absolutePath();
            // The present name is suggested only while that file exists. If "a.vkp" was deleted
            // but its folder remains, the dialog opens in the folder with no name filled in.
            if (fileName.isEmpty() && info.exists())
                fileName = info.fileName();
        } else if (fEnv.DocumentsFolder) {
            folder = fEnv.DocumentsFolder();
        }
    }
    const std::optional<QString> chosen =
        DialogService().ChooseFileName(Text(800), folder, fileName, QStringLiteral("vkp"), Text(808));
    if (!chosen || chosen->isEmpty())
        return {};
    return Checked(*chosen);
}

TFileCommands::TFileCommands()
{
    // The other storage kinds add their pages here as they are built.
    fPages.push_back(std::make_unique<TLocalFilePage>(Environment));
    fPages.push_back(std::make_unique<TServerFilePage>(NetworkOn, OpenSettings));
    fPages.push_back(std::make_unique<TURLFilePage>());
    fPages.push_back(std::make_unique<TFTPFilePage>());
    fPages.push_back(std::make_unique<TDropBoxFilePage>(Log));
    fPages.push_back(std::make_unique<TSQLFilePage>());
}

TFileCommands::~TFileCommands() = default;

// Gives null for a kind that has no page, so callers test the result before they use it. The order
// in which the constructor adds the pages does not matter, as the search goes by Kind.
TFileKindPage* TFileCommands::Page(int kind) const
{
    for (const auto& page : fPages)
        if (page->Kind() == kind)
            return page.get();
    return nullptr;
}

namespace {
// For a server the word "auto" stands in place of an address; case and surrounding blanks are
// ignored, so " AUTO " counts too. For other kinds "auto" is an ordinary location.
bool IsAutoServer(const QString& location, int kind)
{
    return kind == vdkft::Network && location.trimmed().compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0;
}
} // namespace

// Both adding and repointing end here, so that "auto" is treated alike in both. The result of
// SetLocation is passed on unchanged for the callers to explain.
int TFileCommands::PointAt(TCustomVdkFile& file, const QString& location, int kind)
{
    if (IsAutoServer(location, kind)) {
        // The word "auto" itself is never stored as a location: the file keeps the server location
        // it has, and the automatic search is switched on by the UDP flag, here only after
        // success.
        const int result = file.SetLocation(file.KindLocation(vdkft::Network), kind, true);
        if (result == 1)
            file.SetDoUDP(true);
        return result;
    }
    const int result = file.SetLocation(location, kind, true);
    if (kind == vdkft::Network)
        file.SetDoUDP(false);
    return result;
}

// Makes a library entry, points it at the location and keeps it only if that worked. Returns 1
// when added, 2 when the location is already open and 0 otherwise, with the reason told to the
// user except for an empty location, a missing library or an entry that could not be made. The
// description is a text number for the provisional name.
int TFileCommands::AddNewFile(const QString& location, int kind, int description, TCustomVdkFile** added)
{
    // Cleared before the first return, so that a caller never finds an old pointer there after a
    // failure.
    if (added)
        *added = nullptr;
    if (!Library || location.isEmpty())
        return 0;
    // Refused before anything is made: the file the location names is already open.
    if (!IsAutoServer(location, kind) && !Library->CheckDuplicatePath(location, kind, nullptr)) {
        Warn(Text(993));
        return 2;
    }
    // The entry has to exist before it can be pointed anywhere, so each failure further down has
    // to delete it again, or an empty file would stay in the library.
    auto* file = vdk::FileAt(
        Library->InsertNew(Library->LastChild(), vdkdt::File, Text(description), vdk::GetCurrentUserName(), true));
    if (!file)
        return 0;
    // A file that carries its own password asks for it before it shows anything.
    file->Password().AskModes.AskForPassword = true;
    int result = 0;
    {
        // The inner block ends the wait text before a warning can open; otherwise the status line
        // would still announce loading behind the message box.
        TWaitText wait(*this, vdkctl::FormatText(Text(953), {Shortened(location, kind)}));
        result = PointAt(*file, location, kind);
    }
    if (result != 1) {
        Warn(Text(result == 2 ? 993 : 2960));
        file->RootFolder()->Delete(false);
        return result;
    }
    // A web or FTP location that gives no phrase file is not added as an
    // empty one: the user hears why (a refused login, nothing there, a page
    // that is no phrase file, no answer).
    const bool remote = kind == vdkft::URL || kind == vdkft::FTP;
    // Only these three reasons mean that nothing usable was read. A file blocked for some other
    // reason, with no read problem, stays in the library.
    const TBlockReason block = file->BlockReason();
    const bool unread = block == vdkbr::BadDocument || block == vdkbr::Unreadable || block == vdkbr::NotLoaded;
    if (remote && (!file->ReadProblem().isEmpty() || unread)) {
        // The most exact reason wins: first the problem met while reading, then the text for a
        // document that is no phrase file, and last the file's general error.
        const QString why = !file->ReadProblem().isEmpty() ? file->ReadProblem()
            : block == vdkbr::BadDocument
            ? StoreFailureText(TStoreFailure::NotPhraseFile, Shortened(location, kind))
            : file->LastError();
        Warn(vdkctl::FormatText(Text(6764), {why}));
        file->DeleteCacheFile();
        file->RootFolder()->Delete(false);
        return 0;
    }
    // A file without a name of its own is named after where it is, so that
    // it is told apart from "My phrases" and from the other files added.
    const QString given = file->RootFolder()->Description();
    // A name that differs from both defaults came with the file and is kept. Otherwise a location
    // ending in "/team.vkp" gives the name "team"; if nothing is left of the location, the default
    // stays.
    if (given == Text(description) || given == file->RootFolder()->DefaultDescription()) {
        const QString name = vdkfilecmd::FileNameForLocation(vdkstorage::LoggableLocation(location, kind), kind);
        if (!name.isEmpty())
            file->RootFolder()->SetDescription(name);
    }
    if (SelectNewItem)
        SelectNewItem(file->RootFolder());
    if (added)
        *added = file;
    return 1;
}

// Returns the added file, or null if there is no page or library, the user cancelled or the adding
// failed. A cancelled choice needs no test here, because AddNewFile turns away an empty location
// without a message.
TCustomVdkFile* TFileCommands::NewFileActExecute(int kind, const QString& folder, const QString& fileName)
{
    TFileKindPage* page = Page(kind);
    if (!page || !Library)
        return nullptr;
    const vdkstorage::TUserCommand command;
    const QString location = page->NewLocation(folder, fileName);
    TCustomVdkFile* file = nullptr;
    AddNewFile(location, kind, page->Description(), &file);
    return file;
}

// Keeps the entry and changes only where it points. It reports result 2 itself and leaves 0 to the
// caller, which can tell a refused location from changes that could not be saved.
int TFileCommands::Repoint(TCustomVdkFile& file, const QString& location, int kind)
{
    // Set before the location changes, because the file at the new place may carry a password of
    // its own and is read during that call.
    file.Password().AskModes.AskForPassword = true;
    int result = 0;
    {
        TWaitText wait(*this, vdkctl::FormatText(Text(953), {Shortened(location, kind)}));
        result = PointAt(file, location, kind);
    }
    if (result == 2)
        Warn(Text(993));
    return result;
}

// The selected entry must be an ordinary phrase file; with anything else selected the user is told
// what to select. The steps run from harmless to lasting: choose the location, confirm leaving the
// present file, take over the edits, and only then repoint. Cancelling at either question leaves
// the file as it was.
void TFileCommands::OpenFileActExecute(int kind, TCustomVdkData* selected, const QString& folder,
                                       const QString& fileName)
{
    TFileKindPage* page = Page(kind);
    TCustomVdkFile* file = vdk::FileOf(selected);
    if (!page)
        return;
    const vdkstorage::TUserCommand command;
    if (!file || file->IsLibraryRoot() || file->IsSpecialFile()) {
        // Open points a file of the library elsewhere: say which to select.
        // Add phrase file takes local files only: the other kinds are added with New.
        const QString shown = selected ? selected->Description() : QString();
        // The page's caption is a menu text, so its "&" shortcut marks are taken out before it
        // goes into a sentence.
        const QString text = kind == vdkft::Local ? vdkctl::FormatText(Text(5962), {shown})
                                                  : vdkctl::FormatText(Text(6733), {shown, Text(page->Caption()).remove(QLatin1Char('&'))});
        DialogService().MessageBox(nullptr, text, Text(837), vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
        return;
    }
    const QString location = page->OpenLocation(*file, folder, fileName);
    if (location.isEmpty())
        return;
    // The entry opens the chosen file from now on; the file it leaves stays where it is.
    const QString current = file->LocalLocation();
    // Asked only if there is a present file to leave and another one was chosen; picking the same
    // file again passes without a question.
    if (kind == vdkft::Local && QFileInfo::exists(current) && QFileInfo(current) != QFileInfo(location)) {
        const QString text = vdkctl::FormatText(Text(5961), {file->RootFolder()->Description(), Shortened(current, vdkft::Local),
                                                             QFileInfo(location).fileName(), QFileInfo(current).fileName()});
        if (DialogService().MessageBox(nullptr, text, Text(840), vdkdlg::MB_OKCANCEL | vdkdlg::MB_ICONQUESTION)
            != vdkdlg::IDOK)
            return;
    }
    // The file it leaves is saved first with what the editor shows.
    TakeEdits();
    // A file reports its own load failure; a refused location is said here. A file
    // still modified was refused because its changes could not be saved first.
    if (Repoint(*file, location, kind) == 0)
        Warn(file->Modified() ? Text(5590) : Text(2960));
}

// NotAvailable tells the caller that this file is not one to open here. Done means only that the
// request was dealt with: it is also returned if the user declined or the file could not be added.
TShellAnswer TFileCommands::OpenFileByName(const QString& fileName)
{
    if (!Library || fileName.isEmpty())
        return TShellAnswer::Done;
    // Any other file, and a phrase file that asks to be imported, would be imported.
    if (QFileInfo(fileName).suffix().compare(QLatin1String("vkp"), Qt::CaseInsensitive) != 0)
        return TShellAnswer::NotAvailable;
    const QStringList comment = ReadPhraseFileHeader(fileName);
    if (comment.size() >= 6 && vdk::StrToBoolDef(comment.at(2).trimmed(), false))
        return TShellAnswer::NotAvailable;
    // Split into folder and name because the local page skips its file dialog when it is given a
    // name.
    const QFileInfo info(fileName);
    NewFileActExecute(vdkft::Local, info.absolutePath(), info.fileName());
    return TShellAnswer::Done;
}

TShellAnswer TFileCommands::NewPhraseFromFile(const QString& path)
{
    if (path.isEmpty())
        return TShellAnswer::Done;
    // The path (or a shortcut's address) becomes part of a macro: braces in it
    // would end that macro and start others.
    const QString macro = vdkfilecmd::GetFileMacro(path);
    // A usable macro has exactly the one pair of braces that GetFileMacro puts around it. A file
    // called "a{1}.txt" would make two pairs, so it is refused with a message and no phrase is
    // made.
    if (macro.count(QLatin1Char('{')) != 1 || macro.count(QLatin1Char('}')) != 1) {
        Warn(vdkctl::FormatText(Text(3800), {path}));
        return TShellAnswer::Done;
    }
    return AddPhraseForFile(path, [&macro](TVdkPhrase& phrase) {
        phrase.SetDataStream(macro, QString(), QString(), nullptr, nullptr, QString(), QString());
    });
}

// Decides by content first and by suffix second. Bytes recognised as a document are embedded
// whatever the file is called; a file with a document suffix that cannot be read or recognised is
// refused; other files go on to NewPhraseFromFile, which only refers to the path.
TShellAnswer TFileCommands::NewDocumentPhraseFromFile(const QString& path)
{
    if (path.isEmpty())
        return TShellAnswer::Done;
    static const QStringList kDocumentSuffixes = {QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("odt"),
                                                  QStringLiteral("rtf")};
    // 64 shifted left by 20 is 67108864 bytes, or 64 MB. The 64-bit type matches what QFileInfo
    // and QFile use for sizes.
    constexpr qint64 kMaxDocumentBytes = qint64(64) << 20;
    const QFileInfo info(path);
    const bool named = kDocumentSuffixes.contains(info.suffix().toLower());
    const bool tooLarge = info.isFile() && info.size() > kMaxDocumentBytes;
    QByteArray bytes;
    // A folder or a file over the limit is not opened, which leaves bytes empty. The limit is
    // given to read as well, so a file that grows after its size was checked still cannot fill the
    // memory.
    if (QFile file(path); info.isFile() && !tooLarge && file.open(QIODevice::ReadOnly))
        bytes = file.read(kMaxDocumentBytes);
    const bool document = vdk::SniffDocument(bytes) != vdk::TDocKind::None;
    // Typed out, a document's bytes are no text: it is embedded or refused.
    if (!document && !named && !tooLarge)
        return NewPhraseFromFile(path);
    if (!document) {
        Warn(vdkctl::FormatText(Text(tooLarge ? 5706 : 5421), {QDir::toNativeSeparators(path)}));
        return TShellAnswer::Done;
    }
    // The bytes are captured by reference, which is sound because AddPhraseForFile calls the
    // function before it returns and does not keep it.
    return AddPhraseForFile(path, [&bytes](TVdkPhrase& phrase) {
        phrase.SetDataStream(QString(), QString(), QString(), nullptr, &bytes, QString(), QString());
        phrase.SetViewMode(4);
    });
}

// The shared part of both ways to make a phrase from a file: the caller's function supplies the
// content, all else happens here. The phrase goes into the first phrase file of the library;
// without one, nothing happens.
TShellAnswer TFileCommands::AddPhraseForFile(const QString& path, const std::function<void(TVdkPhrase&)>& fill)
{
    TCustomVdkFolder* main = nullptr;
    for (int i = 0; Library && i < Library->Count(); ++i)
        if (Library->Child(i)->DataType() == vdkdt::File) {
            main = Library->Child(i)->AsFolder();
            break;
        }
    if (!main)
        return TShellAnswer::Done;
    // The file's name becomes the description, with control characters turned into blanks and at
    // most 255 characters kept. For a bare drive or root the name is empty.
    auto* phrase = dynamic_cast<TVdkPhrase*>(main->InsertNew(
        nullptr, vdkdt::Phrase, vdk::ControlCharsToSpaces(vdkfilecmd::FileNameForDescription(path)).left(255),
        vdk::GetCurrentUserName(), true));
    if (!phrase)
        return TShellAnswer::Done;
    // Filled before AcceptChanges, so that the file is saved with the content and not with an
    // empty phrase.
    fill(*phrase);
    // If saving fails the user is asked what to do, but the phrase stays in the library whatever
    // the answer, and is selected and announced below.
    if (auto* file = vdk::FileOf(phrase); file && !file->AcceptChanges(false, true))
        AskFailedSave(file);
    if (SelectNewItem)
        SelectNewItem(phrase);
    if (ShowBalloon)
        ShowBalloon(vdkctl::FormatText(Text(2218), {phrase->Description()}));
    return TShellAnswer::Done;
}

void TFileCommands::AskForMissingFiles()
{
    if (!Library)
        return;
    for (TCustomVdkData* data : Library->FileList()) {
        auto* file = vdk::FileAt(data);
        // Only a local file qualifies that is not special, was not loaded, has a location and is
        // missing on disk. A file that exists but could not be read is therefore passed over here.
        if (!file || file->IsSpecialFile() || file->VdkFileType() != vdkft::Local
            || file->BlockReason() != vdkbr::NotLoaded || file->LocalLocation().isEmpty()
            || QFileInfo::exists(file->LocalLocation()))
            continue;
        TNotFoundDlg dlg;
        // The path goes above the dialog's own text, and the layout is worked out afterwards
        // because the label has grown.
        dlg.MsgLbl->setText(file->LocalLocation() + QStringLiteral("\n\n") + dlg.MsgLbl->text());
        dlg.Arrange();
        if (DialogService().ExecDialog(&dlg) != vdkdlg::mrOk)
            continue;
        // Choice 0 lets the user point the entry at another file, 1 takes the entry out of the
        // library; anything else leaves it for now.
        switch (dlg.Choice()) {
        case 0: OpenFileActExecute(vdkft::Local, file->RootFolder()); break;
        case 1: file->RootFolder()->Delete(false); break;
        default: break;
        }
    }
}

// With a phrase file selected, or something inside one, only that file is read again. With the
// library root or nothing selected, all files of the library are.
void TFileCommands::RefreshActExecute(TCustomVdkData* selected)
{
    TakeEdits();
    QList<TCustomVdkFile*> files;
    if (TCustomVdkFile* file = vdk::FileOf(selected); file && !file->IsLibraryRoot())
        files << file;
    else if (Library)
        for (TCustomVdkData* data : Library->FileList())
            if (auto* f = vdk::FileAt(data))
                files << f;
    TWaitText wait(*this, QString());
    for (TCustomVdkFile* file : files) {
        // Reading again would drop changes not yet written: they are saved first,
        // and a file that cannot be saved is not read again.
        if (file->Modified() && !file->AcceptChanges(false, true) && !AskFailedSave(file))
            continue;
        file->Refresh();
    }
}

// Works for local files only. The file is written by its own SaveAs, and a failure is told with
// the path and the file's last error.
void TFileCommands::SaveAsActExecute(TCustomVdkData* selected)
{
    TCustomVdkFile* file = vdk::FileOf(selected);
    if (!file || file->IsLibraryRoot() || file->VdkFileType() != vdkft::Local)
        return;
    // The copy holds what the editor shows, and the "*" it clears is true.
    TakeEdits();
    const bool portable = Environment.Portable && Environment.Portable();
    const QFileInfo current(file->LocalLocation());
    QString preset = current.absoluteFilePath();
    // A portable program must save on its own drive, so a file from elsewhere gets the program
    // folder with the same name as the suggestion. The user can still browse away, which is why
    // the chosen path is tested again below.
    if (portable && !vdk::IsOnExeDrive(preset) && Environment.ProgramFolder)
        preset = QDir(Environment.ProgramFolder()).absoluteFilePath(current.fileName());
    const std::optional<QString> chosen =
        DialogService().SaveFileName(Text(799), preset, QStringLiteral("vkp"), Text(808));
    if (!chosen || chosen->isEmpty())
        return;
    if (portable && !vdk::IsOnExeDrive(*chosen)) {
        DialogService().MessageBox(nullptr, Text(928), Text(837), vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
        return;
    }
    bool saved = false;
    {
        TWaitText wait(*this, Text(2941));
        saved = file->SaveAs(*chosen);
    }
    if (!saved) {
        Warn(vdkctl::FormatText(Text(3801), {*chosen, file->LastError()}));
        return;
    }
    if (file->Password().Enabled() && IsHintEnabled(23))
        ShowHintMessage(23);
    if (UpdateFocusedNodeActions)
        UpdateFocusedNodeActions();
}

// Returns true once nothing is left unsaved, which includes a null or unmodified file, and false
// when the user gives up. RefreshActExecute depends on this: after false it does not read the file
// again, as that would drop the changes.
bool TFileCommands::AskFailedSave(TCustomVdkFile* file)
{
    while (file && file->Modified() && file->RowStore()) {
        // A database has no other place to save to and no folder to open: the
        // user hears the database's reason and may try again.
        const QString text = vdkctl::FormatText(Text(6729), {file->RootFolder()->Description(), file->LastError()});
        if (DialogService().MessageBox(nullptr, text, Text(825), vdkdlg::MB_YESNO | vdkdlg::MB_ICONERROR) != vdkdlg::IDYES)
            return false;
        if (file->AcceptChanges(false, true))
            return true;
    }
    while (file && file->Modified()) {
        const QString path = file->GetCurrentFile(false);
        // The question names the path; a file without one is named by its description.
        const int action = AskFailedSaveAction(path.isEmpty() ? file->RootFolder()->Description() : path);
        // Action 0 tries the same place again and action 1 offers another place, the latter for
        // local files only. If the file dialog is cancelled or the copy fails, the file is still
        // modified and the loop asks again. Any other answer ends with false.
        if (action == 0) {
            if (file->AcceptChanges(false, true))
                return true;
        } else if (action == 1 && file->VdkFileType() == vdkft::Local) {
            const std::optional<QString> chosen =
                DialogService().SaveFileName(Text(799), path, QStringLiteral("vkp"), Text(808));
            if (chosen && !chosen->isEmpty()) {
                if (file->SaveAs(*chosen))
                    return true;
                Warn(vdkctl::FormatText(Text(3801), {*chosen, file->LastError()}));
            }
        } else {
            return false;
        }
    }
    return true;
}

// Without a selected file the library's own file is restored. The dialog can end in three ways: OK
// restores the chosen backup, Ignore leads to the settings, and anything else changes nothing.
void TFileCommands::RestoreBackupActExecute(TCustomVdkData* selected)
{
    // The present state the restore keeps as one more backup is what the editor shows.
    TakeEdits();
    TCustomVdkFile* file = vdk::FileOf(selected);
    if (!file)
        file = Library ? &Library->File() : nullptr;
    if (!file)
        return;
    const std::vector<TBackupFile> backups = file->Backups().List();
    if (backups.empty()) {
        Inform(2992);
        return;
    }
    TRestoreBackupDlg dlg;
    {
        // Reading many archives' comments takes a moment: the status line says so.
        std::optional<TWaitText> wait;
        // Held in an optional so that the text appears only for more than 15 backups, yet still
        // goes away at the end of the block, before the dialog opens.
        if (backups.size() > 15)
            wait.emplace(*this, Text(2816));
        const QString folder = file->Backups().Folder();
        // Walks the list from its end, so the last backup stands in the first row. The test i-- >
        // 0 lowers the index before the body uses it, which keeps the unsigned count from running
        // below zero.
        for (size_t i = backups.size(); i-- > 0;)
            dlg.FileCombo->addItem(vdkfilecmd::BackupLine(
                vdk::TDateTimeToDateTime(backups[i].Created),
                ReadPhraseFileHeader(QDir(folder).filePath(backups[i].FileName))));
    }
    dlg.FileCombo->setCurrentIndex(0);
    const int result = DialogService().ExecDialog(&dlg);
    if (result == vdkdlg::mrOk && dlg.FileCombo->currentIndex() >= 0) {
        // Turns the row back into an index of the reversed list: with 3 backups, row 0 is
        // backups[2] and row 2 is backups[0]. It has to change together with the filling loop.
        const size_t chosen = backups.size() - 1 - size_t(dlg.FileCombo->currentIndex());
        TWaitText wait(*this, vdkctl::FormatText(Text(953), {Shortened(file->GetCurrentFile(false), file->VdkFileType())}));
        file->Backups().Restore(backups[chosen].FileName);
    } else if (result == vdkdlg::mrIgnore && OpenSettings) {
        OpenSettings(40, -1);
    }
    if (UpdateFocusedNodeActions)
        UpdateFocusedNodeActions();
}

// The file's present state picks the path: one with a password must have it answered before Change
// is called, while one without gets the dialog for a new password. Each outcome is told to the
// user, also a cancelled dialog.
void TFileCommands::PassActExecute(TCustomVdkData* selected)
{
    TakeEdits();
    TCustomVdkFile* file = vdk::FileOf(selected);
    if (!file)
        return;
    if (file->Password().Enabled()) {
        if (!file->Password().Ask(Text(1932), false))
            Inform(1920);
        else if (file->Password().Change(QString(), false, false))
            Inform(1918);
        else
            Fail(1915);
    } else {
        TPassEditDlg dlg;
        dlg.TipLbl->setText(vdkctl::FormatText(dlg.TipLbl->text(), {file->RootFolder()->Description()}));
        dlg.TipLbl->setToolTip(vdkctl::ShortFileName(file->GetCurrentFile(false), 60));
        // The boxes are preset here and not left to the dialog, so each call starts from the same
        // choice.
        dlg.StartCheck->setChecked(true);
        dlg.OpenCheck->setChecked(false);
        if (DialogService().ExecDialog(&dlg) == vdkdlg::mrOk) {
            if (file->Password().Change(dlg.PassEdit->text(), dlg.StartCheck->isChecked(), dlg.OpenCheck->isChecked()))
                Inform(1917);
            else
                Fail(1915);
        } else {
            Inform(1919);
        }
    }
    if (UpdateFocusedNodeActions)
        UpdateFocusedNodeActions();
}

// The item must be a folder or a phrase file, because the folder is used without a test;
// FolderPropsActExecute sees to that. Values that need a file on disk are shown only for a local
// file with a path, and the option and date fields only in hidden mode.
void TFileCommands::FillProperties(THiddenDlg& dlg, TCustomVdkData* item, bool hidden) const
{
    TCustomVdkFolder* folder = item->AsFolder();
    auto* file = vdk::FileAt(item);
    dlg.HiddenGroup->setVisible(hidden);
    dlg.CancelBtn->setVisible(hidden);
    for (QPushButton* b : {dlg.BackupBtn, dlg.RestoreBtn, dlg.OptimizeBtn})
        b->hide();

    dlg.SetFileName(file ? file->GetCurrentFile(true) : item->GetDataPath(QStringLiteral(" \u00bb ")));
    const bool local = file && file->VdkFileType() == 0 && !file->GetCurrentFile(true).isEmpty();
    for (int row : {THiddenDlg::rSize, THiddenDlg::rCreated, THiddenDlg::rModified})
        dlg.ValueLbls[size_t(row)]->setVisible(local);
    if (local) {
        const QString path = file->GetCurrentFile(true);
        dlg.ValueLbls[THiddenDlg::rSize]->setText(QString::number(vdk::FileSizeByName(path)) + QLatin1Char(' ')
                                                  + Text(2209));
        dlg.ValueLbls[THiddenDlg::rCreated]->setText(FileTimeText(path, 0));
        dlg.ValueLbls[THiddenDlg::rModified]->setText(FileTimeText(path, 1));
    }
    // Folders are taken out of the total, so 12 entries with 3 folders among them are shown as 9
    // items.
    dlg.ValueLbls[THiddenDlg::rItems]->setText(
        vdkctl::FormatText(Text(1014), {QString::number(folder->TotalCount() - folder->FolderCount())}));
    dlg.ValueLbls[THiddenDlg::rFolders]->setText(
        vdkctl::FormatText(Text(1015), {QString::number(folder->FolderCount())}));
    // A phrase file answers for itself; a plain folder counts as read-only if the check finds that
    // it cannot be changed.
    const bool readOnly = file ? file->IsReadOnly() : !item->CheckCanChange(false, false);
    dlg.ValueLbls[THiddenDlg::rReadOnly]->setText(Text(readOnly ? 2207 : 2208));

    if (hidden) {
        for (size_t i = 0; i < std::size(HiddenOptions); ++i)
            dlg.HiddenChecks[i]->setChecked((folder->*HiddenOptions[i].Get)());
        dlg.ParamsLbl->setVisible(file != nullptr);
        dlg.ParamsMemo->setVisible(file != nullptr);
        if (file) {
            dlg.ParamsMemo->setPlainText(QStringLiteral("Version: %1").arg(vdk::VersionToStr(file->FileVersion())));
            dlg.SetDates(file->StartDate(), file->ExpireDate());
        }
    }
    // A phrase file's own dates; a folder has none.
    for (QWidget* w : {static_cast<QWidget*>(dlg.StartLbl), static_cast<QWidget*>(dlg.StartEdit),
                       static_cast<QWidget*>(dlg.ExpireLbl), static_cast<QWidget*>(dlg.ExpireEdit)})
        w->setVisible(hidden && file);
    // Comes last, since the layout depends on which rows were shown or hidden above.
    dlg.Arrange();
}

void TFileCommands::StoreHiddenOptions(const THiddenDlg& dlg, TCustomVdkData* item)
{
    TCustomVdkFolder* folder = item->AsFolder();
    for (size_t i = 0; i < std::size(HiddenOptions); ++i) {
        const bool value = dlg.HiddenChecks[i]->isChecked();
        // The setter is called only for a value that differs, so pressing OK without a change does
        // not touch the options.
        if ((folder->*HiddenOptions[i].Get)() != value)
            (folder->*HiddenOptions[i].Set)(value);
    }
    if (auto* file = vdk::FileAt(item)) {
        file->SetStartDate(dlg.StartDate(file->StartDate()));
        file->SetExpireDate(dlg.ExpireDate(file->ExpireDate()));
    }
}

void TFileCommands::FolderPropsActExecute(TCustomVdkData* selected)
{
    if (!selected || !selected->IsFolder())
        return;
    // The hidden part needs the mode to be switched on and an item not kept as a row. The same
    // flag later decides whether OK stores anything, so boxes that were not shown are never
    // written back.
    const bool hidden = HiddenMode && HiddenMode() && !selected->KeptAsRow();
    THiddenDlg dlg;
    dlg.ShowInFileManager = [this](const QString& path) {
        if (ShowInFolder)
            ShowInFolder(path);
    };
    FillProperties(dlg, selected, hidden);
    const int result = DialogService().ExecDialog(&dlg);
    if (result == vdkdlg::mrOk && hidden)
        StoreHiddenOptions(dlg, selected);
    // The path was clicked: a phrase file is pointed elsewhere with its kind's
    // Open command; a special file, which is the program's own, is shown where
    // it lies; a folder has no file of its own.
    auto* file = vdk::FileAt(selected);
    if (result != vdkdlg::mrRetry || !file)
        return;
    if (!file->IsSpecialFile()) {
        OpenFileActExecute(file->VdkFileType(), selected);
        return;
    }
    const QString path = file->GetCurrentFile(true);
    if (ShowInFolder && QFileInfo::exists(path))
        ShowInFolder(path);
}

namespace vdkfilecmd {

namespace {

bool HasExt(const QString& path, const char* ext)
{
    return QFileInfo(path).suffix().compare(QLatin1String(ext), Qt::CaseInsensitive) == 0;
}

QString IniShortcutUrl(const QString& fileName)
{
    QSettings ini(fileName, QSettings::IniFormat);
    return ini.value(QStringLiteral("InternetShortcut/URL")).toString();
}

} // namespace

// Chooses the macro by what the path is. The folder test comes first, so a folder named
// "tools.exe" is opened and not run. A path that fits no case, also one that does not exist,
// becomes an insertfile macro. The optional function replaces the reading of a shortcut file.
QString GetFileMacro(const QString& path, const std::function<QString(const QString&)>& readShortcutUrl)
{
    if (QFileInfo(path).isDir())
        return QStringLiteral("{#openfolder %1}").arg(path);
    if (HasExt(path, "wdq"))
        return QStringLiteral("{#dictionary %1}").arg(path);
    if (HasExt(path, "exe"))
        return QStringLiteral("{#run %1}").arg(path);
    if (HasExt(path, "url"))
        return QStringLiteral("{#url %1}").arg(readShortcutUrl ? readShortcutUrl(path) : IniShortcutUrl(path));
    return QStringLiteral("{#insertfile %1}").arg(path);
}

// Gives the last part of a path: "/home/docs/" loses its trailing separator and becomes "docs". A
// root or a bare drive such as "C:" has no such part and gives an empty text, as does a path of a
// single character.
QString FileNameForDescription(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && vdk::IsPathSeparator(p.back()))
        p.chop(1);
    if (p.size() <= 1 || (p.size() == 2 && p.at(1) == QLatin1Char(':')))
        return {};
    qsizetype i = p.size();
    while (i > 0 && !vdk::IsPathSeparator(p.at(i - 1)))
        --i;
    return p.mid(i);
}

// A server location is its own name and comes back trimmed but whole. For the others the last part
// without its extension is used, so "host/dir/team.vkp" becomes "team".
QString FileNameForLocation(const QString& location, int kind)
{
    QString name = location.trimmed();
    if (kind == vdkft::Network)
        return name;
    // Cut before the slashes are looked at, because a query can hold slashes too: in
    // "host/team.vkp?from=a/b" the last part would otherwise be "b".
    if (kind == vdkft::URL)
        name = name.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    while (name.endsWith(QLatin1Char('/')) || name.endsWith(QLatin1Char('\\')))
        name.chop(1);
    name = name.mid(std::max({name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')),
                              name.lastIndexOf(QLatin1Char(':'))}) + 1);
    // The dot must not be the first character, so that a name like ".vkp" stays as it is instead
    // of becoming empty.
    if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot > 0)
        name.truncate(dot);
    return name;
}

QString BackupLine(const QDateTime& created, const QStringList& comment)
{
    const QLocale locale;
    const QString when = locale.toString(created.date(), QLocale::ShortFormat) + QStringLiteral("  |  ")
                         + locale.toString(created.time(), QLocale::LongFormat);
    // The two details at positions 8 and 9 are used only if the header has at least 11 entries; a
    // shorter or unreadable one leaves just the date and time.
    if (comment.size() > 10)
        return vdkctl::FormatText(Text(2918), {when, comment.at(8).trimmed(), comment.at(9).trimmed()});
    return when;
}

} // namespace vdkfilecmd
