/*
 * Guesses how the lines of a text split into fields, then splits them. DetectLineSeparator puts a
 * sample of lines into a TSuffixTree, takes the longest run of separator characters that enough of
 * them share, and lets a plain table separator overrule it. With a delimiter given,
 * GuessTextLayout chooses a layout, PreviewFields cuts one line, and ReadTextRecords cuts all
 * lines and understands quotes. The tree counts strings per node; fStringCount and ScanIndex keep
 * one string from counting twice at the same node.
 */
#include "importexport/SeparatorDetection.h"

#include <QChar>
#include <QHash>

#include <algorithm>

namespace {

constexpr char16_t kSeparators[] = {9,  32, 126, 96, 33, 64, 35, 36, 37, 94, 38, 42,  45,  95,  61,
                                    43, 59, 58,  44, 46, 63, 47, 124, 92, 164, 176, 167, 168, 60, 62};

qsizetype CommonPrefix(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

bool HasSeparator(const QString& text)
{
    return std::any_of(text.begin(), text.end(), IsSeparatorChar);
}

} // namespace

bool IsSeparatorChar(QChar c)
{
    return std::find(std::begin(kSeparators), std::end(kSeparators), c.unicode()) != std::end(kSeparators);
}

TSuffixTree::TSuffixTree()
{
    Clear();
}

void TSuffixTree::Clear()
{
    fNodes.clear();
    fNodes.push_back(TNode{});
    fStringCount = 0;
}

// The new node carries the current string's number, so that string has already been counted there.
// Nodes are named by index because adding one can move the others.
int TSuffixTree::NewNode(const QString& value, int count)
{
    fNodes.push_back(TNode{value, count, fStringCount, {}});
    return int(fNodes.size()) - 1;
}

// Several suffixes of one string can pass the same node, but the string counts there once:
// "banana" holds "a" three times and adds 1.
void TSuffixTree::Count(int node)
{
    TNode& n = fNodes[size_t(node)];
    if (n.ScanIndex != fStringCount) {
        ++n.Count;
        n.ScanIndex = fStringCount;
    }
}

// The number goes up before the suffixes go in, so that they all count as one string. "abc" adds
// "abc", "bc" and "c", which makes every substring the start of some path.
void TSuffixTree::Add(const QString& word)
{
    if (word.isEmpty())
        return;
    ++fStringCount;
    for (qsizetype i = 0; i < word.size(); ++i)
        Insert(word.mid(i));
}

void TSuffixTree::Insert(const QString& suffix)
{
    int node = 0;
    qsizetype pathLength = 0; // characters of the path to node
    qsizetype matched = 0;    // of those, how many the suffix shares
    // How node stood before this string counted it: a split-off rest of its
    // label was not passed by this string and keeps that.
    int countBefore = 0;
    int scanBefore = 0;
    for (;;) {
        int next = -1;
        // Below a node whose own path the suffix left, no child can match further.
        if (matched == pathLength) {
            for (int child : fNodes[size_t(node)].Children) {
                const QString& label = fNodes[size_t(child)].Value;
                if (label == suffix) {
                    Count(child);
                    return;
                }
                const qsizetype m = matched + CommonPrefix(label, QStringView(suffix).mid(matched));
                if (m <= matched)
                    continue;
                next = child;
                pathLength += label.size();
                matched = m;
                break;
            }
        }
        if (next >= 0) {
            countBefore = fNodes[size_t(next)].Count;
            scanBefore = fNodes[size_t(next)].ScanIndex;
            Count(next);
            node = next;
            continue;
        }
        if (node == 0) {
            const int leaf = NewNode(suffix, 1);
            fNodes[0].Children.push_back(leaf);
            return;
        }
        const qsizetype labelLength = fNodes[size_t(node)].Value.size();
        // The path above this node takes up pathLength - labelLength characters; what matched
        // beyond that stays in the label. When "abd" of a second string meets the leaf "abc" of
        // the first, keep is 2: "ab" now counts 2 and gets the children "c" and "d" with 1 each.
        const qsizetype keep = matched - (pathLength - labelLength);
        if (matched < pathLength) {
            const QString tail = fNodes[size_t(node)].Value.mid(keep);
            const int rest = NewNode(tail, countBefore);
            // NewNode marked the rest as seen by the current string, which passed only the kept
            // part. Without the old number, a later suffix of this string that does reach the rest
            // would not be counted there.
            fNodes[size_t(rest)].ScanIndex = scanBefore;
            fNodes[size_t(rest)].Children = std::move(fNodes[size_t(node)].Children);
            fNodes[size_t(node)].Children = {rest};
            fNodes[size_t(node)].Value.truncate(keep);
        }
        if (suffix.size() > matched) {
            const int leaf = NewNode(suffix.mid(matched), 1);
            fNodes[size_t(node)].Children.push_back(leaf);
        }
        return;
    }
}

// Goes depth first with its own stack. Only a longer path replaces the best one, so among equal
// lengths the first visited wins.
QString TSuffixTree::Walk(int countNeeded, TWalk kind) const
{
    QString best;
    struct TStep {
        int Node;
        QString Path;
    };
    std::vector<TStep> stack{{0, QString()}};
    while (!stack.empty()) {
        TStep step = std::move(stack.back());
        stack.pop_back();
        const TNode& n = fNodes[size_t(step.Node)];
        if (step.Node != 0) {
            bool counts = step.Path.size() > best.size();
            if (kind == TWalk::Special)
                counts = counts && step.Path != QLatin1String(" ") && HasSeparator(step.Path);
            // A node with children is a text that goes on in several ways, or goes on and also
            // ends, so it occurs more than once. For "banana" the longest is "ana".
            if (kind == TWalk::Repeated)
                counts = counts && !n.Children.empty();
            if (counts)
                best = step.Path;
        }
        // Children pushed last first, so that they are visited in their order.
        for (auto it = n.Children.rbegin(); it != n.Children.rend(); ++it) {
            const TNode& child = fNodes[size_t(*it)];
            // A string cannot pass a child without passing its parent, so counts never grow
            // downwards and a branch can be dropped whole.
            if (kind != TWalk::Repeated && child.Count < countNeeded)
                continue;
            stack.push_back({*it, step.Path + child.Value});
        }
    }
    return best;
}

QString TSuffixTree::GetLongestCommonSubstring(int countNeeded) const
{
    return Walk(countNeeded, TWalk::Common);
}

QString TSuffixTree::GetLongestCommonSubstringSpecial(int countNeeded) const
{
    return Walk(countNeeded, TWalk::Special);
}

QString TSuffixTree::LongestRepeatedSubstring() const
{
    return Walk(0, TWalk::Repeated);
}

QString TSuffixTree::GetLongestSeparator(int countNeeded) const
{
    const QString common = GetLongestCommonSubstringSpecial(countNeeded);
    QString result;
    QString run;
    for (QChar c : common) {
        if (IsSeparatorChar(c)) {
            run += c;
            continue;
        }
        if (run != QLatin1String(" ") && run.size() > result.size())
            result = run;
        run.clear();
    }
    // The last run needs no test for a lone space: that could win only when nothing else was
    // found, and then the fallback below gives the same result.
    if (run.size() > result.size())
        result = run;
    if (result.isEmpty() && common.contains(QLatin1Char(' ')))
        result = QStringLiteral(" ");
    return result;
}

QString TSuffixTree::GetLongestPalindrome(const QString& original)
{
    // Drops whatever strings were added before; afterwards the tree holds just the text and its
    // reverse.
    Clear();
    QString reversed = original;
    std::reverse(reversed.begin(), reversed.end());
    Add(original);
    Add(reversed);
    return GetLongestCommonSubstring(WordsCount());
}

namespace {

// How often the character separates fields of the line: quoted values do not count.
int FieldSeparations(const QString& line, QChar separator)
{
    int count = 0;
    bool quoted = false;
    for (QChar c : line) {
        // A doubled quote inside a value switches twice and so changes nothing. With ";" the line
        // a;"b;c";d gives 2.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == separator && !quoted)
            ++count;
    }
    return count;
}

// A field separator of a table: on nearly every line, the same number of times.
bool SeparatesFieldsOfEveryLine(const QStringList& lines, QChar separator)
{
    QHash<int, int> counts;
    for (const QString& line : lines)
        ++counts[FieldSeparations(line, separator)];
    int commonCount = 0, commonLines = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > commonLines) {
            commonCount = it.key();
            commonLines = it.value();
        }
    // The division rounds down: 9 of 10 lines are enough, and 4 of 5. A character missing from
    // most lines has the common count 0 and is refused.
    return commonCount > 0 && commonLines >= qsizetype(lines.size()) * 90 / 100;
}

} // namespace

