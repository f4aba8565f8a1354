// The application list dialog: the allowed and the declined programs of one
// item (or of the whole program) as rows of condition, program and window
// title. Every caller fills it, shows it through the dialog service and reads
// both lists back on OK.
#pragma once

#include "options/RowsGridDlg.h"

#include "options/AppListSource.h"

#include <QComboBox>
#include <QList>
#include <functional>

namespace vdkapps {

// Title modes of a row: any title, exact, contains, starts with, ends with.
constexpr int tmAny = 0, tmExact = 1, tmContains = 2, tmStarts = 3, tmEnds = 4;

// The entry text of a row: program part and, for a title mode above 0, the
// title as a quoted pattern (its own stars dropped, its quotes doubled).
QString RowEntryText(const QString& program, int titleMode, const QString& title);
// A stored pattern as title mode and title text.
void PatternToTitle(const QString& pattern, int& titleMode, QString& title);

} // namespace vdkapps

// A combo box that tells before its list drops down, so the list can be refreshed.
class TDropDownCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override;
};

// One row: condition, program, title mode and title, "-" and "+".
class TAppSection : public TListRow {
public:
    TAppSection(const TAppListSource& source, QWidget* parent = nullptr);

    QComboBox* CondCombo;
    TDropDownCombo* AppCombo;
    QComboBox* TitleCombo;
    QComboBox* TitleEdit;
    vdk::TWindowAppList Apps;

    void Clear() override;
    void SetAllowedApp(const QString& appExe, const QString& appTitle) { SetApp(0, appExe, appTitle); }
    void SetDeclinedApp(const QString& appExe, const QString& appTitle) { SetApp(1, appExe, appTitle); }
    // The row's entry when its condition is allowed (declined), else empty.
    QString AllowedApp() const { return CondCombo->currentIndex() == 0 ? GetEntryText() : QString(); }
    QString DeclinedApp() const { return CondCombo->currentIndex() == 1 ? GetEntryText() : QString(); }
    QString GetEntryText() const;
    // The program part as written into the lists; empty for none or every program.
    QString ProgramPart() const;

    bool Empty() const;
    // The chosen program item's number; -1 when nothing is selected.
    int AppNumber() const;
    int TitleMode() const { return TitleCombo->currentData().toInt(); }

    // Chooses a program item by number (the first with it) or, with apTyped, types Name.
    void ChooseProgram(int number, const QString& name = {});
    void SetTitleMode(int mode);

private:
    void SetApp(int cond, const QString& appExe, const QString& appTitle);
    void FillAppList();
    void FillTitles();
    void AppComboChange();
    void TitleChange();
    void UpdateValidity();

    TAppListSource fSource;
    bool SkipIndexChange = false;
};

class TAppGridDlg : public TRowsGridDlg {
public:
    explicit TAppGridDlg(QWidget* parent = nullptr, TAppListSource source = TAppListSource::Desktop());

    void Clear();
    QString AllowedApps() const;
    void SetAllowedApps(const QString& value);
    QString DeclinedApps() const;
    void SetDeclinedApps(const QString& value);

    // The row to highlight among the next rows filled: the program (its exact
    // name as parsed), in which list, and when not empty a window title its pattern must match.
    bool HighlightAllowed = false;
    QString HighlightApp;
    QString HighlightTitle;
    TAppSection* Highlight() const { return fHighlight; }

    QList<TAppSection*> Sections() const { return RowList->RowsAs<TAppSection>(); }
    TAppSection* AddSection();
    // "-": the only row is cleared; another row goes once its click has finished.
    void DeleteSectionClick(TAppSection* section) { RowList->DeleteRowClick(section); }
    void RemoveSection(int index) { RowList->RemoveRow(index); }

    // The whole round: highlight, fill, show through the dialog service, and on
    // OK the two lists back. False: cancelled, the lists are unchanged.
    bool Edit(QString& allowed, QString& declined);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void SetApps(int cond, const QString& value);
    void SetHighlight(TAppSection* section);

    TAppListSource fSource;
    TAppSection* fHighlight = nullptr;
    bool DoHighlight = false;
};
