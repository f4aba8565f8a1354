/*
 * Cuts one line of phrase text into macro tokens, one per call. SetLine loads the line with the
 * state the line before ended in, Next is called until GetEol is true, and the state left then
 * seeds the following line. Each Next works in a fixed order: it leaves a macro whose "}" was just
 * passed, deals with comments, opens a macro at "{#", and then picks name, option or value from
 * the Range left by the step before. The Scan and Match helpers only look ahead from fRun; Next
 * alone moves it.
 */
#include "editors/MacroTokenizer.h"

namespace {

// No entry uses group 0, which GetMacroGroup returns for a name it does not find.
struct TGroupName {
    int group;
    const char16_t* name;
};

// Searched in this order; a name is found by its start (any name beginning
// with "date" that is not "datetime" is "date").
const TGroupName kGroupNames[] = {
    {6, u"clipboard"}, {6, u"insertclipboard"}, {6, u"setclipboard"},
    {5, u"textfile"}, {5, u"imgfile"}, {5, u"wordfile"}, {5, u"rtffile"}, {5, u"htmlfile"}, {5, u"insertfile"},
    {5, u"adldap"}, {5, u"env"}, {5, u"autotext"}, {5, u"prefix"}, {5, u"postfix"},
    {1, u"datetime"}, {1, u"date"}, {1, u"time"}, {1, u"calendar"},
    {2, u"insert"},
    {3, u"input"},
    {4, u"form"}, {4, u"formtext"}, {4, u"formseparator"}, {4, u"formeditbox"}, {4, u"formcheckbox"},
    {4, u"formradiogroup"}, {4, u"formcombobox"},
    {7, u"mail"}, {7, u"email"}, {7, u"run"}, {7, u"open"}, {7, u"openfolder"}, {7, u"url"},
    {8, u"length"}, {8, u"substr"}, {8, u"trim"}, {8, u"trimleft"}, {8, u"trimright"}, {8, u"replace"},
    {8, u"pos"}, {8, u"lowercase"}, {8, u"uppercase"}, {8, u"lowercasefirst"}, {8, u"uppercasefirst"},
    {8, u"explode"}, {8, u"decstr"}, {8, u"lastchars"},
    {9, u"bitly"}, {9, u"twitter"}, {9, u"translate"}, {9, u"langdetect"},
};

// Option keywords with the blank before them and the blank or brace after.
const char16_t* const kParams[] = {
    u" -pastespeed ", u" -datetime ", u" -defaultno ", u" -defaultno}", u" -description ", u" -content ",
    u" -fromlang ", u" -tolang ", u" -title ", u" -window ", u" -input ", u" -topic ", u" -macro ",
    u" -autotext ", u" -oldtext ", u" -newtext ", u" -folder ", u" -random}", u" -random ", u" -required ",
    u" -required}", u" -subject ", u" -repexpr ", u" -inherit ", u" -inherit}", u" -item ", u" -substr ",
    u" -method ", u" -attach ", u" -apikey ", u" -single ", u" -single}", u" -manual ", u" -width ",
    u" -value ", u" -paste ", u" -paste}", u"-copy ", u"-copy}", u" -from ", u" -count ", u" -expr ",
    u" -hint ", u" -link ", u" -head ", u" -text ", u" -html ", u" -html}", u" -file ", u" -data ",
    u" -params ", u" -workdir ", u" -time ", u" -body ", u" -chars ", u" -pass ", u" -app ", u" -usr ",
    u" -url ", u" -def ", u" -yes ", u" -bcc ", u" -var ", u" -inc ", u" -tod ", u" -if ", u" -then ",
    u" -else ", u" == ", u" -no ", u" -to ", u" -cc ", u" -f ", u" -s ", u" -r ", u" -rp ", u" -d ",
    u" -d}", u" -w ", u" -w}",
};

} // namespace

// Only a view of the line is kept, so its text must outlive the scan.
void TMacroTokenizer::SetLine(QStringView line, const TTokenState& state)
{
    fLine = line;
    fRun = 0;
    fTokenStart = 0;
    fState = state;
}

bool TMacroTokenizer::At(qsizetype q, QStringView text) const
{
    return q >= 0 && q + text.size() <= fLine.size() && fLine.mid(q, text.size()).compare(text, Qt::CaseInsensitive) == 0;
}

bool TMacroTokenizer::LineEnd(qsizetype q) const
{
    return q >= fLine.size() || fLine[q] == u'\r' || fLine[q] == u'\n';
}

int TMacroTokenizer::GetMacroGroup(qsizetype q) const
{
    for (const TGroupName& g : kGroupNames)
        if (At(q, QStringView(g.name)))
            return g.group;
    return 0;
}

// Counting starts at 1, so a token has at least one character and Next always moves on.
qsizetype TMacroTokenizer::ScanMacroName() const
{
    for (qsizetype k = 1;; ++k) {
        const qsizetype q = fRun + k;
        if (LineEnd(q) || fLine[q] == u' ' || fLine[q] == u'}' || At(q, u"{#") || At(q, u"(*"))
            return k;
    }
}

