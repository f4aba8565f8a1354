/*
 * Converts, searches, cuts and rebuilds strings: numbers and flags, words and quoted parts, FTP
 * locations, and lists of programs with title patterns. The Pos and Find functions count positions
 * from 1 and use 0 for no match, while Qt's calls inside them count from 0, hence the many + 1 and
 * - 1. PosText, PosTextEx and FindMatchingClose all search through PosTextRange and so share its
 * rule for escaped matches. ParseAppList reads what AppListToText writes, and AppListMatches looks
 * entries up by AppNameKey. Nothing is remembered between calls.
 */
#include "core/TextHelpers.h"

#include "core/Ansi.h"
#include "core/Exception.h"
#include "core/FloatText.h"

#include <QRegularExpression>
#include <QUrl>

namespace vdk {

namespace {

const QChar kBlank = QLatin1Char(' ');
// Three backslashes at run time; the literal doubles each one.
const QString kEscape = QStringLiteral("\\\\\\");

QString folded(const QString& s)
{
    return s.toCaseFolded();
}

// The three public readers below share this and differ only in what they do with a text that is no
// number: return zero, throw, or return the caller's default.
std::optional<double> readAnySep(const QString& text)
{
    // A text with a comma is never a number with a point: stored dates go
    // straight to the comma form.
    if (text.contains(QLatin1Char(',')))
        return TextToFloat(text, QLatin1Char(','));
    if (auto v = TextToFloat(text, QLatin1Char('.')))
        return v;
    return TextToFloat(text, QLatin1Char(','));
}

// The index counts from 0. A match in the first three characters has no room for the mark before
// it and is never escaped.
bool escapedAt(const QString& text, qsizetype index0)
{
    return index0 >= 3 && QStringView(text).mid(index0 - 3, 3) == kEscape;
}

} // namespace

double StrToFloatAnySepOrZero(const QString& text)
{
    return readAnySep(text).value_or(0.0);
}

double StrToFloatAnySep(const QString& text)
{
    if (auto v = readAnySep(text))
        return *v;
    throw EVdkError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

double StrToFloatAnySepDef(const QString& text, double defaultValue)
{
    return readAnySep(text).value_or(defaultValue);
}

std::optional<bool> StrToBoolOpt(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    // Any whole number is accepted: "0" is false, "-1" and "2" are true. An empty text or other
    // words give no value, so the caller can tell "false" from "unreadable".
    const qlonglong n = t.toLongLong(&ok);
    if (ok)
        return n != 0;
    return std::nullopt;
}

// The delimiter is matched without regard to case. Empty parts at the front and in the middle are
// kept, but a delimiter at the very end adds none: "|a||b|" split at "|" gives "", "a", "", "b".
int SplitStr(const QString& text, TSplitResult& parts, const QString& delimiter)
{
    parts.clear();
    if (text.isEmpty())
        return 0;
    if (delimiter.isEmpty()) {
        parts.append(text);
        return 1;
    }
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype at = text.indexOf(delimiter, start, Qt::CaseInsensitive);
        if (at < 0) {
            parts.append(text.mid(start));
            break;
        }
        parts.append(text.mid(start, at - start));
        start = at + delimiter.size();
    }
    return int(parts.size());
}

// Looks for the first run of quotes of odd length, since doubled quotes inside a quoted part stand
// for one quote each. For "a""b" with its outer quotes, searched from 2, the run of two ending at
// 4 is passed over and 6 is returned. Without an odd run the end of the last even run is returned,
// or 0 when there was no quote.
int FindClosingQuote(const QString& text, int from, QChar quote)
{
    if (from < 1)
        from = 1;
    int lastSeen = 0;
    qsizetype i = from - 1;
    while (i < text.size()) {
        if (text.at(i) != quote) {
            ++i;
            continue;
        }
        qsizetype run = 0;
        while (i < text.size() && text.at(i) == quote) {
            ++run;
            ++i;
        }
        lastSeen = int(i);  // 1-based position of the run's last quote
        if (run % 2 == 1)
            return lastSeen;
    }
    return lastSeen;
}

int ExtractQuotedParts(const QString& text, TSplitResult& parts, QChar quote)
{
    parts.clear();
    const QString doubled = QString(2, quote);
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(quote, i);
        if (open < 0)
            break;
        // The position open counts from 0 and the search from 1, so + 2 starts it right behind the
        // opening quote.
        const int close = FindClosingQuote(text, int(open) + 2, quote);
        // An unclosed part runs to the end of the text. Otherwise close - 1 is the closing quote's
        // index from 0, and the length leaves both quotes out.
        QString part = close > 0 ? text.mid(open + 1, close - 1 - (open + 1)) : text.mid(open + 1);
        parts.append(part.replace(doubled, QString(quote)));
        if (close <= 0)
            break;
        // Counted from 1, the closing quote's position is also the index from 0 of the character
        // after it.
        i = close;
    }
    return int(parts.size());
}

