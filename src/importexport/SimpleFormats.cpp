/*
 * Turns the files of four other text expanders into import nodes: AutoHotkey hotstrings become a
 * folder tree, while Texter, Instant Text and ShortHand files become flat phrase lists. The
 * readers split their input into abbreviation, description and text, and the converters rewrite
 * foreign key names, escapes and placeholders as this program's {#...} macros. Plain text has to
 * be escaped before or apart from the macros made here, because escaping a finished macro would
 * turn it back into literal text. The state lives in local variables and constant tables, so the
 * readers can be called in any order. Only the ShortHand reader works on raw bytes and reports an
 * error; the others pass over lines they cannot use.
 */
#include "importexport/SimpleFormats.h"

#include "core/Ansi.h"
#include "core/ForeignText.h"
#include "core/HotkeyCode.h"
#include "core/TextHelpers.h"

#include <QHash>
#include <QtEndian>

namespace vdkimport {

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// Strips blanks and control characters (codes up to 32) from the left end only; a line made of
// nothing else comes back empty.
QString TrimLeftControls(const QString& line)
{
    qsizetype i = 0;
    while (i < line.size() && line.at(i).unicode() <= 32)
        ++i;
    return line.mid(i);
}

// Takes the text by value because QString::replace changes it in place. The match ignores case, so
// %C is replaced just like %c.
QString ReplaceAllText(QString text, const QString& from, const QString& to)
{
    return text.replace(from, to, Qt::CaseInsensitive);
}

// A phrase checks its abbreviation's neighbours by its own modes: those of its
// folder go with it.
TImportNode WithModesOf(const TImportNode& folder, TImportNode phrase)
{
    // Only modes the folder has set are copied. The main AutoHotkey folder sets neither, so its
    // phrases come back unchanged.
    for (const char* key : {"amodeleft", "amoderight"})
        if (const QString mode = folder.Option(QLatin1String(key)); !mode.isEmpty())
            phrase.Options.append({QLatin1String(key), mode});
    return phrase;
}

// AutoHotkey's key names as the names of our key macros.
struct TAhkKey {
    // Must be lower case: the lookup lowers the script's name and then compares exactly.
    const char* Ahk;
    const char* Ours;
};
constexpr TAhkKey kAhkKeys[] = {
    {"enter", "ENTER"}, {"return", "ENTER"}, {"tab", "TAB"},     {"space", "SPACE"}, {"bs", "BKSP"},
    {"backspace", "BKSP"}, {"del", "DEL"},   {"delete", "DEL"},  {"ins", "INS"},     {"insert", "INS"},
    {"up", "UP"},         {"down", "DOWN"},  {"left", "LEFT"},   {"right", "RIGHT"}, {"home", "HOME"},
    {"end", "END"},       {"pgup", "PGUP"},  {"pgdn", "PGDN"},   {"esc", "ESC"},     {"escape", "ESC"},
};

// Gives the bare macro name without braces, or an empty string for an unknown key, which callers
// use as the test. Function keys are computed rather than listed: "F5" is lowered to "f5", its "5"
// parses and gives F5, while "f17" is out of range and "f" alone has no number, so both give
// nothing.
QString AhkKeyMacro(const QString& name)
{
    const QString lower = name.toLower();
    for (const TAhkKey& k : kAhkKeys)
        if (lower == QLatin1String(k.Ahk))
            return QLatin1String(k.Ours);
    bool number = false;
    const int f = lower.startsWith(QLatin1Char('f')) ? lower.mid(1).toInt(&number) : 0;
    return number && f >= 1 && f <= 16 ? QStringLiteral("F%1").arg(f) : QString();
}

// The null result doubles as the test for "not a modifier", so callers can use the pointer
// directly as a condition.
const char* AhkModifier(QChar c)
{
    switch (c.unicode()) {
    case u'^': return "CTRL";
    case u'!': return "ALT";
    case u'+': return "SHIFT";
    case u'#': return "LWIN";
    default: return nullptr;
    }
}

// What a modifier presses with (a key in braces, another modifier's chord or
// one character), from position i; empty when it is nothing we can press.
QString AhkChordTarget(const QString& text, qsizetype& i)
{
    // A modifier that ends the text has nothing to press. The empty result makes the caller keep
    // that modifier as an ordinary character.
    if (i >= text.size())
        return {};
    if (const char* mod = AhkModifier(text.at(i))) {
        // The recursion moves its own index, so i stays put when the inner chord fails. For "+c"
        // the inner call gives "-chars c" and this level wraps it as "{#SHIFT -chars c}"; a "^" in
        // front adds one more level around that.
        qsizetype j = i + 1;
        const QString inner = AhkChordTarget(text, j);
        if (inner.isEmpty())
            return {};
        i = j;
        return QStringLiteral("{#") + QLatin1String(mod) + QLatin1Char(' ') + inner + QLatin1Char('}');
    }
    if (text.at(i) == QLatin1Char('{')) {
        // The search starts two characters on, so that at least one character lies between the
        // braces and "{}}" is read as the key "}".
        const qsizetype close = text.indexOf(QLatin1Char('}'), i + 2);
        if (close < 0)
            return {};
        const QString inner = text.mid(i + 1, close - i - 1);
        QString macro;
        if (inner.size() == 1)
            macro = QStringLiteral("-chars ") + vdk::EscapeMacroSyntax(inner);
        else if (const QString key = AhkKeyMacro(inner); !key.isEmpty())
            macro = QStringLiteral("{#") + key + QLatin1Char('}');
        // i moves past the brace only when a macro was made; otherwise the caller would lose text
        // it still has to keep.
        if (!macro.isEmpty())
            i = close + 1;
        return macro;
    }
    const QChar c = text.at(i++);
    return QStringLiteral("-chars ") + vdk::EscapeMacroSyntax(QString(c));
}

// A hotstring's replacement as the script would type it: the escapes (`n, `t,
// `; ...) become their characters and, unless the hotstring sends raw text
// (option R or T), braced keys ({Enter}, {Up 2}, {!}) and modifier chords
// (^c, +{Tab}) become our key macros and characters. A braced name we have no
// key for stays as written and is named in kept. The text around is made literal.
QString ConvertAutoHotkeyText(const QString& text, bool raw, const QString& abbreviation, QStringList* kept)
{
    // Plain characters gather in literal and are escaped when flushed, whereas macros go straight
    // to out. Each macro must be preceded by a flush, or it would land ahead of the text that
    // comes before it.
    QString out, literal;
    const auto flush = [&] {
        out += vdk::EscapeMacroSyntax(literal);
        literal.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backtick as the very last character escapes nothing and falls through to be kept as
        // text.
        if (c == QLatin1Char('`') && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            if (next == QLatin1Char('r') && QStringView(text).mid(i + 1).startsWith(u"`n"))
                continue; // `r`n is one line break
            if (next == QLatin1Char('n') || next == QLatin1Char('r'))
                literal += kCRLF;
            else if (next == QLatin1Char('t'))
                literal += QLatin1Char('\t');
            else
                literal += next;
            continue;
        }
        if (!raw && AhkModifier(c)) {
            qsizetype j = i + 1;
            // j is a trial position: if no target is found, i is unchanged and the modifier is
            // added to the literal text further down.
            const QString target = AhkChordTarget(text, j);
            if (!target.isEmpty()) {
                flush();
                out += QStringLiteral("{#") + QLatin1String(AhkModifier(c)) + QLatin1Char(' ') + target
                       + QLatin1Char('}');
                // The loop adds one, so this continues at the first character after the chord.
                i = j - 1;
                continue;
            }
        }
        // Raw text and characters other than "{" give -1 and are copied as they are, as is a brace
        // that is never closed. Starting at i + 2 lets "{}}" stand for a closing brace.
        const qsizetype close = c == QLatin1Char('{') && !raw ? text.indexOf(QLatin1Char('}'), i + 2) : -1;
        if (close < 0) {
            literal += c;
            continue;
        }
        const QString inner = text.mid(i + 1, close - i - 1);
        // Splits the braces into a name and an optional count. "{Up 2}" gives the name Up and
        // count 2, hence "{#UP -count 2}"; "{Enter}" has no blank and counts as 1. In "{Shift
        // down}" the second part is no number, so counted stays false and the text is kept as
        // written.
        const QString name = inner.section(QLatin1Char(' '), 0, 0);
        bool counted = false;
        const int count = inner.contains(QLatin1Char(' ')) ? inner.section(QLatin1Char(' '), 1).trimmed().toInt(&counted) : 1;
        const QString key = AhkKeyMacro(name);
        if (name.size() == 1 && (!inner.contains(QLatin1Char(' ')) || counted)) {
            // A count of zero or less still types the character once.
            literal += QString(qMax(1, count), name.at(0)); // {!}, {{}, {a 3}
        } else if (!key.isEmpty() && (!inner.contains(QLatin1Char(' ')) || counted)) {
            flush();
            out += QStringLiteral("{#") + key + (count > 1 ? QStringLiteral(" -count %1").arg(count) : QString())
                   + QLatin1Char('}');
        } else {
            literal += text.mid(i, close - i + 1);
            if (kept)
                kept->append(abbreviation + QStringLiteral(": {") + inner + QStringLiteral("} kept as written"));
        }
        i = close;
    }
    flush();
    return out;
}

// The replacement up to its comment: a ";" after a blank or tab, not escaped.
QString WithoutComment(const QString& text)
{
    // Starts at 1 because the test looks at the character before the semicolon. An escaped "`;"
    // has a backtick there, so it does not end the text. Only a text that is cut gets trimmed.
    for (qsizetype i = 1; i < text.size(); ++i)
        if (text.at(i) == QLatin1Char(';') && (text.at(i - 1) == QLatin1Char(' ') || text.at(i - 1) == QLatin1Char('\t')))
            return text.left(i).trimmed();
    return text;
}

} // namespace

