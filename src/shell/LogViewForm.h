// The log viewer: a top-most tool window listing the logged lines (the newest
// MaxLines of them; the log file keeps all), with one check box per category to
// filter the list. Lives on the GUI thread only.
#pragma once

#include "core/Logger.h"

#include <QList>
#include <QWidget>
#include <QPair>
#include <array>

class QCheckBox;
class QListWidget;
class QPushButton;

class TLogForm : public QWidget, public ILogView {
    Q_OBJECT
public:
    static constexpr int CategoryCount = 11;
    // A debug session may run for days, a few dozen lines to each expansion.
    static constexpr int MaxLines = 10000;

    explicit TLogForm();
    // The factory the program gives its logger; no viewer without a widget application.
    static ILogView* Create();

    // Stores the line with its category (negative and unknown categories are filed
    // under General) and lists it when its category is shown; the oldest line
    // goes once MaxLines are stored.
    void AddMsg(const QString& S, int AType) override;
    void ShowView() override;
    void HideView() override { hide(); }
    quintptr ViewHandle() const override { return static_cast<quintptr>(internalWinId()); }
    QObject* ViewObject() override { return this; }
    // Lists the stored line at Index when its category is shown and follows it.
    void ShowLine(int Index);
    // A click on a category box; with Ctrl held only that category stays shown.
    void Dbg1Click(int Tag, bool CtrlHeld);
    void ClearBtnClick();

    const QList<QPair<QString, int>>& Messages() const { return fMessages; }
    bool IsShown(int category) const { return ShowAr.at(category); }
    QCheckBox* CategoryBox(int category) const { return CheckAr.at(category); }
    QListWidget* List() const { return fList; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QList<QPair<QString, int>> fMessages;
    std::array<bool, CategoryCount> ShowAr{};
    std::array<QCheckBox*, CategoryCount> CheckAr{};
    bool SkipCheck = false;
    bool fCentred = false;
    // Modifiers of the input event that toggled a box; the click signal does not carry them.
    Qt::KeyboardModifiers fClickModifiers;
    QListWidget* fList = nullptr;
    QPushButton* fClearBtn = nullptr;
};
