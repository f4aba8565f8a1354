/*
 * Parses YAML text into a tree of TYamlNode by recursive descent over the text's lines. ReadYaml
 * builds a TYamlParser, and its Document method starts at the first line with content. Block looks
 * at how that content begins and hands it to Sequence, Mapping or Scalar, which come back to Block
 * for nested values. The methods share the line index fPos: whichever one reads a value leaves it
 * behind that value's last line, and the indentation of the next line tells the callers whether it
 * is still theirs. Collections in brackets are first gathered into one string and then parsed by
 * an index into it.
 */
#include "importexport/SimpleYaml.h"

#include "core/Exception.h"

#include <optional>

namespace {

// Deeper nesting than any match file has: a crafted file cannot exhaust the stack.
constexpr int kMaxDepth = 64;

// Blanks between tokens may be tabs, whereas Indent counts spaces only.
bool IsSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The dash needs a blank or the line's end after it, so "-5" and "---" are not items.
bool IsItem(QStringView content)
{
    return content == u"-" || content.startsWith(u"- ") || content.startsWith(u"-\t");
}

// The character an escape stands for in a double-quoted scalar; I is after the backslash.
QString Unescape(const QString& s, qsizetype& i)
{
    const QChar e = s.at(i++);
    const auto hex = [&](int digits) {
        const QString code = s.mid(i, digits);
        i += code.size();
        bool ok = false;
        const uint value = code.toUInt(&ok, 16);
        // Going through UCS-4 lets a code above FFFF become a surrogate pair, which a single QChar
        // could not hold.
        return ok && code.size() == digits ? QString::fromUcs4(reinterpret_cast<const char32_t*>(&value), 1) : QString();
    };
    switch (e.unicode()) {
    case 'n': return QStringLiteral("\n");
    case 't': return QStringLiteral("\t");
    case 'r': return QStringLiteral("\r");
    case '0': return QString(QChar(0));
    case 'a': return QString(QChar(7));
    case 'b': return QString(QChar(8));
    case 'e': return QString(QChar(27));
    case 'N': return QString(QChar(0x85));
    case '_': return QString(QChar(0xA0));
    case 'x': return hex(2);
    case 'u': return hex(4);
    case 'U': return hex(8);
    default: return QString(e); // \" \\ \/ and a blank stand for themselves
    }
}

// A quoted scalar on one line from its opening quote; I ends after the closing one.
std::optional<QString> QuotedOnLine(const QString& s, qsizetype& i)
{
    const QChar quote = s.at(i++);
    QString out;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c == quote) {
            // A doubled single quote is one quote character, not the end: 'it''s' gives it's.
            if (quote == QLatin1Char('\'') && i + 1 < s.size() && s.at(i + 1) == quote) {
                out += quote;
                i += 2;
                continue;
            }
            ++i;
            return out;
        }
        // A backslash that ends the string is taken as an ordinary character, because Unescape
        // needs one after it.
        if (quote == QLatin1Char('"') && c == QLatin1Char('\\') && i + 1 < s.size()) {
            ++i;
            out += Unescape(s, i);
            continue;
        }
        out += c;
        ++i;
    }
    // No closing quote on this line. Callers differ in what they make of it: KeyEnd sees no key,
    // KeyText keeps the raw text, and the readers of brackets raise an error.
    return std::nullopt;
}

// The index of the ":" that ends a key in a line's content; -1 when the content is no key.
qsizetype KeyEnd(const QString& c)
{
    // Brackets start a flow collection, so a ": " inside "{a: 1}" must not make the line a block
    // key.
    if (c.isEmpty() || c.startsWith(QLatin1Char('#')) || c.startsWith(QLatin1Char('[')) || c.startsWith(QLatin1Char('{')))
        return -1;
    qsizetype i = 0;
    // A quoted key is passed over as a whole, so colons inside it do not count: for "a: b": 1,
    // with its quotes, the result is 6.
    if (c.startsWith(QLatin1Char('"')) || c.startsWith(QLatin1Char('\''))) {
        if (!QuotedOnLine(c, i))
            return -1;
        while (i < c.size() && IsSpace(c.at(i)))
            ++i;
        return i < c.size() && c.at(i) == QLatin1Char(':') && (i + 1 == c.size() || IsSpace(c.at(i + 1))) ? i : -1;
    }
    for (; i < c.size(); ++i) {
        if (c.at(i) == QLatin1Char(':') && (i + 1 == c.size() || IsSpace(c.at(i + 1))))
            return i;
        // From here on the line is a comment, and a colon in it means nothing.
        if (c.at(i) == QLatin1Char('#') && i > 0 && IsSpace(c.at(i - 1)))
            return -1;
    }
    return -1;
}

