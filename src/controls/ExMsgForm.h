// The program's message forms: TExMsgForm, a message with any set of the six
// buttons, and TCheckBoxDlg, the same with a check box under the message.
// Both size themselves to the message.
#pragma once

#include "controls/VdkDialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <array>

class QDialogButtonBox;
class QHBoxLayout;
class QVBoxLayout;
class THelpButton;

// What both message forms share: the label, the six buttons and their answers.
class TExMessageFormBase : public QDialog {
    Q_OBJECT
public:
    QLabel* MessageLbl;
    QPushButton* YesBtn;
    QPushButton* NoBtn;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QPushButton* AllBtn;
    THelpButton* HelpBtn;
    // Button 1..6 (Yes, No, OK, Cancel, All, Help); nullptr otherwise.
    QPushButton* Button(TVdkDlgButton button) const;

protected:
    TExMessageFormBase(QWidget* parent, bool allAnswers);
    // Makes the buttons of the set visible with their captions, hides the others; returns them in order Yes..Help.
    QList<QPushButton*> ShowButtons(TVdkDlgButtons buttons);
    // The one button Enter presses; nullptr: none.
    void SetDefaultButton(QPushButton* button);
    // Puts the text in the label, wrapped when it is wider than the forms allow;
    // returns the width the form needs for it, at least minWidth.
    int ShowMessage(const QString& text, int minWidth);
    // Lays the form out at the width (or wider when its buttons need it) and fixes its size.
    void Fit(int width);
    QDialogButtonBox* ButtonBox;
    QVBoxLayout* fBody;
    // What stands between the message and the buttons.
    QVBoxLayout* fBetween;
    QHBoxLayout* fButtonRow;
    // Buttons that close the dialog on Escape, first visible one wins.
    QList<QPushButton*> fEscapeButtons;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    void showEvent(QShowEvent* event) override;

private:
    std::array<QPushButton*, 6> fButtons{};
    QPushButton* fDefaultButton = nullptr;
};

class TExMsgForm : public TExMessageFormBase {
    Q_OBJECT
public:
    explicit TExMsgForm(QWidget* parent = nullptr);
    void SetLabel(const QString& text);
    void SetButtons(TVdkDlgButtons buttons);
};

class TCheckBoxDlg : public TExMessageFormBase {
    Q_OBJECT
public:
    explicit TCheckBoxDlg(QWidget* parent = nullptr);
    QCheckBox* CheckBox;
    void SetLabel(const QString& text);
    void SetButtons(TVdkDlgButtons buttons);
    // Button 1..6 becomes the default button; 0 leaves none.
    void SetDefBtn(TVdkDlgButton button);
};
