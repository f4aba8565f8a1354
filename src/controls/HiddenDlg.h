// The properties of a phrase file or folder: path, size, dates, counts and the
// read-only state, the hidden options of a phrase file, and the backup,
// restore and optimise commands (answered as modal results Yes, All and
// Yes-to-all).
#pragma once

#include "controls/VdkDialog.h"
#include "core/DateTime.h"

#include <array>
#include <functional>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPlainTextEdit;

class THiddenDlg : public TVdkDialog {
public:
    explicit THiddenDlg(QWidget* parent = nullptr);
    // Caption and value of each row: path, size, created, modified, items, folders, read only.
    enum TRow { rPath, rSize, rCreated, rModified, rItems, rFolders, rReadOnly, RowCount };
    std::array<QLabel*, RowCount> CaptionLbls;
    std::array<QLabel*, RowCount> ValueLbls;
    QLabel* PathDataLbl; // ValueLbls[rPath]
    QGroupBox* HiddenGroup;
    // Only import, silent, ignore duplicates, allow export, merge, read only, hide subitems, hide insert menu.
    std::array<QCheckBox*, 8> HiddenChecks;
    QLabel* ParamsLbl;
    QPlainTextEdit* ParamsMemo;
    QLabel* StartLbl;
    QDateEdit* StartEdit;
    QLabel* ExpireLbl;
    QDateEdit* ExpireEdit;
    QPushButton* BackupBtn;
    QPushButton* RestoreBtn;
    QPushButton* OptimizeBtn;

    // The start and expiry fields as day counts; a blank field is 0 (no date).
    // Taking a value back keeps Old where the day shown is Old's, so that a
    // stored time of day is not lost to a field that shows days.
    void SetDates(TDateTime start, TDateTime expire);
    TDateTime StartDate(TDateTime old) const;
    TDateTime ExpireDate(TDateTime old) const;

    QString FileName() const { return fFileName; }
    void SetFileName(const QString& path);
    // Shows the file in the file manager (a double-click on an existing path). Unset: its folder opens.
    std::function<void(const QString& path)> ShowInFileManager;
    void Arrange() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString fFileName;
    // The caption and value rows.
    QWidget* fInfo;
};
