#include "expansion/PhraseInsertion.h"

#include "richtext/RichTextConvert.h"

#include "core/Logger.h"
#include "core/TextHelpers.h"
#include "core/Translator.h"
#include "core/VirtualKeys.h"
#include "data/CustomVdkFolder.h"
#include "data/NodeRowListener.h"
#include "expansion/CursorPopup.h"
#include "data/VdkPhrase.h"
#include "data/VdkVariable.h"
#include "expansion/ClipboardUtils.h"
#include "expansion/ClipboardViewer.h"
#include "expansion/KeyboardHookLink.h"
#include "expansion/MacroExpander.h"
#include "expansion/PhraseOutput.h"
#include "expansion/TypedTextMirror.h"
#include "expansion/ValueMacros.h"
#include "controls/DialogRules.h"
#include "lang/LangTexts.h"
#include "macros/MacroEngine.h"
#include "platform/DesktopWindows.h"
#include "platform/DocumentConverter.h"
#include "platform/OwnInput.h"
#include "platform/SyntheticInput.h"
#include "richtext/RichTextConvert.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>
#include <QThread>
#include <QTimer>
#include <exception>
#include <memory>
#include <utility>

namespace vdk {

namespace {

// How long the server may wait for the phrase's output to begin after the
// Backspaces: the output takes the hold over or ends it.
constexpr std::chrono::milliseconds kHoldOthersUntilOutput{50};
// How long other input may wait while the hook says which keys of other
// programs came before the hold: its patience and more. The Backspaces set
// the shorter span above again.
constexpr std::chrono::milliseconds kHoldOthersWhileCounted{300};
// How long other input may wait from the end of a typed phrase for the keys
// typed on behind its abbreviation, which go out under the same hold.
constexpr std::chrono::milliseconds kHoldOthersUntilTypedOn{250};
// How often the hook is asked for other programs' keys at a paste before
// they are left where they went.
constexpr int kCountTries = 3;
// Long enough for the server to serve a request the hold kept waiting.
constexpr unsigned long kCountRetryPauseMs = 10;
// The longest the keyboard stays held for a paste its target does not fetch
// (one that pastes nothing on Ctrl+V): the keys typed meanwhile are only late.
constexpr int kPasteTakenLimitMs = 400;
// A paste still not fetched this long after its keys was not taken at all:
// the user is told, as the phrase is not where they typed.
constexpr int kPasteNeverTakenMs = 2000;
// A rich phrase is converted to the form it lacks up to this many paragraphs
// (a document of some 2,000 pages): the conversion's time and memory grow
// with them, and a hostile phrase of millions would take the machine.
constexpr qsizetype kMaxConvertedParagraphs = 100'000;

void log(const QString& text, int category = 7)
{
    DebugLog().Add(text, false, category);
}

void logFailure(const QString& context, const std::exception& e, int code)
{
    // Exception messages of these stretches name no typed or pasted text.
    DebugLog().Add(context + QString::fromUtf8(e.what()) + QStringLiteral("\r\nErrorCode: #%1").arg(code), false,
                   TLogger::Exceptions);
}

// The number a counter hands out, stepped where its file steps it; a counter
// that cannot advance any further hands out its value and says why in the log.
QString CounterText(TVdkVariable& variable)
{
    try {
        return variable.AsText();
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Counter variable: "), e, 10);
        return QString::number(variable.Value());
    }
}

const QString kNul(QChar(0));

// The phrase being inserted while the target is brought back (events run
// meanwhile, on the main thread); ForgetItem clears it when the phrase goes.
TCustomVdkData* gStepsPhrase = nullptr;

} // namespace

// The insertion as the macro expander sees it.
class TPhraseInsertion::TMacroSide : public IMacroInsertion {
public:
    explicit TMacroSide(TPhraseInsertion& self) : fSelf(self) {}
    bool PasteCanceled() override { return fSelf.fHook.fPasteCanceled; }
    void SetPasteCanceled(bool value) override { fSelf.fHook.SetPasteCanceled(value); }
    void BlockKeyboard(bool block) override { fSelf.fHook.PostToHook(WM_BLOCKKEYBORD, block ? 1 : 0); }
    void OutputPhrase(TCustomVdkPhrase* phrase, bool allUpper) override
    {
        fSelf.OutputPhrase(phrase, false, allUpper, QString(), QString());
    }
    QString LastAutotext() override { return fSelf.fState->LastAutotext; }
    TVdkData* CurrentOutputPhrase() override { return fSelf.fCurrentOutputPhrase; }
    void PlayEventSound(int index) override { fSelf.PlayEventSound(index); }
    void BeforeDelete(TVdkData* phrase) override { fSelf.ForgetItem(phrase); }
    TParsedMatch AdaptParsedCase(TVdkData* phrase, const QString& window) override
    {
        State& state = *fSelf.fState;
        TParsedMatch match;
        state.LastText = window;
        state.PopupMode = 0;
        state.TypedChars.clear();
        match.Count = fSelf.AdaptAutotextCase(phrase, window, match.CapitalFirst, match.AllUpper);
        match.Prefix = state.PastePrefix;
        match.Postfix = state.TypedChars;
        state.LastText.clear();
        state.TypedChars.clear();
        state.PastePrefix.clear();
        return match;
    }
    void TakeBackOutput() override { fSelf.TakeBackOutput(); }
    bool TargetGone() override { return fSelf.TargetGone(); }

private:
    TPhraseInsertion& fSelf;
};

TPhraseInsertion::TPhraseInsertion(State& state, TTypedTextMirror& mirror, TKeyboardHookLink& hook,
                                   TPhraseOutput& output, TMacroExpander& macros, TValueMacroExpander& values,
                                   IInsertionHost& host, QObject* parent)
    : QObject(parent)
    , fState(&state)
    , fMirror(mirror)
    , fHook(hook)
    , fOutput(output)
    , fMacros(macros)
    , fValues(values)
    , fHost(host)
    , fMacroSide(std::make_unique<TMacroSide>(*this))
{
    fMacros.SetInsertion(fMacroSide.get());
}

TPhraseInsertion::~TPhraseInsertion()
{
    fMacros.SetInsertion(nullptr);
}


bool TPhraseInsertion::BlockEnterOn() const
{
    return fHook.BlockEnter() && !fState->EnterReachedTarget;
}

void TPhraseInsertion::PostMessage(quint32 msg, quintptr wParam, TVdkData* item)
{
    if (msg == WM_SHOWSUGGESTIONS) {
        QMetaObject::invokeMethod(this, [this, msg, wParam] {
            if (OnMatcherMessage)
                OnMatcherMessage(msg, wParam);
        }, Qt::QueuedConnection);
        return;
    }
    if (msg != WM_EXECPHRASE)
        return;
    ++fQueued[item];
    ++fExecPosts;
    fState->TypingOn = true;
    QMetaObject::invokeMethod(this, [this, item, wParam] { DeliverQueued(item, wParam); }, Qt::QueuedConnection);
}

void TPhraseInsertion::DeliverQueued(TVdkData* item, quintptr wParam)
{
    auto it = fQueued.find(item);
    const bool freed = it == fQueued.end();
    if (!freed) {
        if (--it.value() == 0)
            fQueued.erase(it);
        // Typing pumps the queue; a phrase found meanwhile waits for the running one.
        if (fInserting > 0) {
            ++fQueued[item];
            QTimer::singleShot(10, this, [this, item, wParam] { DeliverQueued(item, wParam); });
            return;
        }
    }
    const auto posted = qScopeGuard([this] {
        if (--fExecPosts == 0)
            EndTypingOn();
    });
    if (!freed)
        WMExecPhrase(item, wParam == 1);
}

void TPhraseInsertion::EndTypingOn()
{
    State& state = *fState;
    if (!state.TypingOn)
        return;
    // No insertion took what was typed on: it stays in the target where the
    // user typed it, and counts as typed now.
    const QString typedOn = state.TypedOn;
    const bool caretMoved = state.TypedOnCaretMoved;
    state.CloseTypingOn();
    if (caretMoved) {
        KeepTypedOn(typedOn, true);
        return;
    }
    fTypedOnToMatch += typedOn;
    if (fInserting == 0)
        MatchTypedOn();
}

void TPhraseInsertion::DropForMovedCaret(const QString& typedOn, const QString& withheld)
{
    log(QStringLiteral("The caret moved behind the abbreviation: the expansion is dropped"), 0);
    GiveBackDelimiter(withheld, QString());
    KeepTypedOn(typedOn, true);
    fState->LastText.clear();
    fState->TypedChars.clear();
    fState->PastePrefix.clear();
    fState->PopupMode = 0;
}

TVdkData* TPhraseInsertion::MatchSubject(TVdkData* item) const
{
    if (fState->PopupMode == 2)
        return fState->PopupFolder;
    if (fState->PopupMode == 1) {
        for (TVdkData* d = item; d; d = d->ParentData())
            if (fState->PopupCandidates.contains(d))
                return d;
        return nullptr;
    }
    return item;
}

QString TPhraseInsertion::WithheldDelimiter(TVdkData* item) const
{
    if (fState->LastText.isEmpty() || !item || !BlockEnterOn())
        return {};
    const TVdkData* subject = MatchSubject(item);
    const QString delimiter = subject ? subject->LastExecPostfix() : QString();
    return IsEnterOrTab(delimiter) ? delimiter : QString();
}

void TPhraseInsertion::GiveBackPostfix(const QString& postfix)
{
    try {
        WaitForPasteTaken();
        if (IsEnterOrTab(postfix)) {
            const quint8 vk = postfix == QLatin1String("\r") ? VK_RETURN : VK_TAB;
            SendKeys({vk}, true, false, SyntheticInputMarker);
            SendKeys({vk}, false, false, SyntheticInputMarker);
        } else {
            SendUnicodeText(postfix, SyntheticInputMarker);
        }
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Error occured while giving back the delimiter: "), e, 10);
    }
}

void TPhraseInsertion::GiveBackDelimiter(const QString& delimiter, const QString& typedOn)
{
    if (delimiter.isEmpty())
        return;
    const quint8 vk = delimiter == QLatin1String("\r") ? VK_RETURN : VK_TAB;
    try {
        TOutputRun output;
        // Backspaces and keys in one piece: another program's key between them would be misplaced.
        const auto held = qScopeGuard([&] {
            if (!typedOn.isEmpty())
                HoldOtherInput(std::chrono::milliseconds(0));
        });
        if (!typedOn.isEmpty()) {
            HoldOtherInput(kHoldOthersWhileCounted);
            SendBackspaces(TPhraseOutput::BackspacesFor(typedOn), TRunEnd::Send);
        }
        SendKeys({vk}, true, false, SyntheticInputMarker);
        SendKeys({vk}, false, false, SyntheticInputMarker);
        if (!typedOn.isEmpty())
            SendUnicodeText(typedOn, SyntheticInputMarker);
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Error occured while giving back the delimiter: "), e, 10);
    }
}

namespace {

// Adds what other programs' keys typed to typedOn, by the rule of keys typed
// on behind the abbreviation, kept apart from the state (an expansion posted
// meanwhile opens that anew); false when one of them may have moved the caret.
bool TypeOnLateKeys(const QList<THookLateKey>& keys, QString& typedOn)
{
    TPhraseInsertion::State late;
    late.TypedOn = typedOn;
    for (const THookLateKey& key : keys) {
        if (key.vk == VK_LBUTTON || key.vk == VK_RBUTTON || key.vk == VK_MBUTTON)
            late.TypedOnCaretMoved = true;
        else if (key.text.isEmpty())
            late.TypedOnCaretMoved = late.TypedOnCaretMoved
                                     || TTypedTextMirror::MovesCaret(key.vk, (key.held & hmCtrl) && !(key.held & hmShift));
        for (QChar c : key.text)
            late.TypeOn(c, quint8(key.vk));
    }
    typedOn = late.TypedOn;
    return !late.TypedOnCaretMoved;
}

} // namespace

bool TPhraseInsertion::TypeOnKeysBeforeHold(QString& typedOn)
{
    QList<THookLateKey> keys;
    if (!fHook.KeysBeforeHold(keys))
        log(QStringLiteral("Keys typed on by other programs may be missing"), 0);
    return TypeOnLateKeys(keys, typedOn);
}

QString TPhraseInsertion::TakeBackKeysOfOthers()
{
    QList<THookLateKey> keys, more;
    for (int tries = 1;; ++tries) {
        const bool known = fHook.KeysBeforeHold(more);
        keys += more;
        if (known)
            break;
        if (tries == kCountTries) {
            log(QStringLiteral("Keys typed on by other programs may be missing"), 0);
            break;
        }
        // The hook may itself wait on the server while we hold it: a moment
        // without the hold, and it counts again. Nothing of ours went out
        // since, so what it kept for us is still the end of the text.
        HoldOtherInput(std::chrono::milliseconds(0));
        QThread::msleep(kCountRetryPauseMs);
        HoldOtherInput(kHoldOthersWhileCounted);
    }
    // Started afresh: a Backspace among them would reach other text than theirs.
    QString text;
    if (!TypeOnLateKeys(keys, text)) {
        log(QStringLiteral("Other programs' keys may have moved the caret during the insertion"), 0);
        KeepTypedOn(QString(), true);
        return {};
    }
    SendBackspaces(TPhraseOutput::BackspacesFor(text), TRunEnd::Send);
    return text;
}

void TPhraseInsertion::BeforePasteKeys()
{
    if (!fTypesOn)
        return;
    // The hook's grabs are off before the hold: lifting them under it would
    // wait for its end.
    const TOwnOutputScope lifted(true);
    HoldOtherInput(kHoldOthersWhileCounted);
    fTakenBeforePaste += TakeBackKeysOfOthers();
    HoldOtherInput(kHoldOthersUntilOutput);
}

void TPhraseInsertion::KeepTypedOn(const QString& typedOn, bool caretMoved)
{
    PAutoWordRec rec = fMirror.GetCurrentWordRec();
    if (!rec)
        return;
    if (caretMoved) {
        // Where the caret went is not known.
        TTypedTextMirror::ClearWordRec(rec);
        return;
    }
    rec->Pos = qBound(0, rec->Pos, int(rec->Text.size()));
    rec->Text.insert(rec->Pos, typedOn);
    rec->Pos += int(typedOn.size());
    rec->SelStart = rec->SelCount = 0;
}

void TPhraseInsertion::MatchTypedOn()
{
    const QString typedOn = std::exchange(fTypedOnToMatch, {});
    if (typedOn.isEmpty())
        return;
    try {
        // The matcher counts them for its undo check as it takes them.
        if (!fMirror.TypedOnAgain(typedOn))
            KeepTypedOn(typedOn, false);
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Error occured while matching the keys typed on: "), e, 30);
    }
}

void TPhraseInsertion::ReplayKey(quint8 vk, bool extended)
{
    fHook.ReplayKey(vk, extended);
}

void TPhraseInsertion::PlayEventSound(int index)
{
    fHost.PlayEventSound(index);
}

void TPhraseInsertion::ShowBalloon(const QString& text, int kind, int ms)
{
    fHost.ShowBalloon(text, kind, ms);
}

void TPhraseInsertion::WMExecPhrase(TVdkData* item, bool timing)
{
    log(QStringLiteral("WM_EXECPHRASE"));
    if (!item)
        return;
    bool execute = true;
    if (timing && item->TimingEnabled()) {
        execute = item->TimingType() == 0;
        const int count = fMirror.fUserActionsCount;
        fTimedItem = item;
        QElapsedTimer timer;
        timer.start();
        QPointer<TPhraseInsertion> self(this);
        while (timer.elapsed() < item->TimingInterval()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!self)
                return;
            if (fMirror.fUserActionsCount != count) {
                execute = item->TimingType() != 0;
                break;
            }
            QThread::msleep(1);
        }
        if (fTimedItem != item)
            return; // freed during the wait
        fTimedItem = nullptr;
    }
    if (execute)
        ExecPhraseInsert(item, false);
}

