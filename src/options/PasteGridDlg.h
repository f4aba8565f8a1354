// The paste method per application: one row per program, each with the way
// phrases are inserted into it. The dialog edits the settings' AppMethods
// text, entries "program|method" joined by ":".
#pragma once

#include "options/RowsGridDlg.h"

#include "options/AppGridDlg.h"

#include <QDialog>
#include <QFrame>
#include <QList>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class THelpButton;

// One row: program, method, "-" and "+".
class TPasteSection : public QFrame {
public:
    TPasteSection(const TAppListSource& source, QWidget* parent = nullptr);

    TDropDownCombo* AppCombo;
    QComboBox* MethodCombo;
    QPushButton* DelBtn;
    QPushButton* AddBtn;
    vdk::TWindowAppList Apps;

    void Clear();
    // "program|method" when the row is valid, else empty.
    QString AppMethod() const;
    // Fills the row from an entry; an entry without program name changes nothing.
    void SetAppMethod(const QString& entry);

    bool HasValidRestriction() const { return fHasValidRestriction; }
    bool Empty() const;
    bool IsLast() const { return fIsLast; }
    void SetIsLast(bool value);
    bool OneAndOnly() const { return fOneAndOnly; }
    void SetOneAndOnly(bool value);
    int AppNumber() const;
    int Method() const;
    // Chooses a program item by number or, with vdkapps::apTyped, types Name.
    void ChooseProgram(int number, const QString& name = {});
    void SetMethod(int method);

    std::function<void()> OnChange;
    std::function<void(TPasteSection*)> OnAddBtnClick;
    std::function<void(TPasteSection*)> OnDelBtnClick;

private:
    void FillAppList();
    void AppChange();
    void UpdateState();

    TAppListSource fSource;
    bool fHasValidRestriction = false;
    bool fIsLast = true;
    bool fOneAndOnly = false;
    bool fSkip = false;
};

class TPasteGridDlg : public TRowsGridDlg {
public:
    explicit TPasteGridDlg(QWidget* parent = nullptr, TAppListSource source = TAppListSource::Desktop());

    // Reading joins the rows' entries with ":"; writing appends one row per entry.
    QString AppMethods() const;
    void SetAppMethods(const QString& value);
    void Clear();

    const QList<TPasteSection*>& Sections() const { return fSections; }
    TPasteSection* AddRow();
    void DeleteRowClick(TPasteSection* row);
    void RemoveRow(int index);

    // Fills the dialog, shows it through the dialog service and on OK gives the text back.
    bool Edit(QString& appMethods);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateSingleRow();

    TAppListSource fSource;
    QList<TPasteSection*> fSections;
};
