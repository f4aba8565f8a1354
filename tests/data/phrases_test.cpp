/*
 * Exercises phrases, counters and separators in a tree built from fakes, comparing what goes in
 * with what comes out. The fixture hangs fake files under one root, fills them through Add and
 * SetDataStream, and takes content through XML by writing ChildrenToXML and reading it back with
 * Load. Other cases feed Load hand-written XML in the old or current format and count the handler
 * errors. Settings, program folders and the popup layout are global state, so whatever changes
 * them puts the earlier value back. Many checks depend on order: a flag is cleared just before the
 * call that may raise it, and a threshold is set before the content it judges.
 */
#include "DataFakes.h"

#include "core/Exception.h"
#include "core/PhraseXMLWriter.h"
#include "core/ProgramFolders.h"
#include "data/InflateBudget.h"
#include "data/NodeReader.h"
#include "data/NodeRowListener.h"
#include "data/PopupLayout.h"
#include "data/VdkFolder.h"
#include "data/VdkPhrase.h"
#include "data/VdkVariable.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Installs itself as the global data settings for as long as it lives. The previous pointer is
// kept and put back on destruction, so two such objects have to be destroyed in the reverse order
// of their creation.
class PhraseSettings : public TDefaultDataSettings {
public:
    PhraseSettings() { fPrevious = vdkdata::SetDataSettings(this); }
    ~PhraseSettings() override { vdkdata::SetDataSettings(fPrevious); }
    // Public and writable so that a test can change a limit halfway through; the getters below
    // read the fields on each call, so a new value counts from the next query.
    int TakeFrom = 750, HintLength = 1024;
    int TakeClbFrom() const override { return TakeFrom; }
    int PopupHintLength() const override { return HintLength; }

private:
    const TDataSettings* fPrevious;
};

// googletest builds a fresh fixture for each test, so no tree or setting carries over. It also
// means the classes are registered again for each test in the same process, and that registration
// has to tolerate repetition.
class Phrases : public ::testing::Test {
protected:
    Phrases() { vdkdata::RegisterPhraseClasses(); }

    FakeFile* NewFile(const QString& name)
    {
        auto* f = new FakeFile(&root, name);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does
        // not compile in a function that returns a pointer.
        EXPECT_TRUE(root.InsertBefore(nullptr, f, false));
        return f;
    }
    TVdkPhrase* NewPhrase(TCustomVdkFolder* parent, const QString& desc)
    {
        // The cast is unchecked and relies on the registration done in the constructor: the class
        // created for vdkdt::Phrase must be TVdkPhrase.
        return static_cast<TVdkPhrase*>(parent->Add(vdkdt::Phrase, desc, QString(), false));
    }
    TVdkVariable* NewVariable(TCustomVdkFolder* parent)
    {
        return static_cast<TVdkVariable*>(parent->Add(vdkdt::Variable, QStringLiteral("counter"), QString(), false));
    }
    // Reads the body as the content of a new file under the same root and returns that file. The
    // caller passes only the inner nodes, since the enclosing phrases element is added here.
    // Earlier loaded files stay in the tree, so a test can compare several of them.
    FakeFile* Load(const QString& body, int version = CurrentFileVersion, TXMLParseResult* result = nullptr)
    {
        FakeFile* f = NewFile(QStringLiteral("loaded"));
        // Must be set before reading: the same text element is decoded differently for version
        // 4000000 and for the current version.
        f->Version = version;
        f->IsLoading = true;
        const TXMLParseResult r = vdkdata::ReadIntoFolder(f, QStringLiteral("<phrases>\r\n") + body + QStringLiteral("</phrases>\r\n"));
        f->IsLoading = false;
        f->RecountTree(); // as a file does at the end of its load
        if (result)
            *result = r;
        return f;
    }

    // Declared before the root, so it is constructed first and destroyed last: the nodes still
    // find these settings installed while the tree is torn down.
    PhraseSettings settings;
    FakeRoot root;
};

