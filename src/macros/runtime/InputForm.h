// The window of the "input" command: the prompt as caption and above the answer, a memo that grows
// its scroll bars only when the text needs them, a paste button, and the
// stay-on-top and save-position boxes.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

class QLabel;
class QVBoxLayout;

// Which scroll bars a memo shows for its text.
enum class TMemoScrollBars { None, Vertical, Horizontal, Both };
// widestLineWidth: the widest line's pixels, measured only while lines fit (the first
// line wider than the client area ends the measuring and counts).
TMemoScrollBars AutoScrollBars(int clientWidth, int clientHeight, int lineHeight, int lineCount,
                               int widestLineWidth, bool wordWrap);

class TAutoScrollMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TAutoScrollMemo(QWidget* parent = nullptr);
    bool WantScroll() const { return fWantScroll; }
    void SetWantScroll(bool value);
    // Applies the scroll-bar rule to the current text.
    void UpdateScrollBars();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool fWantScroll = true;
};

class TInputForm : public QDialog {
    Q_OBJECT
public:
    explicit TInputForm(QWidget* parent = nullptr);

    QLabel* PromptLbl;
    TAutoScrollMemo* InputMemo;
    QToolButton* SpeedButton1;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QCheckBox* OnTopCheck;
    QCheckBox* SavePosCheck;

    // The question, in the title and above the answer.
    void SetPrompt(const QString& prompt);
    void SetMode(bool single);
    bool Single() const { return fSingle; }
    bool StayOnTop() const { return fStayOnTop; }
    void SetStayOnTop(bool value);
    // The answer: the memo's text with its line breaks as CR LF.
    QString Answer() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MemoChanged();
    void Arrange();
    QVBoxLayout* fBody;
    bool fSingle = false;
    bool fStayOnTop = true;
    bool fStripping = false;
};
