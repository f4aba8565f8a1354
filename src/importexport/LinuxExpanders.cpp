/*
 * Turns the text snippets of espanso and AutoKey into import nodes whose texts use this program's
 * macro syntax. ReadEspanso parses one YAML text, gathers the global variables and makes a phrase
 * of each match; ReadAutoKeyFolder walks a folder tree and pairs each phrase file with its JSON
 * settings. Both cut a text into literal stretches, which are escaped, and marks or tokens, which
 * become macros or stay as escaped text. What could not be carried over goes, as readable lines,
 * to lists the caller may pass as null. Date formats from either program go through
 * StrftimeToDateFormat.
 */
#include "importexport/LinuxExpanders.h"

#include "importexport/SimpleYaml.h"

#include "core/Exception.h"
#include "core/ForeignText.h"
#include "core/HotkeyCode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace vdkimport {

namespace {

const QString kCRLF = QStringLiteral("\r\n");

// Gives each line break as CRLF. Existing CRLFs are first reduced to LF; without that step "\r\n"
// would come out as "\r\r\n".
QString WithCRLF(QString text)
{
    text.replace(kCRLF, QStringLiteral("\n"));
    return text.replace(QLatin1Char('\n'), kCRLF);
}

// ---- date formats ----

struct TDateCode {
    // Case matters here: "m" is the month, "M" the minutes.
    const char* Code;   // after "%" (and a "-" that drops the padding)
    const char* Format;
};
// The order of the entries is free, since StrftimeToDateFormat looks through the whole table and
// keeps the longest code that fits. The minutes are "nn" and "n", because "mm" and "m" already
// stand for the month.
constexpr TDateCode kDateCodes[] = {
    {"Y", "yyyy"},  {"y", "yy"},   {"m", "mm"},   {"-m", "m"},   {"B", "mmmm"}, {"b", "mmm"},  {"h", "mmm"},
    {"d", "dd"},    {"-d", "d"},   {"e", "d"},    {"A", "dddd"}, {"a", "ddd"},  {"H", "hh"},   {"-H", "h"},
    {"k", "h"},     {"I", "hh"},   {"-I", "h"},   {"l", "h"},    {"M", "nn"},   {"-M", "n"},   {"S", "ss"},
    {"-S", "s"},    {"p", "AM/PM"}, {"P", "am/pm"},
};
// Codes that stand for several others.
constexpr TDateCode kDateShortcuts[] = {
    {"D", "%m/%d/%y"}, {"F", "%Y-%m-%d"}, {"T", "%H:%M:%S"}, {"R", "%H:%M"}, {"r", "%I:%M:%S %p"},
};

// Appends literal text to a date format in quotes, so that its letters are not read as format
// codes. Double quotes are used unless the text itself holds one; then single quotes enclose it.
void Quote(QString& out, const QString& literal)
{
    // Two codes in a row have no text between them, and an empty pair of quotes is not wanted
    // there.
    if (literal.isEmpty())
        return;
    const QChar quote = literal.contains(QLatin1Char('"')) ? QLatin1Char('\'') : QLatin1Char('"');
    out += quote + literal + quote;
}

// ---- espanso ----

using TVars = QHash<QString, const TYamlNode*>;

// Indexes the named variables of a "vars" or "global_vars" list. The table holds pointers into the
// parsed YAML tree, so the tree must outlive it and must not be changed meanwhile. Of two
// variables with the same name the later one wins.
void CollectVars(const TYamlNode* list, TVars& vars)
{
    // The callers pass the result of Find directly, which is null when the document has no such
    // list.
    if (!list)
        return;
    for (const TYamlNode& item : list->Items)
        if (item.Kind == TYamlNode::Map && !item.Value(u"name").isEmpty())
            vars.insert(item.Value(u"name"), &item);
}

// Writes an offset in the largest unit that divides it without a remainder: 86400 gives "+1D",
// 5400 gives "+90N" because it is no whole number of hours, and 90 gives "+90S". A negative number
// brings its own sign, so -3600 gives "-1H". The caller leaves out a zero offset.
QString DateShift(qint64 seconds)
{
    const QString sign = seconds > 0 ? QStringLiteral("+") : QString();
    if (seconds % 86400 == 0)
        return sign + QString::number(seconds / 86400) + QLatin1Char('D');
    if (seconds % 3600 == 0)
        return sign + QString::number(seconds / 3600) + QLatin1Char('H');
    if (seconds % 60 == 0)
        return sign + QString::number(seconds / 60) + QLatin1Char('N');
    return sign + QString::number(seconds) + QLatin1Char('S');
}

// The macro that gives a variable's value; nullopt with the reason when there is none.
std::optional<QString> VarMacro(const TYamlNode& var, QString& why)
{
    const QString type = var.Value(u"type");
    // Stands in for a missing "params", so that the lookups below need no null check. It is static
    // because a reference to it is kept.
    static const TYamlNode none;
    const TYamlNode* found = var.Find(u"params");
    const TYamlNode& params = found ? *found : none;
    if (type == u"date") {
        QStringList unknown;
        QString macro = QStringLiteral("{#datetime -f ") + vdk::EscapeMacroSyntax(StrftimeToDateFormat(params.Value(u"format"), &unknown));
        bool ok = false;
        const qint64 offset = params.Value(u"offset").toLongLong(&ok);
        // A missing or unreadable offset leaves ok false, and the macro then gets no shift.
        if (ok && offset != 0)
            macro += QStringLiteral(" -s ") + DateShift(offset);
        // The one case that sets a reason and still returns a macro: the date works, only the
        // unknown codes in it appear as text. The caller therefore has to look at why and at the
        // result separately.
        if (!unknown.isEmpty())
            why = QStringLiteral("the date codes %1 are kept as written").arg(unknown.join(QStringLiteral(", ")));
        return macro + QLatin1Char('}');
    }
    if (type == u"clipboard")
        return QStringLiteral("{#insertclipboard}");
    if (type == u"echo")
        return vdk::EscapeMacroSyntax(params.Value(u"echo"));
    if (type == u"match" && !params.Value(u"trigger").isEmpty())
        return QStringLiteral("{#insert ") + vdk::EscapeMacroSyntax(params.Value(u"trigger")) + QLatin1Char('}');
    // From here on there is no macro for the variable; each branch only words the reason. A
    // "match" variable without a trigger also arrives here and ends in the last branch.
    if (type == u"shell" || type == u"script")
        why = QStringLiteral("runs a %1, kept as written").arg(type == u"shell" ? QStringLiteral("shell command") : type);
    else if (type == u"random" || type == u"choice" || type == u"form")
        why = QStringLiteral("a %1 variable, kept as written").arg(type);
    else
        why = QStringLiteral("a variable of type \"%1\", kept as written").arg(type);
    return std::nullopt;
}

// Literal text with the cursor mark "$|$" as the cursor macro.
QString LiteralWithCursor(const QString& text)
{
    // The split comes before the escaping, so that only the text between the marks is escaped and
    // the cursor macro stays a macro. "a$|$b" has two parts and gets one macro between them; a
    // text without the mark is a single part.
    const QStringList parts = text.split(QStringLiteral("$|$"));
    QString out;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            out += QStringLiteral("{#cursor}");
        out += vdk::EscapeMacroSyntax(WithCRLF(parts.at(i)));
    }
    return out;
}

