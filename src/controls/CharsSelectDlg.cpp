/*
 * Lets the user edit a set of characters in which tab and carriage return appear as two checkable
 * buttons and the other characters as text in a line edit. TabOn and EnterOn hold the truth;
 * clicks and key presses flip them, and ShowToggles then copies them to the buttons. SetChars
 * splits a string into the flags and the text, and Chars joins them again. The event filter on the
 * edit catches Tab and Enter before the edit or the dialog can act on them.
 */
#include "controls/CharsSelectDlg.h"

#include "controls/DialogLayout.h"

#include <QHBoxLayout>
#include <QKeyEvent>

TCharsSelectDlg::TCharsSelectDlg(QWidget* parent) : TVdkDialog(parent)
{
    setObjectName(QStringLiteral("CharsSelectDlg"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    PromtLbl = new QLabel(this);
    PromtLbl->setObjectName(QStringLiteral("PromtLbl"));
    PromtLbl->setWordWrap(true);
    TabBtn = new QPushButton(this);
    TabBtn->setObjectName(QStringLiteral("TabBtn"));
    TabBtn->setProperty("vdkTag", 1551);
    EnterBtn = new QPushButton(this);
    EnterBtn->setObjectName(QStringLiteral("EnterBtn"));
    EnterBtn->setProperty("vdkTag", 1553);
    // Without focus of their own the buttons leave the keyboard in the edit, where the event
    // filter listens.
    for (QPushButton* b : {TabBtn, EnterBtn}) {
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    CharsEdit = new QLineEdit(this);
    CharsEdit->setObjectName(QStringLiteral("CharsEdit"));
    CharsEdit->installEventFilter(this);
    // The brackets below wrap whatever text the buttons have by then, so the tags must be applied
    // first.
    vdkctl::ApplyTags(this);
    // The toggles show the brackets of the key names they stand for.
    TabBtn->setText(QLatin1Char('[') + TabBtn->text() + QLatin1Char(']'));
    EnterBtn->setText(QLatin1Char('[') + EnterBtn->text() + QLatin1Char(']'));
    connect(TabBtn, &QPushButton::clicked, this, [this] { TabOn = !TabOn; ShowToggles(); });
    connect(EnterBtn, &QPushButton::clicked, this, [this] { EnterOn = !EnterOn; ShowToggles(); });
    for (QPushButton* b : {TabBtn, EnterBtn})
        b->setMinimumWidth(S(60));
    fCharsRow = vdkctl::RowOf(this, {TabBtn, EnterBtn, CharsEdit}, S(6));
    auto* row = static_cast<QHBoxLayout*>(fCharsRow->layout());
    row->setStretchFactor(CharsEdit, 1);
    // RowOf ends its row with a stretch; removing it leaves the free width to the edit alone.
    delete row->takeAt(row->count() - 1);
    Arrange();
}

// The order is fixed, so a round trip can reorder: after SetChars with a, return, b, tab, this
// gives tab, return, a, b. Repeated tabs or returns come back as one.
QString TCharsSelectDlg::Chars() const
{
    QString result;
    if (TabOn)
        result += QLatin1Char('\t');
    if (EnterOn)
        result += QLatin1Char('\r');
    return result + CharsEdit->text();
}

void TCharsSelectDlg::SetChars(const QString& chars)
{
    QString text;
    TabOn = false;
    EnterOn = false;
    for (QChar c : chars) {
        if (c == QLatin1Char('\r'))
            EnterOn = true;
        else if (c == QLatin1Char('\t'))
            TabOn = true;
        else
            text += c;
    }
    CharsEdit->setText(text);
    ShowToggles();
}

void TCharsSelectDlg::ShowToggles()
{
    TabBtn->setChecked(TabOn);
    EnterBtn->setChecked(EnterOn);
}

bool TCharsSelectDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == CharsEdit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Ctrl+Enter closes the dialog with result 1, the same value as QDialog::Accepted.
        if (enter && key->modifiers() == Qt::ControlModifier) {
            done(1);
            return true;
        }
        // Enter on the number pad carries KeypadModifier, which is masked out so that both Enter
        // keys flip the toggle.
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            EnterOn = !EnterOn;
            ShowToggles();
            return true;
        }
        // Returning true also keeps Tab from moving the focus out of the edit.
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
            TabOn = !TabOn;
            ShowToggles();
            return true;
        }
        // Enter with other modifiers never reaches the text either.
        if (enter)
            return true;
    }
    return TVdkDialog::eventFilter(watched, event);
}

void TCharsSelectDlg::Arrange()
{
    LayRows({{PromtLbl}, {fCharsRow, S(6)}}, fClientWidth, S(16), S(8));
}
