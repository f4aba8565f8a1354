/*
 * Turns the files of three other text expanders, GhostTyper, Direct Access and TextExpander, into
 * trees of folder and phrase nodes, rewriting their placeholders as macros of this program. For
 * the first two, plain phrase text is escaped before its placeholders are converted; the other
 * order would turn the new macros into literal text. GhostTyper is read from a stream of tag
 * events that fill a small state machine, Direct Access by walking a DOM tree, TextExpander
 * through the shared document reader. Direct Access refers to other phrases by description, so its
 * reader gathers those names in a list, and LinkImportedInsertReferences must be run with that
 * list once the nodes have become real data.
 */
#include "importexport/OtherExpanders.h"

#include "core/Ansi.h"
#include "core/AnsiXMLReader.h"
#include "core/Archive.h"
#include "core/Exception.h"
#include "core/ForeignText.h"
#include "core/HotkeyCode.h"
#include "core/TextHelpers.h"
#include "data/CustomVdkFolder.h"
#include "data/VdkData.h"
#include "data/VdkPhrase.h"
#include "storage/TextExpanderFile.h"

#include <QBuffer>
#include <QDomDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

namespace vdkimport {

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// Pairs a foreign key name with the opening of its macro. Head lacks the closing brace so that
// options and further keys can follow inside it; code that writes a head has to count it and add
// one brace at the end.
struct TKeyName {
    const char* Name;
    const char* Head;
};
// Longer names first where one starts another, so that the first fit is the longest.
constexpr TKeyName kKeyNames[] = {
    {"ctrl", "{#CTRL"},      {"alt", "{#ALT"},       {"shift", "{#SHIFT"},    {"esc", "{#ESC"},
    {"tab", "{#TAB"},        {"return", "{#ENTER"},  {"backspace", "{#BKSP"}, {"up", "{#UP"},
    {"down", "{#DOWN"},      {"left", "{#LEFT"},     {"right", "{#RIGHT"},    {"pageup", "{#PGUP"},
    {"pagedown", "{#PGDN"},  {"insert", "{#INS"},    {"delete", "{#DEL"},     {"f10", "{#F10"},
    {"f11", "{#F11"},        {"f12", "{#F12"},       {"f1", "{#F1"},          {"f2", "{#F2"},
    {"f3", "{#F3"},          {"f4", "{#F4"},         {"f5", "{#F5"},          {"f6", "{#F6"},
    {"f7", "{#F7"},          {"f8", "{#F8"},         {"f9", "{#F9"},          {"home", "{#HOME"},
    {"end", "{#END"},
};

// Matches by prefix, so "escape" finds the row for "esc". The first fitting row wins, which is why
// the table order matters: with "f1" ahead of "f10", the word "F10" would come out as F1. The
// result points into the static table; null means the word starts with no key name.
const TKeyName* KeyStartingWord(const QString& word)
{
    for (const TKeyName& k : kKeyNames)
        if (word.startsWith(QLatin1String(k.Name), Qt::CaseInsensitive))
            return &k;
    return nullptr;
}

// Compares the whole word, unlike KeyStartingWord, so the table order has no effect here and
// "escape" is no key. Null tells the caller to treat the word as a count or as characters.
const TKeyName* KeyNamed(const QString& word)
{
    for (const TKeyName& k : kKeyNames)
        if (word.compare(QLatin1String(k.Name), Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

qsizetype FindCI(const QString& text, const QString& what, qsizetype from = 0)
{
    return text.indexOf(what, from, Qt::CaseInsensitive);
}

// Builds nested key macros from a list such as "ctrl+shift+a, 3". The plus signs become spaces,
// the part behind the comma becomes the count, and the words are then written in order, which
// gives "{#CTRL {#SHIFT -chars a -count 3}}".
QString GhostTyperKey(QString keys)
{
    keys.replace(QLatin1Char('+'), QLatin1Char(' '));
    QString count;
    // The count has to be cut off before the words are split, or it would be written as characters
    // to type. The first comma is the border; what follows it is trimmed and escaped as one value.
    if (const qsizetype comma = keys.indexOf(QLatin1Char(',')); comma >= 0) {
        count = QStringLiteral(" -count ") + vdk::EscapeMacroSyntax(keys.mid(comma + 1).trimmed());
        keys.truncate(comma);
    }
    QString out;
    int open = 0;
    for (const QString& word : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (const TKeyName* k = KeyStartingWord(word)) {
            if (!out.isEmpty())
                out += QLatin1Char(' ');
            out += QLatin1String(k->Head);
            ++open;
        } else {
            out += QStringLiteral(" -chars ") + vdk::EscapeMacroSyntax(word);
        }
    }
    // The count lands inside the innermost key macro because the braces come last, one for each
    // head written above.
    return out + count + QString(open, QLatin1Char('}'));
}

} // namespace

QString ConvertGhostTyperMacros(const QString& source)
{
    // Expects text whose own macro starts are already escaped. Simple prefixes are renamed first;
    // then each placeholder that needs its arguments rearranged gets a loop that rewrites one
    // occurrence and searches again from the start, until none is found or one has no closing
    // brace.
    QString text = source;
    // Apart from the last row, only the opening is exchanged; the arguments and the closing brace
    // stay in place and serve the new macro, so "{$date dd.mm}" becomes "{#datetime -f dd.mm}".
    // The last row is removed whole.
    static const QString plain[][2] = {
        {QStringLiteral("{$date"), QStringLiteral("{#datetime -f")},
        {QStringLiteral("{$InsertFile"), QStringLiteral("{#textfile")},
        {QStringLiteral("{$wait"), QStringLiteral("{#sleep")},
        {QStringLiteral("{$InsertGraphic"), QStringLiteral("{#imgfile")},
        {QStringLiteral("{$NoReturn}"), QString()},
    };
    for (const auto& [from, to] : plain)
        text.replace(from, to, Qt::CaseInsensitive);
    // The count moves from the head of the loop to its end: "{$loop 3}ab{$endloop}" loses its
    // head, the end mark becomes " -count 3}", and the new head goes in where the old one was,
    // giving "{#loop ab -count 3}".
    for (qsizetype a; (a = FindCI(text, QStringLiteral("{$loop "))) >= 0;) {
        const qsizetype b = text.indexOf(QLatin1Char('}'), a);
        // An unclosed placeholder stays as written. The search has to stop here, since it starts
        // from the beginning again and would find the same place forever; the loops below stop for
        // the same reason.
        if (b < 0)
            break;
        const QString count = text.mid(a + 7, b - a - 7).trimmed();
        text.remove(a, b - a + 1);
        const qsizetype end = FindCI(text, QStringLiteral("{$endloop}"));
        if (end >= 0)
            text.replace(end, 10, QStringLiteral(" -count ") + vdk::EscapeMacroSyntax(count) + QLatin1Char('}'));
        text.insert(a, QStringLiteral("{#loop "));
    }
    // The first comma separates the program from its parameters, and both are trimmed and quoted:
    // "{$execute calc.exe, /x}" becomes {#run "calc.exe" "/x"}. Later commas belong to the
    // parameters. Without a comma no second argument is written.
    for (qsizetype a; (a = FindCI(text, QStringLiteral("{$execute "))) >= 0;) {
        const qsizetype b = text.indexOf(QLatin1Char('}'), a);
        if (b < 0)
            break;
        const QString args = text.mid(a + 10, b - a - 10);
        const qsizetype comma = args.indexOf(QLatin1Char(','));
        const QString program = vdk::EscapeMacroSyntax((comma < 0 ? args : args.left(comma)).trimmed());
        const QString parameters = comma < 0 ? QString() : vdk::EscapeMacroSyntax(args.mid(comma + 1).trimmed());
        QString run = QStringLiteral("{#run \"") + program + QLatin1Char('"');
        if (comma >= 0)
            run += QStringLiteral(" \"") + parameters + QLatin1Char('"');
        text.replace(a, b - a + 1, run + QLatin1Char('}'));
    }
    for (qsizetype a; (a = FindCI(text, QStringLiteral("{$cliptext"))) >= 0;) {
        const qsizetype b = text.indexOf(QLatin1Char('}'), a);
        if (b < 0)
            break;
        // Whatever stands between the name and the closing brace is dropped, as the new macro is
        // written without arguments.
        text.replace(a, b - a + 1, QStringLiteral("{#insertclipboard}"));
    }
    for (qsizetype a; (a = FindCI(text, QStringLiteral("{$key "))) >= 0;) {
        const qsizetype b = text.indexOf(QLatin1Char('}'), a);
        if (b < 0)
            break;
        text.replace(a, b - a + 1, GhostTyperKey(text.mid(a + 6, b - a - 6)));
    }
    return text;
}

// ---- GhostTyper reader ----

namespace {

// One entry of an item's variables. Name is what stands between percent signs in the text, Text
// the value or the default. An input is asked for by a form field in the phrase itself; a list
// value becomes a phrase of its own, reached through Autotext. The values of one list share Name
// and Autotext.
struct TGTVar {
    QString Name, Description, Text, Autotext;
    bool IsMemo = false, IsInput = false;
};

// Builds the node tree from the start and end events of the XML stream. fStack holds the open
// folders above an unnamed root, fItem the item being read and fVariables the variables gathered
// for it. Variables are put into a text when its Content ends, so those that arrive later are not
// replaced in it. Result is to be called once, after the last event.
class TGhostTyperReader {
public:
    explicit TGhostTyperReader(bool utf8) : fUtf8(utf8) { fStack.append(TImportNode::Folder({})); }

    // Prepares the state for an element that opens; names are matched with their case. Values are
    // stored in End, because an element's text is known only there.
    void Start(const QByteArray& name)
    {
        if (name == "Folder") {
            TImportNode folder = TImportNode::Folder({});
            folder.Options = {{QStringLiteral("inheritao"), QStringLiteral("0")}};
            fStack.append(folder);
            fKind = 1;
        } else if (name == "ItemText" || name == "ItemHyperlink" || name == "ItemEMail" || name == "ItemRTFText") {
            fItem = TImportNode::Phrase({}, {});
            fInItem = true;
            fKind = name == "ItemRTFText" ? 3 : 2;
            // Each item has its own variables; one without any gets none of the previous item's.
            fVariables.clear();
        } else if (name == "Variables") {
            fVariables.clear();
            fInVariables = true;
            fSkipVariable = false;
        } else if (name == "VariableLogical") {
            fInLogical = true;
        }
    }

    // Stores what an element held. The raw bytes come along beside the decoded text because rich
    // text may be a packed archive, which decoding would spoil. The order of the branches counts:
    // the first Caption test takes those outside a variables block, so the later one sees just the
    // captions of variables.
    void End(const QByteArray& name, const QByteArray& raw)
    {
        // Until the first folder or item has opened, there is nothing that a value could belong
        // to, so header elements are passed over.
        if (fKind == 0)
            return;
        const QString text = Decode(raw);
        if (name == "Folder") {
            // The root at the bottom must stay, as Current and Result rely on the stack never
            // being empty; a surplus end tag is therefore ignored.
            if (fStack.size() > 1) {
                TImportNode done = fStack.takeLast();
                fStack.last().Children.append(done);
            }
        } else if (name == "ItemText" || name == "ItemRTFText" || name == "ItemHyperlink" || name == "ItemEMail") {
            // The item goes in before its variables are written, so that the folder made for them
            // follows it among the same siblings.
            fStack.last().Children.append(fItem);
            WriteVariables();
            fItem = TImportNode::Phrase({}, {});
            fInItem = false;
        } else if (name == "Caption" && !fInVariables) {
            fItemCaption = text;
            Current().Description = text;
        } else if (name == "Abbreviation") {
            fItem.Autotext = text;
        } else if (name == "Hotkey") {
            // The option takes the low 16 bits of the hotkey code as a decimal number; higher bits
            // are cut off.
            fItem.Options.append({QStringLiteral("shortcut"), QString::number(vdk::TextToHotkey(text) & 0xFFFF)});
        } else if (name == "SendSeparatorKey") {
            // Only the word "False", in any case, gives -1; other text, an empty element included,
            // gives 0.
            fItem.Options.append({QStringLiteral("remchar"),
                                  text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0
                                      ? QStringLiteral("-1") : QStringLiteral("0")});
        } else if (name == "Content") {
            // Rich text is taken over without converting placeholders or variables. For plain text
            // the order is fixed: escape what looks like a macro, convert the placeholders, then
            // put in the variables, whose replacements are macros too and must not be escaped
            // again.
            if (fKind == 3)
                fItem.Rtf = UnpackRtf(raw);
            else
                fItem.Text = ReplaceVariables(ConvertGhostTyperMacros(vdk::EscapeMacroStarts(text)));
        } else if (name == "URL") {
            fItem.Text = QStringLiteral("{#url ") + vdk::EscapeMacroSyntax(text) + QLatin1Char('}');
        } else if (name == "EMail") {
            fItem.Text = QStringLiteral("{#mail ") + vdk::EscapeMacroSyntax(text) + QLatin1Char('}');
        } else if (name == "Variables") {
            fInVariables = false;
        } else if (name == "VariableLogical") {
            fInLogical = false;
        } else if (name == "Caption") {
            fVarCaption = text;
            // The abbreviation that ties a list to its insert macro is made from the caption, with
            // blanks as underscores: "Home town" gives "##Home_town". List values read after this
            // caption take it over.
            fVarAutotext = QStringLiteral("##") + vdk::ControlCharsToSpaces(text.trimmed()).replace(QLatin1Char(' '), QLatin1Char('_'));
        } else if (name == "DefaultValue" && !fInLogical) {
            fVarDefault = text;
        } else if (name == "Value") {
            // A number above zero makes text and memo variables that end later be passed over,
            // until another Value or the next Variables block changes the flag. Text that is no
            // number counts as not positive.
            bool ok = false;
            fSkipVariable = text.trimmed().toInt(&ok) > 0 && ok;
        } else if (name == "FalseValue" || name == "TrueValue" || IsListValue(name)) {
            // Every value becomes an entry of its own under the caption read last, so the caption
            // has to come before the values. The description is the value on one line, while Text
            // keeps it as it was.
            fVariables.append({fVarCaption, vdk::ControlCharsToSpaces(text).trimmed(), text, fVarAutotext, false, false});
        } else if ((name == "VariableText" || name == "VariableMemo") && !fSkipVariable) {
            // An input is recorded when its element ends, since its caption and default value are
            // read from the elements inside it.
            fVariables.append({fVarCaption, vdk::ControlCharsToSpaces(fVarCaption).trimmed(), fVarDefault,
                               fVarAutotext, name == "VariableMemo", true});
        }
    }

    void Start(PXMLTagA tag)
    {
        Start(tag->Name);
    }

    // Closes the remaining folders from the innermost outwards, so that each lands in its parent,
    // and hands out the children of the root; the root itself stands for nothing in the file.
    TImportNodes Result()
    {
        // Folders the file left open still count.
        while (fStack.size() > 1) {
            TImportNode done = fStack.takeLast();
            fStack.last().Children.append(done);
        }
        return fStack.first().Children;
    }

private:
    // A caption belongs to the item while one is open, else to the innermost folder.
    TImportNode& Current() { return fInItem ? fItem : fStack.last(); }

    // Accepts "Value" followed by a number, such as "Value1" or "Value12". The bare "Value" is
    // refused because End reads it as a number with a meaning of its own.
    static bool IsListValue(const QByteArray& name)
    {
        if (!name.startsWith("Value") || name.size() == 5)
            return false;
        bool ok = false;
        name.mid(5).toInt(&ok);
        return ok;
    }

    QString Decode(const QByteArray& raw) const
    {
        return fUtf8 ? QString::fromUtf8(raw) : vdk::AnsiToText(raw);
    }

    // Bytes that start with "PK", the mark of a ZIP archive, hold the RTF as a packed entry;
    // others are the RTF itself. The packed entry is read as ANSI text whatever encoding the file
    // around it has.
    QString UnpackRtf(const QByteArray& raw) const
    {
        if (!raw.startsWith("PK"))
            return Decode(raw);
        try {
            TArchive zip = TArchive::FromBytes(raw);
            // The limit is 64 * 1,048,576 = 67,108,864 bytes, and it has to be set before the
            // entry is read.
            zip.SetReadLimit(qint64(64) << 20);
            return vdk::AnsiToText(zip.Read("ItemRTFText.rtf"));
        } catch (const EVdkException&) {
            // An archive that cannot be read costs this item its text, but the import goes on with
            // the others.
            return {};
        }
    }

    // Exchanges "%Name%", in any case, for a macro. A text variable City with the default Rome
    // gives "{#formeditbox -text City -def Rome -single}"; a memo lacks "-single". The first value
    // of a list already replaces all places with its name, so the further values find nothing
    // left.
    QString ReplaceVariables(QString text) const
    {
        for (const TGTVar& v : fVariables) {
            QString replacement;
            if (v.IsInput)
                replacement = QStringLiteral("{#formeditbox -text ") + vdk::EscapeMacroSyntax(v.Name)
                              + QStringLiteral(" -def ") + vdk::EscapeMacroSyntax(v.Text)
                              + (v.IsMemo ? QStringLiteral("}") : QStringLiteral(" -single}"));
            else
                replacement = QStringLiteral("{#insert ") + v.Autotext + QLatin1Char('}');
            text.replace(QLatin1Char('%') + v.Name + QLatin1Char('%'), replacement, Qt::CaseInsensitive);
        }
        return text;
    }

    // Adds a folder named after the item, with the phrases that the "{#insert ##...}" macros refer
    // to. It is made only when there is at least one list value, as inputs alone need no phrase;
    // once made, it receives an entry for each recorded variable.
    void WriteVariables()
    {
        const bool anyList = std::any_of(fVariables.begin(), fVariables.end(), [](const TGTVar& v) { return !v.IsInput; });
        if (!anyList)
            return;
        TImportNode folder = TImportNode::Folder(fItemCaption + QStringLiteral(" Variables"));
        folder.Options = {{QStringLiteral("showinpopup"), QStringLiteral("False")}};
        for (const TGTVar& v : fVariables)
            folder.Children.append(TImportNode::Phrase(v.Description, vdk::EscapeMacroSyntax(v.Text), v.Autotext));
        fStack.last().Children.append(folder);
    }

    bool fUtf8;
    QList<TImportNode> fStack;
    TImportNode fItem;
    // What was opened last: 0 nothing yet, 1 a folder, 2 an item with plain text, 3 one with rich
    // text. It is not set back when an element ends, so 0 holds only before the first folder or
    // item.
    int fKind = 0;
    bool fInItem = false;
    QString fItemCaption, fVarCaption, fVarAutotext, fVarDefault;
    bool fInVariables = false, fInLogical = false, fSkipVariable = false;
    QList<TGTVar> fVariables;
};

} // namespace

TImportNodes ReadGhostTyper(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8);
    (void)utf8(bytes);
    TGhostTyperReader reader(!utf8.hasError());
    // QBuffer wants a pointer to an array that may be changed, which the constant parameter cannot
    // give. The copy must live as long as the buffer and is therefore declared before it.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    ParseAnsiXMLStream(
        buffer, [&reader](PXMLTagA tag) { reader.Start(tag); },
        [&reader](const QByteArray& name, const QByteArray& text) { reader.End(name, text); });
    return reader.Result();
}

// ---- Direct Access ----

QString ConvertDirectAccessKeys(const QString& keys)
{
    // Words are sorted into keys, characters and a count, whatever their order, and put together
    // at the end: "ctrl shift A x:3" gives "{#CTRL {#SHIFT -chars a -count 3}}". Key names must
    // fit as a whole; the rest is typed.
    QString heads, chars, count;
    int open = 0;
    for (const QString& word : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (const TKeyName* k = KeyNamed(word)) {
            heads += QLatin1String(k->Head) + QLatin1Char(' ');
            ++open;
        } else if (word.size() > 2 && word.at(1) == QLatin1Char(':')) {
            // A word whose second character is a colon carries the count behind it; the letter in
            // front is not looked at. If there are several such words, the last one counts.
            count = word.mid(2);
        } else {
            // The characters are joined without blanks and in lower case, so "A B" becomes "ab".
            chars += word.toLower();
        }
    }
    chars = vdk::EscapeMacroSyntax(chars);
    count = vdk::EscapeMacroSyntax(count);
    // Characters without a key still need a macro to carry them, so "a b" becomes "{#NONE -chars
    // ab}".
    if (open == 0) {
        QString out = QStringLiteral("{#NONE -chars ") + chars;
        if (!count.isEmpty())
            out += QStringLiteral(" -count ") + count;
        return out + QLatin1Char('}');
    }
    QString out = heads;
    if (!chars.isEmpty())
        out += QStringLiteral("-chars ") + chars + QLatin1Char(' ');
    if (!count.isEmpty())
        out += QStringLiteral("-count ") + count;
    // Each head was written with a blank behind it. With keys alone that blank would stand before
    // the braces: "{#CTRL " has to become "{#CTRL}".
    while (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out + QString(open, QLatin1Char('}'));
}

namespace {

// The first ")" from `from` (0-based) not preceded by the literal escape; -1 when none.
qsizetype ClosingParen(const QString& text, qsizetype from)
{
    // PosTextRange counts positions from 1 and gives 0 for none, while the callers work from 0
    // with -1 for none; hence the one added and the one taken away.
    const int at = vdk::PosTextRange(text, QStringLiteral(")"), int(from) + 1, int(text.size()));
    return at > 0 ? at - 1 : -1;
}

// Takes off the first and last character after trimming, whatever they are; it is meant for quoted
// arguments. Text shorter than two characters gives an empty string.
QString StripEnds(const QString& text)
{
    const QString t = text.trimmed();
    return t.size() >= 2 ? t.mid(1, t.size() - 2) : QString();
}

} // namespace

QString ConvertDirectAccessMacros(const QString& source, QStringList& insertions)
{
    // Walks from one "#" to the next and rewrites those that start a known placeholder.
    // Descriptions used by Autotext( are added to insertions, which is not cleared here, so one
    // list can serve a whole file.
    QString text = vdk::EscapeMacroStarts(source);
    // The opening parenthesis is part of the name, so a "#Date" without one stays text. Only the
    // cursor mark "|" has no arguments.
    static const char* const names[] = {"Env(",    "Input(",   "Date(",    "Ascii(", "Key(", "Clip(",
                                        "Autotext(", "ToLower(", "ToUpper(", "Cur(",   "|"};
    qsizetype p = text.indexOf(QLatin1Char('#'));
    while (p >= 0) {
        // Unless a placeholder is replaced below, the search goes on right behind this "#", so the
        // walk always moves forward.
        qsizetype next = p + 1;
        for (const char* n : names) {
            const QString name = QLatin1String(n);
            if (!QStringView(text).mid(p + 1).startsWith(name, Qt::CaseInsensitive))
                continue;
            qsizetype end = p + name.size(); // index of the "|" or "("
            QString args;
            if (name != u"|") {
                end = ClosingParen(text, p + name.size() + 1);
                if (end < 0)
                    break; // no end: left as it stands, passed over once
                // With "#Env(HOME)" at p = 0 the name has 4 characters, the parenthesis is at 4
                // and the closing one at 9; the arguments start at 5 and are 9 - 0 - 4 - 1 = 4
                // long, "HOME".
                args = text.mid(p + name.size() + 1, end - p - name.size() - 1);
            }
            QString replacement;
            const QString key = name.toLower();
            if (key == u"env(") {
                replacement = QStringLiteral("{#env %") + vdk::EscapeMacroSyntax(args) + QStringLiteral("%}");
            } else if (key == u"input(") {
                // The last part is the default and the one before it the heading, both without
                // their quotes; parts further left are ignored. Splitting gives at least one part
                // even for empty arguments, so last() has something to return.
                const QStringList parts = args.split(QLatin1Char(','));
                replacement = QStringLiteral("{#input");
                if (parts.size() >= 2)
                    replacement += QStringLiteral(" -head ") + vdk::EscapeMacroSyntax(StripEnds(parts.at(parts.size() - 2)));
                replacement += QStringLiteral(" -def ") + vdk::EscapeMacroSyntax(StripEnds(parts.last())) + QLatin1Char('}');
            } else if (key == u"date(") {
                // What follows the last comma is dropped. A brace separates the format from a
                // shift: "dd.mm.yyyy{+3d},x" gives the format "dd.mm.yyyy" and the shift "+3d", so
                // the macro is "{#datetime -f dd.mm.yyyy -s +3d}". A brace at the very end brings
                // no shift.
                QString picture = args;
                if (const qsizetype comma = picture.lastIndexOf(QLatin1Char(',')); comma >= 0)
                    picture.truncate(comma);
                const qsizetype brace = picture.indexOf(QLatin1Char('{'));
                replacement = QStringLiteral("{#datetime -f ") + vdk::EscapeMacroSyntax(brace < 0 ? picture : picture.left(brace));
                if (brace >= 0 && brace < picture.size() - 1) {
                    QString shift = picture.mid(brace + 1);
                    qsizetype stop = shift.size() - 1;
                    for (qsizetype i = 0; i < shift.size(); ++i)
                        if (QStringLiteral("dmnsh").contains(shift.at(i).toLower())) {
                            // The first unit letter ends the shift. In "+3d}" that is the d at
                            // index 2, so three characters are taken and the closing brace is left
                            // out.
                            stop = i;
                            break;
                        }
                    replacement += QStringLiteral(" -s ") + vdk::EscapeMacroSyntax(shift.left(stop + 1));
                }
                replacement += QLatin1Char('}');
            } else if (key == u"ascii(") {
                replacement = QStringLiteral("{#asc ") + vdk::EscapeMacroSyntax(args) + QLatin1Char('}');
            } else if (key == u"key(") {
                replacement = ConvertDirectAccessKeys(args);
            } else if (key == u"clip(") {
                replacement = QStringLiteral("{#insertclipboard}");
            } else if (key == u"autotext(") {
                replacement = QStringLiteral("{#insert ") + vdk::EscapeMacroSyntax(args) + QLatin1Char('}');
                // A description is listed once however often it is used, because
                // LinkImportedInsertReferences draws one abbreviation for each entry and replaces
                // all its uses together.
                if (!insertions.contains(args))
                    insertions.append(args);
            } else if (key == u"tolower(") {
                replacement = QStringLiteral("{#lowercase ") + vdk::EscapeMacroSyntax(args) + QLatin1Char('}');
            } else if (key == u"toupper(") {
                replacement = QStringLiteral("{#uppercase ") + vdk::EscapeMacroSyntax(args) + QLatin1Char('}');
            } else {
                replacement = QStringLiteral("{#cursor}");
            }
            text.replace(p, end - p + 1, replacement);
            // Going on behind the replacement keeps a "#" in the new macro from being taken for
            // another placeholder.
            next = p + replacement.size();
            break;
        }
        p = next < text.size() ? text.indexOf(QLatin1Char('#'), next) : -1;
        // A "#" behind the literal escape is no placeholder.
        while (p >= 3 && QStringView(text).mid(p - 3, 3) == u"\\\\\\")
            p = text.indexOf(QLatin1Char('#'), p + 1);
    }
    return text;
}

namespace {

// Looks among the direct children, ignoring case. If there is none, the result is a null element
// whose text is empty, so callers can ask for its text at once.
QDomElement Child(const QDomElement& e, const char* name)
{
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        if (c.tagName().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return c;
    return {};
}

// Adds the paste and boundary options for a confirm setting, which comes either as a word or as a
// number: "True" and "1" give the same row, as do "False" and "0". A missing or unknown value adds
// nothing, leaving the node without these options. It serves phrases and groups alike.
void ConfirmOptions(TImportNode& node, const QString& confirm)
{
    struct TRow {
        const char* Value;
        const char* AutoPaste;
        const char* Left;
        const char* Right;
    };
    static constexpr TRow rows[] = {{"False", "-1", "1", "0"}, {"True", "0", "1", "0"}, {"0", "-1", "1", "0"},
                                    {"1", "0", "1", "0"},      {"2", "-1", "2", "2"}};
    for (const TRow& r : rows)
        if (confirm.compare(QLatin1String(r.Value), Qt::CaseInsensitive) == 0) {
            node.Options.append({QStringLiteral("autopaste"), QLatin1String(r.AutoPaste)});
            node.Options.append({QStringLiteral("amodeleft"), QLatin1String(r.Left)});
            node.Options.append({QStringLiteral("amoderight"), QLatin1String(r.Right)});
            return;
        }
}

QString RtfToPlain(const QString& rtf)
{
    // Enough of RTF for the plain text of a simple value: groups of control
    // words dropped, \par as a line break, escaped characters kept.
    QString out;
    // Text is put out only while skipDepth is negative. Otherwise it holds the depth of the group
    // being dropped, and the brace that closes that very group sets it back, so groups nested
    // inside are dropped with it.
    int depth = 0;
    int skipDepth = -1;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const QChar c = rtf.at(i);
        if (c == QLatin1Char('{')) {
            ++depth;
            // A group that opens with "\*" is one that RTF allows readers to ignore.
            if (i + 2 < rtf.size() && rtf.at(i + 1) == QLatin1Char('\\') && rtf.at(i + 2) == QLatin1Char('*') && skipDepth < 0)
                skipDepth = depth;
        } else if (c == QLatin1Char('}')) {
            if (depth == skipDepth)
                skipDepth = -1;
            --depth;
        } else if (c == QLatin1Char('\\')) {
            qsizetype j = i + 1;
            // A backslash before something other than a letter is a control symbol. An escaped
            // backslash or brace has to be handled here: as a plain brace it would change the
            // depth, and a second backslash would start a new control word.
            if (j < rtf.size() && !rtf.at(j).isLetter()) {
                if (skipDepth < 0 && (rtf.at(j) == QLatin1Char('\\') || rtf.at(j) == QLatin1Char('{') || rtf.at(j) == QLatin1Char('}')))
                    out += rtf.at(j);
                i = j;
                continue;
            }
            while (j < rtf.size() && rtf.at(j).isLetter())
                ++j;
            const QString word = rtf.mid(i + 1, j - i - 1);
            // The number behind a control word and one blank after it belong to the word, not to
            // the text: "\fs20 Hi\par there" gives "Hi", a line break and "there".
            while (j < rtf.size() && (rtf.at(j).isDigit() || rtf.at(j) == QLatin1Char('-')))
                ++j;
            if (j < rtf.size() && rtf.at(j) == QLatin1Char(' '))
                ++j;
            if (skipDepth < 0 && (word == u"par" || word == u"line"))
                out += kCRLF;
            // Font, colour and style tables are groups of their own at depth 2.
            if (word == u"fonttbl" || word == u"colortbl" || word == u"stylesheet" || word == u"info")
                skipDepth = depth;
            // The loop adds one itself, so i is left on the last character that was used up.
            i = j - 1;
        } else if (skipDepth < 0 && c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            out += c;
        }
    }
    return out.trimmed();
}

// Fills one phrase from its XML entry. The dat form has one text in "target"; the other form has
// an object type that decides which macro wraps the target: 1 plain or rich text, 2 a program, 3 a
// web address, 4 a mail. Without an object type, or with another number, the text stays empty, but
// description, abbreviation and options are still set.
void ReadItem(const QDomElement& entry, bool isDat, TImportNode& phrase, QStringList& insertions)
{
    QString content;
    if (isDat) {
        content = ConvertDirectAccessMacros(Child(entry, "target").text(), insertions);
        // Two line feeds in a row become a single CR LF; a lone line feed stays as it is.
        content.replace(QStringLiteral("\n\n"), kCRLF);
        phrase.Text = content;
    } else if (QDomElement kind = Child(entry, "ObjectType"); !kind.isNull()) {
        bool ok = false;
        // A type that is no number is read as text, the first kind.
        int type = kind.text().trimmed().toInt(&ok);
        if (!ok)
            type = 1;
        const QString target = Child(entry, "Target").text();
        if (type == 1) {
            if (Child(entry, "UseRichText").text() == u"True") {
                phrase.Rtf = target;
            } else {
                // A value not marked as rich can still hold RTF. It is reduced to its text before
                // the placeholders are looked for, so that control words and group braces do not
                // end up in the phrase.
                const QString plain = target.contains(QLatin1String("{\\rtf1\\")) ? RtfToPlain(target) : target;
                phrase.Text = ConvertDirectAccessMacros(plain, insertions);
            }
        } else if (type == 2) {
            phrase.Text = QStringLiteral("{#run ") + ConvertDirectAccessMacros(target, insertions) + QLatin1Char('}');
        } else if (type == 3) {
            phrase.Text = QStringLiteral("{#url ") + ConvertDirectAccessMacros(target, insertions) + QLatin1Char('}');
        } else if (type == 4) {
            QString mail = QStringLiteral("{#mail");
            static const char* const fields[][2] = {{"MailTo", " -to "},           {"MailCC", " -cc "},
                                                    {"MailBcc", " -bcc "},         {"MailSubject", " -subject "},
                                                    {"MailBody", " -body "},       {"MailAttachment", " -attach "}};
            // An option is written for every field element that is present, even an empty one, in
            // the order of the table and not in that of the file.
            for (const auto& f : fields)
                if (QDomElement e = Child(entry, f[0]); !e.isNull())
                    mail += QLatin1String(f[1]) + ConvertDirectAccessMacros(e.text(), insertions);
            phrase.Text = mail + QLatin1Char('}');
        }
    }
    // The attribute wins if it exists, even when empty; the Text element is asked only without it.
    phrase.Description = entry.hasAttribute(QStringLiteral("description")) ? entry.attribute(QStringLiteral("description"))
                                                                            : Child(entry, "Text").text();
    phrase.Autotext = Child(entry, "Abbreviation").text();
    ConfirmOptions(phrase, Child(entry, "Confirm").text());
}

// Reads a group with its subgroups and entries in file order. Subgroups are followed while depth
// is below 64, so a group at depth 64 still keeps its entries but loses the groups inside it.
TImportNode ReadGroup(const QDomElement& group, bool isDat, QStringList& insertions, int depth)
{
    TImportNode folder = TImportNode::Folder(group.attribute(QStringLiteral("description")));
    folder.Options = {{QStringLiteral("inheritao"), QStringLiteral("0")}, {QStringLiteral("inheritsubs"), QStringLiteral("0")}};
    // "Text" means an entry in the dat form but the group's title in the other one. The branches
    // below therefore test isDat before they take it as a title, which then replaces the
    // description attribute.
    const char* entryName = isDat ? "Text" : "Command";
    for (QDomElement c = group.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        const QString name = c.tagName();
        if (name.compare(QLatin1String("Group"), Qt::CaseInsensitive) == 0) {
            // Nesting beyond any real file's is cut, so that a crafted one cannot exhaust the stack.
            if (depth < 64)
                folder.Children.append(ReadGroup(c, isDat, insertions, depth + 1));
        } else if (name.compare(QLatin1String(entryName), Qt::CaseInsensitive) == 0) {
            TImportNode phrase = TImportNode::Phrase({}, {});
            ReadItem(c, isDat, phrase, insertions);
            folder.Children.append(phrase);
        } else if (!isDat && name.compare(QLatin1String("Text"), Qt::CaseInsensitive) == 0) {
            folder.Description = c.text();
        } else if (!isDat && name.compare(QLatin1String("Abbreviation"), Qt::CaseInsensitive) == 0) {
            folder.Autotext = c.text();
        } else if (!isDat && name.compare(QLatin1String("Confirm"), Qt::CaseInsensitive) == 0) {
            ConfirmOptions(folder, c.text());
        }
    }
    return folder;
}

} // namespace

// Raises EVdkError with line and message if the XML cannot be parsed. Groups below the starting
// element become the top nodes; entries outside a group are passed over. Names of referenced
// phrases are added to insertions for the later linking.
TImportNodes ReadDirectAccess(const QByteArray& bytes, bool isDat, QStringList& insertions)
{
    QDomDocument document;
    QString message;
    int line = 0;
    if (!document.setContent(bytes, &message, &line))
        throw EVdkError(QStringLiteral("The Direct Access file is not well-formed XML (line %1: %2).").arg(line).arg(message));
    QDomElement root = document.documentElement();
    // Outside the dat form the groups lie one level deeper, in the first element below the root.
    // If there is none, the null element has no children and the result is empty.
    if (!isDat)
        root = root.firstChildElement();
    TImportNodes nodes;
    for (QDomElement c = root.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        if (c.tagName().compare(QLatin1String("Group"), Qt::CaseInsensitive) == 0)
            nodes.append(ReadGroup(c, isDat, insertions, 0));
    return nodes;
}

namespace {

// Lists the item itself and then everything below it, parents before children. The list holds
// plain pointers into the tree, so no item may be deleted while it is in use.
void CollectData(TCustomVdkData* item, QList<TCustomVdkData*>& out)
{
    out.append(item);
    if (TCustomVdkFolder* folder = item->AsFolder())
        for (int i = 0; i < folder->Count(); ++i)
            CollectData(folder->Child(i), out);
}

} // namespace

void LinkImportedInsertReferences(TCustomVdkFolder* folder, const QStringList& insertions,
                                  const std::function<bool(const QString&)>& taken)
{
    // The converted macros name their target by its description. For each such name an
    // abbreviation is drawn, added to the items with that description, and then written into the
    // macros in place of the name.
    QList<TCustomVdkData*> items;
    CollectData(folder, items);
    QStringList made;
    for (const QString& name : insertions) {
        // A few characters of the description keep the abbreviation readable: "My home address" is
        // cut to "My hom" and, without the blank, to "Myhom".
        QString start = name.left(6);
        start.remove(QLatin1Char(' '));
        QString autotext;
        // A drawn abbreviation that is in use already is drawn again.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            // The number lies between 10 and 100008, which gives for instance "##Myhom_4711". If
            // 1000 draws are all in use, the last one is kept.
            autotext = QStringLiteral("##%1_%2").arg(start).arg(10 + QRandomGenerator::global()->bounded(99999));
            // taken may be an empty function; then only the abbreviations drawn in this call are
            // compared.
            if (!made.contains(autotext) && !(taken && taken(autotext)))
                break;
        }
        made.append(autotext);
        for (TCustomVdkData* item : std::as_const(items)) {
            auto* data = dynamic_cast<TVdkData*>(item);
            // The description must be equal, case included. If several items share it, they all
            // receive the abbreviation.
            if (!data || item->Description() != name)
                continue;
            // Abbreviations the item already has stay valid; the new one is joined with a bar, as
            // in "abc|##Myhom_4711".
            data->SetAutotext(data->Autotext().isEmpty() ? autotext : data->Autotext() + QLatin1Char('|') + autotext);
        }
        // The name has to be escaped just as ConvertDirectAccessMacros did when it wrote the
        // macro, or the text would not be found.
        const QString from = QStringLiteral("{#insert ") + vdk::EscapeMacroSyntax(name) + QLatin1Char('}');
        const QString to = QStringLiteral("{#insert ") + autotext + QLatin1Char('}');
        for (TCustomVdkData* item : std::as_const(items)) {
            auto* phrase = dynamic_cast<TVdkPhrase*>(item);
            // Phrases with rich text are left alone, as only the plain text is searched and
            // rewritten here.
            if (!phrase || !phrase->RichText().isEmpty())
                continue;
            const QString plain = phrase->PlainText();
            if (!plain.contains(from))
                continue;
            QString changed = plain;
            changed.replace(from, to);
            phrase->SetDataStream(changed, QString(), phrase->StoredHTMLText(), nullptr, nullptr, QString(), QString());
        }
    }
}

namespace {

// The boundary modes of a group's "expand after" choice; other values give none.
QList<QPair<QString, QString>> ExpandAfterOptions(int mode)
{
    const char* right = mode == 0 ? "7" : mode == 1 ? "2" : mode == 2 ? "1" : nullptr;
    if (!right)
        return {};
    return {{QStringLiteral("amodeleft"), QStringLiteral("2")},
            {QStringLiteral("amoderight"), QString::fromLatin1(right)}};
}

// Fill-in fields and a date shift that ends the text, which the conversion
// shared with the TextExpander phrase files leaves as they are (a file of that
// kind is written back as it was read). What stays a TextExpander code is
// named in kept.
QString ConvertTextExpanderExtras(QString text, const QString& who, QStringList* kept)
{
    static const QRegularExpression fill(QStringLiteral("%fill(text|area):([^%\\r\\n]*)%"));
    // Each round changes the length of the text, so the match is made anew from where the last one
    // began. The macro put there holds no percent sign, since the pattern allows none in the
    // values, so it cannot match again.
    for (QRegularExpressionMatch m = fill.match(text); m.hasMatch(); m = fill.match(text, m.capturedStart())) {
        QString name, def;
        // For "%filltext:name=City:default=Rome%" the parts give "{#input -head City -def Rome
        // -single}". Parts with other names are ignored, and a missing name or default leaves out
        // its option.
        for (const QString& part : m.captured(2).split(QLatin1Char(':'))) {
            if (part.startsWith(QLatin1String("name=")))
                name = part.mid(5);
            else if (part.startsWith(QLatin1String("default=")))
                def = part.mid(8);
        }
        QString macro = QStringLiteral("{#input");
        if (!name.isEmpty())
            macro += QStringLiteral(" -head ") + name;
        if (!def.isEmpty())
            macro += QStringLiteral(" -def ") + def;
        // A text field is limited to a single line; an area is not.
        if (m.captured(1) == QLatin1String("text"))
            macro += QStringLiteral(" -single");
        text.replace(m.capturedStart(), m.capturedLength(), macro + QLatin1Char('}'));
    }
    // A shift that ends the text, such as "%@+3d", becomes "{#datetime -f c -s +3d}". A small m is
    // written as n, so "+5m" becomes "+5n"; a capital M stays.
    static const QRegularExpression shiftAtEnd(QStringLiteral("%@([+-]?[0-9]+[a-zA-Z])$"));
    if (const QRegularExpressionMatch m = shiftAtEnd.match(text); m.hasMatch())
        text.replace(m.capturedStart(), m.capturedLength(),
                     QStringLiteral("{#datetime -f c -s ") + m.captured(1).replace(QLatin1Char('m'), QLatin1Char('n'))
                         + QLatin1Char('}'));
    static const QRegularExpression code(QStringLiteral("%(@[+-]?[0-9]+[a-zA-Z]|[a-zA-Z]+:[^%\\r\\n]*%|fill[a-z]*%)"));
    // Here the text is only searched, not changed. The iterator has to be moved on without a list
    // too, or the loop would never end.
    for (QRegularExpressionMatchIterator it = code.globalMatch(text); it.hasNext();)
        if (kept)
            kept->append(who + QStringLiteral(": %") + it.next().captured(1) + QStringLiteral(" kept as written"));
        else
            it.next();
    return text;
}

// The description is the snippet's own, else one made from the start of its text with line breaks
// and runs of blanks reduced to single blanks, else the given name for unnamed ones. The group's
// options go in after the case option.
TImportNode SnippetNode(const vdkte::TTextExpRec& snippet, const QList<QPair<QString, QString>>& options,
                        int maxDescLength, const QString& unnamed)
{
    QString description = snippet.Desc.trimmed();
    if (description.isEmpty())
        description = DescriptionFromText(snippet.Plain, maxDescLength).simplified();
    if (description.isEmpty())
        description = unnamed;
    TImportNode node = TImportNode::Phrase(description, snippet.Plain, snippet.Autotext);
    if (snippet.CaseSense)
        node.Options.append({QStringLiteral("case"), QStringLiteral("True")});
    node.Options += options;
    return node;
}

} // namespace

// Works in a fixed order: duplicates are removed first, then scripts are marked and the other
// texts converted, then the snippets are placed in their groups. Scripts and placement both go by
// index into the snippet list, so nothing may be removed from it after the first step. Raises
// EVdkError if the document cannot be read.
TImportNodes ReadTextExpander(const QByteArray& bytes, int maxDescLength, const QString& unnamedGroup,
                              const QString& unnamedSnippet, QStringList* skipped, QStringList* kept)
{
    QString error;
    std::optional<vdkte::TTEDocument> document =
        vdkte::ReadTextExpanderDocument(bytes, &error, vdkte::TTESnippetText::Foreign);
    if (!document)
        throw EVdkError(QStringLiteral("The TextExpander file cannot be read: %1").arg(error));
    // A UUID names one snippet: the first in the file keeps it.
    QSet<QString> seen;
    for (qsizetype i = 0; i < document->Snippets.size();) {
        const QString uuid = document->Snippets[i].Uuid.toLower();
        // Snippets without a UUID are never taken for duplicates. After a removal i stays, because
        // the next snippet has moved into its place.
        if (!uuid.isEmpty() && seen.contains(uuid)) {
            document->Snippets.removeAt(i);
            continue;
        }
        seen.insert(uuid);
        ++i;
    }
    // Script snippets are remembered by index and left out when the nodes are built; taking them
    // out of the list would shift the indexes of those behind them.
    QSet<qsizetype> scripts;
    for (qsizetype i = 0; i < document->Snippets.size(); ++i) {
        vdkte::TTextExpRec& snippet = document->Snippets[i];
        // Names the snippet in the messages: its abbreviation, or its description if it has none.
        const QString who = snippet.Autotext.isEmpty() ? snippet.Desc : snippet.Autotext;
        // Types 2 to 4 are scripts (AppleScript, shell, JavaScript) that ran on
        // the Mac: their source is no text to type.
        if (snippet.ViewMode >= 2 && snippet.ViewMode <= 4) {
            if (skipped)
                skipped->append(who + QStringLiteral(": ")
                                + (snippet.ViewMode == 2   ? QStringLiteral("an AppleScript")
                                   : snippet.ViewMode == 3 ? QStringLiteral("a shell script")
                                                           : QStringLiteral("a JavaScript"))
                                + QStringLiteral(" snippet, not converted"));
            scripts.insert(i);
            continue;
        }
        snippet.Plain = ConvertTextExpanderExtras(snippet.Plain, who, kept);
    }
    const vdkte::TTEPlacement placement = vdkte::PlaceSnippets(*document);
    TImportNodes nodes;
    for (qsizetype g = 0; g < document->Groups.size(); ++g) {
        const vdkte::TTEGroupRec& group = document->Groups[g];
        TImportNode folder = TImportNode::Folder(group.Name.trimmed().isEmpty() ? unnamedGroup : group.Name);
        // The same options are also given to each phrase of the group further down, while snippets
        // outside a group get none.
        folder.Options = ExpandAfterOptions(group.ExpandAfterMode);
        for (int index : placement.Groups.value(g))
            if (!scripts.contains(index))
                folder.Children.append(SnippetNode(document->Snippets[index], folder.Options, maxDescLength, unnamedSnippet));
        nodes.append(folder);
    }
    // Snippets that belong to no group follow after all the folders.
    for (int index : placement.TopLevel)
        if (!scripts.contains(index))
            nodes.append(SnippetNode(document->Snippets[index], {}, maxDescLength, unnamedSnippet));
    return nodes;
}

} // namespace vdkimport
