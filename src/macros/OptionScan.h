// The backward option scan that reads option keywords out of a macro's argument
// text, with its variants, and the parsers the expansion loop uses for the
// commands it carries out itself (insert, setvar, setphrase, explode, msgbox).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vdkmacro {

using TWordsAr = QStringList;

enum class TOptionTrim { Both, End, None };

// How one user of the scan reads its options. Keywords are lower case and may
// carry leading or trailing blanks, which take part in the comparison.
struct TOptionScanRules {
    QStringList Keywords;
    TOptionTrim Trim = TOptionTrim::Both;
    bool ValueRightBehind = false;   // value starts right behind the keyword (no separator skipped)
    bool CutBeforeKeyword = false;   // cut at the character in front of the keyword (its separating blank)
    bool RightmostWins = false;      // a later match of an option already found is left in the text
    bool OneMatchPerPosition = false;
    bool CaseSensitive = false;
    // A keyword counts only as a word of its own: at the start or after a blank, and
    // followed by a blank or the end. Paths and parameters may hold "-file" or "-params".
    bool WholeWord = false;
    // Called for every match in scan order (rightmost first), for users whose options depend
    // on the ones read before them.
    std::function<void(qsizetype keyword, const QString& value)> OnMatch;
};

struct TOptionScanResult {
    QString MainText;        // what is left in front of the first option
    QStringList Values;      // per keyword, empty when not found
    QList<bool> Found;
    QList<qsizetype> Position; // 1-based position of the match that gave the value, 0 when none
};

// Visits the positions of `text` from its end to its start; at each, tries the keywords in
// order; a match takes the value to the end of the text as it stands and cuts the text there.
TOptionScanResult ScanOptions(const QString& text, const TOptionScanRules& rules);

// Characters of code 32 and below removed at both ends, at the start, or at the end.
QString TrimControl(const QString& text);
QString TrimControlLeft(const QString& text);
QString TrimControlRight(const QString& text);
// Reads a whole decimal integer (optional sign, blanks around allowed); false otherwise.
bool TextToInt(const QString& text, int& value);

// Words[0] -var, [1] -value, [2] -inc.
TWordsAr ParseSetVarOptions(const QString& args);
// Words[0] the autotext, [1] "1" for -random, [2] "1" for -inherit, [3] "1" for -html, [4] -item.
TWordsAr ParseInsertOptions(const QString& args);
// Words[0] -folder, [1] -description, [2] -content, [3] -autotext (untrimmed).
TWordsAr ParseSetPhraseOptions(const QString& args);
// The words of the text split at the "-delim " characters (last word first) and the "-folder " value.
TWordsAr ParseExplodeOptions(const QString& args, QString& folder);

// The options of a message box macro.
struct TMsgBoxOptions {
    QString Head, Text, Yes, No, Ok, Cancel;
    bool CancelGiven = false;
    bool DefaultNo = false;
    bool DefaultCancel = false;
    unsigned Flags = 0; // TMacroMsgButtons
};
TMsgBoxOptions ParseMsgBoxOptions(const QString& args);

} // namespace vdkmacro
