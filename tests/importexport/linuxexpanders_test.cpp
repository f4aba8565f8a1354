// The readers of this system's expanders: the YAML espanso's match files are
// written in, espanso's matches with their variables and options, and
// AutoKey's phrase folders with their settings files.
#include "importexport/LinuxExpanders.h"
#include "importexport/SimpleYaml.h"

#include "core/Exception.h"
#include "core/HotkeyCode.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vdkimport;

namespace {

// Turning both sides into standard text lets EXPECT_EQ compare an expected literal by its
// contents, not its pointer, and print a readable difference when a check fails.
std::string S(const QString& s)
{
    return s.toStdString();
}

// A node in one line: scalars quoted, mappings in braces, sequences in brackets.
QString Dump(const TYamlNode& n)
{
    // The switch has no default: a Kind outside the four cases falls through to the empty string
    // at the end, which equals no expected dump and so fails the row.
    switch (n.Kind) {
    case TYamlNode::Null:
        // A key with nothing after it prints as ~, which keeps it apart from an empty scalar,
        // printed as ''.
        return QStringLiteral("~");
    case TYamlNode::Scalar:
        // The text goes in raw, so an expected dump holds real tabs, breaks and quotes. The YAML
        // 'it''s # no comment' therefore shows as 'it's # no comment', with its inner quote
        // unescaped.
        return QLatin1Char('\'') + n.Text + QLatin1Char('\'');
    case TYamlNode::Map: {
        QStringList parts;
        // Entries are taken in the order the node holds them. The first table row wants trigger
        // before replace, as its YAML has them, so a container sorted by key would fail it.
        for (const auto& [key, value] : n.Entries)
            parts << key + QStringLiteral(": ") + Dump(value);
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case TYamlNode::List: {
        QStringList parts;
        for (const TYamlNode& item : n.Items)
            parts << Dump(item);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    }
    return {};
}

void Put(const vdktest::TempDir& dir, const QString& name, const QByteArray& bytes)
{
    // mkpath creates the missing parents of a nested name such as "My Phrases/Sub/w.txt" and is
    // content with a folder that exists, so files can be put there in any sequence.
    QDir().mkpath(QFileInfo(dir.file(name)).absolutePath());
    dir.write(name, bytes);
}

// Flattens a tree to one line, so that a single comparison covers structure, texts and options. A
// folder becomes its description followed by its children in parentheses, through recursion; a
// phrase becomes "abbreviations -> text [options]". Phrase descriptions and folder options are not
// part of it, so the tests check those they care about separately.
QString Phrases(const TImportNodes& nodes)
{
    QStringList out;
    for (const TImportNode& n : nodes) {
        if (n.IsFolder) {
            out << n.Description + QStringLiteral("/(") + Phrases(n.Children) + QLatin1Char(')');
            continue;
        }
        QStringList options;
        // The sequence of the options counts too: a reader that sets the same ones in a different
        // order no longer matches the expected line.
        for (const auto& [name, value] : n.Options)
            options << name + QLatin1Char('=') + value;
        out << n.Autotext + QStringLiteral(" -> ") + n.Text + QStringLiteral(" [") + options.join(QLatin1Char(' ')) + QLatin1Char(']');
    }
    return out.join(QStringLiteral(" | "));
}

} // namespace

TEST(SimpleYaml, TheShapesMatchFilesAreWrittenIn)
{
    struct TRow {
        const char* yaml;
        const char* dump;
    };
    // In the block scalar row the first line of a block sets its indentation: "    y" under "  x"
    // keeps two of its four spaces. Folding turns a single break into a space and a blank line
    // into one break, hence 'folded text\nnext\n'. Values are not typed: true and 1 stay scalars
    // holding their text.
    const TRow rows[] = {
        // Mappings and sequences by indentation, a sequence at its key's indentation, comments.
        {"# comment\nmatches:\n  - trigger: \":a\"  # a comment\n    replace: b\n  - trigger: c\n",
         "{matches: [{trigger: ':a', replace: 'b'}, {trigger: 'c'}]}"},
        {"matches:\n- trigger: x\n  word: true\nglobal_vars: []\n",
         "{matches: [{trigger: 'x', word: 'true'}], global_vars: []}"},
        // Quoted scalars: escapes, doubled single quotes, a line break folded.
        {"a: \"t\\tx\\n\\u00e9\\\"q\\\"\"\nb: 'it''s # no comment'\nc: \"one\n  two\"\n",
         "{a: 't\tx\né\"q\"', b: 'it's # no comment', c: 'one two'}"},
        // Block scalars: literal keeps breaks, "-" strips the last, ">" folds, "+" keeps all.
        {"a: |\n  line 1\n\n  line 2\nb: |-\n  x\n    y\nc: >\n  folded\n  text\n\n  next\nd: |+\n  k\n\ne: z\n",
         "{a: 'line 1\n\nline 2\n', b: 'x\n  y', c: 'folded text\nnext\n', d: 'k\n\n', e: 'z'}"},
        // Flow collections, also over lines; a quoted key; an empty value.
        {"triggers: [\":hi\", 'yo', plain]\nm: {k: v, \"q\": [1, 2]}\nl: [a,\n  b]\n\"key x\": \nn:\n",
         "{triggers: [':hi', 'yo', 'plain'], m: {k: 'v', q: ['1', '2']}, l: ['a', 'b'], key x: ~, n: ~}"},
        // Nested sequences and a plain scalar over two lines; a document mark.
        {"---\nx:\n  - - a\n    - b\n  - c\ny: plain\n  continued\n", "{x: [['a', 'b'], 'c'], y: 'plain continued'}"},
        {"", "~"},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(S(Dump(ReadYaml(QString::fromUtf8(row.yaml)))), row.dump) << row.yaml;

    // What cannot be read is named with its line.
    for (const char* bad : {"a: \"open\nb: c\n", "a:\n  b: c\n d: e\n", "a: [1, 2\n", "a: 'x' y\n"}) {
        // EXPECT_THROW would check only the type; the explicit try also gives access to the
        // message. The four inputs are an unclosed quote, a key indented between two open levels,
        // an unclosed bracket and text after a closing quote.
        try {
            ReadYaml(QString::fromUtf8(bad));
            // Reached only when ReadYaml accepts the bad text. The failure is recorded and the
            // loop goes on to the next input.
            ADD_FAILURE() << bad;
        } catch (const EVdkException& e) {
            EXPECT_TRUE(e.Message().startsWith(QLatin1String("Line "))) << S(e.Message());
        }
    }
    // A crafted nesting ends in an error, not in a spent stack.
    EXPECT_THROW(ReadYaml(QString(200, QLatin1Char('[')) + QString(200, QLatin1Char(']'))), EVdkException);
    // The input above nests by brackets, this one by indentation: key number i has i leading
    // spaces, so each key is the value of the one before it, 200 levels down.
    QString deep;
    for (int i = 0; i < 200; ++i)
        deep += QString(i, QLatin1Char(' ')) + QStringLiteral("k:\n");
    EXPECT_THROW(ReadYaml(deep), EVdkException);
}

TEST(EspansoImport, DateCodesBecomeTheMacroLanguagesFormat)
{
    struct TRow {
        const char* strftime;
        const char* format;
        const char* unknown;
    };
    // Literal text is put in double quotes so that its letters are not read as date codes; when it
    // holds a double quote itself, single quotes are used, as in the "sure" row. Minutes become nn
    // because mm is the month, %-I drops the padding to h, and %% yields a plain %. An unknown
    // code such as %V stays inside the literal and is reported.
    const TRow rows[] = {
        {"%d/%m/%Y", "dd\"/\"mm\"/\"yyyy", ""},
        {"%I:%M %p", "hh\":\"nn\" \"AM/PM", ""},
        {"%-I:%M%P", "h\":\"nnam/pm", ""},
        {"%A, %B %e", "dddd\", \"mmmm\" \"d", ""},
        {"%F %T", "yyyy\"-\"mm\"-\"dd\" \"hh\":\"nn\":\"ss", ""},
        {"at %H h, 100%% \"sure\"", "\"at \"hh' h, 100% \"sure\"'", ""},
        {"week %V of %y", "\"week %V of \"yy", "%V"},
    };
    for (const TRow& row : rows) {
        // A new list for each row keeps the codes reported for one format out of the check of the
        // next; an empty list joins to the empty string, meaning that nothing was unknown.
        QStringList unknown;
        EXPECT_EQ(S(StrftimeToDateFormat(QString::fromUtf8(row.strftime), &unknown)), row.format) << row.strftime;
        EXPECT_EQ(S(unknown.join(QLatin1Char(','))), row.unknown) << row.strftime;
    }
}

TEST(EspansoImport, MatchesVariablesAndOptions)
{
    // The raw string needs its yaml delimiter because the regex line contains a parenthesis
    // followed by a quote, which would end a plain raw string. Sequences such as \n reach the
    // reader as two characters and are decoded by its double-quoted scalars.
    const char* file = R"yaml(# yaml-language-server: $schema=https://example.invalid/match.schema.json
global_vars:
  - name: today
    type: date
    params:
      format: "%d.%m.%Y"
matches:
  - trigger: ":sig"
    replace: |
      Best regards,
      Ann $|$
  - triggers: [":hi", ":hello", "a|b"]
    replace: "Hi {{today}} {{clip}} {{later}}"
    word: true
    propagate_case: true
    vars:
      - name: clip
        type: clipboard
      - name: later
        type: date
        params:
          format: "%H:%M"
          offset: 86400
  - trigger: ":ip"
    replace: "{{out}} {#run x} {{missing}}"
    left_word: true
    vars:
      - name: out
        type: shell
        params:
          cmd: "curl ifconfig.me"
  - trigger: ":greet"
    form: "Dear [[name]],\n[[body]]"
    form_fields:
      body:
        multiline: true
  - trigger: ":cat"
    image_path: "$CONFIG/images/cat.png"
  - trigger: ":b"
    html: "<b>bold</b>"
  - regex: ":x(?P<n>\\d)"
    replace: "{{n}}"
    label: Regex one
  - trigger: ":echo"
    replace: "{{e}}{{s}}"
    right_word: true
    vars:
      - {name: e, type: echo, params: {echo: "say {#hi}"}}
      - {name: s, type: match, params: {trigger: ":sig"}}
)yaml";
    QStringList kept;
    // The second argument takes the place of $CONFIG: "$CONFIG/images/cat.png" comes out as
    // /cfg/images/cat.png.
    const TImportNodes nodes = ReadEspanso(QString::fromUtf8(file), QStringLiteral("/cfg"), 40, &kept);
    // Without word settings a match gets amodeleft=1 and amoderight=0; word sets both to 2,
    // left_word only the left, right_word only the right. case=True is missing only where
    // propagate_case is on. The offset of 86400 seconds turns into +1D. In text kept as written,
    // "{#" and each "}" get three backslashes, while a "{" without "#" stays bare.
    const QStringList expected = {
        ":sig -> Best regards,\r\nAnn {#cursor}\r\n [amodeleft=1 amoderight=0 case=True]",
        ":hi|:hello -> Hi {#datetime -f dd\".\"mm\".\"yyyy} {#insertclipboard} {#datetime -f hh\":\"nn -s +1D} "
        "[amodeleft=2 amoderight=2]",
        ":ip -> {{out\\\\\\}\\\\\\} \\\\\\{#run x\\\\\\} {{missing\\\\\\}\\\\\\} [amodeleft=2 amoderight=0 case=True]",
        ":greet -> Dear {#formeditbox -text name -single},\r\n{#formeditbox -text body} [amodeleft=1 amoderight=0 case=True]",
        ":cat -> {#imgfile /cfg/images/cat.png} [amodeleft=1 amoderight=0 case=True]",
        ":b -> <b>bold</b> [amodeleft=1 amoderight=0 case=True]",
        " -> {{n\\\\\\}\\\\\\} [amodeleft=1 amoderight=0 case=True]",
        ":echo -> say \\\\\\{#hi\\\\\\}{#insert :sig} [amodeleft=1 amoderight=2 case=True]",
    };
    EXPECT_EQ(S(Phrases(nodes)), S(expected.join(QStringLiteral(" | "))));
    // Stops the test here if the count is off, since the checks below index into the list.
    ASSERT_EQ(nodes.size(), 8);
    // The description comes from the replacement text with its line breaks turned into spaces. It
    // still shows $|$, although the phrase text has {#cursor} in that place.
    EXPECT_EQ(S(nodes[0].Description), "Best regards, Ann $|$");
    // A label is preferred to the text, which would have given "{{n}}".
    EXPECT_EQ(S(nodes[6].Description), "Regex one");
    // The user learns what was kept as written, per trigger.
    EXPECT_EQ(S(kept.join(QLatin1Char('\n'))),
              ":hi: the trigger \"a|b\" holds \"|\", which separates abbreviations here, and was left out\n"
              ":ip: {{out}} runs a shell command, kept as written\n"
              ":ip: {{missing}} not defined in this file, kept as written\n"
              ":b: its HTML is kept as its source text\n"
              "Regex one: its regular expression trigger was not taken; the phrase has no abbreviation\n"
              "Regex one: {{n}} not defined in this file, kept as written");

    EXPECT_TRUE(ReadEspanso(QString(), {}, 40, &kept).isEmpty());
    // This is a well-formed sequence, but matches are looked up under a key, so a top level that
    // is no mapping is an error and not an empty import.
    EXPECT_THROW(ReadEspanso(QStringLiteral("- a\n- b\n"), {}, 40, &kept), EVdkException);
}

TEST(AutoKeyImport, PhraseTextsKeysAndMacros)
{
    struct TRow {
        const char* phrase;
        const char* text;
        const char* unknown;
    };
    // Modifiers nest from the outside in, so <ctrl>+<shift>+v gives {#CTRL {#SHIFT -chars v}}, and
    // a named key becomes a macro of its own inside them. Angle brackets that form no known code,
    // as in "x < y > z" or HTML, pass unchanged and unreported; a script call also stays in the
    // text but is reported.
    const TRow rows[] = {
        {"Dear Sir,\nthanks <enter><tab>{#x}", "Dear Sir,\r\nthanks {#ENTER}{#TAB}\\\\\\{#x\\\\\\}", ""},
        {"<ctrl>+c then <ctrl>+<shift>+v and <alt>+<f4>", "{#CTRL -chars c} then {#CTRL {#SHIFT -chars v}} and {#ALT {#F4}}", ""},
        {"a <cursor> b <date format=%d/%m/%Y> <file name=\"/tmp/x y.txt\">",
         "a {#cursor} b {#datetime -f dd\"/\"mm\"/\"yyyy} {#textfile /tmp/x y.txt}", ""},
        {"x < y > z <b>bold</b>", "x < y > z <b>bold</b>", ""},
        {"<script name=Foo args=>!", "<script name=Foo args=>!", "<script name=Foo args=>"},
    };
    for (const TRow& row : rows) {
        QStringList unknown;
        EXPECT_EQ(S(ConvertAutoKeyPhrase(QString::fromUtf8(row.phrase), &unknown)), row.text) << row.phrase;
        EXPECT_EQ(S(unknown.join(QLatin1Char(','))), row.unknown) << row.phrase;
    }
}

TEST(AutoKeyImport, AFolderOfPhrasesWithTheirSettings)
{
    vdktest::TempDir dir;
    const QString folder = dir.file(QStringLiteral("My Phrases"));
    // A phrase and its settings belong together by name: Address.txt is described by
    // .Address.json, with a leading dot and the other extension.
    Put(dir, QStringLiteral("My Phrases/Address.txt"), "1 Main Street<enter>");
    Put(dir, QStringLiteral("My Phrases/.Address.json"),
        R"({"type": "phrase", "description": "Home address", "usageCount": 4, "prompt": false, "omitTrigger": true,
            "abbreviation": {"abbreviations": ["adr", "addr"], "backspace": true, "ignoreCase": true,
                             "immediate": true, "triggerInside": false, "wordChars": "[\\w]"},
            "hotkey": {"hotKey": "a", "modifiers": ["<ctrl>", "<alt>"]}, "modes": [1, 3], "matchCase": true,
            "sendMode": "kb"})");
    // With no settings file the phrase is still read: it has no abbreviation, takes the default
    // options and is described by its file name without the extension.
    Put(dir, QStringLiteral("My Phrases/plain.txt"), "no settings file");
    Put(dir, QStringLiteral("My Phrases/Ask.txt"), "asked <script name=x args=>");
    Put(dir, QStringLiteral("My Phrases/.Ask.json"),
        R"({"description": "Ask", "prompt": true, "abbreviation": {"abbreviations": ["ask"], "backspace": false,
            "ignoreCase": false, "immediate": false, "triggerInside": true}, "hotkey": {"hotKey": "<f5>", "modifiers": []}})");
    Put(dir, QStringLiteral("My Phrases/Tool.py"), "engine.run()");
    Put(dir, QStringLiteral("My Phrases/.Tool.json"), R"({"type": "script", "description": "Tool",
        "abbreviation": {"abbreviations": ["tl"]}})");
    // The title in .folder.json names the imported folder, so "Work things" is expected and not
    // the directory name Sub.
    Put(dir, QStringLiteral("My Phrases/Sub/.folder.json"), R"({"type": "folder", "title": "Work things"})");
    Put(dir, QStringLiteral("My Phrases/Sub/w.txt"), "work");
    Put(dir, QStringLiteral("My Phrases/Sub/.w.json"), R"({"abbreviation": {"abbreviations": ["ww"]}})");

    QStringList skipped, kept;
    // The result holds the contents of the folder, without a node for "My Phrases" itself. The
    // subfolder comes first, then the files by name, though plain.txt was written before Ask.txt.
    const TImportNodes nodes = ReadAutoKeyFolder(folder, 60, &skipped, &kept);
    // The shortcut is stored as a number; computing it with TextToHotkey ties the test to the key
    // combination and not to its encoding.
    const QString ctrlAltA = QString::number(vdk::TextToHotkey(QStringLiteral("Ctrl-Alt-A")));
    const QString f5 = QString::number(vdk::TextToHotkey(QStringLiteral("F5")));
    EXPECT_EQ(S(Phrases(nodes)),
              S(QStringLiteral("Work things/(ww -> work [amodeleft=2 amoderight=2 case=True]) | "
                               "adr|addr -> 1 Main Street{#ENTER} [amodeleft=2 amoderight=0 remchar=True shortcut=%1] | "
                               "ask -> asked <script name=x args=> [amodeleft=1 amoderight=2 case=True replace=False "
                               "autopaste=False shortcut=%2] | "
                               " -> no settings file [amodeleft=2 amoderight=2 case=True]")
                    .arg(ctrlAltA, f5)));
    ASSERT_EQ(nodes.size(), 4);
    EXPECT_EQ(S(nodes[1].Description), "Home address");
    EXPECT_EQ(S(nodes[3].Description), "plain");
    // Skipped names what was not imported at all, here the script, listed under its abbreviation;
    // kept names phrases that were imported with a part left unconverted.
    EXPECT_EQ(S(skipped.join(QLatin1Char('\n'))), "tl: the script Tool.py");
    EXPECT_EQ(S(kept.join(QLatin1Char('\n'))), "ask: <script name=x args=> kept as written");
    EXPECT_THROW(ReadAutoKeyFolder(dir.file(QStringLiteral("none")), 60, &skipped, &kept), EVdkException);
}
