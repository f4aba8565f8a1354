/*
 * Keeps a model of text, caret and selection for each target window, so that the text left of the
 * caret is known without asking the application. OnWindowActivated and GetWndBeforePopup settle
 * which window is the target. ProcKey passes a key press through the popup and the hotkeys to
 * MirrorKeyDown, which updates the record and reports the text before the caret to the host. Where
 * the effect of a key cannot be predicted, the record is emptied rather than guessed. fMatcher and
 * fWindows may be null and are tested before use.
 */
#include "expansion/TypedTextMirror.h"

#include "core/Logger.h"
#include "core/VirtualKeys.h"

#include <algorithm>

namespace vdk {

namespace {

// Virtual key codes. MirrorKeyDown pairs the four letters with the control characters that Ctrl
// makes of them, the letter's code minus 64: A is 65 and 1, V is 86 and 22, X is 88 and 24, Z is
// 90 and 26.
enum : quint16 {
    vkDelete = 46, vkLeft = 37, vkUp = 38, vkRight = 39, vkDown = 40, vkHome = 36, vkEnd = 35, vkPrior = 33,
    vkNext = 34,
    vkA = 65, vkV = 86, vkX = 88, vkZ = 90, vkEscape = 27,
};

bool Has(TVdkShiftKeys set, int element) { return set & ShiftKeyBit(element); }

// Keeps the low 32 bits of the id, padded to eight digits for the log.
QString Hex8(TWindowId w) { return QStringLiteral("%1").arg(quint32(w), 8, 16, QLatin1Char('0')).toUpper(); }

} // namespace

// Keys that move the caret or change the text around it in a common edit control.
bool TTypedTextMirror::MovesCaret(quint16 key, bool ctrlOnly)
{
    switch (key) {
    case vkLeft: case vkRight: case vkUp: case vkDown: case vkHome: case vkEnd: case vkPrior: case vkNext:
    case vkDelete:
        return true;
    // These letters are ordinary text unless Ctrl is down without Shift.
    case vkA: case vkX: case vkZ: case vkV:
        return ctrlOnly;
    default:
        return false;
    }
}

TTypedTextMirror::TTypedTextMirror(IMirrorHost& host, TDesktopWindows* windows) : fHost(host), fWindows(windows) {}

// The pointer is borrowed from fWordRecs and must not be kept across PurgeWordRecs, which may
// destroy the record.
PAutoWordRec TTypedTextMirror::FindWordRec(TWindowId wnd) const
{
    for (const auto& r : fWordRecs)
        if (r->MainWindow == wnd)
            return r.get();
    return nullptr;
}

// Does not look for an existing record, so callers try FindWordRec first; a second record for the
// same window would not be found. The records are separate heap objects, so pointers handed out
// earlier survive growth of the list.
PAutoWordRec TTypedTextMirror::AddWordRec(TWindowId wnd, TWindowId editControl)
{
    auto rec = std::make_unique<AutoWordRec>();
    rec->MainWindow = wnd;
    rec->EditControl = editControl;
    rec->AppExe = fHost.WindowExe(wnd);
    fWordRecs.push_back(std::move(rec));
    return fWordRecs.back().get();
}

// Creates the record on first use. Null means that no target window is known, and callers have to
// allow for it.
PAutoWordRec TTypedTextMirror::GetCurrentWordRec()
{
    const TWindowId wnd = GetWndBeforePopup();
    if (wnd == 0)
        return nullptr;
    PAutoWordRec rec = FindWordRec(wnd);
    return rec ? rec : AddWordRec(wnd, 0);
}

void TTypedTextMirror::PurgeWordRecs()
{
    if (!fWindows)
        return;
    // Walks from the end so that an erase does not shift the records still to be tested. A record
    // for window 0 is kept.
    for (size_t i = fWordRecs.size(); i-- > 0;)
        if (fWordRecs[i]->MainWindow != 0 && !fWindows->IsWindow(fWordRecs[i]->MainWindow))
            fWordRecs.erase(fWordRecs.begin() + qsizetype(i));
}

void TTypedTextMirror::ClearWordRec(PAutoWordRec rec)
{
    if (!rec)
        return;
    // Empties the text, caret and selection; AppExe, Corrected and SentenceStart keep their
    // values.
    rec->Text.clear();
    rec->Pos = rec->SelStart = rec->SelCount = 0;
}

QString TTypedTextMirror::GetTypedText(const AutoWordRec* rec)
{
    // Text "hello" with Pos 3 gives "hel".
    return rec ? rec->Text.left(rec->Pos) : QString();
}

void TTypedTextMirror::GetTargetAppInfo(QString& exe, QString& caption)
{
    const PAutoWordRec rec = GetCurrentWordRec();
    // The program name was read when the record was made; the caption is asked for now, because a
    // title can change while the window lives.
    exe = rec ? rec->AppExe : QString();
    caption = rec ? fHost.WindowCaption(rec->MainWindow) : QString();
}

void TTypedTextMirror::MouseDown(TWindowId wnd)
{
    ++fCaretMoves;
    // Records belong to top-level windows, so a click in a child window is traced up first. If
    // that gives no window, the current target's record is used.
    const TWindowId root = wnd && fWindows ? fWindows->TopLevel(wnd) : wnd;
    PAutoWordRec rec = root ? FindWordRec(root) : nullptr;
    if (!rec && root)
        rec = AddWordRec(root);
    if (!rec)
        rec = GetCurrentWordRec();
    // In this matcher mode a click keeps the text, though the caret move has already been counted.
    if (fMatcher && fMatcher->CaretMovedWhileTypingOn())
        return;
    ClearWordRec(rec);
    if (fMatcher) {
        fMatcher->ResetUndoDetection();
        fMatcher->FinishAutoLearnSentence(rec, false);
    }
}

// Unlike MouseDown this counts a user action, clears the text whatever CaretMovedWhileTypingOn
// says, and does not finish the auto-learn sentence.
void TTypedTextMirror::ResetCurrentWordRec()
{
    CountUserAction();
    ++fCaretMoves;
    ClearWordRec(GetCurrentWordRec());
    if (fMatcher)
        fMatcher->ResetUndoDetection();
}

TWindowId TTypedTextMirror::GetWndBeforePopup()
{
    // A failed search keeps the previous target. ReCheckWnd is cleared either way, so a doubtful
    // window is checked once; while the target is 0, each call searches again.
    if (ReCheckWnd || fWndBeforePopup == 0) {
        DebugLog().Add(QStringLiteral("ReChecking window:"), false, TLogger::Windows);
        const TWindowId found = FindTargetWindow(fHost.MainWindowHandle());
        if (found != 0)
            fWndBeforePopup = found;
        DebugLog().Add(QStringLiteral("Window found: (%1)").arg(Hex8(found)), false, TLogger::Windows);
        ReCheckWnd = false;
    }
    return fWndBeforePopup;
}

void TTypedTextMirror::SetWndBeforePopup(TWindowId value)
{
    fWndBeforePopup = value;
    // ReCheckWnd must be up to date before this call: a doubtful window is left to the caption
    // timer, a certain one is announced at once.
    if (ReCheckWnd)
        fHost.StartAppCaptionTimer();
    else
        fHost.TargetChanged(value);
    fHost.SkipSpeedMeasure();
}

TWindowId TTypedTextMirror::FindTargetWindow(TWindowId from)
{
    const TWindowId w = fHost.FindActivatableWindow(from);
    // A floating toolbar is no target, and 0 tells the caller that nothing was found.
    if (w != 0 && fHost.IsFloatingToolbar(w))
        return 0;
    return w;
}

bool TTypedTextMirror::ProcKey(quint16 key, bool isChar, bool down, bool injected, TVdkShiftKeys shiftKeys)
{
    const bool navigation = key == vkLeft || key == vkUp || key == vkRight || key == vkDown || key == vkHome
        || key == vkEnd;
    // Injected keys are dropped unless they are arrows, Home or End, which move the caret in the
    // target whoever sent them.
    if (injected && !navigation)
        return false;
    // What the user types (a password among it) stays out of the log: keys that
    // give text are logged without their code.
    const QString code = VkGivesText(key) ? QString() : QStringLiteral(": %1").arg(key);
    const QString what = isChar ? QStringLiteral("Char") + code
                                : QStringLiteral("%1Key%2").arg(injected ? QStringLiteral("Injected ") : QString(),
                                                                down ? QStringLiteral("Down") : QStringLiteral("Up"))
            + code;
    DebugLog().Add(QStringLiteral("ProcKey -> ") + what, false, TLogger::Keys);
    bool result = true;
    if (!down && !isChar) {
        fHost.PopupKeyUp(key, shiftKeys);
        fHost.InputChanged();
    } else if (injected) {
        // An injected caret key skips the popup and the hotkeys and just updates the mirror.
        result = false;
        MirrorKeyDown(key, isChar, shiftKeys);
    } else {
        bool handled = false;
        result = fHost.PopupKeyDown(key, isChar, handled, shiftKeys);
        // Escape cancels the paste and empties the record. Setting handled keeps it from the
        // hotkey check and the mirror below.
        if (key == vkEscape) {
            fHost.SetPasteCanceled(true);
            handled = true;
            ResetCurrentWordRec();
        }
        // Keys that go to the program's own windows, or that the popup took, do not reach the
        // target's record. CheckActiveHotkey may also set handled, and its result replaces the
        // popup's.
        if (!fHost.IsOwnWindowActive() && !handled) {
            result = fHost.CheckActiveHotkey(key, shiftKeys, handled);
            if (!handled)
                MirrorKeyDown(key, isChar, shiftKeys);
        }
    }
    DebugLog().Add(QStringLiteral("ProcKey End -> ") + what, false, TLogger::Keys);
    return result;
}

bool TTypedTextMirror::TypedOnAgain(const QString& text)
{
    if (!fMatcher)
        return false;
    // Runs over UTF-16 units, so a character outside the BMP arrives as two calls.
    for (const QChar c : text)
        fMatcher->MatchTypedChar(c);
    return true;
}

void TTypedTextMirror::FinishSentence(PAutoWordRec rec)
{
    if (fMatcher)
        fMatcher->FinishAutoLearnSentence(rec, false);
}

void TTypedTextMirror::Cleared(PAutoWordRec rec)
{
    // The record is emptied first, so the matcher finishes the sentence with no text in it.
    ClearWordRec(rec);
    FinishSentence(rec);
}

void TTypedTextMirror::Normalise(AutoWordRec& r)
{
    // The key handling may step outside the text and relies on this repair: Left at Pos 0 gives
    // -1, which becomes 0 here. With length 5, SelStart 3 and SelCount 9, the count is cut to 5 -
    // 3 + 1 = 3.
    r.SelStart = std::max(r.SelStart, 0);
    r.SelCount = std::max(r.SelCount, 0);
    const int len = int(r.Text.size());
    if (len == 0)
        r.Pos = r.SelStart = r.SelCount = 0;
    // A selection may reach one place beyond the end, as the model of the edit control has it.
    if (r.SelCount > 0 && len < r.SelStart + r.SelCount - 1)
        r.SelCount = len - r.SelStart + 1;
    r.Pos = std::clamp(r.Pos, 0, len);
}

void TTypedTextMirror::MirrorKeyDown(quint16 key, bool isChar, TVdkShiftKeys shiftKeys)
{
    // Counted before a record is chosen, so moves that leave the records alone count too. With Alt
    // down, any key counts.
    if (!isChar && (Has(shiftKeys, skAlt) || MovesCaret(key, Has(shiftKeys, skCtrl) && !Has(shiftKeys, skShift))))
        ++fCaretMoves;
    // Alt combinations touch no record, and the host then gets an empty view at the end. Caret
    // keys do the same while CaretMovedWhileTypingOn holds.
    PAutoWordRec rec = Has(shiftKeys, skAlt) ? nullptr : GetCurrentWordRec();
    if (rec && !isChar && MovesCaret(key, Has(shiftKeys, skCtrl) && !Has(shiftKeys, skShift)) && fMatcher
        && fMatcher->CaretMovedWhileTypingOn())
        rec = nullptr;
    if (rec) {
        AutoWordRec& r = *rec;
        const bool shift = Has(shiftKeys, skShift), ctrl = Has(shiftKeys, skCtrl);
        const bool ctrlOnly = ctrl && !shift;
        const int len = int(r.Text.size());
        const auto dropSelection = [&r] { r.SelStart = r.SelCount = 0; };
        const auto undoCheck = [this] {
            if (fMatcher)
                fMatcher->ProcBadAutotextCounter(false);
        };
        // The count is cut at the end of the text because a selection may reach one place past it:
        // 5 characters, start 3, count 3 removes 2.
        const auto removeAt = [&r](int start, int count) {
            if (start >= 0 && start < r.Text.size())
                r.Text.remove(start, std::min<qsizetype>(count, r.Text.size() - start));
        };
        switch (key) {
        case vkLeft:
            // Where a jump by words lands is not worked out here, so the record is emptied.
            if (shift && ctrl) {
                undoCheck();
                Cleared(rec);
            } else if (shift) {
                // The caret is one end of the selection, and its side decides between growing and
                // shrinking. From Pos 5, Shift+Left gives SelStart 4, SelCount 1, Pos 4; a second
                // one finds SelStart not below Pos and gives 3, 2, 3.
                if (r.SelCount == 0) {
                    r.SelStart = r.Pos - 1;
                    r.SelCount = 1;
                } else if (r.SelStart < r.Pos) {
                    --r.SelCount;
                } else {
                    r.SelStart = r.Pos - 1;
                    ++r.SelCount;
                }
                --r.Pos;
            } else if (ctrl) {
                Cleared(rec);
            } else {
                dropSelection();
                --r.Pos;
            }
            break;
        case vkRight:
            if (ctrl) {
                Cleared(rec);
            } else if (shift) {
                if (r.SelCount == 0) {
                    r.SelStart = r.Pos;
                    r.SelCount = 1;
                } else if (r.Pos > r.SelStart) {
                    ++r.SelCount;
                } else {
                    // The caret is at the left end, so the selection shrinks and its start follows
                    // the caret: SelStart 3, SelCount 2, Pos 3 becomes 4, 1, 4.
                    --r.SelCount;
                    if (r.SelStart == r.Pos)
                        ++r.SelStart;
                }
                ++r.Pos;
            } else {
                dropSelection();
                ++r.Pos;
            }
            break;
        case vkUp:
            if (!isChar)
                Cleared(rec);
            break;
        case vkDown:
            // The record has no notion of lines, so the caret's new place is unknown.
            Cleared(rec);
            break;
        case vkHome:
            // The end of the selection away from the caret stays fixed. SelStart 2, SelCount 2,
            // Pos 4 becomes start 0, count 2; with the caret on the left, SelStart 2, SelCount 3,
            // Pos 2 becomes start 0, count 5.
            if (shift) {
                if (r.SelCount == 0) {
                    r.SelStart = 0;
                    r.SelCount = r.Pos;
                } else if (r.SelStart < r.Pos) {
                    r.SelCount = r.SelStart;
                    r.SelStart = 0;
                } else {
                    r.SelCount += r.Pos;
                    r.SelStart = 0;
                }
            } else {
                dropSelection();
            }
            r.Pos = 0;
            break;
        case vkEnd:
            // A selection to the end counts one place extra, which Normalise allows: length 5 and
            // Pos 2 give count 4. With the caret on the left the old right end is the fixed one:
            // SelStart 1, SelCount 2 becomes start 3, count 2.
            if (shift) {
                if (r.SelCount == 0) {
                    r.SelStart = r.Pos;
                    r.SelCount = len - r.Pos + 1;
                } else if (r.SelStart < r.Pos) {
                    r.SelCount = len - r.SelStart + 1;
                } else {
                    r.SelCount = len - (r.SelStart + r.SelCount);
                    r.SelStart = len - r.SelCount;
                }
            } else {
                dropSelection();
            }
            r.Pos = len;
            break;
        case vkA:
        case 1:
            if (ctrlOnly) {
                r.SelStart = 0;
                r.SelCount = len;
                r.Pos = len;
            }
            break;
        case vkX:
        case 24:
            if (ctrlOnly && r.SelCount > 0) {
                r.Corrected = true;
                // Text and caret are set before dropSelection, which zeroes the SelStart they
                // need.
                removeAt(r.SelStart, r.SelCount);
                r.Pos = r.SelStart;
                dropSelection();
            }
            break;
        case vkZ:
        case 26:
            // What the target takes back on undo is unknown here, so the record is emptied.
            if (ctrlOnly) {
                undoCheck();
                Cleared(rec);
            }
            break;
        case vkV:
        case 22:
            // The text is not inserted here. The host is asked to post the paste, and
            // WMPasteIntoMirror does the insertion.
            if (ctrlOnly && fWatchClipboard)
                fHost.PostPasteIntoMirror(r.MainWindow, r.EditControl);
            break;
        case vkDelete:
            // A selection goes first, with or without Ctrl. Ctrl+Delete without one empties the
            // whole record.
            if (r.SelCount > 0) {
                removeAt(r.SelStart, r.SelCount);
                r.Pos = r.SelStart;
                dropSelection();
            } else if (ctrl) {
                r.Text.clear();
                r.Pos = r.SelStart = r.SelCount = 0;
                if (fMatcher)
                    fMatcher->FinishAutoLearnSentence(rec, false);
            } else if (r.Pos >= 0 && r.Pos < len) {
                // Deleting the separator that ends the text takes back the word before it.
                const bool lastIsSeparator = r.Pos == len - 1 && IsWordSeparator(r.Text.at(r.Pos));
                // With "cat " and Pos 3, the space is the last character and 't' stands before it,
                // so the learned word is taken back if the sentence began before 3 and auto-learn
                // is active.
                const bool beforeIsWord = r.Pos == 0 || !IsWordSeparator(r.Text.at(r.Pos - 1));
                if (lastIsSeparator && beforeIsWord && r.SentenceStart < r.Pos && fMatcher
                    && fMatcher->AutoLearnActiveInApp(r.AppExe, fHost.WindowCaption(r.MainWindow)))
                    fMatcher->RemoveLastLearnedWord(true);
                r.Text.remove(r.Pos, 1);
            }
            break;
        default:
            break;
        }
        // The record may have been cleared by a callback above; normalising it is harmless.
        Normalise(r);
    }
    // The view points into the record's own text, so it is valid only until that text changes. It
    // needs Pos within the text, which Normalise has ensured.
    fHost.CharsChanged(rec ? QStringView(rec->Text).first(rec->Pos) : QStringView());
}

void TTypedTextMirror::WMPasteIntoMirror(TWindowId mainWindow, TWindowId)
{
    PAutoWordRec rec = GetCurrentWordRec();
    // The target may have changed since the paste was posted; its text then belongs to no current
    // record and is dropped.
    if (!rec || rec->MainWindow != mainWindow)
        return;
    QString text = fHost.ClipboardText();
    // A line break takes one place in the mirror: "a\r\nb" moves Pos by 3, not 4.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    rec->Text.insert(rec->Pos, text);
    rec->Pos += int(text.size());
    rec->Corrected = true;
}

void TTypedTextMirror::OnWindowActivated(TWindowId wnd)
{
    if (wnd == 0)
        return;
    if (fWindows) {
        const TWindowId top = fWindows->TopLevel(wnd);
        if (top != 0)
            wnd = top;
    }
    // An ignored window does not become the target. The old target stays unless it is unset or its
    // window is gone, in which case a new one is searched for.
    if (fHost.IsIgnoredWindow(wnd)) {
        if (fWindows && (fWndBeforePopup == 0 || !fWindows->IsWindow(fWndBeforePopup)))
            fWndBeforePopup = FindTargetWindow(fHost.MainWindowHandle());
        DebugLog().Add(QStringLiteral("Activated window ignored -> tray window"), false, TLogger::Windows);
        return;
    }
    // While a macro dialog is open the target stays as it is, and the host just remembers the
    // window.
    if (fHost.MacroDialogDepth() > 0) {
        fHost.RememberMacroDialogTarget(wnd);
        DebugLog().Add(QStringLiteral("Window activated: %1").arg(Hex8(fWndBeforePopup)), false, TLogger::Windows);
        return;
    }
    if (wnd == fWndBeforePopup) {
        DebugLog().Add(QStringLiteral("Same window activated: %1").arg(Hex8(wnd)), false, TLogger::Windows);
        fHost.StartAppCaptionTimer();
        return;
    }
    fHost.ClearRememberedCaret();
    // Set before SetWndBeforePopup, which reads it. The window is doubtful when it is not the one
    // reported active, or when there is no window list to ask.
    ReCheckWnd = !fWindows || fWindows->ActiveWindow() != wnd;
    SetWndBeforePopup(wnd);
    DebugLog().Add(QStringLiteral("Window activated: %1").arg(Hex8(wnd)), false, TLogger::Windows);
    if (ReCheckWnd)
        DebugLog().Add(QStringLiteral("Window could be wrong. ReCheck needed."), false, TLogger::Windows);
}

} // namespace vdk
