/*
 * Brings phrase files and foreign formats into the library. ImportPhraseFile is the core: it finds
 * a merge target or makes a new folder, has ReadOwnPhraseFile or ReadForeignFile fill it, asks for
 * consent to phrases that act outside their text, removes duplicates and reports the result.
 * ImportFromOutside queues files handed to the program, reads the instructions a .vkp file carries
 * and goes through ImportIntoRootFile, which brackets the import with the library's change calls.
 * Boxes and the wait window run the event loop, so fRunning keeps a second import out; fSkipped
 * and fKept belong to the import in progress.
 */
#include "importexport/ImportDispatcher.h"

#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "core/Accounts.h"
#include "core/Exception.h"
#include "core/Logger.h"
#include "core/PhraseXMLReader.h"
#include "core/TextHelpers.h"
#include "core/Translator.h"
#include "core/Versions.h"
#include "data/CustomVdkFolder.h"
#include "data/DataSettings.h"
#include "data/NodeReader.h"
#include "data/PhraseFileSide.h"
#include "data/PhraseTreeEditing.h"
#include "data/VdkPhrase.h"
#include "macros/MacroCommandTable.h"
#include "storage/CustomVdkFile.h"
#include "storage/FilePassword.h"
#include "storage/PhraseFileFormat.h"
#include "storage/TransferArchive.h"
#include "storage/VdkMainFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <optional>
#include <vector>

namespace {

QString Text(int n)
{
    return Translator().TranslateStr(n);
}

// Own interface texts of the import.
constexpr int kActionConsentText = 5000;  // "%d imported phrases ... Keep them?"
constexpr int kActionMoreText = 5001;     // "... and %d more"
constexpr int kCannotImportText = 5002;   // "%s cannot be imported: ..."
constexpr int kNoReaderText = 5003;       // files of this kind cannot be imported
constexpr int kKeptText = 6153;           // "%d entries of %s ... kept as written:"

// Sets a flag for the life of the object and then puts back the value it found, not simply false,
// so nested uses keep the outer setting. This also happens when an exception passes through.
class TFlag {
public:
    TFlag(bool& flag, bool value) : fFlag(flag), fOld(flag) { fFlag = value; }
    ~TFlag() { fFlag = fOld; }
    TFlag(const TFlag&) = delete;
    TFlag& operator=(const TFlag&) = delete;

private:
    bool& fFlag;
    bool fOld;
};

// Walks depth first and appends the phrases in tree order. Children that are neither folders nor
// TVdkPhrase are left out, which is what lets FindActionPhrases cast each entry without a check.
void CollectPhrases(TCustomVdkFolder* folder, QList<TCustomVdkData*>& out)
{
    for (int i = 0; i < folder->Count(); ++i) {
        TCustomVdkData* child = folder->Child(i);
        if (TCustomVdkFolder* sub = child->AsFolder())
            CollectPhrases(sub, out);
        else if (dynamic_cast<TVdkPhrase*>(child))
            out.append(child);
    }
}

// Commands that act outside the text they insert.
bool IsActionMacro(const QString& name)
{
    // The names are in lower case because ActionMacros lowers a name before asking. Names found in
    // the key and mouse button tables count as actions too.
    static const QSet<QString> actions = {
        QStringLiteral("run"),     QStringLiteral("open"),      QStringLiteral("openfolder"),
        QStringLiteral("mail"),    QStringLiteral("email"),     QStringLiteral("url"),
        QStringLiteral("twitter"), QStringLiteral("ddemacro"),  QStringLiteral("ddeset"),
        QStringLiteral("setclipboard")};
    if (actions.contains(name))
        return true;
    return vdkmacro::FindMacroKeyName(name) >= 0 || vdkmacro::FindMacroMouseButton(name) >= 0;
}

// Positions (0-based) of the macro starts in the text that name an action, with the names.
QList<QPair<qsizetype, QString>> ActionMacros(const QString& text)
{
    QList<QPair<qsizetype, QString>> found;
    int from = 1;
    while (true) {
        // PosTextRange counts from 1, the QString calls from 0. In "a{#run x}" at is 2; end starts
        // at index 3 and stops at the space at index 6, so the name is mid(3, 3), "run", and the
        // stored position is 1, where the brace stands.
        const int at = vdk::PosTextRange(text, QStringLiteral("{#"), from, int(text.size()));
        if (at <= 0)
            break;
        qsizetype end = at + 1; // 0-based index after "{#"
        // A name ends at white space, at a brace of either kind or at the end of the text, so a
        // macro without its closing brace is examined as well.
        while (end < text.size() && !text.at(end).isSpace() && text.at(end) != QLatin1Char('}')
               && text.at(end) != QLatin1Char('{'))
            ++end;
        const QString name = text.mid(at + 1, end - at - 1).toLower();
        if (IsActionMacro(name))
            found.append({at - 1, name});
        // Goes on right behind the "{#" and not behind the end of the macro, so macros nested in
        // another one's parameters are found too.
        from = at + 2;
    }
    return found;
}

} // namespace

