/*
 * Connects the phrase tree's drag and drop to the data: it packs dragged items into mime data,
 * judges a drop spot and carries the drop out. Inside one tree the items travel as raw pointers,
 * which DraggedItems accepts back only from the same process and tree; other drags count as
 * foreign content. TargetOf translates the view's row and parent, CanDrop collects the facts for
 * the rule table, and Drop repeats that check before it moves, copies, hands over files or creates
 * a phrase. A dragged single folder can also be offered to other programs as an archive file.
 */
#include "tree/TreeDropHandler.h"

#include "core/AtomicSave.h"
#include "core/Exception.h"
#include "core/ForeignText.h"
#include "core/Logger.h"
#include "core/PathHelpers.h"
#include "data/CustomVdkFolder.h"
#include "data/VdkPhrase.h"
#include "platform/DocumentConverter.h"
#include "storage/CustomVdkFile.h"
#include "storage/VdkMainFile.h"
#include "tree/PhraseEditor.h"
#include "tree/PhraseTreeModel.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QIODevice>
#include <QTreeView>
#include <QUrl>

#include <unistd.h>

namespace vdkdnd {

namespace {

const QString UriList = QStringLiteral("text/uri-list");

// Layout: process id (8 bytes), tree address (8), item count (4), then 8 bytes per item, so two
// items take 36 bytes. DraggedItems must read the same types in the same order.
QByteArray EncodeItems(const QList<TCustomVdkData*>& items, const void* tree)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint64(::getpid()) << quint64(reinterpret_cast<quintptr>(tree)) << qint32(items.size());
    for (TCustomVdkData* item : items)
        out << quint64(reinterpret_cast<quintptr>(item));
    return bytes;
}

} // namespace

TTreeDragData::TTreeDragData(const QList<TCustomVdkData*>& items, const void* tree)
{
    // The payload holds addresses, not copies, so it is of use only while the items live.
    setData(QString::fromLatin1(TreeMimeType), EncodeItems(items, tree));
    if (items.size() == 1)
        fFolder = items.first()->AsFolder();
}

QStringList TTreeDragData::formats() const
{
    QStringList list = QMimeData::formats();
    // Asked anew on each call, because WriteArchiveFile is assigned after construction. Without it
    // a folder drag offers no file.
    if (fFolder && WriteArchiveFile)
        list << UriList;
    return list;
}

bool TTreeDragData::hasFormat(const QString& mimeType) const
{
    return formats().contains(mimeType);
}

QVariant TTreeDragData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (mimeType != UriList || !fFolder || !WriteArchiveFile)
        return QMimeData::retrieveData(mimeType, type);
    // The archive is written at the first request for it, not when the drag starts. The flag is
    // set before the call, so a failed write is not tried again during this drag; the empty path
    // then answers each request with no data.
    if (!fWritten) {
        fWritten = true;
        fFile = WriteArchiveFile(fFolder);
    }
    if (fFile.isEmpty())
        return QVariant();
    const QByteArray line = QUrl::fromLocalFile(fFile).toEncoded() + "\r\n";
    // A request for bytes gets the line with its CRLF ending; other requests get a list holding
    // the one URL.
    if (type.id() == QMetaType::QByteArray)
        return line;
    return QVariant(QList<QVariant>{QUrl::fromLocalFile(fFile)});
}

QList<TCustomVdkData*> DraggedItems(const QMimeData* data, const void* tree)
{
    QList<TCustomVdkData*> items;
    if (!data || !data->hasFormat(QString::fromLatin1(TreeMimeType)))
        return items;
    QByteArray bytes = data->data(QString::fromLatin1(TreeMimeType));
    QDataStream in(&bytes, QIODevice::ReadOnly);
    qint64 pid = 0;
    quint64 source = 0;
    // Checked against the payload size before the loop: each item takes 8 bytes, so 36 bytes allow
    // a count of 4 at most, and a damaged count cannot cause a huge read.
    qint32 count = 0;
    in >> pid >> source >> count;
    // Pointers mean something only inside the process and the tree that wrote them.
    if (in.status() != QDataStream::Ok || pid != qint64(::getpid()) || source != reinterpret_cast<quintptr>(tree)
        || count < 0 || count > bytes.size() / 8)
        return items;
    for (qint32 i = 0; i < count; ++i) {
        quint64 p = 0;
        in >> p;
        items.append(reinterpret_cast<TCustomVdkData*>(quintptr(p)));
    }
    // A payload that ends too early yields no items at all, not the part read so far.
    return in.status() == QDataStream::Ok ? items : QList<TCustomVdkData*>();
}

} // namespace vdkdnd

