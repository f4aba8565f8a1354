/*
 * Wraps PCRE2's 16-bit library for QString text. The TRegEx constructor compiles the pattern into
 * a TRegExCode held by shared pointer; Match runs it and copies the group offsets into a
 * TRegExMatch, which keeps its own share of the code and the subject, so a result stays usable
 * after the TRegEx is gone. MatchAll repeats Match from where the previous match ended, and
 * Replace joins the untouched stretches of the subject with what ComputeReplacement builds for
 * each match.
 */
#include "core/RegEx.h"

// Must come before pcre2.h, which uses it to map names such as pcre2_match to their 16-bit
// functions.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace {

// The pointer goes into the string's own data and is good only while that string lives unchanged.
PCRE2_SPTR16 units(const QString& text)
{
    return reinterpret_cast<PCRE2_SPTR16>(text.utf16());
}

QString engineMessage(int code)
{
    PCRE2_UCHAR16 buffer[256];
    const int n = pcre2_get_error_message(code, buffer, 256);
    if (n < 0)
        return QStringLiteral("regular expression error %1").arg(code);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer), n);
}

// One shared, read-only match context carrying the limits; PCRE2 only reads it while matching.
pcre2_match_context* limitsContext()
{
    // A function-local static is initialised once even when several threads arrive together; the
    // context is kept until the program ends.
    static pcre2_match_context* const context = [] {
        pcre2_match_context* c = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(c, TRegEx::kMatchLimit);
        pcre2_set_depth_limit(c, TRegEx::kDepthLimit);
        return c;
    }();
    return context;
}

bool isLimitError(int rc)
{
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT
        || rc == PCRE2_ERROR_HEAPLIMIT || rc == PCRE2_ERROR_JIT_STACKLIMIT;
}

} // namespace

// Owns the compiled pattern: the last TRegEx or TRegExMatch to let go of it frees the code.
struct TRegExCode {
    pcre2_code* code = nullptr;
    int groups = 0;
    ~TRegExCode() { pcre2_code_free(code); }
};

TRegEx::TRegEx(const QString& pattern, unsigned options)
    : fPattern(pattern), fOptions(options)
{
    // PCRE2_UTF makes a surrogate pair count as one character. PCRE2_MATCH_INVALID_UTF tolerates
    // broken UTF-16 in subjects only; a lone surrogate in the pattern still fails to compile.
    uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (options & MultiLine) flags |= PCRE2_MULTILINE;
    if (options & CaseLess) flags |= PCRE2_CASELESS;
    if (options & DotAll) flags |= PCRE2_DOTALL;
    if (options & Extended) flags |= PCRE2_EXTENDED;
    if (options & Ungreedy) flags |= PCRE2_UNGREEDY;

    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(units(pattern), pattern.size(), flags, &error, &errorOffset, nullptr);
    if (!code)
        throw EVdkRegExError(engineMessage(error), qsizetype(errorOffset));
    auto holder = std::make_shared<TRegExCode>();
    holder->code = code;
    // Without JIT support the interpreter serves; matching works either way.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    uint32_t count = 0;
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &count);
    holder->groups = int(count);
    fCode = std::move(holder);
}

int TRegEx::GroupCount() const
{
    return fCode ? fCode->groups : 0;
}

int TRegEx::GroupNumber(const QString& name) const
{
    if (!fCode || name.isEmpty())
        return -1;
    // The name is passed without a length, so it needs the closing zero that utf16() supplies.
    // Errors come back negative and become -1.
    const int n = pcre2_substring_number_from_name(fCode->code, units(name));
    return n > 0 ? n : -1;
}

TRegExMatch TRegEx::Match(const QString& subject, qsizetype from) const
{
    // Code and subject are set before the match is tried, so GroupCount and Subject also work on a
    // result without a match.
    TRegExMatch result;
    result.fCode = fCode;
    result.fSubject = subject;
    if (!fCode || from < 0 || from > subject.size())
        return result;

    // Each call makes its own match data, so threads sharing one TRegEx do not write to the same
    // block.
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(fCode->code, nullptr), &pcre2_match_data_free);
    // The whole subject is passed with a start offset, not a cut-off copy, so lookbehinds and "^"
    // see the text before from.
    int rc = pcre2_match(fCode->code, units(subject), subject.size(), PCRE2_SIZE(from),
                         0, data.get(), limitsContext());
    // The JIT's own stack is small; a deep pattern gets a second chance in the
    // interpreter, which honours the depth limit instead.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
        rc = pcre2_match(fCode->code, units(subject), subject.size(), PCRE2_SIZE(from),
                         PCRE2_NO_JIT, data.get(), limitsContext());
    // An ordinary failure to match is negative too; only the limit codes set the flag.
    if (rc < 0) {
        result.fHitLimit = isLimitError(rc);
        return result;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
    const int pairs = fCode->groups + 1;
    // Groups that take no part keep -1. Matching (a)|(b) against "b" gives 0,1 for the whole
    // match, -1,-1 for group 1 and 0,1 for group 2.
    result.fOffsets.resize(size_t(pairs) * 2, -1);
    for (int i = 0; i < pairs && i < int(pcre2_get_ovector_count(data.get())); ++i) {
        if (ov[2 * i] == PCRE2_UNSET)
            continue;
        result.fOffsets[2 * i] = qsizetype(ov[2 * i]);
        result.fOffsets[2 * i + 1] = qsizetype(ov[2 * i + 1]);
    }
    result.fMatched = true;
    return result;
}