// Renders a text whose "<open>name<close>" marks become something else: the
// stretches between marks through literal(), each mark through mark(name, raw);
// an open without its close is text.
template <typename Literal, typename Mark>
QString RenderMarked(const QString& text, QLatin1StringView open, QLatin1StringView close, Literal literal, Mark mark)
{
    QString out;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype at = text.indexOf(open, from);
        // The close is searched behind the open, so a stray close earlier in the text is passed
        // over as literal text.
        const qsizetype end = at < 0 ? -1 : text.indexOf(close, at + open.size());
        // Reached both when no open is left and when the last one is never closed; the whole
        // remainder is then literal.
        if (end < 0) {
            out += literal(text.mid(from));
            break;
        }
        out += literal(text.mid(from, at - from));
        // The name comes without its marks and outer blanks, the raw form with them. In "Hi {{
        // name }}!" the open is at 3 and the close at 11: the name is "name", the raw text "{{
        // name }}", and the search goes on at 13 with "!".
        out += mark(text.mid(at + open.size(), end - at - open.size()).trimmed(),
                    text.mid(at, end + close.size() - at));
        from = end + close.size();
    }
    return out;
}

// A text with its "{{name}}" variables as macros.
QString RenderEspansoText(const QString& text, const TVars& local, const TVars& global, QStringList& notes)
{
    return RenderMarked(text, QLatin1StringView("{{"), QLatin1StringView("}}"), LiteralWithCursor,
                        [&](const QString& name, const QString& raw) {
                            // A variable of the match hides a global one of the same name; the
                            // pointer is null when neither table has it.
                            const TYamlNode* var = local.value(name, global.value(name));
                            QString why;
                            std::optional<QString> macro;
                            if (var)
                                macro = VarMacro(*var, why);
                            else
                                why = QStringLiteral("not defined in this file, kept as written");
                            // Tested apart from the macro, since a date with unknown codes yields
                            // both a macro and a note.
                            if (!why.isEmpty())
                                notes << QStringLiteral("{{%1}} %2").arg(name, why);
                            // A mark without a macro is put back with its braces and escaped, so
                            // that it shows in the phrase as it was written.
                            return macro ? *macro : vdk::EscapeMacroSyntax(raw);
                        });
}