// Keys are compared without their quotes and with escapes resolved, so "name" in quotes and a bare
// name are found alike.
QString KeyText(const QString& raw)
{
    if (raw.startsWith(QLatin1Char('"')) || raw.startsWith(QLatin1Char('\''))) {
        qsizetype i = 0;
        return QuotedOnLine(raw, i).value_or(raw);
    }
    return raw;
}

// A plain scalar's text up to a comment.
QString PlainText(QStringView s)
{
    // A "#" starts a comment only after a blank: "C# code # note" gives "C# code".
    for (qsizetype i = 1; i < s.size(); ++i)
        if (s.at(i) == QLatin1Char('#') && IsSpace(s.at(i - 1)))
            return s.left(i).trimmed().toString();
    return s.trimmed().toString();
}

// The kind is set even for an empty text, so a quoted empty value is a Scalar while a missing one
// is Null.
TYamlNode ScalarNode(const QString& text)
{
    TYamlNode node;
    node.Kind = TYamlNode::Scalar;
    node.Text = text;
    return node;
}

// Holds the lines and the position in them for one run. Sequence rewrites lines as it goes, so an
// instance is good for a single call of Document.
class TYamlParser {
public:
    explicit TYamlParser(const QString& text)
    {
        // Splitting at the line feed and dropping a carriage return before it reads both kinds of
        // line ends alike.
        for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            fLines.append(line.toString());
        }
        // A byte order mark left in place would become part of the first key's name.
        if (!fLines.isEmpty() && fLines[0].startsWith(QChar(0xFEFF)))
            fLines[0].remove(0, 1);
    }

    // A text of nothing but blanks, comments and marks gives a Null node.
    TYamlNode Document()
    {
        // Directives and the start mark of the first document.
        SkipBlank();
        while (fPos < fLines.size() && (fLines[fPos].startsWith(QLatin1Char('%')) || IsDocumentMark(fPos))) {
            ++fPos;
            SkipBlank();
        }
        if (fPos >= fLines.size())
            return {};
        // The root may itself be indented; its first line sets the column the others must match.
        TYamlNode root = Block(Indent(fPos), 0);
        SkipBlank();
        // Lines left over have no place in the root. With "  a: 1" followed by "b: 2" the mapping
        // at column 2 ends at the second line, which is reported here.
        if (fPos < fLines.size() && !IsDocumentMark(fPos))
            Fail(QStringLiteral("the indentation does not fit the lines above"));
        return root;
    }

