// The per-keystroke stage after the mirror: decides, for every typed character,
// whether the text before the caret ends with an abbreviation and what follows
// (insert now, offer candidates in the cursor popup, wait for a delimiter, or
// nothing), and detects expansions the user undoes. The decision goes to
// TMatchActions, which insertion and the popup implement. Main thread only.
//
// Node is the phrase node type (TVdkData in the program); it provides the
// trigger options the matcher reads: CaseSensitive, Refine, AutoPaste, IsFolder,
// TimingEnabled, TimingType, CheckAutotextPosition, CanPasteToApp, SkipAutotext,
// Imune, and SetLastExec for what a candidate's match met.
#pragma once

#include "core/Logger.h"
#include "core/TextHelpers.h"
#include "core/VirtualKeys.h"
#include "data/AbbrevRegistry.h"
#include "data/RegExRegistry.h"
#include "expansion/AutoLearnHooks.h"
#include "expansion/TypedTextMirror.h"
#include "lang/LangTexts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace vdk {

// Messages the matcher posts to the main window, kept for logs and tests.
enum : quint32 {
    WM_EXECPHRASE = 1054,
    WM_SHOWSUGGESTIONS = 1061,
    WM_DELIMITERPHRASE = 1091,
    WM_AUTOSKIPNOTICE = 1092,
};

// What the matcher decided for the last character.
enum class TMatchDecision { Skipped, NoMatch, Insert, Popup, WaitDelimiter };

// Characters an expansion of `written` characters may lose to Backspace before it counts as undone.
inline int UndoCharCountFor(int written) { return written <= 1 ? 1 : written <= 5 ? written - 1 : 5; }

// State shared by matcher, insertion and popup.
template <typename Node>
struct TInsertionState {
    QString LastText;
    QString TypedChars;
    QString PastePrefix;
    QString LastAutotext;
    int PopupMode = 0;  // 0 none, 1 autotext candidates, 2 folder, 3 suggestions
    QList<Node*> PopupCandidates;
    Node* PopupFolder = nullptr;
    bool HotkeyPopup = false;
    Node* LastExpandedPhrase = nullptr;
    Node* LastInsertedPhrase = nullptr;
    bool PasteWithoutFormatting = false;

    QString PopupTypedText;
    int PopupCharCount = 0, SuggestionCharCount = 0, QuickSearchCount = 0, QuickSearchMissCount = 0;
    bool PopupClosedByTab = false;
    // The Enter or Tab that completed the match is in the target already,
    // though the hook holds such keys back: it goes with the abbreviation.
    bool EnterReachedTarget = false;
    Node* DelimiterHintPhrase = nullptr;
    int LastKeyCode = 0, KeyRepeatCount = 0;

    // Undo detection of the last expansion.
    int WrittenCharCount = -1;  // -1: off
    int UndoCharCount = 0;
    int TypedAfterExpansion = 0;
    int UndoOverflow = 0;

    // From an expansion found in typing (posted) until its insertion removes
    // the abbreviation, what the user types on has reached the target behind
    // it: the matcher keeps it here, unmatched, to go out again after the
    // phrase. A key that may have moved the caret meanwhile makes the removal
    // unsafe. The insertion opens and closes this.
    bool TypingOn = false;
    QString TypedOn;
    bool TypedOnCaretMoved = false;
    void CloseTypingOn()
    {
        TypingOn = false;
        TypedOn.clear();
        TypedOnCaretMoved = false;
    }
    // A character typed on. Enter and Tab may leave the line or the field, as
    // Delete and the cursor keys may move the caret; Backspace over what was
    // typed on only takes it back.
    void TypeOn(QChar ch, quint8 key)
    {
        const char16_t c = ch.unicode();
        if (key == 8 && c == 8 && !TypedOn.isEmpty())
            TypedOn.chop(TypedOn.size() >= 2 && TypedOn.back().isLowSurrogate()
                                 && TypedOn.at(TypedOn.size() - 2).isHighSurrogate()
                             ? 2 : 1);
        else if (c < 32 || c == 127 || key == 127)
            TypedOnCaretMoved = true;
        else
            TypedOn.append(ch);
    }

    // The insertion calls this when an autotext expansion has written its text.
    void ExpansionWritten(Node* phrase, int written)
    {
        LastExpandedPhrase = phrase;
        WrittenCharCount = written;
        UndoCharCount = UndoCharCountFor(written);
        TypedAfterExpansion = 0;
        UndoOverflow = 0;
    }
};

// The matcher's outputs; insertion and the cursor popup implement them. Defaults do nothing.
template <typename Node>
class TMatchActions {
public:
    virtual ~TMatchActions() = default;
    virtual void PostMessage(quint32 /*msg*/, quintptr /*wParam*/, Node* /*item*/) {}
    // Gives Enter or Tab held back by the hook to the target.
    virtual void ReplayKey(quint8 /*vk*/, bool /*extended*/) {}
    virtual void SetIgnoredPhrase(Node*) {}
    // Candidates into the cursor popup (duplicates of its rows filtered out).
    virtual void ShowCandidates(const QList<Node*>& /*items*/, const QString& /*caption*/, const QString& /*app*/) {}
    virtual void ShowSuggestions(const QStringList& /*list*/) {}
    virtual void PopupAtCaret() {}
    virtual bool PopupVisible() const { return false; }
    virtual bool PopupHasItems() const { return false; }
    virtual void HideCursorPopup() {}
    virtual void ClearPopupPhraseItems() {}
    virtual void ClearPopupOtherItems() {}
    virtual void ResetPopupFilters() {}
    virtual bool PopupQuickSearchOn() const { return false; }
    // One character to the popup's quick search; false when refused.
    virtual bool PopupQuickSearch(QChar) { return false; }
    virtual void PlayEventSound(int) {}
    virtual void ShowBalloon(const QString& /*text*/, int /*kind*/, int /*ms*/) {}
    // The wait-for monitor of the macro language receives the typed text.
    virtual void CharsChanged(QStringView) {}
    // Runs one phrase now, or offers several as for a hotkey.
    virtual void ExecPhraseInsert(Node*) {}
    virtual void ShowHotkeyPopup(const QList<Node*>&) {}
};