using namespace vdkdnd;

QMimeData* TTreeDropHandler::MimeData(const QModelIndexList& indexes)
{
    QList<TCustomVdkData*> items;
    for (const QModelIndex& index : indexes)
        if (TCustomVdkData* item = fEditor.Model()->Item(index); item && !items.contains(item))
            items.append(item);
    // The selection's order, which is the order the user sees.
    const QList<TCustomVdkData*> selected = fEditor.SelectedItems();
    // Items missing from the selection get index -1 and come first; the stable sort leaves them in
    // the order of the indexes.
    std::stable_sort(items.begin(), items.end(), [&selected](TCustomVdkData* a, TCustomVdkData* b) {
        return selected.indexOf(a) < selected.indexOf(b);
    });
    auto* data = new TTreeDragData(items, fEditor.PhraseTree);
    // Both callbacks are copied into the closure, so the mime data does not reach back into this
    // handler when the file is requested later.
    if (ArchiveOf && DragFolder)
        data->WriteArchiveFile = [archive = ArchiveOf, folderOf = DragFolder](TCustomVdkFolder* folder) {
            const QString into = folderOf();
            if (into.isEmpty())
                return QString();
            QString name = vdk::MakeValidFileName(folder->Description());
            // An empty name would leave just ".vkp", and a leading dot hides a file on Unix. So
            // ".notes" becomes "_.notes.vkp".
            if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
                name.prepend(QLatin1Char('_'));
            const QString path = QDir(into).filePath(name + QStringLiteral(".vkp"));
            try {
                vdk::SaveFileAtomic(path, archive(folder), 0600);
            } catch (const EVdkException& e) {
                DebugLog().Add(QStringLiteral("The dragged folder was not written: ") + e.Message(), true,
                               TLogger::Data);
                // An empty path is the failure signal that retrieveData turns into no data; the
                // exception must not travel on into the drag.
                return QString();
            }
            return path;
        };
    return data;
}

// Qt gives row -1 for a drop on the parent itself, otherwise the row to insert before. With three
// children, row 1 means above the second child with the first as Previous, and row 3 means below
// the third. An empty parent is treated as a drop on it, and no node at all as Nowhere.
TTreeDropHandler::TTarget TTreeDropHandler::TargetOf(int row, const QModelIndex& parent) const
{
    TPhraseTreeModel* model = fEditor.Model();
    TTarget t;
    if (row < 0) {
        t.Node = model->Item(parent);
        t.Mode = t.Node ? TDropMode::OnNode : TDropMode::Nowhere;
        return t;
    }
    const int count = model->rowCount(parent);
    if (row < count) {
        t.Node = model->Item(model->index(row, 0, parent));
        t.Previous = row > 0 ? model->Item(model->index(row - 1, 0, parent)) : nullptr;
        t.Mode = TDropMode::Above;
    } else if (count > 0) {
        const QModelIndex last = model->index(count - 1, 0, parent);
        t.Node = model->Item(last);
        // Matters for Below alone: under an expanded last row the drop goes inside it, under a
        // collapsed one after it.
        t.Expanded = fEditor.PhraseTree && fEditor.PhraseTree->isExpanded(last);
        t.Mode = TDropMode::Below;
    } else {
        t.Node = model->Item(parent);
        t.Mode = t.Node ? TDropMode::OnNode : TDropMode::Nowhere;
    }
    return t;
}

