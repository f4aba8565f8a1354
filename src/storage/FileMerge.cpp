#include "storage/FileMerge.h"

#include "storage/CustomVdkFile.h"

#include "core/AtomicSave.h"
#include "core/Exception.h"
#include "core/FileHelpers.h"
#include "core/PathHelpers.h"
#include "core/ProgramFolders.h"
#include "core/TextFormat.h"
#include "core/Translator.h"
#include "data/RootServices.h"
#include "storage/FileQuestions.h"
#include "storage/FileServices.h"
#include "storage/MergeQuestion.h"
#include "storage/TextExpanderStore.h"
#include "storage/VdkFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace {

struct TFileFree {
    void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
};

// Version 3 adds a counter's value; a version 2 base reads the same without them.
constexpr char BaseHeader[] = "vdk-sync-base 3";
constexpr char OldBaseHeader[] = "vdk-sync-base 2";

QString Text(int n) { return Translator().TranslateStr(n); }

} // namespace

vdkmerge::TMergeOutcome TFileMerge::WithStored(TStoreContent stored)
{
    using vdkmerge::TMergeOutcome;
    if (stored.State != TStoreContent::TState::Loaded || fFile.IsLibraryRoot() || fFile.IsSpecialFile())
        return TMergeOutcome::Nothing;
    if (fMergeAsking)
        return TMergeOutcome::Deferred;
    int choice = vdkstorage::FileServices().MergeChoice();
    if (choice == vdkmerge::mcKeepLoaded) {
        // This copy overwrites the stored one at the next save.
        fFile.LogMessage(QStringLiteral("Merge: the loaded copy is kept"), 0);
        fFile.SetModified(true);
        return TMergeOutcome::KeptLoaded;
    }
    // The stored copy, read aside: not in the library, so none of its
    // abbreviations or hotkeys is registered, and never saved.
    std::unique_ptr<TCustomVdkFile, TFileFree> copy(new TVdkFile(nullptr, nullptr, nullptr, QString(), QString()));
    const TFilePassword& own = fFile.Password();
    copy->Password().Set({own.Stored(), own.OnStart(), own.OnOpen(), copy->Password().Date()});
    copy->Password().AskModes.AskIfNotSame = true;
    const bool te = fFile.IsTE();
    QString error;
    if (!copy->ReadAside(stored, te, error)) {
        fFile.LogMessage(QStringLiteral("Merge: the stored copy could not be read: ") + error, 0);
        return TMergeOutcome::Nothing;
    }
    // An empty stored copy is more likely a broken upload than everybody's
    // deliberate work: it is written over, never merged into this one.
    if (copy->RootFolder()->Count() == 0) {
        fFile.LogMessage(QStringLiteral("Merge: the stored copy is empty; nothing to merge"), 0);
        return TMergeOutcome::Nothing;
    }
    const vdkmerge::TKeyKind kind = KeyKind();
    vdkmerge::TMergeBase storedBase = vdkmerge::TakeBase(*copy, kind);
    const QString location = fFile.GetCurrentFile(false);
    const QString shownLocation =
        fFile.VdkFileType() == vdkft::URL ? QUrl(location).toString(QUrl::RemoveUserInfo) : location;
    TMergeQuestion* question = vdkstorage::MergeQuestion();
    if (choice != vdkmerge::mcMerge && choice != vdkmerge::mcTakeStored) {
        // Only items both sides changed are worth a question: what the other
        // side changed alone merges unasked. The question never opens over
        // another program the user types in: then both versions are kept and
        // the user is told.
        choice = vdkmerge::mcMerge;
        if (question && vdkmerge::ChangedSince(fSyncBase, storedBase, kind)
            && vdkmerge::BothChanged(fFile, *copy, fSyncBase, kind) > 0 && question->CanAskNow()) {
            int answer = vdkmerge::mcMerge;
            {
                fMergeAsking = true;
                struct TAsking {
                    bool& Flag;
                    ~TAsking() { Flag = false; }
                } asking{fMergeAsking};
                answer = question->AskMergeChoice(shownLocation, copy->LastEditUser());
            }
            if (answer == vdkmerge::mcKeepLoaded || answer == vdkmerge::mcTakeStored)
                choice = answer;
        }
    }
    if (choice == vdkmerge::mcKeepLoaded) {
        fFile.LogMessage(QStringLiteral("Merge: the loaded copy is kept"), 0);
        // What was seen of the other side becomes the base: this copy is to
        // replace it, and another look at the same stored copy asks nothing.
        fSyncBase = std::move(storedBase);
        fSyncPwdDate = copy->Password().Date();
        if (stored.Stamp != 0)
            fFile.SetLastFileDate(stored.Stamp);
        fFile.SetModified(true);
        WriteBase();
        return TMergeOutcome::KeptLoaded;
    }
    if (choice == vdkmerge::mcTakeStored) {
        fFile.LogMessage(QStringLiteral("Merge: the stored copy is taken"), 0);
        const TPasswordSettings ownPassword = fFile.Password().Settings();
        const int passwords = te ? 0 : ReconcilePasswords(*copy);
        // Without changes of its own the file takes what arrives as it is.
        fFile.SetModified(false);
        SetUnsynced(false);
        // A local file is read again by its own loader, which knows its layouts.
        if (fFile.Store().OnThisComputer())
            fFile.Load();
        else
            fFile.DeliverStoreContent(std::move(stored));
        if (passwords == 4) {
            // The user kept this copy's password: it goes back over the stored one.
            fFile.Password().Set({ownPassword.Stored, ownPassword.OnStart, ownPassword.OnOpen, vdk::NowUTC()});
            fFile.SetModified(true);
            SetUnsynced(true);
            ScheduleSave();
        }
        TellPasswordMerge(passwords);
        return TMergeOutcome::TookStored;
    }
    const int passwords = te ? 0 : ReconcilePasswords(*copy);
    if (passwords == 1 || passwords == 2)
        fFile.SetModified(true);
    if (fFile.Events.OnStartSync)
        fFile.Events.OnStartSync(&fFile);
    const vdkmerge::TMergeResult result = vdkmerge::MergeTrees(fFile, *copy, fSyncBase, kind, Text(5760));
    for (const QString& line : result.Log)
        fFile.LogMessage(line, 0);
    if (!result.KeptBoth.isEmpty()) {
        fBothKept = result.KeptBoth;
        fBothKeptBy = copy->LastEditUser();
        if (question)
            question->TellBothKept(shownLocation, copy->LastEditUser(), result.KeptBoth);
    }
    fSyncBase = std::move(storedBase);
    fSyncPwdDate = copy->Password().Date();
    if (stored.Stamp != 0)
        fFile.SetLastFileDate(stored.Stamp);
    if (!copy->LastEditUser().isEmpty())
        fFile.SetLastEditUser(copy->LastEditUser());
    if (result.TreeChanged()) {
        fFile.SetModified(true);
        TVdkRootServices* services = fFile.RootFolder()->Root();
        if (services && services->Events().OnDataUpdated)
            services->Events().OnDataUpdated(fFile.RootFolder());
    }
    WriteBase();
    if (fFile.Events.OnEndSync)
        fFile.Events.OnEndSync(&fFile);
    TellPasswordMerge(passwords);
    return TMergeOutcome::Merged;
}

