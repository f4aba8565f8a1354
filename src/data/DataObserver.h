// What the phrase nodes tell the views that show them (the tree view, popup
// menus, toolbars). The nodes hold no view pointers; views implement this and
// register with the library root.
#pragma once

class TCustomVdkData;

class TDataObserver {
public:
    virtual ~TDataObserver() = default;
    // The node got a row, placed before `before` (nullptr: last under its parent's row).
    virtual void RowInserted(TCustomVdkData* node, TCustomVdkData* before) { (void)node; (void)before; }
    // The node's row is about to go.
    virtual void RowRemoved(TCustomVdkData* node) { (void)node; }
    // The node's row moved before `before` (nullptr: to the end of its parent's rows).
    virtual void RowMoved(TCustomVdkData* node, TCustomVdkData* before) { (void)node; (void)before; }
    // The node's texts or looks changed: its row is drawn again.
    virtual void RowChanged(TCustomVdkData* node) { (void)node; }
    // The node is being freed: drop every pointer to it.
    virtual void NodeFreed(TCustomVdkData* node) { (void)node; }
};
