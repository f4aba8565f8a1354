/*
 * Builds a row of text-only actions for one text editor and turns each press into a change at its
 * caret or selection. Bold, italic, underline and font choices go through MergeFormat; links,
 * lists and pictures work on a copy of the editor's cursor. The editor signals back: a new caret
 * format refreshes the check marks, and a moved caret may lose a link's format. The
 * horizontal-line action is optional, so its pointer has to be tested before use.
 */
#include "editors/FormatToolBar.h"

#include "controls/ControlTexts.h"
#include "controls/DialogService.h"
#include "editors/RichLinks.h"

#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QImage>
#include <QKeySequence>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextList>
#include <QUrl>

namespace {

QAction* Button(QToolBar* bar, const char* name, const QString& text, bool checkable = false)
{
    QAction* a = bar->addAction(text);
    a->setObjectName(QLatin1String(name));
    a->setCheckable(checkable);
    return a;
}

} // namespace

TFormatToolBar::TFormatToolBar(QTextEdit* editor, bool withLine, QWidget* parent) : QToolBar(parent), fEditor(editor)
{
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    FontBtn = Button(this, "FontBtn", QStringLiteral("A"));
    addSeparator();
    BoldBtn = Button(this, "BoldBtn", QStringLiteral("B"), true);
    QFont f = font();
    f.setBold(true);
    BoldBtn->setFont(f);
    ItalBtn = Button(this, "ItalBtn", QStringLiteral("I"), true);
    f = font();
    f.setItalic(true);
    ItalBtn->setFont(f);
    UnderBtn = Button(this, "UnderBtn", QStringLiteral("U"), true);
    f = font();
    f.setUnderline(true);
    UnderBtn->setFont(f);
    addSeparator();
    LeftBtn = Button(this, "LeftBtn", QStringLiteral("\u2190"));
    CenterBtn = Button(this, "CenterBtn", QStringLiteral("\u2194"));
    RightBtn = Button(this, "RightBtn", QStringLiteral("\u2192"));
    FillBtn = Button(this, "FillBtn", QStringLiteral("\u2261"));
    addSeparator();
    UnOrderBtn = Button(this, "UnOrderBtn", QStringLiteral("\u2022"));
    OrderBtn = Button(this, "OrderBtn", QStringLiteral("1."));
    addSeparator();
    ImgBtn = Button(this, "ImgBtn", QStringLiteral("\u25a3"));
    LinkBtn = Button(this, "LinkBtn", QStringLiteral("\u2197"));
    if (withLine)
        SepBtn = Button(this, "SepBtn", QStringLiteral("\u2014"));
    // chopped(3) takes "Btn" off the name, so "BoldBtn" gives the tooltip "Bold"; an action added
    // here needs a name with that ending. SepBtn stays out because it may be null.
    for (QAction* a : {FontBtn, BoldBtn, ItalBtn, UnderBtn, LeftBtn, CenterBtn, RightBtn, FillBtn, UnOrderBtn,
                       OrderBtn, ImgBtn, LinkBtn})
        a->setToolTip(a->objectName().chopped(3));
    // Rich-edit controls answer Ctrl+B, Ctrl+I and Ctrl+U themselves; QTextEdit
    // does not, so the buttons take the keys while their editor has the focus.
    const std::pair<QAction*, QKeySequence::StandardKey> keys[] = {
        {BoldBtn, QKeySequence::Bold}, {ItalBtn, QKeySequence::Italic}, {UnderBtn, QKeySequence::Underline}};
    // With WidgetShortcut a key fires only when a widget carrying the action has the focus, hence
    // addAction on the editor as well as on the bar.
    for (const auto& [button, key] : keys) {
        button->setShortcut(key);
        button->setShortcutContext(Qt::WidgetShortcut);
        fEditor->addAction(button);
    }
    connect(FontBtn, &QAction::triggered, this, [this] { ChooseFont(); });
    connect(BoldBtn, &QAction::triggered, this, [this] { ToggleBold(); });
    connect(ItalBtn, &QAction::triggered, this, [this] { ToggleItalic(); });
    connect(UnderBtn, &QAction::triggered, this, [this] { ToggleUnderline(); });
    // Without AlignAbsolute, Qt swaps left and right in right-to-left paragraphs, against the
    // arrow on the button.
    connect(LeftBtn, &QAction::triggered, this, [this] { SetAlignment(Qt::AlignLeft | Qt::AlignAbsolute); });
    connect(CenterBtn, &QAction::triggered, this, [this] { SetAlignment(Qt::AlignHCenter); });
    connect(RightBtn, &QAction::triggered, this, [this] { SetAlignment(Qt::AlignRight | Qt::AlignAbsolute); });
    connect(FillBtn, &QAction::triggered, this, [this] { SetAlignment(Qt::AlignJustify); });
    connect(UnOrderBtn, &QAction::triggered, this, [this] { MakeList(false); });
    connect(OrderBtn, &QAction::triggered, this, [this] { MakeList(true); });
    connect(ImgBtn, &QAction::triggered, this, [this] { InsertPicture(); });
    connect(LinkBtn, &QAction::triggered, this, [this] { InsertLink(); });
    if (SepBtn)
        connect(SepBtn, &QAction::triggered, this, [this] { InsertLine(); });
    connect(fEditor, &QTextEdit::currentCharFormatChanged, this, [this] { UpdateChecks(); });
    connect(fEditor, &QTextEdit::cursorPositionChanged, this, [this] { LeaveLinkAtCaret(); });
}

