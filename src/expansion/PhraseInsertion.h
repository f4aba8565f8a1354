// Carries one chosen item of the phrase tree into the foreground application:
// removes the typed abbreviation, adapts the phrase to the case it was typed in
// and outputs it by its content (macro expansion, paste or typing), with the
// physical keyboard blocked for the whole insertion. A folder opens its popup.
#pragma once

#include "expansion/AutotextMatcher.h"
#include "expansion/HotkeyHandler.h"
#include "platform/Clipboard.h"
#include "platform/DocumentConverter.h"

#include <QHash>
#include <QObject>
#include <QTemporaryDir>
#include <QString>
#include <functional>
#include <memory>

class TVdkData;
class TCustomVdkData;
class TCustomVdkFolder;
class TCustomVdkPhrase;
class TVdkPhrase;

namespace vdk {

class TClipboardViewer;
class TCursorPopup;
class TKeyboardHookLink;
class TMacroExpander;
class TPhraseOutput;
class TTypedTextMirror;
class TValueMacroExpander;

// What the insertion needs of the program around it: notices and sounds, the
// popups, the last-used special file, the library and the statistics.
class IInsertionHost {
public:
    virtual ~IInsertionHost() = default;
    // Empty text: the balloon showing goes away.
    virtual void ShowBalloon(const QString& text, int kind, int ms) = 0;
    // The event's sound, when the user chose one for it.
    virtual void PlayEventSound(int index) = 0;
    virtual void ClosePopup() = 0;
    virtual void ShowFolderPopup(TVdkData* folder, bool atMousePos) = 0;
    virtual void ShowHotkeyPopup(const QList<TVdkData*>& phrases, bool atMousePos) = 0;
    virtual void ResetCursorPopupInfo() = 0;
    // The popup at the text cursor the matcher fills; null where there is none.
    virtual TCursorPopup* CursorPopup() = 0;
    // The last-used special file while it is switched on; null otherwise.
    virtual TCustomVdkFolder* LastUsedFolder() = 0;
    virtual QString UserName() = 0;
    virtual bool Closing() = 0;
    virtual void EmptyAutoLearnSentence() = 0;
    // The insertion may have changed the library (a counter advanced): what changed is saved.
    virtual void LibraryChanged() = 0;
    // Autotexts typed by the phrase expand in turn (the recursion setting).
    virtual void ExpandTypedAutotext() = 0;
    virtual void UpdateStats() = 0;
    // Whether the phrase's macros that act outside the text may run (those of
    // a file from elsewhere only once the user trusted them); when they may
    // not, the host has told the user why, and the phrase is not inserted.
    virtual bool MayRunPhrase(TCustomVdkPhrase* phrase)
    {
        (void)phrase;
        return true;
    }
};

class TPhraseInsertion : public QObject, public TMatchActions<TVdkData>, public THotkeyPhraseTarget {
public:
    using State = TInsertionState<TVdkData>;

    TPhraseInsertion(State& state, TTypedTextMirror& mirror, TKeyboardHookLink& hook, TPhraseOutput& output,
                     TMacroExpander& macros, TValueMacroExpander& values, IInsertionHost& host,
                     QObject* parent = nullptr);
    ~TPhraseInsertion() override;
    // The state lives with the matcher, which is made after the insertion it reports to.
    void SetState(State& state) { fState = &state; }

    // Settings (Expert section).
    bool fForceFocus = true;
    QString glbAutotextPrefix;
    int MinRefineLength = 3;
    int autoCapsCount = 2;
    int PopupPasteDelay = 70;
    int PasteDelay = 0;
    int lastPopup = 0;
    bool doRecurseAutotext = false;
    bool fDoStats = false;
    int execPhrasesCount = 0, todayPhrases = 0, totalPhrases = 0;

