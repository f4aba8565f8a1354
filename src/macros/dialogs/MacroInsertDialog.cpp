/*
 * Provides the common base of the macro parameter dialogs and the helpers that move text between
 * fields and parameter strings. A derived constructor creates fields and collects them as rows;
 * nothing is laid out until the dialog is shown, when Arrange puts the rows and then the buttons
 * into the layout and FitHeight adjusts the window to them. Text fields are watched by an event
 * filter, which offers the macro popup in place of their own context menu and inserts the chosen
 * macro. SetFieldText unescapes what it is given, FieldText returns plain text, and TParamWriter
 * escapes it again when parts are joined.
 */
#include "macros/dialogs/MacroInsertDialog.h"

#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/VdkDialogs.h"
#include "macros/dialogs/MacroMenu.h"
#include "macros/dialogs/MacroPopup.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

namespace vdkmacro {

namespace {
constexpr int kMargin = 12;
constexpr int kWidth = 380;
} // namespace

TMacroInsertDialog::TMacroInsertDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The button row is created now but joins the layout only in Arrange, so that it ends up below
    // rows added later.
    fButtons = new QWidget(this);
    fButtons->setObjectName(QStringLiteral("ButtonRow"));
    auto* row = new QHBoxLayout(fButtons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(vdkctl::Scaled(this, 6));
    OKBtn = vdkctl::MakePart<QPushButton>(fButtons, "OKBtn", 813);
    OKBtn->setText(QStringLiteral("&OK"));
    OKBtn->setDefault(true);
    CancelBtn = vdkctl::MakePart<QPushButton>(fButtons, "CancelBtn", 814);
    CancelBtn->setText(QStringLiteral("&Cancel"));
    HelpBtn = vdkctl::MakePart<THelpButton>(fButtons, "HelpBtn", 816);
    HelpBtn->setText(QStringLiteral("&Help"));
    row->addWidget(vdkctl::ButtonBox(fButtons, {{OKBtn, QDialogButtonBox::AcceptRole},
                                                {CancelBtn, QDialogButtonBox::RejectRole},
                                                {HelpBtn, QDialogButtonBox::HelpRole}}));
    // The dialog ends with the mrOk and mrCancel codes, so callers compare the result with these.
    connect(OKBtn, &QPushButton::clicked, this, [this] { done(vdkdlg::mrOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(vdkdlg::mrCancel); });
    fLayout = new QVBoxLayout(this);
    const int margin = vdkctl::Scaled(this, kMargin);
    fLayout->setContentsMargins(margin, margin, margin, margin);
    fLayout->setSpacing(0);
    // The height is provisional; FitHeight replaces it when the dialog is shown.
    resize(vdkctl::Scaled(this, kWidth), 200);
}

// Only records the row. It takes its place in the layout the next time Arrange runs.
void TMacroInsertDialog::AddRow(QWidget* widget, TStackRow::TRole role, bool grows)
{
    // A growing memo starts at its own minimum and takes its share of whatever room the window has.
    if (grows && qobject_cast<QAbstractScrollArea*>(widget) && widget->minimumHeight() > 0)
        widget->setSizePolicy(widget->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    fRows.append({widget, role, grows});
}

QLabel* TMacroInsertDialog::AddTip(int tag)
{
    TipLbl = vdkctl::MakeLabel(this, "TipLbl", tag, true);
    AddRow(TipLbl, TStackRow::Tip, false);
    return TipLbl;
}

QLabel* TMacroInsertDialog::AddLabel(const char* name, int tag)
{
    QLabel* label = vdkctl::MakeLabel(this, name, tag, true);
    AddRow(label, TStackRow::Label, false);
    return label;
}

// Puts several widgets side by side and makes the new container their parent. Stretch factors go
// by position, and a missing one counts as 0: {1, 0} gives all spare width to the first part.
QWidget* TMacroInsertDialog::Row(const QList<QWidget*>& parts, const QList<int>& stretch)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(vdkctl::Scaled(this, 6));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        parts[i]->setParent(row);
        layout->addWidget(parts[i], stretch.value(i, 0));
    }
    // Without factors the spare width goes to the end, which keeps the parts together at the left.
    if (stretch.isEmpty())
        layout->addStretch(1);
    return row;
}

QLineEdit* TMacroInsertDialog::EditField(const char* name)
{
    auto* edit = vdkctl::MakePart<QLineEdit>(this, name);
    WatchField(edit);
    return edit;
}

QPlainTextEdit* TMacroInsertDialog::MemoField(const char* name, int rows)
{
    auto* memo = vdkctl::MakePart<QPlainTextEdit>(this, name);
    // Tab moves on to the next field instead of entering a tab character, so the keyboard can
    // leave the memo.
    memo->setTabChangesFocus(true);
    const int line = memo->fontMetrics().lineSpacing();
    // With a line spacing of 16, 3 rows and a frame of 1, the minimum is 48 + 2 + 8 = 58 pixels.
    memo->setMinimumHeight(line * rows + 2 * memo->frameWidth() + 8);
    WatchField(memo);
    return memo;
}

QComboBox* TMacroInsertDialog::ComboField(const char* name, bool editable, int tag)
{
    auto* combo = vdkctl::MakePart<QComboBox>(this, name, tag);
    combo->setEditable(editable);
    // Only an editable box has a line edit that can take macro text. It exists once setEditable
    // has run, so WatchField has to come after that call.
    if (editable) {
        combo->setInsertPolicy(QComboBox::NoInsert);
        WatchField(combo);
    }
    return combo;
}

QCheckBox* TMacroInsertDialog::NewCheck(const char* name, int tag, const char* caption)
{
    auto* check = vdkctl::MakePart<QCheckBox>(this, name, tag);
    check->setText(QString::fromUtf8(caption));
    return check;
}

void TMacroInsertDialog::SetHelp(const char* keyword)
{
    HelpBtn->HelpKeyword = QString::fromLatin1(keyword);
}

// Stores the text number as a property; the title itself is not set here.
void TMacroInsertDialog::SetCaption(int tag)
{
    setProperty("vdkTag", tag);
}

// Concerns the height above all: FitHeight fixes it when this is off and treats it as a minimum
// when it is on.
void TMacroInsertDialog::SetResizable(bool resizable)
{
    fResizable = resizable;
    setSizeGripEnabled(resizable);
}

// A memo is watched twice: its viewport receives the mouse's context menu request, while the memo
// itself receives the menu key. For a combo box the line edit inside it is watched.
void TMacroInsertDialog::WatchField(QWidget* field)
{
    if (auto* combo = qobject_cast<QComboBox*>(field)) {
        if (combo->lineEdit())
            combo->lineEdit()->installEventFilter(this);
        return;
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(field))
        memo->viewport()->installEventFilter(this);
    if (auto* rich = qobject_cast<QTextEdit*>(field))
        rich->viewport()->installEventFilter(this);
    field->installEventFilter(this);
}

// Handles a context menu request and the menu key alike and passes on everything else. Returning
// true keeps the field's own menu from opening, even when no macro is chosen.
bool TMacroInsertDialog::eventFilter(QObject* watched, QEvent* event)
{
    const bool menuKey = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Menu;
    if (event->type() != QEvent::ContextMenu && !menuKey)
        return QDialog::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    QWidget* field = widget;
    // A memo's menu request arrives at its viewport; a combo's at its line edit.
    if (field && field->parentWidget()
        && (qobject_cast<QPlainTextEdit*>(field->parentWidget()) || qobject_cast<QTextEdit*>(field->parentWidget())
            || qobject_cast<QComboBox*>(field->parentWidget())))
        field = field->parentWidget();
    // The mouse gives its own position; for the menu key the popup is placed at the lower left
    // corner of the widget.
    QPoint at;
    if (event->type() == QEvent::ContextMenu)
        at = static_cast<QContextMenuEvent*>(event)->globalPos();
    else if (widget)
        at = widget->mapToGlobal(QPoint(0, widget->height()));
    event->accept();
    const QString macro = MacroPopup().GetMacroString(at, kFieldMacroKinds);
    if (!macro.isEmpty() && field)
        InsertIntoField(field, macro);
    return true;
}

void TMacroInsertDialog::showEvent(QShowEvent* event)
{
    Arrange();
    // The layout is renewed at each show, but the focus is placed only at the first.
    if (!fFocusPlaced) {
        fFocusPlaced = true;
        PlaceFocus();
    }
    QDialog::showEvent(event);
}

void TMacroInsertDialog::PlaceFocus()
{
    // The button row is built before the fields, so Qt would start on OK: what the
    // user types at once belongs in the first field, and Tab reaches the buttons last.
    QList<QWidget*> fields;
    for (const TRow& row : std::as_const(fRows)) {
        QList<QWidget*> candidates{row.Widget};
        candidates += row.Widget->findChildren<QWidget*>();
        for (QWidget* w : std::as_const(candidates))
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->isHidden() && !w->focusProxy())
                fields.append(w);
    }
    if (fields.isEmpty())
        return;
    // Each call puts the second widget right after the first, which chains the buttons behind the
    // last field.
    QWidget::setTabOrder(fields.last(), OKBtn);
    QWidget::setTabOrder(OKBtn, CancelBtn);
    QWidget::setTabOrder(CancelBtn, HelpBtn);
    fields.first()->setFocus(Qt::TabFocusReason);
}

