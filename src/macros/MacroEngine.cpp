/*
 * Runs one macro command at a time: the keyword selects a row of the command table, and that row's
 * handler leaves its text or error number in the engine for the caller to read. ResetMacroState
 * opens an insertion and FinishMacroExpansion closes it; the command and re-scan counters run up
 * in between. The clock, dialogs and clipboard restore come from injected services that may be
 * missing. The rest turns message-box answers into text, shell codes into error numbers and a mail
 * sender into title, first and last name.
 */
#include "macros/MacroEngine.h"

#include "core/Logger.h"
#include "macros/MacroFunctions.h"
#include "macros/MacroHandlers.h"
#include "macros/OptionScan.h"

#include <QRandomGenerator>

#include <exception>

namespace vdkmacro {

TMacroServices TMacroServices::System()
{
    TMacroServices services;
    services.Locale = TMacroLocale::FromQLocale(QLocale::system());
    return services;
}

TMacroEngine::TMacroEngine(TMacroServices services) : fServices(std::move(services)) {}

void TMacroEngine::SetOutsideResult(const QString& result)
{
    fLastMacroResult = NeutraliseOutsideText(result);
}

TDateTime TMacroEngine::Now() const
{
    return fServices.Clock ? fServices.Clock->Now() : fSystemClock.Now();
}

// Returns false so that a handler can record its error and leave in one statement.
bool TMacroEngine::Fail(int error, const QString& detail)
{
    fLastMacroError = error;
    fLastMacroErrorDetail = detail;
    return false;
}

bool TMacroEngine::ExecuteMacroCommand(const QString& macroText)
{
    // A failure that sets no number of its own must not leave an earlier one (say, a
    // cancelled question) in place: the expansion loop would cancel this insertion for it.
    fLastMacroError = meNone;
    fLastMacroErrorDetail.clear();
    const QString name = GetMacroName(macroText);
    const QString args = GetMacroParams(macroText);
    fCurrentName = name;
    // Counted before the lookup, so unknown keywords use up the budget too. Command 50,000 still
    // runs, the next one fails, and so do later ones until a reset or finish clears the counter.
    if (++fState.CommandsRun > kMaxCommandsPerExpansion)
        return Fail(meCommandFailed,
                    QStringLiteral("Too many macro commands in one insertion; the phrase may repeat itself."));
    const int index = FindMacroCommand(name);
    const TMacroCommand* row = MacroCommandAt(index);
    if (!row)
        return Fail(meCommandFailed, QStringLiteral("Unknown macro command \"%1\".").arg(name));
    if (!row->Handler)
        return Fail(meCommandFailed,
                    QStringLiteral("The macro command \"%1\" cannot be run on its own.").arg(name));
    try {
        return row->Handler(*this, args);
    } catch (const std::exception&) {
        // The exception's message may quote the argument, which can be typed or copied text.
        DebugLog().Add(QStringLiteral("Macro command %1: the handler raised an error\nErrorCode: #5102").arg(name),
                       false, TLogger::Exceptions);
        return Fail(meCommandFailed, QStringLiteral("The macro command \"%1\" failed.").arg(name));
    }
}

void TMacroEngine::SetMailData(const QHash<QString, QString>& fields)
{
    // Replaces all earlier fields. Without "fromname" the sender is empty, which clears the three
    // name parts as well.
    fMailData = fields;
    SplitSenderName(fields.value(QStringLiteral("fromname")));
}

quint32 TMacroEngine::Random(quint32 range)
{
    // Seeded once from the system's entropy: numbers drawn in one phrase differ.
    static QRandomGenerator generator(QRandomGenerator::system()->generate());
    // The result lies between 0 and range - 1, so 6 gives 0 to 5.
    return range == 0 ? 0 : generator.bounded(range);
}

bool TMacroEngine::NoteRescan()
{
    return ++fState.Rescans <= kMaxRescansPerExpansion;
}

void TMacroEngine::ResetMacroState(void* container)
{
    // These must be read before the whole state is overwritten below.
    const int undo = fState.UndoCharCount;
    const int typed = fState.TypedAfterExpansion;
    const int keyTyped = fState.KeyTypedCount;
    fState = TMacroExpansionState();
    fState.MacroOleContainer = container;
    // Counters of the key handlers that outlive one insertion.
    fState.UndoCharCount = undo;
    fState.TypedAfterExpansion = typed;
    fState.KeyTypedCount = keyTyped;
}

void TMacroEngine::FinishMacroExpansion()
{
    // Commands run outside an insertion (previews, tests) start with a fresh budget.
    fState.CommandsRun = 0;
    fState.Rescans = 0;
    fState.TypedAfterExpansion = 0;
    // One character written gives 1, two to five give one less (4 gives 3), and more than five
    // give 5. With nothing written, the count carried over by ResetMacroState stays.
    const int written = fState.WrittenCharCount;
    if (written == 1)
        fState.UndoCharCount = 1;
    else if (written >= 2 && written <= 5)
        fState.UndoCharCount = written - 1;
    else if (written > 5)
        fState.UndoCharCount = 5;
    // ClipboardSaved stays set until the next reset, so a second call would restore again.
    if (fState.ClipboardSaved && fServices.RestoreClipboard)
        fServices.RestoreClipboard();
}

void TMacroEngine::ShowMacroMsgBox(const QString& name, const QString& args, QString& result)
{
    fLastMacroError = meNone;
    fLastMacroErrorDetail.clear();
    result.clear();
    if (args.isEmpty())
        return;
    if (name.compare(u"insert", Qt::CaseInsensitive) == 0 || name.compare(u"phrase", Qt::CaseInsensitive) == 0
        || name.compare(u"var", Qt::CaseInsensitive) == 0) {
        result = args;
        return;
    }
    if (name.compare(u"msgbox", Qt::CaseInsensitive) != 0)
        return;
    const TMsgBoxOptions o = ParseMsgBoxOptions(args);
    constexpr qsizetype kMaxBoxText = 10'000;
    if (OnMacroWindowShow)
        OnMacroWindowShow();
    // Without a dialog service the answer is Cancel, yet the show and hide hooks still run as a
    // pair.
    const int answer = fServices.Dialogs
        ? fServices.Dialogs->MessageBox(o.Text.left(kMaxBoxText), o.Head.left(kMaxBoxText), o.Flags)
        : idCancel;
    if (OnMacroWindowHide)
        OnMacroWindowHide();
    switch (answer) {
    case idOk: result = o.Ok; break;
    case idYes: result = o.Yes; break;
    case idNo: result = o.No; break;
    default:
        // A Cancel value counts as an ordinary answer; only a box without one reports the
        // cancellation.
        result = o.Cancel;
        if (result.isEmpty())
            fLastMacroError = meCancelled;
    }
}

void TMacroEngine::MapShellError(int code)
{
    // Sets only the number; the detail text keeps what it held.
    switch (code) {
    case 2: fLastMacroError = meFileNotFound; break;
    case 3: fLastMacroError = mePathNotFound; break;
    case 11: fLastMacroError = meBadProgram; break;
    case 5: fLastMacroError = meAccessDenied; break;
    case 27:
    case 31: fLastMacroError = meNoAssociation; break;
    default: fLastMacroError = meShellFailed;
    }
}

namespace {

QString UpperFirst(const QString& s)
{
    if (s.isEmpty())
        return s;
    return s.left(1).toUpper() + s.mid(1);
}

QString NormalizeSenderName(const QString& sender)
{
    QString s = sender;
    const qsizetype open = s.indexOf(QLatin1Char('('));
    const qsizetype close = s.lastIndexOf(QLatin1Char(')'));
    // Removes everything from the first opening to the last closing bracket.
    if (open >= 0 && close > open)
        s.remove(open, close - open + 1);
    const qsizetype at = s.lastIndexOf(QLatin1Char('@'));
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    // Only a dot ahead of the "@" marks a name in the address: "anna.berg" before it becomes "anna
    // berg". Otherwise the address stays whole.
    if (at >= 0 && dot >= 0 && dot < at) {
        s = s.left(s.indexOf(QLatin1Char('@')));
        const qsizetype firstDot = s.indexOf(QLatin1Char('.'));
        if (firstDot >= 0)
            s[firstDot] = QLatin1Char(' ');
    }
    const qsizetype comma = s.indexOf(QLatin1Char(','));
    // "Berg, Anna" becomes "Anna Berg".
    if (comma >= 0)
        return s.mid(comma + 1).trimmed() + QLatin1Char(' ') + s.left(comma).trimmed();
    return s.trimmed();
}

} // namespace

void TMacroEngine::SplitSenderName(const QString& sender)
{
    QString name = NormalizeSenderName(sender);
    // A title is one or more words closed by ". " ("Dr.", "Prof. Dr."); an initial is none.
    qsizetype titleEnd = -1;
    qsizetype wordStart = 0;
    // "Prof. Dr. Anna Berg" sets titleEnd to 4, then 8, and stops at the blank after "Anna",
    // leaving the title "Prof. Dr.".
    for (qsizetype i = 1; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == QLatin1Char('.') && i + 1 < name.size() && name[i + 1] == QLatin1Char(' ')) {
            // A single letter before the dot is an initial and also drops a title already found:
            // "Dr. J. Berg" has no title and the first name "Dr. J.".
            if (i - wordStart < 2) {
                titleEnd = -1;
                break;
            }
            titleEnd = i;
            ++i; // the blank behind the title word
            wordStart = i + 1;
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('-'))
            break;
    }
    QString title;
    if (titleEnd >= 0) {
        title = name.left(titleEnd + 1);
        name = name.mid(titleEnd + 1).trimmed();
    }
    QString first, last;
    // Splits at the last blank, so middle names stay with the first name; a single word becomes
    // the last name.
    const qsizetype blank = name.lastIndexOf(QLatin1Char(' '));
    if (blank >= 0) {
        first = name.left(blank).trimmed();
        last = name.mid(blank + 1).trimmed();
    } else {
        last = name.trimmed();
    }
    // "Jan van Dyk" moves "van" to the last name, which UpperFirst then turns into "Van Dyk".
    if (first.endsWith(QLatin1String(" van"))) {
        first.chop(4);
        last = QStringLiteral("van ") + last;
    }
    fSenderTitle = UpperFirst(title);
    fSenderFirstName = UpperFirst(first);
    fSenderLastName = UpperFirst(last);
}

namespace {
// Not owned: an engine set here must outlive its use or be replaced before it is destroyed.
TMacroEngine* gEngine = nullptr;
}

TMacroEngine& MacroEngine()
{
    // Built on the first call, even when another engine is set, and keeps the locale read at that
    // moment.
    static TMacroEngine builtIn(TMacroServices::System());
    return gEngine ? *gEngine : builtIn;
}

TMacroEngine* SetMacroEngine(TMacroEngine* engine)
{
    // Null when the built-in engine was active, so passing the returned value back restores the
    // earlier state.
    TMacroEngine* previous = gEngine;
    gEngine = engine;
    return previous;
}

} // namespace vdkmacro