// A form's layout: each "[[field]]" an edit box of the form the phrase shows.
QString RenderEspansoForm(const QString& layout, const TYamlNode* fields, const TVars& local, const TVars& global,
                          QStringList& notes)
{
    // The stretches between the fields go through RenderEspansoText, so a layout may hold
    // "{{name}}" variables and the cursor mark beside its "[[field]]" marks. Both levels add to
    // the same notes.
    return RenderMarked(
        layout, QLatin1StringView("[["), QLatin1StringView("]]"),
        [&](const QString& text) { return RenderEspansoText(text, local, global, notes); },
        [&](const QString& name, const QString&) {
            // Settings for a field are optional: without "form_fields", or without an entry for
            // this name, the field becomes a single-line box with no default.
            const TYamlNode* field = fields ? fields->Find(name) : nullptr;
            const bool multiline = field && field->Flag(u"multiline");
            const QString type = field ? field->Value(u"type") : QString();
            if (type == u"choice" || type == u"list")
                notes << QStringLiteral("[[%1]] a %2 field, asked in a text box").arg(name, type);
            QString box = QStringLiteral("{#formeditbox -text ") + vdk::EscapeMacroSyntax(name);
            if (field && !field->Value(u"default").isEmpty())
                box += QStringLiteral(" -def ") + vdk::EscapeMacroSyntax(field->Value(u"default"));
            return box + (multiline ? QStringLiteral("}") : QStringLiteral(" -single}"));
        });
}

// Builds one phrase from one match: first its abbreviations, then the text from whichever content
// key it has, then a description and the trigger options. Problems on the way are collected as
// notes and do not stop the import; a match without a usable trigger or content still gives a
// phrase.
TImportNode EspansoMatch(const TYamlNode& match, const TVars& global, const QString& configFolder, int maxDescLength,
                         QStringList* kept)
{
    QStringList triggers = match.Find(u"triggers") ? match.Find(u"triggers")->Strings() : QStringList();
    // The single trigger goes in front of the list, so it becomes the first abbreviation, the one
    // that names the phrase in the notes and serves as the last choice for its description.
    if (!match.Value(u"trigger").isEmpty())
        triggers.prepend(match.Value(u"trigger"));
    QStringList notes;
    QStringList abbreviations;
    // The abbreviations are joined with "|" below, so a trigger holding that character would fall
    // apart into several. Empty and repeated triggers are dropped without a note.
    for (const QString& t : std::as_const(triggers)) {
        if (t.contains(QLatin1Char('|')))
            notes << QStringLiteral("the trigger \"%1\" holds \"|\", which separates abbreviations here, and was left out").arg(t);
        else if (!t.isEmpty() && !abbreviations.contains(t))
            abbreviations << t;
    }
    if (!match.Value(u"regex").isEmpty())
        notes << QStringLiteral("its regular expression trigger was not taken; the phrase has no abbreviation");

    TVars local;
    CollectVars(match.Find(u"vars"), local);
    QString text;
    QString source;
    // The first content key found decides and the later ones are ignored. "replace" counts as soon
    // as it is a scalar, even an empty one, while the others must have a value. source keeps the
    // unconverted content, from which the description is made.
    if (const TYamlNode* replace = match.Find(u"replace"); replace && replace->Kind == TYamlNode::Scalar) {
        source = replace->Text;
        text = RenderEspansoText(source, local, global, notes);
    } else if (!match.Value(u"form").isEmpty()) {
        source = match.Value(u"form");
        text = RenderEspansoForm(source, match.Find(u"form_fields"), local, global, notes);
    } else if (!match.Value(u"image_path").isEmpty()) {
        source = match.Value(u"image_path");
        // The placeholder is filled in before the escaping, so that the folder's path is escaped
        // along with the rest.
        source.replace(QStringLiteral("$CONFIG"), configFolder);
        text = QStringLiteral("{#imgfile ") + vdk::EscapeMacroSyntax(source) + QLatin1Char('}');
    } else if (!match.Value(u"html").isEmpty()) {
        source = match.Value(u"html");
        text = vdk::EscapeMacroSyntax(WithCRLF(source));
        notes << QStringLiteral("its HTML is kept as its source text");
    } else if (!match.Value(u"markdown").isEmpty()) {
        source = match.Value(u"markdown");
        text = vdk::EscapeMacroSyntax(WithCRLF(source));
        notes << QStringLiteral("its Markdown is kept as written");
    }

    // The description is the label, else it is drawn from the unconverted content, else it is the
    // first abbreviation. It stays empty only if all three are.
    QString description = match.Value(u"label").trimmed();
    if (description.isEmpty())
        description = DescriptionFromText(source, maxDescLength).simplified();
    if (description.isEmpty())
        description = abbreviations.value(0);
    TImportNode phrase = TImportNode::Phrase(description, text, abbreviations.join(QLatin1Char('|')));
    // espanso expands as soon as the trigger is typed, inside words too, unless
    // the match asks for word boundaries.
    const bool word = match.Flag(u"word");
    // "word" asks for both sides, "left_word" and "right_word" for one. A match with only
    // "left_word" gets "2" on the left and keeps "0" on the right; one with none of them gets "1"
    // and "0".
    phrase.Options = {{QStringLiteral("amodeleft"), word || match.Flag(u"left_word") ? QStringLiteral("2") : QStringLiteral("1")},
                      {QStringLiteral("amoderight"), word || match.Flag(u"right_word") ? QStringLiteral("2") : QStringLiteral("0")}};
    // Its triggers match in their case; with "propagate_case" in any case, the
    // text following the typed capitals as it does here.
    if (!match.Flag(u"propagate_case"))
        phrase.Options.append({QStringLiteral("case"), QStringLiteral("True")});
    // Written out only here because each line starts with the first abbreviation or, without one,
    // the description, which is not known earlier.
    if (kept)
        for (const QString& note : std::as_const(notes))
            kept->append(QStringLiteral("%1: %2").arg(abbreviations.value(0, description), note));
    return phrase;
}

