/*
 * Builds a dialog from a form definition and reads the user's answers back out of its widgets. The
 * constructor stacks the controls from top to bottom in a scrolled box, with fBottom as the
 * running y position, and puts the button row below it. The widgets run parallel to the
 * definition's controls, so starting values go in and states come out by the same index. The
 * definition then judges those states, both to enable OK and to work out the returned values. The
 * form only refers to the definition, which must outlive it.
 */
#include "macros/runtime/Formular.h"

#include "controls/DialogLayout.h"
#include "controls/VdkDialogs.h"
#include "core/Translator.h"
#include "platform/ShellLauncher.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace vdkmacro;

namespace {

// A label that opens its link when clicked.
class TLinkLabel : public QLabel {
public:
    TLinkLabel(const QString& link, QWidget* parent) : QLabel(parent), fLink(link)
    {
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        setPalette(p);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel::mouseReleaseEvent(event);
        if (vdk::TShellLauncher* launcher = vdk::ShellLauncher())
            launcher->OpenDocument(fLink);
    }

private:
    QString fLink;
};

// Expects bare LF, which is what QPlainTextEdit::toPlainText returns for line breaks. Text that
// already held CR LF would come out with CR CR LF.
QString WithCrLf(QString text)
{
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

} // namespace

TFormular::TFormular(const TFormDefinition& definition, int maxClientHeight, QWidget* parent)
    : QDialog(parent), fDefinition(definition), fMaxClientHeight(maxClientHeight)
{
    setObjectName(QStringLiteral("Formular"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setWindowTitle(definition.Caption());
    fMargin = S(12);
    fClientWidth = definition.ClientWidth() > 0 ? definition.ClientWidth() : S(428);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The box has no layout to size it, so it must keep the size set by hand once the fields are
    // in.
    ScrollBox->setWidgetResizable(false);
    fBox = new QWidget;
    ScrollBox->setWidget(fBox);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    OkBtn = vdkctl::AddDialogButton(this, "OkBtn", vdkdlg::mrOk);
    OkBtn->setParent(Panel1);
    OkBtn->setProperty("vdkTag", 813);
    OkBtn->setDefault(true);
    CancelBtn = vdkctl::AddDialogButton(this, "CancelBtn", vdkdlg::mrCancel);
    CancelBtn->setParent(Panel1);
    CancelBtn->setProperty("vdkTag", 814);
    OnTopCheck = new QCheckBox(Translator().TranslateStr(6519), Panel1);
    OnTopCheck->setProperty("vdkTag", 6519);
    OnTopCheck->setObjectName(QStringLiteral("OnTopCheck"));
    // Listens to clicked, not toggled: SetStayOnTop calls setChecked, which emits toggled but not
    // clicked, so it does not call itself again.
    connect(OnTopCheck, &QCheckBox::clicked, this, [this](bool on) { SetStayOnTop(on); });
    SavePosCheck = new QCheckBox(Panel1);
    SavePosCheck->setObjectName(QStringLiteral("SavePosCheck"));
    SavePosCheck->setProperty("vdkTag", 1217);
    vdkctl::ApplyTags(this);
    QDialogButtonBox* buttons =
        vdkctl::ButtonBox(Panel1, {{OkBtn, QDialogButtonBox::AcceptRole}, {CancelBtn, QDialogButtonBox::RejectRole}});
    buttons->setCenterButtons(true);
    auto* panel = new QGridLayout(Panel1);
    panel->setContentsMargins(fMargin, fMargin / 2, fMargin, fMargin);
    panel->setHorizontalSpacing(fMargin);
    panel->setVerticalSpacing(fMargin / 2);
    panel->setColumnStretch(0, 1);
    panel->setColumnStretch(1, 1);
    panel->addWidget(OnTopCheck, 0, 0);
    panel->addWidget(SavePosCheck, 0, 1);
    panel->addWidget(buttons, 1, 0, 1, 2);
    // Fixed at once so that Panel1's height can be read below before the window is shown, and so
    // that extra window height goes to the scroll box.
    Panel1->setFixedHeight(panel->totalSizeHint().height());
    // The fields keep the places the form's commands give them; the window
    // around them scrolls them above its own row of boxes and buttons.
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(ScrollBox, 1);
    body->addWidget(Panel1);

    fBottom = fMargin;
    for (int i = 0; i < definition.Controls().size(); ++i)
        AddControl(i);
    fBox->resize(fClientWidth, fBottom);
    // The limit applies to the fields alone; the button row is added to it. With fields 900 high,
    // a limit of 600 and a row of 80, the window is 680 high and the fields scroll.
    const int clientHeight = qMin(fBottom, fMaxClientHeight) + Panel1->height();
    resize(fClientWidth, clientHeight);
    // The change signals were connected after the starting values went in, so the first state of
    // OK has to be worked out here.
    CheckRequired();
}

int TFormular::S(int px) const
{
    return vdkctl::Scaled(this, px);
}

// Creates one control's widget, fills it from the definition's initial state and places it at
// fBottom. Where a case connects CheckRequired, it does so after setting the initial value;
// earlier, the check would run with fControls half filled.
void TFormular::AddControl(int index)
{
    const TFormControl& c = fDefinition.Controls().at(index);
    const TFormOptions& o = c.Options;
    const TFormControlState initial = fDefinition.InitialState(index);
    const int width = o.Width > 0 ? o.Width : fClientWidth - 2 * fMargin;
    // Places the caption straight away and moves fBottom below it, so a case calls this before its
    // control is placed. An empty label takes no space.
    const auto captionLabel = [&] {
        if (c.Label.isEmpty())
            return;
        auto* label = new QLabel(c.Label, fBox);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        label->setToolTip(o.Hint);
        fBottom = vdkctl::PlaceAt(label, fMargin, fBottom, width) + fMargin / 2;
    };
    QWidget* w = nullptr;
    switch (c.Type) {
    case ctLabel: {
        QLabel* label = o.Link.isEmpty() ? new QLabel(fBox) : new TLinkLabel(o.Link, fBox);
        label->setText(o.Text);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->resize(width, label->heightForWidth(width));
        w = label;
        break;
    }
    case ctSeparator: {
        auto* line = new QFrame(fBox);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        line->resize(width, S(2));
        w = line;
        break;
    }
    case ctEdit: {
        captionLabel();
        auto* edit = new QLineEdit(fBox);
        if (o.MaxChars > 0)
            edit->setMaxLength(o.MaxChars);
        edit->setText(initial.Text);
        if (o.Hidden)
            edit->setEchoMode(QLineEdit::Password);
        if (c.Required)
            connect(edit, &QLineEdit::textChanged, this, &TFormular::CheckRequired);
        edit->resize(width, edit->sizeHint().height());
        w = edit;
        break;
    }
    case ctMemo: {
        captionLabel();
        auto* memo = new QPlainTextEdit(fBox);
        memo->setPlainText(initial.Text);
        memo->setTabChangesFocus(true);
        if (c.Required)
            connect(memo, &QPlainTextEdit::textChanged, this, &TFormular::CheckRequired);
        memo->resize(width, S(120));
        w = memo;
        break;
    }
    case ctCheckBox: {
        auto* box = new QCheckBox(c.Label, fBox);
        box->setChecked(initial.Checked);
        if (c.Required)
            connect(box, &QCheckBox::toggled, this, &TFormular::CheckRequired);
        box->resize(width, box->sizeHint().height());
        w = box;
        break;
    }
    case ctRadioGroup: {
        auto* group = new QGroupBox(c.Label, fBox);
        auto* buttons = new QButtonGroup(group);
        // States finds the group by this name. Each button's id is its item index, so checkedId
        // gives the answer directly, or -1 when none is chosen.
        buttons->setObjectName(QStringLiteral("Buttons"));
        const int row = S(25);
        int y = group->fontMetrics().height() + S(4);
        for (int i = 0; i < c.Items.size(); ++i) {
            auto* radio = new QRadioButton(c.Items[i], group);
            radio->setGeometry(fMargin, y, width - 2 * fMargin, row);
            buttons->addButton(radio, i);
            radio->setChecked(i == initial.ItemIndex);
            y += row;
        }
        // At a scale of 1, three items take 75 pixels plus 12 plus the title height. The last
        // button ends 4 + 75 below the title, which leaves 8 pixels under it.
        group->resize(width, int(c.Items.size()) * row + fMargin + group->fontMetrics().height());
        w = group;
        break;
    }
    case ctComboBox: {
        captionLabel();
        auto* combo = new QComboBox(fBox);
        combo->addItems(c.Items);
        // The line edit exists only in an editable combo, so this comes before any use of
        // lineEdit(). The edit text is set after the index, so a default outside the list still
        // shows.
        combo->setEditable(!o.ReadOnly);
        combo->setCurrentIndex(initial.ItemIndex);
        if (!o.ReadOnly) {
            if (o.MaxChars > 0)
                combo->lineEdit()->setMaxLength(o.MaxChars);
            combo->setEditText(initial.Text);
        }
        if (c.Required)
            connect(combo, &QComboBox::currentTextChanged, this, &TFormular::CheckRequired);
        combo->resize(width, combo->sizeHint().height());
        w = combo;
        break;
    }
    default: return;
    }
    w->setObjectName(c.Name);
    w->setToolTip(o.Hint);
    w->setProperty("vdkControlType", int(c.Type));
    w->installEventFilter(this);
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(this);
    // Must come before Place, which reads the final height to advance fBottom.
    if (o.Height > 0)
        w->resize(w->width(), o.Height);
    Place(w, c, index);
    // States and showEvent rely on this list running parallel to the definition's controls, so a
    // type that can occur there needs a case above that makes a widget.
    fControls.append(w);
}

// Check boxes that follow one another sit closer together. With a margin of 12 and boxes 20 high,
// the first goes to 12 and leaves fBottom at 44. The second moves up to 38, 6 below the first, and
// leaves fBottom at 70, again a full margin under its lower edge.
void TFormular::Place(QWidget* w, const TFormControl& c, int index)
{
    const bool afterCheckBox = index > 0 && fDefinition.Controls().at(index - 1).Type == ctCheckBox;
    if (c.Type == ctCheckBox && afterCheckBox) {
        w->move(fMargin, fBottom - fMargin / 2);
        fBottom += w->height() + fMargin / 2;
    } else {
        w->move(fMargin, fBottom);
        fBottom += w->height() + fMargin;
    }
}

// Labels and separators match no branch and yield a default state, which keeps the positions in
// step with the definition.
QList<TFormControlState> TFormular::States() const
{
    QList<TFormControlState> states;
    for (QWidget* w : fControls) {
        TFormControlState s;
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            s.Text = edit->text();
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
            s.Text = WithCrLf(memo->toPlainText());
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            s.Checked = box->isChecked();
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            if (auto* buttons = group->findChild<QButtonGroup*>(QStringLiteral("Buttons")))
                s.ItemIndex = buttons->checkedId();
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            s.Text = combo->currentText();
            // Typed text is looked up without regard to case, so typing red finds the item Red,
            // and text outside the list gives -1.
            s.ItemIndex = combo->isEditable() ? combo->findText(s.Text, Qt::MatchFixedString) : combo->currentIndex();
        }
        states.append(s);
    }
    return states;
}

QStringList TFormular::Values() const
{
    const QList<TFormControlState> states = States();
    QStringList values;
    for (int i = 0; i < fDefinition.ControlCount(); ++i)
        values.append(fDefinition.GetValueByPos(i, states));
    return values;
}

void TFormular::CheckRequired()
{
    OkBtn->setEnabled(fDefinition.CheckRequired(States()));
}

void TFormular::SetStayOnTop(bool value)
{
    fStayOnTop = value;
    OnTopCheck->setChecked(value);
    // Changing a window flag hides a visible window, so the old visibility is read first and the
    // window shown again. That runs showEvent once more.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, value);
    if (visible)
        show();
}

void TFormular::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CheckRequired();
    OnTopCheck->setChecked(fStayOnTop);
    // Focus goes to the first entry that is typed in or ticked; a radio group is passed over even
    // when it comes first.
    for (int i = 0; i < fDefinition.ControlCount(); ++i) {
        const int control = fDefinition.ControlOfEntry(i);
        const TControlType type = fDefinition.Controls().at(control).Type;
        if (type == ctEdit || type == ctMemo || type == ctComboBox || type == ctCheckBox) {
            fControls.at(control)->setFocus();
            break;
        }
    }
}

bool TFormular::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            if (OkBtn->isEnabled())
                done(vdkdlg::mrOk);
            // Swallowed even while OK is disabled, so that Ctrl+Enter does not reach the field.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
