// What a node asks of the phrase file that holds it. The phrase file classes
// implement it next to their folder side; nodes find it through ParentFile.
#pragma once

#include <QByteArray>
#include <QString>

class TCustomVdkData;
class INodeRowListener;

class TPhraseFileSide {
public:
    virtual ~TPhraseFileSide() = default;

    virtual int FileVersion() const = 0;
    virtual bool Loading() const = 0;
    virtual bool IsReadOnly() const = 0;
    virtual int VdkFileType() const = 0;
    virtual bool Modified() const = 0;
    virtual void SetModified(bool value) = 0;
    virtual bool IsTE() const = 0;

    // Ids inside the file: the next free one (a file that keeps rows inserts
    // the node's row for it), and the index of ids in use.
    virtual int GetNextID(TCustomVdkData* node) = 0;
    virtual void RegisterID(int id, TCustomVdkData* node) = 0;
    virtual void UnregisterID(int id, TCustomVdkData* node) = 0;

    // An element of the document could not be read: the file keeps a mark so
    // that saving it over asks first instead of dropping what was not read.
    virtual void SetLoadedWithErrors(bool value) = 0;
    virtual bool LoadedWithErrors() const = 0;

    // The file's kind keeps its nodes as rows of a shared database (whether
    // or not its connection is open now): each node reads and writes its own
    // row, and the database keeps the change dates.
    virtual bool KeepsRows() const = 0;
    // The same, answered by the kind alone: no store is made to ask it.
    virtual bool KindKeepsRows() const { return KeepsRows(); }
    // Where the nodes send their notices (read wanted, changed, edit begins
    // and ends): the listener of a kind that keeps rows, while its database
    // is open; nullptr for every other file, whose nodes then notice nothing.
    virtual INodeRowListener* RowListener() const = 0;
    // The store refused a node's notice: the file turns read-only (block reason 11).
    virtual void BlockAfterStoreError() = 0;

    // The document names the format version it was written in.
    virtual void SetFileVersion(int version) { (void)version; }
    // The document needs a newer program: the file becomes read-only.
    virtual void BlockNewerVersion() {}
    // An imported document needs a newer program (version): the reading stops
    // there, and the file tells the user who asked for the import (the node
    // reader shows no windows).
    virtual void RefuseNewerDocument(int version) = 0;
    // Why the file's stored copy cannot be reached now, for its information
    // box; empty when it can.
    virtual QString StateNote() const { return {}; }

    // The file's archive while it is being read or written, for the entries of
    // pictures, documents and HTML images; without one nothing is found or stored.
    virtual bool ArchiveOpen() const { return false; }
    virtual bool ReadArchiveEntry(const QString& name, QByteArray& bytes) { (void)name; (void)bytes; return false; }
    virtual bool WriteArchiveEntry(const QString& name, const QByteArray& bytes) { (void)name; (void)bytes; return false; }
};
