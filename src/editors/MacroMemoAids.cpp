/*
 * Gives a plain-text editor a line-number gutter and help with macros: dialogs, comment marks,
 * hints and automatic closing braces. AttachMacroMemo comes first, with Memo already set; until
 * then MacroMemoEvent does nothing. A mouse press sorts the token under it into flags and fills
 * SelMacroText, a double click acts on those flags, and the release carries out a pending item
 * switch. Mouse moves take a separate path through MemoHintAt and the hint timer. Several helpers
 * count positions from 1 while text cursors count from 0, which explains the small offsets
 * throughout.
 */
#include "editors/MacroMemoAids.h"

#include "controls/ControlTexts.h"
#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "editors/MacroTokenizer.h"
#include "editors/PhraseContent.h"
#include "editors/PhraseFrame.h"
#include "editors/SynVdkMacrosSyn.h"
#include "macros/MacroCommandTable.h"
#include "macros/MacroFunctions.h"
#include "platform/ShellLauncher.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

using vdkctl::TranslateStr;

namespace {

// Holds no state of its own: width and painting come from the memo, which can reach the editor's
// protected block geometry.
class TGutter : public QWidget {
public:
    explicit TGutter(TPhraseMemo* memo) : QWidget(memo), fMemo(memo) {}
    QSize sizeHint() const override { return QSize(fMemo->GutterWidth(), 0); }

protected:
    void paintEvent(QPaintEvent* event) override { fMemo->PaintGutter(event); }

private:
    TPhraseMemo* fMemo;
};

bool IsMacroToken(const QString& name)
{
    return name == u"Macro" || name == u"Reserved Word";
}

} // namespace

TPhraseMemo::TPhraseMemo(QWidget* parent) : QPlainTextEdit(parent), fGutter(new TGutter(this))
{
    fGutter->hide();
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { UpdateGutter(); });
    // A nonzero dy means the text scrolled, so the gutter's pixels move along; otherwise just the
    // changed strip is repainted.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        if (!fGutterVisible)
            return;
        if (dy)
            fGutter->scroll(0, dy);
        else
            fGutter->update(0, rect.y(), fGutter->width(), rect.height());
    });
}

int TPhraseMemo::GutterWidth() const
{
    if (!fGutterVisible)
        return 0;
    const int digits = QString::number(qMax(1, blockCount())).size();
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * qMax(2, digits);
}

void TPhraseMemo::SetGutterVisible(bool visible)
{
    // The flag must be set before UpdateGutter, which reads it through GutterWidth.
    fGutterVisible = visible;
    fGutter->setVisible(visible);
    UpdateGutter();
}

void TPhraseMemo::UpdateGutter()
{
    setViewportMargins(GutterWidth(), 0, 0, 0);
    const QRect r = contentsRect();
    fGutter->setGeometry(r.left(), r.top(), GutterWidth(), r.height());
}

void TPhraseMemo::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    UpdateGutter();
}

// Starts at the first visible block, shifted by the scroll offset, and adds up block heights until
// it passes the area to repaint. A wrapped paragraph gets one number, on its first row, since the
// height of the whole block is added afterwards.
void TPhraseMemo::PaintGutter(QPaintEvent* event)
{
    QPainter painter(fGutter);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    QTextBlock block = firstVisibleBlock();
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible())
            painter.drawText(0, top, fGutter->width() - 4, fontMetrics().height(), Qt::AlignRight,
                             QString::number(block.blockNumber() + 1));
        block = block.next();
        top += height;
    }
}

TMacroMemoAids::TMacroMemoAids() = default;
TMacroMemoAids::~TMacroMemoAids() = default;

// The default host is built on first need and then kept. Host is looked at on each call, so one
// set later takes over from there.
IPhraseFrameHost& TMacroMemoAids::HostOrDefault() const
{
    if (Host)
        return *Host;
    if (!fDefaultHost)
        fDefaultHost = std::make_unique<TDefaultPhraseFrameHost>();
    return *fDefaultHost;
}