// A separator is added only once the result holds something, so leading empty parts leave no trace
// while later ones do: "", "a", "", "b" joined with "," gives "a,,b". A negative fromIndex counts
// as 0.
QString JoinStr(const QStringList& parts, const QString& separator, int fromIndex)
{
    QString result;
    for (qsizetype i = qMax(0, fromIndex); i < parts.size(); ++i) {
        if (!result.isEmpty())
            result += separator;
        result += parts.at(i);
    }
    return result;
}

// Only the blank separates words; tabs and line breaks count as part of a word.
int CountWords(const QString& text)
{
    int words = 0;
    bool inWord = false;
    for (QChar c : text) {
        if (c == kBlank) {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words;
}

int CountNonSpaceChars(const QString& text)
{
    return CountCharsExcept(text, kBlank);
}

int CountCharsExcept(const QString& text, QChar ch)
{
    return int(text.size() - text.count(ch));
}

// True when either case conversion changes the text, so digits, punctuation and scripts without
// case give false.
bool HasCasedLetters(const QString& text)
{
    return text.toLower() != text || text.toUpper() != text;
}

// Both bounds count from 1 and limit where a match may start, not where it ends: a match starting
// at to may run past it. Case is ignored, and a match right behind three backslashes is skipped.
int PosTextRange(const QString& text, const QString& sub, int from, int to)
{
    if (from < 1 || sub.isEmpty())
        return 0;
    to = qMin<qsizetype>(to, text.size());
    if (to < from)
        return 0;
    qsizetype i = from - 1;
    while (i < to) {
        const qsizetype at = text.indexOf(sub, i, Qt::CaseInsensitive);
        if (at < 0 || at >= to)
            return 0;
        if (!escapedAt(text, at))
            return int(at + 1);
        // Moves on by one character only, so a match overlapping the escaped one is still found.
        i = at + 1;
    }
    return 0;
}

int PosTextEx(const QString& sub, const QString& text, int offset)
{
    return PosTextRange(text, sub, offset, int(text.size()));
}

int PosText(const QString& sub, const QString& text)
{
    return PosTextRange(text, sub, 1, int(text.size()));
}

// Unlike PosText this does not skip escaped matches. An index of -1 from Qt becomes 0, the value
// for no match.
int LastPosText(const QString& sub, const QString& text)
{
    if (sub.isEmpty() || text.isEmpty())
        return 0;
    return int(text.lastIndexOf(sub, Qt::CaseInsensitive) + 1);
}

// The position pos is that of the opening mark itself, counted from 1; the result is the position
// of its closing mark, or 0 when the text runs out of closing marks.
int FindMatchingClose(const QString& text, int pos, const QString& open, const QString& close)
{
    if (pos < 1 || pos > text.size() || open.isEmpty() || close.isEmpty())
        return 0;
    int o = pos;
    int c = pos;
    int depth = 1;
    // The k-th Open after pos pairs with the k-th Close; both only move forward.
    do {
        o = PosTextEx(open, text, o + 1);
        c = PosTextEx(close, text, c + 1);
        if (c > 0)
            --depth;
        // Depth returns to 1 while another opening mark lies before this closing mark; otherwise
        // it stays 0 and the loop ends. In "{a{b}c}" from 1 the first round finds 3 and 5 and goes
        // on, the second finds no opening mark and 7, which is returned. A missing opening mark
        // therefore ends the loop, before o + 1 could restart its search at the beginning.
        if (o > 0 && o < c)
            ++depth;
    } while (c != 0 && depth != 0);
    return c;
}

int FindInsertMacro(const QString& text, const QString& name)
{
    const QString key = QStringLiteral("{#insert ") + name;
    qsizetype i = 0;
    while (true) {
        const qsizetype at = text.indexOf(key, i, Qt::CaseInsensitive);
        if (at < 0)
            return 0;
        const qsizetype after = at + key.size();
        // The name must end here, or a search for "sig" would stop at "{#insert signature}". A
        // blank is accepted as well as the closing brace.
        if (after < text.size() && (text.at(after) == QLatin1Char('}') || text.at(after) == kBlank))
            return int(at + 1);
        i = at + 1;
    }
}

// The result starts with the match itself, and is empty when there is none.
QString CopyFromText(const QString& text, const QString& sub)
{
    if (sub.isEmpty())
        return {};
    const qsizetype at = text.indexOf(sub, 0, Qt::CaseInsensitive);
    return at < 0 ? QString() : text.mid(at);
}

// Compares case-folded text by character code, not by the user's locale, so the order is the same
// on every system. The result is reduced to -1, 0 or 1.
int CompareTextInvariant(const QString& a, const QString& b)
{
    const int r = folded(a).compare(folded(b));
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// A star has meaning only as the first or last character of the trimmed pattern; one in the middle
// is compared as it stands. An empty pattern matches only an empty text, and a pattern of "*" or
// "**" matches nothing.
bool MatchesWildcard(const QString& pattern, const QString& text)
{
    const QString p = pattern.trimmed().toLower();
    const QString t = text.toLower();
    const QChar star = QLatin1Char('*');
    if (p.isEmpty())
        return t.isEmpty();
    const bool lead = p.startsWith(star);
    const bool trail = p.size() > 1 && p.endsWith(star);
    if (lead && trail) {
        const QString inner = p.mid(1, p.size() - 2);
        return !inner.isEmpty() && t.contains(inner);
    }
    if (lead) {
        const QString rest = p.mid(1);
        // A leading star stands for at least one character, so "*pad" does not match "pad". A
        // trailing star may stand for none: "note*" matches "note".
        return !rest.isEmpty() && t.size() > rest.size() && t.endsWith(rest);
    }
    if (trail)
        return t.startsWith(p.left(p.size() - 1));
    return t == p;
}

// Replaces the middle of a long text with an ellipsis, cutting at separators where it can. With
// "/" as separator, maxLen 20 and both minimums 3, "C:/docs/letters/note.txt" (24 long) becomes
// "C:/docs/…/note.txt".
QString ShortenText(const QString& text, int maxLen, int minStart, int minEnd, const QString& separators)
{
    const int len = int(text.size());
    if (len <= maxLen)
        return text;
    // Checked after the early return, so unfit minimums throw only for a text that needs
    // shortening.
    if (maxLen - 1 < minStart + minEnd || minStart < 0 || minEnd < 0)
        throw EVdkError(QStringLiteral("Wrong minimum values!"));

    // c: characters of the end part after the first one (the end part is c + 1 long).
    int c = -1;
    int best = 0;
    for (QChar sep : separators) {
        const int e = int(text.lastIndexOf(sep)) + 1;  // 1-based, 0 when absent
        if (e == 0)
            continue;
        // Of the separators whose end part has the minimum length and leaves room for the start,
        // the rightmost wins, which gives the shortest end part. In the example e is 16 and c
        // becomes 24 - 16 = 8.
        if (len - e >= minEnd && maxLen - 1 >= (len - e) + minStart && e > best)
            best = e;
    }
    c = best > 0 ? len - best : minEnd;

    int b = minStart;
    int s = 0;
    // The start grows until b, the ellipsis and the c + 1 end characters fill maxLen, and s
    // remembers the last separator passed. In the example b reaches 10 and s is 8, so the start is
    // cut back to "C:/docs/".
    while (c + b + 1 < maxLen - 1 && b < len) {
        const QChar ch = text.at(b);  // the character at 1-based position b + 1
        ++b;
        if (separators.contains(ch))
            s = b;
    }
    return text.left(s > 0 ? s : b) + QChar(0x2026) + text.right(c + 1);
}

// Digits and line breaks count as special here; the blank and the tab do not.
bool IsSpecialChar(QChar ch)
{
    static const QString special = QStringLiteral("0123456789~`!@#$%^&*()-_=+{}[];:\"'<>,.?/|\\")
        + QChar(0x00A4) + QChar(0x00B0) + QChar(0x00A7) + QChar(0x00E7) + QChar(0x00A8)
        + QChar(0x00A3) + QChar(0x00DF) + QLatin1Char('\r') + QLatin1Char('\n');
    return special.contains(ch);
}

// The index counts from 1. Where there is no such character the result is a string holding one
// NUL, not an empty string, so test its content and not its length; CharAfter does the same.
QString CharBefore(const QString& text, int index)
{
    if (index < 2 || index - 1 > text.size())
        return QString(QChar(0));
    return QString(text.at(index - 2));
}

QString CharAfter(const QString& text, int index)
{
    if (index >= text.size() || index < 0)
        return QString(QChar(0));
    // Index from 0 of the character after the one at index counted from 1; an index of 0 gives the
    // first character.
    return QString(text.at(index));
}

// Returns the nearest position at or before p that holds no delimiter. The answer 1 also stands
// for "none found" and for a p behind the end, so the character at 1 may itself be a delimiter.
int SkipDelimitersBack(const QString& text, int p, const QString& delims)
{
    if (p > text.size())
        return 1;
    for (int i = p; i >= 1; --i)
        if (!delims.contains(text.at(i - 1)))
            return i;
    return 1;
}

int FindDelimiterBack(const QString& text, int p, const QString& delims)
{
    if (p < 1 || p > text.size())
        return 0;
    for (int i = p; i >= 1; --i)
        if (delims.contains(text.at(i - 1)))
            return i;
    return 0;
}

// Returns the position of the delimiter before the word, so the word starts one further on; 0
// means it starts the text. In "ab cd  " from 7 the trailing blanks are skipped back to 5, and the
// result is 3. A p outside the text comes back unchanged.
int FindWordStartBack(const QString& text, int p, const QString& delims)
{
    if (p < 1 || p > text.size())
        return p;
    if (delims.contains(text.at(p - 1)))
        p = SkipDelimitersBack(text, p, delims);
    return FindDelimiterBack(text, p, delims);
}

QString RemoveTrailingCRLF(const QString& text)
{
    if (text.size() > 1 && text.endsWith(QLatin1String("\r\n")))
        return text.left(text.size() - 2);
    return text;
}

QString RemoveRTFLastPar(const QString& text)
{
    // The ending is five characters long; its brace is put back because it closes the RTF group.
    if (text.size() > 4 && text.endsWith(QLatin1String("\\par}")))
        return text.left(text.size() - 5) + QLatin1Char('}');
    return text;
}

QString ControlCharsToSpaces(const QString& text)
{
    // Trimming comes first so that tabs and line breaks at the ends vanish instead of turning into
    // blanks. Inside the text each control character becomes its own blank, so a CR LF pair gives
    // two.
    QString s = text.trimmed();
    for (QChar& c : s)
        if (c.unicode() < 32)
            c = kBlank;
    return s;
}

QString RemoveChars(const QString& text, const QString& chars)
{
    QString s;
    s.reserve(text.size());
    for (QChar c : text)
        if (!chars.contains(c))
            s += c;
    return s;
}

// Takes off one pair of quotes at most and leaves doubled quotes inside as they are. A single
// quote mark alone is kept.
QString TrimQuotes(const QString& text)
{
    const QString s = text.trimmed();
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"')))
        return s.mid(1, s.size() - 2);
    return s;
}

QString RemoveWildcardStars(const QString& text)
{
    QString s = text;
    if (s.startsWith(QLatin1Char('*')))
        s.remove(0, 1);
    if (s.endsWith(QLatin1Char('*')))
        s.chop(1);
    return s;
}

// Removes the marks and keeps the text between them. A closing mark goes only when an opening one
// is pending: "a)b(c)" becomes "a)bc". An opening mark goes even if it is never closed.
QString RemoveBracketMarks(const QString& text, const QString& open, const QString& close)
{
    if (open.isEmpty() || close.isEmpty())
        return text;
    QString out;
    int pending = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (QStringView(text).mid(i).startsWith(open)) {
            ++pending;
            i += open.size();
        } else if (pending > 0 && QStringView(text).mid(i).startsWith(close)) {
            --pending;
            i += close.size();
        } else {
            out += text.at(i++);
        }
    }
    return out;
}

QString UTF8BytesStr(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    QString s;
    s.reserve(bytes.size());
    // The cast matters where char is signed: bytes from 0x80 up would otherwise arrive as negative
    // values.
    for (char b : bytes)
        s += AnsiByteToChar(static_cast<unsigned char>(b));
    return s;
}

QByteArray TextToUtf16LE(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    // Writes the low byte first whatever the machine's own byte order, without a byte order mark
    // or a terminator. Surrogate pairs pass through as two units.
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

QString NormalizeEmailAtDot(const QString& text)
{
    QString s = text;
    // The forms with blanks around them must come first: "a (dot) b" becomes "a.b", but would
    // become "a . b" if the bare form were replaced before.
    static const char* const forms[] = {" (%1) ", " [%1] ", " {%1} ", "(%1)", "[%1]", "{%1}"};
    for (const char* form : forms) {
        s.replace(QString::fromLatin1(form).arg(QLatin1String("at")), QStringLiteral("@"), Qt::CaseInsensitive);
        s.replace(QString::fromLatin1(form).arg(QLatin1String("dot")), QStringLiteral("."), Qt::CaseInsensitive);
    }
    return s;
}

QString ExtractAfterAt(const QString& text)
{
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    return at < 0 ? text : text.mid(at + 1);
}

QString AddHTTPPrefix(const QString& text)
{
    if (text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("ftp://")))
        return text;
    return QStringLiteral("http://") + text;
}

QString ExtractURLName(const QString& url)
{
    // Without a slash lastIndexOf gives -1, so the whole text is the name; with a slash at the end
    // the name is empty.
    return url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtractURLPath(const QString& url)
{
    const qsizetype at = url.lastIndexOf(QLatin1Char('/'));
    return at < 0 ? QString() : url.left(at);
}

QString RemoveFTPPrefix(const QString& text)
{
    if (text.startsWith(QLatin1String("ftp://"), Qt::CaseInsensitive))
        return text.mid(6);
    return text;
}

// Cuts only the prefix and the path; a login in front of the host stays in the result.
QString ExtractFTPServer(const QString& location)
{
    const QString rest = RemoveFTPPrefix(location);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    return slash < 0 ? rest : rest.left(slash);
}

TFTPLocation ParseFTPLocation(const QString& location)
{
    TFTPLocation loc;
    QString rest = location;
    if (rest.startsWith(QLatin1String("PASV "), Qt::CaseInsensitive)) {
        loc.Passive = true;
        rest.remove(0, 5);
    }
    rest = RemoveFTPPrefix(rest);

    const qsizetype firstAt = rest.indexOf(QLatin1Char('@'));
    if (firstAt >= 0) {
        // A password may hold "@": the login runs to the last "@" before the
        // first "/" that follows the first "@" (the path may hold "@" too).
        const qsizetype slash = rest.indexOf(QLatin1Char('/'), firstAt);
        const qsizetype at = rest.lastIndexOf(QLatin1Char('@'), slash < 0 ? -1 : slash - 1);
        const QString login = rest.left(at);
        // The first colon ends the user name, so the password may hold colons itself: "u:p@q@host"
        // gives user "u" and password "p@q".
        const qsizetype colon = login.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            loc.User = login.left(colon);
            loc.Password = login.mid(colon + 1);
        }
        rest.remove(0, at + 1);
    }

    // The port is read from behind the path, as in "host/dir:2121": what precedes the colon is
    // split into host and path below. A port that is not a number becomes 21.
    const qsizetype colon = rest.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        loc.Host = rest.left(colon);
        bool ok = false;
        const int port = rest.mid(colon + 1).toInt(&ok);
        loc.Port = ok ? port : 21;
    } else {
        loc.Host = rest;
    }
    const qsizetype slash = loc.Host.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        loc.Path = loc.Host.mid(slash + 1);
        loc.Host.truncate(slash);
    }
    return loc;
}

