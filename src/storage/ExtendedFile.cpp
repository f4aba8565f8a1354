/*
 * Handles four phrase files with fixed names in the documents data folder, each with its own item
 * limit and a choice whether its items are kept on disk. SetExType picks a row of one table, and
 * that row supplies the file's description, limit, clearing flag and local location, so it has to
 * run before Load and Save can rely on them. The root folder reads the limit back from the file it
 * belongs to and drops items from the end of the list before a new one goes in. Saving writes
 * either the whole file or, when items are to be cleared, only its settings.
 */
#include "storage/ExtendedFile.h"

#include "core/Logger.h"
#include "core/PhraseXMLWriter.h"
#include "core/ProgramFolders.h"
#include "core/Translator.h"
#include "data/TriggerRules.h"
#include "storage/FileServices.h"
#include "storage/LocalPhraseStore.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>

namespace vdkext {

namespace {
// The row index is the type number, used by Kind to look up and returned by KindOfElement, so
// reordering rows changes which file a type means.
constexpr TExtendedKind Kinds[] = {
    {330, "clipboard.vkp", "clipboard", true, 20},
    {332, "lastused.vkp", "lastused", true, 20},
    {333, "autocorrect.vkp", "autolearn", false, 9999},
    {334, "lasttext.vkp", "lastsentence", true, 20},
};
} // namespace

// Null for a type outside 0 to 3, None included, so callers test the result before reading a row.
const TExtendedKind* Kind(TExtendedType type)
{
    return type >= 0 && type < 4 ? &Kinds[type] : nullptr;
}

// The reverse of the tag GenListElement writes: "lastused" gives 1. The comparison is
// case-sensitive, and an unknown name gives None.
TExtendedType KindOfElement(const QString& name)
{
    for (int i = 0; i < 4; ++i)
        if (name == QLatin1String(Kinds[i].Element))
            return i;
    return None;
}

QString SpecialFileLocation(TExtendedType type)
{
    const TExtendedKind* kind = Kind(type);
    const QString folder = vdk::ProgramFolders().DocumentsDataFolder;
    if (!kind || folder.isEmpty())
        return {};
    return QDir(folder).filePath(QLatin1String(kind->FileName));
}

} // namespace vdkext

TExtendedRoot::TExtendedRoot(TExtendedFile& file, TCustomVdkData* pMain, TCustomVdkFolder* pData,
                             const QString& nDesc, const QString& nOwner)
    : TPhraseFileRoot(file, vdkdt::ExtendedFile, pMain, pData, nDesc, nOwner)
{
}

// The cast holds because the constructor accepts nothing but a TExtendedFile as the owning file.
TExtendedFile& TExtendedRoot::Special() const
{
    return static_cast<TExtendedFile&>(File());
}

TExtendedFile::TExtendedFile(TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
                             const QString& nDesc, const QString& nOwner)
    : TCustomVdkFile(new TExtendedRoot(*this, pMain, pData, nDesc, nOwner), pFile)
{
    RootFolder()->SetShowInsertMenu(false);
    RootFolder()->SetCanExport(true);
    // Comes last, so that setting up the root folder does not leave a new file marked as changed.
    fModified = false;
}

// Writes the fields directly: SetClearOnExit and SetMaxItemsCount would mark the folder as
// modified. A local location that is already set is kept, and a type without a row changes nothing
// but fExType.
void TExtendedFile::SetExType(TExtendedType type)
{
    fExType = type;
    if (const TExtendedKind* kind = vdkext::Kind(type)) {
        fClearOnExit = kind->ClearOnExit;
        fMaxItems = kind->MaxItems;
        RootFolder()->StoreDescription(Translator().TranslateStr(kind->DescriptionText));
        if (KindLocation(vdkft::Local).isEmpty())
            KeepKindLocation(vdkft::Local, vdkext::SpecialFileLocation(type));
    }
}

QString TExtendedRoot::DefaultDescription() const
{
    const TExtendedKind* kind = vdkext::Kind(Special().fExType);
    return kind ? Translator().TranslateStr(kind->DescriptionText) : TPhraseFileRoot::DefaultDescription();
}

void TExtendedFile::SetClearOnExit(bool value)
{
    if (value == fClearOnExit)
        return;
    fClearOnExit = value;
    RootFolder()->DoModified();
}

