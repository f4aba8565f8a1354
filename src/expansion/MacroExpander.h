// Walks a phrase text, has the macro engine evaluate each "{#...}" command and
// sends the text between commands to the target as soon as the order of events
// requires it; also collects expanded text without output for arguments, inserted
// phrases and loop bodies, and carries out the directives and simulated keys.
#pragma once

#include "expansion/PhraseOutput.h"
#include "expansion/ValueMacros.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class TVdkData;

namespace vdkmacro {
class TFormDefinition;
}
class TCustomVdkFolder;
class TCustomVdkPhrase;

namespace vdk {

// One simulated key or mouse button, with the command held inside it.
struct TSimRec {
    bool IsMouse = false;
    quint16 vKey = 0;
    quint16 KeyScan = 0;
    QString Chars;
    int Count = 1;
    std::unique_ptr<TSimRec> Child;
};

// What the insertion makes of an abbreviation found by the parse directive: the
// characters to take back, the case to give the phrase and the text around it.
struct TParsedMatch {
    int Count = 0;
    bool CapitalFirst = false, AllUpper = false;
    QString Prefix, Postfix;
};

// What the expander needs of the insertion it works for.
class IMacroInsertion {
public:
    virtual ~IMacroInsertion() = default;
    virtual bool PasteCanceled() = 0;
    virtual void SetPasteCanceled(bool value) = 0;
    // Releases (false) and blocks again (true) the physical keyboard around an action.
    virtual void BlockKeyboard(bool block) = 0;
    virtual void OutputPhrase(TCustomVdkPhrase* phrase, bool allUpper) = 0;
    virtual QString LastAutotext() = 0;
    virtual TVdkData* CurrentOutputPhrase() = 0;
    virtual void PlayEventSound(int index) = 0;
    // A phrase the setphrase directive is about to delete.
    virtual void BeforeDelete(TVdkData* phrase) = 0;
    // The insertion's case rules for a phrase the parse directive found.
    virtual TParsedMatch AdaptParsedCase(TVdkData* phrase, const QString& window) = 0;
    // A macro ended the insertion: what it put into the target goes again, and the
    // abbreviation it replaced comes back, as far as that can be known for sure.
    virtual void TakeBackOutput() = 0;
    // Whether the window the phrase goes to was closed while a question was up:
    // nothing more of the insertion may go anywhere then (the user is told once).
    virtual bool TargetGone() = 0;
};

// What the expander needs of the phrase library and the program.
class IMacroHost : public IAutotextLookup {
public:
    // Picks a candidate: entry item (from 1, one level into a folder, the
    // last when beyond), at random for -2, or the user's pick for -1; nullptr for none.
    virtual TVdkData* ChoosePhrase(const QList<TVdkData*>& candidates, int item) = 0;
    virtual void ShowMacroBalloon(const QString& title, const QString& text, const QString& onClick) = 0;
    virtual void SwitchDictionary(const QString& file, bool readOnly) = 0;
    // The user's notice of a failed macro command; while it is switched off a failed
    // action counts as done.
    virtual bool MacroErrorHintOn() = 0;
    virtual void ShowMacroErrorHint(const QString& text) = 0;
    // Where new phrases of the setphrase and explode directives go by default, and their owner.
    virtual TCustomVdkFolder* MainPhraseFile() = 0;
    virtual QString UserName() = 0;
    // The parse directive: the items whose abbreviation ends a window of its text
    // in the target program.
    virtual QList<TVdkData*> FindParseCandidates(const QString& window) = 0;
    // The value commands in a form command's arguments, expanded.
    virtual QString ExpandValueText(const QString& text) = 0;
    // Waits between steps; the program serves events meanwhile.
    virtual void Sleep(int ms) = 0;
};

class TMacroExpander {
public:
    static constexpr int kMaxDepth = 20;

    TMacroExpander(TPhraseOutput& output, IMacroHost& host);
    // The insertion made over this expander; null: none.
    void SetInsertion(IMacroInsertion* insertion) { fInsertion = insertion; }