int TFileMerge::ReconcilePasswords(const TCustomVdkFile& stored)
{
    const TPasswordSettings& own = fFile.Password().Settings();
    const TPasswordSettings& theirs = stored.Password().Settings();
    const TPasswordMerge decision = DecidePasswordMerge(own, theirs, fSyncPwdDate, fFile.LastFileDate());
    if (decision == TPasswordMerge::Keep)
        return 0;
    int result = 0;
    if (decision != TPasswordMerge::TakeSettings) {
        const QString location = fFile.GetCurrentFile(false);
        const QString shown = vdk::ShortFileName(
            fFile.VdkFileType() == vdkft::URL ? QUrl(location).toString(QUrl::RemoveUserInfo) : location, 60);
        const int text = decision == TPasswordMerge::AskChange ? 2984 : 2983;
        bool take = false;
        {
            fMergeAsking = true;
            struct TAsking {
                bool& Flag;
                ~TAsking() { Flag = false; }
            } asking{fMergeAsking};
            take = vdkstorage::FileQuestions().AskYesNo(FormatS(Text(text), {shown, stored.LastEditUser()}), Text(823));
        }
        if (!take)
            return 4;
        result = decision == TPasswordMerge::AskChange ? 1 : 2;
    }
    fFile.Password().Set(stored.Password().Settings());
    fFile.LogMessage(QStringLiteral("Merge: the password of the stored copy was taken"), 0);
    return result;
}

void TFileMerge::TellPasswordMerge(int outcome) const
{
    const int text = outcome == 1 ? 2982 : outcome == 2 ? 1918 : outcome == 4 ? 1919 : 0;
    if (text != 0)
        vdkstorage::FileQuestions().Tell(TFileNotice::Information, Text(text), Text(837));
}

