// The commands of phrase files kept in a database: where a new or re-pointed
// one lives, and the server's backup, restore and rebuild of its database.
#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "core/TextFormat.h"
#include "core/Translator.h"
#include "data/DataTypes.h"
#include "shell/FileCommands.h"
#include "storage/CustomVdkFile.h"

#include <QFileInfo>

namespace {

QString Text(int id) { return Translator().TranslateStr(id); }

// The phrase file of the item when it is kept in a database.
TCustomVdkFile* DatabaseFileOf(TCustomVdkData* selected)
{
    TCustomVdkFile* file = vdk::FileOf(selected);
    return file && file->RowStore() ? file : nullptr;
}

// The backup file, proposed beside the database; empty: the user gave up.
QString AskBackupPath(const QString& caption, const TCustomVdkFile& file)
{
    // The server writes the backup: the path is the server's, without its name.
    QString database = file.GetCurrentFile(false);
    const qsizetype colon = database.indexOf(QLatin1Char(':'));
    if (colon > 0 && (database.indexOf(QLatin1Char('/')) < 0 || colon < database.indexOf(QLatin1Char('/'))))
        database = database.mid(colon + 1);
    const std::optional<QString> path = DialogService().InputText(caption, Text(2953), database + QStringLiteral(".bak"));
    return path ? path->trimmed() : QString();
}

} // namespace

int TSQLFilePage::Kind() const
{
    return vdkft::SQL;
}

QString TSQLFilePage::NewLocation(const QString&, const QString&)
{
    return SelectSQLPath(Text(2430), Text(2431), QString()).trimmed();
}

QString TSQLFilePage::OpenLocation(const TCustomVdkFile& file, const QString&, const QString&)
{
    return SelectSQLPath(Text(2430), Text(2431), file.KindLocation(vdkft::SQL)).trimmed();
}

namespace {

void Tell(const QString& text)
{
    DialogService().MessageBox(nullptr, text, Text(837), vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
}

void Fail(int text, const QString& path, const QString& reason)
{
    DialogService().MessageBox(nullptr, FormatS(Text(text), {path, reason}), Text(825), vdkdlg::MB_OK | vdkdlg::MB_ICONERROR);
}

// The server writes the backup over a file of that name: never unasked. Where
// the server runs on this computer its folders are seen; elsewhere the user is
// told that a file there would be replaced.
bool MayWriteBackup(const TCustomVdkFile& file, const QString& path)
{
    // "host:path", "host/port:path" or a path alone (the library's own engine).
    const QString location = file.GetCurrentFile(false);
    const qsizetype colon = location.indexOf(QLatin1Char(':'));
    const QString host = colon > 0 ? location.left(colon).section(QLatin1Char('/'), 0, 0).trimmed() : QString();
    static const QStringList here{QString(), QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("::1")};
    if (here.contains(host.toLower())) {
        if (!QFileInfo::exists(path))
            return true;
        return DialogService().MessageBox(nullptr, FormatS(Text(6728), {path}), Text(840),
                                          vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION | vdkdlg::MB_DEFBUTTON2)
               == vdkdlg::IDYES;
    }
    return DialogService().MessageBox(nullptr, FormatS(Text(6732), {path}), Text(840),
                                      vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION | vdkdlg::MB_DEFBUTTON2)
           == vdkdlg::IDYES;
}

} // namespace

void TFileCommands::BackupActExecute(TCustomVdkData* selected)
{
    TCustomVdkFile* file = DatabaseFileOf(selected);
    if (!file)
        return;
    const QString path = AskBackupPath(QStringLiteral("Backup"), *file);
    if (path.isEmpty() || !MayWriteBackup(*file, path))
        return;
    if (QString reason; file->RowStore()->Backup(path, reason))
        Tell(FormatS(Text(6721), {path}));
    else
        Fail(6722, path, reason);
}

void TFileCommands::RestoreActExecute(TCustomVdkData* selected)
{
    TCustomVdkFile* file = DatabaseFileOf(selected);
    if (!file)
        return;
    const QString path = AskBackupPath(QStringLiteral("Restore"), *file);
    if (path.isEmpty())
        return;
    // Asked even when this user sees nothing in it: the others' phrases go too.
    if (DialogService().MessageBox(nullptr, FormatS(Text(6723), {path}), Text(837),
                                   vdkdlg::MB_YESNO | vdkdlg::MB_ICONWARNING | vdkdlg::MB_DEFBUTTON2)
        != vdkdlg::IDYES)
        return;
    if (QString reason; file->RowStore()->Restore(path, reason))
        Tell(FormatS(Text(6724), {path}));
    else
        Fail(6725, path, reason);
    if (UpdateFocusedNodeActions)
        UpdateFocusedNodeActions();
}

void TFileCommands::OptimizeActExecute(TCustomVdkData* selected)
{
    TCustomVdkFile* file = DatabaseFileOf(selected);
    if (!file)
        return;
    const QString path = AskBackupPath(QStringLiteral("Optimize"), *file);
    if (path.isEmpty())
        return;
    // The rebuild is a restore: with others connected it cannot run, and the
    // backup is not even made.
    IRowStore* open = file->OpenRowStore();
    if (const QStringList others = open ? open->OtherMembers() : QStringList(); !others.isEmpty()) {
        Fail(6734, path, FormatS(Text(6726), {others.join(QStringLiteral(", "))}));
        return;
    }
    if (!MayWriteBackup(*file, path))
        return;
    // The server's backup read back by its restore rebuilds the database.
    QString reason;
    if (!file->RowStore()->Backup(path, reason)) {
        Fail(6722, path, reason);
        return;
    }
    if (file->RowStore()->Restore(path, reason))
        Tell(FormatS(Text(6727), {path}));
    else
        Fail(6734, path, reason);
    if (UpdateFocusedNodeActions)
        UpdateFocusedNodeActions();
}