bool TPhraseInsertion::SkipPhrase(TVdkData* item)
{
    const auto dropLast = [this] {
        if (fState->LastExpandedPhrase)
            fState->LastExpandedPhrase->SetSkipAutotext(false);
        fState->LastExpandedPhrase = nullptr;
    };
    if (fState->LastText.isEmpty() || !item) {
        dropLast();
        return false;
    }
    const bool skip = fState->PopupMode == 0 && item->SkipAutotext() && !item->SkipAutotextText().isEmpty()
        && fState->LastText.endsWith(item->SkipAutotextText(), Qt::CaseSensitive);
    if (!skip) {
        if (TVdkData* last = fState->LastExpandedPhrase) {
            last->SetSkipAutotext(false);
            last->SetImune(false);
        }
        fState->LastExpandedPhrase = item;
        item->SetImune(false);
        return false;
    }
    dropLast();
    item->SetSkipAutotext(false);
    // The word record has the key already.
    GiveBackDelimiter(WithheldDelimiter(item), QString());
    fHost.EmptyAutoLearnSentence();
    fState->LastInsertedPhrase = item;
    ShowBalloon(vdklang::Text(2224).replace(QStringLiteral("%s"), item->Description()), 3, 2000);
    log(QStringLiteral("Phrase skipped"));
    PlayEventSound(3);
    return true;
}