private:
    // Since it does not return, callers go on below it as if their check had passed, as FlowScalar
    // does before using its optional text. The index counts from 0, the message from 1.
    [[noreturn]] void Fail(const QString& what) const
    {
        throw EVdkError(QStringLiteral("Line %1: %2.").arg(fPos + 1).arg(what));
    }

    // Three marks and then a blank or the line's end: "----" is ordinary content.
    bool IsDocumentMark(qsizetype i) const
    {
        const QString& l = fLines[i];
        return (l.startsWith(QLatin1String("---")) || l.startsWith(QLatin1String("..."))) && (l.size() == 3 || IsSpace(l.at(3)));
    }

    // A tab ends the count, so it does not add to the indentation.
    int Indent(qsizetype i) const
    {
        int n = 0;
        while (n < fLines[i].size() && fLines[i].at(n) == QLatin1Char(' '))
            ++n;
        return n;
    }

    // Comment lines count as blank for the structure. BlockScalar tests for empty lines itself,
    // because there a "#" is text.
    bool IsBlank(qsizetype i) const
    {
        const QString t = fLines[i].trimmed();
        return t.isEmpty() || t.startsWith(QLatin1Char('#'));
    }

    // Afterwards fPos is on a line with content or at the end, so callers check the bound before
    // they look at the line.
    void SkipBlank()
    {
        while (fPos < fLines.size() && IsBlank(fPos))
            ++fPos;
    }

    // Block and FlowValue both call this, and Flow passes its depth on, so brackets count on top
    // of the block nesting around them. Depth 64 passes, 65 fails.
    void Deeper(int depth) const
    {
        if (depth > kMaxDepth)
            Fail(QStringLiteral("the values are nested too deeply"));
    }

    // The node whose first line is the current one, its content at column Indent.
    TYamlNode Block(int indent, int depth)
    {
        Deeper(depth);
        const QString content = fLines[fPos].mid(indent);
        // Items must be tested before keys: "- a: 1" would also pass as a key named "- a".
        if (IsItem(content))
            return Sequence(indent, depth);
        if (KeyEnd(content) >= 0)
            return Mapping(indent, depth);
        // The owner's indentation is one less than the scalar's own, so further lines at the same
        // column still belong to it.
        return Scalar(indent - 1, indent, depth);
    }

    TYamlNode Sequence(int indent, int depth)
    {
        TYamlNode list;
        list.Kind = TYamlNode::List;
        // A line at another column or without a dash ends the list and stays unread for the
        // caller.
        for (SkipBlank(); fPos < fLines.size() && Indent(fPos) == indent && IsItem(QStringView(fLines[fPos]).mid(indent));
             SkipBlank()) {
            const QString& line = fLines[fPos];
            int column = indent + 1;
            while (column < line.size() && IsSpace(line.at(column)))
                ++column;
            // Nothing follows the dash, so the item is the deeper block below it. If the next line
            // is not deeper, as with another dash at the same column, the item is Null.
            if (column >= line.size() || line.at(column) == QLatin1Char('#')) {
                ++fPos;
                SkipBlank();
                const bool nested = fPos < fLines.size() && Indent(fPos) > indent;
                list.Items.append(nested ? Block(Indent(fPos), depth + 1) : TYamlNode());
                continue;
            }
            // The item's content as if it stood on its own line at its column.
            fLines[fPos] = QString(column, QLatin1Char(' ')) + line.mid(column);
            // With the dash blanked out, "- a: 1" becomes "  a: 1" and is read as a mapping at
            // column 2, which a following line "  b: 2" then joins. Block moves fPos on, so it is
            // not done here.
            list.Items.append(Block(column, depth + 1));
        }
        return list;
    }

    TYamlNode Mapping(int indent, int depth)
    {
        TYamlNode map;
        map.Kind = TYamlNode::Map;
        for (SkipBlank(); fPos < fLines.size() && Indent(fPos) == indent; SkipBlank()) {
            const QString content = fLines[fPos].mid(indent);
            const qsizetype colon = KeyEnd(content);
            if (colon < 0) {
                // A dash at the mapping's own column ends the mapping; whether the line fits is
                // left to the caller.
                if (IsItem(content))
                    break;
                Fail(QStringLiteral("a key with \":\" was expected"));
            }
            const QString key = KeyText(content.left(colon).trimmed());
            // Value starts right after the colon: "  name: x" has indent 2 and colon 4, hence
            // column 7. Repeated keys are all kept, and Find returns the first.
            map.Entries.append({key, Value(indent, indent + int(colon) + 1, depth)});
        }
        return map;
    }

    // The value that follows a key (or an item's dash) at column Column of the current line.
    TYamlNode Value(int ownerIndent, int column, int depth)
    {
        const QString& line = fLines[fPos];
        while (column < line.size() && IsSpace(line.at(column)))
            ++column;
        // Nothing but a comment after the key means that its value, if there is one, starts on a
        // later line.
        if (column >= line.size() || line.at(column) == QLatin1Char('#')) {
            ++fPos;
            SkipBlank();
            // A value must be indented deeper than its key, except a list, whose dashes may stand
            // at the key's own column. Another key at that column is the next entry and leaves
            // this one Null.
            if (fPos < fLines.size()
                && (Indent(fPos) > ownerIndent
                    || (Indent(fPos) == ownerIndent && IsItem(QStringView(fLines[fPos]).mid(ownerIndent)))))
                return Block(Indent(fPos), depth + 1);
            return {};
        }
        return Scalar(ownerIndent, column, depth);
    }

    // A scalar or flow collection from Column of the current line; its further
    // lines are those indented beyond OwnerIndent.
    TYamlNode Scalar(int ownerIndent, int column, int depth)
    {
        // Column must point at a character; Block and Value make sure of that. Only plain and
        // block texts need the owner's indentation, as quotes and brackets end at their closing
        // mark.
        const QChar c = fLines[fPos].at(column);
        if (c == QLatin1Char('|') || c == QLatin1Char('>'))
            return BlockScalar(ownerIndent, column);
        if (c == QLatin1Char('"') || c == QLatin1Char('\''))
            return Quoted(column);
        if (c == QLatin1Char('[') || c == QLatin1Char('{'))
            return Flow(column, depth);
        return Plain(ownerIndent, column);
    }

    TYamlNode Plain(int ownerIndent, int column)
    {
        QString text = PlainText(QStringView(fLines[fPos]).mid(column));
        ++fPos;
        // Further lines fold into one: a blank line between them is a line break.
        for (;;) {
            // Looks ahead without moving fPos, so blank lines that turn out not to belong to the
            // text stay unread.
            qsizetype next = fPos;
            int breaks = 0;
            while (next < fLines.size() && fLines[next].trimmed().isEmpty()) {
                ++next;
                ++breaks;
            }
            // A deeper line that looks like a key also ends the text, so a misplaced "b: 2" is
            // reported as an error rather than folded in. The bound is tested first because Indent
            // and IsBlank need an existing line.
            if (next >= fLines.size() || Indent(next) <= ownerIndent || IsBlank(next)
                || KeyEnd(fLines[next].trimmed()) >= 0)
                break;
            // The lines "a", "b", an empty one and "c" give "a b", a line break and "c".
            text += breaks ? QString(breaks, QLatin1Char('\n')) : QStringLiteral(" ");
            text += PlainText(fLines[next]);
            fPos = next + 1;
        }
        return ScalarNode(text);
    }

    // The indentation of further lines is not checked, since only the closing quote ends the text.
    TYamlNode Quoted(int column)
    {
        const QChar quote = fLines[fPos].at(column);
        QString out;
        qsizetype i = column + 1;
        for (;;) {
            // Fetched anew on each round, because the branches below move fPos to other lines.
            const QString& line = fLines[fPos];
            if (i >= line.size()) {
                // A line break inside the quotes folds into a blank; empty lines stay breaks.
                while (out.endsWith(QLatin1Char(' ')) || out.endsWith(QLatin1Char('\t')))
                    out.chop(1);
                int breaks = 0;
                ++fPos;
                while (fPos < fLines.size() && fLines[fPos].trimmed().isEmpty()) {
                    ++breaks;
                    ++fPos;
                }
                if (fPos >= fLines.size())
                    Fail(QStringLiteral("a quoted text is not closed"));
                // One line end gives a blank; with empty lines between, there are as many breaks
                // as empty lines and no blank.
                out += breaks ? QString(breaks, QLatin1Char('\n')) : QStringLiteral(" ");
                i = 0;
                while (i < fLines[fPos].size() && IsSpace(fLines[fPos].at(i)))
                    ++i;
                continue;
            }
            const QChar c = line.at(i);
            if (c == quote) {
                if (quote == QLatin1Char('\'') && i + 1 < line.size() && line.at(i + 1) == quote) {
                    out += quote;
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            if (quote == QLatin1Char('"') && c == QLatin1Char('\\')) {
                // Handled before Unescape, which needs a character after the backslash.
                if (i + 1 >= line.size()) {
                    // An escaped line end joins the lines without a blank.
                    ++fPos;
                    if (fPos >= fLines.size())
                        Fail(QStringLiteral("a quoted text is not closed"));
                    i = 0;
                    while (i < fLines[fPos].size() && IsSpace(fLines[fPos].at(i)))
                        ++i;
                    continue;
                }
                ++i;
                out += Unescape(line, i);
                continue;
            }
            out += c;
            ++i;
        }
        // After the closing quote only a comment may stand; anything else would be lost unnoticed.
        const QString rest = fLines[fPos].mid(i).trimmed();
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('#')))
            Fail(QStringLiteral("text follows a quoted value"));
        ++fPos;
        return ScalarNode(out);
    }

    TYamlNode BlockScalar(int ownerIndent, int column)
    {
        // PlainText cuts off a comment behind the header, which would otherwise fail as an unknown
        // mark.
        const QString header = PlainText(QStringView(fLines[fPos]).mid(column));
        const bool folded = header.startsWith(QLatin1Char('>'));
        QChar chomp;
        int given = 0;
        // The marks may come in either order, so "|2-" and "|-2" mean the same.
        for (qsizetype i = 1; i < header.size(); ++i) {
            const QChar c = header.at(i);
            if (c == QLatin1Char('-') || c == QLatin1Char('+'))
                chomp = c;
            else if (c.isDigit())
                given = c.digitValue();
            else
                Fail(QStringLiteral("a block text's header is not understood"));
        }
        ++fPos;
        // A given indentation counts from the owner: "|2" under a key at column 0 puts the text at
        // column 2. Without one, the first line that is not empty sets it.
        int indent = given ? ownerIndent + given : -1;
        if (indent < 0) {
            for (qsizetype i = fPos; i < fLines.size(); ++i)
                if (!fLines[i].trimmed().isEmpty()) {
                    indent = Indent(i);
                    break;
                }
        }
        QStringList lines;
        // When the first text line is not deeper than the owner, the block is empty and that line
        // is left to be read as the next key.
        while (fPos < fLines.size() && indent > ownerIndent) {
            const QString& line = fLines[fPos];
            if (line.trimmed().isEmpty())
                lines.append(QString());
            else if (Indent(fPos) >= indent)
                lines.append(line.mid(indent));
            else
                break;
            ++fPos;
        }
        // Empty lines at the end are taken off and counted, since the chomping mark decides about
        // them below.
        int trailing = 0;
        while (!lines.isEmpty() && lines.last().isEmpty()) {
            lines.removeLast();
            ++trailing;
        }
        QString out;
        if (!folded) {
            out = lines.join(QLatin1Char('\n'));
        } else {
            // In a folded text, a line that starts with a blank is not normal and keeps the breaks
            // around it.
            bool previousNormal = false;
            int empty = 0;
            bool first = true;
            for (const QString& line : std::as_const(lines)) {
                if (line.isEmpty()) {
                    ++empty;
                    continue;
                }
                const bool normal = !IsSpace(line.at(0));
                // Between two normal lines n empty lines give n breaks, and none gives a blank.
                // Beside an indented line there is one break more: "a" and "  b" stay on two
                // lines.
                if (!first)
                    out += empty ? QString(empty + (previousNormal && normal ? 0 : 1), QLatin1Char('\n'))
                                 : (previousNormal && normal ? QStringLiteral(" ") : QStringLiteral("\n"));
                else
                    out += QString(empty, QLatin1Char('\n'));
                out += line;
                first = false;
                previousNormal = normal;
                empty = 0;
            }
        }
        // For "a" and two empty lines, "+" gives three breaks after it, no mark gives one and "-"
        // gives none.
        if (chomp == QLatin1Char('+'))
            out += QString(trailing + 1, QLatin1Char('\n'));
        else if (chomp.isNull() && !out.isEmpty())
            out += QLatin1Char('\n');
        return ScalarNode(out);
    }

    // A flow collection, over as many lines as its brackets take.
    TYamlNode Flow(int column, int depth)
    {
        QString text;
        int open = 0;
        qsizetype i = column;
        for (;;) {
            const QString& line = fLines[fPos];
            for (; i < line.size(); ++i) {
                const QChar c = line.at(i);
                // Quoted parts are copied with their quotes, so brackets and "#" inside them are
                // not counted here and FlowScalar can still unquote them.
                if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                    const qsizetype start = i;
                    if (!QuotedOnLine(line, i))
                        Fail(QStringLiteral("a quoted text in brackets is not closed"));
                    text += line.mid(start, i - start);
                    // QuotedOnLine stopped behind the closing quote; stepping back makes up for
                    // the loop's own increment.
                    --i;
                    continue;
                }
                if (c == QLatin1Char('#') && i > 0 && IsSpace(line.at(i - 1)))
                    break;
                text += c;
                // Both kinds of brackets share one count. Whether they pair is found out in
                // FlowValue, which fails on "[a}".
                if (c == QLatin1Char('[') || c == QLatin1Char('{'))
                    ++open;
                else if ((c == QLatin1Char(']') || c == QLatin1Char('}')) && --open == 0)
                    break;
            }
            if (open == 0) {
                const QString rest = line.mid(i + 1).trimmed();
                if (!rest.isEmpty() && !rest.startsWith(QLatin1Char('#')))
                    Fail(QStringLiteral("text follows a value in brackets"));
                ++fPos;
                break;
            }
            ++fPos;
            if (fPos >= fLines.size())
                Fail(QStringLiteral("a bracket is not closed"));
            // The line end becomes a blank, so words on two lines do not run together.
            text += QLatin1Char(' ');
            i = 0;
        }
        qsizetype at = 0;
        return FlowValue(text, at, depth);
    }

    TYamlNode FlowValue(const QString& s, qsizetype& i, int depth)
    {
        Deeper(depth);
        const auto skip = [&] {
            while (i < s.size() && IsSpace(s.at(i)))
                ++i;
        };
        skip();
        // A colon with nothing behind it gives a Null value.
        if (i >= s.size())
            return {};
        const QChar c = s.at(i);
        if (c == QLatin1Char('[') || c == QLatin1Char('{')) {
            const bool list = c == QLatin1Char('[');
            const QChar close = list ? QLatin1Char(']') : QLatin1Char('}');
            TYamlNode node;
            node.Kind = list ? TYamlNode::List : TYamlNode::Map;
            ++i;
            for (;;) {
                skip();
                if (i >= s.size())
                    Fail(QStringLiteral("a bracket is not closed"));
                // Tested before each value, so "[]" is an empty list and "[a, ]" has one item.
                if (s.at(i) == close) {
                    ++i;
                    return node;
                }
                if (list) {
                    node.Items.append(FlowValue(s, i, depth + 1));
                } else {
                    // The key is read up to its colon, and no blank is needed after that. A name
                    // without a colon, as in "{a}", gets a Null value.
                    const TYamlNode key = FlowScalar(s, i, true);
                    skip();
                    TYamlNode value;
                    if (i < s.size() && s.at(i) == QLatin1Char(':')) {
                        ++i;
                        value = FlowValue(s, i, depth + 1);
                    }
                    node.Entries.append({key.Text, value});
                }
                skip();
                // Each round passes a comma, stops at the closing bracket or fails, so the loop
                // cannot stand still.
                if (i < s.size() && s.at(i) == QLatin1Char(','))
                    ++i;
                else if (i >= s.size() || s.at(i) != close)
                    Fail(QStringLiteral("a \",\" was expected between values in brackets"));
            }
        }
        return FlowScalar(s, i, false);
    }

    TYamlNode FlowScalar(const QString& s, qsizetype& i, bool key)
    {
        if (s.at(i) == QLatin1Char('"') || s.at(i) == QLatin1Char('\'')) {
            const std::optional<QString> text = QuotedOnLine(s, i);
            if (!text)
                Fail(QStringLiteral("a quoted text in brackets is not closed"));
            return ScalarNode(*text);
        }
        const qsizetype start = i;
        while (i < s.size() && s.at(i) != QLatin1Char(',') && s.at(i) != QLatin1Char(']') && s.at(i) != QLatin1Char('}')
               && !(key && s.at(i) == QLatin1Char(':')))
            ++i;
        const QString text = s.mid(start, i - start).trimmed();
        // An empty place between commas is Null: "[a,,b]" has three items.
        return text.isEmpty() ? TYamlNode() : ScalarNode(text);
    }

    // The text's lines without their line ends; Sequence overwrites the dashes with blanks while
    // reading.
    QStringList fLines;
    // The next line to read, counted from 0; equal to the number of lines at the end.
    qsizetype fPos = 0;
};

} // namespace