    // Message 1054: timing asks for the phrase's timed insertion.
    void WMExecPhrase(TVdkData* item, bool timing);
    void ExecPhraseInsert(TCustomVdkData* Data, bool AtMousePos);
    int AdaptAutotextCase(TVdkData* Data, const QString& TypedText, bool& CapitalFirst, bool& AllUpper);
    // The phrase's run-time form, asked before the insertion touches the target; false: cancelled.
    bool AskFormAhead(TCustomVdkPhrase* Phrase);
    void OutputPhrase(TCustomVdkPhrase* Phrase, bool CapitalFirst, bool AllUpper, const QString& Postfix,
                      const QString& Prefix);
    TVdkData* CurrentOutputPhrase() const { return fCurrentOutputPhrase; }
    // Drops every reference the insertion state holds to an item that is going away.
    void ForgetItem(TCustomVdkData* node);
    // Remembers the phrase as the last inserted one and files a copy in the last-used special file.
    void AddToLastUsed(TCustomVdkPhrase* Phrase);
    bool Inserting() const { return fInserting > 0; }
    // Runs a text as phrase content in the target window, typed or, when long, pasted.
    void ExecuteText(const QString& Text);
    // A macro cancelled the insertion: the target gets back the text it had.
    void TakeBackOutput();
    // The paste keys go out next, once other programs' input is held again
    // (the output let it go for the clipboard): where the insertion types on
    // what was typed behind its abbreviation or after its popup choice, the
    // keys other programs typed meanwhile are taken back to follow it too.
    // The paste keys' run lets the hold go.
    void BeforePasteKeys();
    // The delimiter typed after the abbreviation, given back after a cancelled question.
    void GiveBackPostfix(const QString& postfix);
    bool TargetGone();
    // A phrase (with or without its formats) or a counter's value onto the
    // clipboard, confirmed by a balloon; the item becomes the last inserted one.
    void CopyPhraseToClipboard(TVdkData* Item, bool WithFormat);
    // What a phrase or counter dragged out to another program carries: the
    // phrase's texts with their value macros expanded, or the counter's value,
    // after which the counter advances. False for any other item.
    bool RenderDragText(TVdkData* Item, TClipboardContent& Content);
    // A document phrase's output; its file stays for the target until the next one.
    void OutputDocument(TVdkPhrase* phrase, const QString& Postfix, const QString& Prefix);
    // Told of the program's own clipboard writes; null: none.
    TClipboardViewer* ClipboardViewer = nullptr;
    // The matcher's own posted messages (1061), delivered from the event loop.
    std::function<void(quint32 msg, quintptr wParam)> OnMatcherMessage;
    // The user chose an auto-learn suggestion in the cursor popup.
    std::function<void(const QString& text)> OnSuggestionChosen;
    // A part key on a suggestion: its text, the suggestions below it, and whether the big key.
    std::function<void(const QString& text, const QStringList& following, bool bigPart)> OnSuggestionPartChosen;
    // Replaces RemoveCount typed characters before the target's caret by Text.
    void InsertSuggestion(const QString& Text, int RemoveCount);

    // The matcher's outputs.
    void PostMessage(quint32 msg, quintptr wParam, TVdkData* item) override;
    void ReplayKey(quint8 vk, bool extended) override;
    void PlayEventSound(int index) override;
    void ShowBalloon(const QString& text, int kind, int ms) override;
    void ExecPhraseInsert(TVdkData* item) override;
    void ShowCandidates(const QList<TVdkData*>& items, const QString& caption, const QString& app) override;
    void ShowSuggestions(const QStringList& list) override;
    void PopupAtCaret() override;
    bool PopupVisible() const override;
    bool PopupHasItems() const override;
    void HideCursorPopup() override;
    void ClearPopupPhraseItems() override;
    void ResetPopupFilters() override;
    bool PopupQuickSearchOn() const override;
    bool PopupQuickSearch(QChar ch) override;
    void ShowHotkeyPopup(const QList<TVdkData*>& items) override;

    // The hotkey handler's side.
    void PrepareHotkeyInsertion() override;
    bool CurrentTarget(QString& appExe, QString& caption) override;
    bool CanPasteToApp(TVdkData* phrase, const QString& appExe, const QString& caption) override;
    bool OpensMenu(TVdkData* item) override;
    void SetLastInsertedPhrase(TVdkData* phrase) override;
    void ExecPhraseInsert(TVdkData* phrase, bool atMousePos) override;
    void ShowHotkeyPopup(const QList<TVdkData*>& phrases, bool atMousePos, const QString& caption,
                         const QString& appExe) override;

private:
    class TInsertionScope {
    public:
        explicit TInsertionScope(TPhraseInsertion& self);
        ~TInsertionScope();
        TInsertionScope(const TInsertionScope&) = delete;
        TInsertionScope& operator=(const TInsertionScope&) = delete;

    private:
        TPhraseInsertion& fSelf;
    };
    // Waits for the hook's block, closes a popup and brings the target window back.
    void ActivateTargetForInsertion(const QString& failureContext);
    // Serves events until the target of the insertion's latest paste has
    // taken it (at most a moment), so that the keys held back come after it.
    void WaitForPasteTaken();