void TPhraseInsertion::ExecPhraseInsert(TCustomVdkData* Data, bool AtMousePos)
{
    log(QStringLiteral("ExecPhraseInsert"));
    if (!Data)
        return;
    fHost.ShowBalloon(QString(), 0, 0);
    log(QStringLiteral("Checking phrases to paste"));
    QElapsedTimer timer;
    timer.start();
    auto* item = dynamic_cast<TVdkData*>(Data);
    if (SkipPhrase(item))
        return;
    log(QStringLiteral("Processing before paste: %1").arg(timer.elapsed()));
    fState->LastAutotext.clear();
    if (auto* phrase = dynamic_cast<TCustomVdkPhrase*>(Data))
        PhraseSteps(phrase);
    else if (item && item->IsFolder())
        FolderSteps(item, AtMousePos);
    fState->PasteWithoutFormatting = false;
}

bool TPhraseInsertion::ConvertDocumentFirst(TCustomVdkPhrase* Phrase)
{
    auto* phrase = dynamic_cast<TVdkPhrase*>(Phrase);
    if (!phrase || fState->PasteWithoutFormatting || !(phrase->IsRichPhrase() || phrase->Metafile())
        || phrase->ViewMode() != 4 || !phrase->HasOLE())
        return false;
    const QByteArray document = phrase->OLEStream();
    if (!fPreparedDocument.isNull() && fPreparedDocument == document)
        return false;
    const QString ext = vdk::DocumentExtension(vdk::SniffDocument(document));
    // What cannot be converted is told about on the way out, as before.
    if (ext.isEmpty() || !vdk::DocumentConverter())
        return false;
    const QString target = QStringLiteral("html:HTML (StarWriter)");
    vdk::TConversion kept;
    if (vdk::DocumentWork().Kept(document, ext, target, kept)) {
        fPreparedDocument = document;
        fPreparedConversion = kept;
        return false;
    }
    // The word processor may take seconds, or hang until its time-out: the
    // keyboard stays the user's meanwhile, and other phrases go on expanding.
    auto pending = std::make_unique<TPendingDocument>();
    pending->Serial = ++fDocumentSerial;
    pending->Phrase = Phrase;
    pending->Saved = *fState;
    pending->Outputs = fOutputs;
    pending->CaretMoves = fMirror.fCaretMoves;
    pending->Rec = fMirror.GetCurrentWordRec();
    if (pending->Rec) {
        pending->RecText = pending->Rec->Text;
        pending->RecPos = pending->Rec->Pos;
    }
    // A held-back Enter or Tab goes to the target now: the user types on meanwhile.
    const QString withheld = WithheldDelimiter(Phrase);
    if (!withheld.isEmpty()) {
        GiveBackDelimiter(withheld, QString());
        pending->Saved.EnterReachedTarget = true;
    }
    const quint64 serial = pending->Serial;
    fPendingDocument = std::move(pending);
    // The matcher starts afresh for what is typed meanwhile.
    fState->LastText.clear();
    fState->TypedChars.clear();
    fState->PastePrefix.clear();
    fState->PopupFolder = nullptr;
    fState->PopupMode = 0;
    fState->PopupCandidates.clear();
    fHost.ClosePopup();
    log(QStringLiteral("Document phrase: converting before the insertion"));
    ShowBalloon(vdklang::Text(5700).replace(QLatin1String("%s"), Phrase->Description()), 0,
                vdk::TDocumentWork::kTimeoutMs);
    vdk::DocumentWork().Convert(document, ext, target, true, this,
                                [this, serial](const vdk::TConversion& result) { DocumentConverted(serial, result); });
    return true;
}

void TPhraseInsertion::DocumentConverted(quint64 serial, const vdk::TConversion& result)
{
    if (!fPendingDocument || fPendingDocument->Serial != serial)
        return; // a later document phrase took its place
    // Typing pumps the queue: an insertion running now, or one posted from
    // typing, goes first.
    if (fInserting > 0 || fExecPosts > 0) {
        QTimer::singleShot(10, this, [this, serial, result] { DocumentConverted(serial, result); });
        return;
    }
    const std::unique_ptr<TPendingDocument> pending = std::move(fPendingDocument);
    fHost.ShowBalloon(QString(), 0, 0);
    auto* phrase = dynamic_cast<TVdkPhrase*>(pending->Phrase);
    if (!phrase)
        return; // deleted meanwhile
    if (!result.Ok()) {
        DebugLog().Add(QStringLiteral("A document phrase was not inserted: ") + result.Detail, false, 5);
        fHost.ShowBalloon(vdklang::Text(5419).replace(QLatin1String("%s"), vdk::ConversionMessage(result)), 3, 8000);
        return;
    }
    // Keys typed on at the caret go out with the abbreviation and come back
    // after the phrase, as during any insertion. Where the user went elsewhere,
    // taking back the abbreviation now would delete other text: the phrase
    // waits for the next time, converted, and the user is told why.
    QString typedOn;
    if (const int reason = TypedOnDuringConversion(*pending, typedOn)) {
        log(QStringLiteral("Document phrase: the text changed during the conversion, not inserted"));
        QString text = vdklang::Text(5701);
        const qsizetype name = text.indexOf(QLatin1String("%s"));
        const qsizetype why = text.indexOf(QLatin1String("%s"), name + 2);
        if (why > name && name >= 0) {
            text.replace(why, 2, vdklang::Text(reason));
            text.replace(name, 2, phrase->Description());
        }
        if (!pending->Saved.LastText.isEmpty())
            text += QLatin1Char(' ') + vdklang::Text(5707);
        fHost.ShowBalloon(text, 3, 10000);
        return;
    }
    // Typed on behind an abbreviation: it goes with it. Without one (a hotkey,
    // a popup) the phrase goes in at the caret, after what was typed.
    const bool withTypedOn = !typedOn.isEmpty() && !pending->Saved.LastText.isEmpty();
    if (withTypedOn && pending->Rec) {
        // The record goes back to the abbreviation's end; the insertion puts
        // the typed-on text after the phrase.
        pending->Rec->Text = pending->RecText;
        pending->Rec->Pos = pending->RecPos;
        pending->Rec->SelStart = pending->Rec->SelCount = 0;
    }
    State& state = *fState;
    state.LastText = pending->Saved.LastText;
    state.TypedChars = pending->Saved.TypedChars;
    state.PastePrefix = pending->Saved.PastePrefix;
    state.LastAutotext = pending->Saved.LastAutotext;
    state.PopupMode = pending->Saved.PopupMode;
    state.PopupCandidates = pending->Saved.PopupCandidates;
    state.PopupFolder = pending->Saved.PopupFolder;
    state.HotkeyPopup = pending->Saved.HotkeyPopup;
    state.PasteWithoutFormatting = pending->Saved.PasteWithoutFormatting;
    state.EnterReachedTarget = pending->Saved.EnterReachedTarget;
    if (withTypedOn) {
        state.TypingOn = true;
        state.TypedOn = typedOn;
        state.TypedOnCaretMoved = false;
    }
    fPreparedDocument = phrase->OLEStream();
    fPreparedConversion = result;
    PhraseSteps(phrase);
    // An insertion that ended before it took the typed-on text leaves it where it is.
    EndTypingOn();
    fState->PasteWithoutFormatting = false;
}

int TPhraseInsertion::TypedOnDuringConversion(const TPendingDocument& pending, QString& typedOn)
{
    typedOn.clear();
    const PAutoWordRec rec = fMirror.GetCurrentWordRec();
    if (rec != pending.Rec)
        return 5702;
    if (fOutputs != pending.Outputs)
        return 5703;
    if (fMirror.fCaretMoves != pending.CaretMoves)
        return 5704;
    if (!rec)
        return 0;
    const QString& before = pending.RecText;
    const int at = qBound(0, pending.RecPos, int(before.size()));
    const int added = int(rec->Text.size()) - int(before.size());
    // The text before the abbreviation's end and after it are as they were,
    // and the caret is at the end of what came between.
    if (added < 0 || rec->Pos != at + added || !rec->Text.startsWith(QStringView(before).first(at))
        || !rec->Text.endsWith(QStringView(before).sliced(at)))
        return 5704;
    typedOn = rec->Text.mid(at, added);
    // Enter and Tab may have left the line or the field.
    for (const QChar c : std::as_const(typedOn))
        if (c.unicode() < 32 || c.unicode() == 127)
            return 5704;
    // An Enter or Tab of ours before what was typed on: the Backspaces would
    // not know which of them the target kept.
    if (!typedOn.isEmpty() && pending.Saved.EnterReachedTarget)
        return 5704;
    return 0;
}