// Builds one node for each kind of content, saves them, loads the XML into a second file and
// compares field by field. Saving the copy again must then give the identical XML, which also
// covers fields without a check of their own.
TEST_F(Phrases, ContentRoundTripsFieldByField)
{
    FakeFile* source = NewFile(QStringLiteral("source"));
    TVdkPhrase* rich = NewPhrase(source, QStringLiteral("rich"));
    // The arguments are plain text, RTF, HTML, picture bytes, document bytes, picture extension
    // and picture file name. A null pointer means that there is no picture or document.
    rich->SetDataStream(QStringLiteral("plain <&>\r\nline"), QStringLiteral("{\\rtf1 x}"), QString(), nullptr,
                        nullptr, QString(), QString());
    rich->SetAutotext(QStringLiteral("rch"));
    TVdkPhrase* pic = NewPhrase(source, QStringLiteral("picture"));
    // The explicit length 15 is the byte 0x89 plus the 14 characters after it. The hex escape ends
    // before the P, which is no hexadecimal digit.
    const QByteArray picture("\x89PNG fake bytes", 15), document("doc bytes");
    pic->SetDataStream(QString(), QString(), QString(), &picture, nullptr, QStringLiteral(".png"),
                       QStringLiteral("/home/a/pic.png"));
    TVdkPhrase* doc = NewPhrase(source, QStringLiteral("document"));
    doc->SetDataStream(QString(), QString(), QString(), nullptr, &document, QString(), QString());
    // Has to follow SetDataStream, which derives the mode from the content and would give 4 for a
    // document. The 5 read back below therefore shows that an explicitly chosen mode is saved.
    doc->SetViewMode(5);
    TVdkPhrase* html = NewPhrase(source, QStringLiteral("web"));
    html->SetDataStream(QStringLiteral("t"), QStringLiteral("{\\rtf1 t}"), QStringLiteral("<p>[VDK_IMAGE/0]</p>"),
                        nullptr, nullptr, QString(), QString());
    TVdkPhrase* same = NewPhrase(source, QStringLiteral("same text"));
    // The text equals the description, so the writer may omit it and the reader has to restore it
    // from the description.
    same->SetDataStream(QStringLiteral("same text"), QString(), QString(), nullptr, nullptr, QString(), QString());
    TVdkVariable* counter = NewVariable(source);
    counter->SetValue(-7);
    counter->SetIncrement(3);
    TVdkVariable* plainCounter = NewVariable(source);
    source->Add(vdkdt::Separator, QString(), QString(), false);
    // A phrase without content must still produce a node; it is the ninth child counted after
    // loading.
    NewPhrase(source, QStringLiteral("empty"));

    const QString xml = source->ChildrenToXML();
    // Defaults are left out: the text equal to the description, value 0, increment 1.
    const QString sameXml = same->GenXMLNode(true), counterXml = plainCounter->GenXMLNode(true);
    EXPECT_FALSE(sameXml.contains(QStringLiteral("<text>"))) << sameXml.toStdString();
    EXPECT_FALSE(counterXml.contains(QStringLiteral("<value>")) || counterXml.contains(QStringLiteral("<increment>")));

    TXMLParseResult result;
    FakeFile* copy = Load(xml, CurrentFileVersion, &result);
    EXPECT_EQ(result.HandlerErrors, 0) << result.FirstHandlerError.toStdString();
    // Fatal, because the checks below index the children by position and would otherwise reach
    // past the end.
    ASSERT_EQ(copy->Count(), 9);
    auto* r = dynamic_cast<TVdkPhrase*>(copy->Child(0));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->PlainText(), QStringLiteral("plain <&>\r\nline"));
    EXPECT_EQ(r->RichText(), QStringLiteral("{\\rtf1 x}"));
    // The modes derived from content in this test are 1 for RTF, 2 for a picture and 3 for HTML.
    EXPECT_EQ(r->StoredViewMode(), 1);
    EXPECT_EQ(r->Autotext(), QStringLiteral("rch"));
    EXPECT_EQ(r->PasteType(), 0);
    auto* pc = dynamic_cast<TVdkPhrase*>(copy->Child(1));
    ASSERT_NE(pc, nullptr);
    // Only the embedded entry name is compared, not the bytes, since the XML carries the name
    // alone.
    EXPECT_EQ(pc->GraphicFile(), pic->GraphicFile());
    EXPECT_FALSE(pc->GraphicFile().isEmpty());
    EXPECT_EQ(pc->GraphicExt(), QStringLiteral(".png"));
    EXPECT_EQ(pc->ImageFileName(), QStringLiteral("/home/a/pic.png"));
    EXPECT_EQ(pc->StoredViewMode(), 2);
    auto* dc = dynamic_cast<TVdkPhrase*>(copy->Child(2));
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->OLEFile(), doc->OLEFile());
    EXPECT_TRUE(dc->OLEFile().endsWith(QStringLiteral(".stg")));
    EXPECT_EQ(dc->StoredViewMode(), 5);
    auto* h = dynamic_cast<TVdkPhrase*>(copy->Child(3));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->StoredHTMLText(), QStringLiteral("<p>[VDK_IMAGE/0]</p>"));
    EXPECT_EQ(h->RichText(), QStringLiteral("{\\rtf1 t}"));
    EXPECT_EQ(h->PlainText(), QStringLiteral("t"));
    EXPECT_EQ(h->StoredViewMode(), 3);
    auto* s = dynamic_cast<TVdkPhrase*>(copy->Child(4));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->PlainText(), QStringLiteral("same text"));
    // Short plain text gives paste type 1, whereas the first phrase gives 0 because of its RTF.
    // Here the text came from the description, so the type is also right for a text that was
    // omitted.
    EXPECT_EQ(s->PasteType(), 1);
    auto* v = dynamic_cast<TVdkVariable*>(copy->Child(5));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Value(), -7);
    EXPECT_EQ(v->Increment(), 3);
    auto* v0 = dynamic_cast<TVdkVariable*>(copy->Child(6));
    ASSERT_NE(v0, nullptr);
    EXPECT_EQ(v0->Value(), 0);
    EXPECT_EQ(v0->Increment(), 1);
    EXPECT_EQ(copy->Child(7)->DataType(), vdkdt::Separator);
    // Without an archive the picture bytes do not travel; everything else writes the same text again.
    EXPECT_EQ(copy->ChildrenToXML(), xml);
}