    // A document phrase is converted by the word processor before the insertion
    // takes the keyboard: true when that has begun, and the insertion follows
    // once it is done.
    bool ConvertDocumentFirst(TCustomVdkPhrase* phrase);
    // The phrase goes no further: the abbreviation stays where it was typed,
    // and a withheld delimiter and the keys typed on reach the target.
    void LeaveAbbreviation(TCustomVdkPhrase* phrase);
    // A rich phrase's RTF and HTML as the paste offers them: its value macros
    // expanded, and the form it lacks converted from the other. A large
    // document takes long, so this runs before the keyboard is held.
    struct TRichForms {
        const TCustomVdkPhrase* Phrase = nullptr;
        QString Rtf, Html;
    };
    TRichForms RichForms(TVdkPhrase* phrase);
    void DocumentConverted(quint64 serial, const vdk::TConversion& result);
    bool SkipPhrase(TVdkData* item);
    void DeliverQueued(TVdkData* item, quintptr wParam);
    // The expansions posted from typing are all handled: keys typed on behind
    // them that no insertion took are the target's text.
    void EndTypingOn();
    // Keys typed on are in the target after the caret of the mirror's record
    // (caretMoved: somewhere the record cannot tell).
    void KeepTypedOn(const QString& typedOn, bool caretMoved);
    // The keys typed on that the insertion typed again after its phrase are
    // matched once it is over, as if typed then: matching is paused while it runs.
    void MatchTypedOn();
    // Leaves the target as the user left it: the Backspaces would hit other
    // text. A held-back Enter or Tab (withheld) goes to it at the caret.
    void DropForMovedCaret(const QString& typedOn, const QString& withheld);
    // The phrase's content is not here and its database cannot give it: the
    // typed text stays as it is, and the user hears why.
    void LeaveUnreadPhrase(TCustomVdkPhrase* phrase);
    // The item whose match the insertion carries out: the item itself, or the
    // popup's folder or candidate it came from.
    TVdkData* MatchSubject(TVdkData* item) const;
    // The Enter or Tab that completed the item's abbreviation while the hook
    // holds such keys back; empty when there is none.
    QString WithheldDelimiter(TVdkData* item) const;
    // Types a held-back Enter or Tab of an expansion that was dropped: before
    // the keys typed on behind it (in the target after the caret), or at the
    // caret when typedOn is empty.
    void GiveBackDelimiter(const QString& delimiter, const QString& typedOn);
    // Adds the keys other programs typed on after the keyboard block's answer,
    // up to the hold of other input just taken; false when one of them may
    // have moved the caret.
    bool TypeOnKeysBeforeHold(QString& typedOn);
    // Under a hold of other input just taken: the keys other programs typed
    // since the output let them go last and since its last key, taken back
    // from the target with Backspaces, as the text to type again after the
    // phrase. Empty when one of them may have moved the caret: they stay.
    QString TakeBackKeysOfOthers();
    void PhraseSteps(TCustomVdkPhrase* phrase);
    void FolderSteps(TVdkData* folder, bool atMousePos);
    bool BlockEnterOn() const;
    static bool IsEnterOrTab(const QString& s) { return s == QLatin1String("\r") || s == QLatin1String("\t"); }

    State* fState;
    TTypedTextMirror& fMirror;
    TKeyboardHookLink& fHook;
    TPhraseOutput& fOutput;
    std::unique_ptr<QTemporaryDir> fDocumentFiles;
    TMacroExpander& fMacros;
    TValueMacroExpander& fValues;
    IInsertionHost& fHost;
    class TMacroSide;
    std::unique_ptr<TMacroSide> fMacroSide;
    TVdkData* fCurrentOutputPhrase = nullptr;
    int fInserting = 0;
    // The paste WaitForPasteTaken waited for last, or the one before the insertion.
    quint64 fPasteWaited = 0;
    // The insertion types on after the phrase what was typed behind its
    // abbreviation or after its popup choice, and what BeforePasteKeys took
    // back for that so far.
    bool fTypesOn = false;
    QString fTakenBeforePaste;
    QString fTypedOnToMatch;
    // Items of queued messages; an item freed meanwhile is dropped from here by ForgetItem.
    QHash<TVdkData*, int> fQueued;
    int fExecPosts = 0;  // posted and not yet handled, freed items' too
    TVdkData* fTimedItem = nullptr;  // the item a timed insertion waits for
    // What the insertion's Backspaces removed from the target, and the mirror before.
    QString fRemovedText;
    PAutoWordRec fRemovedFrom = nullptr;
    AutoWordRec fRemovedFromBefore;
    bool fTakenBack = false;
    // The insertion's window was closed while a macro asked: nothing more goes out.
    bool fTargetGone = false;
    // The document phrase whose conversion runs now, with the insertion's state
    // and the target's text as they were: the insertion goes on only if the
    // user left them as they were.
    struct TPendingDocument {
        quint64 Serial = 0;
        TCustomVdkPhrase* Phrase = nullptr;
        State Saved;
        quint64 Outputs = 0;
        int CaretMoves = 0;
        PAutoWordRec Rec = nullptr;
        QString RecText;
        int RecPos = 0;
    };
    // What the user typed on behind the abbreviation while its document was
    // converted, when it all went in at the caret (typedOn may be empty): 0.
    // Otherwise the number of the text saying why the phrase cannot go in now.
    int TypedOnDuringConversion(const TPendingDocument& pending, QString& typedOn);
    // Insertions begun, so that a later one can tell whether any came between.
    quint64 fOutputs = 0;
    std::unique_ptr<TPendingDocument> fPendingDocument;
    quint64 fDocumentSerial = 0;
    // The converted document the insertion running now pastes.
    QByteArray fPreparedDocument;
    vdk::TConversion fPreparedConversion;
    TRichForms fPreparedRich;
};

} // namespace vdk