QString DetectLineSeparator(const QStringList& lines)
{
    qsizetype first = 0;
    qsizetype last = lines.size() - 1;
    // From 8 lines on, the first two and the last two are left out and nothing beyond index 499 is
    // read: 8 lines give the indexes 2 to 5.
    if (lines.size() >= 8) {
        first = 2;
        last = std::min<qsizetype>(lines.size() - 3, 499);
    }
    TSuffixTree tree;
    QStringList used;
    for (qsizetype i = first; i <= last; ++i) {
        // The cut bounds the work, as the tree takes in every suffix. A blank line adds nothing to
        // the tree but still raises the number of lines needed below.
        used << lines.at(i).trimmed().left(kSeparatorLineChars);
        tree.Add(used.last());
    }
    const QString common = tree.GetLongestSeparator(int(used.size()) * 90 / 100);
    // The longest common run can lie inside the values (the "://" and "/" of web
    // addresses, the "/" of dates): a table's own separator, splitting every line
    // alike, comes first.
    static const QChar tableSeparators[] = {u'\t', u';', u',', u'|'};
    for (QChar separator : tableSeparators)
        if (common == QString(separator))
            return common;
    for (QChar separator : tableSeparators)
        if (!used.isEmpty() && SeparatesFieldsOfEveryLine(used, separator))
            return QString(separator);
    return common;
}

