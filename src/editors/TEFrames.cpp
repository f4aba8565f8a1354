#include "editors/TEFrames.h"

#include "controls/DialogParts.h"
#include "controls/DialogService.h"
#include "controls/VdkDialogs.h"
#include "core/Translator.h"
#include "data/TEData.h"
#include "data/TEGroup.h"
#include "editors/FormatToolBar.h"
#include "editors/MacroTokenizer.h"
#include "editors/PhraseContent.h"
#include "editors/PhraseFrame.h"
#include "editors/SynVdkMacrosSyn.h"
#include "macros/MacroCommandTable.h"
#include "macros/MacroFunctions.h"
#include "platform/ShellLauncher.h"
#include "richtext/RichTextConvert.h"
#include "richtext/RtfReader.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace vdkteframe {

int ExpandIndexOfMode(int rightMode)
{
    return rightMode == 7 ? 0 : rightMode == 1 ? 2 : 1;
}

int ModeOfExpandIndex(int index)
{
    return index == 0 ? 7 : index == 2 ? 1 : 2;
}

int CaseIndex(bool caseSensitive, bool autoCase)
{
    return autoCase ? 2 : caseSensitive ? 0 : 1;
}

int CountOpenMacros(const QString& text, bool countEveryClose)
{
    int open = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('{') && i + 1 < text.size() && text[i + 1] == QLatin1Char('#'))
            ++open;
        else if (text[i] == QLatin1Char('}') && (countEveryClose || open > 0))
            --open;
    }
    return open;
}

bool CloseTypedMacro(const QString& before, const QString& after)
{
    if (before.isEmpty() || !before.endsWith(QLatin1Char('{')))
        return false;
    QString rest = after;
    if (rest.endsWith(QLatin1String("\r\n")))
        rest.chop(2);
    // The "{" typed just now becomes "{#": it opens one more macro.
    return CountOpenMacros(before + QLatin1Char('#'), false) + CountOpenMacros(rest, true) > 0;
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

} // namespace

TTEGroupFrame::TTEGroupFrame(QWidget* parent) : TEditorFrame(parent)
{
    DescLbl = boldLabel(this, "DescLbl", 40, text(40));
    DescEdit = vdkctl::MakePart<QLineEdit>(this, "DescEdit", 50);
    DescLbl->setBuddy(DescEdit);
    ExpandLbl = boldLabel(this, "ExpandLbl", 0, QStringLiteral("Expand after:"));
    ExpandCombo = vdkctl::MakePart<QComboBox>(this, "ExpandCombo");
    ExpandCombo->addItems({QStringLiteral("Space"), QStringLiteral("Everything except letters and numbers"),
                           QStringLiteral("Any character")});
    SuggestCheck = vdkctl::MakeCheck(this, "SuggestCheck", 0, "Suggest phrase");
    auto* layout = new QVBoxLayout(this);
    for (QWidget* w : std::initializer_list<QWidget*>{DescLbl, DescEdit, ExpandLbl, ExpandCombo, SuggestCheck})
        layout->addWidget(w);
    layout->addStretch(1);
}

