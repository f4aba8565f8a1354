// Phrase files whose store keeps the nodes as rows of a shared database (the
// SQL kind): the store reads the tree into the file, and the nodes write their
// own rows as they change.
#include "core/Logger.h"
#include "core/TextFormat.h"
#include "core/Translator.h"
#include "data/DataSettings.h"
#include "data/NodeRowListener.h"
#include "storage/CustomVdkFile.h"

INodeRowListener* TCustomVdkFile::RowListener() const
{
    // Only a kind that keeps rows answers, and only while its database is open.
    IRowStore* rows = OpenRowStore();
    return rows ? rows->NodeStore() : nullptr;
}

IRowStore* TCustomVdkFile::RowStore() const
{
    Store();
    return fRows;
}

IRowStore* TCustomVdkFile::OpenRowStore() const
{
    // Asked for every node that is read: a kind without rows answers at once.
    // Never makes a store: a file whose location changed has no open rows.
    if (!fRows || !StoreIfMade() || !fRows->NodeStore())
        return nullptr;
    return fRows;
}

void TCustomVdkFile::BlockAfterStoreError()
{
    SetBlockWrite(vdkbr::SQLLockFailed);
    SetReadOnly(true);
}

void TCustomVdkFile::LoadRowFile()
{
    LogMessage(QStringLiteral("Loading the phrase file from its database"), 0);
    fCacheLoaded = false;
    SetCanWrite(true);
    SetBlockWrite(vdkbr::NotBlocked);
    SetReadOnly(false);
    IPhraseStore& store = Store();
    const bool loaded = RunLoadFrame([&] { store.Load(); }, false);
    if (!loaded) {
        // A refused password says so; every other failure is the database's.
        fRootNode->StoreDescription(Translator().TranslateStr(fBlockReason == vdkbr::NoPassword ? 336 : 335));
        SetReadOnly(true);
        fModified = false;
        return;
    }
    if (fRootNode->Description().isEmpty())
        SetDefaultDescription(fRootNode);
}

bool TCustomVdkFile::SaveRowFile()
{
    IRowStore* rows = OpenRowStore();
    if (!rows) {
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
    QString message, reason;
    // Rows whose earlier write failed are written again; a node that fails
    // again keeps its mark, and so does the file. The first failure is told
    // as it happened: who has the node open, or the database's own words.
    std::function<void(TCustomVdkData*)> walk = [&](TCustomVdkData* node) {
        if (node != fRootNode && node->DataModified) {
            node->NoticeChanged();
            if (node->DataModified && reason.isEmpty()) {
                if (node->FailedToLock()) {
                    const QString holder = node->LockHolder();
                    reason = FormatS(Translator().TranslateStr(6730), {node->Description(),
                                                                       holder.isEmpty() ? Translator().TranslateStr(6731) : holder});
                } else if (INodeRowListener* store = rows->NodeStore()) {
                    reason = store->LastWriteError();
                }
            }
            ok = ok && !node->DataModified;
        }
        if (node->IsFolder()) {
            auto* folder = static_cast<TCustomVdkFolder*>(node);
            for (int i = 0; i < folder->Count(); ++i)
                walk(folder->Child(i));
        }
    };
    walk(fRootNode);
    if (!rows->SaveFileRow(message)) {
        ok = false;
        fLastError = message;
    } else if (!ok) {
        fLastError = reason.isEmpty() ? QStringLiteral("Some phrases could not be written to the database; they stay changed.") : reason;
    }
    fSaving = false;
    if (ok)
        fLastError.clear();
    return ok;
}
