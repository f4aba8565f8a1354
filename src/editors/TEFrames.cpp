/*
 * Builds the editor pages for a phrase group and for a phrase, fills them from the data object and
 * writes them back. LoadData takes over the object and fills the controls; SaveData copies them
 * back and ends with NoticeChanged; objects of another type are ignored. The phrase page stacks a
 * plain and a rich editor, and fViewMode says which is in use: 0 plain, 1 rich. ShowContent
 * settles the mode from the snippet, and StoreContent, the edit commands, the popup and macro
 * insertion follow it. fSkipTextChange is set while ShowContent fills the editors, so that loading
 * does not clear WasNew.
 */
#include "editors/TEFrames.h"

#include "controls/DialogParts.h"
#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "core/Translator.h"
#include "data/TEData.h"
#include "data/TEGroup.h"
#include "editors/FormatToolBar.h"
#include "editors/PhraseContent.h"
#include "editors/PhraseFrame.h"
#include "editors/RichLinks.h"
#include "editors/SynVdkMacrosSyn.h"
#include "richtext/RichTextConvert.h"
#include "richtext/RtfReader.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace vdkteframe {

// Position in ExpandCombo for a stored mode: 7 is the first entry, 1 the last, and any other mode
// shows as the middle one.
int ExpandIndexOfMode(int rightMode)
{
    return rightMode == 7 ? 0 : rightMode == 1 ? 2 : 1;
}

// The way back for saving. Modes 7, 1 and 2 survive a round trip; another mode, say 3, loads as
// index 1 and is saved as 2. No selection (-1) also gives 2.
int ModeOfExpandIndex(int index)
{
    return index == 0 ? 7 : index == 2 ? 1 : 2;
}

// Automatic outranks the case flag: with both set the result is 2. SaveData of the phrase page
// reads the same numbers back, so they must match the order of the entries in CaseCombo.
int CaseIndex(bool caseSensitive, bool autoCase)
{
    return autoCase ? 2 : caseSensitive ? 0 : 1;
}

} // namespace vdkteframe

