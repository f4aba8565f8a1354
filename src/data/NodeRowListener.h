// What hears the nodes' notices for a file whose kind keeps every node stored
// on its own, as a row of a shared database: only that kind's store
// implements it, beside its store interface. A node finds it through its
// file side (RowListener) and never knows the kind. Every member reports
// failure by its result and never raises.
#pragma once

#include "core/DateTime.h"

#include <QString>

class TCustomVdkData;

enum class TRowLockResult {
    Locked,   // the row is ours; ModDate tells whether it changed meanwhile
    Removed,  // no such row any more
    Busy,     // another user holds the lock
    Error,    // anything else; Message says what
};

// Where a folder's floating toolbar sits: the window's corner, its caption
// width and its row count; the defaults are those of a new row.
struct TFloatPlace {
    qint32 X = 0;
    qint32 Y = 0;
    qint32 Width = 96;
    qint32 Height = 20;
    bool operator==(const TFloatPlace&) const = default;
};

namespace vdkdata {

// The node's content is here to be inserted: read now where its database is
// open, else what an earlier read brought. False only for a node of a
// database file whose content was never read and cannot be now.
bool ContentReady(TCustomVdkData& node);

// While one lives, a node whose content was read once is not read again: the
// keyboard is held for an insertion, and no lookup may wait on the server
// meanwhile.
class TRowReadsHeld {
public:
    TRowReadsHeld();
    ~TRowReadsHeld();
    TRowReadsHeld(const TRowReadsHeld&) = delete;
    TRowReadsHeld& operator=(const TRowReadsHeld&) = delete;
};

} // namespace vdkdata

// The node's notices (read wanted, changed, edit begins and ends) arrive as
// the calls below; so do the few questions only such a file can answer (its
// floating toolbars per user, a shared counter, the children's positions).
class INodeRowListener {
public:
    virtual ~INodeRowListener() = default;

    // The node's row of table data (common and trigger columns) and its kind-specific rows.
    virtual bool LoadMain(TCustomVdkData& node) = 0;
    virtual bool LoadExtra(TCustomVdkData& node) = 0;
    virtual bool SaveMain(TCustomVdkData& node) = 0;
    virtual bool SaveExtra(TCustomVdkData& node) = 0;
    virtual bool DeleteRow(TCustomVdkData& node, QString& message) = 0;

    virtual TRowLockResult LockRow(TCustomVdkData& node, TDateTime& modDate, QString& message) = 0;
    virtual bool UnlockRow(TCustomVdkData& node) = 0;
    // Who holds the row the last lock found busy, where the database tells; empty when unknown.
    virtual QString RowHolder(const TCustomVdkData& node) const = 0;
    // The node's own columns are those last read or written: only what it
    // holds changed, so it has nothing of its own to write.
    virtual bool RowUnchanged(const TCustomVdkData& node) const = 0;
    // Why the last write failed, in the database's words.
    virtual QString LastWriteError() const = 0;

    // Writes the column pos of every child of the folder, in one transaction.
    virtual bool SavePositions(TCustomVdkData& folder, QString& message) = 0;

    // Locks every child row of the folder folderId but exceptId's (the one this program
    // holds already) for a moment and gives how many there were; -1 when one
    // is held by another user or the store cannot tell. The folder compares
    // the number with its children to know that nobody else changes them.
    virtual int LockChildren(int folderId, int exceptId) = 0;

    // Advances a counter variable's stored value by `increment` in one statement
    // and gives the value after it, so that users of one shared counter never
    // get the same number. False when the store cannot (the caller steps in memory).
    virtual bool IncrementCounter(TCustomVdkData& node, qint32 increment, qint32& newValue) = 0;

    // The floating toolbar of a folder, kept per user of the database: one row
    // for the folder and the file's current user while the toolbar is open.
    // LoadFloat gives found = false when there is no row; false means the
    // store could not answer.
    virtual bool LoadFloat(TCustomVdkData& folder, bool& found, TFloatPlace& place, QString& message) = 0;
    // Inserts the row or updates the one there, in one transaction unless the
    // folder's row lock already holds one.
    virtual bool StoreFloat(TCustomVdkData& folder, const TFloatPlace& place, QString& message) = 0;
    // Removes the row; no row is no error.
    virtual bool DeleteFloat(TCustomVdkData& folder, QString& message) = 0;
};