// What the matcher needs of the pipeline around it.
class IMatcherHost {
public:
    virtual ~IMatcherHost() = default;
    // A phrase file loads or saves, expansion is switched off or an insertion runs.
    virtual bool MatchingPaused() = 0;
    // The hook holds the Enter or Tab being handled back, for the matcher to
    // give back.
    virtual bool EnterHeldBack() = 0;
    // The title of the record's target window, for the application rules.
    virtual QString TargetCaption(const AutoWordRec& rec) = 0;
};

// The target window's title, read once and only when an application rule asks
// for it: each read is a round trip to the window server, and most keys meet no rule.
class TTargetCaption {
public:
    TTargetCaption(IMatcherHost& host, const AutoWordRec& rec) : fHost(&host), fRec(&rec) {}
    explicit TTargetCaption(const QString& known) : fValue(known), fKnown(true) {}
    const QString& Get() const
    {
        if (!fKnown) {
            fValue = fHost->TargetCaption(*fRec);
            fKnown = true;
        }
        return fValue;
    }

private:
    IMatcherHost* fHost = nullptr;
    const AutoWordRec* fRec = nullptr;
    mutable QString fValue;
    mutable bool fKnown = false;
};

template <typename Node>
class TAutotextMatcher : public IMirrorMatcher {
public:
    using State = TInsertionState<Node>;
    using Entry = typename TAbbrevRegistry<Node>::Record;

    TAutotextMatcher(TTypedTextMirror& mirror, const TAbbrevRegistry<Node>& autoList,
                     const TRegExRegistry<Node>& regExList, TMatchActions<Node>& actions, TAutoLearnHooks& autoLearn,
                     IMatcherHost& host)
        : fMirror(mirror), fAutoList(autoList), fRegExList(regExList), fActions(actions), fAutoLearn(autoLearn),
          fHost(host)
    {
        fMirror.SetMatcher(this);
        fCandidates.reserve(64);
        fEntries.reserve(64);
    }
    ~TAutotextMatcher() override { fMirror.SetMatcher(nullptr); }
    TAutotextMatcher(const TAutotextMatcher&) = delete;
    TAutotextMatcher& operator=(const TAutotextMatcher&) = delete;

    // Settings.
    QChar glbAutotextPrefix;  // null: none
    int MaxAutotextLength = 32;
    int MinRefineLength = 3;
    int fMinRefineDif = 0;
    int maxCharsAfterPopup = 3;
    bool fdoAutoSkip = true;
    int maxUnwantedChars = 10;
    bool doMixedPopup = true;
    int fAlPopupShowDelay = 200;   // Popup "AlPopupShowDelay"
    bool ShowDelimBalloon = true;  // the dialog hint of the delimiter balloon
    // Per-character lines in the debug log (key codes and decisions only, never the text).
    bool LogKeys = false;
    void SetGlobalAppLists(const QString& allowedApps, const QString& declinedApps)
    {
        ParseAppList(allowedApps, fGlobalAllowedAppList);
        ParseAppList(declinedApps, fGlobalDeclineAppList);
        fAllowedCacheValid = false;
    }

    State& state() { return fState; }
    TMatchDecision LastDecision() const { return fLastDecision; }

    // The per-character flow; key is the character's virtual key, flags 1 for an extended key.
    void ProcChar(QChar ch, quint8 key, quint8 flags)
    {
        CountSpeed(key);
        PAutoWordRec rec = fMirror.GetCurrentWordRec();
        const bool blockEnter = fHost.EnterHeldBack();
        const auto giveBack = [&] {
            if (blockEnter && (ch == u'\r' || ch == u'\t'))
                fActions.ReplayKey(key, flags == 1);
        };
        if (fState.TypingOn && !ch.isNull()) {
            TypeOn(ch, key);
            giveBack();
            fLastDecision = TMatchDecision::Skipped;
            return;
        }
        if (fHost.MatchingPaused() || !rec || ch.isNull()) {
            TTypedTextMirror::ClearWordRec(rec);
            giveBack();
            if (LogKeys)
                Log(QStringLiteral("ProcChar skiped: %1").arg(key));
            fLastDecision = TMatchDecision::Skipped;
            return;
        }
        try {
            Step(ch, key, *rec, blockEnter, giveBack);
        } catch (const std::exception& e) {
            DebugLog().Add(QStringLiteral("ProcChar -> %1\r\nErrorCode: #30").arg(QString::fromUtf8(e.what())), false,
                           TLogger::Exceptions);
            giveBack();
            throw;
        }
    }