namespace {

// The link the character after (or before) the position belongs to; empty
// outside links and beyond the ends of the paragraph.
QString LinkBeside(const QTextDocument* doc, int pos, bool after)
{
    QTextCursor c(const_cast<QTextDocument*>(doc));
    c.setPosition(pos);
    // At the start of a non-empty paragraph charFormat reports the character that follows, so
    // without this check a link opening the paragraph would seem to lie before the caret as well.
    if (after ? c.atBlockEnd() : c.atBlockStart())
        return QString();
    if (after)
        c.movePosition(QTextCursor::NextCharacter);
    // A cursor's format is that of the character before it.
    const QTextCharFormat f = c.charFormat();
    return f.isAnchor() ? f.anchorHref() : QString();
}

} // namespace

// Decides by comparing the link targets left and right of the caret. Between adjoining links with
// different targets, typed text joins neither; adjoining links with equal targets count as one.
void TFormatToolBar::LeaveLinkAtCaret()
{
    const QTextCursor cursor = fEditor->textCursor();
    // On a selection, setCurrentCharFormat would reformat the selected text and strip its links.
    if (cursor.hasSelection())
        return;
    const QTextDocument* doc = fEditor->document();
    const int pos = cursor.position();
    const QString before = LinkBeside(doc, pos, false);
    const QString after = LinkBeside(doc, pos, true);
    // Inside a link its text is edited; at either edge, and in an empty
    // paragraph an Enter started there, what is typed stays outside it.
    if (!before.isEmpty() && before == after)
        return;
    QTextCharFormat f = fEditor->currentCharFormat();
    if (!f.isAnchor())
        return;
    // Target, underline and text colour go together, so typed text neither links nor looks like a
    // link; weight, slant and font stay.
    f.setAnchor(false);
    for (int property : {QTextFormat::AnchorHref, QTextFormat::AnchorName, QTextFormat::FontUnderline,
                         QTextFormat::TextUnderlineStyle, QTextFormat::ForegroundBrush})
        f.clearProperty(property);
    fEditor->setCurrentCharFormat(f);
}

// The word is selected on a copy of the cursor, so no selection appears in the editor. The second
// merge sets the format for what is typed next, and alone counts when the caret touches no word.
// Properties absent from the format survive: a bold press on an italic word keeps it italic.
void TFormatToolBar::MergeFormat(const QTextCharFormat& format)
{
    QTextCursor cursor = fEditor->textCursor();
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    cursor.mergeCharFormat(format);
    fEditor->mergeCurrentCharFormat(format);
}