void TTEGroupFrame::LoadData(TCustomVdkData* Data, int LoadType, bool)
{
    auto* group = dynamic_cast<TTEGroup*>(Data);
    if (!group)
        return;
    curData = group;
    DescEdit->setText(group->Description());
    if (LoadType != vdkframe::ltRename) {
        ExpandCombo->setCurrentIndex(vdkteframe::ExpandIndexOfMode(group->RightAutoCharsMode()));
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
    group->SaveAllSQL();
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
    CaseCombo->addItems({QStringLiteral("Case sensitive"), QStringLiteral("Case insensitive"),
                         QStringLiteral("Automatic")});
    HintTimer = new QTimer(this);
    HintTimer->setObjectName(QStringLiteral("HintTimer"));
    HintTimer->setSingleShot(true);
    HintTimer->setInterval(1000);

    PhrasePopup = new QMenu(this);
    PhrasePopup->setObjectName(QStringLiteral("PhrasePopup"));
    MacroItem = PhrasePopup->addMenu(QStringLiteral("Insert Macro"));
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
    FontItem = PhrasePopup->addMenu(QStringLiteral("Font"));
    FontItem->setObjectName(QStringLiteral("FontItem"));
    const std::pair<const char*, vdkphrase::TFontStep> steps[] = {{"Bigger", vdkphrase::TFontStep::Bigger},
                                                                   {"Smaller", vdkphrase::TFontStep::Smaller},
                                                                   {"Default", vdkphrase::TFontStep::Default}};
    for (const auto& [caption, step] : steps) {
        QAction* a = FontItem->addAction(QLatin1String(caption));
        connect(a, &QAction::triggered, this, [this, step = step] {
            QFont f = Memo->font();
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
    layout->addWidget(DescLbl);
    layout->addWidget(DescEdit);
    layout->addLayout(content);
    layout->addWidget(ViewControl, 1);
    layout->addWidget(AbbrevLabel);
    layout->addLayout(abbrev);

    connect(DescEdit, &QLineEdit::textEdited, this, [this] { DescEditChange(); });
    connect(Memo, &QPlainTextEdit::textChanged, this, [this] {
        if (!fSkipTextChange)
            WasNew = false;
    });
    connect(RichMemo, &QTextEdit::textChanged, this, [this] {
        if (!fSkipTextChange)
            WasNew = false;
    });
    connect(PlainBtn, &QPushButton::clicked, PlainAct, &QAction::trigger);
    connect(RTFBtn, &QPushButton::clicked, RTFAct, &QAction::trigger);
    connect(PlainAct, &QAction::triggered, this, [this] { PlainActExecute(); });
    connect(RTFAct, &QAction::triggered, this, [this] { RTFActExecute(); });
    connect(EditUndo, &QAction::triggered, this, [this] { EditAction(0); });
    connect(EditCut, &QAction::triggered, this, [this] { EditAction(1); });
    connect(EditCopy, &QAction::triggered, this, [this] { EditAction(2); });
    connect(EditPaste, &QAction::triggered, this, [this] { EditAction(3); });
    connect(EditDelete, &QAction::triggered, this, [this] { EditAction(4); });
    connect(EditSelectAll, &QAction::triggered, this, [this] { EditAction(5); });
    connect(CommentAct, &QAction::triggered, this, [this] { CommentActExecute(); });
    connect(UncommentAct, &QAction::triggered, this, [this] { UncommentActExecute(); });
    connect(HintTimer, &QTimer::timeout, this, [this] { HintTimerTimer(); });
    for (QWidget* w : std::initializer_list<QWidget*>{Memo, RichMemo}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& at) {
            PhrasePopupPopup();
            PhrasePopup->popup(w->mapToGlobal(at));
        });
    }
    Memo->installEventFilter(this);
    Memo->viewport()->installEventFilter(this);
    Memo->viewport()->setMouseTracking(true);
    DescEdit->installEventFilter(this);
    RichMemo->installEventFilter(this);
}

TTEPhraseFrame::~TTEPhraseFrame() = default;

IPhraseFrameHost& TTEPhraseFrame::HostOrDefault() const
{
    if (Host)
        return *Host;
    if (!fDefaultHost)
        fDefaultHost = std::make_unique<TDefaultPhraseFrameHost>();
    return *fDefaultHost;
}

TTEData* TTEPhraseFrame::Snippet() const
{
    return dynamic_cast<TTEData*>(curData);
}

void TTEPhraseFrame::LoadData(TCustomVdkData* Data, int LoadType, bool)
{
    auto* snippet = dynamic_cast<TTEData*>(Data);
    if (!snippet)
        return;
    fSkipTextChange = true;
    curData = snippet;
    DescEdit->setText(snippet->Description());
    if (LoadType != vdkframe::ltRename) {
        AbbrevEdit->setText(snippet->Autotext());
        CaseCombo->setCurrentIndex(vdkteframe::CaseIndex(snippet->CaseSensitive(), snippet->AutoCase()));
        const QString plain = snippet->PlainText();
        WasNew = snippet->Description() == Translator().TranslateStr(1001)
            && (plain.isEmpty() || plain == snippet->Description());
        WasClicked = false;
        InGutter = InMacro = InComment = InAutotext = InPath = DoItemSwitch = false;
        ShowContent();
    }
    fSkipTextChange = false;
    show();
}

void TTEPhraseFrame::ShowContent()
{
    TTEData* snippet = Snippet();
    if (!snippet)
        return;
    const bool skip = std::exchange(fSkipTextChange, true);
    fViewMode = snippet->StoredViewMode();
    if (fViewMode < 0)
        fViewMode = snippet->RichText().isEmpty() ? 0 : 1;
    fSupported = snippet->Supported();
    if (!fSupported)
        ContentLbl->setText(QStringLiteral("Unsupported content"));
    else if (fViewMode == 0 || fViewMode == 1)
        ContentLbl->setText(text(fViewMode == 0 ? 151 : 152));
    ViewControl->setVisible(fSupported);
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
        if (!vdk::rtf::ReadRtf(vdk::rtf::StoredFormBytes(snippet->RichText()), *RichMemo->document()).Ok)
            RichMemo->setPlainText(snippet->PlainText());
    }
    fSkipTextChange = skip;
    HostOrDefault().UpdatePhrasePopup(fViewMode, snippet);
}

void TTEPhraseFrame::StoreContent()
{
    TTEData* snippet = Snippet();
    if (!snippet || !fSupported)
        return;
    if (fViewMode == 0) {
        QString memo = Memo->toPlainText();
        memo.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        if (memo.endsWith(QLatin1String("\r\n")))
            memo.chop(2);
        if (snippet->RichText().isEmpty() && snippet->PlainText() != memo)
            snippet->SetDataStream(memo, QString(), QString(), nullptr, nullptr, QString(), QString());
    } else if (fViewMode == 1) {
        snippet->SetDataStream(vdk::rtf::RichViewToText(*RichMemo->document()), vdk::rtf::RichViewToRTF(*RichMemo->document()), QString(),
                               nullptr, nullptr, QString(), QString());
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
    snippet->SetCaseSensitive(CaseCombo->currentIndex() == 0);
    snippet->SetAutoCase(CaseCombo->currentIndex() == 2);
    snippet->SaveAllSQL();
    WasNew = false;
    LastSelStart = Memo->textCursor().position();
}

void TTEPhraseFrame::DescEditChange()
{
    TTEData* snippet = Snippet();
    if (!snippet)
        return;
    snippet->SetDescription(DescEdit->text());
    if (snippet->RichText().isEmpty() && WasNew && fViewMode == 0) {
        const bool skip = std::exchange(fSkipTextChange, true);
        Memo->setPlainText(DescEdit->text());
        fSkipTextChange = skip;
    }
}

void TTEPhraseFrame::PlainActExecute()
{
    TTEData* snippet = Snippet();
    if (!snippet)
        return;
    if (!snippet->RichText().isEmpty() && ShowTableMessage(2) != vdkdlg::IDYES)
        return;
    if (ViewControl->currentWidget() == RTFPanel)
        snippet->SetDataStream(vdk::rtf::RichViewToText(*RichMemo->document()), QString(), QString(), nullptr, nullptr,
                               QString(), QString());
    snippet->SetViewMode(0);
    snippet->SetSnippetType(0);
    ShowContent();
    Memo->setFocus();
}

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
    RichMemo->setPlainText(plain);
    RichMemo->setFocus();
}

void TTEPhraseFrame::EditAction(int which)
{
    if (fViewMode == 0) {
        switch (which) {
        case 0: Memo->undo(); break;
        case 1: Memo->cut(); break;
        case 2: Memo->copy(); break;
        case 3: Memo->paste(); break;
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
        if (const TMacroAttribute* a = Highlighter->TokenAt(c.block(), c.positionInBlock()))
            InComment = a->FriendlyName == u"Comment";
    }
    CommentAct->setEnabled(plain && Memo->textCursor().hasSelection());
}

void TTEPhraseFrame::InsertMacroText(const QString& macro)
{
    // A cancelled dialog leaves the text as it was.
    if (macro.isEmpty() || !fSupported)
        return;
    if (fViewMode == 0) {
        QTextCursor c = Memo->textCursor();
        c.setPosition(c.selectionStart());
        c.insertText(macro);
        Memo->setTextCursor(c);
        if (Memo->isVisible())
            Memo->setFocus();
    } else if (fViewMode == 1) {
        QTextCursor c = RichMemo->textCursor();
        c.setPosition(c.selectionStart());
        c.insertText(macro);
        RichMemo->setTextCursor(c);
        if (RichMemo->isVisible())
            RichMemo->setFocus();
    }
}

void TTEPhraseFrame::MacroClick(int commandIndex)
{
    InsertMacroText(HostOrDefault().ShowMacroDialog(commandIndex, QString()));
}

void TTEPhraseFrame::LDAPClick(int position)
{
    const QString attribute = vdkmacro::GetLdapAttribute(position);
    const vdkmacro::TMacroCommand* row = vdkmacro::MacroCommandAt(5);
    if (attribute.isEmpty() || !row)
        InsertMacroText(HostOrDefault().ShowMacroDialog(5, QString()));
    else
        InsertMacroText(QStringLiteral("{#%1 %2}").arg(QString::fromUtf16(row->Name), attribute));
}

void TTEPhraseFrame::FindMacroAt(int index0)
{
    SelMacroStart = index0 + 1;
    vdkmacro::FindMacroRange(Memo->toPlainText(), SelMacroStart, QStringLiteral("{#"), SelMacroText,
                             QStringLiteral("}"));
}

bool TTEPhraseFrame::IsInMacro()
{
    if (fViewMode != 0)
        return false;
    const QTextCursor c = Memo->textCursor();
    const TMacroAttribute* a = Highlighter->TokenAt(c.block(), c.positionInBlock());
    if (!a || a->FriendlyName == u"Identifier")
        return false;
    FindMacroAt(c.position());
    return !SelMacroText.isEmpty();
}

void TTEPhraseFrame::EditMacro()
{
    if (SelMacroText.isEmpty() || !fSupported || fViewMode != 0)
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
    const int from = SelMacroStart - 3; // the "{" in 0-based terms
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

void TTEPhraseFrame::CommentActExecute()
{
    QTextCursor c = Memo->textCursor();
    if (!c.hasSelection() || !fSupported || fViewMode != 0)
        return;
    const int start = c.selectionStart(), end = c.selectionEnd();
    c.beginEditBlock();
    c.setPosition(end);
    c.insertText(QStringLiteral("*)"));
    c.setPosition(start);
    c.insertText(QStringLiteral("(*"));
    c.endEditBlock();
    c.setPosition(end + 4);
    Memo->setTextCursor(c);
}

void TTEPhraseFrame::UncommentActExecute()
{
    if (!fSupported || fViewMode != 0)
        return;
    const QString all = Memo->toPlainText();
    int pos = Memo->textCursor().position() + 1;
    QString inner;
    vdkmacro::FindMacroRange(all, pos, QStringLiteral("(*"), inner, QStringLiteral("*)"));
    if (pos < 3 || all.mid(pos - 3, 2) != QStringLiteral("(*"))
        return;
    const int open = pos - 3;
    const int close = pos - 1 + int(inner.size());
    if (all.mid(close, 2) != QStringLiteral("*)"))
        return;
    QTextCursor c(Memo->document());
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

void TTEPhraseFrame::OpenPath(const QString& value)
{
    const QString path = vdkphrase::PathOfOptionValue(value);
    const QFileInfo info(path);
    vdk::TShellLauncher* shell = vdk::ShellLauncher();
    // A path in a snippet may come from anybody's file: it is shown, never run.
    if (shell && !path.isEmpty() && QDir::isAbsolutePath(path) && info.isFile())
        shell->ShowInFolder(info.absoluteFilePath());
    else if (shell && !path.isEmpty() && QDir::isAbsolutePath(path) && info.isDir())
        shell->OpenDocument(info.absoluteFilePath());
    else
        DialogService().ExMessage(Translator().TranslateStr(823),
                                  Translator().TranslateStr(1151) + QStringLiteral("\n") + path, vdkdlg::OK);
}

void TTEPhraseFrame::MemoMouseDown(const QPoint& pos)
{
    InGutter = InMacro = InComment = InAutotext = InPath = false;
    WasClicked = true;
    const QTextCursor c = Memo->cursorForPosition(pos);
    const TMacroAttribute* a = Highlighter->TokenAt(c.block(), c.positionInBlock());
    if (!a || c.block().text().isEmpty())
        return;
    const QString name = a->FriendlyName;
    const QString all = Memo->toPlainText();
    if (name == u"Macro" || name == u"Reserved Word") {
        FindMacroAt(c.position());
        InMacro = !SelMacroText.isEmpty();
    } else if (name == u"Comment") {
        InComment = true;
    } else if (name == u"Attribute Value") {
        const int q = c.position() + 1;
        // The value token under the mouse: from its start to the next blank or brace.
        int from = c.position(), to = c.position();
        while (from > 0 && all.at(from - 1) != u' ' && all.at(from - 1) != u'\n')
            --from;
        while (to < all.size() && all.at(to) != u'}' && all.at(to) != u'\n' && all.at(to) != u' ')
            ++to;
        if (vdkphrase::IsInsertOptionAt(all, q)) {
            InAutotext = true;
            SelMacroText = all.mid(from, to - from).trimmed();
        } else if (vdkphrase::IsPathOptionAt(all, q)) {
            InPath = true;
            int end = to;
            while (end < all.size() && all.at(end) != u'}' && all.at(end) != u'\n')
                ++end;
            SelMacroText = all.mid(from, end - from);
        }
    }
}

void TTEPhraseFrame::MemoDblClick()
{
    if (InGutter) {
        HostOrDefault().ToggleGutter();
    } else if (InMacro) {
        QTextCursor c = Memo->textCursor();
        c.clearSelection();
        Memo->setTextCursor(c);
        EditMacro();
    } else if (InAutotext) {
        DoItemSwitch = true;
    } else if (InPath) {
        OpenPath(SelMacroText);
    }
}

void TTEPhraseFrame::MemoMouseUp()
{
    if (!DoItemSwitch)
        return;
    DoItemSwitch = false;
    HostOrDefault().SelectItemByAutotext(SelMacroText);
}

QString TTEPhraseFrame::MemoHintAt(const QPoint& pos) const
{
    const QTextCursor c = Memo->cursorForPosition(pos);
    const TMacroAttribute* a = Highlighter->TokenAt(c.block(), c.positionInBlock());
    if (!a)
        return QString();
    const QString name = a->FriendlyName;
    if (name == u"Macro" || name == u"Reserved Word") {
        const QString block = c.block().text();
        int from = c.positionInBlock(), to = from;
        while (from > 0 && !TMacroTokenizer::IsWordBreakChar(block.at(from - 1)) && block.at(from - 1) != u'#')
            --from;
        while (to < block.size() && !TMacroTokenizer::IsWordBreakChar(block.at(to)) && block.at(to) != u'}')
            ++to;
        const int command = vdkmacro::FindMacroCommand(block.mid(from, to - from).trimmed());
        return command < 0 ? QString() : Translator().TranslateStr(vdkmacro::GetMacroCaptionId(command));
    }
    if (name == u"Attribute Value") {
        const QString all = Memo->toPlainText();
        if (vdkphrase::IsInsertOptionAt(all, c.position() + 1))
            return Translator().TranslateStr(2750);
        if (vdkphrase::IsPathOptionAt(all, c.position() + 1))
            return Translator().TranslateStr(2751);
    }
    return QString();
}

void TTEPhraseFrame::MemoMouseMove(const QPoint& pos)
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

void TTEPhraseFrame::HintTimerTimer()
{
    HintTimer->stop();
    // Only for a mouse that rested where the hint was found.
    if (!fPendingHint.isEmpty() && QCursor::pos() == LastMacroHintPos)
        QToolTip::showText(LastMacroHintPos, fPendingHint, Memo);
}

bool TTEPhraseFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Filters see events while the frame is still being built.
    if (!Memo || !HintTimer)
        return TEditorFrame::eventFilter(watched, event);
    // The window follows the editing controls' focus (its menus and status).
    if ((watched == DescEdit || watched == Memo || watched == RichMemo) && Events && !SkipCheck
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        auto* control = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::FocusIn)
            Events->CtrlEnter(this, control, vdkframe::ControlIdOf(control));
        else
            Events->CtrlExit(this, control, vdkframe::ControlIdOf(control));
    }
    if (watched == Memo->viewport()) {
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
    } else if (watched == Memo && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Tab at the very start of an editor not clicked yet moves on, as in the other fields.
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier && !WasClicked
            && Memo->textCursor().position() == 0) {
            focusNextChild();
            return true;
        }
        if (key->text() == QLatin1String("#")) {
            QTextCursor cursor = Memo->textCursor();
            const QString all = Memo->toPlainText();
            const QString before = all.left(cursor.position());
            const QString after = all.mid(cursor.position());
            if (vdkteframe::CloseTypedMacro(before, after)) {
                cursor.insertText(QStringLiteral("#}"));
                cursor.movePosition(QTextCursor::Left);
                Memo->setTextCursor(cursor);
                return true;
            }
        }
    }
    return TEditorFrame::eventFilter(watched, event);
}