// Keys reach the memo, mouse events its viewport, and the gutter is a widget of its own, so all
// three need the filter. The timer belongs to owner but its lambda holds this object, which must
// therefore live as long as the timer can fire. Mouse tracking delivers moves without a pressed
// button, which the hints need.
void TMacroMemoAids::AttachMacroMemo(QObject* owner)
{
    HintTimer = new QTimer(owner);
    HintTimer->setObjectName(QStringLiteral("HintTimer"));
    HintTimer->setSingleShot(true);
    HintTimer->setInterval(1000);
    QObject::connect(HintTimer, &QTimer::timeout, owner, [this] { HintTimerTimer(); });
    Memo->installEventFilter(owner);
    Memo->viewport()->installEventFilter(owner);
    Memo->viewport()->setMouseTracking(true);
    Memo->Gutter()->installEventFilter(owner);
}

void TMacroMemoAids::ClearMacroClickFlags()
{
    InGutter = InMacro = InComment = InAutotext = InPath = DoItemSwitch = false;
}

void TMacroMemoAids::MacroClick(int commandIndex)
{
    InsertMacroText(HostOrDefault().ShowMacroDialog(commandIndex, QString()));
}

// Writes the macro directly when the position yields an attribute; otherwise the dialog for the
// same command index, 5, asks for it.
void TMacroMemoAids::LDAPClick(int position)
{
    const QString attribute = vdkmacro::GetLdapAttribute(position);
    const vdkmacro::TMacroCommand* row = vdkmacro::MacroCommandAt(5);
    if (attribute.isEmpty() || !row)
        InsertMacroText(HostOrDefault().ShowMacroDialog(5, QString()));
    else
        InsertMacroText(QStringLiteral("{#%1 %2}").arg(QString::fromUtf16(row->Name), attribute));
}

// SelMacroStart goes in as the 1-based caret and comes back as the 1-based position of the first
// character after "{#". In "ab{#Date}" that is 5, with "Date" as SelMacroText.
void TMacroMemoAids::FindMacroAt(int index0)
{
    SelMacroStart = index0 + 1;
    vdkmacro::FindMacroRange(Memo->toPlainText(), SelMacroStart, QStringLiteral("{#"), SelMacroText,
                             QStringLiteral("}"));
}

// Also sets SelMacroStart and SelMacroText as a side effect, once the token test is passed; plain
// identifiers return before the search.
bool TMacroMemoAids::IsInMacro()
{
    if (!MemoPageShown())
        return false;
    const QTextCursor c = Memo->textCursor();
    const TMacroAttribute* a = Highlighter->TokenAt(c.block(), c.positionInBlock());
    if (!a || a->FriendlyName == u"Identifier")
        return false;
    FindMacroAt(c.position());
    return !SelMacroText.isEmpty();
}

// Relies on SelMacroText and SelMacroStart from a FindMacroAt on the same, unchanged text. An
// unknown command or an empty dialog result leaves the document as it was.
void TMacroMemoAids::EditMacro()
{
    if (SelMacroText.isEmpty() || !MemoEditable())
        return;
    const int command = vdkmacro::FindMacroCommand(vdkmacro::GetMacroName(SelMacroText));
    if (command < 0)
        return;
    const QString params =
        command == vdkmacro::kSimKeyCommandIndex ? SelMacroText : vdkmacro::GetMacroParams(SelMacroText);
    const QString macro = HostOrDefault().ShowMacroDialog(command, params);
    if (macro.isEmpty())
        return;
    const int caret = Memo->textCursor().position();
    // The range takes in both braces. For "ab{#Date}" from is 5 - 3 = 2 and the end is 2 + 4 + 3 =
    // 9, just behind the "}".
    const int from = SelMacroStart - 3; // the "{" in 0-based terms
    // characterCount includes the final paragraph separator, so one less is the last position a
    // cursor may take.
    const int last = Memo->document()->characterCount() - 1;
    QTextCursor c(Memo->document());
    c.setPosition(qBound(0, from, last));
    c.setPosition(qBound(0, from + int(SelMacroText.size()) + 3, last), QTextCursor::KeepAnchor);
    c.beginEditBlock();
    c.insertText(macro);
    c.endEditBlock();
    QTextCursor back = Memo->textCursor();
    back.setPosition(qMin(caret, Memo->document()->characterCount() - 1));
    Memo->setTextCursor(back);
}

