// The short dialog that names a captured phrase: description, shortcut,
// abbreviations or a regular expression, the trigger options (boundaries,
// confirmation, applications) and the format the content is kept in. It edits
// no item: the caller fills it from the target folder and reads it back after OK.
#pragma once

#include "controls/VdkDialog.h"
#include "core/HotkeyCode.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <functional>

class QAction;
class QMenu;
class QPlainTextEdit;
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
    QLabel* RegExLbl;
    QPlainTextEdit* RegExMemo;
    QLabel* LeadLbl;
    QComboBox* LeftEdit; // prefix mode - 1
    QLabel* TrailLbl;
    QComboBox* RightEdit; // postfix mode
    QComboBox* SimpleCombo;
    QWidget* OptPanel;
    QCheckBox* CaseCheck;
    QCheckBox* RemCharCheck;
    QCheckBox* AutoPasteCheck; // ticked: the phrase waits for confirmation
    QCheckBox* AllowAppsCheck;
    QLabel* AllowAppsLbl;
    QLabel* AllowAppsMoreLbl;
    QLabel* SaveRichCheck;
    QComboBox* SaveCombo;
    QCheckBox* NoInsertDlgCheck; // never shown, never ticked
    QMenu* ATextPopup;
    QAction* AddAtextItem;
    QAction* ShowExtItem;
    QAction* RegEx1;
    QMenu* RegExPopup;
    QAction* Showextendedoptions1;
    QAction* Autotex1;

    // Set by the caller before showing, from the target folder.
    bool AutotextActive = true;
    bool HotkeysActive = true;
    bool DetailsVisible = true;
    // Regular expressions are offered (the program runs hidden, or they are switched on).
    bool RegExAllowed = false;
    // A regular expression instead of abbreviations.
    bool RegExMode = false;
    // The custom prefix and postfix character sets.
    QString LChars, RChars;
    // Named in the hint of the postfix entry "Refine".
    int MinRefineLength = 3;

    // What the dialog asks of the program: the application-list dialog
    // (false: cancelled, the lists untouched), and the switch between the
    // simple and the expert window (false: not switched; Simple is the mode
    // in force afterwards).
    std::function<bool(QString& allowed, QString& declined)> EditApps;
    std::function<bool(bool& simple)> SwitchMode;

    // The boundary modes the lists stand for; 12 (regular expression) in RegExMode.
    void SetPrefixMode(int mode);
    int PrefixMode() const;
    void SetPostfixMode(int mode);
    int PostfixMode() const;
    // Stored with the caller's letter case; the parsed lists in lower case.
    QString AllowedApps() const { return fAllowedApps; }
    QString DeclinedApps() const { return fDeclinedApps; }
    void SetAllowedApps(const QString& value);
    void SetDeclinedApps(const QString& value);
    bool AppsEnabled() const { return !fAllowedApps.isEmpty() || !fDeclinedApps.isEmpty(); }
    // Either list restricts by window titles alone.
    bool HasOnlyTitleAppRestrictions() const;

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

    // The handlers, callable as the user's actions.
    void LeftEditChange(QComboBox* combo);
    void SimpleComboChange();
    void AllowAppsCheckClick();
    void AllowAppsMoreLblClick();
    void ShowExtItemClick();
    void RegEx1Click();
    void AddAtextItemClick();
    void UpdateAppsLabel();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SaveComboChange();
    void UpdateRemCharEnabled();
    void UpdateDelimiterHint(QComboBox* combo);
    void PreparePopups();
    QWidget* fShortRow;
    QWidget* fAbbrevRow;
    QWidget* fRegExRow;
    QWidget* fAppsRow;
    QWidget* fSaveRow;
    QString fAllowedApps, fDeclinedApps;
    int fDlgFocus = 0;
    bool fCanUpdateFocus = false;
    bool fSkipCheck = false;
};
