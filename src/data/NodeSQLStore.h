// The database side of the phrase nodes: the SQL phrase-file layer implements
// it; a node of an SQL file reaches it through its file. Every member reports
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

class TNodeSQLStore {
public:
    virtual ~TNodeSQLStore() = default;

    // The node's row of table data (common and trigger columns) and its kind-specific rows.
    virtual bool LoadMain(TCustomVdkData& node) = 0;
    virtual bool LoadExtra(TCustomVdkData& node) = 0;
    virtual bool SaveMain(TCustomVdkData& node) = 0;
    virtual bool SaveExtra(TCustomVdkData& node) = 0;
    virtual bool DeleteRow(TCustomVdkData& node, QString& message) = 0;

    virtual TRowLockResult LockRow(TCustomVdkData& node, TDateTime& modDate, QString& message) = 0;
    virtual bool UnlockRow(TCustomVdkData& node) = 0;

    // Writes the column pos of every child of the folder, in one transaction.
    virtual bool SavePositions(TCustomVdkData& folder, QString& message)
    {
        (void)folder; (void)message;
        return true;
    }

    // Advances a counter variable's stored value by `increment` in one statement
    // and gives the value after it, so that users of one shared counter never
    // get the same number. False when the store cannot (the caller steps in memory).
    virtual bool IncrementCounter(TCustomVdkData& node, qint32 increment, qint32& newValue)
    {
        (void)node; (void)increment; (void)newValue;
        return false;
    }
};
