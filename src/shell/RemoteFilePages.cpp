/*
 * Asks the user where a phrase file is kept: at a web address, on an FTP server or in Dropbox,
 * with one page class for each. NewLocation starts from a default, while OpenLocation starts from
 * the file's stored location of that kind when there is one. Cancelling a dialog or refusing a
 * question gives an empty string, which callers must take as no choice made.
 */
#include "shell/RemoteFilePages.h"

#include "controls/DialogRules.h"
#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "core/TextHelpers.h"
#include "core/Translator.h"
#include "data/DataTypes.h"
#include "storage/CustomVdkFile.h"
#include "storage/DropBox.h"
#include "shell/DropBoxFileDlg.h"
#include "shell/FTPFileDlg.h"
#include "storage/LoginSecrets.h"
#include "storage/RemoteLocations.h"

namespace {

QString Text(int id)
{
    return Translator().TranslateStr(id);
}

bool AskYes(const QString& text)
{
    // Any result other than IDYES counts as a refusal.
    return DialogService().MessageBox(nullptr, text, Text(840), vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION)
           == vdkdlg::IDYES;
}

const QString kExampleAddress = QStringLiteral("https://www.example.com/phrases.vkp");

} // namespace

int TURLFilePage::Kind() const
{
    return vdkft::URL;
}

QString TURLFilePage::Ask(const QString& preset)
{
    // No value means the user cancelled, which ends quietly; an empty text that was confirmed
    // still goes through the address check below.
    const std::optional<QString> entered = DialogService().InputText(Text(76), Text(77), preset);
    if (!entered)
        return {};
    const QString address = entered->trimmed();
    if (!CheckURLFileName(address)) {
        DialogService().MessageBox(nullptr, Text(4801), Text(825), vdkdlg::MB_OK | vdkdlg::MB_ICONWARNING);
        return {};
    }
    // Phrases run programs: one fetched over plain http may have been changed on the way.
    if (IsPlainHttpAddress(address) && !AskYes(vdkctl::FormatText(Text(4800), {address})))
        return {};
    return address;
}

QString TURLFilePage::NewLocation(const QString&, const QString&)
{
    return Ask(kExampleAddress);
}

QString TURLFilePage::OpenLocation(const TCustomVdkFile& file, const QString&, const QString&)
{
    return Ask(file.KindLocation(vdkft::URL).isEmpty() ? kExampleAddress : file.KindLocation(vdkft::URL));
}

int TFTPFilePage::Kind() const
{
    return vdkft::FTP;
}

QString TFTPFilePage::NewLocation(const QString&, const QString&)
{
    // A new file need not exist yet, so nothing is looked up on the server here, unlike in
    // OpenLocation.
    TFTPFileDlg dlg;
    dlg.PathEdit->setText(Text(2863));
    if (DialogService().ExecDialog(&dlg) != vdkdlg::mrOk)
        return {};
    return dlg.FTPLocation();
}

QString TFTPFilePage::OpenLocation(const TCustomVdkFile& file, const QString&, const QString&)
{
    TFTPFileDlg dlg;
    // A file without an FTP location gets only the default path, as a new one does; otherwise the
    // stored location fills the dialog.
    if (file.KindLocation(vdkft::FTP).isEmpty())
        dlg.PathEdit->setText(Text(2863));
    else
        dlg.SetFTPLocation(ComposeFTPLocation(vdkstorage::FTPLocationWithPassword(file.KindLocation(vdkft::FTP))));
    if (DialogService().ExecDialog(&dlg) != vdkdlg::mrOk)
        return {};
    const QString location = dlg.FTPLocation();
    // A location that is not found can still be used, but only after a yes.
    if (FTPFileExists(location))
        return location;
    // The name shown is taken from the location without its login, so the login does not appear in
    // the question.
    return AskYes(vdkctl::FormatText(Text(2862), {vdk::ExtractURLName(vdk::FTPLocationWithoutLogin(location))}))
        ? location
        : QString();
}

int TDropBoxFilePage::Kind() const
{
    return vdkft::Dropbox;
}

// confirm is true for opening and false for a new file, whose name is not expected in the list.
// Only when opening does a name the dialog reports as not listed need a yes.
QString TDropBoxFilePage::Ask(const QString& current, bool confirm)
{
    // Without a registered application key the service would refuse every
    // step: the user hears why now, not after the browser has opened.
    if (CloudService().Key.isEmpty()) {
        DialogService().MessageBox(nullptr, Text(5850), Text(825), vdkdlg::MB_OK | vdkdlg::MB_ICONWARNING);
        return {};
    }
    TDropBoxFileDlg dlg;
    // The handler captures this page and runs only while dlg exists, so the page must outlive the
    // dialog.
    dlg.OnChangeAccount = [this] {
        if (!ChangeCloudAccount(fLog))
            DialogService().MessageBox(nullptr, Text(5220), Text(825), vdkdlg::MB_OK | vdkdlg::MB_ICONWARNING);
    };
    QStringList files;
    // fLog is tested last: the listing is tried even without a log, and only reporting the failure
    // needs one.
    QString error;
    // The dialog opens also when the folder cannot be listed: a name can still be typed.
    if (!ListCloudFiles(files, error, fLog) && fLog)
        fLog(QStringLiteral("Failed to list dropbox files: %1").arg(error));
    dlg.FileCombo->addItems(files);
    // Set after the items, because a combo box that was empty selects its first added item and
    // would replace the text.
    dlg.FileCombo->setEditText(current);
    if (DialogService().ExecDialog(&dlg) != vdkdlg::mrOk)
        return {};
    // Tested for emptiness after cleaning, since a name that was typed may have nothing left by
    // then.
    const QString name = SanitizeFileName(dlg.FileName());
    if (name.isEmpty())
        return {};
    if (confirm && !dlg.Listed() && !AskYes(vdkctl::FormatText(Text(2862), {name})))
        return {};
    return name;
}

QString TDropBoxFilePage::NewLocation(const QString&, const QString&)
{
    return Ask(QStringLiteral("phrases.vkp"), false);
}

QString TDropBoxFilePage::OpenLocation(const TCustomVdkFile& file, const QString&, const QString&)
{
    return Ask(file.KindLocation(vdkft::Dropbox).isEmpty() ? QStringLiteral("phrases.vkp") : file.KindLocation(vdkft::Dropbox), true);
}