void TPhraseInsertion::PhraseSteps(TCustomVdkPhrase* phrase)
{
    // A phrase kept in a database is read before anything holds the keyboard
    // or takes the abbreviation away; inside the insertion only what is read
    // now is used, so that no lookup waits on the server under the hold.
    if (!vdkdata::ContentReady(*phrase)) {
        LeaveUnreadPhrase(phrase);
        return;
    }
    // Macros from elsewhere that the user has not trusted: nothing happens,
    // and the host has told the user why, before anything holds the keyboard.
    if (!fHost.MayRunPhrase(phrase)) {
        log(QStringLiteral("The phrase's macros are not trusted: the abbreviation stays"), 0);
        LeaveAbbreviation(phrase);
        return;
    }
    const vdkdata::TRowReadsHeld rowReadsHeld;
    if (ConvertDocumentFirst(phrase))
        return;
    // The conversion is for this insertion only.
    const auto forget = qScopeGuard([this] {
        fPreparedDocument.clear();
        fPreparedConversion = vdk::TConversion();
        fPreparedRich = TRichForms();
    });
    if (auto* rich = dynamic_cast<TVdkPhrase*>(phrase);
        rich && !fState->PasteWithoutFormatting && rich->IsRichPhrase() && !(rich->ViewMode() == 4 && rich->HasOLE())) {
        try {
            fPreparedRich = RichForms(rich);
        } catch (const std::exception& e) {
            logFailure(QStringLiteral("Rich text: "), e, 10);
        }
    }
    PlayEventSound(0);
    QElapsedTimer timer;
    timer.start();
    try {
        AddToLastUsed(phrase);
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("AddToLastUsed: "), e, 10);
    }
    const bool fromTyping = !fState->LastText.isEmpty();
    // A held-back Enter or Tab that completed the abbreviation: whatever drops
    // the expansion gives it to the target.
    const QString withheld = WithheldDelimiter(phrase);
    const TInsertionScope scope(*this);
    TCustomVdkData* const outer = std::exchange(gStepsPhrase, phrase);
    ActivateTargetForInsertion(QStringLiteral("Error occured while pasting from popup: "));
    // Events ran while the target came back: the phrase may have gone with its
    // file, loaded again after another program changed it.
    const bool gone = gStepsPhrase != static_cast<TCustomVdkData*>(phrase);
    gStepsPhrase = outer;
    if (gone) {
        log(QStringLiteral("The phrase went away before it was inserted"), 0);
        const bool typedOnInPlace = fromTyping && fState->TypingOn && !fState->TypedOnCaretMoved;
        GiveBackDelimiter(withheld, typedOnInPlace ? fState->TypedOn : QString());
        return;
    }
    log(QStringLiteral("Pasting to window: %1").arg(fMirror.GetWndBeforePopup(), 8, 16, QLatin1Char('0')), 0);

    // The hook reported every key that reached the target before the keyboard
    // was held back: what the user typed on behind the abbreviation is complete.
    QString typedOn;
    if (fromTyping && fState->TypingOn) {
        typedOn = fState->TypedOn;
        const bool caretMoved = fState->TypedOnCaretMoved;
        fState->CloseTypingOn();
        if (caretMoved) {
            // The Backspaces would hit other text than the abbreviation.
            DropForMovedCaret(typedOn, withheld);
            return;
        }
    }

    // A phrase's form comes before the abbreviation goes, so that no key reaches the
    // target while the user fills it in; cancelled, it ends the phrase as a cancelled
    // input does. What the user types into the form is no text of the target,
    // though the target stays the insertion's window meanwhile.
    PAutoWordRec typedRec = fMirror.GetCurrentWordRec();
    const AutoWordRec typedBefore = typedRec ? *typedRec : AutoWordRec();
    AskFormAhead(phrase);
    if (typedRec && typedRec == fMirror.GetCurrentWordRec()) {
        typedRec->Text = typedBefore.Text;
        typedRec->Pos = typedBefore.Pos;
        typedRec->SelStart = typedBefore.SelStart;
        typedRec->SelCount = typedBefore.SelCount;
    }

    bool capitalFirst = false, allUpper = false;
    QString postfix, prefix;
    // From the Backspaces to the end of a typed phrase, and on through the
    // keys typed on behind the abbreviation, the server serves us alone: keys
    // another program synthesises for the user meanwhile come after them. A
    // paste lets them go before it touches the clipboard, and so does any
    // other output after a moment.
    std::unique_ptr<TOwnOutputScope> lifted;
    std::unique_ptr<TOtherInputHeldOn> heldOn;
    struct THeldOthers {
        ~THeldOthers() { HoldOtherInput(std::chrono::milliseconds(0)); }
    } heldOthers;
    // Held since a row was chosen in a popup: what was typed after the choice
    // belongs after the phrase as well.
    const bool chosen = !fromTyping && fHook.HeldSinceChoice();
    const auto forgetTitle = qScopeGuard([this] { fOutput.KeepTargetTitle(0, {}); });
    if (fromTyping || chosen) {
        if (const PAutoWordRec target = fMirror.GetCurrentWordRec()) {
            QString exe, title;
            fMirror.GetTargetAppInfo(exe, title);
            fOutput.KeepTargetTitle(target->MainWindow, title);
        }
        // Other programs' synthesised keys (a typing tool, an on-screen
        // keyboard) are not held back with the keyboards: those that reached
        // the target after the block's answer are typed on too, up to this
        // hold, which keeps the rest behind the Backspaces. The hook lifts its
        // grabs for the output first: its round trip for that under the hold
        // would wait for the hold's end, and so would its restoring them
        // between the phrase and the keys typed on.
        lifted = std::make_unique<TOwnOutputScope>(true);
        HoldOtherInput(kHoldOthersWhileCounted);
        if (!TypeOnKeysBeforeHold(typedOn)) {
            if (fromTyping) {
                DropForMovedCaret(typedOn, withheld);
                return;
            }
            // After a choice the phrase goes where the caret is now, behind
            // what moved it.
            typedOn.clear();
        }
        if (typedOn.isEmpty())
            lifted.reset();
        else
            heldOn = std::make_unique<TOtherInputHeldOn>(kHoldOthersUntilTypedOn);
    }
    // A paste lets other programs go: what they type meanwhile follows too.
    fTakenBeforePaste.clear();
    const bool outerTypesOn = std::exchange(fTypesOn, fromTyping || chosen);
    const auto typesOnEnd = qScopeGuard([this, outerTypesOn] { fTypesOn = outerTypesOn; });
    const quint64 pastedBefore = fOutput.PastedWrite();
    fRemovedText.clear();
    fRemovedFrom = nullptr;
    fTakenBack = false;
    fTargetGone = false;
    try {
        PAutoWordRec rec = fMirror.GetCurrentWordRec();
        int count = 0;
        if (!fState->LastText.isEmpty() && rec) {
            const QString typed = rec->Text.left(rec->Pos);
            count = AdaptAutotextCase(phrase, typed, capitalFirst, allUpper);
        } else {
            fState->PastePrefix.clear();
            fState->TypedChars.clear();
        }
        log(QStringLiteral("Autotext: %1, %2").arg(fState->LastAutotext.size()).arg(count), 3);
        // The phrase's output follows on the same connection, so the server keeps
        // the order; the clipboard is taken while it still works on the Backspaces.
        HoldOtherInput(kHoldOthersUntilOutput);
        // What was typed on goes with the abbreviation and comes back after the phrase.
        SendBackspaces(count + TPhraseOutput::BackspacesFor(typedOn), TRunEnd::Send);
        if (BlockEnterOn() && IsEnterOrTab(fState->TypedChars))
            ++count;
        // A withheld Enter or Tab comes back with the abbreviation.
        if (rec) {
            fRemovedText = rec->Text.left(rec->Pos).right(count);
            fRemovedFrom = rec;
            fRemovedFromBefore = *rec;
        }
        if (rec && !rec->Text.isEmpty()) {
            count = qMin(count, rec->Pos);
            rec->Text.remove(rec->Pos - count, count);
            rec->Pos = qMax(0, rec->Pos - count);
            rec->SelStart = rec->SelCount = 0;
        }
        fMirror.FinishSentence(rec);
        fHost.ResetCursorPopupInfo();
        postfix = fState->TypedChars;
        prefix = fState->PastePrefix;
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Error occured while preparing to paste: "), e, 9);
    }
    fState->LastText.clear();
    fState->PopupFolder = nullptr;
    fState->PopupMode = 0;
    fState->PopupCandidates.clear();

    vdkmacro::TMacroEngine& engine = vdkmacro::MacroEngine();
    try {
        log(QStringLiteral("Preparing to paste: %1").arg(timer.elapsed()));
        timer.restart();
        engine.ResetMacroState();
        struct TFinish {
            TPhraseInsertion* self;
            vdkmacro::TMacroEngine& engine;
            ~TFinish()
            {
                self->fCurrentOutputPhrase = nullptr;
                engine.FinishMacroExpansion();
                self->fState->TypedChars.clear();
                self->fState->PastePrefix.clear();
            }
        } finish{this, engine};
        fHook.SetPasteCanceled(false);
        fOutput.StartTrail();
        engine.State().KeyTypedCount = 0;
        fCurrentOutputPhrase = phrase;
        fMacros.ClearUserCancelled();
        OutputPhrase(phrase, capitalFirst, allUpper, postfix, prefix);
        fCurrentOutputPhrase = nullptr;
        fMacros.ForgetFormsAhead();
        if (engine.State().CursorCount >= 0 && !fHook.fPasteCanceled) {
            QString ignored;
            fMacros.ExpandMacros(0, QStringLiteral("{#LEFT -count %1}").arg(engine.State().CursorCount), omTyping,
                                 nullptr, QString(), false, false, QString(), QString(), false, ignored);
        }
        TOwnInput::Instance().SetOutputStoppable(false);
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Error occured while pasting a phrase: "), e, 10);
    }
    typedOn += std::exchange(fTakenBeforePaste, {});
    if (!typedOn.isEmpty() && !fTargetGone && fOutput.PastedWrite() != pastedBefore) {
        // Other programs' keys that reached the target while it fetched the
        // paste, and since, come after the paste; they follow what is typed
        // on here as well.
        WaitForPasteTaken();
        if (!lifted)
            lifted = std::make_unique<TOwnOutputScope>(true);
        try {
            HoldOtherInput(kHoldOthersWhileCounted);
            typedOn += TakeBackKeysOfOthers();
        } catch (const std::exception& e) {
            logFailure(QStringLiteral("Error occured while taking back keys typed on: "), e, 10);
        }
    }
    // A question cancelled ended the phrase; the delimiter that ended the
    // abbreviation is the user's key, and goes before the keys typed on.
    if (fMacros.UserCancelled() && !fTargetGone && !postfix.isEmpty()) {
        GiveBackPostfix(postfix);
        KeepTypedOn(postfix, false);
    }
    if (!typedOn.isEmpty() && !fTargetGone) {
        // The user's own keys, as they typed them: no case adaptation, no macros,
        // no abort. A typed phrase passed its hold on to them; after a paste,
        // which let the others go, they take one of their own, once the target
        // has the pasted text.
        WaitForPasteTaken();
        try {
            HoldOtherInput(kHoldOthersWhileCounted);
            SendUnicodeText(typedOn, SyntheticInputMarker);
        } catch (const std::exception& e) {
            logFailure(QStringLiteral("Error occured while typing the keys typed on: "), e, 10);
        }
        heldOn.reset();
        // Also where no hold was passed on: the rest of the insertion is
        // no output of ours.
        HoldOtherInput(std::chrono::milliseconds(0));
        lifted.reset();
        fTypedOnToMatch += typedOn;
    }
    // A phrase whose output was taken back left nothing to undo.
    if (fromTyping && !fTakenBack)
        fState->ExpansionWritten(phrase, engine.State().WrittenCharCount);
    try {
        fHost.LibraryChanged();
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Error occured while pasting a phrase: "), e, 10);
    }
    log(QStringLiteral("Paste finished in: %1").arg(timer.elapsed()));
    if (doRecurseAutotext)
        fHost.ExpandTypedAutotext();
    if (fDoStats)
        fHost.UpdateStats();
}

