#include "expansion/CursorPopup.h"

#include "controls/DialogService.h"
#include "controls/ExPopupLevel.h"
#include "controls/VdkDialogs.h"
#include "core/Logger.h"
#include "core/Translator.h"
#include "core/VirtualKeys.h"
#include "data/CustomVdkFolder.h"
#include "data/PopupLayout.h"
#include "data/VdkData.h"
#include "data/VdkPhrase.h"
#include "macros/PhraseChooser.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSet>
#include <optional>

namespace vdk {

QList<TExShortcut> PopupNavKeys(int rows, bool anySubmenu, bool singleWithSubrows, quint16 execKey)
{
    if (rows <= 0)
        return {};
    // The first row shows selected and the popup's hint says Enter inserts it:
    // Enter is the popup's from the start, not only once the user has steered.
    QList<TExShortcut> keys{TExShortcut(execKey), TExShortcut(VK_ESCAPE)};
    if (execKey != VK_RETURN)
        keys << TExShortcut(VK_RETURN);
    if (rows > 1) {
        keys << VK_UP << VK_DOWN << VK_NEXT << VK_PRIOR << VK_HOME << VK_END;
        if (anySubmenu)
            keys << VK_LEFT << VK_RIGHT;
    } else if (singleWithSubrows) {
        keys << VK_LEFT << VK_RIGHT << VK_UP << VK_DOWN << VK_NEXT << VK_PRIOR << VK_HOME << VK_END;
    }
    return keys;
}

QList<TPositionMenuEntry> PositionMenuEntries(int positionMode, int captionLength, int maxItems, bool hiddenMode)
{
    QList<TPositionMenuEntry> entries;
    for (int mode = 0; mode <= 4; ++mode)
        entries << TPositionMenuEntry{PositionMenuTagBase + mode, mode != 4 || hiddenMode, mode == positionMode};
    entries << TPositionMenuEntry{0, captionLength != 96 || maxItems != 20, false};
    return entries;
}

namespace {
bool IsSearchKey(quint16 vk)
{
    return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
}
} // namespace

TCursorPopup::TCursorPopup(ICursorPopupHost& host, QObject* parent)
    : QObject(parent)
    , fHost(host)
{
    fMenu.setObjectName(QStringLiteral("CursorPopup"));
    fMenu.HideOnDeactivate = false;
    // The user sizes the popup by its edges and moves it by a separator row.
    fMenu.CanResize = true;
    fMenu.CanMove = true;
    fMenu.OnMouse = [this](TExMenuItem* sender, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y,
                           bool& handled) { CursorPopupMouse(sender, button, x, y, handled); };
    fMenu.OnPopupMove = [this](TExPopupMenu*) { CursorPopupPopupMove(); };
    fHideTimer.setSingleShot(true);
    connect(&fHideTimer, &QTimer::timeout, this, [this] { HideCursorPopup(); });
    fMenu.OnBeforePopup = [this](TExPopupMenu*) { BeforePopup(); };
    // The window appears once the keyboard is withheld from the target, so that
    // a key the user presses at it never goes to both.
    fMenu.HoldWindow = true;
    fMenu.OnPopup = [this](TExPopupMenu*) { OnShown(); };
    fMenu.OnReveal = [this](TExPopupMenu*) { OnRevealed(); };
    fMenu.OnHide = [this](TExPopupMenu*, THideReason reason) { OnHidden(reason); };
    fMenu.OnMenuChange = [this](TExPopupMenu*, TExMenuItem*) {
        if (fHideTimer.isActive())
            fHideTimer.start();
    };
    fMenu.OnSelectionChange = [this](TExPopupMenu*, TExMenuItem*) {
        if (fHideTimer.isActive())
            fHideTimer.start();
        UpdatePartKeys();
    };
    // Quick search compares what a row inserts, not only its description.
    fMenu.OnQuickSearch = [](TExPopupMenu*, TExMenuItem* item, QString& text) {
        text = GetPhraseTextByFormat(item ? static_cast<TCustomVdkData*>(item->Data) : nullptr, 0);
    };
}

TCursorPopup::~TCursorPopup()
{
    fMenu.OnHide = nullptr;
    if (Visible())
        fHost.GrabKeyboard(false);
    if (!fCaught.isEmpty())
        fHost.ReleaseCaughtKeys();
}

void TCursorPopup::log(const QString& text)
{
    DebugLog().Add(text, false, TLogger::Popups);
    if (Log)
        Log(text);
}

void TCursorPopup::ClearRows()
{
    fSuggestionTexts.clear();
    fMenu.Items()->Clear();
    fMenu.Items()->Data = nullptr;
    fCandidates.clear();
    fFolder = nullptr;
}

void TCursorPopup::SetSuggestionRows(const QStringList& suggestions, bool dropPhraseRows,
                                     const std::function<void(const QString& text)>& chosen)
{
    fMenu.Hide(3);
    ++fRowsFilled;
    fClosed = false;
    TExMenuItem* root = fMenu.Items();
    if (dropPhraseRows) {
        ClearRows();
    } else {
        for (TExMenuItem* row = root->FirstChildMenu(); row;) {
            TExMenuItem* next = row->NextMenu();
            if (!row->Data)
                root->Delete(row);
            row = next;
        }
    }
    fSuggestionTexts.clear();
    const vdkdata::TPopupColumns& columns = vdkdata::PopupColumns();
    const int column = columns.DescColumn;
    for (const QString& text : suggestions) {
        auto* row = new TExMenuItem;
        row->SetCaption(column, text);
        row->SetMenuColor(fLook.SuggestionColour);
        // The suggestion's own text colour; chosen, it keeps it in the modern
        // style and takes the popup's otherwise. The other columns keep their
        // kind's colours, as on phrase rows.
        row->SetTextColor(column, fLook.SuggestionTextColour);
        row->SetHighlightTextColor(column, fLook.VistaStyle ? fLook.SuggestionTextColour
                                                                      : fMenu.HighlightTextColor(column));
        for (const int other : {columns.AutotextColumn, columns.HotkeyColumn, columns.StaticHotkeyColumn})
            if (other >= 0 && other <= 3 && other != column) {
                row->SetTextColor(other, fMenu.TextColor(other));
                row->SetHighlightTextColor(other, fMenu.HighlightTextColor(other));
            }
        row->SetOwnTextColor(true);
        fSuggestionTexts.insert(row, text);
        row->OnClick = [chosen, text](TExMenuItem*) {
            if (chosen)
                chosen(text);
        };
        row->OnMouse = [this, text](TExMenuItem*, Qt::MouseButton button, Qt::KeyboardModifiers, int x, int y,
                                    bool& handled) {
            if (button == Qt::RightButton)
                handled = SuggestionMenu(text, QPoint(x, y));
        };
        root->InsertAfter(nullptr, row);
    }
}

void TCursorPopup::AddCandidatesToPopup(const QList<TVdkData*>& candidates, const QString& wndTitle,
                                        const QString& appExe)
{
    ++fRowsFilled;
    fClosed = false;
    QList<TVdkData*> list = candidates;
    // A phrase whose folder is offered as well is reached through the folder.
    list.removeIf([&candidates](TVdkData* c) {
        for (TVdkData* other : candidates)
            if (other != c && other->IsFolder() && c->IsChildOf(other))
                return true;
        return false;
    });
    if (Settings.FilterDuplicates)
        list = FilterPopupDuplicates(list);
    if (list.size() == 1 && list.front()->IsFolder()) {
        fCandidates = list;
        fFolder = list.front()->AsFolder();
        fHost.FillFolderMenu(fFolder, fMenu.Items(), appExe, wndTitle, fHotkeyMode);
        return;
    }
    for (TVdkData* c : list) {
        fCandidates << c;
        TCustomVdkFolder* folder = c->AsFolder();
        if (folder && !folder->ShowInPopup())
            continue;
        TExMenuItem* row = c->GenMenuItem(false);
        if (!row)
            continue;
        c->UpdatePopupItem(row, false);
        if (folder) {
            fMenu.Items()->Add(row);
            fHost.FillFolderMenu(folder, row, appExe, wndTitle, fHotkeyMode);
        } else {
            fMenu.Items()->InsertAfter(nullptr, row);
        }
    }
}

QList<TVdkData*> TCursorPopup::FilterPopupDuplicates(const QList<TVdkData*>& candidates) const
{
    const int column = vdkdata::PopupColumns().DescColumn;
    QSet<QString> shown;
    for (const TExMenuItem* row = fMenu.Items()->FirstChildMenu(); row; row = row->NextMenu())
        if (row->ItemVisible() && !IsSeparatorItem(row))
            shown.insert(row->StoredCaption(column));
    const auto plainText = [](TVdkData* c) -> std::optional<QString> {
        auto* phrase = dynamic_cast<TVdkPhrase*>(c);
        if (!phrase || phrase->ViewMode() != 0)
            return std::nullopt;
        return phrase->GetPlainText(true);
    };
    QList<TVdkData*> kept;
    for (TVdkData* c : candidates) {
        const std::optional<QString> text = plainText(c);
        if (text && shown.contains(*text))
            continue;
        kept << c;
        // Its row shows its caption, and a plain phrase's row stands for its text.
        shown.insert(c->Description());
        if (text)
            shown.insert(*text);
    }
    return kept;
}

void TCursorPopup::SetLook(const TPopupAppearance& look)
{
    fLook = look;
    fLook.PaintOn(fMenu);
    fLook.ShowRowKeysOn(fMenu);
}

bool TCursorPopup::ShowCursorPopup(int x, int y, int mode, const QString& wndTitle, const QString& appExe,
                                   const QList<TVdkData*>& candidates)
{
    if (candidates.isEmpty() || fHost.PopupBlocked())
        return false;
    fMenu.Hide(3);
    ClearRows();
    fHotkeyMode = mode == 2;
    fMenu.SetMaxCaptionLength(Settings.MaxCaptionLength);
    fMenu.MaxItems = Settings.MaxItems;
    fMenu.SetInfoMessage(Settings.InfoMessage);
    fMenu.SetQuickSearchCount(fLook.QuickSearchCount);
    fLook.PaintHintsOn(fMenu);
    AddCandidatesToPopup(candidates, wndTitle, appExe);
    if (!HasRows())
        return false;
    fHost.PlayEventSound(1);
    if (fHotkeyMode)
        fHost.BringProgramToFront();
    PopupAt(x, y, mode);
    return true;
}

void TCursorPopup::PopupAt(int x, int y, int mode)
{
    fHotkeyMode = mode == 2;
    // In typing mode the target keeps the keyboard: keys come through the hook.
    // The menu of a hotkey holds the pointer, and the hook the keyboard: it has
    // held it since the hotkey's press, so that no key pressed before the menu
    // appears reaches the target.
    fMenu.Keyboard = fHotkeyMode ? TExPopupMenu::TKeyboard::Grab : TExPopupMenu::TKeyboard::FromHook;
    fMenu.KeysFromHook = fHotkeyMode;
    fMenu.ExecuteKey = fHotkeyMode ? quint16(VK_RETURN) : Settings.ExecKey;
    fMenu.SetQuickSearchOptions(!fLook.SearchInline, fLook.SearchCase, fLook.SearchRecurse, fLook.SearchMenuText,
                                fLook.SearchExtended, !fLook.SearchInlineExt);
    fMenu.SetPopupPositionMode(Settings.PopupPositionMode);
    fMenu.PopupFixedX = Settings.PopupFixedX;
    fMenu.PopupFixedY = Settings.PopupFixedY;
    fMenu.ResizeHintH = Translator().TranslateStr(2241);
    fMenu.ResizeHintHmax = Translator().TranslateStr(2242);
    fMenu.ResizeHintV = Translator().TranslateStr(2243);
    fMenu.ResizeHintVmax = Translator().TranslateStr(2244);
    fMenu.Popup(x, y, 0, fHotkeyMode ? 2 : 1);
}

bool TCursorPopup::ShowAtCaret(int mode, const QString& wndTitle, const QString& appExe,
                               const QList<TVdkData*>& candidates, bool atMousePos)
{
    // Position mode 3 puts every popup at the mouse cursor.
    atMousePos = atMousePos || Settings.PopupPositionMode == 3;
    const QRect caret = fHost.CaretRect(atMousePos);
    fMenu.SetNoOverlapRect(caret);
    fMenu.SetUseNoOverlapRect(!atMousePos && caret.height() > 0);
    const QPoint at(caret.left(), caret.bottom() + 1);
    if (!candidates.isEmpty())
        return ShowCursorPopup(at.x(), at.y(), mode, wndTitle, appExe, candidates);
    if (!HasRows() || fHost.PopupBlocked())
        return false;
    PopupAt(at.x(), at.y(), mode);
    return true;
}

void TCursorPopup::BeforePopup()
{
    TExMenuItem* root = fMenu.Items();
    const TExMenuItem* first = root->FirstChildMenu();
    fMenu.SetShowAddStr(fLook.RowKeys.isEmpty()
                        || (root->ChildCount() == 1 && first && first->ChildCount() == 0));
    // The clipboard cache, the last used items and the last sentences keep their own order.
    if (Settings.SortPopupMode != 0 && !(fFolder && fHost.KeepsStoredOrder(fFolder))) {
        const vdkdata::TPopupColumns& columns = vdkdata::PopupColumns();
        const int column =
            Settings.SortPopupCol == 1 && columns.AutotextColumn >= 0 ? columns.AutotextColumn : columns.DescColumn;
        root->Sort(quint8(Settings.SortPopupMode), column, Settings.SortPopupDir, true);
        first = root->FirstChildMenu();
    }
    // The hook withholds the keyboard from the target, so that quick-search
    // letters never reach it. Asked for first: the window waits for it, and the
    // keys caught below would queue before it.
    fKeyboardAnswered = false;
    fHost.GrabKeyboard(true);
    if (fHotkeyMode)
        return;
    bool anySubmenu = false;
    for (const TExMenuItem* c = first; c; c = c->NextMenu())
        anySubmenu = anySubmenu || c->ChildCount() > 0;
    const int rows = root->VisibleCount();
    QList<TExShortcut> keys = PopupNavKeys(rows, anySubmenu, rows == 1 && anySubmenu, Settings.ExecKey);
    // The row keys the popup shows are the ones it catches.
    if (!keys.isEmpty())
        keys << fLook.RowKeys;
    for (TExShortcut key : keys) {
        if (fCaught.contains(key))
            continue;
        fHost.CatchKey(key, true);
        fCaught << key;
    }
}

void TCursorPopup::OnShown()
{
    fNavigated = false;
    if (fKeyboardAnswered)
        ApplyKeyboardAnswer();
    if (TExPopupLevel* root = fMenu.LevelOf(fMenu.Items()))
        root->SelectVisible(0, false, false);
    UpdatePartKeys();
    if (Settings.PopupHideTimeout > 0) {
        fHideTimer.setInterval(Settings.PopupHideTimeout * 1000);
        fHideTimer.start();
    }
}

void TCursorPopup::OnRevealed()
{
    fRevealed = true;
    if (OnVisibleChanged)
        OnVisibleChanged(true);
}

void TCursorPopup::KeyboardAnswered(bool held)
{
    fKeyboardAnswered = true;
    fKeyboardHeld = held;
    if (Visible())
        ApplyKeyboardAnswer();
}

void TCursorPopup::ApplyKeyboardAnswer()
{
    // The hook could not hold it: the menu of a hotkey grabs the keyboard itself
    // and appears once that grab holds.
    if (fHotkeyMode && !fKeyboardHeld && fMenu.KeysFromHook)
        fMenu.TakeKeyboardItself();
    else
        fMenu.RevealWindow();
}

bool TCursorPopup::KeyFromHook(quint16 vk, QChar ch, quint8 shiftKeys)
{
    if (!Visible() || !fHotkeyMode || !fMenu.KeysFromHook)
        return false;
    Qt::KeyboardModifiers mods;
    mods.setFlag(Qt::ShiftModifier, shiftKeys & 0x02);
    mods.setFlag(Qt::AltModifier, shiftKeys & 0x04);
    mods.setFlag(Qt::ControlModifier, shiftKeys & 0x08);
    mods.setFlag(Qt::MetaModifier, shiftKeys & 0x10);
    fMenu.KeyPress(vk, mods, ch.isNull() ? QString() : QString(ch));
    return true;
}

void TCursorPopup::OnHidden(THideReason reason)
{
    fHideTimer.stop();
    // Hidden for a chosen row (by key or click), which is executed next.
    if (reason == 1)
        fHost.HoldKeysForChoice();
    fHost.GrabKeyboard(false);
    fCaught.clear();
    fPartCaught.clear();
    fHost.ReleaseCaughtKeys();
    fMenu.ResetAllFilters();
    fPendingShortcutKey = 0;
    fPendingShortcutShift = 0;
    // Resized by the user: the next popup opens at that size, and so after a restart.
    if (fMenu.MaxCaptionLength() != Settings.MaxCaptionLength || fMenu.MaxItems != Settings.MaxItems) {
        Settings.MaxCaptionLength = fMenu.MaxCaptionLength();
        Settings.MaxItems = fMenu.MaxItems;
        fHost.StorePopupSize(Settings.MaxCaptionLength, Settings.MaxItems);
    }
    if (reason != 1 && reason != 3)
        fHost.ResetCursorPopupInfo();
    // Closed for good, its rows go too: left behind, the next key the user
    // types would bring them back as a popup that takes the keyboard. Later,
    // as a row being executed is still in use; rows filled meanwhile stay.
    fClosed = fClosed || reason != 3;
    if (reason != 3)
        QTimer::singleShot(0, this, [this, filled = fRowsFilled] {
            if (!Visible() && filled == fRowsFilled)
                ClearRows();
        });
    if (fRevealed && OnVisibleChanged)
        OnVisibleChanged(false);
    fRevealed = false;
}

void TCursorPopup::HideCursorPopup()
{
    fFolder = nullptr;
    fPendingShortcutKey = 0;
    fPendingShortcutShift = 0;
    fMenu.Hide(2);
}

void TCursorPopup::ExecuteSelected()
{
    // The phrase goes out to the target: the keyboard is its own again first,
    // and what is typed from now on comes after the phrase.
    fHost.HoldKeysForChoice();
    fHost.GrabKeyboard(false);
    if (TExPopupLevel* level = fMenu.CurrentLevel())
        level->ExecuteSelected();
}

void TCursorPopup::UpdatePartKeys()
{
    if (!Visible() || fHotkeyMode)
        return;
    const TExPopupLevel* level = fMenu.CurrentLevel();
    const TExMenuItem* row = level && level->SelectedItem() ? level->Original(level->SelectedItem()) : nullptr;
    const bool onSuggestion = row && !row->Data && fSuggestionTexts.contains(row);
    for (TExShortcut part : {Settings.PartExecKey, Settings.BigPartExecKey}) {
        // A part key that is one of the popup's own keys anyway stays caught.
        if (part == 0 || (onSuggestion ? fCaught.contains(part) : !fPartCaught.contains(part)))
            continue;
        fHost.CatchKey(part, onSuggestion);
        if (onSuggestion) {
            fCaught << part;
            fPartCaught << part;
        } else {
            fCaught.removeAll(part);
            fPartCaught.removeAll(part);
        }
        log(QLatin1String(onSuggestion ? "Block Part Hotkey" : "UnBlock Part Hotkey"));
    }
}

bool TCursorPopup::SuggestionMenu(const QString& text, const QPoint& at)
{
    if (SuggestionMenuAllowed && !SuggestionMenuAllowed())
        return false;
    QMenu menu;
    menu.setObjectName(QStringLiteral("AlPopup"));
    const struct {
        const char* name;
        int text;
        TSuggestionCommand command;
    } items[] = {
        {"Removethissuggestion1", 5440, TSuggestionCommand::Remove},
        {"Nomoresuggestionsinthisapplication1", 5441, TSuggestionCommand::NoMoreInApp},
        {"urnoffautolearn1", 5442, TSuggestionCommand::TurnOff},
    };
    std::optional<TSuggestionCommand> chosen;
    for (const auto& item : items) {
        QAction* action = menu.addAction(Translator().TranslateStr(item.text));
        action->setObjectName(QLatin1String(item.name));
        action->setProperty("vdkTag", item.text);
        const TSuggestionCommand command = item.command;
        connect(action, &QAction::triggered, this, [&chosen, command] { chosen = command; });
    }
    fMenu.HideHint();
    fMenu.CancelDelayedActions();
    ReleaseKeyboardFor([&] { fHost.ExecMenu(menu, at); });
    // The menu's own event loop may have seen the popup go.
    if (chosen)
        RunSuggestionCommand(*chosen, text);
    return true;
}

void TCursorPopup::RunSuggestionCommand(TSuggestionCommand command, const QString& text)
{
    log(QStringLiteral("Suggestion command %1").arg(int(command)));
    fMenu.Hide(3);
    if (OnSuggestionCommand)
        OnSuggestionCommand(command, text);
    fHost.BringTargetToFront();
}

void TCursorPopup::PassKeyOn(bool& handled)
{
    if (fHost.KeyWithheld()) {
        fHost.GiveKeyBack();
        // It comes round again as the target gets it: handled then, not now.
        handled = true;
    }
    HideCursorPopup();
}

void TCursorPopup::DeletePopupItem(TExMenuItem* row)
{
    if (row && !row->Data && fSuggestionTexts.contains(row)) {
        fHost.GrabKeyboard(false);
        RunSuggestionCommand(TSuggestionCommand::Remove, fSuggestionTexts.value(row));
        return;
    }
    auto* node = row ? static_cast<TCustomVdkData*>(row->Data) : nullptr;
    if (!node || node->IsFolder())
        return;
    // The question needs the keyboard; the popup takes it back afterwards.
    fHost.GrabKeyboard(false);
    const int answer = DialogService().MessageBox(nullptr, Translator().TranslateStr(821), Translator().TranslateStr(824),
                                                  vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION | vdkdlg::MB_DEFBUTTON2);
    if (answer == vdkdlg::IDYES)
        fHost.DeletePhrase(node);
    fHost.BringTargetToFront();
    if (Visible() && !fHotkeyMode)
        fHost.GrabKeyboard(true);
}

void TCursorPopup::ReleaseKeyboardFor(const std::function<void()>& ask)
{
    const bool typing = Visible() && !fHotkeyMode;
    // The hook's grab would keep the keyboard from the question as well; the
    // menu of a hotkey takes it itself afterwards.
    const bool hotkeyFromHook = Visible() && fHotkeyMode && fMenu.KeysFromHook;
    if (typing || hotkeyFromHook)
        fHost.GrabKeyboard(false);
    ask();
    if (typing && Visible())
        fHost.GrabKeyboard(true);
    if (hotkeyFromHook && Visible())
        fMenu.TakeKeyboardItself();
}

void TCursorPopup::CursorPopupMouse(TExMenuItem* sender, Qt::MouseButton button, int x, int y, bool& handled)
{
    // Rows answer their own clicks; the popup's own answer is for its frame.
    if (button != Qt::RightButton || sender != fMenu.Items() || !Settings.ConfigAllowed)
        return;
    handled = true;
    QMenu menu;
    menu.setObjectName(QStringLiteral("CursorPosPopup"));
    static const char* const names[] = {"Automatic1", "Below1", "Above1", "Cursor1", "Fixed1"};
    const QList<TPositionMenuEntry> entries =
        PositionMenuEntries(Settings.PopupPositionMode, fMenu.MaxCaptionLength(), fMenu.MaxItems, Settings.HiddenMode);
    for (const TPositionMenuEntry& e : entries) {
        if (e.Tag == 0)
            menu.addSeparator()->setVisible(e.Visible);
        QAction* action =
            menu.addAction(e.Tag ? Translator().TranslateStr(e.Tag) : QStringLiteral("Revert to default size"));
        action->setObjectName(QLatin1String(e.Tag ? names[e.Tag - PositionMenuTagBase] : "Reverttodefault1"));
        action->setVisible(e.Visible);
        if (e.Tag) {
            action->setCheckable(true);
            action->setChecked(e.Checked);
        }
        const int tag = e.Tag;
        connect(action, &QAction::triggered, this, [this, tag] {
            if (tag)
                Fixed1Click(tag);
            else
                Reverttodefault1Click();
        });
    }
    fMenu.HideHint();
    fMenu.CancelDelayedActions();
    ReleaseKeyboardFor([&] { fHost.ExecMenu(menu, QPoint(x, y)); });
}

void TCursorPopup::Fixed1Click(int tag)
{
    const int mode = tag - PositionMenuTagBase;
    if (mode < 0 || mode > 4)
        return;
    Settings.PopupPositionMode = mode;
    if (mode == 4) {
        // Where the user sees it now, which may lie above the caret's line.
        const TExMenuItem* root = fMenu.Items();
        const QPoint at = root->WndHandle() ? QPoint(root->Left(), root->Top()) : fMenu.PopupPosition();
        Settings.PopupFixedX = at.x();
        Settings.PopupFixedY = at.y();
    }
    fMenu.SetPopupPositionMode(mode);
    fMenu.PopupFixedX = Settings.PopupFixedX;
    fMenu.PopupFixedY = Settings.PopupFixedY;
    log(QStringLiteral("Popup position mode %1").arg(mode));
    fHost.StorePopupPosition(mode, Settings.PopupFixedX, Settings.PopupFixedY);
}

void TCursorPopup::Reverttodefault1Click()
{
    Settings.MaxCaptionLength = 96;
    Settings.MaxItems = 20;
    fMenu.SetMaxCaptionLength(96);
    fMenu.MaxItems = 20;
    fHost.StorePopupSize(96, 20);
    if (TExPopupLevel* root = fMenu.LevelOf(fMenu.Items())) {
        root->UpdateWidths();
        root->Relayout();
    }
}

void TCursorPopup::CursorPopupPopupMove()
{
    int answer = vdkdlg::IDNO;
    ReleaseKeyboardFor([&] {
        answer = DialogService().MessageBox(nullptr, Translator().TranslateStr(2245), Translator().TranslateStr(840),
                                            vdkdlg::MB_YESNO | vdkdlg::MB_ICONQUESTION);
    });
    if (answer == vdkdlg::IDYES)
        Fixed1Click(PositionMenuTagBase + 4);
}

namespace {

// Keys that change what the next key means, not the text. Num Lock comes just
// before the keypad's row keys.
bool IsModifierOrLock(quint16 vk)
{
    return (vk <= 0xFF && IsModifierVk(quint8(vk))) || vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL;
}

} // namespace

int TCursorPopup::PopupKeyDown(quint16 vk, bool& handled, int flags)
{
    if (!Visible())
        return 1;
    const bool shift = flags & 2, alt = flags & 4, ctrl = flags & 8, win = flags & 16;
    if (vk == VK_ESCAPE) {
        if (!fHotkeyMode)
            fMenu.DoKey(VK_ESCAPE);
        handled = true;
        return 1;
    }
    if (shift && (vk == VK_UP || vk == VK_DOWN)) {
        fMenu.Hide(2);
        if (fHotkeyMode)
            fHost.BringTargetToFront();
        handled = true;
        return 1;
    }
    if (vk == VK_RETURN && fHotkeyMode) {
        handled = true;
        return 0;
    }
    TExPopupLevel* level = fMenu.CurrentLevel();
    if (fHotkeyMode || !level)
        return 1;
    Qt::KeyboardModifiers mods;
    mods.setFlag(Qt::ShiftModifier, shift);
    mods.setFlag(Qt::ControlModifier, ctrl);
    mods.setFlag(Qt::AltModifier, alt);
    const TExShortcut key = MakeHotkey(quint8(vk), mods, win);
    const bool caught = fCaught.contains(key) || fHost.IsCaught(key);
    const bool withheld = fHost.KeyWithheld();
    if (key != 0 && caught && (key == Settings.PartExecKey || key == Settings.BigPartExecKey)) {
        TExMenuItem* row = level->SelectedItem() ? level->Original(level->SelectedItem()) : nullptr;
        if (row && !row->Data && fSuggestionTexts.contains(row)) {
            handled = true;
            QStringList following;
            for (TExMenuItem* next = row->NextMenu(); next; next = next->NextMenu())
                if (!next->Data && fSuggestionTexts.contains(next))
                    following << fSuggestionTexts.value(next);
            const QString text = fSuggestionTexts.value(row);
            const bool bigPart = key == Settings.BigPartExecKey && key != Settings.PartExecKey;
            log(QStringLiteral("Exec Part Hotkey"));
            HideCursorPopup();
            if (OnSuggestionPart)
                OnSuggestionPart(text, following, bigPart);
            return 0;
        }
    }
    const bool navigation = vk == VK_PRIOR || vk == VK_NEXT || vk == VK_END || vk == VK_HOME || vk == VK_LEFT
                            || vk == VK_UP || vk == VK_RIGHT || vk == VK_DOWN;
    if (navigation && caught) {
        // Once the user steers, Enter chooses as well.
        if (!fCaught.contains(TExShortcut(VK_RETURN))) {
            fHost.CatchKey(VK_RETURN, true);
            fCaught << TExShortcut(VK_RETURN);
        }
        fNavigated = true;
        handled = true;
        if (ctrl && vk == VK_UP)
            level->ScrollUpPart();
        else if (ctrl && vk == VK_DOWN)
            level->ScrollDownPart();
        else if (vk == VK_PRIOR)
            level->ScrollPageUp();
        else if (vk == VK_NEXT)
            level->ScrollPageDown();
        else if (vk == VK_HOME)
            level->ScrollToTop();
        else if (vk == VK_END)
            level->ScrollToBottom();
        else if (vk == VK_UP)
            level->SelectPrev(true);
        else if (vk == VK_DOWN)
            level->SelectNext(true);
        else if (vk == VK_LEFT)
            level->BackToPreviousMenu();
        else if (vk == VK_RIGHT)
            level->ShowSubitemsFromCurrent();
        return 1;
    }
    if ((vk == Settings.ExecKey || vk == VK_RETURN) && caught) {
        handled = true;
        level->FlushQuickSearch();
        TExMenuItem* row = level->SelectedItem();
        if (!row)
            return 0;
        row = level->Original(row);
        if (row->ChildCount() > 0) {
            level->ShowSubitemsFromCurrent();
        } else if (row->Data && static_cast<TCustomVdkData*>(row->Data)->IsFolder()) {
            // An empty folder chooses nothing: the key goes where the user meant it.
            if (withheld) {
                PassKeyOn(handled);
            } else {
                HideCursorPopup();
                fHost.SendKeyToTarget(vk);
            }
        } else {
            log(QStringLiteral("Popup row executed by key %1").arg(vk));
            ExecuteSelected();
        }
        return 0;
    }
    if ((vk == VK_RETURN || vk == VK_TAB) && !caught && vk != Settings.ExecKey) {
        PassKeyOn(handled);
        return 1;
    }
    if (vk == VK_DELETE && fNavigated && !shift && !ctrl && !alt && !win) {
        handled = true;
        DeletePopupItem(level->Original(level->SelectedItem()));
        return 1;
    }
    if (const int index = caught ? int(fLook.RowKeys.indexOf(key)) : -1; index >= 0) {
        if (level->SelectVisible(index, true, false)) {
            fPendingShortcutKey = vk;
            fPendingShortcutShift = flags & (2 | 4 | 8 | 16);
        }
        handled = true;
        return 0;
    }
    const bool typing = !ctrl && !alt && !win && (IsSearchKey(vk) || vk == VK_BACK);
    if (typing && !caught && !(fMenu.CurrentMenu() && fMenu.CurrentMenu()->QuickSearchEnabled)) {
        // Without a search a letter is the user typing on: it reaches the target
        // and counts towards the characters a popup outlives; the matcher closes
        // it once more were typed.
        if (withheld) {
            fHost.GiveKeyBack();
            handled = true;
        }
        return 1;
    }
    if ((caught || withheld) && typing) {
        const TExMenuItem* shown = fMenu.CurrentMenu();
        const bool searchable = shown && shown->QuickSearchEnabled;
        // Backspace edits a search, or else the target's text. A letter searches;
        // one that would start a search finding nothing means the user typed on,
        // and it reaches the target.
        const bool searching = shown && shown->QuickSearchActive;
        const bool takes = vk == VK_BACK ? searching : true;
        const bool used =
            takes && (fMenu.DoChar(vk == VK_BACK ? QChar(8) : QChar(vk).toLower()) || !searchable || searching);
        if (used || !withheld) {
            handled = true;
            // Once the user searched, Enter chooses as well.
            if (used && !fCaught.contains(TExShortcut(VK_RETURN))) {
                fHost.CatchKey(VK_RETURN, true);
                fCaught << TExShortcut(VK_RETURN);
            }
            return 1;
        }
    }
    if ((!caught || withheld) && !IsModifierOrLock(vk)) {
        // Not the popup's key: it closes, and the key goes on to the target.
        PassKeyOn(handled);
    }
    return 1;
}

void TCursorPopup::PopupKeyUp(quint16 vk)
{
    if (fPendingShortcutKey == 0 && fPendingShortcutShift == 0)
        return;
    switch (vk) {
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: fPendingShortcutShift &= ~2; break;
    case VK_MENU: case VK_LMENU: case VK_RMENU: fPendingShortcutShift &= ~4; break;
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: fPendingShortcutShift &= ~8; break;
    case VK_LWIN: case VK_RWIN: fPendingShortcutShift &= ~16; break;
    default: break;
    }
    // A keypad key is released under another name when Num Lock changed while
    // it was held: any key but a modifier or lock ends the wait for it.
    if (vk == fPendingShortcutKey || !IsModifierOrLock(vk))
        fPendingShortcutKey = 0;
    if (fPendingShortcutKey == 0 && fPendingShortcutShift == 0 && Visible())
        ExecuteSelected();
}

namespace {

// Deletes every row standing for node, at any depth; true when one went.
bool DeleteRowsOf(TExMenuItem* level, const void* node)
{
    bool any = false;
    for (TExMenuItem* c = level->FirstChildMenu(); c;) {
        TExMenuItem* next = c->NextMenu();
        if (c->Data == node) {
            level->Delete(c);
            any = true;
        } else if (c->ChildCount() > 0) {
            any = DeleteRowsOf(c, node) || any;
        }
        c = next;
    }
    return any;
}

} // namespace

void TCursorPopup::NodeFreed(TCustomVdkData* node)
{
    fCandidates.removeIf([node](TVdkData* c) { return c == node; });
    if (fFolder == node)
        fFolder = nullptr;
    if (fMenu.Items()->Data == node)
        fMenu.Items()->Data = nullptr;
    if (!DeleteRowsOf(fMenu.Items(), node))
        return;
    if (Visible() && !HasRows())
        HideCursorPopup();
}

} // namespace vdk
