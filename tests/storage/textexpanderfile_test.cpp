/*
 * Checks the snippet file format at two levels: as a document parsed from bytes and written back,
 * and as a folder tree loaded into a file object and saved again. Three of the tests start from
 * Sample, whose unknown keys, doubled references and missing ids cover the awkward cases. Round
 * trips compare what was read with what is read again, not bytes with bytes, since the writer has
 * a layout of its own. The tree tests pass the header text from the load on to the save, because
 * it travels beside the tree.
 */
#include "storage/TextExpanderFile.h"

#include "core/PropertyList.h"
#include "data/TEData.h"
#include "data/VdkPhrase.h"
#include "storage/CustomVdkFile.h"
#include "storage/TextExpanderStore.h"
#include "storage/TextExpanderText.h"
#include "storage/VdkFile.h"

#include "FakeRoot.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vdkte;

namespace {

// Builds one snippet element. The label also makes the abbreviation, so "Regards" gives
// ";Regards". The texts go in unescaped, so they must hold no markup characters, and "more" must
// be whole key and value pairs because it lands just before the closing tag.
QByteArray snippet(const char* uuid, const char* label, const char* text, const QByteArray& more = {})
{
    // The first piece has to be a QByteArray: two plain char pointers cannot be joined with "+".
    return QByteArray("<dict><key>uuidString</key><string>") + uuid + "</string><key>label</key><string>" + label
        + "</string><key>plainText</key><string>" + text + "</string><key>abbreviation</key><string>;" + label
        + "</string><key>abbreviationMode</key><integer>2</integer>"
          "<key>creationDate</key><date>2013-01-16T15:05:09Z</date>"
        + more + "</dict>";
}

// A file as that program writes it, with parts this one does not know.
const QByteArray Sample =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<dict>\n"
    "<key>appVersion</key><string>4.3</string>\n"
    "<key>groupsTE2</key><array>"
    "<dict><key>name</key><string>Mail</string><key>expandAfterMode</key><integer>0</integer>"
    "<key>expanderExceptionsMode</key><integer>3</integer><key>uuidString</key><string>G1</string>"
    "<key>sortOrder</key><integer>7</integer>"
    "<key>snippetUUIDs</key><array><string>s-2</string><string>S-1</string><string>nope</string></array></dict>"
    "<dict><key>groupName</key><string>Other</string><key>uuidString</key><string>G2</string>"
    "<key>snippetUUIDs</key><array><string>S-1</string><string></string></array></dict>"
    "</array>\n"
    "<key>snippetsTE2</key><array>"
    + snippet("S-1", "Regards", "Kind regards%key:tab%", "<key>useCount</key><integer>12</integer>")
    + snippet("S-2", "Date", "%d.%m.%Y")
    + snippet("S-3", "Loose", "loose")
    + snippet("S-4", "Rich", "rich words",
              "<key>snippetType</key><integer>1</integer><key>richText</key><data>AAAA</data>")
    + "</array>\n"
      "<key>after</key><true/>\n"
      "</dict>\n</plist>\n";

} // namespace

