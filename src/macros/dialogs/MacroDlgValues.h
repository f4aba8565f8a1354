// Parameter dialogs of the date, environment, random, character, input,
// sleep, clipboard, paste-option, directory and simulated-key commands.
#pragma once

#include "macros/dialogs/MacroInsertDialog.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class TStdSpinEdit;

namespace vdkmacro {

// SetParameters may be called on a newly built dialog: the constructor has by then filled the edit
// line with the first preset, so GetParameters gives a usable result even without it.
class TDateTimeForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TDateTimeForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    // Rows follow the preset table in the source file; no row is selected while the edit holds
    // another format.
    QListWidget* FormatList;
    // Holds the result. The other controls take effect only through the text written here.
    QLineEdit* FormatEdit;
    // Runs from -999 to 999; 0 writes no date shift.
    TStdSpinEdit* DtShEdit;
    QComboBox* DtShCombo;
    // Runs from -999 to 999; 0 writes no time shift.
    TStdSpinEdit* TimeShEdit;
    QComboBox* TimeShCombo;
    QCheckBox* RoundCheck;
    QComboBox* RoundCombo;
    QCheckBox* PosRoundCheck;
    QLabel* PreviewLbl;
    // Writes the edit text from the controls; `fromList`: the list was clicked.
    void Rebuild(bool fromList);

private:
    // Serves typed text and SetParameters, and does nothing while fWriting is set.
    void ReadEdit(const QString& text);
    // The format option alone, without shift or rounding, so that Rebuild appends these once
    // instead of piling them up.
    QString fLastFormat;
    // True while the dialog itself changes the text or the controls; Rebuild and ReadEdit then
    // return at once.
    bool fWriting = false;
};

class TEnvForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TEnvForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    // Takes a name with or without percent signs.
    QComboBox* EnvCombo;
    QLabel* PreviewLbl;
};

class TRndForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TRndForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    TStdSpinEdit* ValueEdit;
};

class TAscForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TAscForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    // The text is one character; the item data holds its code.
    QComboBox* CharCombo;
};

class TInputMForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TInputMForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QLineEdit* DescEdit;
    QPlainTextEdit* DefEdit;
    // Writes the "-single" flag and sets the height of DefEdit.
    QCheckBox* SingleCheck;
};

class TSleepForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TSleepForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    TStdSpinEdit* ValueEdit;
};

class TClipboardForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TClipboardForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QButtonGroup* ActGroup; // 0 copy, 1 paste
};

class TPasteOptsForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TPasteOptsForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QButtonGroup* ActGroup; // 0 automatic, 1 key by key, 2 clipboard
    // From 0 to 500; 0 is the default and gives the option no value.
    TStdSpinEdit* DelayEdit;
};

class TLDAPForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TLDAPForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    // Items show captions and carry attribute names as data; other names can be typed.
    QComboBox* ParamCombo;
    QLabel* PreviewLbl;
};

// Sends either one listed key or typed characters, optionally under a modifier and repeated.
class TSimKeyForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TSimKeyForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QComboBox* ModCombo;  // item 0: no modifier
    QComboBox* KeysCombo; // item 0: no key
    QLineEdit* CharsEdit;
    // Repeats; written only from 2 upwards.
    TStdSpinEdit* CountEdit;

private:
    // Runs on each change of key or characters, and at the end of SetParameters.
    void UpdateEnabled();
};

// A radio group with its design captions; the group's buttons have ids 0.. .
QGroupBox* NewRadioGroup(QWidget* parent, const char* name, int tag, const char* title,
                         const QStringList& captions, QButtonGroup*& buttons, bool vertical = true);

} // namespace vdkmacro