// Reads lines of the form ":options:abbreviation::replacement" and ignores the rest of the script.
// "::btw::by the way" has empty options, the abbreviation "btw" and the text "by the way". An
// empty replacement means that the text may follow as a block on the next lines. skipped collects
// hotstrings that run commands, kept the braced names left unconverted; both may be null.
TImportNode ReadAutoHotkey(const QStringList& lines, const TAutoHotkeyNames& names, int maxDescLength,
                           QStringList* skipped, QStringList* kept)
{
    TImportNode main = TImportNode::Folder(names.Main);
    // A folder has one switch for its abbreviations and hotkeys: it is on, for
    // the abbreviations (the hotstrings bring no hotkeys).
    main.Options = {{QStringLiteral("showinpopup"), QStringLiteral("False")},
                    {QStringLiteral("doautotext"), QStringLiteral("True")},
                    {QStringLiteral("autopaste"), QStringLiteral("True")},
                    {QStringLiteral("replace"), QStringLiteral("True")}};
    // Positions in main.Children, -1 until the folder is first needed. They are indexes because
    // appending a second folder can move the first one in memory. For the same reason the
    // reference from subfolder holds only until the next append to main.Children; here it is used
    // up within one hotstring.
    int immediate = -1;
    int insideWord = -1;
    const auto subfolder = [&](int& index, const QString& name, const QString& left,
                               const QString& right) -> TImportNode& {
        if (index < 0) {
            TImportNode folder = TImportNode::Folder(name);
            // The folder starts with the main folder's switches and adds its two neighbour modes,
            // which WithModesOf later copies to its phrases.
            folder.Options = main.Options;
            folder.Options.append({QStringLiteral("amodeleft"), left});
            folder.Options.append({QStringLiteral("amoderight"), right});
            main.Children.append(folder);
            index = int(main.Children.size()) - 1;
        }
        return main.Children[index];
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = TrimLeftControls(lines.at(i));
        if (!line.startsWith(QLatin1Char(':')))
            continue;
        line.remove(0, 1);
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString options = line.left(colon);
        line.remove(0, colon + 1);
        // The first "::" ends the abbreviation, so any later one belongs to the replacement:
        // "a::b::c" gives "a" and "b::c".
        const qsizetype sep = line.indexOf(QStringLiteral("::"));
        if (sep < 0)
            continue;
        const QString abbreviation = line.left(sep);
        QString replacement = line.mid(sep + 2);
        TImportNode* target = &main;
        // "*" needs no ending character: nothing may follow the abbreviation
        // (right mode None), where a letter after it would never come.
        if (options.contains(QLatin1Char('*')))
            target = &subfolder(immediate, names.Immediate, QStringLiteral("2"), QStringLiteral("0"));
        else if (options.contains(QLatin1Char('?')))
            target = &subfolder(insideWord, names.InsideWord, QStringLiteral("3"), QStringLiteral("3"));
        const bool raw = options.contains(QLatin1Char('r'), Qt::CaseInsensitive)
                         || options.contains(QLatin1Char('t'), Qt::CaseInsensitive);
        if (!replacement.isEmpty()) {
            // One hotstring types one text, commas and all.
            const QString word = WithoutComment(replacement).trimmed();
            // A hotstring whose text compares equal to its own abbreviation would change nothing
            // and makes no phrase.
            if (word.isEmpty() || vdk::CompareTextInvariant(word, abbreviation) == 0)
                continue;
            target->Children.append(WithModesOf(
                *target, TImportNode::Phrase(DescriptionFromText(word, maxDescLength),
                                             ConvertAutoHotkeyText(word, raw, abbreviation, kept), abbreviation)));
            continue;
        }
        // A text block must open with a line that is exactly "(" or "{", with no blanks around it.
        if (i + 1 >= lines.size() || (lines.at(i + 1) != QLatin1String("(") && lines.at(i + 1) != QLatin1String("{"))) {
            // A block of commands (Run, Send ...) up to its "return": no text to type.
            const QString command = i + 1 < lines.size() ? lines.at(i + 1).trimmed() : QString();
            // A next line that starts with ":" or ";" is another hotstring or a comment, not a
            // command, so nothing is reported. Otherwise the first 60 characters of the command
            // are noted after the abbreviation.
            if (skipped && !command.isEmpty() && !command.startsWith(QLatin1Char(':')) && !command.startsWith(QLatin1Char(';')))
                skipped->append(abbreviation + QStringLiteral(": ") + command.left(60));
            continue;
        }
        // Gathers the lines after the opening one until a line that is exactly ")" or "}"; either
        // closes the block, whichever opened it. Without a closing line the block runs to the end
        // of the script.
        QStringList section;
        qsizetype j = i + 2;
        for (; j < lines.size(); ++j) {
            if (lines.at(j) == QLatin1String(")") || lines.at(j) == QLatin1String("}"))
                break;
            section.append(lines.at(j));
        }
        const QString text = section.join(kCRLF);
        target->Children.append(WithModesOf(
            *target, TImportNode::Phrase(DescriptionFromText(text, maxDescLength),
                                         ConvertAutoHotkeyText(text, raw, abbreviation, kept), abbreviation)));
        // Resumes after the closing line. Otherwise, block lines that begin with a colon would be
        // read again as hotstrings.
        i = j;
    }
    return main;
}