// Phrase texts are kept one byte a character when they can be: every kind of
// text comes back unchanged, from the phrase and through a save and a load.
TEST_F(Phrases, TextsOfEveryAlphabetComeBackUnchanged)
{
    // The rows sit around the one-byte limit U+00FF. The third stays within it, the fourth exceeds
    // it with U+20AC, the fifth needs a surrogate pair, and the sixth begins with a NUL and ends
    // with U+00FF followed by U+0100, the last value that fits and the first that does not.
    const QString texts[] = {
        QString(),
        QStringLiteral("plain ASCII"),
        QString::fromUtf8("Latin-1 \xc3\xa9\xc3\xbf \xc2\xa0 up to \xc3\xbf"),
        QString::fromUtf8("\xc3\xa9 then \xe2\x82\xac beyond Latin-1"),
        QString::fromUtf8("emoji \xf0\x9f\x98\x80 and \xd0\x96"),
        QString(QChar(0)) + QStringLiteral("nul inside") + QChar(0xFF) + QChar(0x100),
        QString(1, QChar(0xD800)) + QStringLiteral("lone surrogate"), // kept in memory; a file has no form for it
    };
    for (const QString& text : texts) {
        FakeFile* source = NewFile(QStringLiteral("source"));
        TVdkPhrase* phrase = NewPhrase(source, QStringLiteral("d"));
        phrase->SetDataStream(text, QString(), QString(), nullptr, nullptr, QString(), QString());
        // Checked before any saving, so a failure here points to the storage in memory and one
        // further down to the XML.
        EXPECT_EQ(phrase->PlainText(), text) << text.toStdString();
        // Only the last row starts with this code unit; it has passed the check in memory and
        // skips the save and load.
        if (text.startsWith(QChar(0xD800)))
            continue;
        TXMLParseResult result;
        FakeFile* copy = Load(source->ChildrenToXML(), CurrentFileVersion, &result);
        ASSERT_EQ(result.HandlerErrors, 0) << result.FirstHandlerError.toStdString();
        ASSERT_EQ(copy->Count(), 1);
        auto* read = static_cast<TVdkPhrase*>(copy->Child(0));
        EXPECT_EQ(read->PlainText(), text) << text.toStdString();
        EXPECT_EQ(read->GenXMLNode(true), phrase->GenXMLNode(true)) << text.toStdString();
    }
}

// The same text is written in four forms and must decode to the same string. In version 4000000
// the text is escaped with entities, or deflated and encoded when the compressed flag is set. The
// current version encodes it in any case and takes no notice of the flag.
TEST_F(Phrases, StoredTextsDecodeByFileVersionAndCompression)
{
    // Mixes umlauts, markup characters, a line break and the euro sign, so that a wrong decoder or
    // character set shows up as a difference.
    const QString text = QStringLiteral("Grüße <b>\r\n€");
    const QString deflated = vdkdata::DeflateText(text);
    struct Row {
        const char* name;
        int version;
        QString element;
    };
    const Row rows[] = {
        {"entities", 4000000, QStringLiteral("<text>") + EscapeXMLText(text) + QStringLiteral("</text>")},
        {"entities compressed", 4000000,
         QStringLiteral("<compressed>True</compressed><text>") + EncodeXMLValue(deflated) + QStringLiteral("</text>")},
        {"base64", CurrentFileVersion, QStringLiteral("<text>") + EncodeXMLValue(text) + QStringLiteral("</text>")},
        {"base64 ignores compressed", CurrentFileVersion,
         QStringLiteral("<compressed>True</compressed><text>") + EncodeXMLValue(text) + QStringLiteral("</text>")},
    };
    for (const Row& row : rows) {
        TXMLParseResult result;
        FakeFile* f = Load(QStringLiteral("<phrase><description>d</description>") + row.element
                               + QStringLiteral("</phrase>\r\n"),
                           row.version, &result);
        EXPECT_EQ(result.HandlerErrors, 0) << row.name << ": " << result.FirstHandlerError.toStdString();
        auto* p = dynamic_cast<TVdkPhrase*>(f->Child(0));
        ASSERT_NE(p, nullptr) << row.name;
        EXPECT_EQ(p->PlainText(), text) << row.name;
    }
}

