/*
 * Gives every node of the phrase tree its common behaviour: a place among its siblings, an id,
 * dates, access checks, an XML form, and links to tree rows, menus and a database row. An edit
 * passes CheckCanChange, sets its field, refreshes the views and ends in DoModified, which marks
 * both the node and its file. Where the file has a row listener, NoticeEditBegins locks the row,
 * ReadContent loads the contents, NoticeChanged writes what DataModified marks, and NoticeEditEnds
 * unlocks. A failed lock starts a timer that tries again. Events and observers are reached through
 * fRoot, and a node without one has no tree rows.
 */
#include "data/CustomVdkData.h"

#include "core/FloatText.h"
#include "core/Logger.h"
#include "core/PhraseXMLWriter.h"
#include "core/TextHelpers.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "data/DataObserver.h"
#include "data/DataSettings.h"
#include "data/NodeRowListener.h"
#include "data/PhraseFileSide.h"
#include "data/PopupLayout.h"
#include "data/RootServices.h"
#include "data/TextDecode.h"

#include <QIODevice>
#include <QSysInfo>
#include <QTimer>
#include <unordered_map>

namespace {

// Leading and trailing blanks and control characters go.
QString TrimControls(const QString& text)
{
    // The range b to e shrinks from both ends, and inner blanks stay. Two spaces, "Hi" and a line
    // feed give b = 2 and e = 4, so mid(2, 2) returns "Hi". A text of blanks alone ends with b
    // equal to e and comes back empty.
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= 32)
        ++b;
    while (e > b && text.at(e - 1).unicode() <= 32)
        --e;
    return text.mid(b, e - b);
}

} // namespace

// A node of a file type is its own fParentFile, whatever pFile holds. Later tests of fParentFile
// against this tell the file node from the nodes inside it.
TCustomVdkData::TCustomVdkData(TVdkDataType dataType, TCustomVdkData* pMain, TCustomVdkData* pFile,
                               TCustomVdkFolder* pData, const QString& nDesc, const QString&)
    : fParentMainFile(pMain), fParentFile(vdkdt::IsFileType(dataType) ? this : pFile), fParentData(pData),
      fDataType(dataType)
{
    // Stored as given: the trimming, access check and modified mark of SetDescription do not apply
    // to a new node.
    fDescription = nDesc;
    // The root is itself a node; the services are its other side. A node
    // below a file takes them from its parent, which found them in the same
    // root: the cross cast costs hundreds of instructions, for every node. A
    // root that names itself as its own services is taken at its word: the
    // node side of the library's root need not be a public base of it.
    if (pData && pData != pMain && pData->fParentMainFile == pMain)
        fRoot = pData->fRoot;
    else if (pMain && pMain->fRoot)
        fRoot = pMain->fRoot;
    else
        fRoot = dynamic_cast<TVdkRootServices*>(pMain);
    fCreateDate = fModDate = vdk::NowUTC();
    // The index the node gets if it is appended: with three children already there, 3. The
    // constructor does not put it into the folder's list itself.
    Position = pData ? pData->Count() : 0;
}

namespace {

// The lock retry timers of the nodes that wait for a database row: a handful at
// most, so they are kept here rather than a pointer in every node. Main thread only.
std::unordered_map<const TCustomVdkData*, std::unique_ptr<QTimer>>& LockRetryTimers()
{
    // Made on first use, so the map does not depend on the order in which static objects of
    // different source files are set up.
    static std::unordered_map<const TCustomVdkData*, std::unique_ptr<QTimer>> timers;
    return timers;
}

QTimer* LockRetryTimerOf(const TCustomVdkData* node)
{
    auto& timers = LockRetryTimers();
    // With no node waiting, which is the usual case, the hash lookup is spared.
    if (timers.empty())
        return nullptr;
    const auto it = timers.find(node);
    return it == timers.end() ? nullptr : it->second.get();
}

} // namespace

TCustomVdkData::~TCustomVdkData()
{
    // The map is keyed by address and the timer's handler holds this node, so an entry left behind
    // would tick into freed memory or be taken for a later node at the same address.
    if (!LockRetryTimers().empty())
        LockRetryTimers().erase(this);
}

bool TCustomVdkData::LockRetryPending() const
{
    return LockRetryTimerOf(this) != nullptr;
}

