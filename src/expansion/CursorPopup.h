// The phrase popup at the text cursor: filled from the candidates of an
// abbreviation, a hotkey or a folder, steered by the keys the keyboard hook
// catches for it while the target keeps the focus, closed on every way out
// with the caught keys released. Rows of phrases freed meanwhile leave it.
#pragma once

#include "controls/ExPopupMenu.h"
#include "controls/PopupAppearance.h"
#include "core/HotkeyCode.h"
#include "core/PopupShortcutKeys.h"
#include "data/DataObserver.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <functional>

class QMenu;
class TVdkData;
class TCustomVdkData;
class TCustomVdkFolder;

namespace vdk {

// The keys the hook catches while the popup shows in typing mode: the execute
// key and Esc, with several rows the navigation keys (Left and Right only when a
// row has a submenu), a single row with sub-rows all of them. Empty without rows.
QList<TExShortcut> PopupNavKeys(int rows, bool anySubmenu, bool singleWithSubrows, quint16 execKey);

// The popup's position menu: one entry per position mode (tag 2770 + mode, 0
// automatic, 1 below, 2 above, 3 at the mouse cursor, 4 fixed) and
// "Revert to default size" (tag 0).
struct TPositionMenuEntry {
    int Tag = 0;
    bool Visible = true;
    bool Checked = false;
    bool operator==(const TPositionMenuEntry&) const = default;
};
constexpr int PositionMenuTagBase = 2770;
QList<TPositionMenuEntry> PositionMenuEntries(int positionMode, int captionLength, int maxItems, bool hiddenMode);

// What the popup needs of the program around it.
class ICursorPopupHost {
public:
    virtual ~ICursorPopupHost() = default;
    // Catches (true) or releases a key in the keyboard hook for the popup.
    virtual void CatchKey(TExShortcut key, bool catchIt) = 0;
    virtual bool IsCaught(TExShortcut key) const = 0;
    // Releases every key caught for the popup.
    virtual void ReleaseCaughtKeys() = 0;
    // Types a key (down and up, marked as the program's own) into the target.
    virtual void SendKeyToTarget(quint16 vk) = 0;
    virtual void BringTargetToFront() = 0;
    virtual void BringProgramToFront() = 0;
    virtual void PlayEventSound(int index) = 0;
    // Loading or saving files, expansion switched off or the main window shown: no popup now.
    virtual bool PopupBlocked() const = 0;
    // The popup was closed without a choice: the insertion's popup state goes.
    virtual void ResetCursorPopupInfo() = 0;
    // The text cursor of the target on the screen (the pointer when atMousePos).
    virtual QRect CaretRect(bool atMousePos) = 0;
    // Fills a menu row with a folder's content for the target.
    virtual void FillFolderMenu(TCustomVdkFolder* folder, TExMenuItem* menu, const QString& appExe,
                                const QString& wndTitle, bool withInsertEntry) = 0;
    // The whole keyboard withheld from the target (true) or given back, in typing mode.
    virtual void GrabKeyboard(bool grab) = 0;
    // The key being handled was withheld from the target by that grab.
    virtual bool KeyWithheld() const = 0;
    // Gives the keyboard back; the key being handled reaches the target after all.
    virtual void GiveKeyBack() = 0;
    // A row is being executed: keys typed from now on reach the target after
    // what it inserts. Asked before the keyboard is given back.
    virtual void HoldKeysForChoice() = 0;
    // A special file whose rows keep their stored order (clipboard cache, last used, last sentences).
    virtual bool KeepsStoredOrder(const TCustomVdkFolder* folder) const = 0;
    // Deletes a phrase the user chose to delete from the popup.
    virtual void DeletePhrase(TCustomVdkData* phrase) = 0;
    // The size (caption length, rows) and the place the user gave the popup, kept in the settings.
    virtual void StorePopupSize(int captionLength, int maxItems) = 0;
    virtual void StorePopupPosition(int mode, int fixedX, int fixedY) = 0;
    // Shows a menu of the popup at a screen point until the user chose or left it.
    virtual void ExecMenu(QMenu& menu, const QPoint& at) = 0;
};

// The popup's settings (config.xml).
struct TCursorPopupSettings {
    int MaxCaptionLength = 96;
    int MaxItems = 20;
    // 0 automatic, 1 below the caret's line, 2 above it, 3 at the mouse cursor, 4 fixed.
    int PopupPositionMode = 0;
    int PopupFixedX = 0;
    int PopupFixedY = 0;
    // The library lets the user configure: the position menu is offered.
    bool ConfigAllowed = true;
    // Hidden mode: the position menu offers "Fixed" as well.
    bool HiddenMode = false;
    quint16 ExecKey = 9;
    // The keys that accept the first word, or the shared words, of a suggestion; 0 none.
    TExShortcut PartExecKey = 0;
    TExShortcut BigPartExecKey = 0;
    int PopupHideTimeout = 3600; // seconds
    QString InfoMessage;
    // Sort mode 0 keeps the order of the candidates; column 1 the abbreviations; direction 1 descending.
    int SortPopupMode = 0;
    int SortPopupCol = 0;
    int SortPopupDir = 0;
    // A plain phrase whose text a row of the popup already shows is left out.
    bool FilterDuplicates = false;
};

class TCursorPopup : public QObject, public TDataObserver {
public:
    TCursorPopup(ICursorPopupHost& host, QObject* parent = nullptr);
    ~TCursorPopup() override;

    TExPopupMenu& Menu() { return fMenu; }
    TCursorPopupSettings Settings;
    // The look every popup shares: its menu is painted with it as it comes, and
    // the hints, the quick search and the suggestion rows follow it as the popup opens.
    const TPopupAppearance& Look() const { return fLook; }
    void SetLook(const TPopupAppearance& look);