// The keyboard is given back and the macro dialogs wound up on every way out.
TPhraseInsertion::TInsertionScope::TInsertionScope(TPhraseInsertion& self) : fSelf(self)
{
    if (fSelf.fInserting++ == 0) {
        fSelf.fPasteWaited = fSelf.fOutput.PastedWrite();
        TOwnInput::Instance().SetOutputStoppable(true);
    }
    ++fSelf.fOutputs;
    fSelf.fHook.SetIsPasting(true);
}

TPhraseInsertion::TInsertionScope::~TInsertionScope()
{
    // The keys the block held go to the target only after what it pasted.
    if (fSelf.fInserting == 1)
        fSelf.WaitForPasteTaken();
    // Grabs the hook kept lifted for a run that never came are taken back now,
    // before the keyboard is the user's again.
    TOwnInput::Instance().FinishOutput();
    fSelf.fHook.SetIsPasting(false);
    fSelf.fHook.SetMacroDialogDepth(0);
    if (--fSelf.fInserting == 0) {
        TOwnInput::Instance().SetOutputStoppable(false);
        fSelf.MatchTypedOn();
    }
}

void TPhraseInsertion::LeaveUnreadPhrase(TCustomVdkPhrase* phrase)
{
    log(QStringLiteral("The phrase could not be read from its database: the abbreviation stays"), 0);
    const bool fromTyping = !fState->LastText.isEmpty();
    LeaveAbbreviation(phrase);
    QString text = vdklang::Text(6680).replace(QLatin1String("%s"), phrase->Description());
    if (fromTyping)
        text += QLatin1Char(' ') + vdklang::Text(5707);
    fHost.ShowBalloon(text, 3, 10000);
}

void TPhraseInsertion::LeaveAbbreviation(TCustomVdkPhrase* phrase)
{
    const bool fromTyping = !fState->LastText.isEmpty();
    const bool typedOnInPlace = fromTyping && fState->TypingOn && !fState->TypedOnCaretMoved;
    GiveBackDelimiter(WithheldDelimiter(dynamic_cast<TVdkData*>(phrase)), typedOnInPlace ? fState->TypedOn : QString());
    EndTypingOn();
    fState->LastText.clear();
    fState->TypedChars.clear();
    fState->PastePrefix.clear();
    fState->PopupMode = 0;
}

void TPhraseInsertion::WaitForPasteTaken()
{
    const quint64 pasted = fOutput.PastedWrite();
    TClipboardServices* clipboard = ClipboardServices();
    if (pasted == fPasteWaited || !clipboard || fHook.fPasteCanceled)
        return;
    fPasteWaited = pasted;
    // A target may read the clipboard in steps, serving other events between
    // them: a key it gets meanwhile would go in before the pasted text.
    if (clipboard->WaitPasteTaken(pasted, kPasteTakenLimitMs))
        return;
    log(QStringLiteral("The target did not take the paste in time"), 0);
    QTimer::singleShot(kPasteNeverTakenMs - kPasteTakenLimitMs, this, [this, pasted] {
        TClipboardServices* clipboard = ClipboardServices();
        // A later write or the user's content back means it was taken or superseded.
        if (!clipboard || !clipboard->Clipboard().Holds(pasted) || clipboard->Clipboard().Fetched(pasted))
            return;
        log(QStringLiteral("The target never took the paste"), 0);
        fHost.ShowBalloon(vdklang::Text(6900), 3, 8000);
    });
}

void TPhraseInsertion::ActivateTargetForInsertion(const QString& failureContext)
{
    // The hook floats the keyboards meanwhile (asked for as the insertion began):
    // only what goes out to the target has to wait for that.
    try {
        fHost.ClosePopup();
        const bool afterPopup = lastPopup != 0 || fState->PopupMode != 0;
        ActivateTargetWindow(fMirror.GetWndBeforePopup(), afterPopup ? PopupPasteDelay + 80 : PasteDelay, false,
                             fForceFocus, false);
    } catch (const std::exception& e) {
        logFailure(failureContext, e, 44);
    }
    fHook.WaitHookBlockState(true);
    try {
        ReleaseModifierKeys();
    } catch (const std::exception& e) {
        logFailure(failureContext, e, 44);
    }
}