// Nodes are to be freed through here: this class's destructor only drops the retry timer, while
// BeforeDestroy takes the node out of the id register and tells the observers, and it needs the
// object still whole.
void TCustomVdkData::Free(TCustomVdkData* node)
{
    if (!node)
        return;
    node->BeforeDestroy();
    delete node;
}

void TCustomVdkData::BeforeDestroy()
{
    // A second call does nothing, so the observers hear of the end only once.
    if (fDestroying)
        return;
    fDestroying = true;
    StopLockRetry();
    // The id must leave the file's register while fID and fParentFile still hold, or the register
    // would keep a pointer to a freed node. The file node itself does not unregister.
    if (fID > 1)
        if (TPhraseFileSide* file = FileSide(); file && fParentFile != this)
            file->UnregisterID(fID, this);
    // Clears the mark in memory and in the parent's LockedChildID. It does not unlock the database
    // row, which is the work of NoticeEditEnds.
    SetDataLocked(false);
    // The tree row goes first, so observers get RowRemoved before NodeFreed.
    DeleteTreeNode();
    if (fRoot && fParentMainFile != this) {
        if (fRoot->Events().OnFreeData)
            fRoot->Events().OnFreeData(this);
        NotifyObservers([this](TDataObserver* o) { o->NodeFreed(this); });
    }
}

template <typename F> void TCustomVdkData::NotifyObservers(F f) const
{
    if (!fRoot)
        return;
    // An observer may unregister itself while being told.
    const QList<TDataObserver*> observers = fRoot->Observers();
    for (TDataObserver* o : observers)
        f(o);
}

TCustomVdkFolder* TCustomVdkData::AsFolder()
{
    return IsFolder() ? static_cast<TCustomVdkFolder*>(this) : nullptr;
}

TPhraseFileSide* TCustomVdkData::FileSide() const
{
    return fParentFile ? fParentFile->AsFileSide() : nullptr;
}

TPhraseFileSide* TCustomVdkData::AsFileSide()
{
    return dynamic_cast<TPhraseFileSide*>(this);
}

int TCustomVdkData::FileVersion() const
{
    const TPhraseFileSide* file = FileSide();
    return file ? file->FileVersion() : CurrentFileVersion;
}

INodeRowListener* TCustomVdkData::RowListener() const
{
    const TPhraseFileSide* file = FileSide();
    return file ? file->RowListener() : nullptr;
}

bool TCustomVdkData::KeptAsRow() const
{
    return RowListener() != nullptr;
}

void TCustomVdkData::Log(const QString& message, int category) const
{
    DebugLog().Add(message, true, category);
}

TCustomVdkData* TCustomVdkData::PrevData() const
{
    return fParentData ? fParentData->Child(Position - 1) : nullptr;
}

TCustomVdkData* TCustomVdkData::NextData() const
{
    // A node that is not at its Position in the parent's list, such as one not yet inserted, gets
    // null rather than the neighbour of another node.
    if (!fParentData || fParentData->Child(Position) != this)
        return nullptr;
    return fParentData->Child(Position + 1);
}

// A negative fID means that no id has been given yet. The first call takes one from the file and
// registers it, so merely asking can change the node; without a file the negative value is
// returned.
int TCustomVdkData::ID()
{
    if (fID >= 0)
        return fID;
    TPhraseFileSide* file = FileSide();
    if (!file)
        return fID;
    // An id handed out on demand (mostly while saving) is bookkeeping, not an
    // edit: the file must keep it, but no node's modification date moves.
    fID = file->GetNextID(this);
    file->RegisterID(fID, this);
    if (!vdkdata::DataFlags().Merging && !file->Loading() && !fParentFile->IsClearing())
        file->SetModified(true);
    // NoticeHeadChanged skips nodes without this mark, so it is needed for the row of the new id
    // to be written.
    DataModified = true;
    return fID;
}

void TCustomVdkData::SetID(int value)
{
    if (value == fID)
        return;
    TPhraseFileSide* file = FileSide();
    // The old id is unregistered before fID is overwritten. SetID(-1) on a node with id 12 frees
    // 12 and registers nothing, and the next ID() asks the file the node then belongs to.
    if (fID >= 0 && file)
        file->UnregisterID(fID, this);
    fID = value;
    if (fID >= 0 && file)
        file->RegisterID(fID, this);
    DoModified();
}