// ---- Texter ----

namespace {

struct TTexterModifier {
    QChar Char;
    // Left without its closing brace, because the key or characters to press are put inside before
    // ConvertTexterKey closes it.
    const char* Head;
};
constexpr TTexterModifier kTexterModifiers[] = {{u'#', "{#LWIN"}, {u'!', "{#ALT"}, {u'^', "{#CTRL"}, {u'+', "{#SHIFT"}};
// The name includes its braces, and its length tells ConvertTexterKey how far to advance.
struct TTexterKey {
    const char* Name;
    const char* Macro;
};
constexpr TTexterKey kTexterKeys[] = {{"{Tab}", "{#TAB}"},     {"{Home}", "{#HOME}"},   {"{BS}", "{#BKSP}"},
                                      {"{Left}", "{#LEFT}"},   {"{Right}", "{#RIGHT}"}, {"{Up}", "{#UP}"},
                                      {"{Down}", "{#DOWN}"}};

// A position past the end gives null, so callers can look one character ahead without a check of
// their own.
const TTexterModifier* TexterModifier(const QString& text, qsizetype at)
{
    if (at >= text.size())
        return nullptr;
    for (const TTexterModifier& m : kTexterModifiers)
        if (text.at(at) == m.Char)
            return &m;
    return nullptr;
}

const TTexterKey* TexterKey(const QString& text, qsizetype at)
{
    for (const TTexterKey& k : kTexterKeys)
        if (QStringView(text).mid(at).startsWith(QLatin1String(k.Name), Qt::CaseInsensitive))
            return &k;
    return nullptr;
}

// The key description at `from`; its replacement and the index after it.
bool ConvertTexterKey(const QString& text, qsizetype from, qsizetype& end, QString& replacement)
{
    // A modifier takes in what follows it. "^{Tab}" becomes "{#CTRL {#TAB}}" and moves end by 6,
    // one for the modifier and five for the name. Two modifiers nest: "^+a" gives "{#CTRL {#SHIFT
    // -chars a}}".
    if (const TTexterModifier* m = TexterModifier(text, from)) {
        const QString head = QLatin1String(m->Head);
        // A modifier at the end of the text becomes a press of that modifier alone, such as
        // "{#CTRL}".
        if (from + 1 >= text.size()) {
            replacement = head + QLatin1Char('}');
            end = from + 1;
            return true;
        }
        if (const TTexterKey* k = TexterKey(text, from + 1)) {
            replacement = head + QLatin1Char(' ') + QLatin1String(k->Macro) + QLatin1Char('}');
            end = from + 1 + qsizetype(qstrlen(k->Name));
            return true;
        }
        if (TexterModifier(text, from + 1)) {
            // The inner call starts on a modifier, and every path from there returns true and sets
            // end, so its result needs no test. end then lies after the whole chord.
            QString inner;
            ConvertTexterKey(text, from + 1, end, inner);
            replacement = head + QLatin1Char(' ') + inner + QLatin1Char('}');
            return true;
        }
        replacement = head + QStringLiteral(" -chars ") + vdk::EscapeMacroSyntax(text.at(from + 1)) + QLatin1Char('}');
        end = from + 2;
        return true;
    }
    if (const TTexterKey* k = TexterKey(text, from)) {
        replacement = QLatin1String(k->Macro);
        end = from + qsizetype(qstrlen(k->Name));
        return true;
    }
    // end and replacement are untouched here, so the caller must not use them after false.
    return false;
}

} // namespace