// Old-format "compressed" texts are zlib streams: a few kB of them can claim
// gigabytes. The texts of one document share one bounded budget; a text past it
// is refused in words and the file marked, the texts before it kept.
TEST_F(Phrases, CompressedTextsOfOneDocumentShareABoundedBudget)
{
    // Two texts use 6/8 of the budget and a third would bring it to 9/8, so the refusal falls on
    // the third text and on no earlier one.
    const qint64 perText = vdkdata::kMaxInflatedBytes * 3 / 8; // two fit, the third does not
    // Halved because a QString character takes two bytes, so that the text inflates to perText
    // bytes.
    const QString text(qsizetype(perText / 2), u'a');
    const QString bomb = EncodeXMLValue(vdkdata::DeflateText(text));
    // Makes sure the input really is small, so that the refusal can only come from the inflated
    // size.
    ASSERT_LT(bomb.size(), 200 * 1024);
    QString body;
    for (int i = 0; i < 3; ++i)
        body += QStringLiteral("<phrase><description>p%1</description><compressed>True</compressed><text>%2</text></phrase>\r\n")
                    .arg(i)
                    .arg(bomb);
    TXMLParseResult result;
    FakeFile* f = Load(body, 4000000, &result);
    EXPECT_EQ(result.HandlerErrors, 1);
    // The shift by 20 turns bytes into megabytes, the unit used in the message.
    EXPECT_TRUE(result.FirstHandlerError.contains(QStringLiteral("%1 MB").arg(vdkdata::kMaxInflatedBytes >> 20)))
        << result.FirstHandlerError.toStdString();
    EXPECT_TRUE(f->WithErrors);
    // The refused phrase stays in the tree as a node; only its text is missing.
    ASSERT_EQ(f->Count(), 3);
    EXPECT_EQ(static_cast<TVdkPhrase*>(f->Child(0))->PlainText().size(), text.size());
    EXPECT_EQ(static_cast<TVdkPhrase*>(f->Child(1))->PlainText().size(), text.size());
    EXPECT_NE(static_cast<TVdkPhrase*>(f->Child(2))->PlainText().size(), text.size());
    // A second document starts with a full budget; one text alone is bounded too.
    EXPECT_EQ(Load(body.left(body.indexOf(QStringLiteral("</phrase>")) + 9), 4000000, &result)->Count(), 1);
    EXPECT_EQ(result.HandlerErrors, 0);
    // Half the limit plus one character comes to two bytes more than the whole budget, so a single
    // text exceeds it with nothing read before it.
    const QString huge = EncodeXMLValue(vdkdata::DeflateText(QString(qsizetype(vdkdata::kMaxInflatedBytes / 2 + 1), u'b')));
    Load(QStringLiteral("<phrase><compressed>True</compressed><text>%1</text></phrase>\r\n").arg(huge), 4000000, &result);
    EXPECT_EQ(result.HandlerErrors, 1);
}

