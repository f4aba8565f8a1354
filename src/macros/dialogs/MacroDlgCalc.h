// Parameter dialogs of the calculation, calendar, condition, message-box and
// balloon commands.
#pragma once

#include "macros/dialogs/MacroInsertDialog.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class TStdSpinEdit;

namespace vdkmacro {

class TCalcDlg : public TMacroInsertDialog {
    Q_OBJECT
public:
    // Items of the three format lists.
    enum { rAuto, rSystem, rCustom };
    enum { dAuto, dSystem, dPoint, dComma, dCustom };
    enum { tAuto, tSystem, tPoint, tComma, tNone, tCustom };

    explicit TCalcDlg(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QPlainTextEdit* ve;
    TStdSpinEdit* DigEdit;
    QComboBox* RoundCombo;
    QComboBox* DSCombo;
    QComboBox* TSCombo;
    QLabel* PreviewLbl;

    // A list's chosen item, or -1 when the user typed a value of its own.
    static int ChosenItem(const QComboBox* combo);
    // Chooses an item of a list as the user would, with its consequences.
    void Choose(QComboBox* combo, int item);
    void UpdatePreview();
    // Rewrites the list captions, the "System" items with the system's values.
    void UpdateCaptions();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetTyped(QComboBox* combo, const QString& text);
    void SetFixed(QComboBox* combo, int item);
    void Changed(QComboBox* combo);
    // The option parts behind the digits, each with its leading blank.
    QString FormatParts() const;
    bool fReading = false;
};

class TCalendarForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TCalendarForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QListWidget* FormatList;
    QLineEdit* HeadEdit;
    QRadioButton* CurRadio;
    QRadioButton* ShiftRadio;
    TStdSpinEdit* ShEdit;
    QComboBox* ShCombo; // days, months, years
    QRadioButton* FixedRadio;
    QDateEdit* DefEdit;
    QCheckBox* ManCheck;

private:
    void UnitChanged();
    QString fKeptOptions; // "-d" and "-w" parts, written back as they were read
};

class TCondDlg : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TCondDlg(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QPlainTextEdit* IfEdit;
    QComboBox* SignCombo;
    QPlainTextEdit* ValEdit;
    QPlainTextEdit* ThenEdit;
    QPlainTextEdit* ElseEdit;
};

class TMsgBoxDlg : public TMacroInsertDialog {
    Q_OBJECT
public:
    enum { mYesNoCancel, mOkCancel, mOk };

    explicit TMsgBoxDlg(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QLineEdit* HeadEdit;
    QPlainTextEdit* MsgMemo;
    QComboBox* ModeCombo;
    QRadioButton* BtnRadio[3];
    QLabel* BtnLbl[3];
    QComboBox* BtnCombo[3];
    // Shows the button rows of a mode, as choosing it in the list does.
    void ApplyMode(int mode);

private:
    QWidget* fRows[3];
};

class TMacroDlgBubble : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TMacroDlgBubble(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QLineEdit* TitleEdit;
    QPlainTextEdit* TextMemo;
    QPlainTextEdit* OnClickMemo;
};

} // namespace vdkmacro
