/*
 * Puts text into the target window in one of two ways: through the clipboard with a paste chord,
 * or as synthetic typing in one of three key modes. GetAppPasteMethod picks the way and the mode
 * from the phrase, the settings and the target program. PasteKeyByKey relies on KeyMode being set
 * beforehand, as OutputText does. Both ways add to the macro engine's counters and to fTrailChars,
 * the number of Backspaces that would remove the output. Both finish in UpdateMirror, which
 * repeats the output in the typed-text record and offers it for learning.
 */
#include "expansion/PhraseOutput.h"

#include "core/Logger.h"
#include "data/VdkPhrase.h"
#include "expansion/ClipboardUtils.h"
#include "expansion/TypedTextMirror.h"
#include "macros/MacroEngine.h"
#include "macros/MacroFunctions.h"
#include "platform/OwnInput.h"
#include "platform/SyntheticInput.h"

#include <QElapsedTimer>

namespace vdk {

namespace {
// How long the key grabs may stay off for a paste target that never fetches the paste.
constexpr auto kFetchHold = std::chrono::milliseconds(100);

void log(const QString& text, int category)
{
    DebugLog().Add(text, false, category);
}
} // namespace

TPhraseOutput::TPhraseOutput(TTypedTextMirror& mirror, IOutputHost& host) : fMirror(mirror), fHost(host) {}

// Three backslashes before a closing brace, or before an opening brace followed by #, are dropped
// and the brace stays: a\\\}b becomes a}b. The macro engine's own restoring runs last, on the
// result.
QString TPhraseOutput::Unescape(QString text)
{
    text.replace(QStringLiteral("\\\\\\}"), QStringLiteral("}"));
    text.replace(QStringLiteral("\\\\\\{#"), QStringLiteral("{#"));
    return vdkmacro::RestoreOutsideText(text);
}

// Only typed output can go unmarked; the clipboard way passes SyntheticInputMarker whatever
// doKeyExtraInfo says.
quint32 TPhraseOutput::Marker() const
{
    return doKeyExtraInfo ? SyntheticInputMarker : 0;
}

void TPhraseOutput::Wait(int ms)
{
    if (ms <= 0)
        return;
    fHost.Sleep(ms);
}

// TakeClbFrom is the longest text still typed: at 200, 200 characters are typed and 201 are not.
// The value 1 is special and rules out typing even a single character.
bool TPhraseOutput::CanTypeText(const QString& Text) const
{
    return Text.size() <= TakeClbFrom && TakeClbFrom != 1;
}

// True means type, false means paste through the clipboard. An entry for the target program
// overrides both the phrase's own paste type and the general setting.
bool TPhraseOutput::GetAppPasteMethod(TCustomVdkPhrase* phrase, int& keyMode)
{
    bool result = phrase ? phrase->PasteType() == 1 : TakeClbFrom != 1;
    keyMode = KeyOutputMode;
    if (AppMethodList.isEmpty())
        return result;
    QString exe = fHost.TargetProgram(fHost.WndBeforePopup()).toLower();
    if (exe.endsWith(QLatin1String(".exe")))
        exe.chop(4);
    // Entries are compared as they stand with the lower-cased program name, so they must be in
    // lower case to match. The first match decides.
    for (const auto& [name, method] : AppMethodList) {
        QString n = name;
        if (n.endsWith(QLatin1String(".exe")))
            n.chop(4);
        if (n.isEmpty() || n != exe)
            continue;
        // Methods 2, 3 and 4 select key modes 1, 0 and 2; method 3, for example, gives mode 0 and
        // returns true. A method of 1 or less returns false, so the clipboard is used.
        keyMode = method == 2 ? 1 : method == 3 ? 0 : method == 4 ? 2 : KeyOutputMode;
        return method > 1;
    }
    return result;
}

void TPhraseOutput::PasteViaClipboard(QString Plain, const QString& RTF, const QString& HTML, const QImage& Picture,
                                      int ContentKind, QString Postfix, QString Prefix, bool UpperCase, bool Learn,
                                      const TClipboardContent& Files)
{
    log(QStringLiteral("Pasting with Clipboard paste"), 5);
    // The paste target and the clipboard's owner must be served while we paste.
    HoldOtherInput(std::chrono::milliseconds(0));
    auto& state = vdkmacro::MacroEngine().State();
    TClipboardServices* clipboard = ClipboardServices();
    // The flag limits this to one backup: a later paste would otherwise save the phrase just
    // placed there over the user's own content.
    if (clipboard && !state.ClipboardSaved && clipboard->ClipboardBackup) {
        state.ClipboardSaved = true;
        clipboard->SaveClipboard(false);
    }
    if (!Prefix.isEmpty()) {
        SendUnicodeText(Prefix, SyntheticInputMarker);
        fTrailChars += BackspacesFor(Prefix);
        if (Prefix == QLatin1String("\r"))
            Prefix = QStringLiteral("\r\n");
    }
    if (!Plain.isEmpty() || !RTF.isEmpty() || !HTML.isEmpty() || !Picture.isNull()) {
        const int wait = ContentKind != 0 ? RichClbDelay : ClbDelay;
        if (UpperCase)
            Plain = Plain.toUpper();
        // Only plain content (kind 0) has its escaped braces resolved here.
        if (ContentKind == 0)
            Plain = Unescape(Plain);
        else
            Plain = vdkmacro::RestoreOutsideText(Plain);
        state.WrittenCharCount += int(Plain.size());
        // A negative CursorCount means no counting is going on. Line feeds are left out so that a
        // CR LF pair counts once: "a\r\nb" adds 3.
        if (state.CursorCount >= 0)
            state.CursorCount += int(Plain.size()) - int(Plain.count(QLatin1Char('\n')));
        bool ok = false;
        if (clipboard)
            ok = clipboard->SetDataToClipboard(Plain, RTF, HTML, Picture, Files);
        Wait(wait);
        // Plain text can be counted in Backspaces; how many a formatted paste needs is unknown, so
        // the trail is marked unsure.
        if (ok && ContentKind == 0)
            fTrailChars += BackspacesFor(Plain);
        else if (ok)
            fTrailSure = false;
        if (ok) {
            fHost.BeforePasteKeys();
            {
                // The inner block ends this run before other input is let go below.
                TOutputRun output;
                TOwnInput::Instance().HoldForFetch(kFetchHold);
                SendPasteChord(SyntheticInputMarker);
            }
            // Held for the keys: the target fetches the text now.
            HoldOtherInput(std::chrono::milliseconds(0));
            fPastedWrite = clipboard->LatestWrite();
        }
        if (doStats) {
            todayChars += Plain.size();
            totalChars += Plain.size();
        }
        // A timeout is only logged; the postfix and the mirror update still follow.
        if (clipboard && !clipboard->WaitForClipboard())
            log(QStringLiteral("CLIPBOARD WAIT TIMEOUT"), 5);
        fHost.ProcessMessages();
        Wait(wait);
    }
    if (!Postfix.isEmpty()) {
        SendUnicodeText(Postfix, SyntheticInputMarker);
        fTrailChars += BackspacesFor(Postfix);
        if (Postfix == QLatin1String("\r"))
            Postfix = QStringLiteral("\r\n");
    }
    UpdateMirror(Plain, Prefix, Postfix, Learn);
}

void TPhraseOutput::PasteKeyByKey(QString Text, const QString& Postfix, const QString& Prefix, bool UpperCase,
                                  bool Learn)
{
    if (Text.isEmpty() && Postfix.isEmpty() && Prefix.isEmpty())
        return;
    log(QStringLiteral("Pasting with Key By Key paste, mode %1").arg(KeyMode), 3);
    if (UpperCase)
        Text = Text.toUpper();
    // Prefix and postfix are joined on after upper-casing and unescaping, so they go out
    // unchanged. Removing line feeds then leaves one Return for each CR LF pair.
    Text = Unescape(Text);
    Text = Prefix + Text + (Postfix == QLatin1String("\r\n") ? QStringLiteral("\r") : Postfix);
    Text.remove(QLatin1Char('\n'));
    const quint32 marker = Marker();
    const TWindowId target = fHost.WndBeforePopup();
    switch (KeyMode) {
    case 1:
        TypeTextInLayout(Text, KeyDelay, marker, doRndDelay);
        break;
    case 2:
        // Characters go to the focus of the target itself, never to whichever window is on top.
        Wait(20);
        TypeTextByMessages(Text, GetFocusWindow(target), KeyDelay, doRndDelay);
        break;
    default:
        TypeTextUnicode(Text, KeyDelay, doRndDelay, marker);
        break;
    }
    if (doStats) {
        todayChars += Text.size();
        totalChars += Text.size();
    }
    auto& state = vdkmacro::MacroEngine().State();
    state.KeyTypedCount += int(Text.size());
    state.WrittenCharCount += int(Text.size());
    fTrailChars += BackspacesFor(Text);
    if (state.CursorCount >= 0)
        state.CursorCount += int(Text.size());
    // Text already contains prefix and postfix, so both are passed empty to keep them from
    // entering the record twice.
    UpdateMirror(Text, QString(), QString(), Learn);
}

// Counts what one Backspace each is expected to remove: "a\r\nb" gives 3, and a surrogate pair
// gives 1.
int TPhraseOutput::BackspacesFor(const QString& text)
{
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            continue; // the pair is one line break
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            continue; // counted with its low half
        ++count;
    }
    return count;
}