QString ConvertTexterMacros(const QString& source)
{
    // Placeholders become marks first, so that the key scan passes over them.
    static const QString placeholders[][2] = {
        {QStringLiteral("%c"), QStringLiteral("{#insertclipboard}")},
        {QStringLiteral("%|"), QStringLiteral("{#cursor}")},
        {QStringLiteral("%ds"), QStringLiteral("{#date}")},
        {QStringLiteral("%dl"), QStringLiteral("{#datetime -f dddddd}")},
        {QStringLiteral("%t"), QStringLiteral("{#time}")},
    };
    // Must come first: the macros inserted further down would otherwise be escaped too.
    QString text = vdk::EscapeMacroStarts(source);
    QStringList made;
    for (const auto& [from, to] : placeholders) {
        // The mark's offset from U+E000 is the index its macro gets in made, since made grows by
        // one per placeholder. "%c" becomes U+E000 and "%ds", third in the table, U+E002.
        // Appending before the replacement would shift the numbers by one.
        const QString mark = QChar(char16_t(0xE000 + made.size()));
        text = ReplaceAllText(text, from, mark);
        made.append(to);
    }
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        // Looks the mark up by the same offset. Its macro is copied whole, so the "{#" inside
        // never reaches the key scan, which would take the "#" for a modifier.
        if (c.unicode() >= 0xE000 && c.unicode() < 0xE000 + made.size()) {
            out += made.at(c.unicode() - 0xE000);
            ++i;
            continue;
        }
        qsizetype end = 0;
        QString replacement;
        if (ConvertTexterKey(text, i, end, replacement)) {
            out += replacement;
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

TImportNodes ReadTexter(const QStringList& lines)
{
    TImportNodes nodes;
    QString abbreviation;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.contains(QStringLiteral("\u00A2Triggers\u00A2")))
            break;
        if (i % 2 == 1) {
            abbreviation = line;
            continue;
        }
        QString text;
        // Script texts lose this 7-character prefix and have their keys and placeholders
        // converted. Other texts are taken literally: they are escaped first, and then
        // %bundlebreak becomes a line break.
        if (line.startsWith(QLatin1String("::scr::"), Qt::CaseInsensitive))
            text = ConvertTexterMacros(line.mid(7));
        else
            text = ReplaceAllText(vdk::EscapeMacroSyntax(line), QStringLiteral("%bundlebreak"), kCRLF);
        nodes.append(TImportNode::Phrase(DescriptionFromText(text, 64), text, i == 0 ? QString() : abbreviation));
    }
    return nodes;
}

