// Walks a phrase text, has the macro engine evaluate each "{#...}" command and
// sends the text between commands to the target as soon as the order of events
// requires it; also collects expanded text without output for arguments, inserted
// phrases and loop bodies, and carries out the directives and simulated keys.
#pragma once

#include "expansion/PhraseOutput.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class TVdkData;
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

class TMacroExpander {
public:
    static constexpr int kMaxDepth = 20;

    explicit TMacroExpander(TPhraseOutput& output);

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
    bool MacroErrorHintOn = true;

    // Neighbours; each is used only when set.
    std::function<bool()> PasteCanceled;
    std::function<void(bool)> SetPasteCanceled;
    // Releases (false) and blocks again (true) the physical keyboard around an action.
    std::function<void(bool block)> BlockKeyboard;
    std::function<QList<TVdkData*>(const QString& autotext)> FindAutotext;
    // Picks one of several candidates (choice -1: through the popup); nullptr for none.
    std::function<TVdkData*(const QList<TVdkData*>& candidates)> ChoosePhrase;
    std::function<void(TCustomVdkPhrase* phrase, bool allUpper)> OutputPhrase;
    std::function<QString()> LastAutotext;
    std::function<TVdkData*()> CurrentOutputPhrase;
    std::function<void(const QString& title, const QString& text, const QString& onClick)> ShowMacroBalloon;
    std::function<void(const QString& file, bool readOnly)> SwitchDictionary;
    std::function<void(const QString& text)> ShowMacroErrorHint;
    std::function<void(int index)> PlayEventSound;
    std::function<void(int ms)> Sleep;  // default: a pumped wait
    // Where new phrases of the setphrase and explode directives go by default, and their owner.
    std::function<TCustomVdkFolder*()> MainPhraseFile;
    std::function<QString()> UserName;
    // A phrase the setphrase directive is about to delete.
    std::function<void(TVdkData*)> BeforeDelete;

    // The parse directive: the items whose abbreviation ends a window of its text
    // in the target program, and the insertion's case rules for a found one.
    std::function<QList<TVdkData*>(const QString& window)> FindParseCandidates;
    std::function<TParsedMatch(TVdkData* phrase, const QString& window)> AdaptParsedCase;
    // Each abbreviation in the text replaced by its phrase; the rest stays.
    QString ExpandParseDirective(const QString& Text);

    // Text for a new phrase: commands that came from outside stay literal for good.
    static QString KeepOutsideTextLiteral(const QString& text);

private:
    void Output(const QString& text, quint8 method, bool allUpper);
    bool Canceled() const { return PasteCanceled && PasteCanceled(); }
    void Cancel();
    // Counts one re-scan of a result; once the budget is spent, tells the user and cancels.
    bool NoteRescanOrCancel();
    void Wait(int ms);
    bool InsertCommand(int depth, const QString& name, QString args, quint8 method, TSimRec* chain,
                       const QString& parentName, bool allUpper, const QString& wholeText, QString& result);
    void ApplySetVar(const QString& args);
    void ApplySetPhrase(const QString& args);
    void ApplyExplode(const QString& args);
    TCustomVdkFolder* FolderByAutotext(const QString& autotext);

    TPhraseOutput& fOutput;
};

} // namespace vdk