void TCustomVdkData::SetDescription(const QString& value)
{
    if (value == fDescription.Get() || !CheckCanChange(false, false))
        return;
    fDescription = TrimControls(value);
    // If trimming left nothing, the default description takes its place.
    SetDefaultDescription(this);
    UpdateVisuals();
    DoModified();
}

void TCustomVdkData::SetColor(TColor value)
{
    if (value == fColor || !CheckCanChange(false, false))
        return;
    fColor = value;
    UpdateVisuals();
    DoModified();
}

void TCustomVdkData::SetCreateDate(TDateTime value)
{
    if (value == fCreateDate)
        return;
    fCreateDate = value;
    DoModified();
}

void SetDefaultDescription(TCustomVdkData* node)
{
    if (!node || !node->fDescription.isEmpty())
        return;
    node->fDescription = node->DefaultDescription();
    node->UpdateTreeNode();
}

void TCustomVdkData::UpdateVisuals()
{
    UpdateTreeNode();
    UpdateFloat();
}

// Finds the row before which this node's row belongs. Siblings without a row are skipped: if the
// node is at 1 and, of those after it, only the one at 4 has a row, the result is Child(4). Null
// means that no later sibling has one.
TCustomVdkData* TCustomVdkData::FindNextTreeNode() const
{
    if (!fParentData)
        return nullptr;
    for (int i = Position + 1; i < fParentData->Count(); ++i)
        if (TCustomVdkData* n = fParentData->Child(i); n->fHasTreeNode)
            return n;
    return nullptr;
}

void TCustomVdkData::CreateTreeNode()
{
    // The main file node gets no row of its own, nor does a node the user may not read.
    if (!fRoot || fHasTreeNode || fParentMainFile == this || !CheckCanRead())
        return;
    TCustomVdkData* before = FindNextTreeNode();
    // The library root stands for the view's own root row.
    if (!before && fParentData && !fParentData->fHasTreeNode && fParentData != fParentMainFile)
        return;
    // Set before the observers are told, so that a call they make back into the node already finds
    // the row, and a repeated CreateTreeNode stops at its first test.
    fHasTreeNode = true;
    NotifyObservers([&](TDataObserver* o) { o->RowInserted(this, before); });
    UpdateTreeNode();
}

void TCustomVdkData::DeleteTreeNode()
{
    if (!fHasTreeNode || !fRoot || fParentMainFile == this)
        return;
    // The event and the observers run while fHasTreeNode is still true; the mark falls only after
    // they have let go of the row.
    if (fRoot->Events().OnDeleteNode)
        fRoot->Events().OnDeleteNode(this);
    NotifyObservers([this](TDataObserver* o) { o->RowRemoved(this); });
    fHasTreeNode = false;
}

void TCustomVdkData::MoveTreeNode()
{
    if (!fRoot || !fHasTreeNode || !CheckCanRead())
        return;
    // The target is worked out from Position, so the node's new index must be set before this
    // method is called.
    TCustomVdkData* before = FindNextTreeNode();
    NotifyObservers([&](TDataObserver* o) { o->RowMoved(this, before); });
    UpdateTreeNode();
}

void TCustomVdkData::ShowNode(bool visible)
{
    if (!visible) {
        DeleteTreeNode();
        return;
    }
    if (!fHasTreeNode)
        CreateTreeNode();
    UpdateTreeNode();
}

void TCustomVdkData::ReCreateVisuals()
{
    ShowNode(false);
    CreateTreeNode();
}

void TCustomVdkData::RepaintNode()
{
    if (fHasTreeNode && fRoot)
        NotifyObservers([this](TDataObserver* o) { o->RowChanged(this); });
}

void TCustomVdkData::UpdateVisibility()
{
    if (CheckCanRead()) {
        CreateTreeNode();
        RepaintNode();
    } else if (IsPhraseFile() && IsFolder()) {
        // For an unreadable phrase file that is a folder the question goes on to its children; its
        // own row is not removed here.
        AsFolder()->UpdateChildVisibility();
    } else {
        DeleteTreeNode();
    }
}