bool TPhraseInsertion::TargetGone()
{
    if (fTargetGone)
        return true;
    const TWindowId target = fMirror.GetWndBeforePopup();
    TDesktopWindows* windows = DesktopWindows();
    if (!target || !windows || windows->IsWindow(target))
        return false;
    fTargetGone = true;
    log(QStringLiteral("The target window was closed during the insertion"), 0);
    fHost.ShowBalloon(vdklang::Text(6805), 3, 5000);
    return true;
}

void TPhraseInsertion::TakeBackOutput()
{
    // Keys for a window that is gone would reach another one.
    if (TargetGone())
        return;
    const int chars = fOutput.TrailChars();
    if (!fOutput.TrailSure()) {
        log(QStringLiteral("Cancelled insertion: the output so far cannot be taken back"), 0);
        return;
    }
    log(QStringLiteral("Cancelled insertion: %1 characters taken back").arg(chars), 0);
    if (chars > 0)
        SendBackspaces(chars, TRunEnd::Send);
    if (!fRemovedText.isEmpty())
        TypeTextUnicode(fRemovedText, 0, false, SyntheticInputMarker);
    // The target's text is as the user typed it again.
    if (fRemovedFrom && fRemovedFrom == fMirror.GetCurrentWordRec()) {
        fRemovedFrom->Text = fRemovedFromBefore.Text;
        fRemovedFrom->Pos = fRemovedFromBefore.Pos;
        fRemovedFrom->SelStart = fRemovedFromBefore.SelStart;
        fRemovedFrom->SelCount = fRemovedFromBefore.SelCount;
    }
    fRemovedText.clear();
    fRemovedFrom = nullptr;
    fTakenBack = true;
    fOutput.StartTrail();
}

void TPhraseInsertion::ExecuteText(const QString& Text)
{
    const TInsertionScope scope(*this);
    ActivateTargetForInsertion(QStringLiteral("ExecuteText: "));
    vdkmacro::TMacroEngine& engine = vdkmacro::MacroEngine();
    try {
        engine.ResetMacroState();
        struct TFinish {
            vdkmacro::TMacroEngine& engine;
            ~TFinish() { engine.FinishMacroExpansion(); }
        } finish{engine};
        fHook.SetPasteCanceled(false);
        fOutput.StartTrail();
        fRemovedText.clear();
        fRemovedFrom = nullptr;
        QString ignored;
        fMacros.ExpandMacros(0, Text, fOutput.CanTypeText(Text) ? omTyping : omClipboard, nullptr, QString(), false,
                             false, QString(), QString(), false, ignored);
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("ExecuteText: "), e, 10);
    }
}

void TPhraseInsertion::ForgetItem(TCustomVdkData* node)
{
    // Compared as nodes: the item may be half destroyed already.
    const auto is = [node](TVdkData* item) { return item && static_cast<TCustomVdkData*>(item) == node; };
    if (is(fState->LastExpandedPhrase))
        fState->LastExpandedPhrase = nullptr;
    if (is(fState->LastInsertedPhrase))
        fState->LastInsertedPhrase = nullptr;
    if (is(fState->PopupFolder))
        fState->PopupFolder = nullptr;
    if (is(fState->DelimiterHintPhrase))
        fState->DelimiterHintPhrase = nullptr;
    fState->PopupCandidates.removeIf(is);
    for (auto it = fQueued.begin(); it != fQueued.end();)
        it = is(it.key()) ? fQueued.erase(it) : std::next(it);
    if (is(fTimedItem))
        fTimedItem = nullptr;
    if (gStepsPhrase == node)
        gStepsPhrase = nullptr;
    if (fPendingDocument) {
        TPendingDocument& pending = *fPendingDocument;
        if (pending.Phrase && static_cast<TCustomVdkData*>(pending.Phrase) == node)
            pending.Phrase = nullptr;
        State& saved = pending.Saved;
        if (is(saved.PopupFolder))
            saved.PopupFolder = nullptr;
        saved.PopupCandidates.removeIf(is);
        if (is(saved.LastExpandedPhrase))
            saved.LastExpandedPhrase = nullptr;
        if (is(saved.LastInsertedPhrase))
            saved.LastInsertedPhrase = nullptr;
        if (is(saved.DelimiterHintPhrase))
            saved.DelimiterHintPhrase = nullptr;
    }
}

void TPhraseInsertion::AddToLastUsed(TCustomVdkPhrase* Phrase)
{
    fState->LastInsertedPhrase = Phrase;
    TCustomVdkFolder* folder = fHost.LastUsedFolder();
    if (!Phrase || !folder || fHost.Closing())
        return;
    auto* phrase = dynamic_cast<TVdkPhrase*>(Phrase);
    for (int i = 0; i < folder->Count(); ++i) {
        auto* child = dynamic_cast<TVdkPhrase*>(folder->Child(i));
        if (child && phrase && child->GetPlainText(false) == phrase->GetPlainText(false)
            && child->RichText() == phrase->RichText() && child->StoredHTMLText() == phrase->StoredHTMLText())
            return;
        auto* variable = dynamic_cast<TVdkVariable*>(folder->Child(i));
        if (variable && !phrase && folder->Child(i)->Description() == Phrase->Description())
            return;
    }
    auto* copy = dynamic_cast<TVdkData*>(folder->InsertNew(nullptr, Phrase->DataType(), Phrase->Description(),
                                                           fHost.UserName(), false));
    if (!copy)
        return;
    copy->Assign(Phrase);
    copy->SetAutotext(QString());
    copy->SetRegEx(QString());
    copy->SetHotkey(0);
}

void TPhraseInsertion::FolderSteps(TVdkData* folder, bool atMousePos)
{
    fState->PopupMode = 2;
    fState->PopupFolder = folder;
    if (!fMirror.GetCurrentWordRec())
        return;
    PlayEventSound(1);
    // A folder's hotkey opens its menu where the user types, as every popup
    // does; only a mouse-button hotkey points at the mouse.
    fHost.ShowFolderPopup(folder, atMousePos);
}

int TPhraseInsertion::AdaptAutotextCase(TVdkData* Data, const QString& TypedText, bool& CapitalFirst,
                                        bool& AllUpper)
{
    if (fState->LastText.isEmpty())
        return 0;
    CapitalFirst = AllUpper = false;
    if (!Data)
        return 0;
    TVdkData* subject = MatchSubject(Data);
    if (!subject)
        return 0;
    QString abbrev = subject->LastExecAutotext();
    fState->LastAutotext = abbrev;
    if (fState->PopupMode != 0)
        fState->TypedChars = subject->LastExecPostfix();
    else if (subject->LastExecPostfix() != kNul)
        fState->TypedChars = subject->LastExecPostfix() + fState->TypedChars;
    if (fState->TypedChars == kNul)
        fState->TypedChars.clear();
    if (fState->PastePrefix == kNul)
        fState->PastePrefix.clear();
    const bool blockEnter = BlockEnterOn();
    if (!subject->ReplaceAutotext()) {
        if (blockEnter && IsEnterOrTab(subject->LastExecPostfix()))
            fState->PastePrefix = subject->LastExecPostfix();
        fState->TypedChars.clear();
        return 0;
    }
    const bool enterTab = blockEnter && IsEnterOrTab(fState->TypedChars);
    const QString& last = fState->LastText;
    int count = glbAutotextPrefix.isEmpty() ? 0 : 1;
    int L = 0;
    if (subject->Refine()) {
        const QString& full = subject->LastExecAutotext();
        for (int i = int(last.size()); i >= MinRefineLength - 1 && i >= 0; --i) {
            if (i <= full.size() && QStringView(last).right(i).compare(QStringView(full).left(i), Qt::CaseInsensitive) == 0) {
                L = i;
                abbrev = full.left(i);
                break;
            }
        }
    } else {
        if (!enterTab && !fState->TypedChars.isEmpty() && fState->TypedChars != kNul)
            abbrev += fState->TypedChars;
        L = int(abbrev.size());
    }
    const QChar first = L >= 1 ? abbrev.at(0) : QChar(0);
    for (int p = int(TypedText.size()); p >= 1; --p) {
        if (p - L < 0)
            break;
        if (QStringView(TypedText).mid(p - L, L).compare(abbrev, Qt::CaseInsensitive) == 0) {
            count += int(TypedText.size()) - p + L;
            break;
        }
    }
    if (enterTab)
        --count;
    int start = int(last.size()) - L + 1 - (enterTab ? 1 : 0);
    if (start < 1 || start > last.size())
        return count;
    const QChar c = last.at(start - 1);
    CapitalFirst = !IsSpecialChar(c) && c.isUpper() && first.isLower();
    if (!Data->CaseSensitive() && last.size() >= start + autoCapsCount - 1 && autoCapsCount > 0) {
        AllUpper = true;
        for (int i = 0; i < autoCapsCount; ++i) {
            const QChar u = last.at(start - 1 + i);
            if (!u.isUpper() || IsSpecialChar(u)) {
                AllUpper = false;
                break;
            }
        }
    }
    subject->SetSkipAutotextText(last.mid(start - 1, L + 1));
    if (subject->RemoveExecChar())
        fState->TypedChars.clear();
    return count;
}

