/*
 * Asks for one text answer in a dialog whose memo works either as a single line or as a block of
 * text. While the automatic scroll bars are wanted, a change of text or size sends the memo's
 * measurements through AutoScrollBars, which picks the bars. SetMode switches wrapping, scroll
 * bars and the Tab key, and Arrange then fixes or frees the height. In single-line mode
 * MemoChanged takes line breaks out again and the event filter lets Enter close the window.
 */
#include "macros/runtime/InputForm.h"

#include "controls/DialogLayout.h"
#include "controls/DialogParts.h"
#include "controls/VdkDialogs.h"
#include "core/Translator.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QVBoxLayout>

// Keeps 10 pixels in reserve both ways. Five lines of 16 need 90, so a client height of 85 gets a
// vertical bar; a widest line of 295 needs 305, so a width of 300 gets a horizontal one. Wrapped
// text never gets a horizontal bar.
TMemoScrollBars AutoScrollBars(int clientWidth, int clientHeight, int lineHeight, int lineCount,
                               int widestLineWidth, bool wordWrap)
{
    const int textHeight = lineHeight * lineCount;
    const int textWidth = wordWrap ? clientWidth - 10 : widestLineWidth + 10;
    const bool tooHigh = clientHeight < textHeight + 10;
    if (tooHigh && clientWidth < textWidth && !wordWrap)
        return TMemoScrollBars::Both;
    if (tooHigh)
        return TMemoScrollBars::Vertical;
    if (clientWidth >= textWidth || wordWrap)
        return TMemoScrollBars::None;
    return TMemoScrollBars::Horizontal;
}

TAutoScrollMemo::TAutoScrollMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    connect(this, &QPlainTextEdit::textChanged, this, &TAutoScrollMemo::UpdateScrollBars);
    UpdateScrollBars();
}

// Both bars go off first, because UpdateScrollBars returns at once when the rule is not wanted and
// would leave the last bars standing.
void TAutoScrollMemo::SetWantScroll(bool value)
{
    fWantScroll = value;
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    UpdateScrollBars();
}

void TAutoScrollMemo::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    UpdateScrollBars();
}

void TAutoScrollMemo::UpdateScrollBars()
{
    if (!fWantScroll)
        return;
    const QFontMetrics fm(font());
    const int clientWidth = viewport()->width();
    const bool wrap = lineWrapMode() != QPlainTextEdit::NoWrap;
    int widest = 0;
    if (!wrap) {
        for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
            const int w = fm.horizontalAdvance(b.text());
            widest = qMax(widest, w);
            // One line too wide already settles the horizontal bar, so the rest need no measuring.
            if (w > clientWidth)
                break;
        }
    }
    const TMemoScrollBars bars = AutoScrollBars(clientWidth, viewport()->height(), fm.height(),
                                                document()->blockCount(), widest, wrap);
    const bool v = bars == TMemoScrollBars::Vertical || bars == TMemoScrollBars::Both;
    const bool h = bars == TMemoScrollBars::Horizontal || bars == TMemoScrollBars::Both;
    setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

TInputForm::TInputForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("InputForm"));
    setWindowTitle(Translator().TranslateStr(6520));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    PromptLbl = new QLabel(this);
    PromptLbl->setObjectName(QStringLiteral("PromptLbl"));
    PromptLbl->setTextFormat(Qt::PlainText);
    PromptLbl->setWordWrap(true);
    PromptLbl->hide();
    InputMemo = new TAutoScrollMemo(this);
    InputMemo->setObjectName(QStringLiteral("InputMemo"));
    InputMemo->installEventFilter(this);
    connect(InputMemo, &QPlainTextEdit::textChanged, this, &TInputForm::MemoChanged);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    SpeedButton1->setText(vdkctl::TaggedText(SpeedButton1, 1303));
    // Keeps the cursor in the memo while the button is clicked.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] {
        // Replaces the current selection. As showEvent selects everything, a paste right after
        // opening replaces the default text; in single-line mode MemoChanged then joins the pasted
        // lines.
        InputMemo->insertPlainText(QApplication::clipboard()->text());
    });
    OnTopCheck = new QCheckBox(this);
    OnTopCheck->setObjectName(QStringLiteral("OnTopCheck"));
    OnTopCheck->setProperty("vdkTag", 1224);
    OnTopCheck->setChecked(true);
    connect(OnTopCheck, &QCheckBox::clicked, this, [this](bool on) { SetStayOnTop(on); });
    SavePosCheck = new QCheckBox(this);
    SavePosCheck->setObjectName(QStringLiteral("SavePosCheck"));
    SavePosCheck->setProperty("vdkTag", 1217);
    OkBtn = vdkctl::AddDialogButton(this, "OkBtn", vdkdlg::mrOk);
    OkBtn->setProperty("vdkTag", 813);
    OkBtn->setDefault(true);
    CancelBtn = vdkctl::AddDialogButton(this, "CancelBtn", vdkdlg::mrCancel);
    CancelBtn->setProperty("vdkTag", 814);
    QDialogButtonBox* buttons =
        vdkctl::ButtonBox(this, {{OkBtn, QDialogButtonBox::AcceptRole}, {CancelBtn, QDialogButtonBox::RejectRole}});
    vdkctl::ApplyTags(this);
    const auto scaled = [this](int px) { return vdkctl::Scaled(this, px); };
    SpeedButton1->setFixedSize(scaled(24), scaled(24));
    fBody = new QVBoxLayout(this);
    fBody->setContentsMargins(scaled(12), scaled(12), scaled(12), scaled(12));
    fBody->setSpacing(0);
    fBody->addWidget(PromptLbl);
    fBody->addSpacing(scaled(6));
    PromptLbl->setBuddy(InputMemo);
    auto* memoRow = new QHBoxLayout;
    memoRow->setSpacing(scaled(12));
    memoRow->addWidget(InputMemo);
    memoRow->addWidget(SpeedButton1, 0, Qt::AlignTop);
    // The memo takes what the user adds to the window's height.
    fBody->addLayout(memoRow, 1);
    fBody->addSpacing(scaled(8));
    fBody->addWidget(OnTopCheck);
    fBody->addSpacing(scaled(4));
    fBody->addWidget(SavePosCheck);
    fBody->addSpacing(scaled(10));
    fBody->addWidget(buttons);
    setMinimumWidth(scaled(340));
    resize(vdkctl::Scaled(this, 380), vdkctl::Scaled(this, 240));
    // Comes last because Arrange needs the finished layout. It also replaces the height of 240
    // with the layout's minimum, so just the width from the resize above remains.
    SetMode(false);
}