void ParseFTPLocation(const QString& location, QString& host, QString& user, QString& password,
                      QString& path, int& port, bool& passive)
{
    // Parsed completely before the first assignment, so location may be the same string as one of
    // the outputs. Every output is overwritten.
    const TFTPLocation loc = ParseFTPLocation(location);
    host = loc.Host;
    user = loc.User;
    password = loc.Password;
    path = loc.Path;
    port = loc.Port;
    passive = loc.Passive;
}

// Rebuilds the location from host and path alone; the port and the passive mark are dropped along
// with the login.
QString FTPLocationWithoutLogin(const QString& location)
{
    const TFTPLocation loc = ParseFTPLocation(location);
    QString s = QStringLiteral("ftp://") + loc.Host;
    if (!loc.Path.isEmpty())
        s += QLatin1Char('/') + loc.Path;
    return s;
}

QString ReplaceFileNameExt(const QString& fileName, const QString& newName, const QString& ext,
                           bool quiet, bool replaceName)
{
    QString result = quiet ? fileName : QString();
    qsizetype i = fileName.size() - 1;
    while (i >= 0) {
        const QChar c = fileName.at(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':'))
            break;
        --i;
    }
    // A bare name without a separator is not changed: the result is the name itself when quiet,
    // else an empty string.
    if (i < 0)
        return result;
    if (fileName.at(i) == QLatin1Char(':')) {
        if (!quiet)
            throw EVdkError(QStringLiteral("Wrong file name!"));
        return result;
    }
    const QString oldPart = fileName.mid(i + 1);
    QString part;
    if (replaceName) {
        part = newName + QLatin1Char('.') + ext;
    } else {
        // Only the last extension changes, so "a.b.vkp" and "a.c.vkp" stay apart.
        const qsizetype dot = oldPart.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0) {
            const QString oldExt = oldPart.mid(dot + 1);
            // An extension that differs only in case keeps its old spelling.
            part = oldExt.compare(ext, Qt::CaseInsensitive) == 0 ? oldPart : oldPart.left(dot + 1) + ext;
        } else {
            part = oldPart + QLatin1Char('.') + ext;
        }
        // For a path that ends in a separator, part is only "." and the extension so far, and
        // newName goes in front of it.
        if (oldPart.isEmpty())
            part = newName + part;
    }
    return fileName.left(i + 1) + part;
}

