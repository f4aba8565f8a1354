#include "editors/TEFrames.h"

#include "controls/DialogParts.h"
#include "controls/VdkDialogs.h"
#include "core/Translator.h"
#include "data/TEData.h"
#include "data/TEGroup.h"
#include "editors/SynVdkMacrosSyn.h"
#include "richtext/RichTextConvert.h"
#include "richtext/RtfReader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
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
}

TTEPhraseFrame::TTEPhraseFrame(QWidget* parent) : TEditorFrame(parent)
{
    DescLbl = boldLabel(this, "DescLbl", 40, text(40));
    DescEdit = vdkctl::MakePart<QLineEdit>(this, "DescEdit", 50);
    DescLbl->setBuddy(DescEdit);
    ContentLbl = boldLabel(this, "ContentLbl", 0, QString());
    ViewControl = vdkctl::MakePart<QStackedWidget>(this, "ViewControl", 151);
    Memo = vdkctl::MakePart<QPlainTextEdit>(this, "Memo");
    new TSynVdkMacrosSyn(Memo->document());
    RichMemo = vdkctl::MakePart<QTextEdit>(this, "RichMemo");
    ViewControl->addWidget(Memo);
    ViewControl->addWidget(RichMemo);
    PlainBtn = vdkctl::MakePart<QPushButton>(this, "PlainAct", 170);
    PlainBtn->setText(text(170));
    RTFBtn = vdkctl::MakePart<QPushButton>(this, "RTFAct", 173);
    RTFBtn->setText(text(173));
    AbbrevLabel = boldLabel(this, "AbbrevLabel", 42, text(42));
    AbbrevEdit = vdkctl::MakePart<QLineEdit>(this, "AbbrevEdit", 52);
    AbbrevLabel->setBuddy(AbbrevEdit);
    CaseCombo = vdkctl::MakePart<QComboBox>(this, "CaseCombo");
    CaseCombo->addItems({QStringLiteral("Case sensitive"), QStringLiteral("Case insensitive"),
                         QStringLiteral("Automatic")});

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
    connect(PlainBtn, &QPushButton::clicked, this, [this] { PlainActExecute(); });
    connect(RTFBtn, &QPushButton::clicked, this, [this] { RTFActExecute(); });
    Memo->installEventFilter(this);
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
    PlainBtn->setVisible(fSupported && fViewMode != 0);
    RTFBtn->setVisible(fSupported && fViewMode != 1);
    if (fViewMode == 0) {
        ViewControl->setCurrentWidget(Memo);
        Memo->setPlainText(snippet->PlainText());
        Memo->moveCursor(QTextCursor::Start);
    } else if (fViewMode == 1) {
        ViewControl->setCurrentWidget(RichMemo);
        RichMemo->clear();
        if (!vdk::rtf::ReadRtf(vdk::rtf::StoredFormBytes(snippet->RichText()), *RichMemo->document()).Ok)
            RichMemo->setPlainText(snippet->PlainText());
    }
    fSkipTextChange = skip;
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
    WasNew = false;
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
    if (ViewControl->currentWidget() == RichMemo)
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

bool TTEPhraseFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Memo && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->text() == QLatin1String("#")) {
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
    return TEditorFrame::eventFilter(watched, event);
}
