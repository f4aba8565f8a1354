// "Import from text file": the proposed delimiter and column layout, and a
// preview of the first records as the import will read them.
#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QTableWidget;

class TTXTImportDlg : public QDialog {
public:
    explicit TTXTImportDlg(QWidget* parent = nullptr);

    // The lines of the file: the delimiter and layout proposed, the preview built.
    void PrepareDialog(const QStringList& lines);
    QString Delimiter() const;
    int Layout() const;
    void UpdatePreview();

    QLabel* TipLbl;
    QLabel* FormatLbl;
    QComboBox* FormatCombo;
    QLabel* DelimLbl;
    QLineEdit* DelimEdit;
    QLabel* PreviewLbl;
    QTableWidget* PreviewGrid;
    QDialogButtonBox* Buttons;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList fLines;
};

// The dialog as the dialog service shows it: the modal result, and on OK the
// chosen delimiter and layout.
int ExecTextImportDialog(QWidget* owner, const QStringList& lines, const QString& fileName, QString& delimiter,
                         int& layout);