TExMenuItem* TCustomVdkData::GenMenuItem(bool showAds)
{
    if (!CheckCanRead())
        return nullptr;
    // The handlers capture this node, so the menu item must not call them once the node is freed.
    return NewExMenuItem(
        showAds ? 0 : vdkdata::PopupColumns().DescColumn, fDescription.Get(), false, false, true, vdkcolor::clMenu,
        [this](TExMenuItem* item) { PopupItemClick(item); }, this,
        [this](TExMenuItem* item, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y,
               bool& handled) { PopupItemMouse(item, button, shift, x, y, handled); },
        [this](TExMenuItem* item) { return GetMenuHint(item); });
}

void TCustomVdkData::PopupItemClick(TExMenuItem* item)
{
    if (!item || !fRoot || IsFolder())
        return;
    if (fRoot->Events().OnPopupItemClick)
        fRoot->Events().OnPopupItemClick(item, this);
}

namespace {
void UpdateSubmenuItems(TExMenuItem* item)
{
    for (TExMenuItem* c = item->FirstChildMenu(); c; c = c->NextMenu()) {
        // An item without a node has null Data and is passed over, but its submenu is still
        // walked.
        if (auto* node = static_cast<TCustomVdkData*>(c->Data))
            node->UpdatePopupItem(c, false);
        UpdateSubmenuItems(c);
    }
}
} // namespace

void TCustomVdkData::PopupItemMouse(TExMenuItem* item, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x,
                                    int y, bool& handled)
{
    if (!item)
        return;
    // Shift with the left button switches a folder on or off in the open menu. The item and its
    // whole submenu are refreshed at once, as the change can show on the items below too.
    if (button == Qt::LeftButton && (shift & Qt::ShiftModifier) && IsFolder()) {
        TRootUpdate update(fRoot);
        AsFolder()->SetActive(!AsFolder()->Active());
        UpdatePopupItem(item, false);
        UpdateSubmenuItems(item);
        handled = true;
    } else if (button == Qt::RightButton) {
        handled = true;
        if (fRoot && fRoot->Events().OnPopupItemRightClick)
            fRoot->Events().OnPopupItemRightClick(item, this, shift, x, y);
    }
}

void TCustomVdkData::SetParentLinks(TCustomVdkData* APrev, TCustomVdkData*, TCustomVdkFolder* AParent,
                                    TCustomVdkData* AFile, bool MoveNode, bool SaveSelf, bool SaveFollowing)
{
    // A phrase file is its own file wherever it is moved, so it never counts as changing files.
    const bool changesFile = fParentFile && !IsPhraseFile() && AFile != fParentFile;
    if (SaveSelf) {
        if (changesFile) {
            // The contents may exist only in the old database, so they are read into memory before
            // the row is deleted.
            ReadContent();
            if (ID() >= 0 && KeptAsRow()) {
                QString message;
                // A failed delete is logged and the move goes on, unlike in Delete, which stops
                // there.
                if (!RowListener()->DeleteRow(*this, message))
                    Log(QStringLiteral("Failed to delete data with ID: %1 from database: %2").arg(fID).arg(message),
                        TLogger::Exceptions);
                // The unlock must come before fParentFile changes, since the row listener is found
                // through it.
                if (fDataLocked)
                    NoticeEditEnds();
            }
            // Takes the id out of the old file's register, so that the new file hands out its own.
            SetID(-1);
        }
        // The links still lead to the old place here, so it is the old file that is marked
        // modified.
        DoModified();
    }
    fParentData = AParent;
    fParentFile = IsPhraseFile() ? this : AFile;
    // The node follows APrev, or comes first when APrev is null.
    Position = APrev ? APrev->Position + 1 : 0;
    if (SaveSelf) {
        DataModified = true;
        // A new file has neither row nor contents of this node, so both are written. Within the
        // same file only the main row, which holds the place, needs saving.
        if (changesFile)
            NoticeChanged();
        else
            NoticeHeadChanged();
    }
    // The parent's list must already hold the node at its new index. Put at 2 in a list of five,
    // it has the siblings at 3 and 4 checked; one whose Position is right already is neither
    // marked nor written again.
    if (AParent) {
        // Positions are the list indexes: every following sibling is renumbered.
        for (int i = Position + 1; i < AParent->Count(); ++i) {
            TCustomVdkData* sibling = AParent->Child(i);
            if (sibling->Position == i)
                continue;
            sibling->Position = i;
            if (SaveSelf || SaveFollowing) {
                sibling->DataModified = true;
                if (changesFile)
                    sibling->NoticeChanged();
                else
                    sibling->NoticeHeadChanged();
            }
        }
    }
    if (MoveNode)
        MoveTreeNode();
}