// Makes one phrase per line that holds a "}", skipping blank lines and those starting with "[".
// The brace and the one character after it are dropped. If "btw", a tab and "by the way" remain,
// the abbreviation is "btw" and the phrase's autotext becomes "btw|by the", the second part being
// the first six characters of the text.
TImportNodes ReadInstantText(const QStringList& lines)
{
    TImportNodes nodes;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('[')))
            continue;
        const qsizetype close = line.indexOf(QLatin1Char('}'));
        if (close < 0)
            continue;
        const QString rest = line.mid(close + 2);
        const qsizetype tab = rest.indexOf(QLatin1Char('\t'));
        const qsizetype blank = rest.indexOf(QLatin1Char(' '));
        // The abbreviation ends at the tab, or at a blank that comes before it. Without a tab
        // there is no abbreviation and everything left is text, even if it contains blanks.
        const qsizetype sep = tab < 0 ? -1 : (blank >= 0 && blank < tab ? blank : tab);
        const QString abbreviation = sep < 0 ? QString() : rest.left(sep);
        const QString text = sep < 0 ? rest : rest.mid(sep + 1);
        TImportNode phrase = TImportNode::Phrase(DescriptionFromText(text, 64), vdk::EscapeMacroSyntax(text));
        const QString start = text.left(6);
        // An abbreviation shorter than two characters is dropped, leaving the start of the text as
        // the only trigger.
        phrase.Autotext = abbreviation.trimmed().size() < 2 ? start : abbreviation + QLatin1Char('|') + start;
        phrase.Options = {{QStringLiteral("amoderight"), QStringLiteral("11")},
                          {QStringLiteral("autopaste"), QStringLiteral("False")}};
        nodes.append(phrase);
    }
    return nodes;
}

