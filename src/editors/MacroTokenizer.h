// Splits one line of phrase text into the tokens of the macro language ("{#",
// a command name, option keywords and values, "}", nestable; comments between
// "(*" and "*)") and tracks, across lines, how deep macros are nested and
// which colour group each open macro belongs to. The highlighter colours the
// tokens; the phrase editor asks it what lies under the caret.
#pragma once

#include <QString>
#include <QStringView>

#include <array>

enum TtkTokenKind : quint8 { tkMacro, tkKey, tkParam, tkVal, tkComment, tkMultiComment, tkUnknown };
enum TRangeState : quint8 { rsVdkMacro, rsKey, rsParam, rsVal, rsComment, rsMultiComment, rsUnknown };

constexpr int MaxMacroLevel = 16;
constexpr int MacroGroupCount = 10;

// Everything carried from the end of one line to the start of the next.
struct TTokenState {
    TRangeState Range = rsUnknown;
    TtkTokenKind TokenID = tkUnknown;
    int Level = 0;
    int Group = 0;
    std::array<int, MaxMacroLevel + 1> PrevGroups{};
    std::array<int, MacroGroupCount> GroupLevels{};
    // What a comment interrupted, restored at its end.
    TtkTokenKind LastTokenID = tkUnknown;
    TRangeState LastRange = rsUnknown;
    int LastLevel = 0;
    int LastGroup = 0;
    bool operator==(const TTokenState&) const = default;
    auto operator<=>(const TTokenState&) const = default;
};

class TMacroTokenizer {
public:
    // Starts scanning a line with the state the previous line ended in.
    void SetLine(QStringView line, const TTokenState& state);
    // The scan takes one step beyond the last character, in which a macro
    // closed by the line's last "}" ends.
    bool GetEol() const { return fRun >= fLine.size() + 1; }
    void Next();

    const TTokenState& State() const { return fState; }
    TtkTokenKind TokenKind() const { return fState.TokenID; }
    // Start and length of the current token; the last step may reach one past the line.
    qsizetype TokenStart() const { return fTokenStart; }
    qsizetype TokenLength() const { return fRun - fTokenStart; }
    // Index into an attribute family: group * 5 + shade.
    int AttributeIndex() const;

    // The colour group of the command name starting at q (0 when unknown).
    int GetMacroGroup(qsizetype q) const;
    static bool IsWordBreakChar(QChar c);

private:
    bool At(qsizetype q, QStringView text) const;
    bool LineEnd(qsizetype q) const;
    QChar Char(qsizetype q) const { return q >= 0 && q < fLine.size() ? fLine[q] : QChar(); }
    qsizetype ScanMacroName() const;
    qsizetype MatchMacroParam() const;
    bool IsMacroParamAt(qsizetype k) const;
    qsizetype ScanMacroValue() const;

    QStringView fLine;
    qsizetype fRun = 0;
    qsizetype fTokenStart = 0;
    TTokenState fState;
};
