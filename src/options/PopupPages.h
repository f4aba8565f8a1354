// The popup pages of the options dialog: layout and position, colours and
// font, popup hotkeys, quick search.
#pragma once

#include "controls/PopupAppearance.h"
#include "options/SettingsPage.h"

#include <functional>

class QToolButton;
class QPushButton;
class TExHotkeyEdit;
class TQuickSearchTab;

// The three rows of the colour preview, painted with the popups' look as the
// settings hold it now; a click tells the page which slot it hit.
class TPopupPreview : public QWidget {
    Q_OBJECT
public:
    TPopupPreview(IOptionsHost& host, QWidget* parent);
    QFont MenuFont;
    // Shows the rows in the user's font and sizes the preview to it; only a font
    // whose rows would not fit on the screen shows in the fallback font.
    void SetMenuFont(const QFont& font, const QFont& fallback);

signals:
    void SlotClicked(int slot, bool rightButton);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
public:
    // Row 2 is a suggested sentence; columns are the kinds of text, the last the row's key.
    static QString Caption(const TPopupAppearance& look, int row, int column);

private:
    QSize NeededSize(const QFont& font) const;
    TPopupAppearance Look() const;
    static int ColumnWidth(const TPopupAppearance& look, const QFontMetrics& fm, int row, int column);

    IOptionsHost& fHost;
};

class TPopupTab : public TSettingsPage {
    Q_OBJECT
public:
    // The quick-search page follows the number of characters typed after a popup.
    TPopupTab(IOptionsHost& host, TOptionsState& state, TQuickSearchTab& quickSearch);
    void LoadPage() override;
    void SavePage() override;

    QComboBox* PopupModeCombo;
    QCheckBox* SortCheck;
    QComboBox* SortTypeCombo;
    QComboBox* SortColCombo;
    QComboBox* SortDirCombo;
    TStdSpinEdit* RefineEdit;
    TStdSpinEdit* MaxCharsEdit;
    QCheckBox* PopupHintCheck;
    TStdSpinEdit* PopupHintEdit;
    QComboBox* PopupPosCombo;
    QLabel* PosLbl;
    QComboBox* PosCombo;
    QCheckBox* AccCheck;

protected:
    void DefaultPage() override;

private:
    void SortCheckClick();
    void MaxCharsEditChange();
    void PopupPosComboChange();
    void AccCheckClick();

    TQuickSearchTab& fQuickSearch;
    bool fZeroCharsMsgShown = false;
    QVariantList fLoadedSort;
};

class TPopupColorsTab : public TSettingsPage {
    Q_OBJECT
public:
    TPopupColorsTab(IOptionsHost& host, TOptionsState& state);
    void LoadPage() override;
    void Translate() override;

    QRadioButton* VistaBackCheck;
    QRadioButton* CustomStyleCheck;
    TPopupPreview* MenuBox;
    QComboBox* MenuColorCombo;
    QToolButton* ColorSelector;
    QPushButton* FontBtn;

signals:
    // Popup colours, style or font changed: the popups are built again.
    void ColoursChanged();

protected:
    void DefaultPage() override;

private:
    void VistaBackCheckClick();
    void MenuColorComboChange();
    void ChooseColour(quint32 colour);
    void MoreColors();
    void FontBtnClick();
    void ApplySlotColour(int slot, quint32 colour);
    void PreviewClicked(int slot, bool applyToAll);
};

class TPopupHotkeysTab : public TSettingsPage {
    Q_OBJECT
public:
    TPopupHotkeysTab(IOptionsHost& host, TOptionsState& state);

    TExHotkeyEdit* ExecEdit;
    QComboBox* PopModCombo;
    QComboBox* PopRangeCombo;
    TExHotkeyEdit* PartExecEdit;
    TExHotkeyEdit* BigPartExecEdit;

private:
    void PopRangeComboChange();
};

class TQuickSearchTab : public TSettingsPage {
    Q_OBJECT
public:
    TQuickSearchTab(IOptionsHost& host, TOptionsState& state);
    void SavePage() override;
    // Enables the boxes that apply to the search choices made.
    void qsCheckClick();
    // Whether the popup's search looks at more than abbreviations.
    bool SearchesText() const;

    QGroupBox* qsGroup;
    QCheckBox* qsInlineCheck;
    QCheckBox* qsCaseCheck;
    QCheckBox* qsRecurseCheck;
    QCheckBox* qsExtCheck;
    QCheckBox* qsDescCheck;
    QCheckBox* qsInlineExtCheck;
};