// A lower limit takes effect at once: going from 20 to 5 with 20 items deletes the last fifteen,
// and 0 empties the list. Negative values are ignored.
void TExtendedFile::SetMaxItemsCount(int value)
{
    if (value == fMaxItems || value < 0)
        return;
    fMaxItems = value;
    static_cast<TExtendedRoot*>(RootFolder())->TrimTo(fMaxItems);
    RootFolder()->DoModified();
}

void TExtendedRoot::TrimTo(int max)
{
    while (LastChild() && max < Count())
        LastChild()->Delete(true);
}

bool TExtendedRoot::CheckCanChange(bool, bool) const
{
    return true;
}

// Frees one place by deleting from the end, passing over the item the new one is to be placed next
// to. With a limit of 20 and 20 items the last goes; if that is the one to keep, the one before it
// goes instead. Walking backwards keeps the remaining indexes valid after a deletion, and a
// refused deletion ends the attempt.
void TExtendedRoot::MakeRoom(TCustomVdkData* keep)
{
    const int cap = Special().fMaxItems;
    for (int i = Count() - 1; i >= 0 && Count() + 1 > cap; --i) {
        TCustomVdkData* child = Child(i);
        if (child != keep && !child->Delete(true))
            break;
    }
}

TCustomVdkData* TExtendedRoot::Add(TVdkDataType dType, const QString& nDesc, const QString& nOwner, bool IsNew)
{
    // A reference, because a limit of zero or less is raised to 1 in the file itself, not just for
    // this call.
    int& cap = Special().fMaxItems;
    // Items read from the file all stay; the cap applies to the next new one.
    if (!Special().Loading()) {
        if (cap > 0) {
            while (Count() > 0 && Count() + 1 > cap)
                if (!LastChild()->Delete(true))
                    break;
        } else {
            cap = 1;
        }
    }
    return TPhraseFileRoot::Add(dType, nDesc, nOwner, IsNew);
}

TCustomVdkData* TExtendedRoot::InsertNew(TCustomVdkData* Prev, TVdkDataType dType, const QString& nDesc,
                                         const QString& nOwner, bool CheckAccess)
{
    const int cap = Special().fMaxItems;
    // With a limit of 1 and a neighbour given, nothing is removed, since the single item would be
    // that neighbour.
    if (Count() + 1 > cap && (cap > 1 || !Prev))
        MakeRoom(Prev);
    return TPhraseFileRoot::InsertNew(Prev, dType, nDesc, nOwner, CheckAccess);
}

bool TExtendedRoot::InsertAfter(TCustomVdkData* Prev, TCustomVdkData* Data, bool IsNew)
{
    const int cap = Special().fMaxItems;
    if (Count() + 1 > cap && (cap > 1 || !Prev))
        MakeRoom(Prev);
    return TPhraseFileRoot::InsertAfter(Prev, Data, IsNew);
}

bool TExtendedRoot::InsertBefore(TCustomVdkData* Next, TCustomVdkData* Data, bool IsNew)
{
    const int cap = Special().fMaxItems;
    if (Count() + 1 > cap && (cap > 1 || !Next))
        MakeRoom(Next);
    return TPhraseFileRoot::InsertBefore(Next, Data, IsNew);
}

void TExtendedFile::Load()
{
    const QString path = LocalLocation();
    // Asked before the base class loads, because the defaults below are meant for a file that was
    // not there at the start. An empty path counts as not there.
    const bool existed = !path.isEmpty() && QFileInfo(path).isFile();
    KeepKindLocation(vdkft::Network, QString());
    TakeKind(vdkft::Local);
    TCustomVdkFile::Load();
    if (!existed) {
        RootFolder()->SetHotkey(vdkstorage::FileServices().SpecialFileHotkey(fExType));
        if (fExType == vdkext::AutoCorrect) {
            RootFolder()->SetAutoPaste(false);
            RootFolder()->SetCaseSensitive(true);
        }
        // The defaults just set do not count as a change, so SaveWithoutItems writes no file for
        // them alone.
        fModified = false;
    }
}