// ---- ShortHand ----

namespace {

// Builds nested macros from the outside in: modifiers first, then the key, with the closing braces
// added together at the end. Ctrl+Shift+Home becomes "{#CTRL {#SHIFT {#HOME}}}". A shortcut with
// neither a key nor one of these modifiers gives an empty string.
QString KeyMacro(const QString& shortcutText)
{
    const TExShortcut code = vdk::TextToHotkey(shortcutText);
    quint8 key = 0;
    Qt::KeyboardModifiers shift;
    bool win = false;
    vdk::SplitHotkey(code, key, shift, win);
    QString out;
    // Counts the macros opened by head, so that the last line can close exactly as many.
    int open = 0;
    const auto head = [&](const QString& name) {
        if (!out.isEmpty())
            out += QLatin1Char(' ');
        out += QStringLiteral("{#") + name;
        ++open;
    };
    if (shift & Qt::ControlModifier)
        head(QStringLiteral("CTRL"));
    if (shift & Qt::ShiftModifier)
        head(QStringLiteral("SHIFT"));
    if (shift & Qt::AltModifier)
        head(QStringLiteral("ALT"));
    // By the virtual key, so that Home and End stay Home and End rather than
    // the keypad keys that share their scan codes.
    static const QHash<int, QString> names = [] {
        QHash<int, QString> h = {{0x08, QStringLiteral("BKSP")}, {0x09, QStringLiteral("TAB")},  {0x0D, QStringLiteral("ENTER")}, {0x13, QStringLiteral("BREAK")},
                                 {0x14, QStringLiteral("CAPSLOCK")}, {0x1B, QStringLiteral("ESC")}, {0x20, QStringLiteral("SPACE")}, {0x21, QStringLiteral("PGUP")},
                                 {0x22, QStringLiteral("PGDN")}, {0x23, QStringLiteral("END")},  {0x24, QStringLiteral("HOME")},  {0x25, QStringLiteral("LEFT")},
                                 {0x26, QStringLiteral("UP")},   {0x27, QStringLiteral("RIGHT")}, {0x28, QStringLiteral("DOWN")},  {0x2C, QStringLiteral("PRTSC")},
                                 {0x2D, QStringLiteral("INS")},  {0x2E, QStringLiteral("DEL")},  {0x5B, QStringLiteral("LWIN")},  {0x5C, QStringLiteral("RWIN")},
                                 {0x6A, QStringLiteral("MULTIPLY")}, {0x6B, QStringLiteral("ADD")}, {0x6C, QStringLiteral("SEPARATOR")}, {0x6D, QStringLiteral("SUBTRACT")},
                                 {0x6E, QStringLiteral("DECIMAL")}, {0x6F, QStringLiteral("DIVIDE")}, {0x90, QStringLiteral("NUMLOCK")}, {0x91, QStringLiteral("SCROLLLOCK")}};
        // The keypad digits and the function keys have consecutive codes, so they are computed:
        // 0x65 is NUMPAD5 and 0x74 is F5.
        for (int i = 0; i < 10; ++i)
            h.insert(0x60 + i, QStringLiteral("NUMPAD%1").arg(i));
        for (int i = 0; i < 16; ++i)
            h.insert(0x70 + i, QStringLiteral("F%1").arg(i + 1));
        return h;
    }();
    if (const auto it = names.constFind(key); it != names.constEnd()) {
        head(*it);
    } else if (key != 0) {
        // -chars needs a macro to belong to. A plain key without modifiers gets NONE, giving for
        // instance "{#NONE -chars a}".
        if (out.isEmpty())
            head(QStringLiteral("NONE"));
        out += QStringLiteral(" -chars ") + vdk::EscapeMacroSyntax(QString(QChar(key)).toLower());
    }
    return out + QString(open, QLatin1Char('}'));
}

// Takes the macro without its "{@" and "}". The name runs to the first blank, loses a part in
// parentheses at its end and is compared in capitals. An empty result, as for an unknown name,
// removes the macro from the text.
QString ConvertShortHandMacro(const QString& body)
{
    const qsizetype blank = body.indexOf(QLatin1Char(' '));
    QString name = blank < 0 ? body : body.left(blank);
    QString rest = blank < 0 ? QString() : body.mid(blank + 1);
    if (name.endsWith(QLatin1Char(')')) && name.contains(QLatin1Char('(')))
        name.truncate(name.indexOf(QLatin1Char('(')));
    name = name.toUpper();
    const auto value = [](const QString& v) { return vdk::EscapeMacroSyntax(v); };
    if (name == u"INPUT") {
        // The first line is the heading, the others are answers. Splitting at CR leaves the LF at
        // the start of the next line, where trimming removes it. Two lines make an input box with
        // a default; "Colour", "Red" and "Blue" make "{#formcombobox -text Colour -items
        // Red|Blue}". A heading alone gives nothing.
        QStringList lines = rest.trimmed().split(QLatin1Char('\r'));
        for (QString& l : lines)
            l = l.trimmed();
        if (lines.isEmpty())
            return {};
        lines[0] = ReplaceAllText(lines[0], QStringLiteral("@SINGLE"), QString());
        // Everything from @SEP= to the end of the heading line is cut off, including the separator
        // it names.
        if (const qsizetype sep = lines[0].indexOf(QLatin1String("@SEP="), 0, Qt::CaseInsensitive); sep >= 0)
            lines[0].truncate(sep);
        lines[0] = lines[0].trimmed();
        if (lines.size() == 2)
            return QStringLiteral("{#input -head ") + value(lines[0]) + QStringLiteral(" -def ") + value(lines[1])
                   + QStringLiteral(" -single}");
        if (lines.size() >= 3) {
            QStringList items;
            for (qsizetype i = 1; i < lines.size(); ++i)
                items.append(value(lines.at(i)));
            return QStringLiteral("{#formcombobox -text ") + value(lines[0]) + QStringLiteral(" -items ")
                   + items.join(QLatin1Char('|')) + QLatin1Char('}');
        }
        return {};
    }
    if (name == u"INPUTDATE") {
        // The heading is escaped before the options are put in, so the escaping cannot touch them.
        // "Due @LONG" becomes "Due -f dddddd".
        rest = ReplaceAllText(ReplaceAllText(value(rest), QStringLiteral("@LONG"), QStringLiteral("-f dddddd")),
                              QStringLiteral("@SHORT"), QStringLiteral("-f ddddd"));
        return QStringLiteral("{#calendar -head ") + rest + QLatin1Char('}');
    }
    if (name == u"KEY")
        return KeyMacro(rest.trimmed());
    if (name == u"SHORTDATE")
        return QStringLiteral("{#datetime -f ddddd}");
    if (name == u"SHORTTIME")
        return QStringLiteral("{#datetime -f t}");
    if (name == u"LONGDATE")
        return QStringLiteral("{#datetime -f dddddd}");
    if (name == u"LONGTIME")
        return QStringLiteral("{#datetime -f tt}");
    if (name == u"INPUTMSG")
        return QStringLiteral("{#msgbox -text ") + value(rest) + QLatin1Char('}');
    if (name == u"PAUSE") {
        bool ok = false;
        const int seconds = rest.trimmed().toInt(&ok);
        // Seconds become milliseconds by appending three zeros as text, so 5 gives 5000 and a
        // large number cannot overflow an int. A negative or unreadable number drops the pause.
        return ok && seconds >= 0 ? QStringLiteral("{#sleep ") + QString::number(seconds) + QStringLiteral("000}") : QString();
    }
    return {};
}

} // namespace

