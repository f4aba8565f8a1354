/*
 * Runs the modeless find and replace window over the item the editor has focused. The user's
 * criteria pass through CanSearch and GetSearchTypes to the search engine, the hit found is kept
 * in curRes, and the display object shows it or carries out the replacement. A hit is valid only
 * for the criteria it was found with, so the button handlers call CanSearch before they use
 * curRes. Text search and shortcut search exclude each other and have their own pair of edit
 * fields, of which KindClicked shows one. Closing only hides the window, so showing and hiding it
 * handle the start of a new search and the remembered size.
 */
#include "tree/FindReplaceForm.h"

#include "controls/DialogParts.h"
#include "controls/HelpButton.h"
#include "controls/DialogRules.h"
#include "controls/DialogService.h"
#include "controls/ExHotkeyEdit.h"
#include "controls/FormTranslator.h"
#include "core/Translator.h"
#include "data/CustomVdkFolder.h"
#include "tree/QuickSearchPanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using vdkctl::MakeCheck;

namespace {

// Base for both layouts: single-line memos are fixed at 24 + 4 = 28 pixels, multi-line ones may
// not shrink below 2 * 24 = 48.
constexpr int SingleLineHeight = 24;

bool IsFolder(TCustomVdkData* data)
{
    return data && data->IsFolder();
}

} // namespace