QList<TRegExMatch> TRegEx::MatchAll(const QString& subject) const
{
    QList<TRegExMatch> all;
    qsizetype from = 0;
    // The end position is included for the sake of empty matches. The pattern a* on "baa" gives
    // 0-0, 1-3 and 3-3; the step past the last one makes from 4, and the loop ends.
    while (from <= subject.size()) {
        TRegExMatch m = Match(subject, from);
        // A match stopped by a limit ends the list as well; the matches before it are kept.
        if (!m.HasMatch())
            break;
        all.append(m);
        qsizetype next = m.End();
        if (m.Length() == 0) {
            // Step over an empty match, keeping surrogate pairs whole.
            next = m.End() + 1;
            if (m.End() < subject.size() && subject.at(m.End()).isHighSurrogate()
                && m.End() + 1 < subject.size() && subject.at(m.End() + 1).isLowSurrogate())
                ++next;
        }
        from = next;
    }
    return all;
}

QString TRegEx::Replace(const QString& subject, const QString& replacement, bool all) const
{
    QString out;
    qsizetype copied = 0;
    // The matches are found in the original subject first, so inserted text is never searched.
    // With no match, copied stays 0 and the subject comes back whole.
    const QList<TRegExMatch> matches = all ? MatchAll(subject) : QList<TRegExMatch>{Match(subject)};
    for (const TRegExMatch& m : matches) {
        if (!m.HasMatch())
            break;
        out += QStringView(subject).mid(copied, m.Start() - copied);
        out += ComputeReplacement(m, replacement);
        copied = m.End();
    }
    out += QStringView(subject).mid(copied);
    return out;
}

int TRegExMatch::GroupCount() const
{
    return fCode ? fCode->groups : 0;
}

qsizetype TRegExMatch::Start(int group) const
{
    if (!fMatched || group < 0 || size_t(group) * 2 >= fOffsets.size())
        return -1;
    return fOffsets[size_t(group) * 2];
}

qsizetype TRegExMatch::End(int group) const
{
    if (!fMatched || group < 0 || size_t(group) * 2 >= fOffsets.size())
        return -1;
    return fOffsets[size_t(group) * 2 + 1];
}

qsizetype TRegExMatch::Length(int group) const
{
    const qsizetype s = Start(group);
    return s < 0 ? 0 : End(group) - s;
}

QString TRegExMatch::Captured(int group) const
{
    const qsizetype s = Start(group);
    return s < 0 ? QString() : fSubject.mid(s, End(group) - s);
}

QString TRegExMatch::Captured(const QString& name) const
{
    if (!fCode || name.isEmpty())
        return {};
    const int n = pcre2_substring_number_from_name(fCode->code, units(name));
    return n > 0 ? Captured(n) : QString();
}

namespace {

// Reads a group number at `i`: one digit, or two when that two-digit group exists.
// Returns -1 (and leaves i) when no digit stands there.
int readGroupNumber(const QString& r, qsizetype& i, int groupCount)
{
    if (i >= r.size() || r.at(i).unicode() < '0' || r.at(i).unicode() > '9')
        return -1;
    int n = r.at(i).unicode() - '0';
    ++i;
    // With 3 groups "12" reads as group 1 and leaves the "2" as text; with 12 groups it reads as
    // group 12.
    if (i < r.size() && r.at(i).unicode() >= '0' && r.at(i).unicode() <= '9') {
        const int two = n * 10 + (r.at(i).unicode() - '0');
        if (two <= groupCount) {
            n = two;
            ++i;
        }
    }
    return n;
}

bool isNameStart(QChar c)
{
    return c == QLatin1Char('_') || (c.unicode() < 128 && c.isLetter());
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || (c.unicode() >= '0' && c.unicode() <= '9');
}

// Codes up to 38 are the control characters, the space and the marks from ! to &. The apostrophe,
// 39, is not a separator.
bool startsWordAfter(QChar c)
{
    static const QString separators = QStringLiteral("(*+,-.<[{") + QChar(0x00B7);
    return c.unicode() <= 38 || separators.contains(c);
}

QString initialCaps(const QString& text)
{
    QString s = text.toLower();
    bool up = true;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // A leading apostrophe does not use up the capital: "'tis o'neil-smith" becomes "'Tis
        // O'neil-Smith".
        if (up && c != QLatin1Char('\'')) {
            s[i] = c.toUpper();
            up = false;
        }
        if (startsWordAfter(c))
            up = true;
    }
    return s;
}