    // The items whose autotext ends text, regular expressions first, then longer
    // abbreviations before shorter ones, each once; the length of the longest match.
    int FindAutotextCandidates(std::vector<Node*>& list, QStringView text, const QString& appExe,
                               const QString& caption, bool refine, Node*& delimPhrase)
    {
        return FindAutotextCandidates(list, text, appExe, TTargetCaption(caption), refine, delimPhrase);
    }
    int FindAutotextCandidates(std::vector<Node*>& list, QStringView text, const QString& appExe,
                               const TTargetCaption& caption, bool refine, Node*& delimPhrase)
    {
        delimPhrase = nullptr;
        list.clear();
        if (text.isEmpty() || !IsAppGloballyAllowed(appExe, caption))
            return 0;
        const qsizetype len = text.size();
        const bool hasPrefix = !glbAutotextPrefix.isNull();
        qsizetype n = std::min<qsizetype>(hasPrefix ? len - 1 : len, std::max(MaxAutotextLength, 0));
        int result = 0;

        if (fRegExList.Count() > 0 && n > 0) {
            fRegExList.FindRegExValue(text.right(n).toString(), fRegExFound, true);
            for (auto it = fRegExFound.rbegin(); it != fRegExFound.rend(); ++it) {
                Node* item = it->Data;
                if (!usableIn(*item, appExe, caption)) {
                    fActions.SetIgnoredPhrase(item);
                    continue;
                }
                if (Contains(list, item))
                    continue;
                list.push_back(item);
                item->SetLastExec(it->Value, QString(), QString());
                result = std::max(result, int(it->Value.size()));
            }
        }
        if (n <= 0)
            return result;

        // No key is longer than the longest registered one.
        n = std::min<qsizetype>(n, fAutoList.MaxKeyLength() + 1);
        // Hashes of every ending of the text, and of every ending of the text without
        // its last character, built walking back once. Whether an ending is a key is
        // asked of a small filter that keeps the endings sharing their last characters
        // in one cache line; at the checkpoint lengths an ending that no key ends with
        // stops the walk, since no longer text ending the same way is a key.
        fEndHash.resize(size_t(n) + 1);
        fInnerHash.resize(size_t(n) + 1);
        const auto tailOf = [](const std::vector<quint64>& hashes, qsizetype i) {
            return hashes[size_t(std::min(i, vdkreg::kTailLength))];
        };
        // The filter's line for the caret's last characters is fetched while the rest is hashed.
        quint64 h = 0;
        for (qsizetype i = 1; i <= n; ++i) {
            h = vdkreg::HashStep(h, text[len - i]);
            fEndHash[size_t(i)] = h;
            if (i == vdkreg::kTailLength)
                fAutoList.PrefetchEndings(h);
        }
        // The text without its last character ends as the text did one keystroke ago: its line is at hand.
        qsizetype exactEnd = n, exactInner = n - 1;
        h = 0;
        for (qsizetype i = 1; i < n; ++i) {
            h = vdkreg::HashStep(h, text[len - 1 - i]);
            fInnerHash[size_t(i)] = h;
            if (vdkreg::IsEndCheckpoint(i) && !fAutoList.MayEndAKeyAt(h, tailOf(fInnerHash, i))) {
                exactInner = i - 1;
                break;
            }
        }
        for (qsizetype i = 1; i <= n; ++i)
            if (vdkreg::IsEndCheckpoint(i) && !fAutoList.MayEndAKeyAt(fEndHash[size_t(i)], tailOf(fEndHash, i))) {
                exactEnd = i - 1;
                break;
            }
        const auto prefixOk = [&](qsizetype start) {
            return !hasPrefix || (start > 0 && text[start - 1] == glbAutotextPrefix);
        };
        const auto charBefore = [&](qsizetype start) {
            const qsizetype p = hasPrefix ? start - 2 : start - 1;
            return p >= 0 ? text[p] : QChar(0);
        };
        int abbrevResult = 0;
        int delimCount = 0;

        // Abbreviations ending at the caret.
        const qsizetype lastEnd = refine ? n : exactEnd;
        for (qsizetype i = lastEnd; i >= 1; --i) {
            const quint64 hash = fEndHash[size_t(i)];
            const bool exact = i <= exactEnd && fAutoList.MayBeAKey(hash, tailOf(fEndHash, i), i);
            const bool partial = refine && i >= MinRefineLength && fAutoList.MayBeginAKey(hash);
            if (!exact && !partial)
                continue;
            const qsizetype start = len - i;
            if (!prefixOk(start))
                continue;
            const QStringView s = text.sliced(start);
            fAutoList.FindAutotextRefs(s, hash, fEntries, partial, fMinRefineDif);
            const QChar prev = charBefore(start);
            for (const Entry* entry : fEntries) {
                const Entry& e = *entry;
                Node* item = e.Data;
                if (!item->Refine() && e.Value.size() != i)
                    continue;
                if (item->CaseSensitive() && !QStringView(e.Value).contains(s))
                    continue;
                if (!usableIn(*item, appExe, caption)) {
                    fActions.SetIgnoredPhrase(item);
                    continue;
                }
                bool badPostfix = false;
                if (item->CheckAutotextPosition(e.Value, prev, QChar(0), badPostfix)) {
                    if (Contains(list, item))
                        continue;
                    list.push_back(item);
                    item->SetLastExec(e.Value, QString(QChar(0)), QString(prev));
                    abbrevResult = std::max(abbrevResult, int(i));
                } else if (badPostfix) {
                    delimPhrase = ++delimCount == 1 ? item : nullptr;
                }
            }
        }

        // Abbreviations ending one character before the caret: the last character is their delimiter.
        const QChar next = text[len - 1];
        for (qsizetype m = exactInner + 1; m >= 2; --m) {
            const qsizetype sLen = m - 1;
            if (!fAutoList.MayBeAKey(fInnerHash[size_t(sLen)], tailOf(fInnerHash, sLen), sLen))
                continue;
            const qsizetype start = len - m;
            if (!prefixOk(start))
                continue;
            const QStringView s = text.sliced(start, sLen);
            fAutoList.FindAutotextRefs(s, fInnerHash[size_t(sLen)], fEntries, false, 0);
            const QChar prev = charBefore(start);
            for (const Entry* entry : fEntries) {
                const Entry& e = *entry;
                Node* item = e.Data;
                if (item->CaseSensitive() && !QStringView(e.Value).contains(s))
                    continue;
                bool badPostfix = false;
                if (!item->CheckAutotextPosition(e.Value, prev, next, badPostfix))
                    continue;
                if (!usableIn(*item, appExe, caption)) {
                    fActions.SetIgnoredPhrase(item);
                    continue;
                }
                if (Contains(list, item))
                    continue;
                list.push_back(item);
                item->SetLastExec(e.Value, QString(next), QString(prev));
                abbrevResult = std::max(abbrevResult, int(m));
            }
        }
        if (abbrevResult > 0 && hasPrefix)
            ++abbrevResult;
        return std::max(result, abbrevResult);
    }