// Copies the text between macros and replaces each "{@...}" by its conversion. i is the first
// character not yet written to out.
QString ConvertShortHandMacros(const QString& source)
{
    const QString text = vdk::EscapeMacroStarts(source);
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QStringLiteral("{@"), i);
        if (open < 0)
            break;
        // Positions of the shared search are 1-based.
        const int close = vdk::FindMatchingClose(text, int(open) + 1, QStringLiteral("{@"), QStringLiteral("}"));
        // Only the two opening characters are copied before the search goes on, so macros further
        // along are still converted and the loop keeps moving forward.
        if (close <= 0) {
            // No matching end: the text stays as it stands.
            out += text.mid(i, open + 2 - i);
            i = open + 2;
            continue;
        }
        out += text.mid(i, open - i);
        // close is 1-based, so the brace has index close - 1 and close itself is the index after
        // it. In "a{@KEY Tab}b" open is 1 and close is 11: the body is the 7 characters from index
        // 3, and reading resumes at the "b".
        out += ConvertShortHandMacro(text.mid(open + 2, close - 1 - (open + 2)));
        i = close;
    }
    out += text.mid(i);
    return out;
}

// Reads records from byte 212 on: a 4-byte little-endian shortcut, abbreviation and description
// each after a length byte, then the text after a 4-byte length. A damaged record sets error and
// ends the reading, but the phrases read before it are still returned. error is not cleared on
// success, so the caller should pass it in empty.
TImportNodes ReadShortHand(const QByteArray& bytes, QString& error)
{
    TImportNodes nodes;
    qsizetype at = 212;
    const auto left = [&] { return bytes.size() - at; };
    // Does not check the bounds itself; the length must be compared with left() before the call,
    // as is done below for both texts.
    const auto takeText = [&](qsizetype length) {
        const QString text = vdk::AnsiToText(bytes.mid(at, length));
        at += length;
        return text;
    };
    // Less than two bytes left over counts as a normal end, and so does a file shorter than the
    // 212 bytes, which gives an empty list without an error.
    while (at <= bytes.size() && left() >= 2) {
        // Five bytes are the shortcut and the length byte of the abbreviation, both read before
        // the next check.
        if (left() < 5) {
            error = QStringLiteral("A record is cut short at byte %1.").arg(at);
            break;
        }
        const quint32 shortcut = qFromLittleEndian<quint32>(bytes.constData() + at);
        at += 4;
        // Only the low 16 bits may be used. A larger value is taken as a sign that the position no
        // longer fits the records; the message names the record's first byte, hence at - 4.
        if (shortcut > 65535) {
            error = QStringLiteral("A record holds an invalid shortcut at byte %1.").arg(at - 4);
            break;
        }
        const int l1 = quint8(bytes.at(at++));
        // The extra byte is the length of the description, which is read right after the
        // abbreviation.
        if (left() < l1 + 1) {
            error = QStringLiteral("A record is cut short at byte %1.").arg(at);
            break;
        }
        const QString abbreviation = takeText(l1);
        const int l2 = quint8(bytes.at(at++));
        // The extra four bytes are the length of the text, so that the 32-bit read stays inside
        // the data.
        if (left() < l2 + 4) {
            error = QStringLiteral("A record is cut short at byte %1.").arg(at);
            break;
        }
        const QString description = takeText(l2);
        const qint32 l3 = qFromLittleEndian<qint32>(bytes.constData() + at);
        at += 4;
        if (l3 > left()) {
            error = QStringLiteral("A record is cut short at byte %1.").arg(at);
            break;
        }
        QString text;
        // The length includes the terminating 0, so a length of 1 is an empty text. Zero or a
        // negative length means no text, and at then stays where it is.
        if (l3 >= 1) {
            QByteArray raw = bytes.mid(at, l3);
            at += l3;
            raw.chop(1); // its terminating 0
            text = vdk::AnsiToText(raw);
        }
        const QString converted = ConvertShortHandMacros(text);
        TImportNode phrase = TImportNode::Phrase(
            DescriptionFromText(description.isEmpty() ? abbreviation : description, 64), converted, abbreviation);
        Qt::KeyboardModifiers shift;
        // The low byte is the key and the high bits are the modifiers: 0x4041 is Ctrl with key
        // 0x41, the letter A. Without a key in the low byte no shortcut option is added, even if
        // modifier bits are set.
        if (shortcut & 0x2000)
            shift |= Qt::ShiftModifier;
        if (shortcut & 0x4000)
            shift |= Qt::ControlModifier;
        if (shortcut & 0x8000)
            shift |= Qt::AltModifier;
        if (const TExShortcut hotkey = (shortcut & 0xFF) ? vdk::MakeHotkey(quint16(shortcut & 0xFF), shift, false) : 0)
            phrase.Options.append({QStringLiteral("shortcut"), QString::number(hotkey)});
        phrase.Options.append({QStringLiteral("amoderight"), QStringLiteral("0")});
        nodes.append(phrase);
    }
    return nodes;
}

} // namespace vdkimport