void TCustomVdkData::ReassignFile(TCustomVdkData* AFile)
{
    // Must run before fParentFile changes, as it unregisters the id from the old file.
    // NoticeChanged then gets a new id if the new file keeps rows.
    SetID(-1);
    fParentFile = AFile;
    DataModified = true;
    NoticeChanged();
}

bool TCustomVdkData::Delete(bool OnlyFromMemory)
{
    if (!fParentData)
        return true;
    if (!OnlyFromMemory && KeptAsRow()) {
        QString message;
        if (!IsPhraseFile() && !RowListener()->DeleteRow(*this, message)) {
            // The row stays in the database: so does the node, or it would come back on reload.
            Log(QStringLiteral("Failed to delete data with ID: %1 from database: %2").arg(fID).arg(message),
                TLogger::Exceptions);
            return false;
        }
        // Done while fParentData still leads to the folder whose LockedChildID may name this node.
        SetDataLocked(false);
    }
    // The node may be gone after this call, so none of its members is used below.
    fParentData->DeleteChild(this);
    return true;
}

bool TCustomVdkData::IsChildOf(const TCustomVdkData* data) const
{
    if (!data)
        return false;
    for (const TCustomVdkData* p = fParentData; p; p = p->fParentData)
        if (p == data)
            return true;
    return false;
}

void TCustomVdkData::DoModified()
{
    // While merging, loading or clearing, neither the file nor the node is marked and the
    // modification date stays as it was.
    if (vdkdata::DataFlags().Merging)
        return;
    TPhraseFileSide* file = FileSide();
    if (file) {
        if (file->Loading() || fParentFile->IsClearing())
            return;
        file->SetModified(true);
    }
    // A database's rows take their change dates from the database.
    if (!file || !file->KeepsRows())
        fModDate = vdk::NowUTC();
    DataModified = true;
}

// Settles in turn: loading or importing, the file's read-only state, write permission, and last a
// failed row lock. IgnoreLoad means something different by node: inside a file, loading allows the
// change at once unless it is set; for the file node, only when it is set.
bool TCustomVdkData::CheckCanChange(bool IgnoreLoad, bool IgnoreFailedLock) const
{
    bool result = true;
    const TPhraseFileSide* file = FileSide();
    if (file) {
        const bool loading = file->Loading() || fParentFile->IsClearing();
        if (fParentFile != this && !IsPhraseFile()) {
            if ((loading || vdkdata::DataFlags().Importing) && !IgnoreLoad)
                return true;
        } else if (IgnoreLoad && loading) {
            return true;
        }
        result = !file->IsReadOnly();
    }
    if (fRoot && result) {
        if (IsFolder()) {
            const TVdkPermissions* p = Permissions();
            result = !p || p->CanWrite(fRoot->UserName(), fRoot->WorkDomain(), fRoot->UserGroups(), false) == ruOK;
        } else if (fParentData) {
            // A node that is not a folder has the rights of its folder. The folder's own failed
            // lock is ignored, so that another member having the folder open does not block edits
            // of the phrases in it.
            result = fParentData->CheckCanChange(IgnoreLoad, true);
        }
    }
    if (!IgnoreFailedLock && fFailedToLock)
        return false;
    return result;
}

bool TCustomVdkData::CheckCanRead() const
{
    if (!fRoot)
        return true;
    // A folder answers with its own permissions, any other node with those of its parent. Having
    // none means readable.
    const TVdkPermissions* p = IsFolder() ? Permissions() : (fParentData ? fParentData->Permissions() : nullptr);
    return !p || p->CanRead(fRoot->UserName(), fRoot->WorkDomain(), fRoot->UserGroups(), false) == ruOK;
}

bool TCustomVdkData::CanCopyItself() const
{
    return CheckCanRead() && (!fParentData || fParentData->CheckCanChange(false, false));
}