bool TFileMerge::BeforeSave(bool storedChanged)
{
    // The user is still deciding about the stored copy: writing over it now
    // would decide for them. The changes stay marked for a later save.
    if (fMergeAsking)
        return false;
    if (fFile.IsLibraryRoot() || fFile.IsSpecialFile())
        return true;
    // Keeping this copy needs no look at the stored one, unless the store
    // refused the save for it: then it is read, and so becomes the version
    // the next save replaces.
    if (vdkstorage::FileServices().MergeChoice() == vdkmerge::mcKeepLoaded && !storedChanged)
        return true;
    std::optional<TStoreContent> source = fFile.Store().MergeSource(storedChanged ? 0 : fFile.LastFileDate());
    if (!source)
        return true;
    const vdkmerge::TMergeOutcome outcome = WithStored(std::move(*source));
    return outcome != vdkmerge::TMergeOutcome::TookStored && outcome != vdkmerge::TMergeOutcome::Deferred;
}

void TFileMerge::TakeBase()
{
    if (fFile.IsLibraryRoot() || fFile.IsSpecialFile() || fFile.RowStore())
        return;
    fSyncBase = vdkmerge::TakeBase(fFile, KeyKind());
    fSyncPwdDate = fFile.Password().Date();
    fUnsynced = false;
    WriteBase();
}

void TFileMerge::BaseConfirmed(vdkmerge::TMergeBase base, bool allSent)
{
    fSyncBase = std::move(base);
    if (allSent)
        fUnsynced = false;
    WriteBase();
}

vdkmerge::TKeyKind TFileMerge::KeyKind() const
{
    return fFile.IsTE() ? vdkmerge::TKeyKind::UUID : vdkmerge::TKeyKind::ID;
}

void TFileMerge::SetUnsynced(bool value)
{
    if (fUnsynced == value)
        return;
    fUnsynced = value;
    WriteBase();
}

QString TFileMerge::BaseFileName() const
{
    const QString cache = fFile.GetCacheFileName();
    return cache.isEmpty() ? QString() : cache + QStringLiteral(".base");
}

void TFileMerge::WriteBase() const
{
    const QString name = BaseFileName();
    if (name.isEmpty() || !fFile.RootFolder()->Root())
        return;
    QByteArray bytes = QByteArray(BaseHeader) + (fUnsynced ? " unsynced\n" : "\n");
    if (fSyncBase.Known)
        fSyncBase.Items.ForEach([&bytes](const QString& key, const vdkmerge::TBaseItem& item) {
            bytes += key.toUtf8() + '\t' + QByteArray::number(item.Created, 'g', 17) + '\t'
                   + QByteArray::number(item.Modified, 'g', 17) + '\t' + item.Parent.toUtf8() + '\t'
                   + QUrl::toPercentEncoding(item.FolderName) + '\t'
                   + (item.Counter ? QByteArray::number(*item.Counter) : QByteArray()) + '\n';
        });
    try {
        vdk::MakeFolderPath(QFileInfo(name).absolutePath());
        vdk::SaveFileAtomic(name, bytes);
    } catch (const std::exception& e) {
        fFile.LogMessage(QStringLiteral("Merge: the base could not be kept: ") + QString::fromUtf8(e.what()), 0);
    }
}

void TFileMerge::ReadBase()
{
    const QString name = BaseFileName();
    QFile file(name);
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || !(lines.first().startsWith(BaseHeader) || lines.first().startsWith(OldBaseHeader)))
        return;
    vdkmerge::TMergeBase base;
    base.Known = true;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].split('\t');
        if ((f.size() != 5 && f.size() != 6) || f[0].isEmpty())
            continue;
        bool okC = false, okM = false, okV = true;
        vdkmerge::TBaseItem item{f[1].toDouble(&okC), f[2].toDouble(&okM), QString::fromUtf8(f[3]),
                                 QUrl::fromPercentEncoding(f[4]), std::nullopt};
        if (f.size() == 6 && !f[5].isEmpty())
            item.Counter = f[5].toInt(&okV);
        // A damaged base is no base: without one the merge only adds.
        if (!okC || !okM || !okV)
            return;
        base.Items.Insert(QString::fromUtf8(f[0]), item);
    }
    base.Items.Compact();
    fSyncBase = std::move(base);
    fUnsynced = lines.first().endsWith(" unsynced");
}

void TFileMerge::ScheduleSave()
{
    const std::weak_ptr<int> alive = fAliveToken;
    QTimer::singleShot(0, QCoreApplication::instance(), [this, alive] {
        if (alive.expired() || fFile.Loading() || fFile.IsSaving() || fFile.RootFolder()->IsClearing() || !fUnsynced)
            return;
        fFile.SetModified(true);
        fFile.AcceptChanges(false, true);
    });
}
