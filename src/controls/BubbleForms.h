// The balloon windows: a help tip with an optional do-not-show-again box, a
// wizard step with Back and Next, a message that stays until closed, and the
// tray notice. Borderless, on top, and they never take the input focus; their
// texts are plain text, never markup or links.
#pragma once

#include "controls/FormShape.h"

#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

class TBalloonForm : public QWidget {
public:
    explicit TBalloonForm(const char* objectName);
    QLabel* MsgLbl;
    TFormshape* Shape;
    // Lays the controls out for the shape's pointer position and rebuilds the mask.
    virtual void UpdateUI() = 0;
    // Hides on a click and on Escape, and when the application loses the user's attention.
    bool HideOnClickAndEsc = true;

protected:
    int S(int px) const;
    // Top of the label and of the close button, and the height the pointer adds.
    int LabelTop() const;
    int CloseTop() const;
    int AddedHeight() const;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    QToolButton* NewCloseButton();
};

class TBubbleHelpDlg : public TBalloonForm {
public:
    TBubbleHelpDlg();
    QCheckBox* CheckBox;
    void UpdateUI() override;
};

class TBubbleWizForm : public TBalloonForm {
public:
    TBubbleWizForm();
    QToolButton* CloseBtn;
    QCheckBox* CheckBox;
    QPushButton* BackBtn;
    QPushButton* NextBtn;
    QWidget* WizardCtrl = nullptr;
    int Step() const { return fStep; }
    void SetStep(int value);
    int MaxStep() const { return fMaxStep; }
    void SetMaxStep(int value);
    std::function<void(TBubbleWizForm* sender, int step)> OnStepChange;
    std::function<void()> OnManualClose;
    void UpdateUI() override;

private:
    void UpdateButtons();
    int fStep = 0;
    int fMaxStep = 0;
};

class TPermanentBubbleDlg : public TBalloonForm {
public:
    TPermanentBubbleDlg();
    QToolButton* CloseBtn;
    std::function<void()> OnManualClose;
    void UpdateUI() override;
};

// The tray's balloon notice: title and text, gone after its time-out or a click.
class TNoticeBalloon : public TBalloonForm {
public:
    TNoticeBalloon();
    QLabel* TitleLbl;
    void SetContent(const QString& title, const QString& text, const QIcon& icon);
    void StartTimeout(int ms);
    void UpdateUI() override;
    std::function<void()> OnClicked;
    std::function<void()> OnClosed;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLabel* fIconLbl;
    QTimer* fTimer;
    bool fClicked = false;
};