TEST(TextExpanderFile, ReadsGroupsSnippetsAndKeepsWhatItDoesNotKnow)
{
    QString error;
    const auto doc = ReadTextExpanderDocument(Sample, &error);
    ASSERT_TRUE(doc) << error.toStdString();
    // The unknown elements from before and after the two arrays end up in one string, in file
    // order. They are joined by a carriage return although Sample has nothing or a line feed
    // between them.
    EXPECT_EQ(doc->Header, "<key>appVersion</key>\r<string>4.3</string>\r<key>after</key>\r<true/>");
    ASSERT_EQ(doc->Groups.size(), 2);
    EXPECT_EQ(doc->Groups[0].Name, "Mail");
    EXPECT_EQ(doc->Groups[0].ExpandAfterMode, 0);
    // Mail carries expanderExceptionsMode 3, and that reads as a group that is switched off.
    EXPECT_FALSE(doc->Groups[0].Active());
    // Keys that have a field of their own are left out of the extra text, otherwise saving would
    // write them twice.
    EXPECT_EQ(doc->Groups[0].ExtraXML, "<key>sortOrder</key>\r<integer>7</integer>");
    // This group gives its name under "groupName" and the first one under "name"; the reader takes
    // both.
    EXPECT_EQ(doc->Groups[1].Name, "Other");

    ASSERT_EQ(doc->Snippets.size(), 4);
    const TTextExpRec& regards = doc->Snippets[0];
    // The text is held with macros, not with the file's placeholders, so "%key:tab%" has already
    // become "{#TAB}" here.
    EXPECT_EQ(regards.Plain, "Kind regards{#TAB}");
    EXPECT_EQ(regards.Autotext, ";Regards");
    // The abbreviation mode 2 that snippet() writes stands behind both flags: automatic case on,
    // case sensitivity off.
    EXPECT_TRUE(regards.AutoCase);
    EXPECT_FALSE(regards.CaseSense);
    EXPECT_EQ(regards.XML, "<key>useCount</key>\r<integer>12</integer>");
    EXPECT_EQ(DateTimeToISODate(regards.CreateDate), "2013-01-16T15:05:09Z");
    const TTextExpRec& rich = doc->Snippets[3];
    EXPECT_TRUE(rich.RichNoRTF);
    EXPECT_FALSE(rich.Supported());
    // The rich data is kept as element text even though the snippet is not supported, so a save
    // can give it back unchanged.
    EXPECT_TRUE(rich.XML.contains("<key>richText</key>\r<data>AAAA</data>"));

    // Listed twice: the first group takes it; the unknown UUID places nothing;
    // the empty entry takes the first snippet still waiting; the rest follow the groups.
    const TTEPlacement placed = PlaceSnippets(*doc);
    // Mail lists "s-2", "S-1" and "nope", which gives 1 and 0: ids match without regard to case.
    // In Other, "S-1" is already taken and the empty entry gets index 2. Index 3 is left and goes
    // to the top level.
    EXPECT_EQ(placed.Groups, (QList<QList<int>>{{1, 0}, {2}}));
    EXPECT_EQ(placed.TopLevel, QList<int>{3});
}

TEST(TextExpanderFile, WritesBackWhatItRead)
{
    const auto doc = ReadTextExpanderDocument(Sample);
    ASSERT_TRUE(doc);
    const QByteArray written = WriteTextExpanderDocument(*doc);
    // The writer puts a UTF-8 byte-order mark first and ends lines with a bare carriage return,
    // while Sample has line feeds and no mark.
    ASSERT_TRUE(written.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<!DOCTYPE plist PUBLIC "
                                   "\"-//Apple//DTD PLIST 1.0//EN\""));
    EXPECT_TRUE(written.endsWith("</dict>\r</plist>"));
    // Sample has this key in Mail alone, so one hit means that it was neither doubled through the
    // extra text nor added to the active group.
    EXPECT_EQ(written.count("<key>expanderExceptionsMode</key>"), 1) << "a switched-off group says so once";
    EXPECT_TRUE(written.contains("<string>%d.%m.%Y</string>"));
    EXPECT_TRUE(written.contains("<string>Kind regards%key:tab%</string>"));

    // Reading the output again and comparing field by field shows losses that a search for single
    // strings would miss.
    const auto again = ReadTextExpanderDocument(written);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Header, doc->Header);
    // The sizes are asserted, not just expected, because the loops below index both lists with the
    // same number.
    ASSERT_EQ(again->Groups.size(), doc->Groups.size());
    for (int g = 0; g < doc->Groups.size(); ++g) {
        EXPECT_EQ(again->Groups[g].Name, doc->Groups[g].Name);
        EXPECT_EQ(again->Groups[g].ExtraXML, doc->Groups[g].ExtraXML);
        EXPECT_EQ(again->Groups[g].SnippetUUIDs, doc->Groups[g].SnippetUUIDs);
        EXPECT_EQ(again->Groups[g].ExceptionsMode, doc->Groups[g].ExceptionsMode);
        EXPECT_EQ(again->Groups[g].ExpandAfterMode, doc->Groups[g].ExpandAfterMode);
    }
    ASSERT_EQ(again->Snippets.size(), doc->Snippets.size());
    for (int s = 0; s < doc->Snippets.size(); ++s) {
        const TTextExpRec &a = again->Snippets[s], &b = doc->Snippets[s];
        EXPECT_EQ(a.Uuid, b.Uuid);
        EXPECT_EQ(a.Plain, b.Plain);
        EXPECT_EQ(a.Desc, b.Desc);
        EXPECT_EQ(a.XML, b.XML);
        EXPECT_EQ(a.AutoCase, b.AutoCase);
        EXPECT_EQ(a.ViewMode, b.ViewMode);
        EXPECT_EQ(a.RichNoRTF, b.RichNoRTF);
        EXPECT_DOUBLE_EQ(a.CreateDate, b.CreateDate);
    }

    // Only the groups and snippets: nothing between the fixed header and the groups.
    const auto bare = ReadTextExpanderDocument(
        "<plist version=\"1.0\"><dict><key>snippetsTE2</key><array/><key>groupsTE2</key><array/></dict></plist>");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->Header.isEmpty());
    // The input has the snippets ahead of the groups, and the output still begins with the groups.
    // An empty header must leave no stray line between "<dict>" and the first key.
    EXPECT_TRUE(WriteTextExpanderDocument(*bare).contains("<plist version=\"1.0\">\r<dict><key>groupsTE2</key>"));
}