// A new width can change the height that wrapped labels need, so the height is worked out again.
void TMacroInsertDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FitHeight();
}

void TMacroInsertDialog::Arrange()
{
    // Scaling a large number and dividing it back gives the factor with its fraction: a result of
    // 1200 means 1.25.
    const double scale = vdkctl::Scaled(this, 960) / 960.0;
    QList<vdkctl::TGapRow> rows;
    for (const TRow& row : std::as_const(fRows))
        rows.append({row.Widget, 0, RowGap(row.Role, scale), row.Grows ? 1 : 0});
    rows.append({fButtons, 0, 0, 0});
    vdkctl::FillRows(fLayout, rows);
    FitHeight();
}

// Adjusts the window to what its rows need. The resizing done here leads back through resizeEvent,
// and fArranging ends that inner call at once; without it the two could call each other
// repeatedly.
void TMacroInsertDialog::FitHeight()
{
    if (fArranging)
        return;
    fArranging = true;
    // Brings the layout up to date, since the sizes read below depend on it.
    fLayout->activate();
    // A minimum width set by the dialog never cuts what its rows need.
    setMinimumWidth(std::max(minimumWidth(), fLayout->totalMinimumSize().width()));
    const int width = std::max(this->width(), minimumWidth());
    // A growing memo counts with its minimum, which the height for the width leaves out.
    const int natural = std::max(fLayout->totalMinimumSize().height(),
                                 fLayout->hasHeightForWidth() ? fLayout->totalHeightForWidth(width)
                                                              : fLayout->totalSizeHint().height());
    // With 240 needed, a resizable window of 200 grows to 240 and one of 400 stays as it is; any
    // other window is fixed at 240.
    if (fResizable) {
        setMinimumHeight(natural);
        if (height() < natural)
            resize(width, natural);
    } else {
        setFixedHeight(natural);
    }
    if (this->width() < width)
        resize(width, height());
    fArranging = false;
}