TImportDispatcher::TImportDispatcher(TVdkMainFile& library, IImportHost& host, IPhraseTreeEdits& edits)
    : fLibrary(library)
    , fHost(host)
    , fEdits(edits)
{
    // ImportPhraseFile looks up its foreign readers in this table; an extension without an entry
    // ends in an error box there.
    AddStandardImportFormats(fFormats);
}

void TImportDispatcher::ErrorBox(const QString& message)
{
    DialogService().MessageBox(fHost.BoxOwner(), message, Text(825), vdkdlg::MB_OK | vdkdlg::MB_ICONERROR);
}

QList<TImportDispatcher::TActionPhrase> TImportDispatcher::FindActionPhrases(TCustomVdkFolder* folder)
{
    QList<TActionPhrase> list;
    QList<TCustomVdkData*> phrases;
    CollectPhrases(folder, phrases);
    for (TCustomVdkData* item : std::as_const(phrases)) {
        auto* phrase = static_cast<TVdkPhrase*>(item);
        QStringList names;
        // Each action is listed once per phrase, in order of first appearance: a phrase with three
        // run macros shows "run" once.
        for (const auto& [at, name] : ActionMacros(phrase->PlainText()))
            if (!names.contains(name))
                names.append(name);
        if (!names.isEmpty())
            list.append({item, names});
    }
    return list;
}

void TImportDispatcher::DisarmActions(TCustomVdkData* item)
{
    auto* phrase = dynamic_cast<TVdkPhrase*>(item);
    if (!phrase)
        return;
    QString text = phrase->PlainText();
    const auto found = ActionMacros(text);
    // Works from the last position to the first: an insertion shifts only the text behind it, so
    // the positions still to come stay valid. Three backslashes go in front of each brace, and the
    // macro's own text stays as it was.
    for (auto it = found.crbegin(); it != found.crend(); ++it)
        text.insert(it->first, QStringLiteral("\\\\\\"));
    phrase->SetDataStream(text, phrase->RichText(), phrase->StoredHTMLText(), nullptr, nullptr, QString(), QString());
    phrase->NoticeChanged();
}

void TImportDispatcher::AskActionConsent(TCustomVdkFolder* target)
{
    const QList<TActionPhrase> list = FindActionPhrases(target);
    if (list.isEmpty())
        return;
    // Keeps the box at a readable size: 15 phrases give 12 rows and a last row for the 3 others.
    constexpr int kShown = 12;
    QStringList rows;
    for (int i = 0; i < list.size() && i < kShown; ++i)
        rows.append(QStringLiteral("\u2022 %1: %2").arg(list[i].Phrase->Description(), list[i].Actions.join(QStringLiteral(", "))));
    if (list.size() > kShown)
        rows.append(Text(kActionMoreText).replace(QStringLiteral("%d"), QString::number(list.size() - kShown)));
    // The count is filled in before the rows, so a "%d" inside a phrase's description is not taken
    // for the placeholder.
    const QString question =
        Text(kActionConsentText).replace(QStringLiteral("%d"), QString::number(list.size())).replace(QStringLiteral("%s"), rows.join(QLatin1Char('\n')));
    fHost.HideWait();
    const int answer = DialogService().MessageBox(fHost.BoxOwner(), question, Text(840),
                                                  vdkdlg::MB_YESNO | vdkdlg::MB_ICONWARNING | vdkdlg::MB_DEFBUTTON2);
    // Only an explicit Yes keeps the phrases as they came. No is the default button, so pressing
    // Enter out of habit does not count as consent.
    if (answer == vdkdlg::IDYES)
        return;
    for (const TActionPhrase& entry : list)
        DisarmActions(entry.Phrase);
}

