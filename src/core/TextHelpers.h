// The string functions the whole program shares: locale-free float parsing,
// splitting and joining, case-insensitive searching with the macro escape
// convention, wildcard titles, shortening for display, URL and FTP location
// pieces, and the text form of per-application restriction lists.
//
// Positions taken and returned by these functions are 1-BASED UTF-16 positions
// (0 means "not found"), as the callers written against them expect; a
// "character" is one UTF-16 code unit. "Case-insensitive" is the comparison of
// CompareTextInvariant: Unicode simple case folding, then code-unit order.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

using TSplitResult = QStringList;
using TWordsAr = QStringList;

namespace vdk {

// Float parsing takes "," or "." as decimal separator and never touches the locale.

double StrToFloatAnySepOrZero(const QString& text);
// Throws EVdkError ("'x' is not a valid floating point value") when neither separator reads.
double StrToFloatAnySep(const QString& text);
double StrToFloatAnySepDef(const QString& text, double defaultValue);

// "True"/"False" in any case, or a whole number (non-zero is true); nothing otherwise.
std::optional<bool> StrToBoolOpt(const QString& text);
inline bool StrToBoolDef(const QString& text, bool def) { return StrToBoolOpt(text).value_or(def); }

// Splits at every case-insensitive occurrence of `delimiter`; empty pieces between
// delimiters are kept, none after a trailing delimiter; an empty text gives none.
// An empty delimiter gives the whole text as one piece. Returns parts.size().
int SplitStr(const QString& text, TSplitResult& parts, const QString& delimiter);
// The parts enclosed in `quote` characters; a doubled quote inside a part stands
// for one quote; a part without closing quote runs to the end. Returns the count.
int ExtractQuotedParts(const QString& text, TSplitResult& parts, QChar quote);
// From 1-based `from`: the last quote of the first run of quotes of odd length,
// or the last quote of a run ending the text; 0 when there is none.
int FindClosingQuote(const QString& text, int from, QChar quote);
// Elements fromIndex (0-based) to the last, joined; no separator while the result is empty.
QString JoinStr(const QStringList& parts, const QString& separator, int fromIndex = 0);
inline QString JoinStr(const QStringList& parts, int fromIndex, const QString& separator)
{
    return JoinStr(parts, separator, fromIndex);
}
int CountWords(const QString& text);          // runs of non-blank characters
int CountNonSpaceChars(const QString& text);  // characters other than the blank
int CountCharsExcept(const QString& text, QChar ch);
bool HasCasedLetters(const QString& text);
// Splits at each separator character scanning from the end: the words come out
// last word first; empty words are skipped. Returns the number of words.
int SplitWords(const QString& text, TWordsAr& words, const QString& separators);

// Searches ignore case; their results are 1-based, 0 when none.

// First position P, from <= P <= to (to cut to the text length), where `sub` occurs
// and is not preceded by three backslashes; 0 when from < 1 or to < from.
int PosTextRange(const QString& text, const QString& sub, int from, int to);
int PosTextEx(const QString& sub, const QString& text, int offset);
int PosText(const QString& sub, const QString& text);
// The last position of `sub` in `text` (no escape rule); 0 when absent or either is empty.
int LastPosText(const QString& sub, const QString& text);
// The position of the `close` token matching the `open` token at `pos`, counting
// nested pairs and ignoring escaped tokens; 0 when there is none.
int FindMatchingClose(const QString& text, int pos, const QString& open, const QString& close);
// The position of the first "{#insert " + name followed by "}" or a blank; 0 when none.
int FindInsertMacro(const QString& text, const QString& name);
// The tail of `text` from the first occurrence of `sub`; empty when absent.
QString CopyFromText(const QString& text, const QString& sub);
// -1, 0 or 1, ignoring case. Keyed string lists order their keys the same way.
int CompareTextInvariant(const QString& a, const QString& b);

// Window-title patterns: "*x*" contains, "*x" ends with (and is longer), "x*" begins
// with, else equal; ignoring case; "*" or "**" alone matches nothing.
bool MatchesWildcard(const QString& pattern, const QString& text);
// Start + U+2026 + end within maxLen characters, cut at separators where possible.
// Throws EVdkError "Wrong minimum values!" when maxLen - 1 < minStart + minEnd.
QString ShortenText(const QString& text, int maxLen, int minStart, int minEnd, const QString& separators);
bool IsSpecialChar(QChar ch);
// Lines of at most Width characters, broken at blanks (a longer word stands
// on a line of its own); CR, CR LF and LF all end a line, and lines end in LF.
QString WrapAtWords(const QString& text, int width);
// Within MaxLen characters: the whole words that fit and U+2026; a first word
// longer than that is cut.
QString CutAtWord(const QString& text, int maxLen);

// Character indexes below are 1-based.

// The character before / after 1-based `index`, or a one-character text holding U+0000.
QString CharBefore(const QString& text, int index);
QString CharAfter(const QString& text, int index);
// From p backwards: the first character not in `delims`; 1 when none or p is beyond the end.
int SkipDelimitersBack(const QString& text, int p, const QString& delims);
// From p backwards: the nearest character in `delims`; 0 when none or p is out of range.
int FindDelimiterBack(const QString& text, int p, const QString& delims);
// The delimiter before the word at p (0 when the word starts the text); p when out of range.
int FindWordStartBack(const QString& text, int p, const QString& delims);
QString RemoveTrailingCRLF(const QString& text);
QString RemoveRTFLastPar(const QString& text);
QString ControlCharsToSpaces(const QString& text);
QString RemoveChars(const QString& text, const QString& chars);
QString TrimQuotes(const QString& text);
QString RemoveWildcardStars(const QString& text);
QString RemoveBracketMarks(const QString& text, const QString& open, const QString& close);
// The UTF-8 bytes of the text, one character per byte, each read as Windows-1252.
QString UTF8BytesStr(const QString& text);
// The text's UTF-16 code units as little-endian bytes, without a byte-order mark
// (how phrase documents and checksummed texts are stored).
QByteArray TextToUtf16LE(const QString& text);
QString NormalizeEmailAtDot(const QString& text);
QString ExtractAfterAt(const QString& text);

QString AddHTTPPrefix(const QString& text);
QString ExtractURLName(const QString& url);
QString ExtractURLPath(const QString& url);
QString RemoveFTPPrefix(const QString& text);
QString ExtractFTPServer(const QString& location);

struct TFTPLocation {
    QString Host;
    QString User = QStringLiteral("anonymous");
    QString Password;
    QString Path;
    int Port = 21;
    bool Passive = false;
};
// "[PASV ][ftp://][user:password@]host[/path][:port]". A password may contain "@":
// the login ends at the last "@" before the path.
void ParseFTPLocation(const QString& location, QString& host, QString& user, QString& password,
                      QString& path, int& port, bool& passive);
TFTPLocation ParseFTPLocation(const QString& location);
QString FTPLocationWithoutLogin(const QString& location);
// Replaces the file part's name and extension (replaceName) or only its last
// extension. Throws EVdkError "Wrong file name!" for a bare drive unless quiet.
QString ReplaceFileNameExt(const QString& fileName, const QString& newName, const QString& ext,
                           bool quiet, bool replaceName);

// Application restriction lists.
//
// Stored text: entries separated by "|"; an entry is a program name, optionally
// followed by a blank and window-title patterns in double quotes (inner quotes
// doubled), or title patterns alone (every program). Lists written on Windows name
// "winword.exe"; on Linux a program is the lower-cased base name of its executable
// ("gedit"). Program names compare ignoring case and a trailing ".exe".

struct TAppEntry {
    QString Program;      // as written; empty for "every program"
    TSplitResult Titles;  // title patterns (MatchesWildcard); empty when none
};
using TAppList = QList<TAppEntry>;

// The form a program name is compared in: lower-cased, without a trailing ".exe".
QString AppNameKey(const QString& program);
bool SameAppName(const QString& a, const QString& b);
// The index of the entry for `program`, -1 when none.
int IndexOfApp(const TAppList& list, const QString& program);

void ParseAppList(const QString& text, TAppList& list);
// The program's own entry, when it has one, then the entry for every program
// decide: an entry matches without title patterns or when one matches Caption.
bool AppListMatches(const TAppList& list, const QString& app, const QString& caption);
QString AppListToText(const TAppList& list);
void SplitAppEntry(const QString& entry, QString& titles, QString& program);
QString QuoteStrings(const QStringList& parts);
void ClearAppList(TAppList& list);

} // namespace vdk