bool TCustomVdkData::CheckCanSort() const
{
    return fParentData ? fParentData->CheckCanSort() : true;
}

QString TCustomVdkData::GetDataPath(const QString& delimiter) const
{
    QString path;
    // Only the nearest folders are shown once the path is long: the walk stops there, so a
    // deeply nested phrase costs no more than a shallow one.
    for (const TCustomVdkData* p = fParentData; p && p != fParentMainFile && path.size() <= 128;
         p = p->fParentData)
        path = path.isEmpty() ? p->fDescription.Get() : p->fDescription.Get() + delimiter + path;
    // A path of 150 characters becomes "..." and its last 126, so the nearest folders stay
    // visible.
    if (path.size() > 128)
        path = QStringLiteral("...") + path.right(126);
    if (path.isEmpty())
        return QString();
    return Translator().TranslateStr(1013).replace(QStringLiteral("%s"), path);
}

bool TCustomVdkData::IsTE() const
{
    const TPhraseFileSide* file = FileSide();
    return file && file->IsTE();
}

void TCustomVdkData::Assign(TCustomVdkData* data)
{
    if (data) {
        SetDescription(data->fDescription.Get());
        SetCreateDate(data->fCreateDate);
        // Copied last and directly, because the two setters above reach DoModified, which can set
        // the date to now.
        fModDate = data->fModDate;
    }
    NoticeChanged();
}

QString TCustomVdkData::GenXMLNode(bool)
{
    // ID() hands out an id if the node has none, so generating the XML can mark the node and its
    // file as modified.
    QString s = WriteXMLTag(QStringLiteral("id"), QString::number(ID()));
    s += WriteXMLTag(QStringLiteral("createdate"), vdk::FloatToText(fCreateDate));
    s += WriteXMLTag(QStringLiteral("modified"), vdk::FloatToText(fModDate));
    s += WriteXMLTag(QStringLiteral("description"), fDescription.Get(), true, true, true);
    // The default colour is left out, which keeps the XML short.
    if (fColor != vdkcolor::clMenu)
        s += WriteXMLTag(QStringLiteral("color"), QString::number(static_cast<qint32>(fColor)));
    return s;
}

void TCustomVdkData::SaveToStream(QIODevice& stream, bool)
{
    // UTF-16LE: on a little-endian machine the text's own storage, written whole.
    const QString text = GenXMLNode(true);
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        stream.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return;
    }
    // On other machines each character is split by hand, low byte first: U+00E9 becomes E9 00.
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    char* out = bytes.data();
    for (QChar c : text) {
        *out++ = static_cast<char>(c.unicode() & 0xFF);
        *out++ = static_cast<char>(c.unicode() >> 8);
    }
    stream.write(bytes);
}

void TCustomVdkData::OnDataTag(const QString& TagName, const QString& TagText)
{
    bool ok = false;
    if (TagName == u"id") {
        // A file node takes no id from the text, and neither does an imported node, whose old id
        // could clash with one in this file. It gets one later through ID().
        if (IsPhraseFile() || vdkdata::DataFlags().Importing)
            return;
        const int id = TagText.trimmed().toInt(&ok);
        // Set directly rather than through SetID, since reading a file is not an edit. An
        // unreadable number gives -1, so a new id is made on demand.
        fID = ok ? id : -1;
        if (fID >= 0)
            if (TPhraseFileSide* file = FileSide())
                file->RegisterID(fID, this);
    } else if (TagName == u"createdate") {
        fCreateDate = vdk::StrToFloatAnySepDef(TagText.trimmed(), fCreateDate);
    } else if (TagName == u"modified") {
        // An unreadable date falls back to the creation date, so that tag should come first, as
        // GenXMLNode writes it.
        fModDate = vdk::StrToFloatAnySepDef(TagText.trimmed(), fCreateDate);
    } else if (TagName == u"description") {
        // The file's version picks the decoding. Mode 0 goes through SetDescription and so is
        // trimmed and given a default when empty; the other modes store the decoded text
        // untouched.
        const int mode = vdkdata::TextDecodeMode(FileVersion());
        // Current files: Base64 of UTF-8, kept as it comes when ASCII.
        if (mode == 3)
            fDescription.SetUtf8(DecodeXMLValueBytes(TagText));
        else if (mode == 0)
            SetDescription(vdkdata::DecodeNodeText(mode, TagText));
        else
            fDescription = vdkdata::DecodeNodeText(mode, TagText);
    } else if (TagName == u"color") {
        const int color = TagText.trimmed().toInt(&ok);
        fColor = ok ? static_cast<TColor>(color) : vdkcolor::clMenu;
    }
}

