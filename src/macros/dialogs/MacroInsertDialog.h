// Base of the macro parameter dialogs: reads an existing parameter text into
// its controls, writes the controls back as a parameter text, and lays its
// rows out top to bottom above OK, Cancel and Help. Parameter fields offer the
// macro popup in place of the edit menu.
#pragma once

#include "controls/HelpButton.h"
#include "macros/dialogs/MacroDialogRules.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QHBoxLayout;
class QVBoxLayout;

namespace vdkmacro {

class TMacroInsertDialog : public QDialog {
    Q_OBJECT
public:
    explicit TMacroInsertDialog(QWidget* parent = nullptr);

    // The parameter text built from the controls; asked only after OK.
    virtual QString GetParameters() = 0;
    // The command's syntax line; no dialog needs it.
    virtual void SetFormat(const QString& value) { Q_UNUSED(value); }
    // Fills the controls from a parameter text (empty for a new macro).
    virtual void SetParameters(const QString& value) = 0;

    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    THelpButton* HelpBtn;
    QLabel* TipLbl = nullptr;
    // The file-type filter of the dialog's browse button, as "description|pattern" pairs.
    QString FileFilter;

    // Lays the shown rows out with their gaps; runs on show and resize.
    void Arrange();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // Rows, top to bottom. A field is any widget: a row of controls side by
    // side is a field made with Row().
    QLabel* AddTip(int tag);
    QLabel* AddLabel(const char* name, int tag);
    template <class T>
    T* AddField(T* field, bool grows = false)
    {
        AddRow(field, TStackRow::Field, grows);
        return field;
    }
    // A label row and its field row.
    template <class T>
    T* Labeled(const char* labelName, int tag, T* field, bool grows = false)
    {
        AddLabel(labelName, tag);
        return AddField(field, grows);
    }
    // A plain container whose children sit side by side.
    QWidget* Row(const QList<QWidget*>& parts, const QList<int>& stretch = {});
    QLineEdit* EditField(const char* name);
    QPlainTextEdit* MemoField(const char* name, int rows = 4);
    QComboBox* ComboField(const char* name, bool editable, int tag = 0);
    void SetHelp(const char* keyword);
    void SetCaption(int tag);
    void SetResizable(bool resizable);
    // A check box with its design caption.
    QCheckBox* NewCheck(const char* name, int tag, const char* caption);
    // Gives a text field the macro popup in place of its edit menu.
    void WatchField(QWidget* field);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void AddRow(QWidget* widget, TStackRow::TRole role, bool grows = false);

private:
    struct TRow {
        QWidget* Widget;
        TStackRow::TRole Role;
        bool Grows;
    };
    // The height the rows need at the window's width; a fixed dialog gets just that.
    void FitHeight();
    // The first field takes the focus when the dialog first shows.
    void PlaceFocus();

    QList<TRow> fRows;
    QVBoxLayout* fLayout;
    QWidget* fButtons;
    bool fResizable = false;
    bool fArranging = false;
    bool fFocusPlaced = false;
};

// The text of a line edit, memo or combo box, and setting it; values are
// unescaped on the way in, so what the control shows is what the macro means.
QString FieldText(const QWidget* field);
void SetFieldText(QWidget* field, const QString& text);
// Inserts text at the field's caret and puts the caret behind it.
void InsertIntoField(QWidget* field, const QString& text);

// Builds a parameter text part by part: "keyword value", one blank apart,
// empty values left out, values escaped.
class TParamWriter {
public:
    TParamWriter& Part(const QString& keyword, const QString& value);
    // A value that is already macro text (numbers, fixed words): not escaped.
    TParamWriter& Plain(const QString& keyword, const QString& value);
    TParamWriter& Flag(const QString& keyword, bool on);
    QString Text() const { return fText; }

private:
    void Append(const QString& part);
    QString fText;
};

} // namespace vdkmacro
