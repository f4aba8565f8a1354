// The macro engine: runs one macro command at a time for the expansion loop,
// holds the last result and error, the per-expansion state and its work budget,
// and reaches the platform only through the injected services.
#pragma once

#include "macros/MacroCommandTable.h"
#include "macros/MacroServices.h"
#include "macros/MacroSystem.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vdkmacro {

// Macro error text numbers (the texts live in the interface-text table).
enum TMacroError : int {
    meNone = 0,
    meFileNotFound = 1150,
    mePathNotFound = 1151,
    meBadProgram = 1152,
    meAccessDenied = 1153,
    meNoAssociation = 1154,
    meShellFailed = 1155,
    meEnvFailed = 1156,
    meEmptyArgument = 1157,
    meNoWindow = 1158,
    meNotANumber = 1159,
    meNothingToChoose = 1161,
    meCancelled = 1163,
    meCommandFailed = 1164,
    meDirectoryFailed = 1165,
    meWaitFailed = 1873,
};

struct TMacroServices {
    const IMacroClock* Clock = nullptr;    // null: the system clock
    IMacroDialogs* Dialogs = nullptr;      // null: every question counts as cancelled
    TMacroLocale Locale;
    std::function<void()> RestoreClipboard;

    // The system clock and the formats of the user's locale.
    static TMacroServices System();
};

// State that lives for exactly one phrase insertion.
struct TMacroExpansionState {
    void* MacroOleContainer = nullptr;     // the document converter of the embedded-file commands
    QStringList InputPrompts, InputAnswers;
    QStringList CalendarHeads;
    QList<TDateTime> CalendarDates;
    QStringList ChoiceAutotexts;
    QList<const void*> ChoiceNodes;        // phrase-data nodes, owned by the phrase library
    int CursorCount = -1;
    int WrittenCharCount = 0;
    int UndoCharCount = 0;
    int UndoOverflow = 0;
    int TypedAfterExpansion = 0;
    int KeyTypedCount = 0;
    bool ClipboardSaved = false;
    int CommandsRun = 0;
    int Rescans = 0;
};

class TMacroEngine {
public:
    // Work bounds of one insertion, counted from ResetMacroState: a phrase whose result
    // reproduces its own macro must end, a long loop body must still fit.
    static constexpr int kMaxCommandsPerExpansion = 50'000;
    static constexpr int kMaxRescansPerExpansion = 50'000;

    explicit TMacroEngine(TMacroServices services = {});

    // Runs "keyword args": the keyword is lower-cased, the argument text is everything after
    // the first blank, untrimmed. False on failure, with the error in GetLastMacroError.
    bool ExecuteMacroCommand(const QString& macroText);
    const QString& GetLastMacroResult() const { return fLastMacroResult; }
    int GetLastMacroError() const { return fLastMacroError; }
    // A plain-words reason for the last failure beyond its text number, for the error notice.
    const QString& GetLastMacroErrorDetail() const { return fLastMacroErrorDetail; }

    // The expansion loop reports each re-scan of a result; false once the budget is spent.
    bool NoteRescan();

    // Start and end of one insertion.
    void ResetMacroState(void* container = nullptr);
    void FinishMacroExpansion();
    TMacroExpansionState& State() { return fState; }
    const TMacroExpansionState& State() const { return fState; }

    // The message-box step of the insertion kind: for "insert", "phrase" and "var" the argument
    // text itself; for "msgbox" the value of the pressed button. Cancel without value: 1163.
    void ShowMacroMsgBox(const QString& name, const QString& args, QString& result);

    // Sets the error from a failed program launch (Windows shell codes, which our launcher mirrors).
    void MapShellError(int code);

    // Mail sender name split into its parts (read by the mail-data command).
    void SplitSenderName(const QString& sender);
    const QString& SenderTitle() const { return fSenderTitle; }
    const QString& SenderFirstName() const { return fSenderFirstName; }
    const QString& SenderLastName() const { return fSenderLastName; }

    // For handlers.
    void SetResult(const QString& result) { fLastMacroResult = result; }
    // The result of a command whose text comes from outside the phrase library (clipboard,
    // files, answers, replies): its macros are neutralised so that the re-scan leaves them be.
    void SetOutsideResult(const QString& result);
    bool Fail(int error, const QString& detail = {});
    const TMacroLocale& Locale() const { return fServices.Locale; }
    TDateTime Now() const;
    // The services' clock, else the system's.
    const IMacroClock& Clock() const { return fServices.Clock ? *fServices.Clock : fSystemClock; }
    const QString& CurrentCommandName() const { return fCurrentName; }

    // The outside world of the commands that reach it; see MacroSystem.h.
    TMacroSystem& System() { return fSystem; }
    void SetSystem(const TMacroSystem& system) { fSystem = system; }
    // The windows that ask the user (the message box); nullptr: every question counts as cancelled.
    void SetDialogs(IMacroDialogs* dialogs) { fServices.Dialogs = dialogs; }
    bool Canceled() const { return fSystem.Canceled && fSystem.Canceled(); }

    // The last mail data a mail client handed over, by field name ("subject", "fromname"...).
    void SetMailData(const QHash<QString, QString>& fields);
    QString MailDataField(const QString& lowerName) const { return fMailData.value(lowerName); }

    // One generator for the run, seeded once.
    quint32 Random(quint32 range);

    // Called around every window a running macro shows.
    std::function<void()> OnMacroWindowShow;
    std::function<void()> OnMacroWindowHide;

private:
    TMacroServices fServices;
    TSystemMacroClock fSystemClock;
    QString fLastMacroResult;
    int fLastMacroError = 0;
    QString fLastMacroErrorDetail;
    QString fCurrentName;
    TMacroExpansionState fState;
    QString fSenderTitle, fSenderFirstName, fSenderLastName;
    TMacroSystem fSystem;
    QHash<QString, QString> fMailData;
};

// The program's engine. SetMacroEngine points it at another instance (tests, the main
// window); nullptr restores the built-in one. Returns the previous instance.
TMacroEngine& MacroEngine();
TMacroEngine* SetMacroEngine(TMacroEngine* engine);

} // namespace vdkmacro
