// The paste method per application: one row per program, each with the way
// phrases are inserted into it. The dialog edits the settings' AppMethods
// text, entries "program|method" joined by ":".
#pragma once

#include "options/RowsGridDlg.h"

#include "options/AppGridDlg.h"

#include <QList>

class QComboBox;

// One row: program, method, "-" and "+".
class TPasteSection : public TListRow {
public:
    TPasteSection(const TAppListSource& source, QWidget* parent = nullptr);

    TDropDownCombo* AppCombo;
    QComboBox* MethodCombo;
    vdk::TWindowAppList Apps;

    void Clear() override;
    // "program|method" when the row is valid, else empty.
    QString AppMethod() const;
    // Fills the row from an entry; an entry without program name changes nothing.
    void SetAppMethod(const QString& entry);

    bool Empty() const;
    int AppNumber() const;
    int Method() const;
    // Chooses a program item by number or, with vdkapps::apTyped, types Name.
    void ChooseProgram(int number, const QString& name = {});
    void SetMethod(int method);

protected:
    // The row's validity follows every change of its choosers and buttons.
    void UpdateButtons() override { UpdateState(); }

private:
    void FillAppList();
    void AppChange();
    void UpdateState();

    TAppListSource fSource;
    bool fSkip = false;
};

class TPasteGridDlg : public TRowsGridDlg {
public:
    explicit TPasteGridDlg(QWidget* parent = nullptr, TAppListSource source = TAppListSource::Desktop());

    // Reading joins the rows' entries with ":"; writing appends one row per entry.
    QString AppMethods() const;
    void SetAppMethods(const QString& value);
    void Clear();

    QList<TPasteSection*> Sections() const { return RowList->RowsAs<TPasteSection>(); }
    TPasteSection* AddRow();
    void DeleteRowClick(TPasteSection* row) { RowList->DeleteRowClick(row); }
    void RemoveRow(int index) { RowList->RemoveRow(index); }

    // Fills the dialog, shows it through the dialog service and on OK gives the text back.
    bool Edit(QString& appMethods);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateSingleRow();

    TAppListSource fSource;
};
