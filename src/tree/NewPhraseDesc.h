// The short dialog that names a captured phrase: description, shortcut,
// abbreviations, the main trigger options and the format the content is kept
// in. It edits no item: the caller fills it from the target folder and reads
// it back after OK.
#pragma once

#include "controls/VdkDialog.h"
#include "core/HotkeyCode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

class TExHotkeyEdit;

// Formats a captured content can be kept in; the numbers are stored as the last format used.
namespace vdknpf {
constexpr int Plain = 0, RTF = 1, Picture = 2, HTML = 3, Document = 4, WebLink = 5;
} // namespace vdknpf

class TNewPhraseDesc : public TVdkDialog {
    Q_OBJECT
public:
    explicit TNewPhraseDesc(QWidget* parent = nullptr);

    QLabel* DescLbl;
    QLineEdit* DescEdit;
    QLabel* ShortLbl;
    TExHotkeyEdit* ShortEdit;
    QLabel* AbbrevLabel;
    QLineEdit* AbbrevEdit;
    QWidget* OptPanel;
    QCheckBox* CaseCheck;
    QCheckBox* RemCharCheck;
    QCheckBox* AutoPasteCheck; // ticked: the phrase waits for confirmation
    QLabel* SaveRichCheck;
    QComboBox* SaveCombo;

    // Set by the caller before showing, from the target folder.
    bool AutotextActive = true;
    bool HotkeysActive = true;
    bool DetailsVisible = true;

    // Refills the format list in its fixed order, each only when available;
    // the "Save as" row shows only with more than one entry.
    void FormatsAvailable(bool hasLink, bool hasPlain, bool hasRTF, bool hasHTML, bool hasPicture, bool hasDocument);
    // The entry of that format, else the last entry.
    void SetSelectedFormat(int format);
    int SelectedFormat() const;
    bool SelectionAvailable() const { return SaveCombo->count() > 1; }

    // 0 the description, 1 the abbreviations: the field that gets the focus, and
    // the one the user entered last.
    int DlgFocusControl() const { return fDlgFocus; }
    void SetDlgFocusControl(int value) { fDlgFocus = value; }

    void Arrange() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SaveComboChange();
    QWidget* fShortRow;
    QWidget* fAbbrevRow;
    QWidget* fSaveRow;
    int fDlgFocus = 0;
    bool fCanUpdateFocus = false;
};