void TMacroMemoAids::CommentActExecute()
{
    QTextCursor c = Memo->textCursor();
    if (!c.hasSelection() || !MemoEditable())
        return;
    const int start = c.selectionStart(), end = c.selectionEnd();
    c.beginEditBlock();
    // The closing mark goes in first, so that start still holds for the opening one. With 2 to 5
    // selected, the finished comment ends at 9, which is end + 4.
    c.setPosition(end);
    c.insertText(QStringLiteral("*)"));
    c.setPosition(start);
    c.insertText(QStringLiteral("(*"));
    c.endEditBlock();
    c.setPosition(end + 4);
    Memo->setTextCursor(c);
}

void TMacroMemoAids::UncommentActExecute()
{
    if (!MemoEditable())
        return;
    const QString text = Memo->toPlainText();
    int pos = Memo->textCursor().position() + 1;
    QString inner;
    vdkmacro::FindMacroRange(text, pos, QStringLiteral("(*"), inner, QStringLiteral("*)"));
    // Checks that the search really stopped behind an opening mark. In "a(*b*)" pos becomes 4, so
    // open is 1 and close is 4 - 1 + 1 = 4, where "*)" must stand.
    if (pos < 3 || text.mid(pos - 3, 2) != QStringLiteral("(*"))
        return;
    const int open = pos - 3;
    const int close = pos - 1 + int(inner.size());
    if (text.mid(close, 2) != QStringLiteral("*)"))
        return;
    QTextCursor c(Memo->document());
    // The closing mark is removed first, since removing the opening one would shift it by two.
    c.beginEditBlock();
    c.setPosition(close);
    c.setPosition(close + 2, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    c.setPosition(open);
    c.setPosition(open + 2, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    c.endEditBlock();
    c.setPosition(open);
    Memo->setTextCursor(c);
    InComment = false;
}

void TMacroMemoAids::OpenPathInExplorer(const QString& value)
{
    const QString path = vdkphrase::PathOfOptionValue(value);
    const QFileInfo info(path);
    vdk::TShellLauncher* shell = vdk::ShellLauncher();
    // A value in a phrase may come from anybody's file: it is shown, never run.
    if (shell && !path.isEmpty() && QDir::isAbsolutePath(path) && info.isFile())
        shell->ShowInFolder(info.absoluteFilePath());
    else if (shell && !path.isEmpty() && QDir::isAbsolutePath(path) && info.isDir())
        shell->OpenDocument(info.absoluteFilePath());
    else
        DialogService().ExMessage(TranslateStr(823), TranslateStr(1151) + QStringLiteral("\n") + path, vdkdlg::OK);
}

// Clears the flags and then sets at most one, so a later double click has a single meaning.
// WasClicked stays set and ends the special Tab handling in MacroMemoKeyPress.
void TMacroMemoAids::MemoMouseDown(const QPoint& pos)
{
    InGutter = InMacro = InComment = InAutotext = InPath = false;
    WasClicked = true;
    const QTextCursor c = Memo->cursorForPosition(pos);
    const TMacroAttribute* a = Highlighter->TokenAt(c.block(), c.positionInBlock());
    if (!a || c.block().text().isEmpty())
        return;
    const QString name = a->FriendlyName;
    // Each paragraph break is one character in the plain text, so document positions serve
    // directly as indexes into it.
    const QString text = Memo->toPlainText();
    if (IsMacroToken(name)) {
        FindMacroAt(c.position());
        InMacro = !SelMacroText.isEmpty();
    } else if (name == u"Comment") {
        InComment = true;
    } else if (name == u"Attribute Value") {
        const int q = c.position() + 1;
        // The value token under the mouse: from its start to the next blank or brace.
        int from = c.position(), to = c.position();
        while (from > 0 && text.at(from - 1) != u' ' && text.at(from - 1) != u'\n')
            --from;
        while (to < text.size() && text.at(to) != u'}' && text.at(to) != u'\n' && text.at(to) != u' ')
            ++to;
        if (vdkphrase::IsInsertOptionAt(text, q)) {
            InAutotext = true;
            SelMacroText = text.mid(from, to - from).trimmed();
        } else if (vdkphrase::IsPathOptionAt(text, q)) {
            InPath = true;
            // An insert value ends at the first blank, but a path may contain blanks and runs on
            // to the brace or line end: from the "C" of "C:\My Docs}", to stops after "My" and end
            // after "Docs".
            int end = to;
            while (end < text.size() && text.at(end) != u'}' && text.at(end) != u'\n')
                ++end;
            SelMacroText = text.mid(from, end - from);
        }
    }
}

void TMacroMemoAids::MemoDblClick()
{
    if (InGutter) {
        HostOrDefault().ToggleGutter();
    } else if (InMacro) {
        QTextCursor c = Memo->textCursor();
        c.clearSelection();
        Memo->setTextCursor(c);
        EditMacro();
    } else if (InAutotext) {
        // The event filter runs before the memo handles the double click, so the switch is only
        // noted here and left to the button's release.
        DoItemSwitch = true;
    } else if (InPath) {
        OpenPathInExplorer(SelMacroText);
    }
}

void TMacroMemoAids::MemoMouseUp()
{
    if (!DoItemSwitch)
        return;
    // Cleared before the host is called, so a release arriving during that call cannot switch
    // again.
    DoItemSwitch = false;
    HostOrDefault().SelectItemByAutotext(SelMacroText);
}

QString TMacroMemoAids::MemoHintAt(const QPoint& pos) const
{
    const QTextCursor c = Memo->cursorForPosition(pos);
    // What the expansion would do with a macro it cannot run comes first.
    if (const int mistake = Highlighter->MistakeAt(c.position()))
        return TranslateStr(mistake);
    const TMacroAttribute* a = Highlighter->TokenAt(c.block(), c.positionInBlock());
    if (!a)
        return QString();
    const QString name = a->FriendlyName;
    if (IsMacroToken(name)) {
        const QString block = c.block().text();
        int from = c.positionInBlock(), to = from;
        // The left walk stops behind "#" and the right one before "}", so the lookup gets the bare
        // name: pointing into {#Name} gives from = 2 and to = 6.
        while (from > 0 && !TMacroTokenizer::IsWordBreakChar(block.at(from - 1)) && block.at(from - 1) != u'#')
            --from;
        while (to < block.size() && !TMacroTokenizer::IsWordBreakChar(block.at(to)) && block.at(to) != u'}')
            ++to;
        const int command = vdkmacro::FindMacroCommand(block.mid(from, to - from).trimmed());
        return command < 0 ? QString() : TranslateStr(vdkmacro::GetMacroCaptionId(command));
    }
    if (name == u"Attribute Value") {
        const QString text = Memo->toPlainText();
        if (vdkphrase::IsInsertOptionAt(text, c.position() + 1))
            return TranslateStr(2750);
        if (vdkphrase::IsPathOptionAt(text, c.position() + 1))
            return TranslateStr(2751);
    }
    return QString();
}

// Each move hides the old hint and restarts the wait. The pointer shape changes at once, while the
// text appears only after the timer's second of rest.
void TMacroMemoAids::MemoMouseMove(const QPoint& pos)
{
    QToolTip::hideText();
    HintTimer->stop();
    fPendingHint = MemoHintAt(pos);
    Memo->viewport()->setCursor(fPendingHint.isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
    if (fPendingHint.isEmpty())
        return;
    LastMacroHintPos = QCursor::pos();
    HintTimer->start();
}

void TMacroMemoAids::HintTimerTimer()
{
    HintTimer->stop();
    // Only for a mouse that rested where the hint was found.
    if (!fPendingHint.isEmpty() && QCursor::pos() == LastMacroHintPos)
        QToolTip::showText(LastMacroHintPos, fPendingHint, Memo);
}

bool TMacroMemoAids::MacroMemoKeyPress(QPlainTextEdit* memo, QKeyEvent* event)
{
    // Tab leaves the memo only at its very start and before any mouse click there; elsewhere it
    // falls through to the editor.
    if (memo == Memo && event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier && !WasClicked
        && Memo->textCursor().position() == 0) {
        MemoTabOut();
        return true;
    }
    if (memo->isReadOnly())
        return false;
    if (event->text() == QStringLiteral("}"))
        return StepOverClosingBrace(memo);
    if (event->text() != QStringLiteral("#"))
        return false;
    QTextCursor c = memo->textCursor();
    if (c.hasSelection())
        return false;
    const QString text = vdkphrase::CleanPlainText(memo->toPlainText());
    if (!vdkphrase::NeedsClosingBrace(text, c.position()))
        return false;
    c.beginEditBlock();
    // With "{" typed and the caret at 1, the text becomes "{#}" and the caret ends at 2, between
    // "#" and "}". The edit block makes this one undo step.
    c.insertText(QStringLiteral("#}"));
    c.movePosition(QTextCursor::Left);
    c.endEditBlock();
    memo->setTextCursor(c);
    // Text typed at the caret goes in front of the brace, and the brace's cursor moves with it.
    QTextCursor brace(memo->document());
    brace.setPosition(c.position());
    fClosingBraces.append(brace);
    return true;
}

// Lets a typed "}" pass over one that was put in automatically instead of doubling it. After "{#}"
// and four typed letters, the stored cursor has moved from 2 to 6, where the caret is too, so the
// caret goes to 7. The entry is then dropped, and the next "}" is typed normally.
bool TMacroMemoAids::StepOverClosingBrace(QPlainTextEdit* memo)
{
    QTextCursor c = memo->textCursor();
    QTextDocument* document = memo->document();
    // A brace deleted, or a text loaded since, leaves nothing to step over.
    fClosingBraces.removeIf([document](const QTextCursor& b) {
        return b.isNull() || b.document() != document || document->characterAt(b.position()) != u'}';
    });
    if (c.hasSelection())
        return false;
    const qsizetype at = std::find_if(fClosingBraces.cbegin(), fClosingBraces.cend(),
                                      [&c](const QTextCursor& b) { return b.position() == c.position(); })
        - fClosingBraces.cbegin();
    if (at >= fClosingBraces.size())
        return false;
    fClosingBraces.removeAt(at);
    c.movePosition(QTextCursor::Right);
    memo->setTextCursor(c);
    return true;
}

// Returning true withholds the event from the widget. Mouse presses, moves and double clicks in
// the text return false, so the editor still places its caret and selects as usual.
bool TMacroMemoAids::MacroMemoEvent(QObject* watched, QEvent* event)
{
    if (!Memo || !HintTimer)
        return false;
    if (watched == Memo->viewport()) {
        // Only the mouse cases may treat the event as a mouse event.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                MemoMouseDown(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        case QEvent::MouseButtonDblClick:
            MemoDblClick();
            break;
        case QEvent::MouseButtonRelease:
            MemoMouseUp();
            break;
        case QEvent::MouseMove:
            MemoMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        case QEvent::ToolTip:
            // The hint timer shows the hints.
            return true;
        default:
            break;
        }
    } else if (watched == Memo->Gutter()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // A press in the gutter cancels what an earlier press in the text had marked, so the
            // double click toggles the gutter and nothing else.
            ClearMacroClickFlags();
            InGutter = true;
            WasClicked = true;
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            MemoDblClick();
            return true;
        }
    } else if (watched == Memo && event->type() == QEvent::KeyPress) {
        return MacroMemoKeyPress(Memo, static_cast<QKeyEvent*>(event));
    }
    return false;
}
