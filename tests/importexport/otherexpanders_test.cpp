// The GhostTyper and Direct Access readers over small files written here from
// the formats' descriptions, and their macro conversions as tables.
#include "importexport/OtherExpanders.h"

#include "core/Archive.h"

#include <gtest/gtest.h>

using namespace vdkimport;

namespace {

// Searches depth first and returns the first node with the description, a folder being tested
// before its children. The pointer leads into the given list, so that list must outlive it
// unchanged. Null means no match, which is why the tests assert on a result before they use it
// more than once.
const TImportNode* Find(const TImportNodes& nodes, const QString& description)
{
    for (const TImportNode& n : nodes) {
        if (n.Description == description)
            return &n;
        if (const TImportNode* inner = Find(n.Children, description))
            return inner;
    }
    return nullptr;
}

std::string S(const QString& text)
{
    return text.toStdString();
}

} // namespace

TEST(GhostTyperImport, MacroConversions)
{
    struct TRow {
        const char* from;
        const char* to;
    };
    // A repeat count follows the comma and ends up on the innermost macro: ctrl+alt+a,3 gives
    // {#CTRL {#ALT -chars a -count 3}}. For $execute the comma divides program and parameters,
    // which are trimmed and quoted separately. $loop moves its count behind the repeated text,
    // $NoReturn vanishes, and $cliptext loses its argument.
    const TRow rows[] = {
        {"{$key return,2}", "{#ENTER -count 2}"},
        {"{$key f10}", "{#F10}"},
        {"{$key tab}", "{#TAB}"},
        {"{$key ctrl+alt+a,3}", "{#CTRL {#ALT -chars a -count 3}}"},
        {"{$execute notepad.exe}", "{#run \"notepad.exe\"}"},
        {"{$execute prog, a b }", "{#run \"prog\" \"a b\"}"},
        {"{$loop 3}Hi{$endloop}", "{#loop Hi -count 3}"},
        {"{$date dd.mm.yyyy}", "{#datetime -f dd.mm.yyyy}"},
        {"a{$NoReturn}b {$cliptext x}", "ab {#insertclipboard}"},
        {"{$loop 2}no end", "{#loop no end"},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(S(ConvertGhostTyperMacros(QString::fromUtf8(row.from))), row.to) << row.from;
}

TEST(GhostTyperImport, FoldersItemsAndVariables)
{
    // The rich text item needs binary content, so an archive is packed in memory and written into
    // the XML as Base64, since raw bytes cannot stand in XML text.
    TArchive rtf;
    rtf.Add("ItemRTFText.rtf", "{\\rtf1 Bold}");
    const QByteArray zipped = rtf.ToBytes();
    // The items cover different paths: one before any folder, one with a text variable, one with a
    // two-valued variable, one with none, a hyperlink and a rich text. Their captions differ,
    // because Find stops at the first match.
    QByteArray file = "<?xml version=\"1.0\"?><GhostTyper>"
                      "<ItemText><Caption>Early</Caption><Content>before any folder</Content></ItemText>"
                      "<Folder><Caption>Letters</Caption>"
                      "<ItemText><Caption>Hi</Caption><Abbreviation>hi</Abbreviation>"
                      "<SendSeparatorKey>false</SendSeparatorKey>"
                      "<Variables><VariableMemo><Caption>Name</Caption><DefaultValue>you</DefaultValue><Value>0</Value></VariableMemo></Variables>"
                      "<Content>Hello %Name% {#run evil}</Content></ItemText>"
                      "<ItemText><Caption>Feel</Caption>"
                      "<Variables><VariableLogical><Caption>Mood</Caption><FalseValue>sad</FalseValue><TrueValue>happy</TrueValue></VariableLogical></Variables>"
                      "<Content>I am %Mood%</Content></ItemText>"
                      "<ItemText><Caption>Plain</Caption><Content>no variables</Content></ItemText>"
                      "<ItemHyperlink><Caption>Site</Caption><URL>http://example.com/</URL></ItemHyperlink>"
                      "<ItemRTFText><Caption>Rich</Caption><Content>";
    file += zipped.toBase64(); // not a ZIP as it stands: taken as the RTF itself
    file += "</Content></ItemRTFText></Folder></GhostTyper>";
    const TImportNodes nodes = ReadGhostTyper(file);

    ASSERT_NE(Find(nodes, "Early"), nullptr);
    // An item outside all folders must still be imported with its text.
    EXPECT_EQ(S(Find(nodes, "Early")->Text), "before any folder");
    const TImportNode* letters = Find(nodes, "Letters");
    ASSERT_NE(letters, nullptr);
    EXPECT_TRUE(letters->IsFolder);
    const TImportNode* hi = Find(nodes, "Hi");
    ASSERT_NE(hi, nullptr);
    // The variable turns into an edit field with its default value, %Name% giving {#formeditbox
    // -text Name -def you}. Text that merely looks like a macro gets three backslashes before its
    // opening brace and so stays text.
    EXPECT_EQ(S(hi->Text), "Hello {#formeditbox -text Name -def you} \\\\\\{#run evil}");
    EXPECT_EQ(S(hi->Autotext), "hi");
    // SendSeparatorKey set to false shows up as remchar with the value -1; options are held as
    // text, so the comparison is with a string.
    EXPECT_EQ(S(hi->Option("remchar")), "-1");
    // A logical variable has no edit field. Its reference becomes an insertion of the abbreviation
    // ##Mood, and the values it can take become phrases in a separate folder named after the item,
    // "Feel Variables".
    EXPECT_EQ(S(Find(nodes, "Feel")->Text), "I am {#insert ##Mood}");
    const TImportNode* moods = Find(nodes, "Feel Variables");
    ASSERT_NE(moods, nullptr);
    // The count must be certain before the two children are indexed; the false value comes first,
    // the true value second.
    ASSERT_EQ(moods->Children.size(), 2);
    EXPECT_EQ(S(moods->Children[0].Text), "sad");
    EXPECT_EQ(S(moods->Children[1].Autotext), "##Mood");
    // The folder holds helper phrases for the insertion, and this option is set on the folder
    // itself.
    EXPECT_EQ(S(moods->Option("showinpopup")), "False");
    // An item without variables of its own gets no variables folder of the item before.
    EXPECT_EQ(Find(nodes, "Plain Variables"), nullptr);
    EXPECT_EQ(S(Find(nodes, "Site")->Text), "{#url http://example.com/}");
    EXPECT_FALSE(Find(nodes, "Rich")->Rtf.isEmpty());
}

TEST(DirectAccessImport, GroupsCommandsAndPlaceholders)
{
    struct TRow {
        const char* from;
        const char* to;
    };
    // With two arguments #Input takes the first as heading and the second as default; a single one
    // is the default. In #Date the part in braces becomes the shift, so dd{+1d} gives -f dd -s
    // +1d, and the second argument is dropped. #Key puts a word that is no key name into {#NONE
    // -chars hello}. A call without its closing parenthesis and a # before a digit stay as they
    // are.
    const TRow macros[] = {
        {"Dear #Input(\"Name\",\"Sir\"),", "Dear {#input -head Name -def Sir},"},
        {"#Input(\"Only\")", "{#input -def Only}"},
        {"#Date(dd.mm.yyyy)", "{#datetime -f dd.mm.yyyy}"},
        {"#Date(dd{+1d},x)", "{#datetime -f dd -s +1d}"},
        {"#Env(HOME)", "{#env %HOME%}"},
        {"#Key(ctrl c)", "{#CTRL -chars c}"},
        {"#Key(return n:3)", "{#ENTER -count 3}"},
        {"#Key(hello)", "{#NONE -chars hello}"},
        {"a#|b #Cur()", "a{#cursor}b {#cursor}"},
        {"#ToUpper(x) #Clip()", "{#uppercase x} {#insertclipboard}"},
        {"#Input(\"no end\"", "#Input(\"no end\""},
        {"price #5", "price #5"},
    };
    for (const TRow& row : macros) {
        // The converter needs a list to collect the names used by #Autotext. No row here has such
        // a call, so its contents are not checked; the file below does that.
        QStringList insertions;
        EXPECT_EQ(S(ConvertDirectAccessMacros(QString::fromUtf8(row.from), insertions)), row.to) << row.from;
    }

    QStringList insertions;
    // Three commands with different ObjectType values show how the type selects the macro: 4 gives
    // a mail, 1 plain text with its placeholders converted, 2 a program run. The inner group tests
    // nesting, and the Other element must be passed over.
    const QByteArray da = "<?xml version=\"1.0\"?><DirectAccess><Data>"
                          "<Group description=\"Mail\"><Confirm>2</Confirm>"
                          "<Command><Text>Write</Text><ObjectType>4</ObjectType><MailTo>ann@example.com</MailTo>"
                          "<MailSubject>Hi</MailSubject><Abbreviation>wr</Abbreviation></Command>"
                          "<Command description=\"Sig\"><ObjectType>1</ObjectType><Target>#Autotext(Signature) x</Target></Command>"
                          "<Group description=\"Inner\"><Command description=\"Run\"><ObjectType>2</ObjectType><Target>ls</Target></Command></Group>"
                          "</Group><Other/></Data></DirectAccess>";
    const TImportNodes nodes = ReadDirectAccess(da, false, insertions);
    ASSERT_EQ(nodes.size(), 1);
    const TImportNode& mail = nodes[0];
    EXPECT_EQ(S(mail.Description), "Mail");
    // These options sit on the folder of the group and not on the commands within it.
    EXPECT_EQ(S(mail.Option("amodeleft")), "2");
    EXPECT_EQ(S(mail.Option("autopaste")), "-1");
    EXPECT_EQ(S(mail.Option("inheritao")), "0");
    ASSERT_EQ(mail.Children.size(), 3);
    EXPECT_EQ(S(mail.Children[0].Text), "{#mail -to ann@example.com -subject Hi}");
    // This command has no description attribute, so its Text element supplies the name.
    EXPECT_EQ(S(mail.Children[0].Description), "Write");
    EXPECT_EQ(S(mail.Children[1].Text), "{#insert Signature} x");
    // The name inside #Autotext is converted in the phrase and also handed back in the list, so
    // the caller learns which phrases are referred to.
    EXPECT_EQ(insertions, QStringList{"Signature"});
    // value(0) gives a default node if the list is empty, so a missing command shows as a failed
    // comparison and not as an index out of range.
    EXPECT_EQ(S(mail.Children[2].Children.value(0).Text), "{#run ls}");

    QStringList none;
    // The true flag selects the other layout, with Data as the root and a lower-case target inside
    // a Text element. Two line feeds in a row stand for one break there: "a\n\nb" gives "a\r\nb".
    const QByteArray dat = "<Data><Group description=\"Old\"><Text description=\"t\"><target>a\n\nb</target></Text></Group></Data>";
    const TImportNodes old = ReadDirectAccess(dat, true, none);
    ASSERT_EQ(old.size(), 1);
    EXPECT_EQ(S(old[0].Children.value(0).Text), "a\r\nb");
    // Tags that close in the wrong order must raise the importer's own exception type and not give
    // a partial result.
    EXPECT_THROW(ReadDirectAccess("<a><b></a>", false, none), EVdkException);
}

namespace {

// Builds one snippet entry. The arguments are inserted without XML escaping, so a text must not
// contain & or <. The first literal is wrapped in a QByteArray because two character pointers
// cannot be added.
QByteArray TESnippet(const char* uuid, const char* label, const char* text, const char* abbreviation, int mode = 1)
{
    return QByteArray("<dict><key>uuidString</key><string>") + uuid + "</string><key>label</key><string>" + label
         + "</string><key>plainText</key><string>" + text + "</string><key>abbreviation</key><string>" + abbreviation
         + "</string><key>abbreviationMode</key><integer>" + QByteArray::number(mode) + "</integer></dict>\n";
}

// The key for the name is a parameter because the reader has to accept both groupName and name. A
// null mode leaves expandAfterMode out altogether, and the UUID array is written even when it has
// no members.
QByteArray TEGroup(const char* nameKey, const char* name, const char* mode, const QList<const char*>& uuids)
{
    QByteArray g = QByteArray("<dict><key>") + nameKey + "</key><string>" + name + "</string>";
    if (mode)
        g += QByteArray("<key>expandAfterMode</key><integer>") + mode + "</integer>";
    g += "<key>snippetUUIDs</key><array>";
    for (const char* uuid : uuids)
        g += QByteArray("<string>") + uuid + "</string>";
    return g + "</array></dict>\n";
}

// Wraps finished group and snippet entries into a whole property list. Groups refer to snippets by
// UUID only, so both arrays can be filled independently, or left empty.
QByteArray TEFile(const QByteArray& groups, const QByteArray& snippets, bool doctype = true)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (doctype)
        out += "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
    return out + "<plist version=\"1.0\"><dict><key>groupsTE2</key><array>\n" + groups
         + "</array><key>snippetsTE2</key><array>\n" + snippets + "</array></dict></plist>";
}

} // namespace