// With no phrase to ask, TakeClbFrom decides unless the target program has its own entry.
void TPhraseOutput::OutputText(const QString& Text, bool Learn)
{
    if (GetAppPasteMethod(nullptr, KeyMode))
        PasteKeyByKey(Text, QString(), QString(), false, Learn);
    else
        PasteViaClipboard(Text, QString(), QString(), QImage(), 0, QString(), QString(), false, Learn);
}

void TPhraseOutput::UpdateMirror(const QString& Plain, const QString& Prefix, const QString& Postfix, bool Learn)
{
    PAutoWordRec rec = fMirror.GetCurrentWordRec();
    if (!rec)
        return;
    QString lastWord;
    if (!Plain.isEmpty() || !Prefix.isEmpty()) {
        const QString& t = rec->Text;
        // Only an unfinished word before the caret is learned with the text:
        // a finished one is already in the sentence.
        if (!t.isEmpty() && rec->Pos > 0 && rec->Pos <= t.size()
            && !fMirror.IsWordSeparator(t.at(rec->Pos - 1))) {
            // The character at Pos - 1 is already known to belong to the word, so the search
            // starts one before it. For "say hel" with Pos 7 it stops at the space, index 3, and
            // lastWord becomes "hel". This must happen before the insertion below shifts Text and
            // Pos.
            int i = rec->Pos - 2;
            while (i >= 0 && !fMirror.IsWordSeparator(t.at(i)))
                --i;
            lastWord = t.mid(i + 1, rec->Pos - i - 1);
        }
        const QString inserted = Prefix + Plain + (Postfix == QLatin1String("\r\n") ? QStringLiteral("\r") : Postfix);
        // Clamped because Pos may lie outside the text; the insertion then goes to the nearest
        // end.
        const int at = qBound(0, rec->Pos, int(rec->Text.size()));
        rec->Text.insert(at, inserted);
        rec->Pos = at + int(inserted.size());
        rec->SelStart = rec->SelCount = 0;
    }
    if (!Learn)
        return;
    const QString title = fTitleOf != 0 && rec->MainWindow == fTitleOf ? fTitle : fHost.WindowCaption(rec->MainWindow);
    if (!fHost.AutoLearnActiveInApp(rec->AppExe, title))
        return;
    // From 1000 characters on, the text itself is not learned and the current sentence is finished
    // instead. Shorter text is joined to the word begun before it: "hel" and "lo" are learned as
    // "hello".
    if (Plain.size() >= 1000)
        fHost.FinishAutoLearnSentence(true);
    else
        fHost.LearnInsertedText(lastWord + Plain);
}

} // namespace vdk