TEST(TextExpanderFile, RefusesWhatIsNoSnippetFile)
{
    // The four inputs are a list where a dictionary belongs, a dictionary cut short, text that is
    // no XML, and nothing at all.
    for (const QByteArray& bad : {QByteArray("<plist><array/></plist>"), QByteArray("<plist><dict>"),
                                  QByteArray("plain text"), QByteArray()})
        EXPECT_FALSE(ReadTextExpanderDocument(bad)) << bad.constData();
}

TEST(TextExpanderFile, StrayBytesBeforeTheDeclarationDoNotShiftWhatIsKept)
{
    // Controls and a byte-order mark ahead of the declaration: the elements kept
    // as text must still be whole tags, or the file written back does not read.
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                            "<key>appVersion</key><string>4</string><key>groupsTE2</key><array><dict>"
                            "<key>name</key><string>G</string><key>odd</key><date>x</date></dict></array>"
                            "</dict></plist>";
    // The first lead begins with zero bytes, so its length of 6 is given; without it the array
    // would end at the first zero. The second lead is 7 bytes long: one control byte and two
    // marks.
    for (const QByteArray& lead : {QByteArray("\0\0\0\xEF\xBB\xBF", 6), QByteArray("\x02\xEF\xBB\xBF\xEF\xBB\xBF")}) {
        const auto doc = ReadTextExpanderDocument(lead + body);
        ASSERT_TRUE(doc);
        // Positions counted with the 6 or 7 leading bytes, but used on text without them, would
        // cut these elements in the middle of a tag.
        EXPECT_EQ(doc->Header, "<key>appVersion</key>\r<string>4</string>");
        ASSERT_EQ(doc->Groups.size(), 1);
        EXPECT_EQ(doc->Groups[0].ExtraXML, "<key>odd</key>\r<date>x</date>");
        const auto again = ReadTextExpanderDocument(WriteTextExpanderDocument(*doc));
        ASSERT_TRUE(again);
        EXPECT_EQ(again->Groups.size(), 1);
    }
}

namespace {

// Frees a file through its root folder instead of deleting the file object itself. A unique_ptr
// does not call its deleter for null, so the pointer needs no check here.
struct TFileDeleter {
    void operator()(TCustomVdkFile* f) const { TCustomVdkData::Free(f->RootFolder()); }
};
using TFilePtr = std::unique_ptr<TCustomVdkFile, TFileDeleter>;

// Registers the item classes ahead of any load and owns the root that the loaded files point to.
// Declare it before the file pointers, so that they are destroyed first.
struct TSnippetTree {
    TFakeRoot Root;
    TSnippetTree()
    {
        vdkdata::RegisterPhraseClasses();
        vdkdata::RegisterTextExpanderClasses();
    }
    // Loads bytes into a new file inside a change bracket. The caller must keep the header and
    // hand it to the save, or the unknown top-level elements are lost.
    TFilePtr Load(const QByteArray& bytes, QString& header)
    {
        TFilePtr file(new TVdkFile(&Root, nullptr, &Root, QString(), QString()));
        file->BeginChanges(false);
        LoadTextExpanderFile(*file->RootFolder(), bytes, header);
        file->EndChanges();
        return file;
    }
};

} // namespace

