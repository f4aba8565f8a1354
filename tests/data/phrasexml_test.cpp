/*
 * Builds small trees of folders and phrases under a fake root, writes them as XML and reads that
 * text back to compare the two trees. Loading goes through ReadIntoFolder, and the version set on
 * the receiving file decides how stored texts are decoded, so it has to be in place before the
 * read. Some tests start from a tree and check what the writer gives, others from hand-written
 * documents and check which values a node ends up with. The settings, the leaf class and the root
 * last for one test, while the flags in DataFlags() are shared by the whole process and are put
 * back by the tests that set them.
 */
#include "DataFakes.h"

#include "core/BuiltInKeys.h"
#include "core/PhraseXMLWriter.h"
#include "core/Scrambler.h"
#include "data/DataFactory.h"
#include "data/NodeReader.h"
#include "data/VdkFolder.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// GoogleTest builds a new object of this type for each test, so files inserted by one test are not
// in the next one's root.
class PhraseXML : public ::testing::Test {
protected:
    // The EXPECT_TRUE does not stop the test, so callers get the file pointer even when the root
    // refused the insert.
    FakeFile* NewFile(const QString& name)
    {
        auto* f = new FakeFile(&root, name);
        EXPECT_TRUE(root.InsertBefore(nullptr, f, false));
        return f;
    }

    // Reads a document into a new file of the given version, as a loader would.
    FakeFile* Load(const QString& doc, int version, TXMLParseResult* result = nullptr)
    {
        // The version goes in before the read because the decoding of texts depends on it.
        // IsLoading covers just the read and is off again before the totals are recounted.
        FakeFile* f = NewFile(QStringLiteral("loaded"));
        f->Version = version;
        f->IsLoading = true;
        const TXMLParseResult r = vdkdata::ReadIntoFolder(f, doc);
        f->IsLoading = false;
        f->RecountTree(); // as a file does at the end of its load
        // Callers that don't need the counts leave result at null, and the parse result is then
        // dropped.
        if (result)
            *result = r;
        return f;
    }

    // Members are destroyed in reverse order: root with its tree goes first, while the leaf class
    // and the settings still exist. Moving root above them would turn that round.
    ScopedSettings settings;
    ScopedLeafClass leafClass;
    FakeRoot root;
};

// Gives a node values that are hard to carry through XML: umlauts, markup characters, list
// separators and control characters. The variant makes two nodes differ, so a value that lands on
// the wrong node shows up: variant 1 gives hotkey 0x642 and autotext "grü|ß1", variant 2 gives
// 0x643 and "grü|ß2".
void SetAllTriggers(TVdkData* d, int variant)
{
    d->SetHotkey(static_cast<TExShortcut>(0x641 + variant));
    d->SetAutotext(QStringLiteral("grü|ß%1").arg(variant));
    d->SetRegEx(QStringLiteral("^a.*<b>&%1$").arg(variant));
    // Mode 10 has to come before the character sets, because a node in its initial mode does not
    // take a custom set.
    d->SetLeftAutoCharsMode(10);
    d->SetRightAutoCharsMode(10);
    // The set begins with NUL, which XML text cannot hold even as an entity. The '#' is followed
    // by 'x' and not by digits, since "#13" as typed text would come back as a carriage return.
    d->SetLeftChars(QString(QChar(0)) + QStringLiteral("\t#x"));
    // CR and LF side by side must both survive, although an XML parser folds a raw CR LF in the
    // text into a single LF.
    d->SetRightChars(QStringLiteral("\r\n;"));
    d->SetAutoPaste(false);
    // This flag and CaseSensitive below get the opposite of what a node shows when their elements
    // cannot be read (true and false), so a value lost on the way cannot pass for the right one.
    d->SetReplaceAutotext(false);
    d->SetRemoveExecChar(true);
    d->SetCaseSensitive(true);
    d->SetAllowedApps(QStringLiteral("kate \"*.txt\"|gedit"));
    d->SetDeclinedApps(QStringLiteral("\"*secret*\""));
    d->SetAppsEnabled(false);
    d->SetTimingType(1);
    d->SetTimingEnabled(true);
    d->SetColor(0x123456 + variant);
}