// The pointer leads into Entries, so it holds only as long as this node lives and is not changed.
const TYamlNode* TYamlNode::Find(QStringView key) const
{
    for (const auto& [name, value] : Entries)
        if (name == key)
            return &value;
    return nullptr;
}

QString TYamlNode::Value(QStringView key) const
{
    const TYamlNode* node = Find(key);
    return node && node->Kind == Scalar ? node->Text : QString();
}

// Text that is neither form, such as "1", also gives the default. Quotes are gone by now, so a
// quoted "true" counts as well.
bool TYamlNode::Flag(QStringView key, bool defaultValue) const
{
    const TYamlNode* node = Find(key);
    if (!node || node->Kind != Scalar)
        return defaultValue;
    const QString v = node->Text.toLower();
    if (v == u"true" || v == u"yes" || v == u"on")
        return true;
    if (v == u"false" || v == u"no" || v == u"off")
        return false;
    return defaultValue;
}

// Items that are not scalars are passed over, so positions in the result can differ from those in
// Items.
QStringList TYamlNode::Strings() const
{
    if (Kind == Scalar)
        return {Text};
    QStringList out;
    for (const TYamlNode& item : Items)
        if (item.Kind == Scalar)
            out << item.Text;
    return out;
}

// The tree holds copies of its texts and does not depend on the parser, which ends with this call.
TYamlNode ReadYaml(const QString& text)
{
    return TYamlParser(text).Document();
}