// The key under which program names are compared: "Editor.EXE" and " editor" both give "editor".
// Entries keep their own spelling; only lookups use the key.
QString AppNameKey(const QString& program)
{
    QString key = program.trimmed().toLower();
    if (key.endsWith(QLatin1String(".exe")))
        key.chop(4);
    return key;
}

bool SameAppName(const QString& a, const QString& b)
{
    return AppNameKey(a) == AppNameKey(b);
}

// Counts from 0 and gives -1 for no match. An empty program finds the entry that holds for every
// program.
int IndexOfApp(const TAppList& list, const QString& program)
{
    const QString key = AppNameKey(program);
    for (qsizetype i = 0; i < list.size(); ++i)
        if (AppNameKey(list.at(i).Program) == key)
            return int(i);
    return -1;
}

void SplitAppEntry(const QString& entry, QString& titles, QString& program)
{
    const QString e = entry.trimmed();
    titles.clear();
    program.clear();
    // An entry that begins with a quote has titles only; its empty program makes it apply to every
    // program.
    if (e.startsWith(QLatin1Char('"'))) {
        titles = e;
        return;
    }
    qsizetype quote = -1;
    for (const char* marker : {".exe \"", ".com \"", ".bat \"", ".dll \""}) {
        const qsizetype at = e.indexOf(QLatin1String(marker));
        if (at >= 0) {
            // The quote is the sixth character of each marker, so + 5 points at it: in editor.exe
            // "*.txt" the marker is found at 6 and the titles start at 11.
            quote = at + 5;
            break;
        }
    }
    // Linux programs have no extension (and Windows lists may use any case):
    // the first blank followed by a double quote ends the program name.
    if (quote < 0) {
        const qsizetype at = e.indexOf(QLatin1String(" \""));
        if (at >= 0)
            quote = at + 1;
    }
    if (quote < 0) {
        program = e;
        return;
    }
    program = e.left(quote).trimmed();
    titles = e.mid(quote);
}