// What the program adds to a snippet file goes into the file's own layout: a
// folder inside a group becomes a group of its own after it, and a picture
// phrase goes as a plain snippet while the phrase itself keeps its picture.
TEST(TextExpanderFile, FoldersAndPhrasesOfTheProgramTakeTheFilesLayout)
{
    TSnippetTree tree;
    QString header;
    TFilePtr file = tree.Load(Sample, header);
    ASSERT_EQ(file->RootFolder()->Count(), 3); // two groups and the snippet no group lists
    TCustomVdkFolder* mail = file->RootFolder()->Child(0)->AsFolder();
    ASSERT_NE(mail, nullptr);
    file->BeginChanges(false);
    TCustomVdkFolder* sub =
        mail->InsertNew(mail->LastChild(), vdkdt::Folder, QStringLiteral("Sub"), QString(), false)->AsFolder();
    ASSERT_NE(sub, nullptr);
    auto* inner = static_cast<TVdkPhrase*>(sub->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("Inner"), QString(), false));
    inner->SetDataStream(QStringLiteral("inner text"), QString(), QString(), nullptr, nullptr, QString(), QString());
    // Logo goes in after Sub. Once the save has moved Sub out into a group of its own, Logo is the
    // last item of Mail, which the check on the last child below relies on.
    auto* picture = static_cast<TVdkPhrase*>(mail->InsertNew(mail->LastChild(), vdkdt::Phrase, QStringLiteral("Logo"),
                                                             QString(), false));
    // The eight signature bytes are enough here: the phrase takes them as a picture without a
    // whole image.
    const QByteArray png("\x89PNG\r\n\x1A\n", 8);
    picture->SetDataStream(QString(), QString(), QString(), &png, nullptr, QStringLiteral(".png"), QString());
    file->EndChanges();
    // Makes sure that the phrase really is a picture before the save; the checks after it would
    // prove nothing otherwise.
    ASSERT_EQ(picture->StoredViewMode(), 2);

    const QByteArray written = SaveTextExpanderFile(*file->RootFolder(), header);
    EXPECT_TRUE(picture->Metafile()) << "saving leaves the phrase as it is";
    EXPECT_EQ(picture->StoredViewMode(), 2);

    QString again;
    TFilePtr reread = tree.Load(written, again);
    EXPECT_EQ(again, header);
    QStringList groups;
    // AsFolder gives null for the snippet that no group lists, so only the groups are collected.
    for (int i = 0; i < reread->RootFolder()->Count(); ++i)
        if (TCustomVdkFolder* g = reread->RootFolder()->Child(i)->AsFolder())
            groups << g->Description();
    EXPECT_EQ(groups, (QStringList{"Mail", "Sub", "Other"}));
    TCustomVdkFolder* subAgain = reread->RootFolder()->Child(1)->AsFolder();
    ASSERT_NE(subAgain, nullptr);
    ASSERT_EQ(subAgain->Count(), 1);
    EXPECT_EQ(dynamic_cast<TVdkPhrase*>(subAgain->Child(0))->GetPlainText(false), "inner text");
    TCustomVdkFolder* mailAgain = reread->RootFolder()->Child(0)->AsFolder();
    // What was a plain phrase of the program before the save comes back as the snippet class, with
    // view mode 0 where the original has 2.
    auto* logo = dynamic_cast<TTEData*>(mailAgain->Child(mailAgain->Count() - 1));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->Description(), "Logo");
    EXPECT_EQ(logo->StoredViewMode(), 0);
    EXPECT_EQ(logo->SnippetType(), 0);
}