// Compares two nodes and then, for folders, their children in order. An ASSERT leaves only the
// current call, so after a fatal mismatch in one child the loop of its parent still goes on to the
// next.
void ExpectSameNode(TCustomVdkData* a, TCustomVdkData* b)
{
    // Stops here on a missing counterpart, since the lines below use b without another check.
    ASSERT_NE(b, nullptr);
    // The description of the expected node is added to the messages, because one failing line may
    // belong to any node of the tree.
    const QString where = a->Description();
    EXPECT_EQ(a->DataType(), b->DataType()) << where.toStdString();
    EXPECT_EQ(a->Description(), b->Description());
    EXPECT_EQ(a->StoredID(), b->StoredID()) << where.toStdString();
    EXPECT_EQ(a->CreateDate(), b->CreateDate()) << where.toStdString();
    EXPECT_EQ(a->ModDate(), b->ModDate()) << where.toStdString();
    EXPECT_EQ(a->Color(), b->Color()) << where.toStdString();
    auto* da = dynamic_cast<TVdkData*>(a);
    auto* db = dynamic_cast<TVdkData*>(b);
    // Both casts must succeed before the trigger fields are read; a node of another class would
    // give a null pointer here.
    ASSERT_TRUE(da && db);
    EXPECT_EQ(da->Hotkey(), db->Hotkey()) << where.toStdString();
    EXPECT_EQ(da->Autotext(), db->Autotext()) << where.toStdString();
    EXPECT_EQ(da->RegEx(), db->RegEx()) << where.toStdString();
    EXPECT_EQ(da->StoredLeftAutoCharsMode(), db->StoredLeftAutoCharsMode()) << where.toStdString();
    EXPECT_EQ(da->RightAutoCharsMode(), db->RightAutoCharsMode()) << where.toStdString();
    EXPECT_EQ(da->LeftChars(), db->LeftChars()) << where.toStdString();
    EXPECT_EQ(da->RightChars(), db->RightChars()) << where.toStdString();
    EXPECT_EQ(da->AutoPaste(), db->AutoPaste()) << where.toStdString();
    EXPECT_EQ(da->ReplaceAutotext(), db->ReplaceAutotext()) << where.toStdString();
    EXPECT_EQ(da->RemoveExecChar(), db->RemoveExecChar()) << where.toStdString();
    EXPECT_EQ(da->CaseSensitive(), db->CaseSensitive()) << where.toStdString();
    EXPECT_EQ(da->AllowedApps(), db->AllowedApps()) << where.toStdString();
    EXPECT_EQ(da->DeclinedApps(), db->DeclinedApps()) << where.toStdString();
    EXPECT_EQ(da->StoredAppsEnabled(), db->StoredAppsEnabled()) << where.toStdString();
    EXPECT_EQ(da->TimingType(), db->TimingType()) << where.toStdString();
    // The stored flag is compared, not TimingEnabled(), because that getter also answers false
    // when the interval in the settings is 0.
    EXPECT_EQ(da->StoredTimingEnabled(), db->StoredTimingEnabled()) << where.toStdString();
    TCustomVdkFolder* fa = a->AsFolder();
    TCustomVdkFolder* fb = b->AsFolder();
    // Either both nodes are folders or neither is. After this check, testing fa alone is enough to
    // know that fb can be used.
    ASSERT_EQ(fa != nullptr, fb != nullptr);
    if (!fa)
        return;
    EXPECT_EQ(fa->StoredShowInPopup(), fb->StoredShowInPopup()) << where.toStdString();
    EXPECT_EQ(fa->StoredShowInsertMenu(), fb->StoredShowInsertMenu()) << where.toStdString();
    EXPECT_EQ(fa->Active(), fb->Active()) << where.toStdString();
    EXPECT_EQ(fa->Info(), fb->Info()) << where.toStdString();
    EXPECT_EQ(fa->LeftTextAdd(), fb->LeftTextAdd()) << where.toStdString();
    EXPECT_EQ(fa->RightTextAdd(), fb->RightTextAdd()) << where.toStdString();
    EXPECT_EQ(fa->ImportOnly(), fb->ImportOnly());
    EXPECT_EQ(fa->Silent(), fb->Silent());
    EXPECT_EQ(fa->Optimize(), fb->Optimize());
    EXPECT_EQ(fa->DoMerge(), fb->DoMerge());
    EXPECT_EQ(fa->CanExport(), fb->CanExport()) << where.toStdString();
    EXPECT_EQ(fa->ForceReadOnly(), fb->ForceReadOnly()) << where.toStdString();
    EXPECT_EQ(fa->ForceNoDelete(), fb->ForceNoDelete());
    EXPECT_EQ(fa->HideSubitems(), fb->HideSubitems());
    EXPECT_EQ(fa->HideInsertMenu(), fb->HideInsertMenu());
    const TVdkPermissions* pa = fa->Permissions();
    const TVdkPermissions* pb = fb->Permissions();
    EXPECT_EQ(pa->Empty(), pb->Empty()) << where.toStdString();
    // The name lists are compared only if the expected side has permissions. The EXPECT on Empty()
    // above does not stop, so when just the copy lost them, the lines below also show which names
    // are gone.
    if (!pa->Empty()) {
        EXPECT_EQ(pa->Owner(), pb->Owner());
        EXPECT_EQ(pa->ReadUsers(), pb->ReadUsers());
        EXPECT_EQ(pa->WriteUsers(), pb->WriteUsers());
        EXPECT_EQ(pa->ReadGroups(), pb->ReadGroups());
        EXPECT_EQ(pa->WriteGroups(), pb->WriteGroups());
        EXPECT_EQ(pa->ReadDomains(), pb->ReadDomains());
        EXPECT_EQ(pa->WriteDomains(), pb->WriteDomains());
    }
    // Fatal because the loop below takes its limit from fa and uses the same index on fb.
    ASSERT_EQ(fa->Count(), fb->Count()) << where.toStdString();
    EXPECT_EQ(fa->TotalCount(), fb->TotalCount());
    for (int i = 0; i < fa->Count(); ++i)
        ExpectSameNode(fa->Child(i), fb->Child(i));
}