bool TExtendedFile::Save()
{
    // Nothing can be written now, so this succeeds only when there are no changes to lose.
    if (vdkstorage::FileServices().AppDriveRemoved())
        return !fModified;
    if (!fClearOnExit)
        return TCustomVdkFile::Save();
    return SaveWithoutItems();
}

// Writes an archive holding the header, the file node and the footer, with no phrase items between
// them. True also means there was nothing to write: no path, no file name in it, or no change.
bool TExtendedFile::SaveWithoutItems()
{
    const QString path = LocalLocation();
    if (path.isEmpty() || QFileInfo(path).fileName().isEmpty() || !fModified)
        return true;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Its items are not kept anyway: a read-only location loses only settings.
    if (IsReadOnly() || (QFileInfo::exists(path) && !IsLocalFileWritable(path)))
        return true;
    fSaving = true;
    Report(&TFileEvents::OnStartSave);
    bool result = false;
    try {
        TArchive zip;
        const TZipCommentInfo info =
            MakeZipCommentInfo(RootFolder()->ImportOnly(), RootFolder()->Silent(), RootFolder()->Optimize(),
                               RootFolder()->DoMerge(), 0, 0);
        BeginPhraseArchive(zip, GetZipComment(info), {Password().Stored(), Password().OnStart(), Password().OnOpen()});
        FinishPhraseArchive(zip, GenHeaderXML() + GenFileNode() + GenFooterXML());
        WritePhraseArchive(path, zip);
        result = true;
    } catch (const std::exception& e) {
        // A failure is logged and returned as false rather than thrown, so fSaving is still reset
        // and OnEndSave still follows OnStartSave.
        LogMessage(QStringLiteral("SaveToFile: ") + QString::fromUtf8(e.what()), 39);
    }
    fSaving = false;
    Report(&TFileEvents::OnEndSave);
    return result;
}

QString TExtendedFile::GenFileNode()
{
    QString s = TCustomVdkFile::GenFileNode();
    s += WriteXMLTag(QStringLiteral("clearonexit"), fClearOnExit ? QStringLiteral("True") : QStringLiteral("False"));
    // A limit of 20 is left out of the file, while the 9999 that autocorrect.vkp starts with is
    // written.
    if (fMaxItems != 20)
        s += WriteXMLTag(QStringLiteral("maxcount"), QString::number(fMaxItems));
    return s;
}

// Wraps the base class's element in a tag named after the kind, which KindOfElement turns back
// into the type. A file without a kind yields no text at all.
QString TExtendedFile::GenListElement(bool IncludePermissions)
{
    const TExtendedKind* kind = vdkext::Kind(fExType);
    if (!kind)
        return {};
    const QString element = QLatin1String(kind->Element);
    return WriteXMLTag(element, QString(), true, false) + TCustomVdkFile::GenListElement(IncludePermissions)
         + WriteXMLTag(element, QString(), false, true);
}

// True means the element has been dealt with, even if its text was dropped; the rest goes to the
// base class.
bool TExtendedFile::ReadFileElement(const QString& TagName, const QString& TagText)
{
    if (TagName == u"description") {
        // The stored text is ignored in favour of the translated one, so the description follows
        // the program's language.
        if (const TExtendedKind* kind = vdkext::Kind(fExType))
            RootFolder()->StoreDescription(Translator().TranslateStr(kind->DescriptionText));
        return true;
    }
    if (TagName == u"clearonexit") {
        fClearOnExit = vdkdata::StrToBoolDef(TagText, true);
        return true;
    }
    if (TagName == u"maxcount") {
        bool ok = false;
        const int value = TagText.trimmed().toInt(&ok);
        // Set directly, without the trimming SetMaxItemsCount does. Text that is not a number
        // gives 20.
        fMaxItems = ok ? value : 20;
        return true;
    }
    // A special file lives in the documents program folder, whatever a list says.
    if (TagName == u"location" && fExType != vdkext::None)
        return true;
    // Swallowed so that the base class never sees them; Load likewise empties the network location
    // and uses the local one.
    if (TagName == u"server" || TagName == u"network" || TagName == u"type" || TagName == u"autofind"
        || TagName == u"autoserver" || TagName == u"localchange")
        return true;
    return TCustomVdkFile::ReadFileElement(TagName, TagText);
}