// ---- AutoKey ----

struct TAutoKeyName {
    const char* Name;
    const char* Macro;
};
// The names are in lower case and without the angle brackets; callers must bring a name into that
// form before the lookup.
constexpr TAutoKeyName kAutoKeyKeys[] = {
    {"enter", "{#ENTER}"},   {"tab", "{#TAB}"},       {"backspace", "{#BKSP}"}, {"escape", "{#ESC}"},
    {"delete", "{#DEL}"},    {"insert", "{#INS}"},    {"home", "{#HOME}"},      {"end", "{#END}"},
    {"page_up", "{#PGUP}"},  {"page_down", "{#PGDN}"}, {"left", "{#LEFT}"},     {"right", "{#RIGHT}"},
    {"up", "{#UP}"},         {"down", "{#DOWN}"},     {"space", "{#SPACE}"},    {"print_screen", "{#PRTSC}"},
    {"caps_lock", "{#CAPSLOCK}"}, {"num_lock", "{#NUMLOCK}"}, {"scroll_lock", "{#SCROLLLOCK}"},
};
struct TAutoKeyModifier {
    const char* Name;
    // The macro's beginning without its closing brace: ConvertAutoKeyPhrase puts the held key
    // inside and closes it afterwards. HotkeyName serves AutoKeyHotkey instead.
    const char* Head;
    const char* HotkeyName;
};
// "super", "meta" and "hyper" all become the left Windows key.
constexpr TAutoKeyModifier kAutoKeyModifiers[] = {
    {"ctrl", "{#CTRL", "Ctrl"}, {"alt", "{#ALT", "Alt"}, {"shift", "{#SHIFT", "Shift"}, {"super", "{#LWIN", "Win"},
    {"meta", "{#LWIN", "Win"},  {"hyper", "{#LWIN", "Win"},
};