void TFormatToolBar::ToggleBold()
{
    QTextCharFormat f;
    // Weights from Bold up count as bold: 900 goes to Normal, and 300 goes to Bold, from where the
    // next press leads to Normal and not back to 300.
    f.setFontWeight(fEditor->fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
    MergeFormat(f);
}

void TFormatToolBar::ToggleItalic()
{
    QTextCharFormat f;
    f.setFontItalic(!fEditor->fontItalic());
    MergeFormat(f);
}

void TFormatToolBar::ToggleUnderline()
{
    QTextCharFormat f;
    f.setFontUnderline(!fEditor->fontUnderline());
    MergeFormat(f);
}

void TFormatToolBar::SetAlignment(Qt::Alignment alignment)
{
    fEditor->setAlignment(alignment);
}

void TFormatToolBar::MakeList(bool ordered)
{
    QTextCursor cursor = fEditor->textCursor();
    cursor.beginEditBlock();
    if (QTextList* list = cursor.currentList()) {
        // A second press on the same kind ends the list.
        const bool same = (list->format().style() == QTextListFormat::ListDecimal) == ordered;
        QTextBlockFormat block = cursor.blockFormat();
        list->remove(cursor.block());
        block.setIndent(0);
        cursor.setBlockFormat(block);
        if (!same)
            cursor.createList(ordered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
    } else {
        cursor.createList(ordered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc);
    }
    cursor.endEditBlock();
}

void TFormatToolBar::InsertPicture()
{
    const std::optional<QString> file =
        DialogService().OpenFileName(QString(), QStringLiteral("png"),
                                     QStringLiteral("Pictures|*.png;*.jpg;*.jpeg;*.gif;*.bmp|All|*.*"));
    if (!file)
        return;
    QImage image(*file);
    if (image.isNull())
        return;
    // The picture goes into the document itself, so the phrase never refers to a file that may go.
    const QString name = QStringLiteral("vdkimg://%1").arg(QFileInfo(*file).fileName());
    // The image is registered before anything refers to its name, so the layout finds it once the
    // picture is inserted.
    fEditor->document()->addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat f;
    f.setName(name);
    f.setWidth(image.width());
    f.setHeight(image.height());
    fEditor->textCursor().insertImage(f);
}

void TFormatToolBar::InsertLink()
{
    const std::optional<QString> target =
        DialogService().InputText(vdkctl::TranslateStr(158), QStringLiteral("URL:"), QStringLiteral("https://"));
    if (!target || target->trimmed().isEmpty())
        return;
    QTextCursor cursor = fEditor->textCursor();
    const QTextCharFormat f = vdkrichlink::LinkFormat(target->trimmed());
    cursor.beginEditBlock();
    if (cursor.hasSelection())
        cursor.mergeCharFormat(f);
    else
        cursor.insertText(target->trimmed(), f);
    cursor.endEditBlock();
    // The cursor is a copy, so it has to be handed back. After inserted text the caret stands at
    // the link's end and its format is cleared there; with a selection the last call returns at
    // once.
    fEditor->setTextCursor(cursor);
    LeaveLinkAtCaret();
}

void TFormatToolBar::InsertLine()
{
    fEditor->textCursor().insertHtml(QStringLiteral("<hr>"));
}

void TFormatToolBar::ChooseFont()
{
    QFontDialog dialog(fEditor->currentFont(), fEditor);
    dialog.setObjectName(QStringLiteral("FontDialog"));
    if (DialogService().ExecDialog(&dialog) != QDialog::Accepted)
        return;
    QTextCharFormat f;
    // setFont fills in every font property, so the merge replaces family, size, weight, slant and
    // underline together, while colour and link target survive.
    f.setFont(dialog.selectedFont());
    MergeFormat(f);
}

// Uses the same Bold threshold as ToggleBold, so mark and press agree. setChecked emits toggled
// but not triggered, so refreshing a mark does not run its command.
void TFormatToolBar::UpdateChecks()
{
    BoldBtn->setChecked(fEditor->fontWeight() >= QFont::Bold);
    ItalBtn->setChecked(fEditor->fontItalic());
    UnderBtn->setChecked(fEditor->fontUnderline());
}