namespace {
// A count rather than a flag, so that holds can nest: the end of an inner one does not lift the
// outer one.
int gRowReadsHeld = 0;
} // namespace

vdkdata::TRowReadsHeld::TRowReadsHeld() { ++gRowReadsHeld; }
vdkdata::TRowReadsHeld::~TRowReadsHeld() { --gRowReadsHeld; }

bool TCustomVdkData::ReadContent()
{
    if (!KeptAsRow())
        return true;
    // Loaded contents are used again if the settings keep them, if reads are held, or if the node
    // has unsaved changes that a fresh read would overwrite. Otherwise each call reads the row
    // anew, to pick up other members' edits.
    if (ExtraDataLoaded && (vdkdata::DataSettings().KeepReadContent() || DataModified || gRowReadsHeld > 0))
        return true;
    const bool loaded = RereadContent();
    // A read cut short by the connection's loss keeps what an earlier one brought.
    if (loaded || KeptAsRow())
        ExtraDataLoaded = loaded;
    return loaded;
}

bool vdkdata::ContentReady(TCustomVdkData& node)
{
    // Asked before every insertion: the kind answers, and no store is made for it.
    const TPhraseFileSide* file = node.FileSide();
    if (!file || !file->KindKeepsRows())
        return true;
    // The result is not used, because ReadContent also returns true when there is no listener.
    // ExtraDataLoaded tells whether the contents were really brought.
    node.ReadContent();
    return node.ExtraDataLoaded;
}

void TCustomVdkData::NoticeChanged()
{
    if (!CheckCanChange(false, false)) {
        // A folder another member has open, marked only because what it holds
        // changed, has nothing of its own to write: it is not a failed save.
        if (INodeRowListener* store = RowListener(); store && DataModified && store->RowUnchanged(*this))
            DataModified = false;
        return;
    }
    // A new node gets its row before its columns are written: otherwise the
    // main row (the triggers) had nothing to update, the contents' write
    // would add the row bare, and the node would count as saved.
    if (fID < 0 && KeptAsRow())
        ID();
    // Both saves run even if the first fails, which is why the results are stored before they are
    // combined.
    const bool mainSaved = NoticeHeadChanged();
    const bool extraSaved = NoticeContentChanged();
    // A failed save keeps the mark, so that the change is not taken as stored.
    if (mainSaved && extraSaved)
        DataModified = false;
}

// Without a listener this returns false, as nothing was read. RereadContent returns true there,
// since having no contents to load is not a failure.
bool TCustomVdkData::RereadHead()
{
    INodeRowListener* store = RowListener();
    return store && store->LoadMain(*this);
}

bool TCustomVdkData::RereadContent()
{
    INodeRowListener* store = HasOwnContent() ? RowListener() : nullptr;
    return !store || store->LoadExtra(*this);
}

bool TCustomVdkData::NoticeHeadChanged()
{
    INodeRowListener* store = RowListener();
    // True means that no save failed, not that something was written: a node that is unchanged or
    // has no id is passed over.
    if (!store || !DataModified || fID < 0)
        return true;
    return store->SaveMain(*this);
}

bool TCustomVdkData::NoticeContentChanged()
{
    INodeRowListener* store = HasOwnContent() ? RowListener() : nullptr;
    return !store || store->SaveExtra(*this);
}

