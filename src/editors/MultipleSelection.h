// The editor window's answer to the frames' change events while several items
// (or a folder) are selected: the shown frame marks the trigger options in
// which the other selected items differ, and an option the user changes goes
// to every selected item and, when the user says so, into the selected
// folders' contents. Items that may not be changed are skipped and counted.
#pragma once

#include "editors/EditorFrame.h"

#include <QList>
#include <functional>

class TVdkData;

// What the multiple-selection editing needs of the editor window.
class IMultipleSelectionHost {
public:
    virtual ~IMultipleSelectionHost() = default;
    // The visible view's selected items in selection order.
    virtual QList<TCustomVdkData*> SelectedItems() const = 0;
    // The item whose frame is shown.
    virtual TCustomVdkData* LastSelected() const = 0;
    virtual QWidget* Window() = 0;
    // Around a change that goes to many items: expansion off and the library
    // in one bulk update, so the editing period keeps it as one change.
    virtual void BeginApply() = 0;
    virtual void EndApply() = 0;
};

class TMultipleSelection {
public:
    using TControlId = vdkframe::TControlId;
    explicit TMultipleSelection(IMultipleSelectionHost& host) : fHost(host) {}

    // Marks in the shown frame the options the other selected items differ in.
    void MarkMultipleSelection(TEditorFrame* frame);

    // The frame contract's change events; the answer is CanReset.
    bool CheckBoxChange(TEditorFrame* frame, QCheckBox* box, TControlId id);
    bool ComboBoxChange(TEditorFrame* frame, QComboBox* combo, TControlId id);
    bool CustomCharsChange(TEditorFrame* frame, QComboBox* combo, TControlId id, const QString& newChars);
    bool AppsChange(TEditorFrame* frame, QCheckBox* box, const QString& allowed, const QString& declined);
    bool PermsChanged(TEditorFrame* frame, QCheckBox* box, const vdkperm::TPermLists& lists, bool needForce);
    bool TimingChanged(TEditorFrame* frame, QCheckBox* box, int interval, TTimingType type);

    bool MultipleFolderSelected = false;
    bool MultipleLevels = false;
    bool MultipleRecursive = false;
    // What the last change reached: items changed, and items skipped because
    // they may not be changed (read-only files, missing rights).
    int Changed = 0;
    int Skipped = 0;
    // The last change reached at least one item and none of them had an autotext.
    bool NoAutotextSeen = false;
    // The user asked to generate autotexts for the selection (postfix Refine).
    std::function<void(bool folderFlag, bool recursive)> OnGenerateAutotexts;

    // The handlers act: several items selected, or the shown item a folder
    // (with children, where asked). Otherwise the frame keeps the change for its item.
    bool Acts(bool folderNeedsChildren) const;

private:
    bool Confirm();
    // Whether the change goes into the selected folders too; false: refused.
    bool AskFolderFlag(bool& folderFlag, bool comboForm);
    void ScanFolders();
    void Apply(bool folderFlag, const std::function<void(TVdkData*)>& set);
    void ApplyTo(TCustomVdkData* item, const std::function<void(TVdkData*)>& set);
    void ApplyToChildren(TCustomVdkData* folder, const std::function<void(TVdkData*)>& set);
    void Report();

    IMultipleSelectionHost& fHost;
};

// The application list with the entries of removed taken out (entries compare
// without case); lists join entries with "|".
QString SubtractAppLists(const QString& list, const QString& removed);