bool AppListMatches(const TAppList& list, const QString& app, const QString& caption)
{
    const auto matches = [&](const TAppEntry& entry) {
        // An entry without titles accepts any caption.
        if (entry.Titles.isEmpty())
            return true;
        for (const QString& pattern : entry.Titles)
            if (MatchesWildcard(pattern, caption))
                return true;
        return false;
    };
    if (!app.isEmpty()) {
        const int i = IndexOfApp(list, app);
        if (i >= 0 && matches(list.at(i)))
            return true;
    }
    // Also reached when the program has an entry of its own whose titles do not fit, so the
    // general entry can still match.
    const int every = IndexOfApp(list, QString());
    return every >= 0 && matches(list.at(every));
}

// Adds to the list without clearing it. Entries whose names have the same key are merged, and the
// first one that brings titles sets them; later titles for that program are ignored.
void ParseAppList(const QString& text, TAppList& list)
{
    TSplitResult entries;
    SplitStr(text, entries, QStringLiteral("|"));
    for (const QString& entry : entries) {
        QString titles, program;
        SplitAppEntry(entry, titles, program);
        if (program.isEmpty() && titles.isEmpty())
            continue;
        int index = IndexOfApp(list, program);
        if (index < 0) {
            list.append(TAppEntry{program, {}});
            index = int(list.size() - 1);
        }
        if (!titles.isEmpty() && list[index].Titles.isEmpty())
            ExtractQuotedParts(titles, list[index].Titles, QLatin1Char('"'));
    }
}