namespace {

QString text(int id)
{
    return TFTLanguage::DisplayText(Translator().TranslateStr(id));
}

QAction* namedAction(QMenu* menu, const char* name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

QLabel* boldLabel(QWidget* parent, const char* name, int tag, const QString& caption)
{
    QLabel* label = vdkctl::MakeLabel(parent, name, tag);
    label->setText(caption);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

// The description's label with the button that goes back along the references
// followed; the window shows the button while there is a way back.
QHBoxLayout* descriptionRow(QWidget* frame, QLabel* label, QToolButton*& back)
{
    // Written through the reference, so building this row is what sets the frame's BackBtn.
    back = vdkctl::MakePart<QToolButton>(frame, "BackBtn", 179);
    back->setText(text(179));
    back->hide();
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addSpacing(6);
    row->addWidget(back);
    row->addStretch(1);
    return row;
}

} // namespace

TTEGroupFrame::TTEGroupFrame(QWidget* parent) : TEditorFrame(parent)
{
    DescLbl = boldLabel(this, "DescLbl", 40, text(40));
    DescEdit = vdkctl::MakePart<QLineEdit>(this, "DescEdit", 50);
    DescLbl->setBuddy(DescEdit);
    ExpandLbl = boldLabel(this, "ExpandLbl", 0, QStringLiteral("Expand after:"));
    ExpandCombo = vdkctl::MakePart<QComboBox>(this, "ExpandCombo");
    // The order is fixed by ExpandIndexOfMode and ModeOfExpandIndex, which work with positions and
    // not with captions.
    ExpandCombo->addItems({QStringLiteral("Space"), QStringLiteral("Everything except letters and numbers"),
                           QStringLiteral("Any character")});
    SuggestCheck = vdkctl::MakeCheck(this, "SuggestCheck", 0, "Suggest phrase");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(descriptionRow(this, DescLbl, BackBtn));
    for (QWidget* w : std::initializer_list<QWidget*>{DescEdit, ExpandLbl, ExpandCombo, SuggestCheck})
        layout->addWidget(w);
    layout->addStretch(1);
}

// Data that is not a group leaves the page as it was, and does not show it either.
void TTEGroupFrame::LoadData(TCustomVdkData* Data, int LoadType, bool)
{
    auto* group = dynamic_cast<TTEGroup*>(Data);
    if (!group)
        return;
    curData = group;
    DescEdit->setText(group->Description());
    // After a rename only the description is refreshed, so choices not yet saved in the other
    // controls stay.
    if (LoadType != vdkframe::ltRename) {
        ExpandCombo->setCurrentIndex(vdkteframe::ExpandIndexOfMode(group->RightAutoCharsMode()));
        // The box is the opposite of the stored flag: ticked means AutoPaste is off. SaveData
        // turns it round again.
        SuggestCheck->setChecked(!group->AutoPaste());
    }
    show();
}

void TTEGroupFrame::SaveData()
{
    auto* group = dynamic_cast<TTEGroup*>(curData);
    if (!group)
        return;
    group->SetDescription(DescEdit->text());
    group->SetRightAutoCharsMode(TAutotextCharsMode(vdkteframe::ModeOfExpandIndex(ExpandCombo->currentIndex())));
    group->SetAutoPaste(!SuggestCheck->isChecked());
    // Comes after all three setters, so whoever is told finds the group complete.
    group->NoticeChanged();
}

TTEPhraseFrame::TTEPhraseFrame(QWidget* parent) : TEditorFrame(parent)
{
    DescLbl = boldLabel(this, "DescLbl", 40, text(40));
    DescEdit = vdkctl::MakePart<QLineEdit>(this, "DescEdit", 50);
    DescLbl->setBuddy(DescEdit);
    ContentLbl = boldLabel(this, "ContentLbl", 0, QString());
    ViewControl = vdkctl::MakePart<QStackedWidget>(this, "ViewControl", 151);
    Memo = new TPhraseMemo(ViewControl);
    Memo->setObjectName(QStringLiteral("Memo"));
    // The memo's document is the highlighter's parent and deletes it.
    Highlighter = new TSynVdkMacrosSyn(Memo->document());
    RTFPanel = new QWidget(ViewControl);
    RTFPanel->setObjectName(QStringLiteral("RTFTab"));
    RichMemo = vdkctl::MakePart<QTextEdit>(RTFPanel, "RichMemo");
    RTFToolBar = new TFormatToolBar(RichMemo, false, RTFPanel);
    RTFToolBar->setObjectName(QStringLiteral("RTFToolBar"));
    auto* rtf = new QVBoxLayout(RTFPanel);
    rtf->setContentsMargins(0, 0, 0, 0);
    rtf->addWidget(RTFToolBar);
    rtf->addWidget(RichMemo, 1);
    ViewControl->addWidget(Memo);
    ViewControl->addWidget(RTFPanel);
    PlainBtn = vdkctl::MakePart<QPushButton>(this, "PlainBtn", 170);
    PlainBtn->setText(text(170));
    RTFBtn = vdkctl::MakePart<QPushButton>(this, "RTFBtn", 173);
    RTFBtn->setText(text(173));
    AbbrevLabel = boldLabel(this, "AbbrevLabel", 42, text(42));
    AbbrevEdit = vdkctl::MakePart<QLineEdit>(this, "AbbrevEdit", 52);
    AbbrevLabel->setBuddy(AbbrevEdit);
    CaseCombo = vdkctl::MakePart<QComboBox>(this, "CaseCombo");
    // Positions 0, 1 and 2 are the numbers CaseIndex returns and SaveData tests.
    CaseCombo->addItems({QStringLiteral("Case sensitive"), QStringLiteral("Case insensitive"),
                         QStringLiteral("Automatic")});

    PhrasePopup = new QMenu(this);
    PhrasePopup->setObjectName(QStringLiteral("PhrasePopup"));
    MacroItem = PhrasePopup->addMenu(Translator().TranslateStr(6514));
    MacroItem->setProperty("vdkTag", 6514);
    MacroItem->setObjectName(QStringLiteral("MacroItem"));
    PhrasePopup->addSeparator();
    EditUndo = namedAction(PhrasePopup, "EditUndo", text(270));
    PhrasePopup->addSeparator();
    EditCut = namedAction(PhrasePopup, "EditCut", text(271));
    EditCopy = namedAction(PhrasePopup, "EditCopy", text(272));
    EditPaste = namedAction(PhrasePopup, "EditPaste", text(273));
    EditDelete = namedAction(PhrasePopup, "EditDelete", text(274));
    EditSelectAll = namedAction(PhrasePopup, "EditSelectAll", text(275));
    PhrasePopup->addSeparator();
    CommentAct = namedAction(PhrasePopup, "CommentAct", text(194));
    UncommentAct = namedAction(PhrasePopup, "UncommentAct", text(193));
    UncommentAct->setVisible(false);
    FontItem = PhrasePopup->addMenu(Translator().TranslateStr(6515));
    FontItem->setProperty("vdkTag", 6515);
    FontItem->setObjectName(QStringLiteral("FontItem"));
    const std::pair<const char*, vdkphrase::TFontStep> steps[] = {{"Bigger", vdkphrase::TFontStep::Bigger},
                                                                   {"Smaller", vdkphrase::TFontStep::Smaller},
                                                                   {"Default", vdkphrase::TFontStep::Default}};
    for (const auto& [caption, step] : steps) {
        QAction* a = FontItem->addAction(QLatin1String(caption));
        // The step is copied into the lambda, because the loop variable is gone by the time the
        // action is triggered.
        connect(a, &QAction::triggered, this, [this, step = step] {
            QFont f = Memo->font();
            // pointSize is -1 for a font set in pixels; the step then starts from the default
            // size.
            f.setPointSize(vdkphrase::StepFontSize(f.pointSize() > 0 ? f.pointSize() : vdkphrase::DefaultPlainFontSize, step));
            Memo->setFont(f);
        });
    }
    PhrasePopup->addSeparator();
    PlainAct = namedAction(PhrasePopup, "PlainAct", text(170));
    RTFAct = namedAction(PhrasePopup, "RTFAct", text(173));

    auto* content = new QHBoxLayout;
    content->addWidget(ContentLbl, 1);
    content->addWidget(PlainBtn);
    content->addWidget(RTFBtn);
    auto* abbrev = new QHBoxLayout;
    abbrev->addWidget(AbbrevEdit, 1);
    abbrev->addWidget(CaseCombo);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(descriptionRow(this, DescLbl, BackBtn));
    layout->addWidget(DescEdit);
    layout->addLayout(content);
    layout->addWidget(ViewControl, 1);
    layout->addWidget(AbbrevLabel);
    layout->addLayout(abbrev);

    connect(DescEdit, &QLineEdit::textEdited, this, [this] { DescEditChange(); });
    // A change made outside the page's own filling means the content is no longer that of a new
    // phrase, so the description stops being copied into it.
    connect(Memo, &QPlainTextEdit::textChanged, this, [this] {
        if (!fSkipTextChange)
            WasNew = false;
    });
    connect(RichMemo, &QTextEdit::textChanged, this, [this] {
        if (!fSkipTextChange)
            WasNew = false;
    });
    // The buttons trigger the menu actions, so button and menu run the same code.
    connect(PlainBtn, &QPushButton::clicked, PlainAct, &QAction::trigger);
    connect(RTFBtn, &QPushButton::clicked, RTFAct, &QAction::trigger);
    connect(PlainAct, &QAction::triggered, this, [this] { PlainActExecute(); });
    connect(RTFAct, &QAction::triggered, this, [this] { RTFActExecute(); });
    // The numbers are the cases of EditAction; select all is its default branch.
    connect(EditUndo, &QAction::triggered, this, [this] { EditAction(0); });
    connect(EditCut, &QAction::triggered, this, [this] { EditAction(1); });
    connect(EditCopy, &QAction::triggered, this, [this] { EditAction(2); });
    connect(EditPaste, &QAction::triggered, this, [this] { EditAction(3); });
    connect(EditDelete, &QAction::triggered, this, [this] { EditAction(4); });
    connect(EditSelectAll, &QAction::triggered, this, [this] { EditAction(5); });
    connect(CommentAct, &QAction::triggered, this, [this] { CommentActExecute(); });
    connect(UncommentAct, &QAction::triggered, this, [this] { UncommentActExecute(); });
    for (QWidget* w : std::initializer_list<QWidget*>{Memo, RichMemo}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        // The popup is brought up to date for the current mode, caret and selection before it
        // appears.
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& at) {
            PhrasePopupPopup();
            PhrasePopup->popup(w->mapToGlobal(at));
        });
    }
    AttachMacroMemo(this);
    DescEdit->installEventFilter(this);
    RichMemo->installEventFilter(this);
}