    // Mode 2: hotkey mode (the program takes the keyboard), else typing mode.
    // False when nothing was shown.
    bool ShowCursorPopup(int x, int y, int mode, const QString& wndTitle, const QString& appExe,
                         const QList<TVdkData*>& candidates);
    // Auto-learn suggestions as rows at the front, replacing earlier ones (and
    // the phrase rows too with dropPhraseRows); shown by ShowAtCaret later.
    void SetSuggestionRows(const QStringList& suggestions, bool dropPhraseRows,
                           const std::function<void(const QString& text)>& chosen);
    // A part key on a suggestion row: its text, the suggestions below it, and whether the big key.
    std::function<void(const QString& text, const QStringList& following, bool bigPart)> OnSuggestionPart;
    // The commands of a suggestion row's own menu (right click), and Del on a
    // chosen suggestion row, which removes it.
    enum class TSuggestionCommand { Remove, NoMoreInApp, TurnOff };
    std::function<void(TSuggestionCommand command, const QString& text)> OnSuggestionCommand;
    // The suggestion menu is offered (the dictionary may be changed); unset: always.
    std::function<bool()> SuggestionMenuAllowed;
    // The menu of a suggestion row at a screen point; true when it was offered.
    bool SuggestionMenu(const QString& text, const QPoint& at);
    // Fills without showing (rows at the front).
    void AddCandidatesToPopup(const QList<TVdkData*>& candidates, const QString& wndTitle, const QString& appExe);
    // The candidates without the plain phrases whose text a row shows: one
    // already in the popup, or one made for an earlier candidate of the list.
    QList<TVdkData*> FilterPopupDuplicates(const QList<TVdkData*>& candidates) const;
    void PopupAt(int x, int y, int mode);
    // At the target's text cursor, clear of its line; without candidates the
    // rows already filled. False when nothing shows.
    bool ShowAtCaret(int mode, const QString& wndTitle, const QString& appExe, const QList<TVdkData*>& candidates,
                     bool atMousePos = false);
    // Told when the popup's window appears (true) and when a popup that appeared hides (false).
    std::function<void(bool shown)> OnVisibleChanged;
    // The hook answered the popup's request for the keyboard (held, or refused):
    // its window waits for this before it appears.
    void KeyboardAnswered(bool held);
    // A press the hook withheld for the menu of a hotkey, with what it types and
    // the held modifiers (the shift-state bits); false when no such menu is open.
    bool KeyFromHook(quint16 vk, QChar ch, quint8 shiftKeys);
    bool Visible() const { return fMenu.PopupVisible(); }
    // Rows of a popup closed for good are no rows any more, though they are
    // cleared only a little later: nothing may bring them back.
    bool HasRows() const { return !fClosed && fMenu.Items()->ChildCount() > 0; }
    bool HotkeyMode() const { return fHotkeyMode; }
    // Flags: 2 Shift, 4 Alt, 8 Ctrl, 16 Win. 0 when the key executed a row, else 1.
    int PopupKeyDown(quint16 vk, bool& handled, int flags);
    void PopupKeyUp(quint16 vk);
    void HideCursorPopup();
    void ClearRows();
    // Candidates of the last fill (the popup's PopupCandidates).
    const QList<TVdkData*>& Candidates() const { return fCandidates; }
    TCustomVdkFolder* Folder() const { return fFolder; }

    // TDataObserver: a freed node leaves the popup at once.
    void NodeFreed(TCustomVdkData* node) override;

    // The row a key press selected last, for tests.
    std::function<void(const QString&)> Log;

    // A right click on the popup's frame: the position menu at the pointer.
    void CursorPopupMouse(TExMenuItem* sender, Qt::MouseButton button, int x, int y, bool& handled);
    // The position menu's entries: a position mode by its tag, the default size.
    void Fixed1Click(int tag);
    void Reverttodefault1Click();
    // The user dragged the popup: asked whether it stays there from now on.
    void CursorPopupPopupMove();

private:
    TPopupAppearance fLook;
    void BeforePopup();
    void OnShown();
    void OnRevealed();
    void ApplyKeyboardAnswer();
    void OnHidden(THideReason reason);
    void ExecuteSelected();
    // The part keys are the popup's exactly while a suggestion row is chosen:
    // on a phrase row they reach the target as the user typed them.
    void UpdatePartKeys();
    void RunSuggestionCommand(TSuggestionCommand command, const QString& text);
    void DeletePopupItem(TExMenuItem* row);
    // Not the popup's key: the popup closes and the key reaches the target.
    void PassKeyOn(bool& handled);
    void log(const QString& text);
    // Around a menu or question of our own: the target keeps the focus, but the
    // keyboard is given back while it shows.
    void ReleaseKeyboardFor(const std::function<void()>& ask);

    ICursorPopupHost& fHost;
    TExPopupMenu fMenu;
    QTimer fHideTimer;
    QList<TVdkData*> fCandidates;
    TCustomVdkFolder* fFolder = nullptr;
    bool fHotkeyMode = false;
    bool fNavigated = false;
    bool fRevealed = false;
    bool fKeyboardAnswered = false;
    bool fKeyboardHeld = false;
    QList<TExShortcut> fCaught;
    QList<TExShortcut> fPartCaught;  // caught only for a chosen suggestion row
    // The full text of each suggestion row (captions may be shortened).
    QHash<const TExMenuItem*, QString> fSuggestionTexts;
    quint64 fRowsFilled = 0; // counts the fills, so that a late clear spares new rows
    bool fClosed = false;    // closed for good since the last fill
    quint16 fPendingShortcutKey = 0;
    int fPendingShortcutShift = 0;
};

} // namespace vdk