// Reads the program's own formats into the target. The file version that the target's file carries
// is replaced during the read, because elements are interpreted by it, and is put back afterwards.
// False means the file was refused or could not be read, and the user has been told. An aborted
// load still returns true, with completed set to false.
bool TImportDispatcher::ReadOwnPhraseFile(const QString& fileName, const QString& extension,
                                          TCustomVdkFolder* target, bool doMerge, bool& completed)
{
    auto* file = vdk::FileOf(target);
    TPhraseFileSide* side = file;
    const int oldVersion = side ? side->FileVersion() : 0;
    TOpenedPhraseArchive opened;
    // Ends before the archive it points the file at.
    std::optional<TTransferArchive> transfer;
    bool zipped = false;
    try {
        const QByteArray bytes = ReadFileShared(fileName);
        const bool oldKind = extension == u".qdw";
        QString document;
        if (bytes.startsWith("PK")) {
            // The content decides between archive and plain XML, not the extension: zip archives
            // begin with "PK".
            zipped = true;
            opened = oldKind ? OpenOldPhraseArchive(bytes) : OpenPhraseArchive(bytes);
            // Refused before the file version and the import flags are touched, so this return has
            // nothing to put back.
            if (opened.WrittenByNewerProgram) {
                fHost.HideWait();
                DialogService().MessageBox(fHost.BoxOwner(),
                                           Text(975).replace(QStringLiteral("%s"), opened.Comment.value(1)),
                                           Text(823), vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
                return false;
            }
            document = opened.Text ? opened.Text->Text().toString() : DecodeXMLDocument(opened.Document);
            // The phrases' own entries (pictures, documents) come from the imported archive.
            if (file)
                transfer.emplace(file, &opened.Archive);
        } else {
            document = DecodeXMLDocument(bytes);
        }
        // The version the document's elements are read as until its own "version" says otherwise;
        // an older archive's elements are read as the older kind whatever it says.
        if (side)
            side->SetFileVersion(oldKind ? 9000084 : zipped ? 7000068 : 0);
        // These flags are program-wide. They are scoped to the try block, so they have their old
        // values again before a catch block opens its error box.
        TFlag importing(vdkdata::DataFlags().Importing, true);
        TFlag older(vdkdata::DataFlags().ImportingQdw, oldKind);
        TFlag separators(vdkdata::DataFlags().ImportSkipSeparators, doMerge);
        QElapsedTimer timer;
        timer.start();
        const TXMLParseResult result = vdkdata::ReadIntoFolder(target, document);
        DebugLog().Add(QStringLiteral("Import time: %1 ms").arg(timer.elapsed()), true, TLogger::Stats);
        if (result.HandlerErrors > 0)
            DebugLog().Add(QStringLiteral("Import: %1 elements could not be read").arg(result.HandlerErrors), true,
                           TLogger::Data);
        // Elements that could not be read are logged and do not fail the import; an aborted load
        // is what marks it as incomplete.
        completed = !LoadAborted;
    } catch (const EVdkException& e) {
        fHost.HideWait();
        DebugLog().Add(e.Message() + QStringLiteral("\r\nErrorCode: #45"), true, TLogger::Exceptions);
        ErrorBox(e.Message());
        if (side)
            side->SetFileVersion(oldVersion);
        return false;
    }
    if (side)
        side->SetFileVersion(oldVersion);
    return true;
}

// Lets the registered reader turn the file into nodes, then passes them as a document to the same
// ReadIntoFolder that the own formats use. Nothing is added to the target before the reader has
// returned, so a reader that raises leaves it unchanged.
bool TImportDispatcher::ReadForeignFile(const TImportReader& reader, const QString& fileName,
                                        const QString& extension, TCustomVdkFolder* target, bool silent,
                                        bool& completed)
{
    TImportContext context;
    context.FileName = fileName;
    context.Extension = extension;
    context.MaxDescLength = fHost.MaxDescLength();
    context.Silent = silent;
    TImportRead read;
    try {
        // The wait window would cover a dialog the reader shows.
        fHost.HideWait();
        read = reader(context);
    } catch (const EVdkException& e) {
        fHost.HideWait();
        DebugLog().Add(QStringLiteral("Import of a %1 file failed: %2").arg(extension, e.Message()), true,
                       TLogger::Exceptions);
        ErrorBox(Text(kCannotImportText).replace(QStringLiteral("%s"), QFileInfo(fileName).fileName())
                 + QStringLiteral("\n") + e.Message());
        return false;
    } catch (const std::exception& e) {
        fHost.HideWait();
        ErrorBox(Text(kCannotImportText).replace(QStringLiteral("%s"), QFileInfo(fileName).fileName())
                 + QStringLiteral("\n") + QString::fromUtf8(e.what()));
        return false;
    }
    // Taken over before the test for nodes, so what the reader left out is reported even when it
    // delivered nothing else.
    completed = read.Completed;
    fSkipped = read.Skipped;
    fKept = read.Kept;
    // No nodes still counts as a successful read. ImportPhraseFile then finds its new folder
    // empty, deletes it and, unless silent, tells the user that nothing came in.
    if (read.Nodes.isEmpty())
        return true;
    fHost.ShowWait(Text(784));
    TFlag importing(vdkdata::DataFlags().Importing, true);
    QElapsedTimer timer;
    timer.start();
    (void)vdkdata::ReadIntoFolder(target, ImportDocument(read.Nodes));
    // Runs when the items already exist in the tree, with the importing flag still set.
    if (read.AfterParse)
        read.AfterParse(target);
    DebugLog().Add(QStringLiteral("Import time: %1 ms").arg(timer.elapsed()), true, TLogger::Stats);
    return true;
}

// Returns the folder made for the import. Null does not always mean failure: a merge returns null
// as well, since it makes no folder. The order of the steps matters: consent comes before
// expansion is switched on again, and the test for an empty result comes after duplicates are
// removed, so it judges what really stayed.
TCustomVdkFolder* TImportDispatcher::ImportPhraseFile(const QString& fileName, TCustomVdkFolder* folder,
                                                      TCustomVdkData* insertAfter, const QString& mergeDescription,
                                                      bool silent, bool removeDuplicates, bool doMerge)
{
    const QFileInfo info(fileName);
    // A folder is read whole by the reader of collections kept as folders of files.
    const bool isFolder = info.isDir();
    if (!folder || !(info.isFile() || isFolder))
        return nullptr;
    // One import at a time: the wait window and dialogs run the event loop.
    if (fRunning)
        return nullptr;
    // Set before the first box opens and held until the return; a second import let in by the
    // event loop would clear fSkipped and fKept under this one.
    TFlag running(fRunning, true);
    fSkipped.clear();
    fKept.clear();
    if (!fLibrary.CheckDuplicatePath(fileName, vdkft::Local, nullptr)) {
        DialogService().MessageBox(fHost.BoxOwner(), Text(2994), Text(825), vdkdlg::MB_OK | vdkdlg::MB_ICONWARNING);
        return nullptr;
    }
    // The suffix is the part after the last dot, in lower case: Old.List.CSV gives ".csv". A
    // folder gets a fixed key instead, whatever dots its name has.
    const QString extension = isFolder ? kFolderImportExt : QLatin1Char('.') + info.suffix().toLower();
    const bool own = IsPhraseFileExt(extension) || extension == u".qdw";
    const TImportReader* reader = own ? nullptr : fFormats.Find(extension);
    if (!own && !reader) {
        ErrorBox(Text(kNoReaderText).replace(QStringLiteral("%s"), info.fileName()));
        return nullptr;
    }

    // Becomes false when a reader reports that it stopped early. Such an import is not announced
    // as having brought nothing.
    bool completed = true;
    int countBefore = 0;
    TCustomVdkFolder* target = nullptr;
    if (doMerge) {
        // A merge has its own duplicates step, so the option is dropped here. With an empty
        // description, or no folder of that name, the target stays null and the request becomes a
        // plain import into a new folder; unless silent, the duplicates question can then come up.
        removeDuplicates = false;
        if (!mergeDescription.isEmpty())
            if (TCustomVdkData* found = folder->FindFolder(mergeDescription, nullptr, false, false))
                target = found->AsFolder();
        if (target)
            countBefore = target->TotalCount();
    }
    bool madeFolder = false;
    if (!target) {
        doMerge = false;
        // Without a given place the new folder goes behind the last child. A file gives its name
        // without the last suffix, "my.list.csv" becoming "my.list", while a folder gives its
        // whole name.
        TCustomVdkData* after = insertAfter ? insertAfter : folder->LastChild();
        TCustomVdkData* made =
            folder->InsertNew(after, vdkdt::Folder, isFolder ? info.fileName() : info.completeBaseName(),
                              vdk::GetCurrentUserName(), true);
        target = made ? made->AsFolder() : nullptr;
        if (!target)
            return nullptr;
        madeFolder = true;
    }
    // Remembers the phrases present before the read, none for a new folder, so that arrivals can
    // be told from them. Later these pointers are only compared and not followed, since removing
    // duplicates may delete some of the phrases.
    QList<TCustomVdkData*> before;
    CollectPhrases(target, before);
    const QSet<TCustomVdkData*> existing(before.cbegin(), before.cend());

    fHost.SetExpansionEnabled(false);
    fHost.ShowWait(Text(2949));
    // From here on each way out must call EndUpdate, hide the wait window and switch expansion on
    // again.
    fLibrary.BeginUpdate();
    bool read = false;
    try {
        read = own ? ReadOwnPhraseFile(fileName, extension, target, doMerge, completed)
                   : ReadForeignFile(*reader, fileName, extension, target, silent, completed);
    } catch (...) {
        fLibrary.EndUpdate();
        fHost.HideWait();
        fHost.SetExpansionEnabled(true);
        throw;
    }
    if (!read) {
        // A file that could not be read leaves the library as it was.
        fLibrary.EndUpdate();
        fHost.HideWait();
        // Only a folder made for this import is deleted; a merge target was in the library before
        // and stays.
        if (madeFolder)
            target->Delete(false);
        if (!silent)
            fHost.ShowBalloon(Text(887), 0, 2000);
        fHost.SetExpansionEnabled(true);
        return nullptr;
    }

    // Phrases that would act when they expand go live only with the user's consent.
    {
        QList<TCustomVdkData*> after;
        CollectPhrases(target, after);
        // The cheap comparison of pointers comes before the texts are scanned. The question is
        // asked only when a newly arrived phrase holds an action, so a merge that adds plain text
        // does not raise it because of older phrases. A silent import is asked as well.
        bool fresh = false;
        for (TCustomVdkData* item : std::as_const(after))
            fresh = fresh || !existing.contains(item);
        if (fresh) {
            const QList<TActionPhrase> all = FindActionPhrases(target);
            bool anyNew = false;
            for (const TActionPhrase& entry : all)
                anyNew = anyNew || !existing.contains(entry.Phrase);
            if (anyNew)
                AskActionConsent(target);
        }
    }

    fHost.HideWait();
    // Asks only when the library counts more than the import and one further item, as there is
    // otherwise little to compare with: with 10 in the target and 11 in the library, 10 < 10 fails
    // and no question appears.
    if (!silent && !doMerge && !removeDuplicates && target->Count() > 0
        && target->TotalCount() < fLibrary.TotalCount() - 1) {
        removeDuplicates = DialogService().MessageBox(fHost.BoxOwner(), Text(875), Text(840),
                                                      vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION)
                           == vdkdlg::IDYES;
    }
    if (doMerge) {
        // Folders are joined first, so that the duplicates pass sees the joined tree. The count is
        // tested again before each step.
        fLibrary.UpdateSortedLists();
        if (target->TotalCount() > 0) {
            fHost.ShowWait(Text(2670));
            MergeSameNamedFolders(target);
        }
        if (target->TotalCount() > 0) {
            fHost.ShowWait(Text(2671));
            fEdits.RemoveDuplicatePhrases(target, true);
        }
    } else if (removeDuplicates) {
        fLibrary.UpdateSortedLists();
        if (target->TotalCount() > 0) {
            fHost.ShowWait(Text(873));
            fEdits.RemoveDuplicatePhrases(target, false);
        }
    }
    fHost.HideWait();
    fLibrary.EndUpdate();

    // A tree of folders without a single phrase counts as empty too.
    const bool empty = target->Count() == 0 || !target->FindAnyPhrase();
    // A merge is judged by growth: with 40 items before, 5 read and all 5 removed as duplicates,
    // 40 <= 40 holds and nothing was imported. After an incomplete load this is false whatever the
    // counts are.
    const bool nothingImported = completed && (doMerge ? target->TotalCount() <= countBefore : empty);
    if (!doMerge && empty) {
        target->Delete(false);
        target = nullptr;
    }
    TCustomVdkFolder* result = nullptr;
    if (!silent && nothingImported) {
        fHost.ShowBalloon(Text(887), 0, 2000);
    } else if (!nothingImported && target) {
        fHost.SelectItem(target);
        if (!doMerge)
            result = target;
    }
    fHost.SetExpansionEnabled(true);
    TellWhatArrived(fileName, result, existing, silent);
    return result;
}

// Reports one finished import from fSkipped and fKept, which a foreign reader fills; for the own
// formats both are empty, because ImportPhraseFile cleared them. A merge passes no folder, so it
// gets no message about the number of phrases.
void TImportDispatcher::TellWhatArrived(const QString& fileName, TCustomVdkFolder* made,
                                        const QSet<TCustomVdkData*>& existing, bool silent)
{
    const QString name = QFileInfo(fileName).fileName();
    // The log takes only the part before the first colon: an entry "Greeting: some text" is logged
    // as "Greeting", and the box below shows it in full.
    for (const QString& entry : std::as_const(fSkipped))
        DebugLog().Add(QStringLiteral("Import of %1: left out %2").arg(name, entry.section(QLatin1Char(':'), 0, 0)),
                       true, TLogger::Data);
    for (const QString& entry : std::as_const(fKept))
        DebugLog().Add(QStringLiteral("Import of %1: kept as written in %2").arg(name, entry.section(QLatin1Char(':'), 0, 0)),
                       true, TLogger::Data);
    if (!silent && made) {
        QList<TCustomVdkData*> phrases;
        CollectPhrases(made, phrases);
        qsizetype arrived = 0;
        // Counted after duplicates were removed, so the number is what stayed and not what the
        // file held.
        for (TCustomVdkData* item : std::as_const(phrases))
            arrived += existing.contains(item) ? 0 : 1;
        const auto* file = made->ParentFile();
        fHost.ShowBalloon(Text(5964)
                              .replace(QStringLiteral("%d"), QString::number(arrived))
                              .replace(QStringLiteral("%1"), made->Description())
                              .replace(QStringLiteral("%2"), file ? file->Description() : QString()),
                          18, 5000);
    }
    // What did not come over as it was is told also to a quiet import (the
    // wizard's): the user would otherwise meet it only when a phrase misbehaves.
    const auto tell = [&](const QStringList& entries, int text) {
        if (entries.isEmpty())
            return;
        QStringList rows;
        constexpr int kShown = 12;
        // The message gives the full count while the rows are limited: 20 entries make 12 rows and
        // a last one for the 8 others.
        for (qsizetype i = 0; i < entries.size() && i < kShown; ++i)
            rows.append(QStringLiteral("\u2022 ") + entries.at(i));
        if (entries.size() > kShown)
            rows.append(Text(kActionMoreText).replace(QStringLiteral("%d"), QString::number(entries.size() - kShown)));
        DialogService().MessageBox(fHost.BoxOwner(),
                                   Text(text).replace(QStringLiteral("%d"), QString::number(entries.size()))
                                       .replace(QStringLiteral("%s"), name)
                                       + QStringLiteral("\n") + rows.join(QLatin1Char('\n')),
                                   Text(837), vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
    };
    tell(fSkipped, 5965);
    tell(fKept, kKeptText);
}

// Joins folders of the same name that share a parent. For each child the last folder of that name
// is looked up; when it is a different one, its contents go into the child, which stands earlier,
// and the later folder is deleted once it has handed over everything. An existing "Work" thus
// takes in an imported "Work" further down.
void TImportDispatcher::MergeSameNamedFolders(TCustomVdkFolder* top)
{
    // A merged folder's own contents are merged after its siblings: nothing later in its
    // parent moves into it, and the work list keeps a deep import off the thread's stack.
    std::vector<TCustomVdkFolder*> pending{top};
    while (!pending.empty()) {
        TCustomVdkFolder* folder = pending.back();
        pending.pop_back();
        // Count is asked anew on each turn because a deletion shortens the list. The deleted
        // folder stands behind i, so no child is passed over.
        for (int i = 0; i < folder->Count(); ++i) {
            TCustomVdkFolder* child = folder->Child(i)->AsFolder();
            // Phrase files do not take in a folder of the same name; they are passed over here.
            if (!child || child->IsPhraseFile())
                continue;
            TCustomVdkData* last = folder->FindFolderBack(child->Description(), nullptr, false, false);
            TCustomVdkFolder* other = last ? last->AsFolder() : nullptr;
            if (other && other != child) {
                // A folder that kept a child it could not hand over stays with it.
                if (fEdits.MergeFolderInto(other, child))
                    other->Delete(false);
                // Only folders that had a namesake are looked into next. One without keeps its
                // contents as they came.
                pending.push_back(child);
            }
        }
    }
}

// Imports into the library's main file. BeginChanges must be matched by EndChanges, also when it
// refuses, and an EVdkException from the import is caught here so that the closing call is still
// reached.
void TImportDispatcher::ImportIntoRootFile(const QString& fileName, const QString& description, bool notify,
                                           bool doMerge, bool removeDuplicates, bool silent)
{
    if (!QFileInfo(fileName).isFile())
        return;
    if (!fLibrary.WriteAllowed()) {
        const QString where = vdk::ShortenText(fLibrary.GetDataPath(QStringLiteral("/")), 60, 8, 6,
                                               QStringLiteral("/\\"));
        DialogService().MessageBox(nullptr, Text(852).replace(QStringLiteral("%s"), where), Text(825),
                                   vdkdlg::MB_OK | vdkdlg::MB_ICONERROR);
        return;
    }
    TCustomVdkData* main = fLibrary.MainFile();
    TCustomVdkFolder* mainFolder = main ? main->AsFolder() : nullptr;
    if (!mainFolder)
        return;
    if (!fLibrary.File().BeginChanges(true)) {
        fLibrary.File().EndChanges();
        fHost.ShowBalloon(Text(7704).replace(QStringLiteral("%s"), QFileInfo(fileName).fileName()), 18, 8000);
        return;
    }
    TCustomVdkFolder* made = nullptr;
    try {
        made = ImportPhraseFile(fileName, mainFolder, nullptr, description, silent, removeDuplicates, doMerge);
    } catch (const EVdkException& e) {
        ErrorBox(e.Message());
    }
    // The file that took the import is modified, whether or not the root says so.
    const auto* mainFile = vdk::FileAt(main);
    if (fLibrary.File().Modified() || (mainFile && mainFile->Modified())) {
        fHost.LibraryTouched();
        // With no main window on screen the changes are accepted right away; otherwise the host
        // has only been told that the library was touched.
        if (!fHost.MainWindowVisible())
            fLibrary.File().AcceptChanges(true, true);
    }
    fLibrary.File().EndChanges();
    // A told import has said how many phrases arrived and where; this would cover that.
    if (made && notify && silent && !fHost.MainWindowVisible())
        fHost.ShowBalloon(Text(847).replace(QStringLiteral("%s"), QFileInfo(fileName).fileName()), 18, 2000);
}

// Collects the instructions a file carries for its own import. False has a single meaning: the
// user left the password question. A file that cannot be opened, is empty or fails as an archive
// still returns true, with the info at its defaults or as far as it was read, and the caller goes
// on with the import.
bool TImportDispatcher::ReadImportFileInfo(const QString& fileName, TImportFileInfo& info)
{
    info = TImportFileInfo();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return true;
    // Peeking leaves the read position at the start, so the XML branch below still gets the first
    // two bytes.
    const QByteArray head = file.peek(2);
    if (head == "PK") {
        try {
            const TOpenedPhraseArchive opened = OpenPhraseArchive(ReadFileShared(fileName));
            if (opened.HasPassword && !opened.Password.EncryptedPassword.isEmpty()) {
                bool warn = false;
                // Repeats until the password matches or the dialog is left. The warning is off for
                // the first question and on for each repeat.
                for (;;) {
                    const TFilePasswordAnswer answer =
                        DialogService().FilePassword(QFileInfo(fileName).fileName(), warn, false);
                    if (answer.ModalResult != vdkdlg::mrOk)
                        return false;
                    if (vdk::FilePasswordMatches(opened.Password.EncryptedPassword, answer.Password))
                        break;
                    warn = true;
                }
            }
            const QStringList& c = opened.Comment;
            // The version is entry 0 and the flags are entries 2 to 5, so a comment with fewer
            // than six entries yields neither flags nor a description.
            if (c.size() >= 6) {
                const auto flag = [](const QString& t) { return vdk::StrToBoolDef(t.trimmed(), false); };
                info.ImportOnly = flag(c.at(2));
                info.Silent = flag(c.at(3));
                info.IgnoreDuplicates = flag(c.at(4));
                info.Merge = flag(c.at(5));
                const QString document = opened.Text ? opened.Text->Text().toString() : DecodeXMLDocument(opened.Document);
                const QString start = document.left(GetMaxHeaderLength());
                const qsizetype a = start.indexOf(QStringLiteral("<description>"));
                const qsizetype b = start.indexOf(QStringLiteral("</description>"));
                // 13 is the length of "<description>". With that tag at 0 and the closing tag at
                // 17, mid(13, 4) gives "Work". A missing tag, or a closing tag that comes first,
                // leaves the description empty.
                if (a >= 0 && b > a) {
                    const int version = vdk::StrToVersion(3, c.at(0));
                    info.Description = DecodeHeaderText(start.mid(a + 13, b - a - 13), version);
                }
            }
        } catch (const EVdkException& e) {
            DebugLog().Add(QStringLiteral("Import instructions not read: ") + e.Message(), true, TLogger::Data);
        }
        return true;
    }
    // An XML import file: its instruction elements, line by line.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // Reads one flag from a line. In "<silent>1</silent>" the value starts at 8 and the closing
    // tag at 9, so "1" is converted. Without a closing tag the rest of the line is taken, and text
    // that is no boolean leaves the flag unchanged.
    const auto element = [](const QString& line, const QString& tag, bool& flag) {
        const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
        const qsizetype a = line.indexOf(open);
        if (a < 0)
            return;
        const qsizetype b = line.indexOf(QStringLiteral("</") + tag + QLatin1Char('>'), a);
        const std::optional<bool> value = vdk::StrToBoolOpt(line.mid(a + open.size(), b < 0 ? -1 : b - a - open.size()).trimmed());
        if (value)
            flag = *value;
    };
    // When an element occurs on several lines, the last readable value holds. Merge and
    // Description are not read from XML and keep their defaults.
    for (const QString& line : lines) {
        element(line, QStringLiteral("onlyimport"), info.ImportOnly);
        element(line, QStringLiteral("silent"), info.Silent);
        element(line, QStringLiteral("ignoreduplicates"), info.IgnoreDuplicates);
    }
    return true;
}

void TImportDispatcher::ImportFromOutside(const QString& fileName)
{
    // A file handed over while another one's questions are open waits its turn:
    // its start has already ended, so nothing else would ever bring it in.
    fOutsideQueue.append(fileName);
    if (fOutsideBusy) {
        fHost.ShowBalloon(Text(7702).replace(QStringLiteral("%s"), QFileInfo(fileName).fileName()), 18, 5000);
        return;
    }
    // Calls that arrive while an import's windows run the event loop append to the queue, and this
    // loop takes their files in order of arrival. The busy flag is reset on leaving, also by an
    // exception.
    TFlag busy(fOutsideBusy, true);
    while (!fOutsideQueue.isEmpty())
        ImportOneFromOutside(fOutsideQueue.takeFirst());
}

void TImportDispatcher::ImportOneFromOutside(const QString& fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    // Tested when the file's turn comes, as it may have been moved or deleted while it waited.
    if (!QFileInfo(fileName).isFile()) {
        fHost.ShowBalloon(Text(7703).replace(QStringLiteral("%s"), name), 18, 8000);
        return;
    }
    // The queue runs its own files one after another, so this is an import started by another
    // route. The file is not queued again; the balloon names it.
    if (fRunning) {
        fHost.ShowBalloon(Text(7704).replace(QStringLiteral("%s"), name), 18, 8000);
        return;
    }
    const QString extension = QLatin1Char('.') + QFileInfo(fileName).suffix().toLower();
    // Other extensions are imported with the default choices: a new folder, with messages, and no
    // merge. A .vkp file is first asked for its instructions.
    if (extension != u".vkp") {
        ImportIntoRootFile(fileName, QString(), true, false, false, false);
        return;
    }
    TImportFileInfo info;
    // Leaving the password question drops this file without a further message; the queue goes on
    // with the next one.
    if (!ReadImportFileInfo(fileName, info))
        return;
    ImportIntoRootFile(fileName, info.Description, !info.Silent, info.Merge, info.IgnoreDuplicates, info.Silent);
}