std::optional<QString> AutoKeyKeyMacro(const QString& name)
{
    for (const TAutoKeyName& k : kAutoKeyKeys)
        if (name == QLatin1String(k.Name))
            return QString::fromLatin1(k.Macro);
    // The function keys are computed, not listed: "f" and one or two digits, from 1 to 16. "f12"
    // gives "{#F12}"; "f17" gives nothing, and the caller goes on to treat it as another kind of
    // token.
    if (name.size() >= 2 && name.size() <= 3 && name.startsWith(QLatin1Char('f'))) {
        bool ok = false;
        const int n = name.mid(1).toInt(&ok);
        if (ok && n >= 1 && n <= 16)
            return QStringLiteral("{#F%1}").arg(n);
    }
    return std::nullopt;
}

// Returns an entry of the static table, which stays valid throughout the run, or null when the
// name is no modifier.
const TAutoKeyModifier* AutoKeyModifier(const QString& name)
{
    for (const TAutoKeyModifier& m : kAutoKeyModifiers)
        if (name == QLatin1String(m.Name))
            return &m;
    return nullptr;
}

// The arguments of a macro token: name=value, the value quoted or up to the next blank.
QHash<QString, QString> MacroArguments(const QString& inside)
{
    QHash<QString, QString> args;
    // Starting at the first blank skips the token's own name. From "date format="%d %m"" comes one
    // argument, format, with the value "%d %m": the quotes let it hold a blank.
    qsizetype i = inside.indexOf(QLatin1Char(' '));
    while (i >= 0 && i < inside.size()) {
        while (i < inside.size() && inside.at(i) == QLatin1Char(' '))
            ++i;
        const qsizetype eq = inside.indexOf(QLatin1Char('='), i);
        // Words without an "=" after them hold no argument and end the search.
        if (eq < 0)
            break;
        const QString key = inside.mid(i, eq - i).trimmed();
        i = eq + 1;
        QString value;
        if (i < inside.size() && (inside.at(i) == QLatin1Char('"') || inside.at(i) == QLatin1Char('\''))) {
            const QChar quote = inside.at(i);
            // If the closing quote is missing, the value runs to the end of the token.
            const qsizetype end = inside.indexOf(quote, i + 1);
            value = inside.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? inside.size() : end + 1;
        } else {
            const qsizetype end = inside.indexOf(QLatin1Char(' '), i);
            value = inside.mid(i, end < 0 ? -1 : end - i);
            i = end < 0 ? inside.size() : end;
        }
        args.insert(key, value);
    }
    return args;
}

// The hotkey of an AutoKey item: its key ("<f5>", "k") and modifiers ("<ctrl>").
TExShortcut AutoKeyHotkey(const QJsonObject& hotkey)
{
    // Builds a hotkey text and lets TextToHotkey turn it into the number. "<ctrl>" and "<shift>"
    // with the key "k" give "Ctrl-Shift-K"; "<f5>" alone gives "F5". 0 means no hotkey, and the
    // caller then writes no shortcut option.
    QString key = hotkey.value(QStringLiteral("hotKey")).toString();
    if (key.isEmpty())
        return 0;
    QString text;
    for (const QJsonValue& m : hotkey.value(QStringLiteral("modifiers")).toArray()) {
        const QString name = m.toString().remove(QLatin1Char('<')).remove(QLatin1Char('>')).toLower();
        if (const TAutoKeyModifier* modifier = AutoKeyModifier(name))
            text += QLatin1String(modifier->HotkeyName) + QLatin1Char('-');
    }
    key = key.remove(QLatin1Char('<')).remove(QLatin1Char('>')).toLower();
    static const QHash<QString, QString> names = {
        {QStringLiteral("enter"), QStringLiteral("Enter")}, {QStringLiteral("escape"), QStringLiteral("Esc")},
        {QStringLiteral("backspace"), QStringLiteral("BkSp")}, {QStringLiteral("delete"), QStringLiteral("Del")},
        {QStringLiteral("insert"), QStringLiteral("Ins")},  {QStringLiteral("page_up"), QStringLiteral("PgUp")},
        {QStringLiteral("page_down"), QStringLiteral("PgDn")}, {QStringLiteral("space"), QStringLiteral("Space")},
    };
    // Only keys with a differing name are in the table; letters, digits and function keys just go
    // to upper case.
    text += names.value(key, key.toUpper());
    return vdk::TextToHotkey(text);
}

// Reads a settings file. A file that is missing, unreadable, larger than 16 MB (16777216 bytes) or
// not a JSON object gives an empty object, so the caller works on with its defaults and the phrase
// is still imported.
QJsonObject ReadJson(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > (qint64(16) << 20))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Unlike the settings, the text of a phrase is required: a failure throws, and as nothing here
// catches it, the reading of the whole folder ends.
QString ReadText(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVdkError(QStringLiteral("%1 cannot be read: %2").arg(QFileInfo(fileName).fileName(), file.errorString()));
    return vdk::DecodeForeignText(file.readAll());
}