TTEPhraseFrame::~TTEPhraseFrame() = default;

// Applies to both editors, so the setting holds when the view changes between plain and rich.
void TTEPhraseFrame::SetWordWrap(bool wrap)
{
    Memo->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    RichMemo->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

void TTEPhraseFrame::SetSyntaxHighlighting(bool on)
{
    // Turns off the colours only; the red underlines of mistakes stay.
    Highlighter->SetColoring(on);
}

// Null when nothing is loaded or the current data is not a phrase, so callers test it before use.
TTEData* TTEPhraseFrame::Snippet() const
{
    return dynamic_cast<TTEData*>(curData);
}

void TTEPhraseFrame::LoadData(TCustomVdkData* Data, int LoadType, bool)
{
    auto* snippet = dynamic_cast<TTEData*>(Data);
    if (!snippet)
        return;
    // Loading is no edit of the user's: the window hears of no focus move and the text keeps WasNew.
    const TSkipCheck skip(this);
    const QScopedValueRollback<bool> skipText(fSkipTextChange, true);
    curData = snippet;
    DescEdit->setText(snippet->Description());
    // A rename refreshes the description alone; text and abbreviation being edited are kept.
    if (LoadType != vdkframe::ltRename) {
        AbbrevEdit->setText(snippet->Autotext());
        CaseCombo->setCurrentIndex(vdkteframe::CaseIndex(snippet->CaseSensitive(), snippet->AutoCase()));
        const QString plain = snippet->PlainText();
        // New means the description is still the text 1001 and the content is empty or merely
        // repeats it. As long as this holds in plain view, typing a description fills the content
        // as well.
        WasNew = snippet->Description() == Translator().TranslateStr(1001)
            && (plain.isEmpty() || plain == snippet->Description());
        WasClicked = false;
        ClearMacroClickFlags();
        ShowContent();
    }
    show();
}

// Fills the editor that fits the snippet and sets what is visible around it. It replaces the text
// on the page, so anything to be kept must have been stored in the snippet before the call.
void TTEPhraseFrame::ShowContent()
{
    TTEData* snippet = Snippet();
    if (!snippet)
        return;
    // The previous value is put back at the end instead of false, because LoadData calls this with
    // the flag already set and needs it to stay set.
    const bool skip = std::exchange(fSkipTextChange, true);
    // A negative mode means none was stored; rich text then decides: with it the view is 1,
    // without it 0.
    fViewMode = snippet->StoredViewMode();
    if (fViewMode < 0)
        fViewMode = snippet->RichText().isEmpty() ? 0 : 1;
    fSupported = snippet->Supported();
    if (!fSupported)
        ContentLbl->setText(Translator().TranslateStr(6516));
    else if (fViewMode == 0 || fViewMode == 1)
        ContentLbl->setText(text(fViewMode == 0 ? 151 : 152));
    ViewControl->setVisible(fSupported);
    // Each switch is offered only when it leads to another view: in plain view the plain one is
    // hidden, in rich view the rich one. The buttons copy the visibility of their actions.
    PlainAct->setVisible(fSupported && fViewMode != 0);
    RTFAct->setVisible(fSupported && fViewMode != 1);
    PlainBtn->setVisible(PlainAct->isVisible());
    RTFBtn->setVisible(RTFAct->isVisible());
    FontItem->menuAction()->setVisible(fViewMode == 0);
    EditUndo->setVisible(fViewMode == 0 || fViewMode == 1);
    if (fViewMode == 0) {
        ViewControl->setCurrentWidget(Memo);
        Memo->setPlainText(snippet->PlainText());
        Memo->moveCursor(QTextCursor::Start);
    } else if (fViewMode == 1) {
        ViewControl->setCurrentWidget(RTFPanel);
        RichMemo->clear();
        // If the RTF cannot be read, the plain text is shown in the rich editor instead of
        // whatever the reader got through.
        if (vdk::rtf::ReadRtf(vdk::rtf::StoredFormBytes(snippet->RichText()), *RichMemo->document()).Ok)
            vdkrichlink::StyleLinks(*RichMemo->document());
        else
            RichMemo->setPlainText(snippet->PlainText());
        // Must come after filling and styling, which count as modifications. StoreContent writes
        // rich text back only if the document is modified, so without this merely viewing a phrase
        // would replace its RTF.
        RichMemo->document()->setModified(false);
    }
    fSkipTextChange = skip;
    // Last, when the mode and the editor's content are settled.
    HostOrDefault().UpdatePhrasePopup(fViewMode, snippet);
}

// Writes the text back only when it differs from what the snippet holds, or was edited in the rich
// view. Content that is not supported has no editor on the page and is left alone.
void TTEPhraseFrame::StoreContent()
{
    TTEData* snippet = Snippet();
    if (!snippet || !fSupported)
        return;
    if (fViewMode == 0) {
        // The editor separates lines with a single line feed, the snippet with CR and LF. One line
        // break at the end is dropped: "a", Enter, Enter is stored as "a" with one break.
        QString memo = Memo->toPlainText();
        memo.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        if (memo.endsWith(QLatin1String("\r\n")))
            memo.chop(2);
        // A snippet that holds rich text is not overwritten from the plain editor.
        if (snippet->RichText().isEmpty() && snippet->PlainText() != memo)
            snippet->SetDataStream(memo, QString(), QString(), nullptr, nullptr, QString(), QString());
    } else if (fViewMode == 1 && RichMemo->document()->isModified()) {
        // The snippet's own RTF, pictures and all, stays until the user edits it:
        // the editor's RTF of what it shows is not the same.
        snippet->SetDataStream(vdk::rtf::RichViewToText(*RichMemo->document()),
                               vdkrichlink::LinkedRTF(*RichMemo->document()), QString(), nullptr, nullptr, QString(),
                               QString());
    }
}

void TTEPhraseFrame::SaveData()
{
    TTEData* snippet = Snippet();
    if (!snippet)
        return;
    StoreContent();
    snippet->SetDescription(DescEdit->text());
    snippet->SetAutotext(AbbrevEdit->text());
    // Entry 1, case insensitive, clears both flags; entry 2 clears this one and sets the automatic
    // one.
    snippet->SetCaseSensitive(CaseCombo->currentIndex() == 0);
    snippet->SetAutoCase(CaseCombo->currentIndex() == 2);
    // Told only once the content and all fields are in the snippet.
    snippet->NoticeChanged();
    // A saved phrase is no longer new, so later changes to its description leave the content
    // alone.
    WasNew = false;
    LastSelStart = Memo->textCursor().position();
}

// Runs on typing only, as textEdited is not sent for setText. The description goes into the
// snippet with each keystroke, without waiting for SaveData.
void TTEPhraseFrame::DescEditChange()
{
    TTEData* snippet = Snippet();
    if (!snippet)
        return;
    snippet->SetDescription(DescEdit->text());
    if (snippet->RichText().isEmpty() && WasNew && fViewMode == 0) {
        // Without the flag the first letter copied would clear WasNew, and the content would stop
        // there: typing "Hi" would leave "H".
        const bool skip = std::exchange(fSkipTextChange, true);
        Memo->setPlainText(DescEdit->text());
        fSkipTextChange = skip;
    }
}

// Changes the phrase to plain text. Formatting is lost on the way, so a snippet with rich text
// asks first, and any answer but yes leaves everything as it is.
void TTEPhraseFrame::PlainActExecute()
{
    TTEData* snippet = Snippet();
    if (!snippet)
        return;
    if (!snippet->RichText().isEmpty() && ShowTableMessage(2) != vdkdlg::IDYES)
        return;
    // Takes the text from the rich editor and not from the snippet, so edits not saved yet come
    // along.
    if (ViewControl->currentWidget() == RTFPanel)
        snippet->SetDataStream(vdk::rtf::RichViewToText(*RichMemo->document()), QString(), QString(), nullptr, nullptr,
                               QString(), QString());
    // Set before ShowContent, which takes the view from the snippet.
    snippet->SetViewMode(0);
    snippet->SetSnippetType(0);
    ShowContent();
    Memo->setFocus();
}

// Changes the phrase to rich text, starting from what the plain editor shows, unsaved edits
// included. Does nothing unless the plain editor is the current one.
void TTEPhraseFrame::RTFActExecute()
{
    TTEData* snippet = Snippet();
    if (!snippet || ViewControl->currentWidget() != Memo)
        return;
    const QString plain = Memo->toPlainText();
    snippet->SetDataStream(plain, QString(), QString(), nullptr, nullptr, QString(), QString());
    snippet->SetViewMode(1);
    snippet->SetSnippetType(1);
    ShowContent();
    // Puts the text in directly, whatever ShowContent made of the snippet's still empty RTF.
    RichMemo->setPlainText(plain);
    RichMemo->setFocus();
}

// Sends a command to the editor in use; in a view other than plain or rich it does nothing. The
// numbers are those given where the actions are connected.
void TTEPhraseFrame::EditAction(int which)
{
    if (fViewMode == 0) {
        switch (which) {
        case 0: Memo->undo(); break;
        case 1: Memo->cut(); break;
        case 2: Memo->copy(); break;
        case 3: Memo->paste(); break;
        // Deletes without touching the clipboard, unlike cut. The cursor is a copy, but its edits
        // go to the document.
        case 4: Memo->textCursor().removeSelectedText(); break;
        default: Memo->selectAll(); break;
        }
    } else if (fViewMode == 1) {
        switch (which) {
        case 0: RichMemo->undo(); break;
        case 1: RichMemo->cut(); break;
        case 2: RichMemo->copy(); break;
        case 3: RichMemo->paste(); break;
        case 4: RichMemo->textCursor().removeSelectedText(); break;
        default: RichMemo->selectAll(); break;
        }
    }
}

void TTEPhraseFrame::PhrasePopupPopup()
{
    // The menu is built anew each time, so the old entries must go first.
    MacroItem->clear();
    // The rich editor takes the commands that give text; the plain one all of them.
    const unsigned kinds = fViewMode == 0 ? 0u : (1u << 0) | (1u << 1) | (1u << 7);
    HostOrDefault().BuildMacroMenu(
        MacroItem, kinds, [this](int index) { MacroClick(index); }, [this](int position) { LDAPClick(position); });
    MacroItem->menuAction()->setVisible(fSupported && (fViewMode == 0 || fViewMode == 1));
    const bool plain = fSupported && fViewMode == 0;
    CommentAct->setVisible(plain);
    InComment = false;
    if (plain) {
        const QTextCursor c = Memo->textCursor();
        // The attribute under the caret tells whether it is in a comment. At the end of a line the
        // last character counts, and on an empty line there is no attribute, so InComment stays
        // false.
        if (const TMacroAttribute* a = Highlighter->TokenAt(c.block(), c.positionInBlock()))
            InComment = a->FriendlyName == u"Comment";
    }
    // There must be a selection to comment out.
    CommentAct->setEnabled(plain && Memo->textCursor().hasSelection());
}

void TTEPhraseFrame::InsertMacroText(const QString& macro)
{
    // A cancelled dialog leaves the text as it was.
    if (macro.isEmpty() || !fSupported)
        return;
    if (fViewMode == 0) {
        QTextCursor c = Memo->textCursor();
        // Moves to the start of the selection and drops it, so the selected text is kept: with
        // "cd" selected in "abcd", the macro lands between "ab" and "cd". The caret ends up behind
        // the macro.
        c.setPosition(c.selectionStart());
        c.insertText(macro);
        Memo->setTextCursor(c);
        if (Memo->isVisible())
            Memo->setFocus();
    } else if (fViewMode == 1) {
        QTextCursor c = RichMemo->textCursor();
        c.setPosition(c.selectionStart());
        c.insertText(macro);
        // The editor works with its own cursor, so the moved copy has to be handed back.
        RichMemo->setTextCursor(c);
        if (RichMemo->isVisible())
            RichMemo->setFocus();
    }
}

bool TTEPhraseFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Filters see events while the frame is still being built.
    if (!Memo || !HintTimer)
        return TEditorFrame::eventFilter(watched, event);
    // The window follows the editing controls' focus (its menus and status).
    if ((watched == DescEdit || watched == Memo || watched == RichMemo) && Events && !SkipCheck
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        // The cast holds because watched is one of the three editing widgets here. The event is
        // only reported, not consumed, and goes on to the handling below.
        auto* control = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::FocusIn)
            Events->CtrlEnter(this, control, vdkframe::ControlIdOf(control));
        else
            Events->CtrlExit(this, control, vdkframe::ControlIdOf(control));
    }
    // True means the event was used up there and must not reach the widget.
    if (MacroMemoEvent(watched, event))
        return true;
    return TEditorFrame::eventFilter(watched, event);
}