// Dates a node and then its children, depth first. The day is passed by reference, so it runs on
// through the whole tree and gives each node its own creation date. From 45000.25 the first node
// is set to 45000.25 and 45000.75, the second to 45001.5 and 45002.0. Quarters of a day are exact
// in a double, so the values can be compared with EXPECT_EQ.
void SetDates(TCustomVdkData* node, double& day)
{
    node->SetCreateDate(day);
    // A child's date change counts as a change of its folders, and children are dated after their
    // folder here. A folder's date may therefore not stay at day + 0.5, which is why the round
    // trip compares with the source and not with fixed numbers.
    node->SetModDate(day + 0.5);
    day += 1.25;
    if (TCustomVdkFolder* f = node->AsFolder())
        for (int i = 0; i < f->Count(); ++i)
            SetDates(f->Child(i), day);
}

// Fills one folder with values in nearly all fields and leaves another with its defaults, so both
// the written and the left-out form of an element are read back.
TEST_F(PhraseXML, TreeRoundTripsFieldByField)
{
    FakeFile* source = NewFile(QStringLiteral("source"));
    TVdkFolder* plain = AddFolder(source, QStringLiteral("defaults"));
    root.Add(vdkdt::Phrase, QString(), QString(), false); // not in the file: ignored
    TVdkFolder* full = AddFolder(source, QStringLiteral("Ordner & <Sachen>"));
    // The static_cast is not checked at run time; it needs Add to have built a LeafNode for the
    // Phrase kind.
    auto* leaf = static_cast<LeafNode*>(full->Add(vdkdt::Phrase, QStringLiteral("leaf"), QString(), false));
    SetAllTriggers(leaf, 1);
    full->Add(vdkdt::Phrase, QStringLiteral("plain leaf"), QString(), false);
    TVdkFolder* locked = AddFolder(full, QStringLiteral("locked"));
    locked->Add(vdkdt::Phrase, QStringLiteral("inside"), QString(), false);
    // Variant 2 for the folder against variant 1 for the leaf inside it: an element read into the
    // parent or the child by mistake gives a mismatch.
    SetAllTriggers(full, 2);
    full->SetImportOnly(true);
    full->SetSilent(true);
    full->SetOptimize(true);
    full->SetDoMerge(true);
    full->SetCanExport(false);
    full->SetForceNoDelete(true);
    full->SetHideSubitems(true);
    full->SetHideInsertMenu(true);
    full->SetShowInPopup(false);
    full->SetInfo(QStringLiteral("Notiz\r\nzwei Zeilen"));
    full->SetLeftTextAdd(QStringLiteral("<<"));
    // The leading tab would be lost if the reader trimmed the value.
    full->SetRightTextAdd(QStringLiteral("\t>>"));
    ASSERT_EQ(full->SetPermissions(root.User, root.Domain, root.Groups, QStringLiteral("readers"),
                                   QStringLiteral("writers"), QStringLiteral("rdom"), QStringLiteral("wdom"),
                                   QStringLiteral("carol"), QStringLiteral("alice,bob")),
              ruOK);
    full->SetActive(false);
    locked->SetForceReadOnly(true);
    // Dates come last, after the other setters, so that no later change of the tree can move them.
    double day = 45000.25;
    SetDates(source, day);
    ASSERT_FALSE(plain->Permissions()->AccessWritesEnabled());

    // ChildrenToXML gives a row of sibling elements without a common parent; the added phrases
    // element makes a document with one root out of it.
    const QString doc = QStringLiteral("<phrases>\r\n") + source->ChildrenToXML() + QStringLiteral("</phrases>\r\n");
    TXMLParseResult result;
    // The writer's output has to be read with the current version, since an older one could select
    // another text decoding.
    FakeFile* copy = Load(doc, CurrentFileVersion, &result);
    EXPECT_EQ(result.HandlerErrors, 0) << result.FirstHandlerError.toStdString();
    EXPECT_FALSE(copy->WithErrors);
    // The two files have different names, so the comparison starts at their children and not at
    // the files.
    ASSERT_EQ(copy->Count(), source->Count());
    for (int i = 0; i < source->Count(); ++i)
        ExpectSameNode(source->Child(i), copy->Child(i));
    // A second generation writes the same text.
    EXPECT_EQ(copy->ChildrenToXML(), source->ChildrenToXML());
}

