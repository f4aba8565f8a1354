// The editor pane's frames, one per item kind by data type code, and the
// steps the editor window takes with them: show the selected item's frame,
// save the shown frame, reload an item that changed behind it, and pass the
// window's modes on to every frame.
#pragma once

#include "editors/EditorFrame.h"

#include <array>
#include <functional>

class TVdkData;

class TDataFrames {
public:
    static constexpr int SlotCount = 10;
    // Builds the frames of the slots that have one, hidden, inside Panel.
    TDataFrames(QWidget* panel, IFrameEvents* events, IFrameServices* services);
    ~TDataFrames();
    TDataFrames(const TDataFrames&) = delete;
    TDataFrames& operator=(const TDataFrames&) = delete;

    // The frame of a data type code; nullptr for slot 0 and codes out of range.
    TEditorFrame* Frame(int slot) const;
    // The slot on show, 0 when none.
    int LastVisibleData = 0;
    TEditorFrame* ShownFrame() const { return Frame(LastVisibleData); }

    // Shows the item in its frame; the frame of another kind is hidden first.
    void ShowItemFrame(TCustomVdkData* item, int loadType);
    // The item changed in the data model: shown again when its frame holds it,
    // keeping what the user has typed and not saved.
    void ReloadShownItem(TCustomVdkData* item);
    // Writes the shown frame into its item. Nothing while the library is in a
    // bulk update unless forced; ClearItem detaches the item (not from the separator frame).
    void SaveVisibleFrame(bool clearItem, bool force, bool libraryUpdating = false);
    // The item is going away: no frame may keep it.
    void ForgetItem(TCustomVdkData* item);
    void ResetFrameMultipleEdit();
    void DispatchEditorHotkey(TExShortcut hotkey);

    void SetSimpleMode(bool simple);
    void SetCanConfig(bool canConfig);
    void SetDoHidden(bool hidden);
    void SetDoRegEx(bool regEx);
    void SetBackVisible(bool visible);
    void TranslateUI();

private:
    std::array<TEditorFrame*, SlotCount> fFrames{};
};

// What the frames' changes do while no editor window handles them: the shown
// item keeps every change for SaveData, and rights go to the item at once.
class TSingleItemFrameEvents : public IFrameEvents {
public:
    void CtrlEnter(TEditorFrame*, QWidget*, TControlId) override {}
    void CtrlExit(TEditorFrame*, QWidget*, TControlId) override {}
    bool CheckBoxChange(TEditorFrame*, QCheckBox*, TControlId) override { return true; }
    bool ComboBoxChange(TEditorFrame*, QComboBox*, TControlId) override { return true; }
    bool CustomCharsChange(TEditorFrame*, QComboBox*, TControlId, const QString&) override { return true; }
    bool AppsChange(TEditorFrame*, QCheckBox*, const QString&, const QString&) override { return true; }
    bool PermsChanged(TEditorFrame* frame, QCheckBox* box, const vdkperm::TPermLists& lists, bool needForce) override;
    bool TimingChanged(TEditorFrame*, QCheckBox*, int, TTimingType) override { return true; }
    void ExtendedChange(TEditorFrame* frame) override;
    void ClearChanged(TCustomVdkData*) override {}

    // The user asked for the expert options (the window switches simple mode off).
    std::function<void()> OnExpertOptions;
};
