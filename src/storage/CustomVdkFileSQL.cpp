// The SQL kind of phrase file: the file keeps its tree in a shared database
// and reaches it through the backend the program installed.
#include "core/Logger.h"
#include "core/Translator.h"
#include "data/NodeSQLStore.h"
#include "storage/CustomVdkFile.h"

namespace {

TSQLFileBackendMaker& Maker()
{
    static TSQLFileBackendMaker maker;
    return maker;
}

} // namespace

void SetSQLFileBackendMaker(TSQLFileBackendMaker maker)
{
    Maker() = std::move(maker);
}

std::unique_ptr<TSQLFileBackend> MakeSQLFileBackend(TCustomVdkFile& file)
{
    return Maker() ? Maker()(file) : nullptr;
}

TNodeSQLStore* TCustomVdkFile::SQLStore() const
{
    // Only a database file has rows; the other kinds answer through their store.
    return fFileType == vdkft::SQL && fSQL ? fSQL->Store() : Store().NodeStore();
}

void TCustomVdkFile::BlockAfterSQLError()
{
    SetBlockWrite(vdkbr::SQLLockFailed);
    SetReadOnly(true);
}

void TCustomVdkFile::LoadSQLFile()
{
    LogMessage(QStringLiteral("Loading SQL file"), 0);
    fCacheLoaded = false;
    fSQL.reset();
    SetCanWrite(true);
    SetBlockWrite(vdkbr::NotBlocked);
    SetReadOnly(false);
    fSQL = MakeSQLFileBackend(*this);
    if (!fSQL) {
        fLastError = QStringLiteral("Phrase files in a database cannot be opened by this program.");
        LogMessage(fLastError, 0);
        StoreDescription(Translator().TranslateStr(335));
        SetBlockWrite(vdkbr::NotLoaded);
        return;
    }
    const bool loaded = RunLoadFrame([&] { fSQL->Load(); }, false);
    if (!loaded) {
        // A refused password says so; every other failure is the database's.
        StoreDescription(Translator().TranslateStr(fBlockReason == vdkbr::NoPassword ? 336 : 335));
        SetReadOnly(true);
        fModified = false;
        return;
    }
    if (Description().isEmpty())
        SetDefaultDescription(this);
}

bool TCustomVdkFile::SaveSQLFile()
{
    if (!fSQL || !fSQL->Store()) {
        if (fModified)
            fLastError = QStringLiteral("The database of the phrase file is not open.");
        return !fModified;
    }
    if (IsReadOnly()) {
        if (fModified)
            fLastError = QStringLiteral("The phrase file is read-only: its changes were not written to the database.");
        return !fModified;
    }
    fSaving = true;
    bool ok = true;
    QString message;
    // Rows whose earlier write failed are written again; a node that fails
    // again keeps its mark, and so does the file.
    std::function<void(TCustomVdkData*)> walk = [&](TCustomVdkData* node) {
        if (node != this && node->DataModified) {
            node->SaveAllSQL();
            ok = ok && !node->DataModified;
        }
        if (node->IsFolder()) {
            auto* folder = static_cast<TCustomVdkFolder*>(node);
            for (int i = 0; i < folder->Count(); ++i)
                walk(folder->Child(i));
        }
    };
    walk(this);
    if (!fSQL->SaveFileRow(message)) {
        ok = false;
        fLastError = message;
    } else if (!ok) {
        fLastError = QStringLiteral("Some phrases could not be written to the database; they stay changed.");
    }
    fSaving = false;
    if (ok)
        fLastError.clear();
    return ok;
}

bool TCustomVdkFile::BackupSQL(const QString& backupPath)
{
    QString message;
    if (!fSQL || !fSQL->Backup(backupPath, message)) {
        fLastError = fSQL ? message : QStringLiteral("The database of the phrase file is not open.");
        LogMessage(QStringLiteral("Database backup failed: ") + fLastError, 0);
        return false;
    }
    fLastError.clear();
    return true;
}

bool TCustomVdkFile::RestoreSQL(const QString& backupPath)
{
    QString message;
    if (!fSQL || !fSQL->Restore(backupPath, message)) {
        fLastError = fSQL ? message : QStringLiteral("The database of the phrase file is not open.");
        LogMessage(QStringLiteral("Database restore failed: ") + fLastError, 0);
        return false;
    }
    fLastError.clear();
    Refresh();
    return true;
}

void TCustomVdkFile::StartImport()
{
    if (fSQL && fSQL->Store())
        fSQL->StartImport();
}

void TCustomVdkFile::StopImport()
{
    QString message;
    if (fSQL && fSQL->Store() && !fSQL->StopImport(message))
        LogMessage(QStringLiteral("Failed to stop import: ") + message, 8);
}