// The blank before a keyword was consumed by the step before, so matching starts at fRun - 1. The
// length leaves that blank out: " -title " has 8 characters and gives 7. With a closing brace, "
// -single}" has 9 and also gives 7, as the "}" must stay a token of its own.
qsizetype TMacroTokenizer::MatchMacroParam() const
{
    const qsizetype from = fRun > 0 ? fRun - 1 : 0;
    for (const char16_t* e : kParams) {
        const QStringView entry(e);
        if (At(from, entry))
            return entry.endsWith(u'}') ? entry.size() - 2 : entry.size() - 1;
    }
    return 0;
}

bool TMacroTokenizer::IsMacroParamAt(qsizetype k) const
{
    for (const char16_t* e : kParams)
        if (At(fRun + k - 1, QStringView(e)))
            return true;
    return false;
}

// A value may hold blanks; it ends where a keyword starts. In "abc -title x}" the keyword is seen
// at k = 4, so the value is "abc " with its blank, which MatchMacroParam then finds behind fRun.
qsizetype TMacroTokenizer::ScanMacroValue() const
{
    for (qsizetype k = 1;; ++k) {
        const qsizetype q = fRun + k;
        if (LineEnd(q) || fLine[q] == u'}' || At(q, u"{#") || At(q, u"(*") || IsMacroParamAt(k))
            return k;
    }
}

void TMacroTokenizer::Next()
{
    TTokenState& s = fState;
    fTokenStart = fRun;
    const QChar prev = Char(fRun - 1);

    // A "}" just passed closes the innermost macro.
    if (s.Level > 0 && prev == u'}' && s.Range != rsComment && s.Range != rsUnknown) {
        if (s.GroupLevels[s.Group] > 0)
            --s.GroupLevels[s.Group];
        if (s.Level > 0)
            --s.Level;
        // Written when the macro now closed was opened, so the enclosing macro gets its own group
        // back.
        s.Group = s.PrevGroups[s.Level];
        if (s.Level < 1) {
            s.TokenID = tkUnknown;
            s.Range = rsUnknown;
            s.Group = 0;
            s.GroupLevels.fill(0);
        }
    }

    if (s.TokenID == tkMultiComment || s.Range == rsComment) {
        s.Range = rsComment;
        s.TokenID = tkMultiComment;
        // Looking at the two characters already passed keeps "*)" inside the comment. When it is
        // found, the interrupted state returns and the same step goes on to take the token at
        // fRun.
        if (Char(fRun - 2) == u'*' && prev == u')') {
            s.TokenID = s.LastTokenID;
            s.Range = s.LastRange;
            s.Level = s.LastLevel;
            s.Group = s.LastGroup;
        } else {
            ++fRun;
            return;
        }
    } else if (prev != u'\\' && At(fRun, u"(*")) {
        // There is one set of saved values, so comments do not nest: the first "*)" ends them.
        s.LastTokenID = s.TokenID;
        s.LastRange = s.Range;
        s.LastLevel = s.Level;
        s.LastGroup = s.Group;
        s.TokenID = tkMultiComment;
        s.Range = rsComment;
        fRun += 2;
        return;
    }

    qsizetype length = 1;
    if (At(fRun, u"{#")) {
        // Level stops at MaxMacroLevel, which keeps this index inside the array's MaxMacroLevel +
        // 1 entries.
        s.PrevGroups[s.Level] = s.Group;
        if (s.Level < MaxMacroLevel)
            ++s.Level;
        length = 2;
        s.Group = GetMacroGroup(fRun + 2);
        ++s.GroupLevels[s.Group];
        s.TokenID = tkMacro;
        s.Range = rsVdkMacro;
    }
    if (prev == u'#' && s.Range == rsVdkMacro) {
        length = ScanMacroName();
        s.TokenID = tkKey;
        s.Range = rsKey;
    } else {
        const QChar c = Char(fRun);
        const bool inMacroPart = s.Range == rsKey || s.Range == rsParam || s.Range == rsVal;
        // A blank or brace after a name, option or value is a token of one character, and Range
        // returns to rsVdkMacro so that the next step can start an option or value.
        if ((c == u' ' || c == u'}') && inMacroPart) {
            s.TokenID = tkMacro;
            s.Range = rsVdkMacro;
        } else if (length == 1 && c != u'}' && (s.Range == rsVdkMacro || s.Range == rsParam || s.Range == rsVal)) {
            if (const qsizetype param = MatchMacroParam()) {
                length = param;
                s.TokenID = tkParam;
                s.Range = rsParam;
            } else {
                length = ScanMacroValue();
                s.TokenID = tkVal;
                s.Range = rsVal;
            }
        } else if (s.Range == rsUnknown && s.TokenID != tkMultiComment) {
            s.TokenID = tkUnknown;
        }
    }
    fRun += length;
}

int TMacroTokenizer::AttributeIndex() const
{
    // The shade is the number of open macros of this group, modulo 5: one open in group 1 gives 6,
    // two give 7, and five start again at 5.
    return fState.Group * 5 + fState.GroupLevels[fState.Group] % 5;
}

bool TMacroTokenizer::IsWordBreakChar(QChar c)
{
    // Digits, letters, "_" and both braces are not breaks, so they stay within a word.
    const char16_t u = c.unicode();
    return u <= 47 || (u >= 58 && u <= 64) || (u >= 91 && u <= 94) || u == 96 || u == 124 || u == 126 || u == 167
           || u == 176 || u == 180;
}