void TInputForm::SetPrompt(const QString& prompt)
{
    // Window managers cut long titles short, so the question is also in the window.
    setWindowTitle(prompt);
    PromptLbl->setText(prompt);
    PromptLbl->setVisible(!prompt.isEmpty());
    Arrange();
}

void TInputForm::SetStayOnTop(bool value)
{
    fStayOnTop = value;
    OnTopCheck->setChecked(value);
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, value);
    if (visible)
        show();
}

// fSingle must be set first, as MemoChanged and Arrange read it. The wrap mode comes before
// SetWantScroll, whose rule asks for it. Text already in the memo is flattened by calling
// MemoChanged directly, without waiting for the next edit.
void TInputForm::SetMode(bool single)
{
    fSingle = single;
    InputMemo->setLineWrapMode(single ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    InputMemo->SetWantScroll(!single);
    InputMemo->setTabChangesFocus(single);
    if (single)
        MemoChanged();
    Arrange();
}

void TInputForm::Arrange()
{
    // One line: the memo and the window keep one height; else both may grow.
    const int memoHeight = vdkctl::Scaled(this, fSingle ? 24 : 95);
    InputMemo->setMinimumHeight(memoHeight);
    InputMemo->setMaximumHeight(fSingle ? memoHeight : QWIDGETSIZE_MAX);
    // Makes the layout take in the new memo height before its minimum is read.
    fBody->activate();
    const int h = fBody->totalMinimumSize().height();
    setMinimumHeight(h);
    setMaximumHeight(fSingle ? h : QWIDGETSIZE_MAX);
    // Returns the window to its smallest height, also when the user had made it taller; the width
    // stays.
    resize(width(), h);
}

// Reduces all breaks to LF before expanding them, so none is doubled: a CR LF b CR c becomes a LF
// b LF c, then a CR LF b CR LF c. Expanding at once would turn the CR LF into CR CR LF.
QString TInputForm::Answer() const
{
    QString text = InputMemo->toPlainText();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

// Joins lines without a space: 12 and 34 on two lines become 1234. Text without a break returns
// early, which leaves the cursor and the undo history alone; setPlainText resets both.
void TInputForm::MemoChanged()
{
    if (!fSingle || fStripping)
        return;
    const QString text = InputMemo->toPlainText();
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) && !text.contains(QChar(0x2029)))
        return;
    // setPlainText emits textChanged and so calls this method again; the flag ends that inner call
    // at once.
    fStripping = true;
    QString flat = text;
    flat.remove(QLatin1Char('\r'));
    flat.remove(QLatin1Char('\n'));
    flat.remove(QChar(0x2029));
    InputMemo->setPlainText(flat);
    QTextCursor c = InputMemo->textCursor();
    c.movePosition(QTextCursor::End);
    InputMemo->setTextCursor(c);
    fStripping = false;
}

void TInputForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    InputMemo->setFocus();
    // Typing straight away replaces the default text.
    InputMemo->selectAll();
    OnTopCheck->setChecked(fStayOnTop);
}

// Sees the memo's keys before the memo does, which would take Enter as a line break. Ctrl+Enter
// answers in both modes, Escape cancels, and keys not handled here go on to the memo.
bool TInputForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == InputMemo && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & Qt::ControlModifier)) {
            done(vdkdlg::mrOk);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            done(vdkdlg::mrCancel);
            return true;
        }
        // One line: Enter answers instead of breaking the line.
        if (enter && fSingle) {
            done(vdkdlg::mrOk);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
