// The phrase editor's side of drag and drop: the data a drag out of the
// tree carries (the items for this tree, a phrase archive file for the
// desktop or a file manager), whether a drop over a node is accepted, and
// what a drop does: move or copy tree items, make a phrase of dropped text,
// hand dropped files on.
#pragma once

#include "tree/TreeDragDrop.h"

#include <QMimeData>
#include <QModelIndex>
#include <QStringList>

#include <functional>

class TPhraseEditor;

namespace vdkdnd {

// A private type: only this process reads it, and only from this tree.
inline constexpr char TreeMimeType[] = "application/x-vondraskellin-tree";

// The data of a drag out of the tree. A folder or phrase file also offers
// itself as a file "<description>.vkp", written when a drop target asks.
class TTreeDragData : public QMimeData {
    Q_OBJECT
public:
    TTreeDragData(const QList<TCustomVdkData*>& items, const void* tree);
    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;
    // The folder's archive is written into a private temporary folder once,
    // when a target asks for the file; the item a failed write names nothing.
    std::function<QString(TCustomVdkFolder* folder)> WriteArchiveFile;
    TCustomVdkFolder* DraggedFolder() const { return fFolder; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    TCustomVdkFolder* fFolder = nullptr;
    mutable QString fFile;
    mutable bool fWritten = false;
};

// The items of a drag from Tree in this process; empty for any other drag.
QList<TCustomVdkData*> DraggedItems(const QMimeData* data, const void* tree);

} // namespace vdkdnd

// Drops on the phrase tree, given as Qt's row and parent.
class TTreeDropHandler {
public:
    explicit TTreeDropHandler(TPhraseEditor& editor) : fEditor(editor) {}

    QMimeData* MimeData(const QModelIndexList& indexes);
    bool CanDrop(const QMimeData* data, Qt::DropAction action, int row, const QModelIndex& parent);
    bool Drop(const QMimeData* data, Qt::DropAction action, int row, const QModelIndex& parent);

    // Dropped local files: the file handling of the import. Unset: refused.
    std::function<void(const QStringList& files, TCustomVdkFolder* folder, TCustomVdkData* prev)> OnDropFiles;
    // A dragged folder as phrase-archive bytes (the export's writer); unset:
    // folders are not offered as files.
    std::function<QByteArray(TCustomVdkFolder* folder)> ArchiveOf;
    // The longest description taken from dropped text; unset: 128.
    std::function<int()> MaxDescLength;
    // The private folder drag-out archives are written to.
    std::function<QString()> DragFolder;

private:
    struct TTarget {
        TCustomVdkData* Node = nullptr;
        TCustomVdkData* Previous = nullptr;
        bool Expanded = false;
        vdkdnd::TDropMode Mode = vdkdnd::TDropMode::Nowhere;
    };
    TTarget TargetOf(int row, const QModelIndex& parent) const;
    bool MoveOrCopy(const QList<TCustomVdkData*>& dragged, bool copy, const vdkdnd::TDropPlace& place);
    // The texts and the word-processor document of a drop as a new phrase.
    TCustomVdkData* NewPhraseFromText(const QString& plain, const QString& rtf, const QString& html,
                                      const QByteArray& document, const vdkdnd::TDropPlace& place);

    TPhraseEditor& fEditor;
};