// Writing has a side effect: a node without an id gets one. That must mark the file as modified
// but must not look like an edit of the phrase, so the dates have to stay as they were.
TEST_F(PhraseXML, SavingHandsOutIdsWithoutMovingDates)
{
    FakeFile* file = NewFile(QStringLiteral("f"));
    TVdkFolder* outer = AddFolder(file, QStringLiteral("outer"));
    TVdkFolder* inner = AddFolder(outer, QStringLiteral("inner"));
    TCustomVdkData* leaf = inner->Add(vdkdt::Phrase, QStringLiteral("leaf"), QString(), false);
    // Innermost first: a child's date change counts as a change of its folders.
    leaf->SetModDate(45000.5);
    inner->SetModDate(45001.5);
    outer->SetModDate(45002.5);
    // Building and dating the tree may have set the flag. Cleared here, it can only be set again
    // by the ChildrenToXML call below.
    file->IsModified = false;

    const QString xml = file->ChildrenToXML();
    EXPECT_EQ(leaf->ModDate(), 45000.5);
    EXPECT_EQ(inner->ModDate(), 45001.5);
    EXPECT_EQ(outer->ModDate(), 45002.5);
    // Only the whole days are looked for, which leaves the way the fraction is written open.
    EXPECT_TRUE(xml.contains(QStringLiteral("<modified>45002"))) << xml.toStdString();
    // A node without an id reports -1, so any value from 0 up shows that one was handed out.
    EXPECT_GE(leaf->StoredID(), 0);
    EXPECT_TRUE(file->IsModified) << "the new ids still have to reach the file";
}