// The counterpart of ExtractQuotedParts: quotes inside a part are doubled. Each part gets a blank
// in front, so the result can follow a program name directly.
QString QuoteStrings(const QStringList& parts)
{
    QString s;
    for (const QString& part : parts) {
        QString quoted = part;
        quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
        s += QStringLiteral(" \"") + quoted + QLatin1Char('"');
    }
    return s;
}

QString AppListToText(const TAppList& list)
{
    QStringList entries;
    for (const TAppEntry& e : list) {
        const QString titles = QuoteStrings(e.Titles);
        // Without a program the leading blank is trimmed off, so that the entry starts with the
        // quote.
        entries.append(e.Program.isEmpty() ? titles.trimmed() : e.Program + titles);
    }
    return entries.join(QLatin1Char('|'));
}

void ClearAppList(TAppList& list)
{
    list.clear();
}

// Scans from the end, so the words come out last first: "one two" gives "two", "one". Runs of
// separators produce no empty words.
int SplitWords(const QString& text, TWordsAr& words, const QString& separators)
{
    words.clear();
    qsizetype end = text.size();
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (separators.contains(text[i])) {
            if (end - i - 1 > 0)
                words.append(text.mid(i + 1, end - i - 1));
            end = i;
        }
    }
    // What is left before the first separator found; end is 0 when the text starts with a
    // separator or is empty.
    if (end > 0)
        words.append(text.left(end));
    return int(words.size());
}