// Rests on the numeric order of the layout constants: a new one has to stand among those with as
// many fields.
int FieldCount(int layout)
{
    return layout <= tlWholeLine ? 1 : layout <= tlTextFirst ? 2 : 3;
}

namespace {

// The first delimiter after the line's first character with text after it.
qsizetype UsableDelimiter(const QString& line, const QString& delimiter)
{
    if (delimiter.isEmpty())
        return -1;
    const qsizetype at = line.indexOf(delimiter, 1);
    return at > 0 && at + delimiter.size() < line.size() ? at : -1;
}

} // namespace

int GuessTextLayout(const QStringList& lines, const QString& delimiter)
{
    for (const QString& line : lines) {
        const qsizetype at = UsableDelimiter(line, delimiter);
        if (at < 0)
            continue;
        if (line.lastIndexOf(delimiter, -1, Qt::CaseInsensitive) != at)
            return tlDescTextAutotext;
        // With two fields the longer side is taken for the text: "brb;be right back" has 3
        // characters before the delimiter and 13 after it, so the abbreviation comes first. Equal
        // sides give the same answer.
        return at > line.size() - at - delimiter.size() ? tlTextFirst : tlAutotextFirst;
    }
    return tlWholeLine;
}

QStringList PreviewFields(const QString& line, const QString& delimiter, int layout)
{
    const int fields = FieldCount(layout);
    if (fields == 1)
        return {line};
    const qsizetype at = UsableDelimiter(line, delimiter);
    if (at < 0)
        return {};
    const QString rest = line.mid(at + delimiter.size());
    if (fields == 2)
        return {line.left(at), rest};
    const qsizetype lastAt = line.lastIndexOf(delimiter, -1, Qt::CaseInsensitive);
    if (lastAt == at)
        return {line.left(at), rest, QString()};
    // The middle field reaches to the last delimiter: "a;b;c;d" gives "a", "b;c" and "d".
    return {line.left(at), line.mid(at + delimiter.size(), lastAt - at - delimiter.size()),
            line.mid(lastAt + delimiter.size())};
}

// With a delimiter and more than one field, each record gets exactly that many entries; a short
// line is filled up with empty strings. Line keeps the index where the record began, since a
// quoted field can move index on.
std::vector<TTextRecord> ReadTextRecords(const QStringList& lines, const QString& delimiter, int fields)
{
    std::vector<TTextRecord> records;
    records.reserve(size_t(lines.size()));
    const QChar quote = QLatin1Char('"');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        TTextRecord record;
        record.Line = int(index);
        if (fields <= 1 || delimiter.isEmpty()) {
            record.Fields = {lines.at(index)};
            records.push_back(std::move(record));
            continue;
        }
        QString rest = lines.at(index);
        for (int f = 0; f < fields; ++f) {
            qsizetype start = 0;
            while (start < rest.size() && rest.at(start) == QLatin1Char(' '))
                ++start;
            if (start < rest.size() && rest.at(start) == quote) {
                QString field;
                qsizetype i = start + 1;
                bool closed = false;
                while (!closed) {
                    if (i >= rest.size()) {
                        // The field goes on in the next line, or ends with the text.
                        if (index + 1 >= lines.size())
                            break;
                        field += QStringLiteral("\r\n");
                        rest = lines.at(++index);
                        i = 0;
                        continue;
                    }
                    const QChar c = rest.at(i);
                    // The test for a doubled quote has to come before the one for a single quote,
                    // or its first half would close the field.
                    if (c == quote && i + 1 < rest.size() && rest.at(i + 1) == quote) {
                        field += quote;
                        i += 2;
                    } else if (c == quote) {
                        closed = true;
                        ++i;
                    } else {
                        field += c;
                        ++i;
                    }
                }
                record.Fields.append(field);
                // What stands between the closing quote and the next delimiter is dropped: "a;b"
                // x;c gives a;b and c. If the quote was never closed, the lines have run out and
                // the remaining fields stay empty.
                const qsizetype at = closed ? rest.indexOf(delimiter, i) : -1;
                rest = at < 0 ? QString() : rest.mid(at + delimiter.size());
                continue;
            }
            const qsizetype at = rest.indexOf(delimiter);
            record.Fields.append(at < 0 ? rest : rest.left(at));
            rest = at < 0 ? QString() : rest.mid(at + delimiter.size());
        }
        records.push_back(std::move(record));
    }
    return records;
}