// Each row states how many handler errors its input causes and how many nodes remain. A value that
// fails to convert costs one error but not the node; an unknown element, an out-of-range mode or
// an unreadable flag costs no error.
TEST_F(Phrases, BadInputGivesErrorsOrDefaultsNeverACrash)
{
    struct Row {
        const char* name;
        QString body;
        int version;
        int errors;
        int count;
    };
    const int now = CurrentFileVersion;
    const Row rows[] = {
        {"unknown elements are ignored", QStringLiteral("<phrase><wobble>x</wobble><text>a</text></phrase>"), now, 0, 1},
        {"unknown wrapper passes its content on", QStringLiteral("<gadget><phrase><text>a</text></phrase></gadget>"), now, 0, 1},
        {"view mode not a number", QStringLiteral("<phrase><viewmode>abc</viewmode></phrase>"), now, 1, 1},
        {"view mode out of range", QStringLiteral("<phrase><viewmode>999</viewmode></phrase>"), now, 0, 1},
        {"damaged compressed text",
         QStringLiteral("<phrase><compressed>True</compressed><text>%1</text></phrase>").arg(EncodeXMLValue(QStringLiteral("xyz"))),
         4000000, 1, 1},
        {"counter value too large", QStringLiteral("<variable><value>%1</value></variable>").arg(QString(40, u'9')), now, 1, 1},
        {"counter increment not a number", QStringLiteral("<variable><increment>x</increment></variable>"), now, 1, 1},
        {"compressed flag unparsable", QStringLiteral("<phrase><compressed>maybe</compressed><text>a</text></phrase>"), now, 0, 1},
    };
    for (const Row& row : rows) {
        TXMLParseResult result;
        FakeFile* f = Load(row.body + QStringLiteral("\r\n"), row.version, &result);
        EXPECT_EQ(result.HandlerErrors, row.errors) << row.name;
        // The mark on the file has to agree with the error count, so input that is merely ignored
        // must not flag the file as damaged.
        EXPECT_EQ(f->WithErrors, row.errors > 0) << row.name;
        EXPECT_EQ(f->Count(), row.count) << row.name << ": " << result.FirstHandlerError.toStdString();
    }
    // A stored 255 does not survive as a mode: the stored value reads -1, and ViewMode then
    // answers 1, the mode that belongs to RTF content.
    FakeFile* f = Load(QStringLiteral("<phrase><viewmode>255</viewmode><rtf>%1</rtf></phrase>\r\n").arg(EncodeXMLValue(QStringLiteral("{\\rtf1}"))));
    auto* p = dynamic_cast<TVdkPhrase*>(f->Child(0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->StoredViewMode(), -1);
    EXPECT_EQ(p->ViewMode(), 1);
}

// A document or picture replaced by one of the same size is a change: a
// word processor's binary documents keep their size through most edits.
TEST_F(Phrases, AStreamOfTheSameSizeButOtherBytesReplacesTheOldOne)
{
    FakeFile* file = NewFile(QStringLiteral("f"));
    TVdkPhrase* p = NewPhrase(file, QStringLiteral("doc"));
    // Both rows work on the same phrase, so the second also replaces the document left by the
    // first with a picture.
    const struct {
        const char* name;
        bool document;
    } rows[] = {{"document", true}, {"picture", false}};
    for (const auto& r : rows) {
        // Both values are nine bytes long, so a comparison by size alone would miss the change.
        const QByteArray before("old bytes"), after("new bytes");
        // Puts the bytes in either the picture or the document argument and passes null for the
        // other; the extension goes only with a picture.
        auto set = [&](const QByteArray& bytes) {
            p->SetDataStream(QString(), QString(), QString(), r.document ? nullptr : &bytes, r.document ? &bytes : nullptr,
                             r.document ? QString() : QStringLiteral(".png"), QString());
        };
        set(before);
        // Cleared after the first stream, so that only the next call can raise it.
        p->DataModified = false;
        set(after);
        EXPECT_EQ(r.document ? p->OLEStream() : p->GraphicStream(), after) << r.name;
        EXPECT_TRUE(p->DataModified) << r.name;
        p->DataModified = false;
        set(after);
        EXPECT_FALSE(p->DataModified) << r.name << ": the same bytes change nothing";
    }
}

// Type 1 is expected for plain text within the threshold: 750 characters at a threshold of 750
// give 1, and 751 give 0. A threshold of 1 gives 0 even for a single character. A rich text that
// is just the plain text still counts as plain, while real RTF, HTML or a document gives 0.
TEST_F(Phrases, PasteTypeFollowsContentAndTheClipboardThreshold)
{
    FakeFile* f = NewFile(QStringLiteral("f"));
    TVdkPhrase* p = NewPhrase(f, QStringLiteral("p"));
    const QByteArray doc("d");
    struct Row {
        int takeFrom;
        QString plain, rich, html;
        bool document;
        TPasteType expected;
    };
    const Row rows[] = {
        {750, QString(750, u'a'), {}, {}, false, 1},
        {750, QString(751, u'a'), {}, {}, false, 0},
        {1, QStringLiteral("a"), {}, {}, false, 0},
        {750, QStringLiteral("a"), QStringLiteral("a"), {}, false, 1},
        {750, QStringLiteral("a"), QStringLiteral("{\\rtf1 a}"), {}, false, 0},
        {750, QStringLiteral("a"), {}, QStringLiteral("<b>a</b>"), false, 0},
        {750, QStringLiteral("a"), {}, {}, true, 0},
    };
    int n = 0;
    for (const Row& row : rows) {
        // Set before the content goes in, so the row is judged by its own threshold even if the
        // type is worked out while storing.
        settings.TakeFrom = row.takeFrom;
        // Gives the phrase a different plain text each time, so that nothing of the previous row
        // remains and the next call is a real change. As n has already been raised, failure
        // messages number the rows from 1.
        p->SetDataStream(QStringLiteral("reset %1").arg(n++), {}, {}, nullptr, nullptr, {}, {});
        p->SetDataStream(row.plain, row.rich, row.html, nullptr, row.document ? &doc : nullptr, {}, {});
        EXPECT_EQ(p->PasteType(), row.expected) << "row " << n;
    }
}

// First checks which kind wins when several contents are given at once, then narrows the mode step
// by step. Content dropped by a mode is gone, so the modes are tried from the one that keeps
// everything down to plain text.
TEST_F(Phrases, ViewModesDropContentAndDeriveTheKind)
{
    FakeFile* f = NewFile(QStringLiteral("f"));
    TVdkPhrase* p = NewPhrase(f, QStringLiteral("p"));
    const QByteArray pic("png"), doc("doc"), empty;
    p->SetDataStream(QStringLiteral("plain"), QStringLiteral("{\\rtf1}"), QStringLiteral("<i>x</i>"), &pic, nullptr,
                     QStringLiteral(".png"), QString());
    EXPECT_EQ(p->StoredViewMode(), 3) << "HTML wins over RTF and picture";
    // Here the document pointer is not null but its array is empty, which must count the same as
    // no document.
    p->SetDataStream(QStringLiteral("plain"), QStringLiteral("{\\rtf1}"), QStringLiteral("<i>x</i>"), &pic, &empty,
                     QStringLiteral(".png"), QString());
    EXPECT_FALSE(p->HasOLE()) << "a 0-byte document is no document";
    p->SetDataStream(QStringLiteral("plain"), QStringLiteral("{\\rtf1}"), QStringLiteral("<i>x</i>"), &pic, &doc,
                     QStringLiteral(".png"), QString());
    EXPECT_EQ(p->StoredViewMode(), 4);

    // A kind set from the content keeps only what that kind shows.
    EXPECT_TRUE(p->PlainText().isEmpty() && p->RichText().isEmpty() && !p->Metafile());
    // The document kind has just emptied the texts, so they are supplied again before the explicit
    // modes are tried.
    p->SetDataStream(QStringLiteral("plain"), QStringLiteral("{\\rtf1}"), QStringLiteral("<i>x</i>"), nullptr,
                     nullptr, QString(), QString());
    p->SetViewMode(5);
    EXPECT_FALSE(p->StoredHTMLText().isEmpty()) << "5 drops nothing";
    // Mode 1 keeps the RTF and its plain text and drops the HTML, which the previous step has
    // shown to be still there.
    p->SetViewMode(1);
    EXPECT_EQ(p->PlainText(), QStringLiteral("plain"));
    EXPECT_EQ(p->RichText(), QStringLiteral("{\\rtf1}"));
    EXPECT_TRUE(p->StoredHTMLText().isEmpty());
    EXPECT_EQ(p->IconIndex(), 67);
    p->SetViewMode(0);
    EXPECT_TRUE(p->RichText().isEmpty());
    EXPECT_EQ(p->PlainText(), QStringLiteral("plain"));
}

// An image placeholder gives either a number, counted from 0 in the list separated by bars, or a
// file name, in upper or lower case. Number 0 and the name abc.png both become a path in the
// temporary folder. Number 1 leads to a name with parent folders, and the last two hold a climbing
// path and an empty name; these three are replaced by nothing, so the text ends in cdef.
TEST_F(Phrases, HTMLImagePlaceholdersStayInsideTheTemporaryFolder)
{
    TProgramFolders folders = vdk::ProgramFolders();
    const TProgramFolders saved = folders;
    folders.TempDataFolder = QStringLiteral("/tmp/vdk-test-temp/");
    vdk::SetProgramFolders(folders);
    FakeFile* f = Load(QStringLiteral("<phrase><htmlimages>%2</htmlimages><html>%1</html></phrase>\r\n")
                           .arg(EncodeXMLValue(QStringLiteral("a[VDK_IMAGE/0]b[vdk_image/abc.png]c[VDK_IMAGE/1]d"
                                                              "[VDK_IMAGE/../x.png]e[VDK_IMAGE/]f")),
                                EncodeXMLValue(QStringLiteral("abc.png|../../etc/passwd"))));
    auto* p = dynamic_cast<TVdkPhrase*>(f->Child(0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->HTMLText(), QStringLiteral("a/tmp/vdk-test-temp/abc.pngb/tmp/vdk-test-temp/abc.pngcdef"));
    vdk::SetProgramFolders(saved);
}

// Storing HTML copies the picture it names into the temporary folder and swaps its path for a
// placeholder. A reference to a text file is neither copied nor rewritten.
TEST_F(Phrases, OnlyPicturesNamedInHTMLAreTakenIntoThePhrase)
{
    vdktest::TempDir dir;
    const TProgramFolders saved = vdk::ProgramFolders();
    TProgramFolders folders = saved;
    folders.TempDataFolder = dir.file(QStringLiteral("temp/"));
    vdk::SetProgramFolders(folders);
    dir.write(QStringLiteral("pic.png"), QByteArray("not really a png"));
    dir.write(QStringLiteral("secret.txt"), QByteArray("private"));
    FakeFile* f = NewFile(QStringLiteral("f"));
    TVdkPhrase* p = NewPhrase(f, QStringLiteral("p"));
    // The two references differ in form, one a file URL and one a bare path with spaces around the
    // equals sign.
    const QString html = QStringLiteral("<img src=\"file:///%1\"><img src = \"%2\">")
                             .arg(dir.file(QStringLiteral("pic.png")), dir.file(QStringLiteral("secret.txt")));
    p->SetDataStream(QStringLiteral("x"), {}, html, nullptr, nullptr, {}, {});
    // Restored before the first assertion, because a failing ASSERT leaves the test at once and
    // would leave the changed folder to later tests.
    vdk::SetProgramFolders(saved);
    ASSERT_EQ(p->HTMLFiles().size(), 1);
    const QString name = p->HTMLFiles().first();
    EXPECT_TRUE(name.endsWith(QStringLiteral(".png")));
    // Eight digits and the four characters of .png make 12.
    EXPECT_EQ(name.size(), 12) << "eight hexadecimal digits of the CRC-32 and the extension";
    EXPECT_EQ(dir.read(QStringLiteral("temp/") + name), QByteArray("not really a png"));
    EXPECT_TRUE(p->StoredHTMLText().contains(QStringLiteral("[VDK_IMAGE/") + name + u']'));
    EXPECT_TRUE(p->StoredHTMLText().contains(dir.file(QStringLiteral("secret.txt")))) << "other files stay outside";
}

TEST_F(Phrases, EmbeddedEntryNamesNeverRepeatWithinAFile)
{
    FakeFile* f = NewFile(QStringLiteral("f"));
    TVdkFolder* sub = AddFolder(f, QStringLiteral("sub"));
    const QByteArray pic("png"), doc("doc");
    QSet<QString> names;
    QList<TVdkPhrase*> phrases;
    // Odd numbers go into the subfolder and multiples of three become documents, so uniqueness is
    // tested across folders and across both kinds of embedded entry.
    for (int i = 0; i < 200; ++i) {
        TVdkPhrase* p = NewPhrase(i % 2 ? sub : static_cast<TCustomVdkFolder*>(f), QStringLiteral("p%1").arg(i));
        if (i % 3)
            p->SetDataStream(QString(), QString(), QString(), &pic, nullptr, QStringLiteral(".png"), QString());
        else
            p->SetDataStream(QString(), QString(), QString(), nullptr, &doc, QString(), QString());
        phrases << p;
        // Lower-cased before collecting, so two names that differ only in case would count as a
        // repeat and make the set smaller than 200.
        names << (i % 3 ? p->GraphicFile() : p->OLEFile()).toLower();
    }
    EXPECT_EQ(names.size(), 200);
    // A copy gets names of its own.
    TVdkPhrase* copy = NewPhrase(f, QStringLiteral("copy"));
    // Index 1 is no multiple of three, so this phrase holds a picture; the copy must have the same
    // bytes under another name.
    copy->Assign(phrases[1]);
    EXPECT_FALSE(names.contains(copy->GraphicFile().toLower()));
    EXPECT_EQ(copy->GraphicStream(), pic);
    // A phrase moved in from another file that happens to use one of these names gets a new one.
    FakeFile* other = Load(QStringLiteral("<phrase><imgpath>%1</imgpath><imgformat>%2</imgformat></phrase>\r\n")
                               .arg(EncodeXMLValue(phrases[1]->GraphicFile()), EncodeXMLValue(QStringLiteral(".png"))));
    auto* moved = static_cast<TVdkPhrase*>(other->Child(0));
    // Confirms that the clash exists before the move; without it the check for a new name would
    // prove nothing.
    ASSERT_EQ(moved->GraphicFile(), phrases[1]->GraphicFile());
    // Taken out of its own file first, since a node has one parent. The entry is renamed on
    // insertion into the new file, and its extension is kept.
    ASSERT_EQ(other->Remove(moved), moved);
    ASSERT_TRUE(sub->InsertAfter(nullptr, moved, false));
    EXPECT_FALSE(names.contains(moved->GraphicFile().toLower()));
    EXPECT_TRUE(moved->GraphicFile().endsWith(QStringLiteral(".png")));
    // A name already in the file is never handed out again.
    for (int i = 0; i < 50; ++i)
        EXPECT_FALSE(names.contains(copy->NewEmbeddedFileName(QStringLiteral(".png")).toLower()));
}

// The kinds are tried in a fixed order, not by position in the text: the second row has a web
// address first, yet the mail address, type 0, is found. The third row shows that surrounding
// braces and the hash sign are not part of the address, and -1 means that nothing was found.
TEST_F(Phrases, FindURLTakesTheFirstKindThatMatches)
{
    FakeFile* f = NewFile(QStringLiteral("f"));
    TVdkPhrase* p = NewPhrase(f, QStringLiteral("p"));
    struct Row {
        QString text;
        QString found;
        TURLType type;
    };
    const Row rows[] = {
        {QStringLiteral("see www.example.org/x now"), QStringLiteral("www.example.org/x"), 1},
        {QStringLiteral("www.example.org or mail joe@example.org"), QStringLiteral("joe@example.org"), 0},
        {QStringLiteral("{#www.example.org}"), QStringLiteral("www.example.org"), 1},
        {QStringLiteral("nothing here"), QString(), -1},
    };
    for (const Row& row : rows) {
        p->SetDataStream(row.text, {}, {}, nullptr, nullptr, {}, {});
        TURLType type = -1;
        EXPECT_EQ(p->FindURL(type), row.found) << row.text.toStdString();
        EXPECT_EQ(type, row.type) << row.text.toStdString();
    }
}

// Each folder wraps the text of what it contains, the inner one first, so abcdefgh becomes
// (abcdefgh) and then [(abcdefgh)]. The hint is cut from this wrapped text, not from the phrase's
// own.
TEST_F(Phrases, HintIsCutWithAnEllipsisAndFolderTextsSurroundTheText)
{
    FakeFile* f = NewFile(QStringLiteral("f"));
    TVdkFolder* outer = AddFolder(f, QStringLiteral("outer"));
    TVdkFolder* inner = AddFolder(outer, QStringLiteral("inner"));
    outer->SetLeftTextAdd(QStringLiteral("["));
    outer->SetRightTextAdd(QStringLiteral("]"));
    inner->SetLeftTextAdd(QStringLiteral("("));
    inner->SetRightTextAdd(QStringLiteral(")"));
    TVdkPhrase* p = NewPhrase(inner, QStringLiteral("p"));
    p->SetDataStream(QStringLiteral("abcdefgh"), {}, {}, nullptr, nullptr, {}, {});
    EXPECT_EQ(p->AsText(), QStringLiteral("[(abcdefgh)]"));
    EXPECT_TRUE(p->GetMenuHint(nullptr).isEmpty()) << "no hint without the root's handler";
    // The handler does nothing; its mere presence turns the hints on.
    root.Events().OnPopupItemHint = [](TCustomVdkData*, QString&) {};
    // The limit includes the ellipsis: four characters of the text and the ellipsis make five.
    settings.HintLength = 5;
    EXPECT_EQ(p->GetMenuHint(nullptr), QStringLiteral("[(ab") + QChar(0x2026));
}

// A shared database that takes counter steps in one statement.
class CounterStore : public FakeRowListener {
public:
    qint32 Stored = 100;
    // Reports the value after the step, and returns true to say that the step was taken here. The
    // caller gets the number it may use by subtracting the increment: the first step from 100
    // reports 101 and yields 100.
    bool IncrementCounter(TCustomVdkData&, qint32 increment, qint32& newValue) override
    {
        Stored += increment;
        newValue = Stored;
        return true;
    }
};

// AsText returns the current value and then steps the counter, so three uses give 0, 1 and 2 and
// leave 3. Each step raises one update event.
TEST_F(Phrases, CountersAdvanceOnEveryUse)
{
    FakeFile* f = NewFile(QStringLiteral("f"));
    TVdkVariable* v = NewVariable(f);
    int updates = 0;
    root.Events().OnDataUpdated = [&](TCustomVdkData* n) { updates += n == v; };
    EXPECT_EQ(v->AsText(), QStringLiteral("0"));
    EXPECT_EQ(v->AsText(), QStringLiteral("1"));
    EXPECT_EQ(v->AsText(), QStringLiteral("2"));
    EXPECT_EQ(v->Value(), 3);
    EXPECT_EQ(updates, 3);
    // The hint shows the number that the next use will return. Unlike a phrase's hint, it appears
    // without a handler at the root.
    EXPECT_EQ(v->GetMenuHint(nullptr), QStringLiteral("3"));

    v->SetValue(0);
    v->SetIncrement(5);
    for (const char* expected : {"0", "5", "10"})
        EXPECT_EQ(v->AsText(), QString::fromLatin1(expected));

    // The value is 15 after the three steps of 5. With an increment of 0 a use changes nothing, so
    // it must not mark the file or the node as modified either.
    v->SetIncrement(0);
    f->IsModified = false;
    v->DataModified = false;
    EXPECT_EQ(v->AsText(), QStringLiteral("15"));
    EXPECT_EQ(v->AsText(), QStringLiteral("15"));
    EXPECT_FALSE(f->IsModified || v->DataModified);

    // One below the largest 32-bit signed value: this use still succeeds and leaves the counter at
    // 2147483647, from where no further step fits.
    v->SetValue(2147483646);
    v->SetIncrement(1);
    updates = 0;
    f->IsModified = false;
    v->DataModified = false;
    EXPECT_EQ(v->AsText(), QStringLiteral("2147483646"));
    // The successful step has set the flags, so they are cleared again to show that the failing
    // one changes nothing.
    f->IsModified = false;
    v->DataModified = false;
    updates = 0;
    // The step must throw before it alters the value, raises an event or sets a flag; the checks
    // below cover all three.
    EXPECT_THROW(v->UpdateValue(), EVdkException);
    EXPECT_EQ(v->Value(), 2147483647);
    EXPECT_EQ(updates, 0);
    EXPECT_FALSE(f->IsModified || v->DataModified);
}

// Two files stand for two users of one database. Numbers have to come from the shared store, not
// from the value each copy holds, or both users would get the same ones.
TEST_F(Phrases, UsersOfOneSharedCounterNeverGetTheSameNumber)
{
    CounterStore store;
    FakeFile* a = NewFile(QStringLiteral("a"));
    FakeFile* b = NewFile(QStringLiteral("b"));
    // Linked to the store before any counter is used, so that even the first step goes through it.
    for (FakeFile* f : {a, b}) {
        f->StorageKind = fakekind::SQL;
        f->Store = &store;
    }
    // Both copies were loaded when the database held 100.
    TVdkVariable* va = NewVariable(a);
    TVdkVariable* vb = NewVariable(b);
    QSet<QString> numbers;
    for (int i = 0; i < 5; ++i) {
        numbers << va->AsText();
        numbers << vb->AsText();
    }
    // Ten uses take 100 to 109 and leave the store at 110. The last use through va was the ninth,
    // which is why its own value is 109.
    EXPECT_EQ(numbers.size(), 10);
    EXPECT_TRUE(numbers.contains(QStringLiteral("100")));
    EXPECT_EQ(store.Stored, 110);
    EXPECT_EQ(va->Value(), 109);
}

TEST_F(Phrases, PopupEntryShowsTheHotkeyInItsTextForm)
{
    FakeFile* f = Load(QStringLiteral("<phrase><description>sig</description><shortcut>3139</shortcut></phrase>"));
    ASSERT_EQ(f->Count(), 1);
    auto* p = dynamic_cast<TVdkPhrase*>(f->Child(0));
    ASSERT_NE(p, nullptr);
    // 3139 is 0x0C43: the low byte 0x43 is the letter C, and the high byte 0x0C appears as
    // Ctrl-Alt in the caption.
    ASSERT_EQ(p->Hotkey(), 0x0C43);
    const int layout = vdkdata::PopupColumns().Layout;
    vdkdata::SetPopupColumnLayout(6); // description, abbreviation, hotkey
    std::unique_ptr<TExMenuItem> item(p->GenMenuItem(false));
    // A plain test instead of an assertion, so that the global layout is restored below even when
    // no item was made.
    if (item)
        p->UpdatePopupItem(item.get(), false);
    vdkdata::SetPopupColumnLayout(layout);
    ASSERT_NE(item, nullptr);
    // Captions are counted from 0, so 2 is the third column, the hotkey in this layout.
    EXPECT_EQ(item->Caption(2), QStringLiteral("(Ctrl-Alt-C)"));
}

// A separator's menu item carries a null Data pointer, so code that handles menu items must check
// it before using it as a node.
TEST_F(Phrases, SeparatorEntryCarriesNoNode)
{
    FakeFile* f = NewFile(QStringLiteral("f"));
    TCustomVdkData* s = f->Add(vdkdt::Separator, QString(), QString(), false);
    std::unique_ptr<TExMenuItem> item(s->GenMenuItem(true));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Data, nullptr);
    EXPECT_EQ(item->Caption(0), QStringLiteral("-"));
    EXPECT_TRUE(s->GetMenuHint(item.get()).isEmpty());
    // Compares only the opening tag, which is 11 characters long, and leaves the rest of the node
    // open.
    EXPECT_EQ(s->GenXMLNode(true).left(11), QStringLiteral("<separator>"));
}

} // namespace