// Returns the text without escaping it, which is left to the caller. A widget of another kind
// gives an empty text.
QString FieldText(const QWidget* field)
{
    QString text;
    if (auto* edit = qobject_cast<const QLineEdit*>(field))
        text = edit->text();
    else if (auto* memo = qobject_cast<const QPlainTextEdit*>(field))
        text = memo->toPlainText();
    else if (auto* combo = qobject_cast<const QComboBox*>(field))
        text = combo->currentText();
    return text;
}

// Expects the escaped form and unescapes it once, so callers must not do so beforehand.
void SetFieldText(QWidget* field, const QString& value)
{
    const QString text = UnescapeMacroValue(value);
    if (auto* edit = qobject_cast<QLineEdit*>(field))
        edit->setText(text);
    else if (auto* memo = qobject_cast<QPlainTextEdit*>(field))
        memo->setPlainText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(field)) {
        if (combo->isEditable())
            combo->setEditText(text);
        else
            combo->setCurrentIndex(combo->findText(text));
    }
}

// Inserts at the cursor and replaces any selected text.
void InsertIntoField(QWidget* field, const QString& text)
{
    // A combo box without a line edit turns the field into null; the casts below then all fail and
    // the function returns before the field is used.
    if (auto* combo = qobject_cast<QComboBox*>(field))
        field = combo->lineEdit();
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        edit->insert(text);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(field)) {
        memo->textCursor().insertText(text);
        memo->ensureCursorVisible();
    } else if (auto* rich = qobject_cast<QTextEdit*>(field)) {
        rich->textCursor().insertText(text);
    } else {
        return;
    }
    // Focus returns to the field after the popup, but only in a window that is on screen.
    if (field->window()->isVisible())
        field->setFocus();
}

// Puts one space between parts and none at the start, so the result needs no trimming.
void TParamWriter::Append(const QString& part)
{
    if (!fText.isEmpty())
        fText += QLatin1Char(' ');
    fText += part;
}

TParamWriter& TParamWriter::Part(const QString& keyword, const QString& value)
{
    return Plain(keyword, EscapeMacroValue(value));
}

// An empty value drops the keyword as well, and an empty keyword writes the value alone.
// Plain("-a", "1"), Plain("-b", "") and Flag("-c", true) in a chain give "-a 1 -c".
TParamWriter& TParamWriter::Plain(const QString& keyword, const QString& value)
{
    if (!value.isEmpty())
        Append(keyword.isEmpty() ? value : keyword + QLatin1Char(' ') + value);
    return *this;
}

TParamWriter& TParamWriter::Flag(const QString& keyword, bool on)
{
    if (on)
        Append(keyword);
    return *this;
}

} // namespace vdkmacro
