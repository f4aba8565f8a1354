/*
 * Expands the "{#...}" commands in a phrase's text and sends the result out by typing or by
 * clipboard, or collects it as a string. ExpandMacros is the centre: it takes the leftmost
 * command, expands its arguments by calling itself in collect mode, runs it by kind and goes on
 * with the rest of the text, putting results that may hold commands back in front of that rest.
 * Forms are answered before the loop starts. Cancelling is shared state kept in fInsertion, so
 * whoever calls something that can show a window or cancel checks Canceled() or the returned bool
 * before sending more.
 */
#include "expansion/MacroExpander.h"

#include "core/Logger.h"
#include "core/TextDelimiters.h"
#include "core/TextHelpers.h"
#include "lang/LangTexts.h"
#include "data/CustomVdkFolder.h"
#include "data/VdkPhrase.h"
#include "data/VdkVariable.h"
#include "expansion/ClipboardUtils.h"
#include "macros/MacroCommandTable.h"
#include "macros/MacroEngine.h"
#include "macros/FormDefinition.h"
#include "macros/MacroFunctions.h"
#include "macros/MacroWindows.h"
#include "macros/OptionScan.h"
#include "platform/InputSink.h"
#include "platform/OwnInput.h"
#include "platform/SyntheticInput.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QRandomGenerator>
#include <exception>
#include <utility>