    // The global allowed and declined lists. A program that cannot be identified
    // still meets the entries for every program, and is not among the allowed ones.
    bool IsAppGloballyAllowed(const QString& exe, const QString& caption)
    {
        return IsAppGloballyAllowed(exe, TTargetCaption(caption));
    }
    bool IsAppGloballyAllowed(const QString& exe, const TTargetCaption& lazyCaption)
    {
        if (fGlobalAllowedAppList.isEmpty() && fGlobalDeclineAppList.isEmpty())
            return true;
        const QString& caption = lazyCaption.Get();
        if (fAllowedCacheValid && exe == fCachedExe && caption == fCachedCaption)
            return fCachedAllowed;
        const QString app = exe.toLower();
        const bool allowed = fGlobalAllowedAppList.isEmpty() || AppListMatches(fGlobalAllowedAppList, app, caption);
        const bool declined = !fGlobalDeclineAppList.isEmpty() && AppListMatches(fGlobalDeclineAppList, app, caption);
        fCachedExe = exe;
        fCachedCaption = caption;
        fCachedAllowed = allowed && !declined;
        fAllowedCacheValid = true;
        return fCachedAllowed;
    }

    // The unwanted-expansion check: Backspace over, or undo of, the last expansion
    // makes its phrase skip its autotext from now on.
    void ProcBadAutotextCounter(bool backspace) override
    {
        Node* phrase = fState.LastExpandedPhrase;
        if (!fdoAutoSkip || !phrase || phrase->SkipAutotext() || phrase->Imune())
            return;
        if (backspace) {
            if (fState.TypedAfterExpansion < 1)
                ++fState.UndoOverflow;
            else
                --fState.TypedAfterExpansion;
        }
        if (fState.WrittenCharCount >= 0 && (!backspace || fState.UndoOverflow >= fState.UndoCharCount)) {
            DebugLog().Add(QStringLiteral("ProcBadAutotextCounter: %1, %2")
                               .arg(phrase->Description())
                               .arg(phrase->BadAutotextCount()));
            fActions.PostMessage(WM_AUTOSKIPNOTICE, 0, nullptr);
            phrase->SetSkipAutotext(true);
            fActions.PlayEventSound(2);
        }
    }

    // Message 1092.
    void WMAutoSkipNotice() { fActions.ShowBalloon(FormatText(vdklang::Text(2223), {fState.LastAutotext}), 2, 2000); }

    // Message 1091: the hint shows after 1000 ms without a user action since it was posted.
    void WMDelimiterPhrase(int userActions)
    {
        AfterQuiet(1000, userActions, [this] { ShowDelimiterHint(fState.DelimiterHintPhrase); });
    }
    // Message 1061: suggestions show after fAlPopupShowDelay ms without a user action.
    void WMShowSuggestions(int userActions)
    {
        AfterQuiet(fAlPopupShowDelay, userActions, [this] {
            if (fActions.PopupHasItems())
                fActions.PopupAtCaret();
        });
    }
    void ShowDelimiterHint(Node* phrase)
    {
        if (!ShowDelimBalloon || !phrase || !phrase->AutoPaste())
            return;
        fState.DelimiterHintPhrase = phrase;
        const int mode = phrase->RightAutoCharsMode();
        QString modeText = vdklang::Text(2829 + mode);
        if (mode == 10)
            modeText = FormatText(modeText, {CharNames(phrase->RightChars())});
        fActions.ShowBalloon(FormatText(vdklang::Text(2825), {phrase->Description(), modeText}), 15, 4000);
    }

