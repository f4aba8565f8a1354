// The contract every item editor frame offers the editor window: load an item
// into the controls, save the controls back, lay out for the item and the
// window's modes, and report each change the user makes through IFrameEvents,
// whose answer (CanReset) says whether the change stands.
#pragma once

#include "core/HotkeyCode.h"
#include "data/DataTypes.h"
#include "editors/PermissionRows.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QToolButton;
class TCustomVdkData;
class TEditorFrame;

namespace vdkframe {

// The controls the editor window tells apart; each carries its name as objectName.
enum class TControlId {
    None,
    DescEdit,
    ShortEdit,
    AbbrevEdit,
    RegExMemo,
    LeftEdit,
    RightEdit,
    SimpleCombo,
    CaseCheck,
    RemCharCheck,
    AutoPasteCheck,
    ValueEdit,
    IncEdit,
    AllowAppsCheck,
    TimingCheck,
    AccessCheck,
};
// By the control's objectName; None for any other control or nullptr.
TControlId ControlIdOf(const QObject* control);

// LoadData's kinds: 0 everything, 1 only the description (after a rename in the tree).
constexpr int ltFull = 0, ltRename = 1;

} // namespace vdkframe

// What a frame tells the editor window. The bool answers are CanReset: true
// keeps the change, false makes the frame restore the control from the item.
class IFrameEvents {
public:
    using TControlId = vdkframe::TControlId;
    virtual ~IFrameEvents() = default;
    virtual void CtrlEnter(TEditorFrame* frame, QWidget* control, TControlId id) = 0;
    virtual void CtrlExit(TEditorFrame* frame, QWidget* control, TControlId id) = 0;
    virtual bool CheckBoxChange(TEditorFrame* frame, QCheckBox* box, TControlId id) = 0;
    virtual bool ComboBoxChange(TEditorFrame* frame, QComboBox* combo, TControlId id) = 0;
    virtual bool CustomCharsChange(TEditorFrame* frame, QComboBox* combo, TControlId id, const QString& newChars) = 0;
    // box nullptr: the application list dialog was closed with OK.
    virtual bool AppsChange(TEditorFrame* frame, QCheckBox* box, const QString& allowed, const QString& declined) = 0;
    virtual bool PermsChanged(TEditorFrame* frame, QCheckBox* box, const vdkperm::TPermLists& lists,
                              bool needForce) = 0;
    virtual bool TimingChanged(TEditorFrame* frame, QCheckBox* box, int interval, TTimingType type) = 0;
    // The fourth confirmation entry: the user asks for the expert options.
    virtual void ExtendedChange(TEditorFrame* frame) = 0;
    // "Clear on exit" of a special file was clicked (already stored).
    virtual void ClearChanged(TCustomVdkData* data) = 0;
};

// What the frames read and change of the program beyond the item.
class IFrameServices {
public:
    virtual ~IFrameServices() = default;
    virtual int MinRefineLength() const = 0;
    // The settings dialog with one of its help balloons (0 characters before,
    // 1 characters after, 2 refine length, 4 the confirmation key).
    virtual void OpenSettings(int bubbleHelp, int switchToTab) = 0;
    // The application list dialog over the two lists; false when cancelled.
    virtual bool EditAppLists(QString& allowed, QString& declined) = 0;
    // The special files' program-wide options.
    virtual bool ClipPlain() const = 0;
    virtual void SetClipPlain(bool value) = 0;
    virtual bool ClipTrim() const = 0;
    virtual void SetClipTrim(bool value) = 0;
    virtual int AcMinLength() const = 0;
    virtual void SetAcMinLength(int value) = 0;
    virtual int AcMinCount() const = 0;
    virtual void SetAcMinCount(int value) = 0;
    virtual int MinLastSentenceLength() const = 0;
    virtual void SetMinLastSentenceLength(int value) = 0;
};

class TEditorFrame : public QWidget {
public:
    explicit TEditorFrame(QWidget* parent = nullptr);

    // The item shown; nullptr before the first load and once the window detached it.
    TCustomVdkData* curData = nullptr;
    IFrameEvents* Events = nullptr;
    IFrameServices* Services = nullptr;

    // Shows an item; an item of another kind is ignored.
    virtual void LoadData(TCustomVdkData* Data, int LoadType, bool ResetMultipleEdit) = 0;
    virtual void SaveData() = 0;
    virtual void UpdateControls() {}
    virtual void ResetMultipleEdit() {}
    virtual void Translate() {}
    virtual void DoHotkey(TExShortcut H) { (void)H; }
    // The item changed behind the frame: shows its values again, except in the
    // controls the user changed since the last load or save.
    void ReloadData();
    // The user changed a control since the item was loaded or saved.
    bool HasUserEdits() const { return !fEdited.isEmpty(); }

    bool CanConfig() const { return fCanConfig; }
    virtual void SetCanConfig(bool value) { fCanConfig = value; }
    bool DoHidden() const { return fHidden; }
    void SetDoHidden(bool value) { fHidden = value; }
    bool DoRegEx() const { return fDoRegEx; }
    void SetDoRegEx(bool value) { fDoRegEx = value; }
    bool DetailsVisible() const { return fDetailsVisible; }
    virtual void SetDetailsVisible(bool value) { fDetailsVisible = value; }
    bool SameSimpleOptions() const { return fSameSimpleOpts; }
    virtual void SetSameSimpleOptions(bool value) { fSameSimpleOpts = value; }
    void SetIsDebug(bool) {}
    bool DoEnabled = true;
    bool SkipCheck = false;
    int PixelsPerInch = 96;
    // Shown by the window while the browse history can go back.
    QToolButton* BackBtn = nullptr;

protected:
    // Watches a control for changes the user makes (not those of loading).
    void TrackEdits(QWidget* control);
    void MarkEdited(QWidget* control);
    void ClearEdits() { fEdited.clear(); }
    // Extra state that goes with the edited controls (working sets).
    virtual QVariant SaveEditState() const { return {}; }
    virtual void RestoreEditState(const QVariant& state) { (void)state; }

    bool fCanConfig = true;
    bool fHidden = false;
    bool fDoRegEx = false;
    bool fDetailsVisible = false;
    bool fSameSimpleOpts = true;

private:
    QList<QPointer<QWidget>> fEdited;
};

// Sets SkipCheck for a scope and restores the value it had.
class TSkipCheck {
public:
    explicit TSkipCheck(TEditorFrame* frame) : fFrame(frame), fOld(frame->SkipCheck) { frame->SkipCheck = true; }
    ~TSkipCheck() { fFrame->SkipCheck = fOld; }
    TSkipCheck(const TSkipCheck&) = delete;
    TSkipCheck& operator=(const TSkipCheck&) = delete;

private:
    TEditorFrame* fFrame;
    bool fOld;
};