bool TPhraseInsertion::AskFormAhead(TCustomVdkPhrase* Phrase)
{
    auto* phrase = dynamic_cast<TVdkPhrase*>(Phrase);
    // Rich phrases go out in one piece, without form.
    if (!phrase || (!fState->PasteWithoutFormatting && (phrase->IsRichPhrase() || phrase->Metafile())))
        return true;
    try {
        return fMacros.AskFormsAhead(phrase->GetPlainText(true));
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("Form: "), e, 10);
        return false;
    }
}

void TPhraseInsertion::OutputPhrase(TCustomVdkPhrase* Phrase, bool CapitalFirst, bool AllUpper,
                                    const QString& Postfix, const QString& Prefix)
{
    if (!Phrase)
        return;
    const bool typing = fOutput.GetAppPasteMethod(Phrase);
    auto* phrase = dynamic_cast<TVdkPhrase*>(Phrase);
    const bool rich = !fState->PasteWithoutFormatting && phrase && (phrase->IsRichPhrase() || phrase->Metafile());
    ++execPhrasesCount;
    if (fDoStats) {
        ++todayPhrases;
        ++totalPhrases;
    }
    if (!rich) {
        QString text;
        auto* variable = dynamic_cast<TVdkVariable*>(Phrase);
        if (phrase)
            text = phrase->GetPlainText(true);
        else if (variable)
            text = CounterText(*variable);
        QString ignored;
        fMacros.ExpandMacros(0, text, typing ? omTyping : omClipboard, nullptr, QString(), CapitalFirst, AllUpper,
                             Postfix, Prefix, false, ignored);
        return;
    }
    if (phrase->ViewMode() == 4 && phrase->HasOLE()) {
        OutputDocument(phrase, Postfix, Prefix);
        return;
    }
    QImage picture;
    if (phrase->Metafile())
        phrase->GetGraphic(picture);
    // Made before the keyboard was held, unless this phrase came another way
    // (inserted by a macro of the one going out).
    const TRichForms forms = fPreparedRich.Phrase == phrase ? std::exchange(fPreparedRich, {}) : RichForms(phrase);
    fOutput.PasteViaClipboard(fValues.ExpandValueMacrosPlain(phrase->GetPlainText(true)), forms.Rtf, forms.Html,
                              picture, phrase->ViewMode(), Postfix, Prefix, false, false);
}

TPhraseInsertion::TRichForms TPhraseInsertion::RichForms(TVdkPhrase* phrase)
{
    TRichForms forms{phrase, fValues.ExpandValueMacrosRTF(phrase->RichText()),
                     fValues.ExpandValueMacrosHTML(phrase->HTMLText())};
    // Offer both rich forms: targets take whichever of them they read.
    const bool toHtml = forms.Html.isEmpty() && !forms.Rtf.isEmpty();
    const bool toRtf = forms.Rtf.isEmpty() && !forms.Html.isEmpty();
    if (!toHtml && !toRtf)
        return forms;
    // Counted before the work: a paragraph ends at each of these marks.
    const qsizetype paragraphs = toHtml ? forms.Rtf.count(QLatin1String("\\par"))
                                        : forms.Html.count(QLatin1String("<p"), Qt::CaseInsensitive)
                                              + forms.Html.count(QLatin1String("<br"), Qt::CaseInsensitive);
    if (paragraphs > kMaxConvertedParagraphs) {
        log(QStringLiteral("Rich phrase of %1 paragraphs: not converted").arg(paragraphs), 0);
        fHost.ShowBalloon(vdkctl::FormatText(vdklang::Text(7305),
                                             {phrase->Description(), QString::number(kMaxConvertedParagraphs)}),
                          0, 10000);
        return forms;
    }
    if (toHtml)
        forms.Html = vdk::rtf::RtfToHtml(forms.Rtf);
    else
        forms.Rtf = vdk::rtf::HtmlToRtf(forms.Html);
    return forms;
}

// A document goes out as the HTML and RTF the word processor makes of it, so
// that a paste keeps its formatting, and as the file itself for programs that
// take files. Without a word processor nothing is pasted and the user is told.
namespace {

// A document's text, RTF and HTML (stored form) from the word processor's HTML of it.
void documentTexts(const vdk::TConversion& converted, QString& plain, QString& rtf, QString& html)
{
    const QString source = QString::fromUtf8(converted.Data);
    QTextDocument doc;
    doc.setHtml(source);
    html = vdk::UTF8BytesStr(source);
    plain = vdk::rtf::RichViewToText(doc);
    rtf = vdk::RemoveRTFLastPar(vdk::rtf::HtmlToRtf(html));
}

} // namespace

void TPhraseInsertion::OutputDocument(TVdkPhrase* phrase, const QString& Postfix, const QString& Prefix)
{
    const QByteArray document = phrase->OLEStream();
    const QString documentExt = vdk::DocumentExtension(vdk::SniffDocument(document));
    const QString target = QStringLiteral("html:HTML (StarWriter)");
    vdk::TConversion converted;
    if (documentExt.isEmpty()) {
        converted.Error = vdk::ceFailed;
        converted.Detail = vdklang::Text(5414);
    } else if (!fPreparedDocument.isNull() && fPreparedDocument == document) {
        converted = fPreparedConversion;
    } else if (!vdk::DocumentConverter()) {
        converted.Error = vdk::ceNoConverter;
    } else if (!vdk::DocumentWork().Kept(document, documentExt, target, converted)) {
        // A document a macro inserts in the middle of its output: the keyboard
        // goes back to the user while the word processor works.
        const bool blocked = fHook.fisPasting;
        if (blocked)
            fHook.PostToHook(WM_BLOCKKEYBORD, 0);
        ShowBalloon(vdklang::Text(5700).replace(QLatin1String("%s"), phrase->Description()), 0,
                    vdk::TDocumentWork::kTimeoutMs);
        converted = vdk::DocumentWork().ConvertWaiting(document, documentExt, target, true);
        fHost.ShowBalloon(QString(), 0, 0);
        if (blocked) {
            fHook.PostToHook(WM_BLOCKKEYBORD, 1);
            fHook.WaitHookBlockState(true);
        }
    }
    QString plain, rtf, html;
    if (converted.Ok())
        documentTexts(converted, plain, rtf, html);
    if (!converted.Ok()) {
        DebugLog().Add(QStringLiteral("A document phrase was not inserted: ") + converted.Detail, false, 5);
        fHost.ShowBalloon(vdklang::Text(5419).replace(QLatin1String("%s"), vdk::ConversionMessage(converted)), 3, 8000);
        return;
    }
    const QString& ext = documentExt;
    vdk::TClipboardContent files;
    fDocumentFiles = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vdk-paste-XXXXXX"));
    if (fDocumentFiles->isValid()) {
        QFile file(fDocumentFiles->filePath(QStringLiteral("phrase.") + ext));
        if (file.open(QIODevice::WriteOnly)) {
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            if (file.write(document) == document.size() && file.flush())
                files.append({QStringLiteral("text/uri-list"),
                              QUrl::fromLocalFile(file.fileName()).toEncoded() + "\r\n"});
        }
    }
    fOutput.PasteViaClipboard(plain, rtf, html, QImage(), 4, Postfix, Prefix, false, false, files);
}

