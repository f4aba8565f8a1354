// Two expert windows over auto-learn, switched on from the command line: the
// toolbar shows the dictionary, the sentence being learned, finished
// sentences and debug lines, and tunes a few settings while the user types;
// the monitor sorts the suggestion search's rejections into four lists.
#pragma once

#include "autolearn/AutoLearnEngine.h"

#include <QRect>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QSplitter;

namespace vdk {

// A window whose top-left corner lies off every screen goes to the desktop's top right corner.
QRect PlaceOnDesktop(const QRect& bounds, const QRect& desktop);
// The monitor list of a diagnostic code: 0 context, 1 score, 2 sub-sentence, 3 other; -1 not shown.
int MonitorListOf(int code);
// The monitor's panels: one above the last may take a new height only above
// 52 pixels, the last one keeps more than 52 below them (splitter: 2, 3 or 4,
// the one under panel 1, 2 or 3), and the window is never lower than its
// upper panels allow, nor smaller than 251 by 301.
bool MonitorPanelHeightAccepted(int splitter, int newHeight, int areaHeight, int panel1, int panel2,
                                int splitterHeight);
// frame: the window's height outside the panel area.
int MonitorMinimumHeight(int panel1, int panel2, int panel3, int splitterHeight, int frame);

// What the expert windows do when the main window shows or hides: the
// toolbar and the monitor stand in for it while it is hidden. A monitor the
// user closed meanwhile is switched off when the main window comes back.
struct TExpertWindowsStep {
    bool ShowToolbar = false;
    bool ShowMonitor = false;
    bool MonitorOff = false;
    bool operator==(const TExpertWindowsStep&) const = default;
};
TExpertWindowsStep FollowMainWindow(bool mainShown, bool hasToolbar, bool hasMonitor, bool monitorVisible);

// The toolbar's track bar runs upside down.
inline int PrecisionOfPosition(int position)
{
    return 11 - position;
}

class TAutoLearnTool : public QWidget {
public:
    explicit TAutoLearnTool(QWidget* parent = nullptr);

    std::function<void(int precision)> OnPrecision;
    std::function<void(bool inside)> OnInsideWords;
    std::function<void(int count)> OnMaxResults;
    std::function<void()> OnOpenSettings, OnLearn, OnClear;

    void SetWords(const QStringList& words);
    void InsertWord(int index, const QString& word);
    void RemoveWord(int index);
    void SetPrecision(int precision);
    void SetInsideWords(bool inside);
    void SetMaxResults(int count);
    void SetSentence(const QString& text);
    void AddHistory(const QString& sentence);
    void AddDebug(const QString& line);
    void SetCounts(int declined, int nothingFound);

    QSlider* PrecisionBar;
    QLabel* PrecLbl;
    QCheckBox* DoALInsideCheck;
    QSpinBox* MaxresCountEdit;
    QPushButton* IgnoreBtn;
    QPushButton* LearnBtn;
    QPushButton* ClearBtn;
    QLabel* DecLbl;
    QLabel* NoLbl;
    QListWidget* WordsList;
    QPlainTextEdit* SentenceMemo;
    QListWidget* HistoryList;
    QListWidget* SugList;

private:
    void UpdateCaption();
    bool fSetting = false;
};

class TAutoMon : public QWidget {
public:
    explicit TAutoMon(QWidget* parent = nullptr);
    void SetMessages(const QList<TSuggestionDebugLine>& lines);
    // Keeps the window's minimum height at what the upper panels need.
    void UpdateMinimumHeight();

    QSplitter* Splitter;

    QListWidget* ContextMemo;
    QListWidget* ScoreMemo;
    QListWidget* SubMemo;
    QListWidget* OtherMemo;
};

} // namespace vdk