TEST_F(PhraseXML, DefaultsAreLeftOutAndTheStreamIsUtf16)
{
    FakeFile* f = NewFile(QStringLiteral("f"));
    TVdkFolder* folder = AddFolder(f, QStringLiteral("d"));
    const QString xml = folder->GenXMLNode(true);
    // The new folder's text has to begin with exactly these elements in this order; the id itself
    // is open because it is handed out while writing.
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<folder><ce>True</ce>\r\n<timingtype>0</timingtype>\r\n<id>")))
        << xml.toStdString();
    for (const char* absent : {"permissions", "autotext", "amodeleft", "replace", "color", "active"})
        EXPECT_FALSE(xml.contains(QString::fromLatin1(absent))) << absent;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    folder->SaveToStream(buffer, false);
    // The buffer holds bytes while fromUtf16 counts 16-bit units, hence the division by 2. Passing
    // the byte count would read past the end.
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data().constData()),
                                 buffer.data().size() / 2),
              xml);
    // A folder the user may not change is left out of a checked save.
    folder->SetForceReadOnly(true);
    QBuffer checked;
    checked.open(QIODevice::WriteOnly);
    // With true as second argument the read-only folder writes nothing at all, not even an empty
    // element, so the buffer stays empty.
    folder->SaveToStream(checked, true);
    EXPECT_TRUE(checked.data().isEmpty());
}

// One folder is stored the way several file versions would hold it, and each must load as the same
// description and autotext.
TEST_F(PhraseXML, OlderVersionsDecodeByTheirMode)
{
    // Base64 first, then xor with the key over the Base64 characters, in place. Latin-1 later
    // turns each resulting byte into one character, so no byte is changed on its way into the
    // document.
    QByteArray xored = QByteArrayLiteral("Alt & neu").toBase64();
    vdk::XorWithKey(xored.data(), xored.size(), 0, vdk::BuiltInKey(TBuiltInKey::PhraseFilePassword).toLatin1());
    // The blanks at both ends have to disappear in the row that uses this text, the oldest
    // version.
    const QString escaped = QStringLiteral("  Alt &amp; neu ");
    const QString base64 = EncodeXMLValue(QStringLiteral("Alt & neu"));
    struct Row { int version; QString description; QString expected; QString autotext; };
    // 6000146 and 6000147 lie on the two sides of a change from entities to encoded values.
    // 7000000 is back at entities and 7000006 is encoded again, so a higher version does not mean
    // a later form. In the 5001000 row the description is xored while the autotext still uses
    // entities: the two kinds of text follow different rules.
    const Row rows[] = {
        {4000020, escaped, QStringLiteral("Alt & neu"), QStringLiteral("a&amp;b")},        // entities, trimmed
        {5001000, QString::fromLatin1(xored), QStringLiteral("Alt & neu"), QStringLiteral("a&amp;b")},
        {6000146, QStringLiteral("Alt &amp; neu"), QStringLiteral("Alt & neu"), QStringLiteral("a&amp;b")},
        {6000147, base64, QStringLiteral("Alt & neu"), EncodeXMLValue(QStringLiteral("a&b"))},
        {7000000, QStringLiteral("Alt &amp; neu"), QStringLiteral("Alt & neu"), QStringLiteral("a&amp;b")},
        {7000006, base64, QStringLiteral("Alt & neu"), EncodeXMLValue(QStringLiteral("a&b"))},
    };
    for (const Row& r : rows) {
        // Both texts go into one arg() call, which fills the places in a single pass. With two
        // calls in a row, a "%2" that happened to be in the first text would be replaced as well.
        const QString doc = QStringLiteral("<phrases>\r\n<folder><description>%1</description>\r\n"
                                           "<autotext>%2</autotext>\r\n</folder>\r\n</phrases>\r\n")
                                .arg(r.description, r.autotext);
        TXMLParseResult result;
        FakeFile* f = Load(doc, r.version, &result);
        ASSERT_EQ(f->Count(), 1) << r.version;
        auto* folder = static_cast<TVdkFolder*>(f->Child(0));
        EXPECT_EQ(folder->Description(), r.expected) << r.version;
        EXPECT_EQ(folder->Autotext(), QStringLiteral("a&b")) << r.version;
        EXPECT_EQ(result.HandlerErrors, 0) << r.version;
        // Loading must also enter the abbreviation in the root's list, not just store it in the
        // node.
        EXPECT_TRUE(root.Autotexts.contains(folder)) << r.version;
    }
}