    // Matches the current typed text now (after an insertion typed text of its own).
    bool ExpandTypedAutotext()
    {
        PAutoWordRec rec = fMirror.GetCurrentWordRec();
        if (!rec || rec->Pos <= 0)
            return false;
        const QStringView typed = QStringView(rec->Text).first(rec->Pos);
        Node* delim = nullptr;
        FindAutotextCandidates(fCandidates, typed, rec->AppExe, CaptionOf(*rec), true, delim);
        if (fCandidates.empty())
            return false;
        const bool popup = fCandidates.size() > 1 || !fCandidates.front()->AutoPaste();
        fState.HotkeyPopup = false;
        DebugLog().Add(QStringLiteral("Found phrases -> expanding Autotext"));
        fState.LastText = typed.toString();
        fState.TypedChars.clear();
        fState.PopupCharCount = 0;
        if (!popup && !fCandidates.front()->IsFolder())
            fState.PopupMode = 0;
        if (popup)
            fActions.ShowCandidates(AsList(fCandidates), CaptionOf(*rec), rec->AppExe);
        else
            fActions.PostMessage(WM_EXECPHRASE, 1, fCandidates.front());
        return true;
    }

    // The items registered under exactly text that may be used in the target.
    void ExecuteAutotext(const QString& text)
    {
        PAutoWordRec rec = fMirror.GetCurrentWordRec();
        if (!rec)
            return;
        QList<Node*> items;
        fAutoList.FindAutotext(text, items, true);
        const QString caption = CaptionOf(*rec);
        items.removeIf([&](Node* n) { return !n->CanPasteToApp(rec->AppExe, caption); });
        if (items.size() == 1) {
            fActions.ExecPhraseInsert(items.front());
        } else if (items.size() > 1) {
            fState.HotkeyPopup = true;
            fActions.ShowHotkeyPopup(items);
        }
    }

    bool IsRandomInsertAutotext(const QString& text, bool& isFolder) const
    {
        QList<Node*> items;
        fAutoList.FindAutotext(text, items, true);
        isFolder = items.size() == 1 && items.front()->IsFolder();
        return items.size() > 1 || isFolder;
    }

private:
    // A key typed on behind an expansion that waits for its insertion.
    void TypeOn(QChar ch, quint8 key)
    {
        fMirror.CountUserAction();
        fState.TypeOn(ch, key);
        Log(QStringLiteral("Typed on behind an expansion"));
    }

    void MatchTypedChar(QChar ch) override
    {
        // The key is not known any more: a character of its own, as the hook
        // names keys without a virtual key.
        ProcChar(ch, VK_PACKET, 0);
    }

    bool CaretMovedWhileTypingOn() override
    {
        if (!fState.TypingOn)
            return false;
        fState.TypedOnCaretMoved = true;
        return true;
    }

    template <typename GiveBack>
    void Step(QChar ch, quint8 key, AutoWordRec& rec, bool blockEnter, const GiveBack& giveBack)
    {
        const bool del = ch.unicode() == 127 || key == 127;
        const bool backspace = key == 8 && !del;
        if (LogKeys)
            Log(QStringLiteral("Got char: %1, lastCursorPopupType: %2, extraCharsAL: %3")
                .arg(key).arg(fState.PopupMode).arg(fState.SuggestionCharCount));

        if (fState.PopupMode != 0)
            CountPopupChar(ch, backspace, del);

        if (!ApplyTypedChar(rec, ch, backspace, del)) {
            fLastDecision = TMatchDecision::NoMatch;
            return;
        }
        fActions.CharsChanged(QStringView(rec.Text).first(rec.Pos));
        fMirror.CountUserAction();

        const QStringView typed = QStringView(rec.Text).first(rec.Pos);
        fCandidates.clear();
        Node* delimPhrase = nullptr;
        bool runMatch = true;
        const bool enterOrTab = ch == u'\r' || ch == u'\t';
        const bool closedByTab = enterOrTab && fState.PopupClosedByTab;
        if (closedByTab) {
            fState.PopupClosedByTab = false;
            runMatch = blockEnter;
        } else if (backspace && fState.LastExpandedPhrase && fState.LastExpandedPhrase->SkipAutotext()) {
            runMatch = false;
        }
        const TTargetCaption caption(fHost, rec);
        if (runMatch) {
            try {
                FindAutotextCandidates(fCandidates, typed, rec.AppExe, caption, true, delimPhrase);
            } catch (const std::exception& e) {
                DebugLog().Add(QStringLiteral("Exception while parsing autotext: %1\r\nErrorCode: #28.0")
                                   .arg(QString::fromUtf8(e.what())), false, TLogger::Exceptions);
                fCandidates.clear();
                delimPhrase = nullptr;
            }
        }

        fState.LastKeyCode = key;
        const bool found = !fCandidates.empty();
        const bool popupNeeded = found && PopupNeeded();
        if (found) {
            fActions.ClearPopupPhraseItems();
            Log(QStringLiteral("Found phrases"));
        }
        if (!found)
            giveBack();

        if (fAutoLearn.Active())
            FeedAutoLearn(ch, backspace, del, rec, found, popupNeeded, closedByTab, caption);

        if (found) {
            fState.PopupCharCount = fState.QuickSearchCount = fState.QuickSearchMissCount = 0;
            // The popup shows these candidates alone: characters typed at an
            // earlier popup (one chosen from keeps its count) do not keep it open.
            if (popupNeeded)
                fState.SuggestionCharCount = 0;
            fActions.ResetPopupFilters();
            fState.LastText = typed.toString();
            fState.TypedChars.clear();
            fState.EnterReachedTarget = enterOrTab && !blockEnter;
            if (popupNeeded) {
                fState.HotkeyPopup = false;
                fActions.ShowCandidates(AsList(fCandidates), caption.Get(), rec.AppExe);
            } else {
                fState.PopupMode = 0;
                for (Node* item : fCandidates)
                    fActions.PostMessage(WM_EXECPHRASE, 1, item);
            }
        }
        if (!fActions.PopupVisible() && fActions.PopupHasItems()) {
            if (fState.PopupMode != 2)
                fState.PopupMode = 1;
            fState.HotkeyPopup = false;
            fState.QuickSearchCount = fState.QuickSearchMissCount = 0;
            fActions.ResetPopupFilters();
            if (found)
                fActions.PopupAtCaret();
            else
                fActions.PostMessage(WM_SHOWSUGGESTIONS, quintptr(fMirror.fUserActionsCount), nullptr);
        }
        if (!popupNeeded && fActions.PopupHasItems() && fActions.PopupQuickSearchOn())
            QuickSearch(ch, backspace, del);

        if (!found && rec.Text.size() >= 128 && fMirror.IsSentenceSeparator(ch)) {
            // A long text is cut at a sentence end; the caret starts the remaining text.
            rec.Text.remove(0, rec.Pos);
            rec.Pos = 0;
            rec.SelStart = rec.SelCount = 0;
            fState.WrittenCharCount = -1;
            fState.TypedAfterExpansion = 0;
        }
        if (!found && delimPhrase) {
            DebugLog().Add(QStringLiteral("Processing phrase that needs a delimiter"));
            fState.DelimiterHintPhrase = delimPhrase;
            fActions.PostMessage(WM_DELIMITERPHRASE, quintptr(fMirror.fUserActionsCount), delimPhrase);
        }
        fLastDecision = found ? (popupNeeded ? TMatchDecision::Popup : TMatchDecision::Insert)
                              : (delimPhrase ? TMatchDecision::WaitDelimiter : TMatchDecision::NoMatch);
    }