bool TTreeDropHandler::CanDrop(const QMimeData* data, Qt::DropAction, int row, const QModelIndex& parent)
{
    const QList<TCustomVdkData*> dragged = DraggedItems(data, fEditor.PhraseTree);
    const TTarget t = TargetOf(row, parent);
    TDragFacts f;
    // A drag from another tree or process decodes to an empty list and is judged by the rules for
    // foreign content.
    f.FromOwnTree = !dragged.isEmpty();
    f.Mode = t.Mode;
    f.HiddenMode = fEditor.Host().HiddenMode();
    // The first item speaks for the whole drag here; the loop further down looks at each item to
    // keep a folder out of itself.
    if (TCustomVdkData* d = dragged.value(0)) {
        f.HasDragged = true;
        f.DraggedIsFile = d->IsPhraseFile();
        f.DraggedIsTE = d->IsTE();
    }
    TCustomVdkData* node = t.Node;
    if (!node) {
        // Below everything: the end of the main phrase file.
        node = fEditor.Library().MainFile();
        // Changes only the facts for the check. Drop still passes Nowhere to DropPlace, which then
        // picks the spot after the main file's last child.
        f.Mode = TDropMode::OnNode;
    }
    if (!node)
        return false;
    f.HasTarget = true;
    f.TargetTopLevel = node->IsPhraseFile();
    f.TargetExpanded = t.Expanded;
    f.TargetChangeable = node->CheckCanChange(false, false);
    TCustomVdkFolder* folder = node->ParentData();
    f.TargetFolderChangeable = folder && folder->CheckCanChange(false, false);
    f.TargetIsSpecial = node->DataType() == vdkdt::ExtendedFile;
    f.TargetFolderIsSpecial = folder && folder->DataType() == vdkdt::ExtendedFile;
    f.TargetIsTE = node->IsTE();
    for (TCustomVdkData* d : dragged)
        if (node == d || node->IsChildOf(d))
            f.TargetInsideDragged = true;
    if (!f.FromOwnTree && !data->hasText() && !data->hasHtml() && !data->hasUrls()
        && !data->hasFormat(QStringLiteral("text/rtf")))
        return false;
    return vdkdnd::CanDrop(f);
}

bool TTreeDropHandler::Drop(const QMimeData* data, Qt::DropAction action, int row, const QModelIndex& parent)
{
    if (!CanDrop(data, action, row, parent))
        return false;
    const TTarget t = TargetOf(row, parent);
    auto* mainFile = fEditor.Library().MainFile() ? fEditor.Library().MainFile()->AsFolder() : nullptr;
    const TDropPlace place = DropPlace(&fEditor.Library(), mainFile, t.Node, t.Previous, t.Expanded, t.Mode);
    // CanDrop judged the node and its parent, but the receiving folder can be the node itself, as
    // with a drop below an expanded special file, so it is checked here.
    if (!place.Folder || place.Folder->DataType() == vdkdt::ExtendedFile)
        return false;
    fEditor.Host().SetExpansionEnabled(false);
    // The destructor switches expansion back on for each way out of the function, exceptions
    // included.
    struct TOn {
        TPhraseEditor& editor;
        ~TOn() { editor.Host().SetExpansionEnabled(true); }
    } on{fEditor};
    try {
        const QList<TCustomVdkData*> dragged = DraggedItems(data, fEditor.PhraseTree);
        // The order sets the priority: own items first, then local files, then text. A drop of web
        // links alone leaves files empty and falls through to the text branch.
        if (!dragged.isEmpty()) {
            const bool ctrl = QApplication::keyboardModifiers() & Qt::ControlModifier;
            return MoveOrCopy(dragged, ctrl || action == Qt::CopyAction, place);
        }
        if (data->hasUrls()) {
            QStringList files;
            for (const QUrl& url : data->urls())
                if (url.isLocalFile())
                    files << url.toLocalFile();
            if (!files.isEmpty() && OnDropFiles) {
                OnDropFiles(files, place.Folder, place.Prev);
                return true;
            }
        }
        const QString rtf = QString::fromUtf8(data->data(QStringLiteral("text/rtf")));
        const QByteArray document =
            vdk::OfferedDocument(data->formats(), [data](const QString& format) { return data->data(format); });
        if (data->hasText() || data->hasHtml() || !rtf.isEmpty() || !document.isEmpty())
            return NewPhraseFromText(data->text(), rtf, data->hasHtml() ? data->html() : QString(), document, place)
                   != nullptr;
    } catch (const EVdkException& e) {
        DebugLog().Add(e.Message() + QStringLiteral(" in PhraseTreeDragDrop"), true, TLogger::Data);
    }
    return false;
}