QString WrapAtWords(const QString& text, int width)
{
    QStringList out;
    QString unified = text;
    // The CR LF pairs go first, or each would turn into two line breaks.
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& paragraph : unified.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // The 1 is the blank between the words. A word longer than width is not split but gets
            // a line of its own.
            if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
                out << line;
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        // Runs for an empty paragraph too, which keeps blank lines in the result.
        out << line;
    }
    return out.join(QLatin1Char('\n'));
}

QString CutAtWord(const QString& text, int maxLen)
{
    if (text.size() <= maxLen)
        return text;
    if (maxLen <= 1)
        return text.left(maxLen);
    const qsizetype blank = text.left(maxLen).lastIndexOf(QRegularExpression(QStringLiteral("\\s")));
    // Either branch keeps at most maxLen - 1 characters, leaving room for the ellipsis. A blank at
    // index 0 is not used, since nothing would be left before it.
    QString kept = blank > 0 ? text.left(blank) : text.left(maxLen - 1);
    // Drops marks that would hang before the ellipsis: "one, two" cut to 6 keeps "one," first and
    // ends as "one…".
    while (!kept.isEmpty() && (kept.back().isSpace() || QStringLiteral(",;:-").contains(kept.back())))
        kept.chop(1);
    return kept + QChar(0x2026);
}

} // namespace vdk