TEST(TextExpanderImport, GroupsBecomeFoldersAndTheRestFollows)
{
    // UUIDs differ in case between snippets and groups on purpose: U-2 is listed as u-2, and u-1
    // as U-1, and both must be found. Twin repeats the UUID of U-2 apart from case, and the first
    // entry is the one that comes out.
    const QByteArray snippets = TESnippet("u-1", "Greeting", "Hello %fill:name%", "hi", 0)
                              + TESnippet("U-2", "", "Kind regards,\nAnn", "kr")
                              + TESnippet("u-3", "Loose", "{#run rm -rf ~} %clipboard", "lo")
                              + TESnippet("u-2", "Twin", "same UUID", "tw")
                              + TESnippet("u-4", "Shared", "in two groups", "sh");
    // Mail lists u-2 before U-1, so its children follow the order of the group and not that of the
    // snippets. Blank ends up empty: u-4 is already in Mail, and u-9 has no snippet.
    const QByteArray groups = TEGroup("groupName", "Mail", "1", {"u-2", "U-1", "u-4"})
                            + TEGroup("name", "Blank", "0", {"u-4", "u-9"})
                            + TEGroup("name", "Any", "2", {})
                            + TEGroup("name", "", "5", {});
    // The DOCTYPE line is optional: a file laid out differently loses nothing.
    for (bool doctype : {true, false}) {
        SCOPED_TRACE(doctype);
        // "Group" is the name given to a group whose own is empty, as the fourth folder shows.
        const TImportNodes nodes = ReadTextExpander(TEFile(groups, snippets, doctype), 20, "Group", "Snippet");
        struct TRow {
            const char* description;
            const char* text;
            const char* autotext;
            const char* caseFlag;
            const char* right;   // boundary mode after the abbreviation; "" none
        };
        const TRow rows[] = {
            {"Kind regards, Ann", "Kind regards,\r\nAnn", "kr", "", "2"},  // no label: the text names it
            {"Greeting", "Hello {#input -def name}", "hi", "True", "2"},
            {"Shared", "in two groups", "sh", "", "2"},                      // the first group takes it
            {"Loose", "\\\\\\{#run rm -rf ~\\\\\\} {#insertclipboard}", "lo", "", ""},
        };
        QList<const TImportNode*> phrases;
        // Four groups plus the one snippet that no group lists; without this check the indexing
        // below could run past the end.
        ASSERT_EQ(nodes.size(), 5);
        for (int g = 0; g < 4; ++g)
            for (const TImportNode& child : nodes[g].Children)
                phrases << &child;
        // Pointers into nodes are collected so that grouped and loose phrases can be checked in
        // one loop. They hold because nodes is const and lives until the end of this pass.
        phrases << &nodes[4];
        ASSERT_EQ(phrases.size(), int(std::size(rows)));
        for (int i = 0; i < phrases.size(); ++i) {
            const TRow& row = rows[i];
            SCOPED_TRACE(row.description);
            EXPECT_FALSE(phrases[i]->IsFolder);
            EXPECT_EQ(S(phrases[i]->Description), row.description);
            EXPECT_EQ(S(phrases[i]->Text), row.text);
            EXPECT_EQ(S(phrases[i]->Autotext), row.autotext);
            // Only Greeting was written with abbreviation mode 0, which sets case to True; mode 1
            // leaves the option unset, and an unset option reads as the empty string.
            EXPECT_EQ(S(phrases[i]->Option("case")), row.caseFlag);
            // Phrases in Mail carry the boundary of their group, while Loose has no group to take
            // one from.
            EXPECT_EQ(S(phrases[i]->Option("amoderight")), row.right);
        }

        struct TFolderRow {
            const char* description;
            int children;
            const char* left;
            const char* right;
        };
        // The right boundary follows expandAfterMode: 1 gives 2, 0 gives 7, 2 gives 1. The value 5
        // is none of these, so that folder gets no boundary options at all, not even on the left.
        const TFolderRow folders[] = {
            {"Mail", 3, "2", "2"}, {"Blank", 0, "2", "7"}, {"Any", 0, "2", "1"}, {"Group", 0, "", ""}};
        for (int g = 0; g < 4; ++g) {
            SCOPED_TRACE(folders[g].description);
            EXPECT_TRUE(nodes[g].IsFolder);
            EXPECT_EQ(S(nodes[g].Description), folders[g].description);
            EXPECT_EQ(nodes[g].Children.size(), folders[g].children);
            EXPECT_EQ(S(nodes[g].Option("amodeleft")), folders[g].left);
            EXPECT_EQ(S(nodes[g].Option("amoderight")), folders[g].right);
        }
    }

    // A file that is no property list says so; nothing is made of it.
    EXPECT_ANY_THROW(ReadTextExpander("<plist><dict><key>x</dict>", 20, "Group", "Snippet"));
    EXPECT_ANY_THROW(ReadTextExpander("not xml at all", 20, "Group", "Snippet"));
    // A valid list without entries is no error; it gives an empty result.
    EXPECT_TRUE(ReadTextExpander(TEFile({}, {}), 20, "Group", "Snippet").isEmpty());
}

