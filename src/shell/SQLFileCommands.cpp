// The commands of phrase files kept in a database: where a new or re-pointed
// one lives, and the server's backup, restore and rebuild of its database.
#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "core/Translator.h"
#include "data/DataTypes.h"
#include "shell/FileCommands.h"
#include "storage/CustomVdkFile.h"

namespace {

QString Text(int id) { return Translator().TranslateStr(id); }

void Fail(int text)
{
    DialogService().MessageBox(nullptr, Text(text), Text(825), vdkdlg::MB_OK | vdkdlg::MB_ICONERROR);
}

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
    return SelectSQLPath(Text(2430), Text(2431), file.SQLLocation()).trimmed();
}

void TFileCommands::BackupActExecute(TCustomVdkData* selected)
{
    TCustomVdkFile* file = DatabaseFileOf(selected);
    if (!file)
        return;
    const QString path = AskBackupPath(QStringLiteral("Backup"), *file);
    if (!path.isEmpty() && !file->BackupSQL(path))
        Fail(2805);
}

void TFileCommands::RestoreActExecute(TCustomVdkData* selected)
{
    TCustomVdkFile* file = DatabaseFileOf(selected);
    if (!file)
        return;
    const QString path = AskBackupPath(QStringLiteral("Restore"), *file);
    if (path.isEmpty())
        return;
    if (file->RootFolder()->Count() > 0
        && DialogService().MessageBox(nullptr, Text(2804), Text(837), vdkdlg::MB_YESNO | vdkdlg::MB_ICONINFORMATION)
               != vdkdlg::IDYES)
        return;
    if (!file->RestoreSQL(path))
        Fail(2806);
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
    // The server's backup read back by its restore rebuilds the database.
    if (!file->BackupSQL(path)) {
        Fail(2805);
        return;
    }
    if (!file->RestoreSQL(path))
        Fail(2806);
    if (UpdateFocusedNodeActions)
        UpdateFocusedNodeActions();
}
