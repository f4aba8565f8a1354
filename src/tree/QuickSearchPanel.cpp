/*
 * Turns text or a key combination into a library search and shows the outcome in the phrase
 * editor. Edits and box clicks restart one delay timer; its handler copies the options into the
 * Current fields, runs fSearch and sends none or one hit to ProcSearchResult, several to the
 * editor's list with a bubble giving their number. UpdateSearchView must derive CurrentSearchType
 * from the boxes before a search or a visibility decision reads it. Changed reports the choices
 * when they differ from fSettings, and fApplying silences it while stored ones are loaded. The
 * find-and-replace window works on the same fSearch and shows its hits through the same methods.
 */
#include "tree/QuickSearchPanel.h"

#include "controls/Balloons.h"
#include "controls/DialogParts.h"
#include "controls/DialogRules.h"
#include "controls/ExHotkeyEdit.h"
#include "controls/FormTranslator.h"
#include "core/TextHelpers.h"
#include "core/Translator.h"
#include "data/RootServices.h"
#include "data/VdkPhrase.h"
#include "platform/Clipboard.h"
#include "storage/VdkMainFile.h"
#include "tree/FindReplaceForm.h"
#include "tree/PhraseEditor.h"
#include "tree/SearchHitModel.h"
#include "tree/SearchReplace.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

using namespace vdksearch;

using vdkctl::MakeCheck;

namespace {

QString Text(int id)
{
    return Translator().TranslateStr(id);
}

// The memo shows line breaks as one character where the phrase keeps CR LF.
int MemoPosition(const QString& field, const QString& memoText, int position)
{
    // A CR in the memo's text means that it kept the field's line ends, so both count characters
    // alike.
    if (memoText.contains(u'\r'))
        return position;
    int crs = 0;
    // Counts the CR LF pairs that begin before the position. In "ab\r\ncd" the c is at 4; one CR
    // lies before it, so it is at 3 in the memo's "ab\ncd". A lone CR takes one character in both
    // texts and is not counted.
    for (int i = 0; i < position && i < field.size(); ++i)
        if (field[i] == u'\r' && i + 1 < field.size() && field[i + 1] == u'\n')
            ++crs;
    return position - crs;
}

} // namespace