void TPhraseInsertion::CopyPhraseToClipboard(TVdkData* Item, bool WithFormat)
{
    TClipboardServices* clipboard = ClipboardServices();
    if (!Item || !clipboard)
        return;
    QString plain, rtf, html;
    QImage picture;
    bool formatted = false;
    if (auto* variable = dynamic_cast<TVdkVariable*>(Item)) {
        plain = QString::number(variable->Value());
        formatted = true;
    } else if (auto* phrase = dynamic_cast<TVdkPhrase*>(Item)) {
        plain = fValues.ExpandValueMacrosPlain(phrase->GetPlainText(true));
        if (WithFormat) {
            rtf = fValues.ExpandValueMacrosRTF(phrase->RichText());
            html = fValues.ExpandValueMacrosHTML(phrase->HTMLText());
            if (phrase->Metafile())
                phrase->GetGraphic(picture);
        }
        formatted = WithFormat;
    } else {
        return;
    }
    // Our own copy is no news for the clipboard cache.
    if (ClipboardViewer)
        ClipboardViewer->SkipNextChange();
    if (!clipboard->SetDataToClipboard(plain, rtf, html, picture)) {
        if (ClipboardViewer)
            ClipboardViewer->SkipNextChange(false);
        return;
    }
    QString text = Translator().TranslateStr(formatted ? 2856 : 2857);
    ShowBalloon(text.replace(QLatin1String("%s"), Item->Description()), 9, 2000);
    fState->LastInsertedPhrase = Item;
}

bool TPhraseInsertion::RenderDragText(TVdkData* Item, TClipboardContent& Content)
{
    Content.clear();
    if (auto* variable = dynamic_cast<TVdkVariable*>(Item)) {
        Content = TransferContent(CounterText(*variable), QString(), QString(), QImage());
        return true;
    }
    auto* phrase = dynamic_cast<TVdkPhrase*>(Item);
    if (!phrase)
        return false;
    if (phrase->ViewMode() == 4 && phrase->HasOLE()) {
        // A document goes as the word processor renders it; without one, as nothing.
        QString plain, rtf, html;
        const QByteArray document = phrase->OLEStream();
        const QString ext = vdk::DocumentExtension(vdk::SniffDocument(document));
        vdk::TConversion converted;
        converted.Error = vdk::ceFailed;
        if (!ext.isEmpty())
            converted = vdk::DocumentWork().ConvertWaiting(document, ext, QStringLiteral("html:HTML (StarWriter)"), true);
        if (converted.Ok())
            documentTexts(converted, plain, rtf, html);
        if (converted.Ok())
            Content = TransferContent(plain, rtf, html, QImage());
        else
            DebugLog().Add(QStringLiteral("A dragged document phrase gave nothing: ") + converted.Detail, false, 5);
        return true;
    }
    QImage picture;
    if (phrase->Metafile())
        phrase->GetGraphic(picture);
    // One expansion for the three texts, ended however it ends.
    vdkmacro::TMacroEngine& engine = vdkmacro::MacroEngine();
    engine.ResetMacroState();
    struct TFinish {
        vdkmacro::TMacroEngine& engine;
        ~TFinish() { engine.FinishMacroExpansion(); }
    } finish{engine};
    const QString plain = fValues.ExpandValueMacrosPlain(phrase->GetPlainText(true));
    QString rtf = fValues.ExpandValueMacrosRTF(phrase->RichText());
    QString html = fValues.ExpandValueMacrosHTML(phrase->HTMLText());
    // Both rich forms, as an insertion offers them: targets take whichever they read.
    if (html.isEmpty() && !rtf.isEmpty())
        html = vdk::rtf::RtfToHtml(rtf);
    else if (rtf.isEmpty() && !html.isEmpty())
        rtf = vdk::rtf::HtmlToRtf(html);
    Content = TransferContent(plain, rtf, html, picture);
    return true;
}

void TPhraseInsertion::PrepareHotkeyInsertion()
{
    fHost.ResetCursorPopupInfo();
    fState->LastText.clear();
    fState->TypedChars.clear();
    fState->PopupMode = 0;
    fState->PopupCandidates.clear();
    fState->PopupFolder = nullptr;
    fState->HotkeyPopup = true;
}

bool TPhraseInsertion::CurrentTarget(QString& appExe, QString& caption)
{
    if (!fMirror.GetCurrentWordRec())
        return false;
    fMirror.GetTargetAppInfo(appExe, caption);
    return true;
}

bool TPhraseInsertion::CanPasteToApp(TVdkData* phrase, const QString& appExe, const QString& caption)
{
    return phrase && phrase->CanPasteToApp(appExe, caption);
}

bool TPhraseInsertion::OpensMenu(TVdkData* item)
{
    return item && static_cast<TCustomVdkData*>(item)->IsFolder();
}

void TPhraseInsertion::SetLastInsertedPhrase(TVdkData* phrase)
{
    fState->LastInsertedPhrase = phrase;
}

void TPhraseInsertion::ExecPhraseInsert(TVdkData* phrase, bool atMousePos)
{
    ExecPhraseInsert(static_cast<TCustomVdkData*>(phrase), atMousePos);
}

void TPhraseInsertion::ExecPhraseInsert(TVdkData* item)
{
    ExecPhraseInsert(static_cast<TCustomVdkData*>(item), false);
}

void TPhraseInsertion::ShowHotkeyPopup(const QList<TVdkData*>& phrases, bool atMousePos, const QString&,
                                       const QString&)
{
    fHost.ShowHotkeyPopup(phrases, atMousePos);
}

void TPhraseInsertion::ShowCandidates(const QList<TVdkData*>& items, const QString& caption, const QString& app)
{
    TCursorPopup* popup = fHost.CursorPopup();
    if (!popup)
        return;
    fState->PopupCandidates = items;
    if (fState->PopupMode != 2)
        fState->PopupMode = 1;
    if (!popup->ShowAtCaret(fState->HotkeyPopup ? 2 : 1, caption, app, items))
        fState->PopupMode = 0;
}

void TPhraseInsertion::ShowSuggestions(const QStringList& list)
{
    TCursorPopup* popup = fHost.CursorPopup();
    if (!popup)
        return;
    popup->SetSuggestionRows(list, fState->PopupCandidates.isEmpty(), [this](const QString& text) {
        if (OnSuggestionChosen)
            OnSuggestionChosen(text);
    });
    popup->OnSuggestionPart = [this](const QString& text, const QStringList& following, bool bigPart) {
        if (OnSuggestionPartChosen)
            OnSuggestionPartChosen(text, following, bigPart);
    };
}

void TPhraseInsertion::InsertSuggestion(const QString& Text, int RemoveCount)
{
    const TInsertionScope scope(*this);
    ActivateTargetForInsertion(QStringLiteral("AcceptSuggestion: "));
    try {
        fOutput.StartTrail();
        if (RemoveCount > 0)
            SendBackspaces(RemoveCount, TRunEnd::Send);
        fOutput.OutputText(Text, true);
    } catch (const std::exception& e) {
        logFailure(QStringLiteral("AcceptSuggestion: "), e, 10);
    }
    fHost.ResetCursorPopupInfo();
    if (fDoStats)
        fHost.UpdateStats();
}

void TPhraseInsertion::PopupAtCaret()
{
    if (TCursorPopup* popup = fHost.CursorPopup())
        popup->ShowAtCaret(fState->HotkeyPopup ? 2 : 1, QString(), QString(), {});
}

bool TPhraseInsertion::PopupVisible() const
{
    TCursorPopup* popup = fHost.CursorPopup();
    return popup && popup->Visible();
}

bool TPhraseInsertion::PopupHasItems() const
{
    TCursorPopup* popup = fHost.CursorPopup();
    return popup && popup->HasRows();
}

void TPhraseInsertion::HideCursorPopup()
{
    if (TCursorPopup* popup = fHost.CursorPopup())
        popup->HideCursorPopup();
}

void TPhraseInsertion::ClearPopupPhraseItems()
{
    TCursorPopup* popup = fHost.CursorPopup();
    if (popup && !popup->Visible())
        popup->ClearRows();
}

void TPhraseInsertion::ResetPopupFilters()
{
    if (TCursorPopup* popup = fHost.CursorPopup())
        popup->Menu().ResetAllFilters();
}

bool TPhraseInsertion::PopupQuickSearchOn() const
{
    TCursorPopup* popup = fHost.CursorPopup();
    return popup && popup->Visible() && popup->Menu().QuickSearchActive();
}

bool TPhraseInsertion::PopupQuickSearch(QChar ch)
{
    TCursorPopup* popup = fHost.CursorPopup();
    return popup && popup->Menu().DoChar(ch);
}

void TPhraseInsertion::ShowHotkeyPopup(const QList<TVdkData*>& items)
{
    fHost.ShowHotkeyPopup(items, false);
}

} // namespace vdk