namespace vdk {

using namespace vdkmacro;

namespace {

// Positions of this mark from PosTextRange and FindMatchingClose count from 1, with 0 for none,
// while QString calls count from 0; most slips here come from mixing the two.
const QString kOpen = QStringLiteral("{#");
const QString kClose = QStringLiteral("}");

// Turns the escaped forms, three backslashes before "}" or "{#", into the plain characters.
// ExpandMacros calls it after the nested commands have run, so an escaped brace reaches the
// command as text.
QString unescapeArgs(QString args)
{
    args.replace(QStringLiteral("\\\\\\}"), QStringLiteral("}"));
    args.replace(QStringLiteral("\\\\\\{#"), QStringLiteral("{#"));
    return args;
}

// Restores a value on every way out of an expansion level.
struct TIntRestore {
    // Held by reference, so the referred int must outlive this object.
    int& ref;
    int saved;
    explicit TIntRestore(int& r) : ref(r), saved(r) {}
    ~TIntRestore() { ref = saved; }
};

// Blocks the keyboard again when an action ends, however it ends.
template <typename TBlock>
struct TReblock {
    // Called with true from the destructor, so it must not throw and what it captures must still
    // be alive at the end of the scope.
    TBlock block;
    ~TReblock() { block(true); }
};
// Lets the braces in ExpandMacros deduce the lambda's type, which has no name to write out.
template <typename TBlock>
TReblock(TBlock) -> TReblock<TBlock>;

// The last position (0-based) where `keyword` starts outside nested "{#" ... "}" pairs; -1 for none.
qsizetype lastTopLevel(const QString& text, const QString& keyword)
{
    // depth[i] is the nesting before the character at i is read, so an opening "{" still counts as
    // outside while its "#" is inside. A stray "}" at depth 0 is ignored, and an unclosed "{#"
    // hides everything behind it.
    QList<int> depth(text.size() + 1, 0);
    int d = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        depth[i] = d;
        if (text.mid(i, 2) == kOpen)
            ++d;
        else if (text.at(i) == u'}' && d > 0)
            --d;
    }
    // A keyword longer than the text makes the start negative, so the loop does not run and the
    // answer is -1.
    for (qsizetype i = text.size() - keyword.size(); i >= 0; --i)
        if (depth[i] == 0 && QStringView(text).mid(i, keyword.size()).compare(keyword, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Options searched from the end of the argument text: each value runs to the end of what
// is left and is cut off; the rightmost occurrence of a keyword wins.
struct TOptions {
    // Both lists run parallel to the keywords; Found tells an option given with an empty value
    // from one not given.
    QStringList Values;
    QList<bool> Found;
};
// For "-text Hi -title T" the first pass finds -title, takes "T" and cuts the text to "-text Hi ";
// the second takes "Hi". Nesting is not looked at, so it suits arguments whose commands are
// already expanded.
TOptions scanOptions(QString text, const QStringList& keywords)
{
    TOptions r;
    r.Values.resize(keywords.size());
    r.Found.resize(keywords.size());
    for (;;) {
        qsizetype best = -1;
        qsizetype which = -1;
        for (qsizetype k = 0; k < keywords.size(); ++k) {
            const qsizetype at = text.lastIndexOf(keywords.at(k), -1, Qt::CaseInsensitive);
            if (at > best) {
                best = at;
                which = k;
            }
        }
        if (which < 0)
            return r;
        // A further occurrence to the left is cut off as well but not stored, so its value does
        // not leak into another option's.
        if (!r.Found[which]) {
            r.Found[which] = true;
            r.Values[which] = text.mid(best + keywords.at(which).size()).trimmed();
        }
        // Shortens the text on each pass, which is what ends the loop.
        text.truncate(best);
    }
}

void logLine(const QString& text, int category)
{
    DebugLog().Add(text, false, category);
}

} // namespace

TMacroExpander::TMacroExpander(TPhraseOutput& output, IMacroHost& host) : fOutput(output), fHost(host) {}

void TMacroExpander::BlockKeyboard(bool block)
{
    if (fInsertion)
        fInsertion->BlockKeyboard(block);
}

void TMacroExpander::PlayEventSound(int index)
{
    if (fInsertion)
        fInsertion->PlayEventSound(index);
}

// CR, LF and CRLF each become one break: CRLF for the clipboard, a lone CR for typing. "a\r\nb" is
// typed as "a\rb", so a pair does not press Enter twice. Collected text is returned unchanged.
QString TMacroExpander::NormalizeLineBreaks(const QString& text, quint8 method)
{
    if (method == omCollect)
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            const bool pair = i + 1 < text.size() && text.at(i + 1) == u'\n';
            out += method == omClipboard ? QStringLiteral("\r\n") : QStringLiteral("\r");
            if (pair)
                ++i;
        } else if (c == u'\n') {
            out += method == omClipboard ? QStringLiteral("\r\n") : QStringLiteral("\r");
        } else {
            out += c;
        }
    }
    return out;
}

// Comments do not nest: each ends at the first "*)" behind its "(*". One without an end stays in
// the text.
QString TMacroExpander::RemoveMacroComments(const QString& text)
{
    QString out = text;
    qsizetype from = 0;
    while (true) {
        const qsizetype start = out.indexOf(QStringLiteral("(*"), from);
        if (start < 0)
            break;
        // Searching from start + 2 keeps the star of "(*)" from serving as both the opening and
        // the closing one.
        const qsizetype end = out.indexOf(QStringLiteral("*)"), start + 2);
        if (end < 0)
            break;
        out.remove(start, end + 2 - start);
        // Going on from the cut, not from the beginning, means a "(" left in front of it cannot
        // join a "*" behind it into a new comment.
        from = start;
    }
    return out;
}

void TMacroExpander::Wait(int ms)
{
    if (ms <= 0)
        return;
    fHost.Sleep(ms);
}

// Ends the insertion after a failure and takes back what was already sent. CancelByUser below only
// stops it and leaves the output where it is.
void TMacroExpander::Cancel()
{
    if (!fInsertion)
        return;
    // Once only: a cancel seen again on the way out takes back nothing more.
    if (!fInsertion->PasteCanceled())
        fInsertion->TakeBackOutput();
    fInsertion->SetPasteCanceled(true);
}

// To be asked after anything that waited for the user. False means the insertion is already marked
// cancelled, without taking output back, so the caller just returns. Without an insertion there is
// no target to lose and the answer is true.
bool TMacroExpander::TargetStillThere()
{
    if (!fInsertion || !fInsertion->TargetGone())
        return true;
    fInsertion->SetPasteCanceled(true);
    return false;
}

// When the target is gone, TargetStillThere has set the cancel itself and fUserCancelled stays
// unset, so a lost window is not taken for the user's decision.
void TMacroExpander::CancelByUser()
{
    if (!fInsertion || !TargetStillThere())
        return;
    fUserCancelled = true;
    fInsertion->SetPasteCanceled(true);
}

// The reason is the detail if there is one, else the text of the error number, else the general
// failure text. Arguments beyond 60 characters are cut and end in an ellipsis.
QString TMacroExpander::MacroErrorText(const QString& name, const QString& args, int error, const QString& detail)
{
    constexpr int kShownArgs = 60;
    QString command = QStringLiteral("{#") + name;
    if (!args.isEmpty())
        command += QLatin1Char(' ') + (args.size() > kShownArgs ? args.left(kShownArgs) + QChar(0x2026) : args);
    command += QLatin1Char('}');
    QString reason = detail;
    if (reason.isEmpty())
        reason = vdklang::Text(error);
    if (reason.isEmpty())
        reason = vdklang::Text(meCommandFailed);
    return vdklang::Text(4000).replace(QStringLiteral("%s"), command) + QLatin1Char('\n') + reason;
}

// Must be asked before each result is put back in front of the rest, since a result that yields
// its own command again would otherwise keep the loop in ExpandMacros running for ever. On false
// the output is already taken back and the user told, so callers return at once.
bool TMacroExpander::NoteRescanOrCancel()
{
    if (MacroEngine().NoteRescan())
        return true;
    logLine(QStringLiteral("Macro expansion stopped: a result keeps producing commands"), 8);
    Cancel();
    fHost.ShowMacroErrorHint(vdklang::Text(4001));
    return false;
}

void TMacroExpander::Output(const QString& text, quint8 method, bool allUpper)
{
    if (text.isEmpty())
        return;
    if (method == omClipboard)
        fOutput.PasteViaClipboard(text, QString(), QString(), QImage(), 0, QString(), QString(), allUpper, true);
    else
        fOutput.PasteKeyByKey(text, QString(), QString(), allUpper, true);
}

// Expands to a string without sending the text itself. The caller passes its depth plus one, so
// that kMaxDepth also limits nesting through here.
QString TMacroExpander::Collect(const QString& text, int depth)
{
    QString result;
    ExpandMacros(depth, text, omCollect, nullptr, QString(), false, false, QString(), QString(), false, result);
    return result;
}

void TMacroExpander::ExpandMacros(int Depth, QString Text, quint8 Method, TSimRec* Chain, QString ParentName,
                                  bool CapitalFirst, bool AllUpper, QString Postfix, QString Prefix, bool IsHTML,
                                  QString& Result)
{
    Result.clear();
    // Too deep a nesting yields an empty result, with neither an error nor a cancel.
    if (Depth > kMaxDepth)
        return;
    // A -pastespeed directive changes KeyDelay only until this level returns, on whichever path.
    TIntRestore keyDelay(fOutput.KeyDelay);
    // Comes before Prefix and Postfix are joined on, so an empty text sends neither of them.
    if (Text.isEmpty())
        return;
    // The phrase the user asked for, not one an insert command outputs within it.
    const bool outer = Method != omCollect && fOutputLevels == 0;
    // The counter is a member because an insert command outputs its phrase through fInsertion,
    // where no argument could carry the nesting. The guard keeps its own copy of the condition, as
    // Method may change further down.
    const auto levels = qScopeGuard([this, counted = Method != omCollect] { fOutputLevels -= counted ? 1 : 0; });
    fOutputLevels += Method != omCollect ? 1 : 0;
    if (outer)
        fMistake.clear();
    TMacroEngine& engine = MacroEngine();
    if (Method != omCollect) {
        ParentName.clear();
        // The clipboard gets the Enter postfix as a full CRLF.
        Text += Method == omClipboard && Postfix == QLatin1String("\r") ? QStringLiteral("\r\n") : Postfix;
        // Done before Prefix is joined on, so the capital goes to the phrase: "dear" with the
        // prefix "(" becomes "(Dear". Where the text starts with a command, "{" has no upper case
        // and nothing changes.
        if (CapitalFirst && !Text.isEmpty())
            Text[0] = Text.at(0).toUpper();
        Text = Prefix + Text;
        Text = RemoveMacroComments(NormalizeLineBreaks(Text, Method));
        // Plain text goes out in one piece. Collected text skips this whole block, so it keeps its
        // comments and line breaks.
        if (PosTextRange(Text, kOpen, 1, int(Text.size())) == 0) {
            Output(Text, Method, AllUpper);
            return;
        }
    }
    // The form's fields must be replaced by their answers before the loop meets them. Both early
    // returns find the insertion already cancelled or cancel it here, with nothing of this text
    // sent yet.
    switch (PrepareFormMacros(Text, Method)) {
    case frCanceled: CancelByUser(); return;
    case frTargetGone: return;
    default: break;
    }
    QElapsedTimer timer;
    timer.start();
    int E = PosTextRange(Text, kOpen, 1, int(Text.size()));
    while (E > 0) {
        const int F = FindMatchingClose(Text, E, kOpen, kClose);
        // An unclosed "{#" ends the loop, and everything from there on is output as written.
        if (F == 0 && !Canceled())
            NoteMistake(Text, E - 1, kUnclosedMacroText);
        if (F == 0 || Canceled())
            break;
        // From here on positions count from 0. In "Hi {#abc x}!" E is 4 and F is 11, so e is 3, f
        // is 10 and inner is "abc x", which gives the name "abc", the arguments "x" and the rest
        // "!".
        const qsizetype e = E - 1, f = F - 1;
        const QString inner = Text.mid(e + 2, f - e - 2);
        const qsizetype blank = inner.indexOf(u' ');
        const QString rawName = blank < 0 ? inner : inner.left(blank);
        const QString name = rawName.toLower();
        QString args = blank < 0 ? QString() : inner.mid(blank + 1);
        // Kept for the error hint, which shows the command as the user wrote it and not with its
        // arguments expanded.
        const QString writtenArgs = args;
        const int kind = GetMacroKind(name);
        const QString before = Text.left(e);
        QString rest = Text.mid(f + 1);

        // Whatever sends something itself or waits for the user must find the text before it
        // already in the target, or the order would be wrong. Directives and values without a
        // window just add to Result, so text around them goes out in fewer pieces.
        if (Method != omCollect && kind != mtDirective && (kind != mtValue || IsInteractiveMacro(name))) {
            Output(Result + before, Method, AllUpper);
            Result.clear();
        } else {
            Result += before;
        }

        // The body is not expanded here: only the count is, and commands in what the engine
        // returns run when that is scanned again. "{#loop ab -count 3}" calls the engine with
        // "loop ab -count 3". If it fails, the value is empty and the command vanishes from the
        // text.
        if (kind == mtLoop) {
            QString body = args, countPart;
            const qsizetype at = args.lastIndexOf(QStringLiteral(" -count "), -1, Qt::CaseInsensitive);
            if (at >= 0) {
                body = args.left(at);
                countPart = Collect(args.mid(at + 1), Depth + 1);
            }
            QString value;
            if (engine.ExecuteMacroCommand(QStringLiteral("loop ") + body + QLatin1Char(' ') + countPart))
                value = engine.GetLastMacroResult();
            if (!NoteRescanOrCancel())
                return;
            Text = value + rest;
            E = PosTextRange(Text, kOpen, 1, int(Text.size()));
            continue;
        }
        std::unique_ptr<TSimRec> ownRec;
        // Arguments are expanded from the inside out. SimKey's stay as written because
        // SimulateKeys expands its characters anew for each press. The name goes along as the
        // parent, by which InsertCommand sees that it is inside a mail command.
        if (kind != mtSimKey) {
            QString expanded;
            ExpandMacros(Depth + 1, args, omCollect, Chain, name, false, AllUpper, QString(), QString(), IsHTML,
                         expanded);
            args = expanded;
        }
        args = unescapeArgs(args);
        // A nested command may have cancelled; its parent must not run with half an argument.
        if (Canceled())
            break;

        bool rescan = false;
        QString value;
        switch (kind) {
        case mtNone:
            NoteMistake(Text, e, kUnknownMacroText);
            // Goes to Result and not back into Text: scanned again, the unknown command would be
            // found for ever. It is copied from Text, so its nested commands also appear as
            // written.
            Result += Text.mid(e, f - e + 1);
            break;
        case mtValue: {
            if (IsInteractiveMacro(name))
                Wait(PopupPasteDelay + 80);
            if (IsHTML)
                args = args.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "), Qt::CaseInsensitive).trimmed();
            // A failure other than the user's cancel leaves value empty, and the command vanishes
            // without a hint.
            if (engine.ExecuteMacroCommand(name + QLatin1Char(' ') + args)) {
                value = engine.GetLastMacroResult();
                if (IsInteractiveMacro(name) && !TargetStillThere())
                    return;
            } else if (engine.GetLastMacroError() == meCancelled) {
                CancelByUser();
                return;
            }
            rescan = true;
            break;
        }
        case mtInsert:
            if (!InsertCommand(Depth, name, args, Method, Chain, ParentName, AllUpper, Text, Result))
                return;
            break;
        case mtAction: {
            // The action runs with the keyboard released; the guard below blocks it again on each
            // way out, including the error returns.
            BlockKeyboard(false);
            TReblock reblock{[this](bool block) { BlockKeyboard(block); }};
            const bool ok = engine.ExecuteMacroCommand(name + QLatin1Char(' ') + args);
            // With hints switched off a failed action counts as done and the text behind it still
            // goes out.
            if (ok || !fHost.MacroErrorHintOn()) {
                // A program started or a window brought forward: what was typed before may
                // no longer be where Backspaces would reach it.
                fOutput.MarkTrailUnsure();
                break;
            }
            // Read before anything else can run a command and overwrite the engine's last error.
            const int error = engine.GetLastMacroError();
            const QString detail = engine.GetLastMacroErrorDetail();
            logLine(QStringLiteral("Macro command %1 failed: %2").arg(name).arg(error), 8);
            if (error == meCancelled) {
                CancelByUser();
                return;
            }
            Cancel();
            fHost.ShowMacroErrorHint(MacroErrorText(rawName, writtenArgs, error, detail));
            return;
        }
        case mtSimKey: {
            fOutput.MarkTrailUnsure();
            auto rec = std::make_unique<TSimRec>();
            ParseSimKey(rawName + QLatin1Char(' ') + args, *rec);
            // Given a chain, the keys are not pressed now but hung under it, for SimulateKeys to
            // press while the parent is down.
            if (Chain) {
                Chain->Child = std::move(rec);
            } else {
                SimulateKeys(rec.get());
            }
            break;
        }
        case mtDirective:
            if (name == u"dictionary") {
                QString a = args;
                bool readOnly = false;
                const qsizetype ro = a.lastIndexOf(QStringLiteral("-readonly"), -1, Qt::CaseInsensitive);
                if (ro >= 0) {
                    // The extra character dropped is the blank before the option: in "en
                    // -readonly" it starts at 3 and left(2) gives "en". The lower bound covers an
                    // argument that begins with the option.
                    a = a.left(qMax<qsizetype>(0, ro - 1));
                    readOnly = true;
                }
                fHost.SwitchDictionary(a.trimmed(), readOnly);
            } else if (name == u"balloon") {
                const TOptions r = scanOptions(
                    args, {QStringLiteral("-text "), QStringLiteral("-title "), QStringLiteral("-onclick ")});
                // Without -text the whole argument is shown, and without -onclick a click gets the
                // same text.
                const QString text = r.Found[0] ? r.Values[0] : args.trimmed();
                const QString click = r.Found[2] ? r.Values[2] : text;
                fHost.ShowMacroBalloon(r.Values[1], text, click);
            } else if (name == u"pasteoptions") {
                const TOptions r = scanOptions(args, {QStringLiteral("-pastespeed"), QStringLiteral("-method")});
                int speed = 0;
                if (r.Found[0] && TextToInt(r.Values[0], speed))
                    fOutput.KeyDelay = speed;
                quint8 method = Method;
                // Collected text has no output method to change, so the option is ignored there.
                if (r.Found[1] && Method != omCollect) {
                    const QString m = r.Values[1].trimmed().toLower();
                    if (m == u"kbk")
                        method = omTyping;
                    else if (m == u"cb")
                        method = omClipboard;
                }
                if (method != Method) {
                    // The text in front of the directive still goes the old way.
                    Output(Result, Method, AllUpper);
                    Result.clear();
                    Method = method;
                    // The rest still has the line breaks of the old method, such as a lone CR
                    // where the clipboard needs CRLF.
                    rest = NormalizeLineBreaks(rest, Method);
                }
            } else if (name == u"autotext" || name == u"prefix" || name == u"postfix") {
                if (name == u"autotext") {
                    value = fInsertion ? fInsertion->LastAutotext() : QString();
                } else if (TVdkData* phrase = fInsertion ? fInsertion->CurrentOutputPhrase() : nullptr) {
                    value = name == u"prefix" ? phrase->LastExecPrefix() : phrase->LastExecPostfix();
                    // A lone null character is cleared like a missing value, so that it is not
                    // sent to the target.
                    if (value == QString(QChar(0)))
                        value.clear();
                }
                // Typed text: never read as macros.
                value = NeutraliseOutsideText(value);
                rescan = true;
            } else if (name == u"setvar") {
                ApplySetVar(args);
            } else if (name == u"setphrase") {
                ApplySetPhrase(args);
            } else if (name == u"explode") {
                ApplyExplode(args);
            } else if (name == u"parse") {
                QString text = args;
                if (text.startsWith(QLatin1String("-text "), Qt::CaseInsensitive))
                    text.remove(0, 6);
                // Scanned again below, so commands in the phrases found do run.
                value = ExpandParseDirective(text);
                rescan = true;
            } else {
                logLine(QStringLiteral("Macro directive %1 is not available").arg(name), 0);
            }
            break;
        default:
            break;
        }
        if (rescan) {
            if (!NoteRescanOrCancel())
                return;
            // Commands in the value run next, before the rest; what is finished stays in Result
            // and is not scanned again.
            Text = value + rest;
        } else {
            Text = rest;
        }
        E = PosTextRange(Text, kOpen, 1, int(Text.size()));
    }
    // The tail is dropped, so a cancelled collect returns only part of its text; callers check
    // Canceled() before using it.
    if (Canceled())
        return;
    if (Method == omCollect) {
        Result += Text;
    } else {
        // In output modes the caller gets an empty Result, as everything has been sent.
        Output(Result + Text, Method, AllUpper);
        Result.clear();
    }
    if (Depth == 0)
        logLine(QStringLiteral("Paste time2: %1").arg(timer.elapsed()), 7);
    // The hint waits until the whole phrase is out and shows one mistake at most. On a cancel it
    // is skipped, and the next outer call clears it.
    if (outer) {
        if (!fMistake.isEmpty() && fHost.MacroErrorHintOn())
            fHost.ShowMacroErrorHint(std::exchange(fMistake, QString()));
    }
}

// Only the first mistake of a phrase is kept. open is the position of "{", counted from 0. The
// macro is shown up to its first blank: "{#abc}" in full, "{#abc x}" as "{#abc" with an ellipsis.
void TMacroExpander::NoteMistake(const QString& text, qsizetype open, int reasonId)
{
    if (!fMistake.isEmpty())
        return;
    constexpr int kShown = 60;
    qsizetype end = open + 2;
    while (end < text.size() && end - open < kShown && !text.at(end).isSpace() && text.at(end) != u'}')
        ++end;
    const QString macro = text.mid(open, end - open) + (end < text.size() && text.at(end) == u'}' ? QStringLiteral("}") : QStringLiteral("\u2026"));
    logLine(QStringLiteral("Macro inserted as written: %1").arg(reasonId), 8);
    fMistake = vdklang::Text(6802).replace(QStringLiteral("%s"), macro) + QLatin1Char('\n') + vdklang::Text(reasonId);
}

namespace {

// The form command's control kind; false for commands that are no form element.
bool FormControlType(const QString& name, TControlType& type)
{
    static const QList<std::pair<QString, TControlType>> kinds = {
        {QStringLiteral("form"), ctForm},           {QStringLiteral("formtext"), ctLabel},
        {QStringLiteral("formseparator"), ctSeparator}, {QStringLiteral("formeditbox"), ctMemo},
        {QStringLiteral("formcheckbox"), ctCheckBox},   {QStringLiteral("formradiogroup"), ctRadioGroup},
        {QStringLiteral("formcombobox"), ctComboBox}};
    for (const auto& [n, t] : kinds)
        if (name == n) {
            type = t;
            return true;
        }
    return false;
}

QString FormPlaceholder(int index)
{
    return QStringLiteral("{#formvalue %1}").arg(index);
}

} // namespace

// Takes the form commands out of Text and returns them as a definition, leaving a numbered
// placeholder for each field; the form command itself leaves nothing. The number is the control
// count before the field is added, so it matches the field's index in the answers.
TFormDefinition TMacroExpander::CollectFormCommands(QString& Text, bool& anyCommand)
{
    TFormDefinition form;
    anyCommand = false;
    int E = PosTextRange(Text, kOpen, 1, int(Text.size()));
    while (E > 0) {
        const int F = FindMatchingClose(Text, E, kOpen, kClose);
        if (F == 0)
            break;
        const qsizetype e = E - 1, f = F - 1;
        const QString inner = Text.mid(e + 2, f - e - 2);
        const qsizetype blank = inner.indexOf(u' ');
        const QString name = (blank < 0 ? inner : inner.left(blank)).toLower();
        TControlType type = ctLabel;
        if (!FormControlType(name, type)) {
            // Going on behind the whole command passes over form commands nested in it; they are
            // handled when that command's arguments are expanded as a level of their own.
            E = PosTextRange(Text, kOpen, F + 1, int(Text.size()));
            continue;
        }
        anyCommand = true;
        QString args = unescapeArgs(blank < 0 ? QString() : inner.mid(blank + 1));
        args = fHost.ExpandValueText(args);
        QString replacement;
        if (type != ctForm)
            replacement = FormPlaceholder(form.ControlCount());
        form.AddControl(type, args);
        Text.replace(e, f - e + 1, replacement);
        // Skips the placeholder just written: at e = 3 with its 14 characters the search goes on
        // from position 18, counted from 1.
        E = PosTextRange(Text, kOpen, int(e + replacement.size()) + 1, int(Text.size()));
    }
    return form;
}

// Text is changed even when the form is cancelled, so the caller must not output it after
// frCanceled or frTargetGone.
int TMacroExpander::PrepareFormMacros(QString& Text, quint8 Method)
{
    bool anyCommand = false;
    const TFormDefinition form = CollectFormCommands(Text, anyCommand);
    if (form.ControlCount() == 0)
        return frNoForm;
    std::optional<QStringList> answers;
    // A cancel from AskFormsAhead counts once; the exchange clears it so the next phrase can ask
    // again.
    if (std::exchange(fAheadCancelled, false)) {
        logLine(QStringLiteral("Form: cancelled"), 0);
        return frCanceled;
    }
    // Answers given ahead fit only a form with the same number of controls; otherwise the user is
    // asked now. The swap empties fAheadAnswers, so they are used once. Without a window to ask
    // in, answers stays unset and counts as a cancel.
    if (fAheadAnswers && fAheadAnswers->size() == form.ControlCount()) {
        answers.swap(fAheadAnswers);
    } else if (IMacroWindows* windows = MacroEngine().System().Windows) {
        answers = windows->AskForm(form);
    }
    if (!answers) {
        logLine(QStringLiteral("Form: cancelled"), 0);
        return frCanceled;
    }
    if (!TargetStillThere())
        return frTargetGone;
    for (int i = 0; i < form.ControlCount(); ++i) {
        // A control without a placeholder in the text, or one whose placeholder is gone, takes no
        // answer.
        const QString placeholder = FormPlaceholder(i);
        const qsizetype at = Text.indexOf(placeholder);
        if (at < 0)
            continue;
        // Typed answers are text, never commands.
        const QString value = i < answers->size() ? NormalizeLineBreaks(answers->at(i), Method) : QString();
        // Neutralising also keeps a typed "{#formvalue 1}" from being taken for the next field's
        // placeholder.
        Text.replace(at, placeholder.size(), NeutraliseOutsideText(value));
    }
    return frAnswered;
}

// Asks before the expansion starts and stores the outcome for the next PrepareFormMacros that
// finds controls. It works on a copy, since the caller's text must keep its form commands for that
// second pass. True also when there is nothing to ask.
bool TMacroExpander::AskFormsAhead(const QString& text)
{
    fAheadAnswers.reset();
    QString copy = text;
    bool anyCommand = false;
    const TFormDefinition form = CollectFormCommands(copy, anyCommand);
    if (form.ControlCount() == 0)
        return true;
    IMacroWindows* windows = MacroEngine().System().Windows;
    fAheadAnswers = windows ? windows->AskForm(form) : std::nullopt;
    fAheadCancelled = !fAheadAnswers;
    return fAheadAnswers.has_value();
}

// Finds the phrase for an autotext, letting the user choose where several fit, and appends its
// text to result when collecting or has fInsertion output it. False means the insertion is
// cancelled and the caller must stop; a phrase not found returns true and inserts nothing.
bool TMacroExpander::InsertCommand(int depth, const QString& name, QString args, quint8 method, TSimRec* chain,
                                   const QString& parentName, bool allUpper, const QString& wholeText,
                                   QString& result)
{
    TMacroEngine& engine = MacroEngine();
    QElapsedTimer timer;
    timer.start();
    QString shown;
    engine.ShowMacroMsgBox(name, args, shown);
    if (engine.GetLastMacroError() == meCancelled) {
        CancelByUser();
        return false;
    }
    if (name == u"msgbox" && !TargetStillThere())
        return false;
    const TWordsAr words = ParseInsertOptions(shown);
    const QString autotext = words.value(0);
    // -1 lets the user choose, -2 picks at random, and 1 or more is the number of the pick.
    int choice = -1;
    if (words.value(1) == u"1") {
        choice = -2;
    } else if (!words.value(4).isEmpty()) {
        // The insert dialog writes 1..999; 0 or anything else lets the user choose.
        if (!TextToInt(words.value(4), choice) || choice < 1)
            choice = -1;
    }
    const bool reuse = words.value(2) == u"1";
    // Inside a mail command, wholeText is that command's argument text, so its -html makes the
    // inserted phrases HTML too.
    const bool html = words.value(3) == u"1"
        || (method == omCollect && (parentName == u"mail" || parentName == u"email")
            && wholeText.contains(QStringLiteral(" -html"), Qt::CaseInsensitive));
    TMacroExpansionState& state = engine.State();
    TVdkData* picked = nullptr;
    // Kept apart from picked because null can be the remembered outcome: a choice that gave
    // nothing is not asked for again.
    bool remembered = false;
    if (reuse) {
        for (qsizetype i = 0; i < state.ChoiceAutotexts.size(); ++i)
            if (CompareTextInvariant(state.ChoiceAutotexts.at(i), autotext) == 0) {
                picked = static_cast<TVdkData*>(const_cast<void*>(state.ChoiceNodes.value(i)));
                remembered = true;
                break;
            }
    }
    int delay = 0;
    if (!remembered) {
        const QList<TVdkData*> candidates = fHost.FindAutotext(autotext);
        // Four milliseconds for each key typed so far, within 40 to 1200: 5 keys give 40, 100 give
        // 400 and 500 give 1200. Only typing waits.
        if (method == omTyping)
            delay = qBound(40, 4 * state.KeyTypedCount, 1200);
        // A single folder counts as several, because the choice is then among what it holds.
        const bool several = candidates.size() > 1 || (candidates.size() == 1 && candidates.front()->IsFolder());
        if (choice == -1 && several)
            PlayEventSound(1);
        state.KeyTypedCount = 0;
        if (!several && candidates.size() == 1) {
            picked = candidates.front();
            if (choice != -1)
                delay = 0;
        } else if (several) {
            // A pick by number or at random goes out at once; the user's pick after the wait.
            if (choice == -1)
                Wait(delay);
            delay = 0;
            picked = fHost.ChoosePhrase(candidates, choice);
            if (choice == -1 && picked && !TargetStillThere())
                return false;
        }
        if (reuse) {
            // The two lists are read by the same index, so they must be appended to together, null
            // picks included.
            state.ChoiceAutotexts.append(autotext);
            state.ChoiceNodes.append(picked);
        }
    }
    auto* phrase = dynamic_cast<TCustomVdkPhrase*>(picked);
    // An inserted phrase of another file answers for its own macros: one the
    // user has not trusted is left out (the host said why).
    if (phrase && !fHost.MayRunPhrase(phrase))
        phrase = nullptr;
    if (phrase) {
        Wait(delay);
        // Whatever speed the inserted phrase sets ends with it, and the text behind goes on at the
        // old one.
        TIntRestore keyDelay(fOutput.KeyDelay);
        if (method == omCollect) {
            if (auto* p = dynamic_cast<TVdkPhrase*>(phrase)) {
                QString text;
                if (html && !p->HTMLText().isEmpty()) {
                    text = p->HTMLText();
                    ExtractHtmlBody(text);
                } else {
                    text = p->GetPlainText(true);
                }
                QString expanded;
                ExpandMacros(depth + 1, text, omCollect, chain, QString(), false, allUpper, QString(), QString(),
                             html, expanded);
                result += expanded;
            } else if (auto* v = dynamic_cast<TVdkVariable*>(phrase)) {
                try {
                    result += v->AsText();
                } catch (const std::exception&) {
                    // A counter that throws still gives its current value, and the expansion goes
                    // on.
                    result += QString::number(v->Value());
                    logLine(QStringLiteral("Counter variable could not advance"), 8);
                }
            }
        } else if (fInsertion) {
            fInsertion->OutputPhrase(phrase, allUpper);
        }
    } else if (engine.GetLastMacroError() == meCancelled) {
        CancelByUser();
        return false;
    }
    logLine(QStringLiteral("Insert %1 parse time: %2").arg(QString::number(autotext.size()), QString::number(timer.elapsed())),
            0);
    return true;
}

// Changes the first variable that has the autotext. An option left out keeps the old setting; one
// that is no number sets the value to 0 or the increment to 1.
void TMacroExpander::ApplySetVar(const QString& args)
{
    const TWordsAr words = ParseSetVarOptions(args);
    for (TVdkData* item : fHost.FindAutotext(words.value(0))) {
        auto* v = dynamic_cast<TVdkVariable*>(item);
        if (!v)
            continue;
        int n = 0;
        if (!words.value(1).isEmpty())
            v->SetValue(TextToInt(words.value(1), n) ? n : 0);
        if (!words.value(2).isEmpty())
            v->SetIncrement(TextToInt(words.value(2), n) ? n : 1);
        break;
    }
}

// Swaps the neutral mark behind a "{" for the escaped form that unescapeArgs reads, so that
// outside text stored in a phrase keeps its "{#" as text.
QString TMacroExpander::KeepOutsideTextLiteral(const QString& text)
{
    QString out = text;
    out.replace(QString(QLatin1Char('{')) + QChar(kNeutralMacroMark), QStringLiteral("\\\\\\{#"));
    return out;
}

TCustomVdkFolder* TMacroExpander::FolderByAutotext(const QString& autotext)
{
    if (!autotext.isEmpty())
        for (TVdkData* item : fHost.FindAutotext(autotext))
            if (item->IsFolder())
                return item->AsFolder();
    return nullptr;
}

// Changes, deletes or creates the phrase with the given autotext: empty content deletes an
// existing phrase and creates none. Only the first match counts, and nothing happens if that is no
// phrase.
void TMacroExpander::ApplySetPhrase(const QString& args)
{
    const TWordsAr words = ParseSetPhraseOptions(args);
    const QString description = KeepOutsideTextLiteral(words.value(1));
    const QString content = KeepOutsideTextLiteral(words.value(2));
    const QString autotext = words.value(3);
    if (autotext.trimmed().isEmpty())
        return;
    const QList<TVdkData*> targets = fHost.FindAutotext(autotext);
    TVdkData* target = targets.value(0);
    if (target) {
        auto* phrase = dynamic_cast<TVdkPhrase*>(target);
        if (!phrase)
            return;
        if (content.isEmpty()) {
            // The phrase being output stays until its output ends.
            if (fInsertion && fInsertion->CurrentOutputPhrase() == phrase)
                return;
            // The insertion must hear of it while the phrase still exists, as it may hold a
            // pointer to it.
            if (fInsertion)
                fInsertion->BeforeDelete(phrase);
            phrase->Delete(false);
            return;
        }
        phrase->SetDescription(description);
        phrase->SetDataStream(content, QString(), QString(), nullptr, nullptr, QString(), QString());
        return;
    }
    if (content.isEmpty())
        return;
    TCustomVdkFolder* folder = FolderByAutotext(words.value(0));
    // An unknown folder is not created here, unlike in ApplyExplode; the new phrase goes to the
    // main phrase file.
    if (!folder)
        folder = fHost.MainPhraseFile();
    if (!folder)
        return;
    auto* phrase = dynamic_cast<TVdkPhrase*>(
        folder->InsertNew(nullptr, vdkdt::Phrase, description, fHost.UserName(), true));
    if (!phrase)
        return;
    phrase->SetAutotext(autotext);
    phrase->SetDataStream(content, QString(), QString(), nullptr, nullptr, QString(), QString());
}

void TMacroExpander::ApplyExplode(const QString& args)
{
    QString folderValue;
    const TWordsAr pieces = ParseExplodeOptions(args, folderValue);
    const QString user = fHost.UserName();
    TCustomVdkFolder* folder = FolderByAutotext(folderValue);
    TCustomVdkFolder* main = fHost.MainPhraseFile();
    // A folder that is named but not found is created in the main file with that autotext, so the
    // next explode into it finds it. If that fails, the pieces go into the main file itself.
    if (!folder && !folderValue.isEmpty() && main) {
        auto* created = dynamic_cast<TVdkData*>(main->InsertNew(
            nullptr, vdkdt::Folder, ControlCharsToSpaces(folderValue).trimmed(), user, true));
        if (created) {
            created->SetAutotext(folderValue);
            folder = created->AsFolder();
        }
    }
    if (!folder)
        folder = main;
    if (!folder)
        return;
    // The pieces come last first; each goes in front, so the folder shows them in text order.
    for (const QString& raw : pieces) {
        const QString piece = KeepOutsideTextLiteral(raw);
        auto* phrase = dynamic_cast<TVdkPhrase*>(
            folder->InsertNew(nullptr, vdkdt::Phrase, ControlCharsToSpaces(piece).trimmed(), user, true));
        if (phrase)
            phrase->SetDataStream(piece, QString(), QString(), nullptr, nullptr, QString(), QString());
    }
}

// Replaces autotexts inside running text. A window grows from start one character at a time until
// some phrase matches; then the next window begins behind it. Windows without a usable match are
// copied unchanged.
QString TMacroExpander::ExpandParseDirective(const QString& Text)
{
    const QString delimiters = AlSentenceDelimiters();
    QString result;
    qsizetype start = 0;
    while (start < Text.size()) {
        qsizetype i = 1;
        QList<TVdkData*> candidates;
        for (; start + i <= Text.size(); ++i) {
            // A long window only goes on across sentence ends.
            if (i > 128 && !delimiters.contains(Text.at(start + i - 2)))
                break;
            candidates = fHost.FindParseCandidates(Text.mid(start, i));
            if (!candidates.isEmpty())
                break;
        }
        // If the text ran out, the loop left i one past its end.
        i = qMin(i, Text.size() - start);
        const QString window = Text.mid(start, i);
        start += i;
        if (candidates.isEmpty()) {
            result += window;
            continue;
        }
        const bool several = candidates.size() > 1 || candidates.front()->IsFolder();
        if (several)
            PlayEventSound(1);
        TVdkData* picked = !several ? candidates.front() : fHost.ChoosePhrase(candidates, -1);
        auto* phrase = dynamic_cast<TVdkPhrase*>(picked);
        // No pick, a pick that is no text phrase or one that may not run leaves the text as it was
        // typed.
        if (!phrase || !fHost.MayRunPhrase(phrase)) {
            result += window;
            continue;
        }
        TParsedMatch match;
        if (fInsertion)
            match = fInsertion->AdaptParsedCase(phrase, window);
        QString text = phrase->GetPlainText(true);
        if (match.AllUpper)
            text = text.toUpper();
        else if (match.CapitalFirst && !text.isEmpty())
            text[0] = text.at(0).toUpper();
        // match.Count characters at the window's end give way to the phrase: with "Dear abc" and a
        // count of 3, "Dear " stays. The qMin keeps a larger count from making the length
        // negative.
        result += window.left(window.size() - qMin<qsizetype>(match.Count, window.size())) + match.Prefix + text
                + match.Postfix;
    }
    return result;
}

// Fills Rec from "NAME options". A name that is neither key nor mouse button leaves KeyScan at 0,
// and then only the characters are sent.
void TMacroExpander::ParseSimKey(const QString& Text, TSimRec& Rec)
{
    Rec = TSimRec{};
    const qsizetype blank = Text.indexOf(u' ');
    const QString name = blank < 0 ? Text : Text.left(blank);
    QString rest = blank < 0 ? QString() : Text.mid(blank + 1);
    const int key = FindMacroKeyName(name);
    if (key >= 0) {
        Rec.KeyScan = MacroKeyScanCodes[size_t(key)];
        Rec.vKey = MacroKeyVirtualCodes[size_t(key)];
        // The editing keys share their scan codes with the number pad; without the
        // extended flag they would type digits while Num Lock is on.
        static const struct {
            const char16_t* name;
            quint16 vk;
        } editing[] = {{u"DEL", 46}, {u"INS", 45}, {u"HOME", 36}, {u"END", 35}, {u"PGUP", 33},
                       {u"PGDN", 34}, {u"LEFT", 37}, {u"UP", 38}, {u"RIGHT", 39}, {u"DOWN", 40}};
        for (const auto& e : editing)
            if (name.compare(QStringView(e.name), Qt::CaseInsensitive) == 0)
                Rec.vKey = e.vk;
    }
    if (Rec.KeyScan == 0) {
        const int mouse = FindMacroMouseButton(name);
        if (mouse >= 0) {
            Rec.IsMouse = true;
            Rec.KeyScan = quint16(MacroMouseButtonCodes[size_t(mouse)]);
        }
    }
    // Cuts options off from the right, looking only outside nested commands: "-chars {#abc -count
    // 2} -count 3" gives the count 3 and the characters "{#abc -count 2}". If an option is
    // repeated, the leftmost wins, as later passes overwrite.
    for (;;) {
        const qsizetype chars = lastTopLevel(rest, QStringLiteral("-chars"));
        const qsizetype count = lastTopLevel(rest, QStringLiteral("-count"));
        if (chars < 0 && count < 0)
            break;
        if (chars > count) {
            Rec.Chars = rest.mid(chars + 6).trimmed();
            rest.truncate(chars);
        } else {
            int n = 1;
            Rec.Count = TextToInt(rest.mid(count + 6), n) ? n : 1;
            rest.truncate(count);
        }
    }
    // Text before the first option also means characters, and takes the place of a -chars value.
    if (!rest.trimmed().isEmpty())
        Rec.Chars = rest.trimmed();
}

// Presses the key, then runs the child record and the characters while it is down, then releases
// it. With Ctrl and the characters "c" that makes Ctrl+C. A missing child ends the recursion.
void TMacroExpander::SimulateKeys(TSimRec* Rec)
{
    if (!Rec)
        return;
    TOutputRun output;
    for (int n = 0; n < qMax(1, Rec->Count); ++n) {
        // Checked only between rounds, so that a key once pressed down is released again.
        if (Canceled())
            return;
        const auto press = [&](bool down) {
            if (Rec->KeyScan == 0)
                return;
            if (Rec->IsMouse)
                SendKeys({Rec->KeyScan}, down, false, SyntheticInputMarker);
            else
                SendScanKey(Rec->vKey, Rec->KeyScan, down, SyntheticInputMarker);
        };
        press(true);
        SimulateKeys(Rec->Child.get());
        // Expanded inside the loop, so commands in the characters give a fresh value in each
        // round.
        const QString chars = Collect(Rec->Chars);
        for (QChar c : chars) {
            // Letters and digits go as their keys, so that held modifiers make shortcuts of
            // them; anything else as the character itself, whatever the layout.
            if (c.unicode() < 128 && c.isLetterOrNumber()) {
                // For ASCII letters and digits the virtual key code equals the upper-case
                // character: "c" gives 67.
                const quint16 vk = c.toUpper().unicode();
                SendKeys({vk}, true, false, SyntheticInputMarker);
                SendKeys({vk}, false, false, SyntheticInputMarker);
            } else if (TInputSink* sink = InputSink()) {
                sink->UnicodeChar(c.unicode(), SyntheticInputMarker);
            }
        }
        press(false);
    }
}

} // namespace vdk