// Builds the panel in its hidden state, matching the initial fSearchVisible; ApplySettings brings
// in the stored choices later. The references to editor, search and library are kept, so all three
// must outlive the panel.
TQuickSearchPanel::TQuickSearchPanel(TPhraseEditor& editor, TVdkSearch& search, TVdkMainFile& library,
                                     QWidget* parent)
    : QWidget(parent)
    , fEditor(editor)
    , fSearch(search)
    , fLibrary(library)
{
    setObjectName(QStringLiteral("SearchPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    SearchGroup = new QGroupBox(Text(12), this);
    SearchGroup->setObjectName(QStringLiteral("SearchGroup"));
    SearchGroup->setProperty("vdkTag", 12);
    SearchGroup->installEventFilter(this);
    outer->addWidget(SearchGroup);
    auto* grid = new QGridLayout(SearchGroup);
    auto* editRow = new QHBoxLayout;
    FindEdit = new QLineEdit(SearchGroup);
    FindEdit->setObjectName(QStringLiteral("FindEdit"));
    FindEdit->setClearButtonEnabled(false);
    // Shares the row with FindEdit; UpdateSearchView shows one of the two, depending on the
    // shortcuts box.
    HotkeyFindEdit = new TExHotkeyEdit(SearchGroup);
    HotkeyFindEdit->setObjectName(QStringLiteral("HotkeyFindEdit"));
    HotkeyFindEdit->hide();
    FindClearBtn = new QPushButton(QStringLiteral("\u2715"), SearchGroup);
    FindClearBtn->setObjectName(QStringLiteral("FindClearBtn"));
    FindClearBtn->setFlat(true);
    FindClearBtn->hide();
    editRow->addWidget(FindEdit, 1);
    editRow->addWidget(HotkeyFindEdit, 1);
    editRow->addWidget(FindClearBtn);
    grid->addLayout(editRow, 0, 0, 1, 4);
    NoHitLbl = new QLabel(Text(4201), SearchGroup);
    NoHitLbl->setObjectName(QStringLiteral("NoHitLbl"));
    NoHitLbl->setStyleSheet(QStringLiteral("color: #a00000;"));
    NoHitLbl->hide();
    grid->addWidget(NoHitLbl, 5, 0, 1, 4);
    DescCheck = MakeCheck(SearchGroup, "DescCheck", 28, "Description");
    AutoCheck = MakeCheck(SearchGroup, "AutoCheck", 30, "Autotext");
    TextCheck = MakeCheck(SearchGroup, "TextCheck", 29, "Phrase Text");
    ShortCheck = MakeCheck(SearchGroup, "ShortCheck", 31, "Shortcuts");
    CaseCheck = MakeCheck(SearchGroup, "CaseCheck", 14, "Match case");
    WordCheck = MakeCheck(SearchGroup, "WordCheck", 15, "Match whole word");
    ExactCheck = MakeCheck(SearchGroup, "ExactCheck", 308, "Exact");
    grid->addWidget(DescCheck, 1, 0);
    grid->addWidget(AutoCheck, 1, 1);
    grid->addWidget(TextCheck, 2, 0);
    grid->addWidget(ShortCheck, 2, 1);
    grid->addWidget(CaseCheck, 3, 0);
    grid->addWidget(WordCheck, 3, 1);
    grid->addWidget(ExactCheck, 4, 0);
    // The signal is clicked, not toggled: setChecked does not emit it, so the handlers and
    // ApplySettings can set boxes without calling themselves again.
    for (QCheckBox* box : {DescCheck, AutoCheck, TextCheck, ShortCheck})
        connect(box, &QCheckBox::clicked, this, [this, box] { KindClicked(box); });
    for (QCheckBox* box : {CaseCheck, WordCheck, ExactCheck})
        connect(box, &QCheckBox::clicked, this, [this] { OptionsChanged(); });

    SearchDelayTimer = new QTimer(this);
    SearchDelayTimer->setObjectName(QStringLiteral("SearchDelayTimer"));
    SearchDelayTimer->setInterval(500);
    // Starting a running timer begins the delay anew, so a burst of changes gives one search: keys
    // at 0, 200 and 400 ms lead to a search at 900 ms.
    SearchDelayTimer->setSingleShot(true);
    connect(SearchDelayTimer, &QTimer::timeout, this, [this] { SearchDelayTimerTimer(); });
    connect(FindEdit, &QLineEdit::textChanged, this, [this] { SearchDelayTimer->start(); });
    connect(HotkeyFindEdit, &TExHotkeyEdit::HotkeyChanged, this, [this] { SearchDelayTimer->start(); });
    // Only empties the edits. The change of the text starts the delay, so the hits go away when it
    // runs out, not at the click; ClearSearch is the way without delay.
    connect(FindClearBtn, &QPushButton::clicked, this, [this] {
        FindEdit->clear();
        HotkeyFindEdit->SetHotkey(0);
    });
    for (QWidget* edit : {static_cast<QWidget*>(FindEdit), static_cast<QWidget*>(HotkeyFindEdit)})
        edit->installEventFilter(this);

    // Has no parent here because it sits outside this panel; placing it in a widget's layout gives
    // it one.
    FindDetBtn = new QPushButton(Text(26));
    FindDetBtn->setObjectName(QStringLiteral("FindDetBtn"));
    FindDetBtn->setProperty("vdkTag", 26);
    // The clicked signal comes from the left button only; the filter is what catches the right
    // one.
    FindDetBtn->installEventFilter(this);
    connect(FindDetBtn, &QPushButton::clicked, this, [this] { FindDetBtnClick(); });

    // The actions belong to the editor and may outlive the panel. Passing this as the context of
    // the connections drops them when the panel goes.
    FindDetAct = new QAction(Text(12), &fEditor);
    FindDetAct->setObjectName(QStringLiteral("FindDetAct"));
    FindDetAct->setProperty("vdkTag", 12);
    FindDetAct->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(FindDetAct, &QAction::triggered, this, [this] { FindDetActExecute(); });
    FindRepAct = new QAction(Text(6493), &fEditor);
    FindRepAct->setObjectName(QStringLiteral("FindRepAct"));
    FindRepAct->setProperty("vdkTag", 6493);
    FindRepAct->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    connect(FindRepAct, &QAction::triggered, this, [this] { OpenFindReplace(fEditor.LastSelected); });

    TranslateForm(this);
    hide();
}

TQuickSearchPanel::~TQuickSearchPanel()
{
    // Neither window is a child of the panel, and both hold callbacks or references into it, so
    // they must go first. The QPointers are null if a window is already gone, which makes the
    // delete harmless.
    delete SearchBubble.data();
    delete fFindRep.data();
}

void TQuickSearchPanel::ApplySettings(const TQuickSearchSettings& settings)
{
    // The setters below end in Changed, which would otherwise report a half-loaded state, and
    // UpdateSearchView would start a search nobody asked for.
    fApplying = true;
    fSettings = settings;
    DescCheck->setChecked(settings.Kinds[0]);
    AutoCheck->setChecked(settings.Kinds[1]);
    TextCheck->setChecked(settings.Kinds[2]);
    // Shortcuts exclude the text kinds. If the stored choices name both, the text kinds win:
    // {true, false, false, true} loads as description alone.
    ShortCheck->setChecked(settings.Kinds[3] && !settings.Kinds[0] && !settings.Kinds[1] && !settings.Kinds[2]);
    CaseCheck->setChecked(settings.Case);
    WordCheck->setChecked(settings.Whole);
    ExactCheck->setChecked(settings.Exact);
    // Set by hand because UpdateSearchView derives only the kind of search; the options are
    // otherwise taken over when a search runs.
    CurrentSearchCase = settings.Case;
    CurrentWholeWords = settings.Whole;
    CurrentExact = settings.Exact;
    UpdateSearchView();
    const bool anyKind = CurrentSearchType != 0;
    // Without a kind the panel stays hidden whatever was stored. An out-of-range mode is clamped
    // before the cast, so 7 becomes 2, compact.
    SetSearchVisible(anyKind ? TSearchVisibleMode(qBound(0, settings.Visible, 2)) : TSearchVisibleMode::Hidden);
    // A window that is not made yet gets its size from fSettings in OpenFindReplace.
    if (fFindRep) {
        fFindRep->MLWidth = settings.FindDlgWidth;
        fFindRep->MLHeight = settings.FindDlgHeight;
    }
    fApplying = false;
}

TQuickSearchSettings TQuickSearchPanel::Settings() const
{
    // Starting from the stored copy carries along what no widget shows, such as MinCharSearch, and
    // the window's size while that window does not exist.
    TQuickSearchSettings s = fSettings;
    s.Kinds = {DescCheck->isChecked(), AutoCheck->isChecked(), TextCheck->isChecked(), ShortCheck->isChecked()};
    s.Visible = int(fSearchVisible);
    // The options come from the last search, not from the boxes: a box just ticked is reported by
    // the Changed call that ends the delayed search.
    s.Case = CurrentSearchCase;
    s.Whole = CurrentWholeWords;
    s.Exact = CurrentExact;
    if (fFindRep) {
        s.FindDlgWidth = fFindRep->MLWidth;
        s.FindDlgHeight = fFindRep->MLHeight;
    }
    return s;
}

// Called freely after anything that might matter; the comparison keeps calls without a difference
// from reaching the listener.
void TQuickSearchPanel::Changed()
{
    if (fApplying || !OnSettingsChanged)
        return;
    const TQuickSearchSettings now = Settings();
    if (now == fSettings)
        return;
    // Stored before the callback, so that a listener which leads back here finds no difference and
    // the chain ends.
    fSettings = now;
    OnSettingsChanged(now);
}

// Keeps shortcuts and the three text kinds exclusive: ticking one side clears the other. Unticking
// the last box is allowed and leaves CurrentSearchType at 0, which means no search.
void TQuickSearchPanel::KindClicked(QCheckBox* box)
{
    if (box == ShortCheck) {
        if (ShortCheck->isChecked())
            for (QCheckBox* b : {DescCheck, AutoCheck, TextCheck})
                b->setChecked(false);
    } else if (box->isChecked()) {
        ShortCheck->setChecked(false);
    }
    UpdateSearchView();
}

void TQuickSearchPanel::OptionsChanged()
{
    UpdateSearchView();
}

// Brings the edits, CurrentSearchType and the option boxes in line with the kind boxes, then
// schedules a new search. Call it after setting kind boxes in code, since setChecked alone does
// not lead here.
void TQuickSearchPanel::UpdateSearchView()
{
    const bool shortcuts = ShortCheck->isChecked();
    HotkeyFindEdit->setVisible(shortcuts);
    FindEdit->setVisible(!shortcuts);
    if (shortcuts) {
        CurrentSearchType = Bit(stHotkey);
    } else {
        // The text kinds combine as bits, so one search can cover several fields; no ticked box
        // gives 0.
        CurrentSearchType = (DescCheck->isChecked() ? Bit(stDescription) : 0)
                            | (AutoCheck->isChecked() ? Bit(stAutotext) : 0)
                            | (TextCheck->isChecked() ? Bit(stPhraseText) : 0);
    }
    // Case, whole word and exact apply to text alone, so their boxes are disabled for hotkeys and
    // when no kind is chosen.
    const bool textSearch = !shortcuts && CurrentSearchType != 0;
    for (QCheckBox* b : {CaseCheck, WordCheck, ExactCheck})
        b->setEnabled(textSearch);
    if (!fApplying)
        SearchDelayTimer->start();
    UpdateSearchEdit();
    Changed();
}

void TQuickSearchPanel::ClearSearch()
{
    FindEdit->clear();
    HotkeyFindEdit->SetHotkey(0);
    // Called directly to skip the delay. It stops the timer which the cleared edit has just
    // started, so the search does not run a second time.
    SearchDelayTimerTimer();
}

// Runs the search for the present input, or ends it when there is nothing to search, and sets
// view, bubble and no-hit marks to match. ClearSearch calls it too, not just the timer.
void TQuickSearchPanel::SearchDelayTimerTimer()
{
    SearchDelayTimer->stop();
    TSearchResult first;
    // Tells "searched and found nothing", which shows the label and the red edit, from "nothing to
    // search", which shows neither.
    bool searched = false;
    if (!ShortCheck->isChecked()) {
        CurrentSearchCase = CaseCheck->isChecked();
        CurrentExact = ExactCheck->isChecked();
        CurrentWholeWords = WordCheck->isChecked();
        const QString text = FindEdit->text();
        // Short texts are held back only in large libraries. With a minimum of 3 and a threshold
        // of 100, "ab" is searched among 80 items but not among 500.
        const bool longEnough = text.size() >= fSettings.MinCharSearch || fLibrary.TotalCount() <= fSettings.SearchThresold;
        if (!text.isEmpty() && longEnough && CurrentSearchType != 0) {
            fSearch.StartPhraseSearch(vdk::TrimQuotes(text.trimmed()), 0, &fLibrary, CurrentSearchType, CurrentWholeWords,
                                      CurrentSearchCase, CurrentExact, true, true, first);
            searched = true;
        }
    } else {
        // The text options have no part in a hotkey search. Settings reads these fields, so they
        // are also reported as off.
        CurrentSearchCase = CurrentExact = CurrentWholeWords = false;
        if (HotkeyFindEdit->Hotkey() != 0) {
            fSearch.StartPhraseSearch(QString(), HotkeyFindEdit->Hotkey(), &fLibrary, CurrentSearchType, false, false,
                                      false, true, true, first);
            searched = true;
        }
    }
    const int hits = searched ? fSearch.GetSearchHitCount() : 0;
    NoHitLbl->setVisible(searched && hits == 0);
    FindEdit->setStyleSheet(searched && hits == 0 ? QStringLiteral("background: #ffe4e4;") : QString());
    if (searched) {
        const int count = hits;
        // No hit takes this path as well: the first result then has no Data, and ProcSearchResult
        // ends the search.
        if (count <= 1) {
            SetFindAll(false);
            fEditor.SetViewMode(TTreeViewMode::tvmNormal);
            ProcSearchResult(first);
            FindClearBtn->setVisible(first.Data != nullptr);
        } else {
            // With the list already up the mode does not change, so the new hits have to be filled
            // in directly.
            if (fEditor.ViewMode() == TTreeViewMode::tvmList)
                fEditor.FillSearchResultList();
            else
                fEditor.SetViewMode(TTreeViewMode::tvmList);
            fEditor.SelectFirstListRow();
            // Comes after the list is shown, because UpdateSearchBubble gives up while ListTree is
            // not visible.
            SetFindAll(true);
        }
    } else {
        SetFindAll(false);
        FindClearBtn->hide();
        fSearch.ResetPhraseSearch();
        ClearSearchSel();
    }
    // Decides last on the clear button, replacing what the branches above have set.
    UpdateSearchEdit();
    Changed();
}

void TQuickSearchPanel::SetFindAll(bool value)
{
    // The bubble is rebuilt even if the value stays the same, since the number of hits in its text
    // may have changed.
    fCurrentFindAll = value;
    UpdateSearchBubble();
}

void TQuickSearchPanel::UpdateSearchBubble()
{
    // Not from the bubble's own handlers: its close handler clears SearchBubble first.
    delete SearchBubble.data();
    SearchBubble = nullptr;
    if (!fCurrentFindAll || !fEditor.ListTree || !fEditor.ListTree->isVisible())
        return;
    QPoint at = fEditor.ListTree->mapToGlobal(QPoint(0, 8));
    // With a root label the bubble points to the right of the label's text, 22 pixels on;
    // otherwise it stays at the list's left edge.
    if (fEditor.RootLbl)
        at.setX(fEditor.RootLbl->mapToGlobal(QPoint(fEditor.RootLbl->sizeHint().width() + 22, 0)).x());
    const QString text = vdkctl::FormatText(Text(2945), {QString::number(fSearch.GetSearchHitCount())});
    // Closing the bubble ends the search: the emptied text starts the delay, and the timer's
    // handler then returns to the tree.
    SearchBubble = ShowPermanentBubble(QRect(at, QSize(1, 1)), text, [this] {
        SearchBubble = nullptr;
        FindEdit->clear();
        HotkeyFindEdit->SetHotkey(0);
    });
    // Gives the keyboard back to the search edit so that typing can go on. The callers here put
    // the editor into list mode first, so the FocusIn this raises does not lead back into this
    // method.
    QWidget* edit = FindEdit->isVisible() ? static_cast<QWidget*>(FindEdit) : HotkeyFindEdit;
    if (edit->isVisible())
        edit->setFocus();
}

void TQuickSearchPanel::SetSearchVisible(TSearchVisibleMode mode)
{
    // Set first, because UpdateSearchEdit and Settings read it further down.
    fSearchVisible = mode;
    const bool shown = mode != TSearchVisibleMode::Hidden;
    setVisible(shown);
    // A hidden panel must not keep a search running: emptying the text starts the delay, which
    // then ends it.
    if (!shown) {
        FindEdit->clear();
        HotkeyFindEdit->SetHotkey(0);
    } else if (CurrentSearchType == 0) {
        // A panel without a kind could find nothing, so showing it ticks the three text kinds.
        for (QCheckBox* b : {DescCheck, AutoCheck, TextCheck})
            b->setChecked(true);
        UpdateSearchView();
    }
    const bool expanded = mode == TSearchVisibleMode::Expanded;
    for (QCheckBox* b : {DescCheck, AutoCheck, TextCheck, ShortCheck, CaseCheck, WordCheck, ExactCheck})
        b->setVisible(expanded);
    if (shown) {
        QWidget* edit = CurrentSearchType == Bit(stHotkey) ? static_cast<QWidget*>(HotkeyFindEdit) : FindEdit;
        FindEdit->setVisible(edit == FindEdit);
        HotkeyFindEdit->setVisible(edit == HotkeyFindEdit);
        edit->setFocus();
    }
    UpdateSearchEdit();
    Changed();
}

void TQuickSearchPanel::UpdateSearchEdit()
{
    const bool hotkeySearch = CurrentSearchType == Bit(stHotkey);
    // The button needs something to clear and something found: a filled edit of the current kind,
    // a visible panel and at least one hit. It therefore stays away after a search without hits.
    const bool clear = (hotkeySearch ? HotkeyFindEdit->Hotkey() != 0 : !FindEdit->text().isEmpty())
                       && CurrentSearchType != 0 && fSearchVisible != TSearchVisibleMode::Hidden
                       && fSearch.GetSearchHitCount() > 0;
    FindClearBtn->setVisible(clear);
    // The boxes are hidden in compact mode, so the edit's hint names the chosen kinds instead.
    if (fSearchVisible == TSearchVisibleMode::Compact) {
        QStringList names;
        if (ShortCheck->isChecked())
            names << Text(1);
        if (DescCheck->isChecked())
            names << Text(2);
        if (TextCheck->isChecked())
            names << Text(3);
        if (AutoCheck->isChecked())
            names << Text(4);
        const QString hint = vdkctl::FormatText(Text(5), {names.join(QLatin1String(", "))});
        FindEdit->setToolTip(hint);
        FindEdit->setPlaceholderText(hint);
    } else {
        FindEdit->setToolTip(QString());
        FindEdit->setPlaceholderText(QString());
    }
}

void TQuickSearchPanel::FindDetBtnClick()
{
    if ((QApplication::keyboardModifiers() & Qt::ControlModifier)) {
        OpenFindReplace(&fLibrary);
        return;
    }
    // Clicks go round from hidden to expanded to compact and back to hidden. Compact is left out
    // while no kind is chosen, since its boxes could not be reached to choose one.
    switch (fSearchVisible) {
    case TSearchVisibleMode::Hidden: SetSearchVisible(TSearchVisibleMode::Expanded); break;
    case TSearchVisibleMode::Expanded:
        SetSearchVisible(CurrentSearchType != 0 ? TSearchVisibleMode::Compact : TSearchVisibleMode::Hidden);
        break;
    case TSearchVisibleMode::Compact: SetSearchVisible(TSearchVisibleMode::Hidden); break;
    }
}

// Unlike the button this knows two steps only: a compact panel is hidden, not expanded.
void TQuickSearchPanel::FindDetActExecute()
{
    SetSearchVisible(fSearchVisible == TSearchVisibleMode::Hidden ? TSearchVisibleMode::Expanded
                                                                   : TSearchVisibleMode::Hidden);
}

void TQuickSearchPanel::OpenFindReplace(TCustomVdkData* item)
{
    // Made at first use and then kept. Its parent is the top-level window, so the QPointer also
    // covers the case that the window is destroyed before the panel.
    if (!fFindRep) {
        fFindRep = new TFindRepForm(fSearch, *this, window());
        fFindRep->MLWidth = fSettings.FindDlgWidth;
        fFindRep->MLHeight = fSettings.FindDlgHeight;
        fFindRep->OnSizeChanged = [this](int, int) { Changed(); };
        fFindRep->ClipboardText = [this]() -> QString {
            vdk::TClipboard& clip = fEditor.Host().Clipboard();
            // The format that names its charset is preferred; plain text is the fallback and is
            // read as UTF-8 too.
            const QByteArray bytes = clip.Data(QStringLiteral("text/plain;charset=utf-8"));
            return bytes.isEmpty() ? QString::fromUtf8(clip.Data(QStringLiteral("text/plain"))) : QString::fromUtf8(bytes);
        };
    }
    fFindRep->Open(item);
}

// The panel's own edit is asked first, then the two hotkey edits of an open find-and-replace
// window. A true result means the combination was used as input.
bool TQuickSearchPanel::DispatchEditorHotkey(TExShortcut hotkey)
{
    if (HotkeyFindEdit->hasFocus()) {
        HotkeyFindEdit->SetHotkey(hotkey);
        return true;
    }
    if (fFindRep && fFindRep->isVisible()
        && (fFindRep->HotkeyFindEdit->hasFocus() || fFindRep->HotkeyRepEdit->hasFocus())) {
        fFindRep->DoHotkey(hotkey);
        return true;
    }
    return false;
}

TCustomVdkData* TQuickSearchPanel::SelectedData() const
{
    return fEditor.LastSelected;
}

void TQuickSearchPanel::ClearFrameSelections()
{
    QWidget* frame = fEditor.Frames().ShownFrameWidget();
    if (!frame || !frame->isVisible() || !frame->isEnabled())
        return;
    for (QLineEdit* edit : frame->findChildren<QLineEdit*>())
        edit->deselect();
    for (QPlainTextEdit* memo : frame->findChildren<QPlainTextEdit*>()) {
        // textCursor returns a copy, so the change has no effect until the cursor is set back.
        QTextCursor cursor = memo->textCursor();
        cursor.clearSelection();
        memo->setTextCursor(cursor);
    }
}

// Expects the frame of the hit's item to be shown already. A hidden or disabled frame is left
// untouched; otherwise the old selections go first, even if the hit then selects no characters.
void TQuickSearchPanel::SelectHitInFrame(const TSearchResult& R)
{
    QWidget* frame = fEditor.Frames().ShownFrameWidget();
    if (!frame || !frame->isVisible() || !frame->isEnabled() || !R.Data)
        return;
    ClearFrameSelections();
    if (R.SearchType == stDescription || R.SearchType == stAutotext) {
        auto* edit = frame->findChild<QLineEdit*>(
            QLatin1String(R.SearchType == stDescription ? "DescEdit" : "AbbrevEdit"));
        if (edit && edit->isVisibleTo(frame))
            edit->setSelection(R.Position - 1, R.Length);
        return;
    }
    // A hotkey hit has no characters to select.
    if (R.SearchType != stPhraseText)
        return;
    auto* phrase = dynamic_cast<TVdkPhrase*>(R.Data);
    // Formatted phrases show their text elsewhere: only the item is selected.
    if (!phrase || phrase->ViewMode() > 0)
        return;
    auto* memo = frame->findChild<QPlainTextEdit*>(QStringLiteral("Memo"));
    if (!memo || !memo->isVisibleTo(frame))
        return;
    const QString field = phrase->GetPlainText(false);
    const QString shown = memo->toPlainText();
    // Both ends are converted, not just the start, because a hit may span line breaks. In "a\r\nb"
    // a hit at 1 with length 4 gives 0 to 3, the whole of the memo's "a\nb".
    const int start = MemoPosition(field, shown, R.Position - 1);
    const int end = MemoPosition(field, shown, R.Position - 1 + R.Length);
    QTextCursor cursor = memo->textCursor();
    // The memo's text can be shorter than the phrase's, and setPosition ignores a position outside
    // the document, so both ends are clamped.
    cursor.setPosition(qBound(0, start, int(shown.size())));
    cursor.setPosition(qBound(0, end, int(shown.size())), QTextCursor::KeepAnchor);
    memo->setTextCursor(cursor);
    memo->ensureCursorVisible();
}

void TQuickSearchPanel::ProcSearchResult(const TSearchResult& R)
{
    if (!R.Data) {
        fSearch.ResetPhraseSearch();
        ClearSearchSel();
        return;
    }
    // An item with a row in the list is selected there and the list stays; for any other the
    // editor goes back to the tree.
    if (fEditor.ViewMode() == TTreeViewMode::tvmList && fEditor.ListModel()->IndexOf(R.Data).isValid()) {
        fEditor.SelectTreeNode(fEditor.ListTree, fEditor.ListModel()->IndexOf(R.Data), false);
        fEditor.DoSelectionChanged(fEditor.ListTree);
    } else {
        fEditor.SetViewMode(TTreeViewMode::tvmNormal);
        fEditor.SelectItem(R.Data);
    }
    // Comes after the item is selected, since it works on whichever frame is shown by then.
    SelectHitInFrame(R);
}

bool TQuickSearchPanel::ProcSearchResultReplace(const TSearchResult& R, const QString& rText, TExShortcut rKey)
{
    ProcSearchResult(R);
    if (!R.Data)
        return false;
    // The frame is saved before the item changes and loaded again afterwards, so the order of
    // these steps matters: a later save would put the frame's old contents over the replacement.
    fEditor.SaveVisibleFrame(false, true);
    const TReplaceOutcome outcome = ReplaceHit(fSearch, R, rText, rKey, window());
    if (outcome != TReplaceOutcome::Replaced)
        return false;
    fEditor.ShowItemFrame(R.Data, 0);
    // The new text starts where the hit did, so only the length changes: "ab" put in for a hit of
    // five characters at 10 selects 10 and 11.
    TSearchResult inserted = R;
    inserted.Length = int(rText.size());
    SelectHitInFrame(inserted);
    return true;
}

void TQuickSearchPanel::ReplaceAll(const QString& rText, TExShortcut rKey, int& replaced, int& skipped)
{
    fEditor.SaveVisibleFrame(false, true);
    TReplaceAllCount count;
    {
        IPhraseEditorHost& host = fEditor.Host();
        host.SetExpansionEnabled(false);
        // Lives until the end of the block, so it spans all replacements and is finished before
        // the frame is shown again below.
        TRootUpdate update(&fLibrary);
        fEditor.ShowWaitForm(Text(2949), fSearch.GetSearchHitCount());
        // Called back as the work goes on: it moves the progress display and hands back whether
        // the user has cancelled.
        count = ReplaceAllHits(fSearch, rText, rKey, window(), [this] {
            fEditor.StepWaitProgress(0);
            return fEditor.WaitCancelled;
        });
        fEditor.HideWaitForm();
        host.SetExpansionEnabled(true);
    }
    if (fEditor.LastSelected)
        fEditor.ShowItemFrame(fEditor.LastSelected, 0);
    replaced = count.Items;
    skipped = count.Skipped;
}

// Resets the view, not the search: fSearch keeps its hits, so the callers here call
// ResetPhraseSearch first.
void TQuickSearchPanel::ClearSearchSel()
{
    ClearFrameSelections();
    fEditor.SetViewMode(TTreeViewMode::tvmNormal);
}

bool TQuickSearchPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FindDetBtn) {
        // The right button switches between hidden and expanded without passing through compact.
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            SetSearchVisible(fSearchVisible == TSearchVisibleMode::Hidden ? TSearchVisibleMode::Expanded
                                                                           : TSearchVisibleMode::Hidden);
            return true;
        }
        return false;
    }
    if (watched == SearchGroup) {
        // A double click on the group swaps expanded and compact. Without a kind an expanded panel
        // stays as it is; the event is consumed in either case.
        if (event->type() == QEvent::MouseButtonDblClick) {
            if (fSearchVisible == TSearchVisibleMode::Compact)
                SetSearchVisible(TSearchVisibleMode::Expanded);
            else if (fSearchVisible == TSearchVisibleMode::Expanded && CurrentSearchType != 0)
                SetSearchVisible(TSearchVisibleMode::Compact);
            return true;
        }
        return false;
    }
    if (watched != FindEdit && watched != HotkeyFindEdit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // Hits may still be there while the editor shows the tree; returning to a search edit
        // brings their list and bubble back.
        if (fSearch.GetSearchHitCount() > 1 && fEditor.ViewMode() != TTreeViewMode::tvmList) {
            fEditor.SetViewMode(TTreeViewMode::tvmList);
            UpdateSearchBubble();
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // The user walks the hits without leaving the edit.
            if (fEditor.ListTree && fEditor.ListTree->isVisible()) {
                // Presses and releases are both passed on, so the list sees complete key strokes.
                // sendEvent does not take ownership, which is why a local copy will do.
                QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat());
                QApplication::sendEvent(fEditor.ListTree, &copy);
            }
            // Consumed even without a visible list, so these keys do not reach the search edit.
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Swallowed, so Enter neither makes the edit emit returnPressed nor travels on to a
            // parent widget.
            return true;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
