// The frames whose items carry trigger options (phrase files, folders,
// counter variables, special files, phrases): one panel of controls for the
// hotkey, the autotexts or regular expression, the boundary characters,
// confirmation, case, application restrictions and timing, with the rules
// that show, enable, load and save them. Each frame adds its own rows.
#pragma once

#include "editors/EditorFrame.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class TCustomVdkFolder;
class TExHotkeyEdit;
class TVdkData;

class TTriggerFrame : public TEditorFrame {
public:
    explicit TTriggerFrame(QWidget* parent = nullptr);
    ~TTriggerFrame() override;

    void LoadData(TCustomVdkData* Data, int LoadType, bool ResetMultipleEdit) override;
    void SaveData() override;
    void UpdateControls() override;
    void ResetMultipleEdit() override;
    void Translate() override;
    void DoHotkey(TExShortcut H) override;
    void SetDetailsVisible(bool value) override;
    void SetSameSimpleOptions(bool value) override;

    // The item shown, when it is of the frame's kind.
    TVdkData* Item() const;

    // The page that holds the panel (the file frame puts it on its settings page).
    QWidget* SettingsPage;
    QLabel* DescLbl;
    QLineEdit* DescEdit;
    QLabel* EndisLbl;
    QPushButton* EnDisBtn;
    QLabel* ShortLbl;
    TExHotkeyEdit* ShortEdit;
    QLabel* AbbrevLabel;
    QLineEdit* AbbrevEdit;
    QLabel* RegExLbl;
    QPlainTextEdit* RegExMemo;
    QLabel* LeadLbl;
    QComboBox* LeftEdit;
    QLabel* TrailLbl;
    QComboBox* RightEdit;
    QComboBox* SimpleCombo;
    QCheckBox* CaseCheck;
    QCheckBox* RemCharCheck;
    QCheckBox* AutoPasteCheck;
    QCheckBox* AllowAppsCheck;
    QLabel* AllowAppsLbl;
    QLabel* AllowAppsMoreLbl;
    QCheckBox* AccessCheck;
    QLabel* AccessLbl;
    QLabel* AccessMoreLbl;
    QCheckBox* TimingCheck;
    QLabel* TimingLbl1;
    QComboBox* TimingCombo;
    QLabel* TimingLbl2;
    QMenu* ATextPopup;
    QAction* AddAtextItem;
    QAction* DefItem;
    QAction* RegEx1;
    QMenu* RegExPopup;
    QAction* Autotex1;
    QMenu* DelimPopup;
    QAction* ConfigDelimItem;
    QAction* EditCustomItem;
    QMenu* OptPopup;
    QAction* ChangeExecKey;

    bool RegExMode = false;
    QString LChars, RChars;
    QComboBox* ContextDelim = nullptr;
    QString HotkeyHint, AutotextHint, AppsHint;

    // The multiple-selection display: the items differ in this box's option, or in this mode.
    void SetBoxGrey(QCheckBox* box);
    void MarkModeLabel(QLabel* label);
    bool LabelMarked(const QLabel* label) const;

    // The handlers, callable as the user's actions.
    void LeftEditChange(QComboBox* combo);
    void SimpleComboChange();
    void AutoPasteCheckClick(QCheckBox* box);
    void TimingCheckClick();
    void TimingComboChange();
    void AllowAppsCheckClick();
    void AllowAppsLblClick();
    void AllowAppsMoreLblClick();
    bool ShowAppListDialog();
    void ATextPopupPopup();
    void AddATextBtnClick();
    void DefItemClick();
    void RegEx1Click();
    // Prepares the boundary menu for a combo; false when it has nothing to offer.
    bool RightEditContextPopup(QComboBox* combo);
    void OptPopupPopup();
    void ConfigDelimItemClick();
    void EditCustomItemClick();
    void ChangeExecKeyClick();
    // The hint shown over a control in its present state (also over disabled controls).
    QString HintAt(const QWidget* control) const;

protected:
    // The frame's item class.
    virtual bool Accepts(const TCustomVdkData* data) const = 0;
    // Whose AutotextActive and HotkeysActive rule the panel: the item or its parent folder.
    virtual TCustomVdkFolder* ActivitySource() const;
    virtual void LoadOwn() {}
    virtual void SaveOwn() {}
    virtual void LayoutOwn() {}
    virtual void ResetOwnBoxes() {}
    virtual void TranslateOwn() {}
    virtual void UpdateOwnLabels() {}
    QVariant SaveEditState() const override;
    void RestoreEditState(const QVariant& state) override;

    // Rows the frames add: below the description, and below the panel.
    QVBoxLayout* TopArea;
    QVBoxLayout* BottomArea;
    QWidget* EnableLine;
    QWidget* AccessRow;
    QWidget* TimingRow;
    QWidget* AppsRow;
    // Per-frame differences of the panel.
    bool fUsesActivityOfParent = false;
    bool fHasEnableLine = false;
    bool fShowAccess = false;
    bool fIdInHiddenLabel = true;
    bool fAddAutotextDisabledNotHidden = false;
    bool fFullRevert = true;
    bool fAppsHint116 = true;
    QString fDescCaption;

    bool AutotextsActive() const;
    bool HotkeysActive() const;
    void AlignOptionLabels();
    void UpdateAllowAppsLabel();
    void UpdateInactiveHints();
    void MarkAutotextLabel();
    void UpdateTimingEnabled();
    void UpdateRemCharEnabled();
    void UpdateDelimiterHint(QComboBox* combo);
    void RestoreBox(QCheckBox* box, bool linkVisible);
    void RestorePrefix();
    void RestorePostfix();
    void RestoreSimpleCombo();
    void ApplyTexts();
    // Focus entering or leaving Watched is reported as Reported's.
    void WatchFocus(QWidget* watched, QWidget* reported);
    void PlainLabel(QLabel* label);
    static void SetBox(QCheckBox* box, bool value);
    static bool IsGrey(const QCheckBox* box);
    bool ExpertRowsShown() const { return fExpertShown; }

private:
    void LoadPanel();
    void SavePanel();
    // True (after telling the user where and why) when the expression in the
    // memo does not compile: the item keeps the expression it had.
    bool RefuseBadRegEx();
    void DescEditChange();
    bool fExpertShown = false;
    bool fRegExRefused = false;
    // Removed before the controls go: their last focus events find no frame.
    QList<QPair<QPointer<QWidget>, QObject*>> fFocusFilters;
};