    bool PopupNeeded() const
    {
        if (fCandidates.size() == 2) {
            Node* a = fCandidates[0];
            Node* b = fCandidates[1];
            if (!a->IsFolder() && !b->IsFolder() && a->TimingEnabled() && b->TimingEnabled()
                && a->TimingType() != b->TimingType())
                return false;
        }
        if (fCandidates.size() > 1)
            return true;
        Node* only = fCandidates.front();
        return !only->AutoPaste() || only->IsFolder();
    }

    // The mirror's rules for a typed character; false when processing ends here (DEL).
    bool ApplyTypedChar(AutoWordRec& rec, QChar ch, bool backspace, bool del)
    {
        if (del) {
            const QString typed = TTypedTextMirror::GetTypedText(&rec);
            const int wordStart = rec.Pos > 0 ? FindWordStartBack(typed, rec.Pos, QStringLiteral(" ")) : 0;
            const int deleted = int(typed.size()) - wordStart;
            if (deleted > fState.TypedAfterExpansion)
                fState.UndoOverflow += deleted - fState.TypedAfterExpansion;
            rec.Text.clear();
            rec.Pos = rec.SelStart = rec.SelCount = 0;
            ProcBadAutotextCounter(false);
            FinishAutoLearnSentence(&rec, false);
            fState.TypedAfterExpansion = 0;
            fState.WrittenCharCount = -1;
            fActions.HideCursorPopup();
            return false;
        }
        if (rec.SelCount > 0) {
            rec.Corrected = true;
            const int start = std::clamp(rec.SelStart, 0, int(rec.Text.size()));
            const int count = std::min(rec.SelCount, int(rec.Text.size()) - start);
            rec.Text.remove(start, count);
            rec.Pos = start;
            rec.SelStart = rec.SelCount = 0;
            if (count - fState.TypedAfterExpansion > 0) {
                fState.UndoOverflow += count - fState.TypedAfterExpansion;
                if (fState.UndoOverflow >= fState.UndoCharCount)
                    ProcBadAutotextCounter(false);
            }
        } else if (rec.Pos < rec.Text.size()) {
            rec.Corrected = true;
        }
        if (backspace) {
            ProcBadAutotextCounter(true);
            const QString& t = rec.Text;
            const int p = rec.Pos;
            if (p > 0 && p <= t.size() && fMirror.IsWordSeparator(t.at(p - 1))
                && (p == 1 || !fMirror.IsWordSeparator(t.at(p - 2))) && rec.SentenceStart < p
                && fAutoLearn.Active()
                && fAutoLearn.ActiveInApp(rec.AppExe, fAutoLearn.HasAppRules() ? CaptionOf(rec) : QString()))
                fAutoLearn.RemoveLastWord(true);
            if (rec.Pos > 0) {
                rec.Text.remove(rec.Pos - 1, 1);
                --rec.Pos;
            }
            if (!fState.TypedChars.isEmpty())
                fState.TypedChars.chop(1);
            return true;
        }
        if (Node* last = fState.LastExpandedPhrase) {
            if (++fState.TypedAfterExpansion > maxUnwantedChars)
                last->SetImune(true);
        }
        rec.HasManualInput = true;
        rec.Text.insert(rec.Pos, ch);
        ++rec.Pos;
        fState.TypedChars.append(ch);
        // Only its end matters (how the last abbreviation was typed); a day without a match must not grow it.
        if (fState.TypedChars.size() > 1024)
            fState.TypedChars.remove(0, fState.TypedChars.size() - 256);
        return true;
    }

