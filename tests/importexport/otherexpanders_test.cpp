// The GhostTyper and Direct Access readers over small files written here from
// the formats' descriptions, and their macro conversions as tables.
#include "importexport/OtherExpanders.h"

#include "core/Archive.h"

#include <gtest/gtest.h>

using namespace vdkimport;

namespace {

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
    TArchive rtf;
    rtf.Add("ItemRTFText.rtf", "{\\rtf1 Bold}");
    const QByteArray zipped = rtf.ToBytes();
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
    EXPECT_EQ(S(Find(nodes, "Early")->Text), "before any folder");
    const TImportNode* letters = Find(nodes, "Letters");
    ASSERT_NE(letters, nullptr);
    EXPECT_TRUE(letters->IsFolder);
    const TImportNode* hi = Find(nodes, "Hi");
    ASSERT_NE(hi, nullptr);
    EXPECT_EQ(S(hi->Text), "Hello {#formeditbox -text Name -def you} \\\\\\{#run evil}");
    EXPECT_EQ(S(hi->Autotext), "hi");
    EXPECT_EQ(S(hi->Option("remchar")), "-1");
    EXPECT_EQ(S(Find(nodes, "Feel")->Text), "I am {#insert ##Mood}");
    const TImportNode* moods = Find(nodes, "Feel Variables");
    ASSERT_NE(moods, nullptr);
    ASSERT_EQ(moods->Children.size(), 2);
    EXPECT_EQ(S(moods->Children[0].Text), "sad");
    EXPECT_EQ(S(moods->Children[1].Autotext), "##Mood");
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
        QStringList insertions;
        EXPECT_EQ(S(ConvertDirectAccessMacros(QString::fromUtf8(row.from), insertions)), row.to) << row.from;
    }

    QStringList insertions;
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
    EXPECT_EQ(S(mail.Option("amodeleft")), "2");
    EXPECT_EQ(S(mail.Option("autopaste")), "-1");
    EXPECT_EQ(S(mail.Option("inheritao")), "0");
    ASSERT_EQ(mail.Children.size(), 3);
    EXPECT_EQ(S(mail.Children[0].Text), "{#mail -to ann@example.com -subject Hi}");
    EXPECT_EQ(S(mail.Children[0].Description), "Write");
    EXPECT_EQ(S(mail.Children[1].Text), "{#insert Signature} x");
    EXPECT_EQ(insertions, QStringList{"Signature"});
    EXPECT_EQ(S(mail.Children[2].Children.value(0).Text), "{#run ls}");

    QStringList none;
    const QByteArray dat = "<Data><Group description=\"Old\"><Text description=\"t\"><target>a\n\nb</target></Text></Group></Data>";
    const TImportNodes old = ReadDirectAccess(dat, true, none);
    ASSERT_EQ(old.size(), 1);
    EXPECT_EQ(S(old[0].Children.value(0).Text), "a\r\nb");
    EXPECT_THROW(ReadDirectAccess("<a><b></a>", false, none), EVdkException);
}