    // Depth 0 at the top; Method omClipboard, omTyping or omCollect. Result gets the
    // collected text in collect mode.
    void ExpandMacros(int Depth, QString Text, quint8 Method, TSimRec* Chain, QString ParentName, bool CapitalFirst,
                      bool AllUpper, QString Postfix, QString Prefix, bool IsHTML, QString& Result);
    // The expanded text without output.
    QString Collect(const QString& text, int depth = 1);

    void SimulateKeys(TSimRec* Rec);
    static void ParseSimKey(const QString& Text, TSimRec& Rec);

    // Clipboard: every lone CR or LF becomes CR LF; typing: CR LF and LF become CR.
    static QString NormalizeLineBreaks(const QString& text, quint8 method);
    // Text from "(*" to the next "*)" goes.
    static QString RemoveMacroComments(const QString& text);

    // Settings.
    int PopupPasteDelay = 70;

    // The notice of a failed command: the command as written (long arguments cut) and why.
    static QString MacroErrorText(const QString& name, const QString& args, int error, const QString& detail);

    // Each abbreviation in the text replaced by its phrase; the rest stays.
    QString ExpandParseDirective(const QString& Text);

    // Text for a new phrase: commands that came from outside stay literal for good.
    static QString KeepOutsideTextLiteral(const QString& text);

    // Collects the form commands of Text into one run-time form, asks the user and puts
    // the answers in their places: 0 cancelled (or the form could not be shown), 1 no
    // form command, 2 answered, 3 answered after the target window went. Answers are
    // text; their line breaks follow Method.
    enum TFormResult { frCanceled = 0, frNoForm = 1, frAnswered = 2, frTargetGone = 3 };
    int PrepareFormMacros(QString& Text, quint8 Method);
    // Asks the form of a phrase before anything of the insertion happens, so that no
    // key reaches the target while the user fills it in. The answers, or the cancel,
    // wait for the phrase's expansion; false when the user cancelled.
    bool AskFormsAhead(const QString& text);
    // Since ClearUserCancelled, a phrase ended at a question the user cancelled.
    bool UserCancelled() const { return fUserCancelled; }
    void ClearUserCancelled() { fUserCancelled = false; }
    void ForgetFormsAhead()
    {
        fAheadAnswers.reset();
        fAheadCancelled = false;
    }

private:
    void Output(const QString& text, quint8 method, bool allUpper);
    bool Canceled() const { return fInsertion && fInsertion->PasteCanceled(); }
    void BlockKeyboard(bool block);
    void PlayEventSound(int index);
    // A failure: what the phrase put in is taken back where that can be done.
    void Cancel();
    // The user cancelled a question: the phrase ends there, and what went out stays.
    void CancelByUser();
    // After a question: false (and the insertion ended) when its window went meanwhile.
    bool TargetStillThere();
    // Counts one re-scan of a result; once the budget is spent, tells the user and cancels.
    bool NoteRescanOrCancel();
    void Wait(int ms);
    bool InsertCommand(int depth, const QString& name, QString args, quint8 method, TSimRec* chain,
                       const QString& parentName, bool allUpper, const QString& wholeText, QString& result);
    // Replaces the form commands of Text by placeholders and returns the form they make.
    vdkmacro::TFormDefinition CollectFormCommands(QString& Text, bool& anyCommand);
    // A macro that goes out as written: the first of an insertion is told once the phrase is in.
    void NoteMistake(const QString& text, qsizetype open, int reasonId);
    void ApplySetVar(const QString& args);
    void ApplySetPhrase(const QString& args);
    void ApplyExplode(const QString& args);
    TCustomVdkFolder* FolderByAutotext(const QString& autotext);

    TPhraseOutput& fOutput;
    IMacroHost& fHost;
    IMacroInsertion* fInsertion = nullptr;
    std::optional<QStringList> fAheadAnswers;
    bool fAheadCancelled = false;
    QString fMistake;
    bool fUserCancelled = false;
    int fOutputLevels = 0; // expansions that output, one within the other
};

} // namespace vdk