// The first folder has a bad value in nearly every element and the second has good ones, so the
// test also shows that reading goes on after a failure.
TEST_F(PhraseXML, UnreadableElementsAreCountedAndMarkTheFile)
{
    // Version 7.0.0 keeps texts as entities, which these hand-written documents use.
    const QString doc = QStringLiteral(
        "<phrases>\r\n<folder><timingtype>5</timingtype>\r\n<createdate>41234,5</createdate>\r\n"
        "<modified>soon</modified>\r\n<color>red</color>\r\n<id>x</id>\r\n<description>ok</description>\r\n"
        "<amodeleft>many</amodeleft>\r\n<replace>maybe</replace>\r\n<case>maybe</case>\r\n"
        "<unknownkind>dropped</unknownkind>\r\n</folder>\r\n"
        "<folder><createdate>41234.5</createdate>\r\n<id>7</id>\r\n</folder>\r\n</phrases>\r\n");
    TXMLParseResult result;
    FakeFile* f = Load(doc, 7000000, &result);
    // Only the time type of 5 counts as a handler error. The other bad values in the same folder
    // fall back without being counted.
    EXPECT_EQ(result.HandlerErrors, 1);
    EXPECT_TRUE(result.FirstHandlerError.contains(QStringLiteral("timingtype")));
    EXPECT_TRUE(f->WithErrors);
    ASSERT_EQ(f->Count(), 2);
    auto* a = static_cast<TVdkFolder*>(f->Child(0));
    auto* b = static_cast<TVdkFolder*>(f->Child(1));
    EXPECT_EQ(a->Description(), QStringLiteral("ok"));
    EXPECT_EQ(a->TimingType(), 0);
    // The decimal comma in "41234,5" is read like the point in the second folder.
    EXPECT_EQ(a->CreateDate(), 41234.5);
    EXPECT_EQ(b->CreateDate(), 41234.5);
    // "soon" is no date, so the modification date falls back to the creation date.
    EXPECT_EQ(a->ModDate(), a->CreateDate());
    EXPECT_EQ(a->Color(), vdkcolor::clMenu);
    // The id "x" leaves the node at -1, the value for no id, while the 7 of the second folder is
    // kept and can be looked up in Ids.
    EXPECT_EQ(a->StoredID(), -1);
    EXPECT_EQ(a->StoredLeftAutoCharsMode(), 2);
    EXPECT_TRUE(a->ReplaceAutotext());
    EXPECT_FALSE(a->CaseSensitive());
    EXPECT_EQ(b->StoredID(), 7);
    EXPECT_EQ(f->Ids.value(7), b);

    // Imported nodes take fresh ids.
    vdkdata::DataFlags().Importing = true;
    // Same document, now with the import flag on: the second folder's 7 is ignored and it stays at
    // -1. The flag is global and is cleared right after the load, because later tests read it too.
    FakeFile* imported = Load(doc, 7000000);
    vdkdata::DataFlags().Importing = false;
    EXPECT_EQ(static_cast<TCustomVdkData*>(imported->Child(1))->StoredID(), -1);
}

TEST_F(PhraseXML, UnknownKindsAndSkippedElementsLeaveTheirContentOut)
{
    // A test run before this one in the process may have registered the library's kinds.
    vdkdata::RegisterDataClass(vdkdt::Variable, nullptr);
    // Also a process-wide flag; it has to be set before Load and is put back after it.
    vdkdata::DataFlags().ImportSkipSeparators = true;
    const QString doc = QStringLiteral(
        "<phrases>\r\n<separator><description>sep</description>\r\n</separator>\r\n"
        "<variable><description>var</description>\r\n</variable>\r\n"
        "<folder><description>kept</description>\r\n</folder>\r\n</phrases>\r\n");
    TXMLParseResult result;
    FakeFile* f = Load(doc, 7000000, &result);
    vdkdata::DataFlags().ImportSkipSeparators = false;
    // Leaving out a separator or an unknown kind is no error, so the count stays 0.
    EXPECT_EQ(result.HandlerErrors, 0);
    ASSERT_EQ(f->Count(), 1);
    EXPECT_EQ(f->Child(0)->Description(), QStringLiteral("kept"));
    // The descriptions inside the skipped elements must be skipped with them. If they fell through
    // to the enclosing element, the file would now be called "sep" or "var".
    EXPECT_EQ(f->Description(), QStringLiteral("loaded"));
}

} // namespace