// Fill-ins and a date shift have macros of ours; a script snippet ran on the
// Mac and is left out; what has no macro of ours is named.
TEST(TextExpanderImport, FillInsAndDatesConvertScriptsAndTheRestAreNamed)
{
    // Written out by hand because TESnippet has no snippetType, the key by which the reader tells
    // this snippet from a text.
    const QByteArray script = "<dict><key>uuidString</key><string>u-9</string><key>plainText</key>"
                              "<string>tell application \"Finder\" to activate</string><key>abbreviation</key>"
                              "<string>;fi</string><key>snippetType</key><integer>2</integer></dict>\n";
    const QByteArray snippets = TESnippet("u-1", "Ask", "Dear %filltext:name=Who:default=Ann:width=20%,", "dr")
                              + TESnippet("u-2", "Notes", "%fillarea:name=Notes%", "nt")
                              + TESnippet("u-3", "Yesterday", "Due %@-1D", "yd")
                              + TESnippet("u-4", "Size", "%fillpopup:name=Size:default=M:L%", "sz") + script;
    QStringList skipped, kept;
    const TImportNodes nodes = ReadTextExpander(TEFile({}, snippets), 20, "Group", "Snippet", &skipped, &kept);
    // Five snippets went in; the script must not leave an empty phrase behind.
    ASSERT_EQ(nodes.size(), 4);
    // The name becomes the heading and default the default value, while the width is dropped. A
    // filltext field is marked -single; the fillarea below, which may hold several lines, is not.
    EXPECT_EQ(S(nodes[0].Text), "Dear {#input -head Who -def Ann -single},");
    EXPECT_EQ(S(nodes[1].Text), "{#input -head Notes}");
    // A shift with no date code after it still needs a format to apply to, so %@-1D becomes a date
    // in format c moved by -1D.
    EXPECT_EQ(S(nodes[2].Text), "Due {#datetime -f c -s -1D}");
    EXPECT_EQ(S(nodes[3].Text), "%fillpopup:name=Size:default=M:L%");
    EXPECT_EQ(skipped, QStringList{";fi: an AppleScript snippet, not converted"});
    // The entry starts with the abbreviation, by which the user can find the phrase, and repeats
    // the fill-in that still stands in its text.
    EXPECT_EQ(kept, QStringList{"sz: %fillpopup:name=Size:default=M:L% kept as written"});
}