// Reads one folder: first its subfolders, each as a folder node filled by a recursive call, then
// its phrase files, both sorted by name. skipped receives the scripts, which are not imported;
// kept receives the phrases with tokens left as text.
TImportNodes ReadAutoKey(const QString& folder, int maxDescLength, QStringList* skipped, QStringList* kept, int depth)
{
    TImportNodes nodes;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // Nesting beyond any real collection's is cut, and a link back up is not followed round.
        if (depth >= 32 || QFileInfo(dir.filePath(name)).isSymLink())
            continue;
        // The folder's title is in a hidden file inside it; without that file or title, the
        // directory's name is used.
        const QJsonObject info = ReadJson(dir.filePath(name) + QStringLiteral("/.folder.json"));
        TImportNode sub = TImportNode::Folder(info.value(QStringLiteral("title")).toString(name));
        sub.Children = ReadAutoKey(dir.filePath(name), maxDescLength, skipped, kept, depth + 1);
        nodes.append(sub);
    }
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        const QFileInfo file(dir.filePath(name));
        const QString suffix = file.suffix().toLower();
        if (name.startsWith(QLatin1Char('.')) || (suffix != u"txt" && suffix != u"py"))
            continue;
        // The settings lie beside the phrase in a hidden file of the same base name: "sig.txt"
        // belongs to ".sig.json". Only the last suffix is cut, so "a.b.txt" belongs to
        // ".a.b.json".
        const QJsonObject json = ReadJson(dir.filePath(QLatin1Char('.') + file.completeBaseName() + QStringLiteral(".json")));
        // Gives an empty object when "abbreviation" is missing or a plain string; the lookups in
        // it below then return their defaults.
        const QJsonObject abbreviation = json.value(QStringLiteral("abbreviation")).toObject();
        QStringList abbreviations;
        for (const QJsonValue& a : abbreviation.value(QStringLiteral("abbreviations")).toArray())
            if (!a.toString().isEmpty() && !a.toString().contains(QLatin1Char('|')))
                abbreviations << a.toString();
        // Settings of older versions name a single abbreviation.
        if (abbreviations.isEmpty() && !json.value(QStringLiteral("abbreviation")).isObject()
            && !json.value(QStringLiteral("abbreviation")).toString().isEmpty())
            abbreviations << json.value(QStringLiteral("abbreviation")).toString();
        const QString description =
            json.value(QStringLiteral("description")).toString(file.completeBaseName()).left(maxDescLength);
        // A ".txt" file counts as a script too if its settings say so. This stands before
        // ReadText, so a script's contents are never read or converted.
        if (suffix == u"py" || json.value(QStringLiteral("type")).toString() == u"script") {
            if (skipped)
                skipped->append(QStringLiteral("%1: the script %2").arg(abbreviations.value(0, description), name));
            continue;
        }
        QStringList unknown;
        const QString text = ConvertAutoKeyPhrase(ReadText(file.filePath()), &unknown);
        TImportNode phrase = TImportNode::Phrase(description, text, abbreviations.join(QLatin1Char('|')));
        // Without a separator after it (immediate) the abbreviation is the last
        // thing typed; inside words only when it may trigger there.
        phrase.Options = {
            {QStringLiteral("amodeleft"), abbreviation.value(QStringLiteral("triggerInside")).toBool() ? QStringLiteral("1") : QStringLiteral("2")},
            {QStringLiteral("amoderight"), abbreviation.value(QStringLiteral("immediate")).toBool() ? QStringLiteral("0") : QStringLiteral("2")}};
        // An option is added only where the settings call for it. The defaults matter when a
        // setting is missing: "ignoreCase" counts as off, so the phrase becomes case-sensitive,
        // and "backspace" counts as on, so no "replace" option is written.
        if (!abbreviation.value(QStringLiteral("ignoreCase")).toBool(false))
            phrase.Options.append({QStringLiteral("case"), QStringLiteral("True")});
        if (!abbreviation.value(QStringLiteral("backspace")).toBool(true))
            phrase.Options.append({QStringLiteral("replace"), QStringLiteral("False")});
        if (json.value(QStringLiteral("omitTrigger")).toBool())
            phrase.Options.append({QStringLiteral("remchar"), QStringLiteral("True")});
        if (json.value(QStringLiteral("prompt")).toBool())
            phrase.Options.append({QStringLiteral("autopaste"), QStringLiteral("False")});
        if (const TExShortcut hotkey = AutoKeyHotkey(json.value(QStringLiteral("hotkey")).toObject()))
            phrase.Options.append({QStringLiteral("shortcut"), QString::number(hotkey)});
        if (kept && !unknown.isEmpty())
            kept->append(QStringLiteral("%1: %2 kept as written").arg(abbreviations.value(0, description), unknown.join(QStringLiteral(", "))));
        nodes.append(phrase);
    }
    return nodes;
}

} // namespace