// Returns false only on a store error. A row that is busy or removed also gives true, with
// fFailedToLock set, so the result alone does not tell that the lock is held.
bool TCustomVdkData::NoticeEditBegins()
{
    if (fDataLocked)
        return true;
    INodeRowListener* store = RowListener();
    // The failed lock is ignored in this check, or an earlier failure would keep each retry from
    // reaching LockRow.
    if (!store || !CheckCanChange(false, true)) {
        SetFailedToLock(false);
        SetDataLocked(false);
        return true;
    }
    TDateTime modDate = 0;
    QString message;
    switch (store->LockRow(*this, modDate, message)) {
    case TRowLockResult::Removed:
        Log(QStringLiteral("Row lock failed -> Removed"), TLogger::General);
        // Set before SetFailedToLock, so that a handler of OnDataUpdated can already tell a
        // removed row from a busy one.
        fDataRemoved = true;
        SetFailedToLock(true);
        SetDataLocked(false);
        return true;
    case TRowLockResult::Locked:
        // A different date in the database means the row changed since it was read. The main
        // fields are read again now, the contents at the next ReadContent.
        if (modDate != fModDate) {
            ExtraDataLoaded = false;
            RereadHead();
        }
        SetDataLocked(true);
        SetFailedToLock(false);
        return true;
    case TRowLockResult::Busy:
        Log(QStringLiteral("Row lock failed -> Is being edited"), TLogger::General);
        SetFailedToLock(true);
        SetDataLocked(false);
        return true;
    case TRowLockResult::Error:
        break;
    }
    Log(QStringLiteral("Row lock failed -> Error: ") + message, TLogger::General);
    SetFailedToLock(true);
    SetDataLocked(false);
    if (TPhraseFileSide* file = FileSide())
        file->BlockAfterStoreError();
    return false;
}

void TCustomVdkData::NoticeEditEnds()
{
    // Only a lock this node really holds is given back. The marks below are cleared even if the
    // unlock fails.
    if (INodeRowListener* store = RowListener(); store && !fFailedToLock && fDataLocked)
        if (!store->UnlockRow(*this))
            Log(QStringLiteral("Failed to unblock data with ID: %1").arg(fID), TLogger::Exceptions);
    SetFailedToLock(false);
    SetDataLocked(false);
}

QString TCustomVdkData::LockHolder() const
{
    INodeRowListener* store = fFailedToLock ? RowListener() : nullptr;
    return store ? store->RowHolder(*this) : QString();
}

void TCustomVdkData::SetDataLocked(bool value)
{
    fDataLocked = value;
    if (!fParentData)
        return;
    if (value)
        fParentData->LockedChildID = fID;
    else if (fParentData->LockedChildID == fID)
        fParentData->LockedChildID = -1;
}

// The views and the event hear only of a real change, but the timer part runs on each call: a
// retry that fails again sets no new state, yet must start the timer once more.
void TCustomVdkData::SetFailedToLock(bool value)
{
    if (value != fFailedToLock) {
        fFailedToLock = value;
        UpdateTreeNode();
        if (fRoot && fRoot->Events().OnDataUpdated)
            fRoot->Events().OnDataUpdated(this);
    }
    if (fFailedToLock) {
        StartLockRetry();
    } else {
        StopLockRetry();
        fDataRemoved = false;
    }
}

void TCustomVdkData::StartLockRetry()
{
    // A waiting node keeps one timer, which start() sets going again for another two seconds.
    QTimer* timer = LockRetryTimerOf(this);
    if (!timer) {
        auto made = std::make_unique<QTimer>();
        timer = made.get();
        timer->setInterval(2000);
        QObject::connect(timer, &QTimer::timeout, [this] { LockRetryTimerTick(); });
        LockRetryTimers()[this] = std::move(made);
    }
    timer->start();
}

void TCustomVdkData::StopLockRetry()
{
    auto& timers = LockRetryTimers();
    const auto it = timers.empty() ? timers.end() : timers.find(this);
    if (it == timers.end())
        return;
    // The timer may be the one whose tick got here.
    QTimer* timer = it->second.release();
    // The pointer was released before, so erasing the entry destroys no timer; deleteLater leaves
    // that to the event loop.
    timers.erase(it);
    timer->stop();
    // No tick may reach the node between now and the deletion, as the node itself may be freed
    // first.
    timer->disconnect();
    timer->deleteLater();
}

void TCustomVdkData::LockRetryTimerTick()
{
    // Stopped first, so one tick makes one attempt. If the row is still busy, NoticeEditBegins
    // starts the timer again through SetFailedToLock; if the lock succeeds, it drops the timer.
    if (QTimer* timer = LockRetryTimerOf(this))
        timer->stop();
    if (fFailedToLock)
        NoticeEditBegins();
}