// Each item is inserted directly after Prev, so the list is worked from its end: dropping A and B
// after P gives P, B and then P, A, B. Returns true when at least one item was moved or copied; a
// refused item does not stop the others.
bool TTreeDropHandler::MoveOrCopy(const QList<TCustomVdkData*>& dragged, bool copy, const TDropPlace& place)
{
    const QList<TCustomVdkData*> items = CollectDropItems(dragged);
    if (items.isEmpty())
        return false;
    // Collects the folders the drop may alter and asks for them together, so a refusal comes
    // before the first change. A copy leaves its sources alone, so the target folder is enough.
    QList<TCustomVdkFolder*> changed{place.Folder};
    if (!copy)
        for (TCustomVdkData* x : items)
            changed.append(x->ParentData());
    if (!fEditor.MayRestructure(changed))
        return false;
    fEditor.Library().BeginUpdate();
    struct TEnd {
        TVdkMainFile& library;
        ~TEnd() { library.EndUpdate(); }
    } end{fEditor.Library()};
    bool any = false;
    // Remembered now because a move can clear LastSelected. The queued call at the end runs from
    // the event loop, after the guards here and in Drop have ended the update and restored
    // expansion.
    const bool hadShown = fEditor.LastSelected != nullptr;
    // Last to first, each directly after Prev: the dropped items keep their order.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        TCustomVdkData* x = items.at(i);
        // Passes over items that are already in place, would end up inside themselves, or are
        // phrase files aimed at a folder kept as a row. The Position test spots an item that
        // already follows Prev: with Prev at 4, the item at 5 is left alone.
        if (x == place.Folder || x == place.Prev || (place.Prev && x->ParentData() == place.Folder
                                                      && x->Position == place.Prev->Position + 1)
            || place.Folder->IsChildOf(x) || (place.Folder->KeptAsRow() && x->IsPhraseFile()))
            continue;
        // Must come before the item leaves its row, while the editor still shows it.
        if (x == fEditor.LastSelected)
            fEditor.SaveVisibleFrame(false, true);
        TCustomVdkFolder* from = x->ParentData();
        // Decided for each item: in one drop, an item from a locked folder is copied while its
        // neighbours are moved.
        const bool move = !copy && from && from->CheckCanChange(false, false) && !x->IsTE();
        if (move)
            any |= MoveItem(x, place.Folder, place.Prev);
        else
            any |= fEditor.CopyItem(x, place.Folder, place.Prev) != nullptr;
    }
    // A moved item took the editor's frame with it when it left its row; after
    // the drop the view's own selection decides what shows.
    if (hadShown && !fEditor.LastSelected)
        QMetaObject::invokeMethod(
            &fEditor, [editor = &fEditor] { editor->DoSelectionChanged(editor->PhraseTree); },
            Qt::QueuedConnection);
    return any;
}

TCustomVdkData* TTreeDropHandler::NewPhraseFromText(const QString& plain, const QString& rtf, const QString& html,
                                                    const QByteArray& document, const TDropPlace& place)
{
    if (plain.isEmpty() && rtf.isEmpty() && html.isEmpty() && document.isEmpty())
        return nullptr;
    // The description is the start of the plain text, 128 characters if no limit is supplied.
    // Control characters become spaces one for one, so "Dear" and "Sir" on two lines give "Dear
    // Sir" and the length stays within the limit.
    QString description = plain.left(MaxDescLength ? MaxDescLength() : 128);
    for (QChar& c : description)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    auto* phrase = dynamic_cast<TVdkPhrase*>(place.Folder->InsertNew(
        place.Prev, vdkdt::Phrase, description.trimmed(), fEditor.Library().UserName(), true));
    // Covers both a refused insert and a new item of another class, since the cast gives null for
    // either.
    if (!phrase)
        return nullptr;
    // Text from another program is kept literally: a "{#" in it never runs as a macro.
    phrase->SetDataStream(vdk::EscapeMacroSyntax(plain), rtf, html, nullptr,
                          document.isEmpty() ? nullptr : &document, QString(), QString());
    // Selected last, once the content is set, so the editor is pointed at a finished phrase.
    fEditor.SelectItem(phrase);
    return phrase;
}