// Translates a strftime format in one pass. Literal text gathers until the next known code, is
// then written in quotes, and the code's counterpart follows: "%d.%m.%Y" becomes dd"."mm"."yyyy.
// Unknown codes join the literal text and are listed in unknown, which may be null.
QString StrftimeToDateFormat(const QString& source, QStringList* unknown)
{
    // The shortcuts first, so that their parts go through the table below.
    QString format = source;
    for (const TDateCode& s : kDateShortcuts)
        format.replace(QLatin1Char('%') + QLatin1String(s.Code), QLatin1String(s.Format));
    QString out;
    QString literal;
    for (qsizetype i = 0; i < format.size();) {
        // A "%" at the very end has no code after it and is ordinary text.
        if (format.at(i) != QLatin1Char('%') || i + 1 >= format.size()) {
            literal += format.at(i++);
            continue;
        }
        const QStringView rest = QStringView(format).mid(i + 1);
        if (rest.startsWith(QLatin1Char('%'))) {
            literal += QLatin1Char('%');
            i += 2;
            continue;
        }
        const TDateCode* found = nullptr;
        for (const TDateCode& c : kDateCodes)
            if (rest.startsWith(QLatin1String(c.Code)) && (!found || qstrlen(c.Code) > qstrlen(found->Code)))
                found = &c;
        if (!found) {
            // An unknown code is taken whole, including the "-" that may stand before its letter:
            // three characters for "%-Q", two for "%Q".
            const qsizetype length = rest.startsWith(QLatin1Char('-')) && rest.size() > 1 ? 3 : 2;
            if (unknown)
                unknown->append(format.mid(i, length));
            literal += format.mid(i, length);
            i += length;
            continue;
        }
        Quote(out, literal);
        literal.clear();
        out += QLatin1String(found->Format);
        i += 1 + qsizetype(qstrlen(found->Code));
    }
    // Text after the last code has not been written yet.
    Quote(out, literal);
    return out;
}

// An empty document gives no phrases, while one whose top level is not a map is refused with an
// error. Entries of "matches" that are no maps are passed over.
TImportNodes ReadEspanso(const QString& text, const QString& configFolder, int maxDescLength, QStringList* kept)
{
    // Has to live until the end of the function, because the variable tables point into it.
    const TYamlNode root = ReadYaml(text);
    if (root.Kind == TYamlNode::Null)
        return {};
    if (root.Kind != TYamlNode::Map)
        throw EVdkError(QStringLiteral("The file holds no espanso matches."));
    TVars global;
    CollectVars(root.Find(u"global_vars"), global);
    TImportNodes nodes;
    if (const TYamlNode* matches = root.Find(u"matches"))
        for (const TYamlNode& match : matches->Items)
            if (match.Kind == TYamlNode::Map)
                nodes.append(EspansoMatch(match, global, configFolder, maxDescLength, kept));
    return nodes;
}

