// Parameter dialogs of the text functions: one plain text dialog shared by
// thirteen commands, and the substring, position, replace and explode dialogs.
#pragma once

#include "macros/dialogs/MacroInsertDialog.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class TStdSpinEdit;

namespace vdkmacro {

class TMacroDlgText : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TMacroDlgText(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QLabel* TextLbl;
    QPlainTextEdit* StrEdit;
};

class TMacroDlgTextCopy : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TMacroDlgTextCopy(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QPlainTextEdit* StrEdit;
    TStdSpinEdit* FromEdit;
    TStdSpinEdit* CountEdit;
};

class TMacroDlgTextPos : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TMacroDlgTextPos(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QPlainTextEdit* StrEdit;
    QPlainTextEdit* SubStrEdit;
};

class TMacroDlgTextReplace : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TMacroDlgTextReplace(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QPlainTextEdit* StrEdit;
    QLineEdit* OldEdit;
    QLineEdit* NewEdit;
};

class TExplodeForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TExplodeForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QPlainTextEdit* TextMemo;
    QLineEdit* DelimEdit;
    QComboBox* ParentCombo;
};

// A spin field with its range and default, as the dialogs use them.
TStdSpinEdit* NewSpin(QWidget* parent, const char* name, int min, int max, int def);

} // namespace vdkmacro
