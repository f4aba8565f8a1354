// One application restriction entry: a program (or every program) and, when
// wanted, a window title matched exactly or in part.
#pragma once

#include "controls/VdkDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
class THelpButton;

class TAppRestrictDlg : public TVdkDialog {
public:
    explicit TAppRestrictDlg(QWidget* parent = nullptr);
    QLabel* TipLbl;
    QRadioButton* AllTitlesRadio;
    QRadioButton* TitleRadio;
    QLineEdit* TitleEdit;
    QToolButton* RefreshBtn;
    QCheckBox* PartialCheck;
    QCheckBox* NoAppCheck;
    THelpButton* HelpBtn;

    // The program's executable name; empty when every program is meant.
    QString AppExe() const;
    void SetAppExe(const QString& exe) { fAppExe = exe; }
    // Shows the program's name in the tip.
    void SetAppName(const QString& name);
    // Write: the captured window title. Read: the title pattern to append to AppExe.
    QString AppTitle() const;
    void SetAppTitle(const QString& title);
    quint64 Wnd = 0;
    void Arrange() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString fAppExe, fTitle, fTipFormat;
    QWidget* fTitleRow;
    QWidget* fPartialRow;
};
