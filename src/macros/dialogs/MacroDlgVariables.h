// Parameter dialogs of the directives that set a counter variable, create a
// phrase and switch the dictionary, and of the keyboard-layout action.
#pragma once

#include "macros/dialogs/MacroInsertDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class TStdSpinEdit;

namespace vdkmacro {

class TSetVarForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TSetVarForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QComboBox* ATextCombo;
    TStdSpinEdit* ValueEdit;
    TStdSpinEdit* IncEdit;

private:
    // Value and increment are written only when the macro had them or the user
    // set them: a written value resets the counter every time the phrase runs.
    bool fValueGiven = false;
    bool fIncGiven = false;
    bool fReading = false;
};

class TSetPhForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TSetPhForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QLineEdit* DescEdit;
    QPlainTextEdit* ContentMemo;
    QComboBox* ATextCombo;
    QComboBox* ParentCombo;
};

class TMacroDictDlg : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TMacroDictDlg(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QLineEdit* PathEdit;
    QPushButton* BrowsePathBtn;
    QCheckBox* ReadOnlyCheck;
};

class TLayoutForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TLayoutForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QComboBox* LayCombo; // items hold the layout texts
};

// A browse button beside a field: the chosen file replaces the field's text.
// Only a name is chosen; nothing is opened or run.
QPushButton* AddBrowseButton(TMacroInsertDialog* dialog, QLineEdit* field, const char* name, int tag,
                             const QString& title, const QString* filter);

} // namespace vdkmacro
