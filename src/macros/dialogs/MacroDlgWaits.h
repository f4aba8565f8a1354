// Parameter dialogs of the wait, the mouse position and button, and the DDE commands.
#pragma once

#include "macros/dialogs/MacroInsertDialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class TStdSpinEdit;
class TVisualHotkeyEdit;

namespace vdkmacro {

class TMacroDlgWaitFor : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TMacroDlgWaitFor(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QGroupBox* TypeGroup;
    QButtonGroup* TypeButtons; // 0 key, 1 characters, 2 window
    TStdSpinEdit* TimeoutEdit;
    QStackedWidget* PageControl;
    TVisualHotkeyEdit* KeyEdit;
    QPlainTextEdit* CharMemo;
    QComboBox* TitleEdit;
    QComboBox* TitleCombo; // exact, contains, begins with, ends with
    void SelectType(int type);

private:
    // An option the dialog has no control for, kept so that editing does not lose it.
    QString fWebPage;
};

class TMousePosForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TMousePosForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    TStdSpinEdit* XEdit;
    TStdSpinEdit* YEdit;
    QCheckBox* RelCheck;
};

// The modifier rows shared by the key and mouse-button dialogs: the text written
// around the inner macro and the number of braces that closes it.
struct TModifierRow {
    const char* Caption;
    const char* Prefix; // written in front of the inner text
    int Braces;
};
extern const TModifierRow ModifierRows[13];
// The text with the modifier of `row` (-1: none) around `inner`.
QString WrapModifier(int row, const QString& inner);
// Takes a modifier prefix and its braces off `text`; the row found, -1 for none.
int UnwrapModifier(QString& text);

class TSimMouseForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TSimMouseForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QComboBox* ModCombo;  // item 0: no modifier
    QComboBox* KeysCombo;
    TStdSpinEdit* CountEdit;
};

class TDDEForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TDDEForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QLineEdit* AppEdit;
    QLineEdit* TopicEdit;
    QLabel* ItemLbl;
    QPlainTextEdit* ItemMemo;
    QString ItemKeyword = QStringLiteral("-item");
};

class TDDESetForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TDDESetForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QLineEdit* AppEdit;
    QLineEdit* TopicEdit;
    QLineEdit* ItemEdit;
    QPlainTextEdit* DataMemo;
};

} // namespace vdkmacro