// Text memos and hotkey edits sit side by side in the same grid rows. As a hidden widget takes no
// room in a layout, whichever pair is shown fills the row.
TFindRepForm::TFindRepForm(TVdkSearch& search, ISearchHitDisplay& display, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
    , fSearch(search)
    , fDisplay(display)
{
    setObjectName(QStringLiteral("FindRepForm"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);

    // A titled row of four check boxes.
    const auto checkGroup = [this, layout](const char* name, int tag, const char* title) {
        auto* group = vdkctl::MakePart<QGroupBox>(this, name, tag);
        group->setTitle(QString::fromLatin1(title));
        new QHBoxLayout(group);
        layout->addWidget(group);
        return group;
    };
    const auto check = [](QGroupBox* group, const char* name, int tag, const char* english) {
        QCheckBox* box = MakeCheck(group, name, tag, english);
        group->layout()->addWidget(box);
        return box;
    };
    SearchGroup = checkGroup("SearchGroup", 291, "Search");
    DescCheck = check(SearchGroup, "DescCheck", 292, "Description");
    AutoCheck = check(SearchGroup, "AutoCheck", 293, "Autotext");
    TextCheck = check(SearchGroup, "TextCheck", 294, "Phrase Text");
    ShortCheck = check(SearchGroup, "ShortCheck", 295, "Shortcuts");
    // The clicked signal comes from the user only, not from setChecked. KindClicked can therefore
    // change other boxes without calling itself again, but code that ticks a box must call it by
    // hand, as showEvent does.
    for (QCheckBox* box : {DescCheck, AutoCheck, TextCheck, ShortCheck})
        connect(box, &QCheckBox::clicked, this, [this, box] { KindClicked(box); });

    auto* edits = new QGridLayout;
    FindLbl = new QLabel(Translator().TranslateStr(300), this);
    FindLbl->setObjectName(QStringLiteral("FindLbl"));
    FindLbl->setProperty("vdkTag", 300);
    FindEdit = new QPlainTextEdit(this);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    HotkeyFindEdit = new TExHotkeyEdit(this);
    HotkeyFindEdit->setObjectName(QStringLiteral("HotkeyFindEdit"));
    RepLbl = new QLabel(Translator().TranslateStr(301), this);
    RepLbl->setObjectName(QStringLiteral("RepLbl"));
    RepLbl->setProperty("vdkTag", 301);
    RepEdit = new QPlainTextEdit(this);
    RepEdit->setObjectName(QStringLiteral("RepEdit"));
    HotkeyRepEdit = new TExHotkeyEdit(this);
    HotkeyRepEdit->setObjectName(QStringLiteral("HotkeyRepEdit"));
    edits->addWidget(FindLbl, 0, 0, Qt::AlignTop);
    edits->addWidget(FindEdit, 0, 1);
    edits->addWidget(HotkeyFindEdit, 0, 2, Qt::AlignTop);
    edits->addWidget(RepLbl, 1, 0, Qt::AlignTop);
    edits->addWidget(RepEdit, 1, 1);
    edits->addWidget(HotkeyRepEdit, 1, 2, Qt::AlignTop);
    layout->addLayout(edits, 1);
    // The filter is what gives Enter its meaning in these memos, which would otherwise insert a
    // line break.
    for (QPlainTextEdit* memo : {FindEdit, RepEdit}) {
        memo->installEventFilter(this);
        connect(memo, &QPlainTextEdit::textChanged, this, [this] { FindEditChange(); });
    }
    for (TExHotkeyEdit* edit : {HotkeyFindEdit, HotkeyRepEdit})
        connect(edit, &TExHotkeyEdit::HotkeyChanged, this, [this] { UpdateButtons(); });

    OptGroup = checkGroup("OptGroup", 305, "Options");
    CaseCheck = check(OptGroup, "CaseCheck", 306, "Match case");
    WordCheck = check(OptGroup, "WordCheck", 307, "Match whole word");
    ExactCheck = check(OptGroup, "ExactCheck", 308, "Exact");
    RecurseCheck = check(OptGroup, "RecurseCheck", 309, "Include subfolders");
    for (QCheckBox* box : {CaseCheck, WordCheck, ExactCheck, RecurseCheck})
        connect(box, &QCheckBox::clicked, this, [this] { UpdateButtons(); });

    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char* name, int textId, const char* english) {
        auto* b = new QPushButton(QString::fromLatin1(english), this);
        b->setObjectName(QLatin1String(name));
        b->setProperty("vdkTag", textId);
        // Without this, a focused button in a dialog would take over as default; Find Next is to
        // remain the one that Enter presses.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    FindBtn = button("FindBtn", 310, "Find Next");
    FindBtn->setDefault(true);
    FindPrevBtn = button("FindPrevBtn", 315, "Find Previous");
    RepBtn = button("RepBtn", 311, "Replace");
    RepAllBtn = button("RepAllBtn", 312, "Replace All");
    CloseBtn = button("CloseBtn", 313, "Close");
    HelpBtn = button("HelpBtn", 314, "Help");
    HelpBtn->setProperty("helpKeyword", QStringLiteral("search"));
    connect(HelpBtn, &QPushButton::clicked, this, [] { THelpButton::RequestHelp(QStringLiteral("search")); });
    layout->addLayout(buttons);
    connect(FindBtn, &QPushButton::clicked, this, [this] { FindBtnClick(); });
    connect(FindPrevBtn, &QPushButton::clicked, this, [this] { FindPrevBtnClick(); });
    connect(RepBtn, &QPushButton::clicked, this, [this] { RepBtnClick(); });
    connect(RepAllBtn, &QPushButton::clicked, this, [this] { RepAllBtnClick(); });
    // Hiding keeps the ticks, texts and size for the next opening.
    connect(CloseBtn, &QPushButton::clicked, this, [this] { hide(); });

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(200);
    Timer->setSingleShot(true);
    // Focus is set a moment after showing, by the delay of 200 ms. The visible field is chosen
    // when the timer fires, so a switch of the search kind in between is respected, and a form
    // hidden meanwhile is left alone.
    connect(Timer, &QTimer::timeout, this, [this] {
        QWidget* target = FindEdit->isVisible() ? static_cast<QWidget*>(FindEdit) : HotkeyFindEdit;
        if (target->isVisible() && target->isEnabled()) {
            target->setFocus();
            if (target == FindEdit)
                FindEdit->selectAll();
        }
    });
    HotkeyFindEdit->hide();
    HotkeyRepEdit->hide();
    // Translation comes before SetUIMode because that measures the controls, and the translated
    // texts decide how wide they must be.
    TranslateForm(this);
    SetUIMode(TUIMode::uiSingle);
}

QString TFindRepForm::Text(int id) const
{
    return Translator().TranslateStr(id);
}

// An open window is only brought to the front: the item passed is ignored and the running search
// keeps its place. Otherwise curData must be set before show(), since showEvent takes the title
// and the subfolder state from it. With neither an item nor a selection the window stays closed.
void TFindRepForm::Open(TCustomVdkData* item)
{
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    curData = item ? item : fDisplay.SelectedData();
    if (!curData)
        return;
    show();
    raise();
    activateWindow();
}

// To be called before the item goes away, as curData and curRes hold plain pointers. Losing the
// hit only means that the next search starts over; losing the item the search began from closes
// the window.
void TFindRepForm::ForgetItem(TCustomVdkData* item)
{
    if (curRes.Data == item)
        curRes = TSearchResult();
    if (curData == item) {
        curData = nullptr;
        hide();
    }
}

// Goes to whichever hotkey field has the focus; with the focus elsewhere the key is not stored.
void TFindRepForm::DoHotkey(TExShortcut hotkey)
{
    if (HotkeyFindEdit->hasFocus())
        HotkeyFindEdit->SetHotkey(hotkey);
    else if (HotkeyRepEdit->hasFocus())
        HotkeyRepEdit->SetHotkey(hotkey);
    UpdateButtons();
}

bool TFindRepForm::CanChangeData() const
{
    return curData && curData->CheckCanChange(false, false);
}

QString TFindRepForm::FindText() const
{
    // Phrase texts keep their line breaks as CR LF.
    QString text = FindEdit->toPlainText();
    // Existing pairs are first folded to a single LF, so that the second step cannot turn CR LF
    // into CR CR LF. Both "a\nb" and "a\r\nb" end as "a\r\nb".
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\n', QLatin1String("\r\n"));
}

QString TFindRepForm::ReplaceText() const
{
    QString text = RepEdit->toPlainText();
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\n', QLatin1String("\r\n"));
}

// Replacing something by itself is ruled out; both Replace buttons depend on this. In shortcut
// mode the hotkeys are compared and the memos ignored.
bool TFindRepForm::FindDiffersFromReplace() const
{
    if (ShortCheck->isChecked())
        return HotkeyFindEdit->Hotkey() != HotkeyRepEdit->Hotkey();
    return FindText() != ReplaceText();
}

// Besides building the bit set, this drops the current hit when the engine says that the criteria
// are no longer those of its search. A plain query it is not: calling it can clear curRes.
TVdkSearchTypes TFindRepForm::GetSearchTypes()
{
    using namespace vdksearch;
    TVdkSearchTypes types = 0;
    if (ShortCheck->isChecked()) {
        // The hotkey bit stands alone; it is never combined with the text kinds.
        types = Bit(stHotkey);
    } else {
        if (DescCheck->isChecked())
            types |= Bit(stDescription);
        if (AutoCheck->isChecked())
            types |= Bit(stAutotext);
        if (TextCheck->isChecked())
            types |= Bit(stPhraseText);
    }
    const bool siblings = IsFolder(curData);
    if (!fSearch.IsSameSearch(FindText(), HotkeyFindEdit->Hotkey(), types, WordCheck->isChecked(),
                              CaseCheck->isChecked(), ExactCheck->isChecked(), RecurseCheck->isChecked(), siblings))
        curRes = TSearchResult();
    return types;
}

// Besides checking the input, a successful pass clears an outdated hit through GetSearchTypes.
// Without this call first, a handler could go on from a hit of the previous search text.
bool TFindRepForm::CanSearch()
{
    if (!curData)
        return false;
    if (!ShortCheck->isChecked() && FindEdit->toPlainText().isEmpty())
        return false;
    if (ShortCheck->isChecked() && HotkeyFindEdit->Hotkey() == 0)
        return false;
    return GetSearchTypes() != 0;
}

// From a folder the search begins at its first child, from any other item at that item itself. The
// criteria must match those given to IsSameSearch in GetSearchTypes, so a new option has to be
// added in both places.
bool TFindRepForm::StartSearch()
{
    TCustomVdkData* start = curData;
    const bool folder = IsFolder(curData);
    if (folder)
        start = curData->AsFolder()->FirstChild();
    fSearch.StartPhraseSearch(ShortCheck->isChecked() ? QString() : FindText(), HotkeyFindEdit->Hotkey(), start,
                              GetSearchTypes(), WordCheck->isChecked(), CaseCheck->isChecked(),
                              ExactCheck->isChecked(), RecurseCheck->isChecked(), folder, curRes);
    return curRes.Data != nullptr;
}

void TFindRepForm::FindBtnClick()
{
    if (!CanSearch())
        return;
    // A hit means that the search is under way and goes on to the next one; after a change of
    // criteria CanSearch has emptied it and the search starts anew.
    if (curRes.Data)
        fSearch.FindNextHit(true, curRes);
    else
        StartSearch();
    // The result is handed over even when nothing was found, so the display has to cope with an
    // empty one.
    fDisplay.ProcSearchResult(curRes);
    // UpdateButtons judges by the item the search started from; here the item actually hit must be
    // changeable, which may be another one in a different state.
    RepBtn->setEnabled(curRes.Data && FindBtn->isEnabled() && curRes.Data->CheckCanChange(false, false)
                       && FindDiffersFromReplace());
}

void TFindRepForm::FindPrevBtnClick()
{
    // Going back needs a current hit, so this button never starts a search.
    if (!CanSearch() || !curRes.Data)
        return;
    fSearch.FindPrevHit(true, curRes);
    fDisplay.ProcSearchResult(curRes);
}

void TFindRepForm::RepBtnClick()
{
    if (!CanSearch())
        return;
    // With no hit yet, the first press only finds one, and the next press replaces it.
    if (curRes.Data && !curRes.Replaced) {
        // The display receives a copy whose Replaced is still false. The flag in curRes is set
        // before the call, so the same occurrence is not replaced a second time if no next one is
        // reached.
        TSearchResult hit = curRes;
        curRes.Replaced = true;
        // The engine is told of the new text only after a replacement that succeeded, and before
        // FindBtnClick moves on from that hit.
        if (fDisplay.ProcSearchResultReplace(hit, ReplaceText(), HotkeyRepEdit->Hotkey()))
            fSearch.UpdateHitAfterReplace(hit.Data, ReplaceText());
    }
    FindBtnClick();
}

void TFindRepForm::RepAllBtnClick()
{
    if (!CanSearch())
        return;
    // Counting hits needs a search, so one is started if none is running; without a hit the method
    // ends silently.
    if (!curRes.Data && !StartSearch())
        return;
    QString shown = ShortCheck->isChecked() ? HotkeyFindEdit->text() : FindEdit->toPlainText();
    // Ampersands are doubled for the question only, "A&B" becoming "A&&B", which is how Qt writes
    // a literal ampersand where a single one marks an access key. The search text itself is not
    // altered.
    if (!ShortCheck->isChecked())
        shown.replace(u'&', QLatin1String("&&"));
    // The question names only the hits that can be written. If there are none, no question is
    // asked.
    const int writable = fSearch.GetWritableHitCount();
    if (writable == 0)
        return;
    const QString question = vdkctl::FormatText(Text(834), {QString::number(writable), shown});
    if (DialogService().MessageBox(this, question, Text(833), vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION)
        != vdkdlg::IDYES)
        return;
    int replaced = 0, skipped = 0;
    fDisplay.ReplaceAll(ReplaceText(), HotkeyRepEdit->Hotkey(), replaced, skipped);
    // The texts have changed, so the old hit position no longer holds and the next Find has to
    // start afresh.
    curRes = TSearchResult();
    QString report = vdkctl::FormatText(Text(836), {QString::number(replaced)});
    // A second line with the number skipped is added only when there were any.
    if (skipped > 0)
        report += QLatin1Char('\n') + vdkctl::FormatText(Text(3330), {QString::number(skipped)});
    DialogService().MessageBox(this, report, Text(837), vdkdlg::MB_OK | vdkdlg::MB_ICONINFORMATION);
    UpdateButtons();
}

// Repeats the input test of CanSearch without calling it, so that typing alone never clears the
// current hit. Replace needs more than Find: a changeable item and a replacement that differs from
// the search.
void TFindRepForm::UpdateButtons()
{
    const bool textKind = DescCheck->isChecked() || AutoCheck->isChecked() || TextCheck->isChecked();
    const bool anyKind = textKind || ShortCheck->isChecked();
    const bool find = anyKind
                      && ((!ShortCheck->isChecked() && !FindEdit->toPlainText().isEmpty())
                          || (ShortCheck->isChecked() && HotkeyFindEdit->Hotkey() != 0));
    FindBtn->setEnabled(find);
    FindPrevBtn->setEnabled(find);
    const bool replace = find && CanChangeData() && FindDiffersFromReplace();
    RepBtn->setEnabled(replace);
    RepAllBtn->setEnabled(replace);
    FindEdit->setEnabled(textKind);
    RepEdit->setEnabled(textKind && CanChangeData());
    HotkeyFindEdit->setEnabled(ShortCheck->isChecked());
    HotkeyRepEdit->setEnabled(ShortCheck->isChecked() && CanChangeData());
    // Each label serves both fields of its row, so it is active when either of them is.
    FindLbl->setEnabled(FindEdit->isEnabled() || HotkeyFindEdit->isEnabled());
    RepLbl->setEnabled(RepEdit->isEnabled() || HotkeyRepEdit->isEnabled());
}

// Brings the whole form in line with the ticks: first which kinds may stand together, then the
// options, the visible fields and the layout. It is safe to repeat with the same box, since it
// derives everything after the first step from the ticks.
void TFindRepForm::KindClicked(QCheckBox* box)
{
    if (box == ShortCheck) {
        // Shortcuts exclude the text kinds and the reverse. Unticking the last box leaves no kind
        // at all, and UpdateButtons then disables both searching and typing.
        if (ShortCheck->isChecked())
            for (QCheckBox* b : {DescCheck, AutoCheck, TextCheck})
                b->setChecked(false);
    } else if (box->isChecked()) {
        ShortCheck->setChecked(false);
    }
    const bool textKind = DescCheck->isChecked() || AutoCheck->isChecked() || TextCheck->isChecked();
    const bool shortcuts = ShortCheck->isChecked();
    for (QCheckBox* b : {CaseCheck, WordCheck, ExactCheck})
        b->setEnabled(!shortcuts && textKind);
    auto* folder = curData ? curData->AsFolder() : nullptr;
    // Including subfolders makes sense only when the item is a folder that has some; the tick
    // itself is kept while the box is disabled.
    RecurseCheck->setEnabled(folder && folder->HasSubFolders() && (textKind || shortcuts));
    FindEdit->setVisible(!shortcuts);
    RepEdit->setVisible(!shortcuts);
    HotkeyFindEdit->setVisible(shortcuts);
    HotkeyRepEdit->setVisible(shortcuts);
    // The search field being hidden is emptied, because both values are passed to the engine
    // whatever the mode, and a forgotten one would still count as a criterion.
    if (shortcuts)
        FindEdit->clear();
    else
        HotkeyFindEdit->SetHotkey(0);
    // Only a search in phrase texts alone gets the large memos; together with descriptions or
    // autotexts the fields stay one line high.
    const bool onlyText = TextCheck->isChecked() && !DescCheck->isChecked() && !AutoCheck->isChecked() && !shortcuts;
    SetUIMode(onlyText ? TUIMode::uiMultiple : TUIMode::uiSingle);
    UpdateButtons();
}

void TFindRepForm::FindEditChange()
{
    // Line breaks can occur in phrase texts only, so without that kind pasted lines are joined by
    // spaces: "one\ntwo" becomes "one two". With the kind ticked they stay, even in the one-line
    // layout.
    if (!TextCheck->isChecked()) {
        for (QPlainTextEdit* memo : {FindEdit, RepEdit}) {
            const QString text = memo->toPlainText();
            if (text.contains(u'\n')) {
                QString flat = text;
                flat.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\n', u' ');
                // Setting the text would raise textChanged and enter this method again. As it also
                // puts the cursor at the start, the next line moves it to the end for further
                // typing.
                const QSignalBlocker block(memo);
                memo->setPlainText(flat);
                memo->moveCursor(QTextCursor::End);
            }
        }
    }
    UpdateButtons();
}

void TFindRepForm::SetUIMode(TUIMode mode)
{
    // The size must be taken before the mode changes, as the single-line layout below shrinks the
    // window.
    if (mode == TUIMode::uiSingle && fUIMode == TUIMode::uiMultiple && isVisible()) {
        MLWidth = width();
        MLHeight = height();
    }
    fUIMode = mode;
    // Keeps resizeEvent from recording the sizes set here as if the user had chosen them.
    fArranging = true;
    const bool multi = mode == TUIMode::uiMultiple;
    for (QPlainTextEdit* memo : {FindEdit, RepEdit}) {
        memo->setLineWrapMode(multi ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setVerticalScrollBarPolicy(multi ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        if (multi) {
            memo->setMinimumHeight(SingleLineHeight * 2);
            memo->setMaximumHeight(QWIDGETSIZE_MAX);
        } else {
            memo->setFixedHeight(SingleLineHeight + 4);
        }
    }
    // Never smaller than the controls need: their texts' widths follow font and language.
    layout()->invalidate();
    // The larger value is taken for each direction: with a hint of 540 x 200, the single-line
    // layout gets 540 x 215.
    const QSize least = QSize(505, multi ? 299 : 215).expandedTo(minimumSizeHint());
    setMinimumSize(least);
    if (multi) {
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // The remembered size is restored but never goes below the minimum, so a value of 0 is
        // harmless.
        resize(qMax(least.width(), MLWidth), qMax(least.height(), MLHeight));
    } else {
        resize(least);
    }
    fArranging = false;
}

void TFindRepForm::showEvent(QShowEvent* event)
{
    setWindowTitle(Text(290) + QLatin1Char(' ') + (curData ? curData->Description() : QString()));
    // The window was hidden in the meantime and may now serve another item, so the old hit is
    // dropped here and the engine is reset further down.
    curRes = TSearchResult();
    if (!ShortCheck->isChecked() && ClipboardText) {
        // Only a short line: a copied password or a whole document is no search text.
        const QString clip = ClipboardText();
        if (!clip.isEmpty() && clip.size() <= 100 && !clip.contains(u'\n') && !clip.contains(u'\r'))
            FindEdit->setPlainText(clip);
    }
    auto* folder = curData ? curData->AsFolder() : nullptr;
    const bool subFolders = folder && folder->HasSubFolders();
    // With no kind ticked, as on a first opening, the three text kinds are chosen. Otherwise the
    // ticks of the last use stay.
    if (!DescCheck->isChecked() && !AutoCheck->isChecked() && !TextCheck->isChecked() && !ShortCheck->isChecked()) {
        for (QCheckBox* b : {DescCheck, AutoCheck, TextCheck})
            b->setChecked(true);
        if (subFolders)
            RecurseCheck->setChecked(true);
    }
    // The boxes were set by code, which sends no click, so the form is refreshed by hand. If only
    // Autotext is ticked, ShortCheck is passed while unticked, which changes no tick and just
    // updates the rest.
    KindClicked(DescCheck->isChecked() ? DescCheck : ShortCheck);
    fSearch.ResetPhraseSearch();
    UpdateButtons();
    QDialog::showEvent(event);
    // Centred on the parent's window, after KindClicked has settled the size: a parent at x = 100
    // and 1000 wide puts a form of 505 at 100 + 495 / 2 = 347.
    if (parentWidget()) {
        const QRect p = parentWidget()->window()->geometry();
        move(p.x() + (p.width() - width()) / 2, p.y() + (p.height() - height()) / 2);
    }
    Timer->start();
}

// Reports the multi-line size even when the form closes in single-line mode; that is then the size
// stored when multi-line mode was last left.
void TFindRepForm::hideEvent(QHideEvent* event)
{
    if (fUIMode == TUIMode::uiMultiple) {
        MLWidth = width();
        MLHeight = height();
    }
    if (OnSizeChanged)
        OnSizeChanged(MLWidth, MLHeight);
    QDialog::hideEvent(event);
}

void TFindRepForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Only resizing by the user in multi-line mode is remembered.
    if (!fArranging && fUIMode == TUIMode::uiMultiple && isVisible()) {
        MLWidth = width();
        MLHeight = height();
    }
}

// In the one-line layout Enter means Find Next, and the key is swallowed even when the button is
// disabled, so that no line break gets in. In the multi-line layout the key reaches the memo as
// usual.
bool TFindRepForm::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == FindEdit || watched == RepEdit) && event->type() == QEvent::KeyPress
        && fUIMode == TUIMode::uiSingle) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (FindBtn->isEnabled())
                FindBtnClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