QString caseMapped(QChar how, const QString& text)
{
    switch (how.toUpper().unicode()) {
    case 'U': return text.toUpper();
    case 'L': return text.toLower();
    case 'F': {
        QString s = text.toLower();
        if (!s.isEmpty())
            s[0] = s.at(0).toUpper();
        return s;
    }
    default: return initialCaps(text);
    }
}

} // namespace

// Scans left to right. A recognised form appends its text, moves i past itself and continues the
// loop; anything else falls through to the last lines, which copy the "\" or "$" alone, so the
// next character is read afresh.
QString TRegEx::ComputeReplacement(const TRegExMatch& m, const QString& r)
{
    const int groups = m.GroupCount();
    const QString& subject = m.Subject();
    QString out;
    qsizetype i = 0;
    while (i < r.size()) {
        const QChar c = r.at(i);
        if ((c != QLatin1Char('\\') && c != QLatin1Char('$')) || i + 1 >= r.size()) {
            out += c;
            ++i;
            continue;
        }
        const bool dollar = c == QLatin1Char('$');
        const QChar next = r.at(i + 1);
        qsizetype j = i + 1;
        // Digits are tried first, on a cursor of their own, so i still points at the introducer
        // when none is found.
        const int number = readGroupNumber(r, j, groups);
        if (number >= 0) {
            out += m.Captured(number);
            i = j;
            continue;
        }
        switch (next.unicode()) {
        case '&': out += m.Captured(0); i += 2; continue;
        case '`': out += subject.left(m.Start()); i += 2; continue;
        case '\'': out += subject.mid(m.End()); i += 2; continue;
        // This is the highest number in the pattern, not the last group that matched: for (a)|(b)
        // on "a" it inserts nothing. Without groups it is 0, the whole match.
        case '+': out += m.Captured(groups); i += 2; continue;
        case '\\': case '$':
            // "\\", "\$" and "$$" are escapes; "$\" is a plain dollar sign.
            if (!dollar || next == QLatin1Char('$')) {
                out += next;
                i += 2;
                continue;
            }
            // So "$\1" gives a dollar sign followed by group 1.
            break;
        default: break;
        }
        if (dollar && next == QLatin1Char('_')) {
            out += subject;
            i += 2;
            continue;
        }
        if (dollar && next == QLatin1Char('{')) {
            const qsizetype close = r.indexOf(QLatin1Char('}'), i + 2);
            if (close > i + 2) {
                const QString inner = r.mid(i + 2, close - i - 2);
                bool isNumber = false;
                const int n = inner.toInt(&isNumber);
                // The braces end the number: "${1}0" is group 1 and then "0", whatever the group
                // count.
                if (isNumber && n >= 0) {
                    out += m.Captured(n);
                    i = close + 1;
                    continue;
                }
                const int byName = m.fCode ? pcre2_substring_number_from_name(m.fCode->code, units(inner)) : -1;
                if (byName > 0) {
                    out += m.Captured(byName);
                    i = close + 1;
                    continue;
                }
            }
        }
        if (!dollar && next == QLatin1Char('g') && i + 3 < r.size() && r.at(i + 2) == QLatin1Char('<')
            && isNameStart(r.at(i + 3))) {
            qsizetype k = i + 3;
            while (k < r.size() && isNameChar(r.at(k)))
                ++k;
            if (k < r.size() && r.at(k) == QLatin1Char('>')) {
                out += m.Captured(r.mid(i + 3, k - i - 3));
                i = k + 1;
                continue;
            }
        }
        // With one group that captured "hELLO", "\F12" gives "Hello2". Without a digit after the
        // letter nothing is mapped.
        if (!dollar && QStringLiteral("ULFIulfi").contains(next)) {
            qsizetype k = i + 2;
            const int n = readGroupNumber(r, k, groups);
            if (n >= 0) {
                out += caseMapped(next, m.Captured(n));
                i = k;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}
