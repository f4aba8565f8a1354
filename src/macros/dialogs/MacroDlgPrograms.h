// Parameter dialogs of the commands that start programs, open files, folders
// and web addresses, bring a window to the front and insert another phrase.
// Choosing a file or a folder only fills a field: nothing is run from here.
#pragma once

#include "macros/dialogs/MacroInsertDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class TStdSpinEdit;

namespace vdkmacro {

class TRunForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TRunForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QLineEdit* PathEdit;
    QLineEdit* ParamEdit;
    QLineEdit* DirEdit;
    QPushButton* BrowsePathBtn;
    QPushButton* BrowseDirBtn;
};

class TUrlForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TUrlForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QLineEdit* UrlEdit;
    QCheckBox* WaitCheck;
    TStdSpinEdit* TimeoutEdit;
};

// The open command and the commands that insert a file's content.
class TOpenForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TOpenForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QLineEdit* PathEdit;
    QPushButton* BrowsePathBtn;
};

class TFolderDlg : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TFolderDlg(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QLineEdit* PathEdit;
    QPushButton* BrowsePathBtn;
    QCheckBox* SelCheck;
};

class TFocusForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TFocusForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QComboBox* WndEdit;
    QComboBox* StateCombo; // item 0: leave the window's state alone

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool fListed = false;
};

class TInsertForm : public TMacroInsertDialog {
    Q_OBJECT
public:
    explicit TInsertForm(QWidget* parent = nullptr);
    QString GetParameters() override;
    void SetParameters(const QString& value) override;
    QComboBox* AbbrevCombo;
    QCheckBox* HTMLCheck;
    QLabel* MultLbl;
    QWidget* MultiPanel;
    QRadioButton* ManualRd;
    QRadioButton* ItemRd;
    QLabel* ItemLbl;
    TStdSpinEdit* ItemEdit;
    QLabel* ItemLbl2;
    QRadioButton* RandomRd;
    QCheckBox* InheritCheck;
    QLabel* InheritLbl;
    // Enables the multiple-items controls for the autotext now in the combo.
    void UpdateMultiple();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool fReading = false;
};

} // namespace vdkmacro