// Walks from one "<...>" token to the next, escaping the text between them. Modifiers followed by
// "+" wait in heads until a key, a character or the end of the text closes them:
// "<ctrl>+<shift>+<tab>" becomes "{#CTRL {#SHIFT {#TAB}}}".
QString ConvertAutoKeyPhrase(const QString& source, QStringList* unknown)
{
    QString out;
    qsizetype from = 0;
    QStringList heads; // modifiers waiting for their key ("<ctrl>+")
    // Writes inner inside the waiting modifiers, with one closing brace for each of them, and
    // empties the list. With none waiting, inner is written as it is.
    const auto close = [&](const QString& inner) {
        out += heads.isEmpty() ? inner : heads.join(QLatin1Char(' ')) + QLatin1Char(' ') + inner + QString(heads.size(), QLatin1Char('}'));
        heads.clear();
    };
    while (from < source.size()) {
        const qsizetype open = source.indexOf(QLatin1Char('<'), from);
        const qsizetype end = open < 0 ? -1 : source.indexOf(QLatin1Char('>'), open + 1);
        const qsizetype nextOpen = open < 0 ? -1 : source.indexOf(QLatin1Char('<'), open + 1);
        // A "<" that meets another "<" before any ">" opens no token. In "a < b <tab>" the text up
        // to and including the first "<" is written, and the search goes on behind it, so "<tab>"
        // is still found. Without any ">" ahead, all the rest is text.
        if (end < 0 || (nextOpen >= 0 && nextOpen < end)) {
            // No token here: the "<" is text.
            const qsizetype upTo = end < 0 ? source.size() : open + 1;
            const QString literal = source.mid(from, upTo - from);
            if (!heads.isEmpty() && !literal.isEmpty()) {
                // Only the first character is held with the modifiers; what follows it is typed
                // normally. In "<ctrl>+cv" the "c" is pressed with Ctrl and the "v" is plain text.
                close(QStringLiteral("-chars ") + vdk::EscapeMacroSyntax(literal.left(1)));
                out += vdk::EscapeMacroSyntax(WithCRLF(literal.mid(1)));
            } else {
                out += vdk::EscapeMacroSyntax(WithCRLF(literal));
            }
            from = upTo;
            continue;
        }
        QString literal = source.mid(from, open - from);
        if (!heads.isEmpty() && !literal.isEmpty()) {
            close(QStringLiteral("-chars ") + vdk::EscapeMacroSyntax(literal.left(1)));
            literal.remove(0, 1);
        }
        out += vdk::EscapeMacroSyntax(WithCRLF(literal));
        const QString inside = source.mid(open + 1, end - open - 1).trimmed();
        // The first word names the token, whatever its case; a slash is removed, so "<cursor/>" is
        // recognised like "<cursor>".
        const QString name = inside.section(QLatin1Char(' '), 0, 0).toLower().remove(QLatin1Char('/'));
        // Set before the branches below, so that each of them moves past the token, whichever way
        // it leaves the loop body.
        from = end + 1;
        if (const TAutoKeyModifier* m = AutoKeyModifier(name)) {
            // "<ctrl>+c": the modifier holds down what follows the "+".
            if (from < source.size() && source.at(from) == QLatin1Char('+')) {
                heads << QLatin1String(m->Head);
                ++from;
                continue;
            }
            // A modifier without a "+" after it is a key press of its own, and it can itself be
            // held by earlier ones: "<shift>+<ctrl>" becomes "{#SHIFT {#CTRL}}".
            close(QLatin1String(m->Head) + QLatin1Char('}'));
            continue;
        }
        if (const std::optional<QString> key = AutoKeyKeyMacro(name)) {
            close(*key);
            continue;
        }
        const QHash<QString, QString> args = MacroArguments(inside);
        if (name == u"cursor") {
            out += QStringLiteral("{#cursor}");
        } else if (name == u"date" && args.contains(QStringLiteral("format"))) {
            QStringList codes;
            out += QStringLiteral("{#datetime -f ") + vdk::EscapeMacroSyntax(StrftimeToDateFormat(args.value(QStringLiteral("format")), &codes)) + QLatin1Char('}');
            if (unknown)
                *unknown += codes;
        } else if (name == u"file" && args.contains(QStringLiteral("name"))) {
            out += QStringLiteral("{#textfile ") + vdk::EscapeMacroSyntax(args.value(QStringLiteral("name"))) + QLatin1Char('}');
        } else {
            // A script, a command's output or a token of a later version: as written.
            const QString token = source.mid(open, end + 1 - open);
            // Only these four names are reported. Any other token in angle brackets, such as
            // "<b>", is kept as text without a note.
            if (unknown && (name == u"script" || name == u"system" || name == u"choice" || name == u"input"))
                unknown->append(token);
            out += vdk::EscapeMacroSyntax(token);
        }
    }
    // The source ended after a "+"; the open modifier macros still need their closing braces.
    if (!heads.isEmpty())
        close(QString());
    return out;
}

TImportNodes ReadAutoKeyFolder(const QString& folder, int maxDescLength, QStringList* skipped, QStringList* kept)
{
    // Checked here because a missing folder would otherwise just list no entries and look like an
    // empty collection.
    if (!QFileInfo(folder).isDir())
        throw EVdkError(QStringLiteral("The AutoKey folder %1 does not exist.").arg(folder));
    return ReadAutoKey(folder, maxDescLength, skipped, kept, 0);
}

} // namespace vdkimport