    void CountPopupChar(QChar ch, bool backspace, bool del)
    {
        State& s = fState;
        if (backspace || del) {
            s.PopupTypedText.chop(1);
            if (s.PopupCharCount > 0)
                s.PopupCharCount = backspace ? s.PopupCharCount - 1 : 0;
            if (s.SuggestionCharCount > 0)
                s.SuggestionCharCount = backspace ? s.SuggestionCharCount - 1 : 0;
            if (s.PopupCharCount < 1 && s.SuggestionCharCount < 1)
                fActions.HideCursorPopup();
        } else {
            ++s.PopupCharCount;
            ++s.SuggestionCharCount;
            s.PopupTypedText.append(ch);
        }
        const int limit = maxCharsAfterPopup + s.QuickSearchCount;
        if (s.PopupCharCount > limit) {
            s.PopupCharCount = 0;
            fActions.ClearPopupPhraseItems();
        }
        if (s.SuggestionCharCount > limit) {
            s.SuggestionCharCount = 0;
            fActions.ClearPopupOtherItems();
        }
        const auto within = [limit](int c) { return c >= 1 && c <= limit; };
        if (!within(s.PopupCharCount) && !within(s.SuggestionCharCount)) {
            fActions.HideCursorPopup();
            Log(QStringLiteral("Popup hidden"));
        }
    }

    void QuickSearch(QChar ch, bool backspace, bool del)
    {
        State& s = fState;
        if (backspace || del) {
            if (s.QuickSearchMissCount < 1) {
                fActions.PopupQuickSearch(ch);
                --s.QuickSearchCount;
            } else {
                --s.QuickSearchMissCount;
            }
        } else if (s.QuickSearchMissCount > 0) {
            ++s.QuickSearchMissCount;
        } else if (fActions.PopupQuickSearch(ch)) {
            ++s.QuickSearchCount;
        } else {
            ++s.QuickSearchMissCount;
        }
    }

    void FeedAutoLearn(QChar ch, bool backspace, bool del, AutoWordRec& rec, bool found, bool popupNeeded,
                       bool closedByTab, const TTargetCaption& caption)
    {
        const bool enterOrTab = ch == u'\r' || ch == u'\t';
        if ((found && !popupNeeded) || rec.SelCount > 0 || rec.Pos <= 0 || closedByTab
            || !fAutoLearn.ActiveInApp(rec.AppExe, fAutoLearn.HasAppRules() ? caption.Get() : QString()))
            return;
        const QString& text = rec.Text;
        const int pos = rec.Pos;
        const bool atEnd = pos == text.size();
        const QChar last = text.at(pos - 1);
        const auto isWordSep = [this](QChar c) { return fMirror.IsWordSeparator(c); };
        const auto isSentenceSep = [this](QChar c) { return fMirror.IsSentenceSeparator(c); };
        QStringList list;
        if (backspace && fState.QuickSearchCount == 0 && fState.SuggestionCharCount == 0 && pos >= 2 && atEnd
            && !isSentenceSep(last) && last != u'\r' && last != u'\t' && !rec.Corrected) {
            if (isWordSep(last))
                fAutoLearn.FetchSuggestions(text.left(pos), list);
            else
                CompleteLearnedWord(text.left(pos), rec, list, true);
            ShowSuggestionList(list);
            return;
        }
        if (atEnd && !((backspace || del) && isWordSep(last))) {
            // A blank right after a sentence separator inside the sentence closes it.
            const bool afterSentenceEnd = pos >= 2 && isSentenceSep(text.at(pos - 2)) && isWordSep(last)
                && pos - 1 > rec.SentenceStart;
            if ((!isSentenceSep(last) || pos == 1) && !enterOrTab && !afterSentenceEnd) {
                if (rec.Corrected && isWordSep(last)) {
                    UpdateSentenceWords(rec);
                } else if (!rec.Corrected) {
                    CompleteLearnedWord(text.left(pos), rec, list, true);
                    ShowSuggestionList(list);
                }
            } else {
                if (rec.Corrected)
                    UpdateSentenceWords(rec);
                else if (fAutoLearn.GetSentenceLength() > 0)
                    LearnLastWord(text.left(pos));
                if (pos == 1 || last == u'\r' || last == u'\t' || afterSentenceEnd)
                    FinishAutoLearnSentence(&rec, true);
            }
        } else if (!atEnd && rec.SentenceStart < pos) {
            rec.Corrected = true;
        }
    }

    void UpdateSentenceWords(AutoWordRec& rec)
    {
        const int from = std::max(rec.SentenceStart - 1, 0);
        const QString sentence = rec.Text.mid(from, rec.Pos - from);
        fAutoLearn.UpdateWords(SplitWords(sentence));
        if (rec.Pos == rec.Text.size())
            rec.Corrected = false;
    }

    QStringList SplitWords(const QString& text) const
    {
        QStringList words;
        QString word;
        for (QChar c : text) {
            word.append(c);
            if (fMirror.IsWordSeparator(c) && !word.isEmpty()) {
                words.append(word);
                word.clear();
            }
        }
        if (!word.isEmpty())
            words.append(word);
        return words;
    }

    // The part after the last word separator before the final character, with that character.
    QString LastPart(const QString& text) const
    {
        int i = int(text.size()) - 2;
        while (i >= 0 && !fMirror.IsWordSeparator(text.at(i)))
            --i;
        return text.mid(i + 1);
    }

