/*
 * Converts between the dialog's fields and one FTP location text, and closes with OK only once a
 * connection has succeeded. Typing in PathEdit enables or disables OK; accept then runs
 * TestConnection, which takes the text from FTPLocation, parses it and connects.
 * ComposeFTPDialogLocation completes the typed path with a file name or extension, so the text can
 * differ from what was typed.
 */
#include "shell/FTPFileDlg.h"

#include "controls/ControlTexts.h"
#include "controls/DialogService.h"
#include "controls/StdSpinEdit.h"
#include "controls/VdkDialogs.h"
#include "core/TextHelpers.h"
#include "storage/RemoteLocations.h"
#include "storage/RemoteTransfer.h"
#include "storage/RemoteWork.h"

QString ComposeFTPDialogLocation(const QString& path, int port, const QString& user, const QString& password,
                                 bool passive)
{
    vdk::TFTPLocation loc;
    QString p = vdk::RemoveFTPPrefix(path.trimmed());
    // A slash at index 4 or later means a path was typed. "host.org/a/" gets "phrases.vkp"
    // appended, and "host.org/list" becomes "host.org/list.vkp", its last dot (4) lying before 13
    // - 4 = 9. "host.org/list.txt" is kept, as its dot is among the last four characters.
    if (p.indexOf(u'/', 4) >= 0) {
        if (p.endsWith(u'/'))
            p += QStringLiteral("phrases.vkp");
        else if (p.lastIndexOf(u'.') < 0 || p.lastIndexOf(u'.') < p.size() - 4)
            p += QStringLiteral(".vkp");
    } else if (p.size() > 3) {
        // A server alone gets the default file: "host.org" becomes "host.org/phrases.vkp".
        p += QStringLiteral("/phrases.vkp");
    }
    // The first slash separates the two parts and belongs to neither: "host.org/a/b.vkp" gives
    // Host "host.org" and Path "a/b.vkp". SetFTPLocation puts it back.
    const qsizetype slash = p.indexOf(u'/');
    loc.Host = slash < 0 ? p : p.left(slash);
    loc.Path = slash < 0 ? QString() : p.mid(slash + 1);
    loc.Port = port;
    loc.User = user;
    loc.Password = password;
    loc.Passive = passive;
    return ComposeFTPLocation(loc);
}

TFTPFileDlg::TFTPFileDlg(QWidget* parent) : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("FTPFileDlg"));
    setProperty("vdkTag", 2420);
    const auto label = [this](const char* name, int tag) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setProperty("vdkTag", tag);
        return l;
    };
    Label1 = label("Label1", 2421);
    PathEdit = new QLineEdit(this);
    PathEdit->setObjectName(QStringLiteral("PathEdit"));
    Label1->setBuddy(PathEdit);
    Label2 = label("Label2", 2422);
    PortEdit = new TStdSpinEdit(this);
    PortEdit->setObjectName(QStringLiteral("PortEdit"));
    PortEdit->SetMin(1);
    PortEdit->SetMax(65535);
    PortEdit->SetPosition(21);
    Label4 = label("Label4", 2423);
    UserEdit = new QLineEdit(this);
    UserEdit->setObjectName(QStringLiteral("UserEdit"));
    PassLbl = label("PassLbl", 2424);
    PassEdit = new QLineEdit(this);
    PassEdit->setObjectName(QStringLiteral("PassEdit"));
    PassEdit->setEchoMode(QLineEdit::Password);
    PassiveCheck = new QCheckBox(this);
    PassiveCheck->setObjectName(QStringLiteral("PassiveCheck"));
    PassiveCheck->setProperty("vdkTag", 2425);
    vdkctl::ApplyTags(this);
    connect(PathEdit, &QLineEdit::textChanged, this, &TFTPFileDlg::PathEditChange);
    // textChanged fires only on a change, so the state of OK for the still empty path is set here.
    PathEditChange();
}

void TFTPFileDlg::Arrange()
{
    PathEditChange();
    LayRows({{Label1}, {PathEdit, S(4)}, {Label2, S(8)}, {PortEdit, S(4)}, {Label4, S(8)}, {UserEdit, S(4)},
             {PassLbl, S(8)}, {PassEdit, S(4)}, {PassiveCheck, S(8)}},
            fClientWidth, S(12), S(8));
}

void TFTPFileDlg::PathEditChange()
{
    // Uses the same limit of more than three characters as ComposeFTPDialogLocation does before it
    // adds a file name.
    OkBtn->setEnabled(vdk::ExtractFTPServer(PathEdit->text()).size() > 3);
}

QString TFTPFileDlg::FTPLocation() const
{
    return ComposeFTPDialogLocation(PathEdit->text(), PortEdit->Position(), UserEdit->text(), PassEdit->text(),
                                    PassiveCheck->isChecked());
}

void TFTPFileDlg::SetFTPLocation(const QString& location)
{
    const vdk::TFTPLocation loc = ParseFTPLocationText(location);
    PathEdit->setText(QStringLiteral("ftp://") + loc.Host + (loc.Path.isEmpty() ? QString() : u'/' + loc.Path));
    PortEdit->SetPosition(loc.Port);
    UserEdit->setText(loc.User);
    PassEdit->setText(loc.Password);
    PassiveCheck->setChecked(loc.Passive);
}

bool TFTPFileDlg::TestConnection()
{
    // Going through the composed text tests the location the caller will get from FTPLocation,
    // including any added file name.
    vdk::TFTPLocation loc = ParseFTPLocationText(FTPLocation());
    vdkremote::TFtpClient ftp(loc, vdkremote::TProxy::ProgramWide());
    bool connected = false;
    // The lambda writes to locals by reference and the result is read right after, so this call
    // must not return before Connect has finished.
    vdkremote::RunOffMainThread([&] { connected = ftp.Connect(); });
    if (!connected)
        DialogService().MessageBox(this, ftp.Error(), vdkctl::TranslateStr(2860), vdkdlg::MB_OK | vdkdlg::MB_ICONERROR);
    return connected;
}

// On failure TestConnection has already shown the error, and the dialog stays open with its fields
// intact for another try.
void TFTPFileDlg::accept()
{
    if (TestConnection())
        TVdkDialog::accept();
}
