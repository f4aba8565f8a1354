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

namespace vdk {

// A window whose top-left corner lies off every screen goes to the desktop's top right corner.
QRect PlaceOnDesktop(const QRect& bounds, const QRect& desktop);
// The monitor list of a diagnostic code: 0 context, 1 score, 2 sub-sentence, 3 other; -1 not shown.
int MonitorListOf(int code);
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

    QListWidget* ContextMemo;
    QListWidget* ScoreMemo;
    QListWidget* SubMemo;
    QListWidget* OtherMemo;
};

} // namespace vdk