    void LearnLastWord(const QString& text)
    {
        const QString part = LastPart(text);
        if (part.size() >= 2 && fMirror.IsWordSeparator(part.back()))
            fAutoLearn.LearnWord(part, true);
    }

    void CompleteLearnedWord(const QString& text, AutoWordRec& rec, QStringList& list, bool canAdd)
    {
        const QString part = LastPart(text);
        if (part.isEmpty())
            return;
        if (!fMirror.IsWordSeparator(part.back())) {
            fAutoLearn.GetLearnedTextPart(part, list);
            if (!list.isEmpty())
                fState.PopupTypedText = part;
        } else if (part.size() > 1) {
            fAutoLearn.GetLearnedTextWord(part, list, canAdd);
            if (!list.isEmpty())
                fState.PopupTypedText.clear();
            if (fAutoLearn.GetSentenceLength() == 1) {
                rec.SentenceStart = rec.Pos + 1;
                rec.Corrected = false;
            }
        }
        fAutoLearn.SetSuggestionMissCount(list.isEmpty() ? fAutoLearn.SuggestionMissCount() + 1 : 0);
    }

    void ShowSuggestionList(const QStringList& list)
    {
        if (list.isEmpty())
            return;
        fState.SuggestionCharCount = 0;
        fState.HotkeyPopup = false;
        fActions.ShowSuggestions(list);
        fAutoLearn.SuggestionsOffered();
        Log(QStringLiteral("Found suggestions"));
    }

    void ResetUndoDetection() override
    {
        fState.WrittenCharCount = -1;
        fState.TypedAfterExpansion = 0;
    }

    bool AutoLearnActiveInApp(const QString& app, const QString& caption) override
    {
        return fAutoLearn.Active() && fAutoLearn.ActiveInApp(app, caption);
    }

    void RemoveLastLearnedWord(bool doCorrect) override { fAutoLearn.RemoveLastWord(doCorrect); }

    void FinishAutoLearnSentence(PAutoWordRec rec, bool learn) override
    {
        fAutoLearn.FinishAutoLearnSentence(rec, learn);
        if (rec) {
            rec->SentenceStart = rec->Pos + 1;
            rec->Corrected = false;
            rec->HasManualInput = false;
        }
    }

    void CountSpeed(quint8 key)
    {
        if (key == 9 || key == 13 || key == 127) {
            fAutoLearn.SkipMeasure();
            return;
        }
        if (key == 8)
            return;
        fState.KeyRepeatCount += key == fState.LastKeyCode ? 1 : -1;
        if (fState.KeyRepeatCount > 3) {
            fState.KeyRepeatCount = 0;
            fAutoLearn.SkipMeasure();
        } else {
            fAutoLearn.CountChar();
        }
    }

    static QString FormatText(QString text, const QStringList& args)
    {
        for (const QString& a : args) {
            const qsizetype at = text.indexOf(QLatin1String("%s"));
            if (at < 0)
                break;
            text.replace(at, 2, a);
        }
        return text;
    }
    static QString CharNames(const QString& chars)
    {
        QStringList names;
        for (QChar c : chars)
            names.append(c == u'\r' ? QStringLiteral("Enter") : c == u'\t' ? QStringLiteral("Tab") : QString(c));
        return names.join(QStringLiteral(", "));
    }

    // Runs action after ms unless the user acted meanwhile (or the matcher is gone);
    // a negative delay does not wait.
    template <typename F>
    void AfterQuiet(int ms, int userActions, F action)
    {
        if (userActions != fMirror.fUserActionsCount)
            return;
        if (ms < 0) {
            action();
            return;
        }
        std::weak_ptr<int> alive = fAlive;
        QTimer::singleShot(ms, [this, alive, userActions, action] {
            if (!alive.expired() && userActions == fMirror.fUserActionsCount)
                action();
        });
    }

    QString CaptionOf(const AutoWordRec& rec) const { return fHost.TargetCaption(rec); }
    // A node without program rules needs no title.
    static bool usableIn(const Node& item, const QString& appExe, const TTargetCaption& caption)
    {
        return !item.AppsEnabled() || item.CanPasteToApp(appExe, caption.Get());
    }
    static bool Contains(const std::vector<Node*>& list, Node* item)
    {
        return std::find(list.begin(), list.end(), item) != list.end();
    }
    static QList<Node*> AsList(const std::vector<Node*>& v) { return QList<Node*>(v.begin(), v.end()); }
    void Log(const QString& line) const
    {
        if (LogKeys)
            DebugLog().Add(line, false, TLogger::Keys);
    }

    TTypedTextMirror& fMirror;
    const TAbbrevRegistry<Node>& fAutoList;
    const TRegExRegistry<Node>& fRegExList;
    TMatchActions<Node>& fActions;
    TAutoLearnHooks& fAutoLearn;
    IMatcherHost& fHost;
    State fState;
    TMatchDecision fLastDecision = TMatchDecision::NoMatch;
    TAppList fGlobalAllowedAppList, fGlobalDeclineAppList;
    QString fCachedExe, fCachedCaption;
    bool fCachedAllowed = true;
    bool fAllowedCacheValid = false;
    std::vector<Node*> fCandidates;
    std::vector<const Entry*> fEntries;  // into the registry, for one lookup's loop
    std::vector<typename TRegExRegistry<Node>::Record> fRegExFound;
    std::vector<quint64> fEndHash, fInnerHash;
    std::shared_ptr<int> fAlive = std::make_shared<int>(0);
};

} // namespace vdk
