// Parameter dialogs of the form-element commands: the form itself, and the
// label, edit field, check box, radio group and combo box it shows.
#pragma once

#include "macros/dialogs/MacroInsertDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class TStdSpinEdit;

namespace vdkmacro {

class TMacroDlgForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TMacroDlgForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QLineEdit* TextEdit;
    TStdSpinEdit* WidthEdit;
};

class TMacroDlgLabel : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TMacroDlgLabel(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QLineEdit* TextEdit;
    QLineEdit* LinkEdit;
    QLineEdit* HintEdit;
};

class TMacroDlgEdit : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TMacroDlgEdit(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QLineEdit* TextEdit;
    QPlainTextEdit* DefMemo;
    QLineEdit* HintEdit;
    QCheckBox* SingleCheck;
    QCheckBox* ReqCheck;
};

class TMacroDlgCheckbox : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TMacroDlgCheckbox(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QLineEdit* TextEdit;
    QLineEdit* HintEdit;
    QPlainTextEdit* CheckedMemo;
    QPlainTextEdit* UncheckedMemo;
    QCheckBox* DefCheck;
};

// A choice among items: its text, hint, and the items and their values one
// a line side by side.
class TMacroDlgItemList : public TMacroInsertDialog {
    Q_OBJECT
public:
    QLineEdit* TextEdit;
    QLineEdit* HintEdit;
    QPlainTextEdit* ItemsMemo;
    QPlainTextEdit* ValMemo;

protected:
    TMacroDlgItemList(const char* name, int caption, QWidget* parent);
};

// Items and values one a line, as for the combo box; the item selected at the
// start counted from 1 (0: none), where the command counts from 0.
class TMacroDlgRadio : public TMacroDlgItemList {
    Q_OBJECT
public:
    explicit TMacroDlgRadio(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    TStdSpinEdit* DefEdit;
};

class TMacroDlgCombo : public TMacroDlgItemList {
    Q_OBJECT
public:
    explicit TMacroDlgCombo(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QLineEdit* DefEdit;
    QCheckBox* ReqCheck;
};

} // namespace vdkmacro
