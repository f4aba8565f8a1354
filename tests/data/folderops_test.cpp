/*
 * Tests folder operations on small in-memory trees: sorting, searching, changing rights and
 * owners, reading version and legacy elements, and exporting XML. The fixture hangs a fresh file
 * below a fake root; each test fills it with folders and real phrases, runs the operation and
 * reads the tree back. The version test also switches global import and cancel flags, which
 * outlive a single read and have to be put back.
 */
#include "DataFakes.h"

#include "controls/FakeDialogService.h"
#include "core/Accounts.h"
#include "core/PhraseXMLReader.h"
#include "core/PhraseXMLWriter.h"
#include "core/Versions.h"
#include "data/DetachedTree.h"
#include "data/NodeReader.h"
#include "data/VdkFolder.h"
#include "data/VdkPhrase.h"
#include "data/VdkVariable.h"

#include <gtest/gtest.h>

namespace {

// A file that records what the version elements asked of it.
class VersionFile : public FakeFile {
public:
    using FakeFile::FakeFile;
    // Opening a document that is too new ends here, while an import adds to Refused, a list so
    // that repeated refusals would show.
    bool Blocked = false;
    void SetFileVersion(int version) override { Version = version; }
    void BlockNewerVersion() override { Blocked = true; }
    QList<int> Refused;
    void RefuseNewerDocument(int version) override { Refused << version; }
};

class FolderOps : public ::testing::Test {
protected:
    // The real phrase classes have to be registered first, because NewPhrase casts what the
    // factory makes to TVdkPhrase.
    FolderOps() { vdkdata::RegisterPhraseClasses(); }

    // The root owns the file once it is inserted. The object is really a VersionFile, which is
    // what makes the casts to that type below valid.
    FakeFile* NewFile()
    {
        auto* f = new VersionFile(&root, QStringLiteral("file"));
        EXPECT_TRUE(root.InsertBefore(nullptr, f, false));
        return f;
    }
    // Without a plain text the description doubles as the content. The check is for null, so an
    // empty but non-null text stays empty.
    TVdkPhrase* NewPhrase(TCustomVdkFolder* parent, const QString& desc, const QString& plain = QString())
    {
        auto* p = static_cast<TVdkPhrase*>(parent->Add(vdkdt::Phrase, desc, QString(), false));
        p->SetDataStream(plain.isNull() ? desc : plain, {}, {}, nullptr, nullptr, {}, {});
        return p;
    }
    static QStringList Names(const TCustomVdkFolder* f)
    {
        QStringList names;
        for (int i = 0; i < f->Count(); ++i)
            names << f->Child(i)->Description();
        return names;
    }

    // Declared before root and so destroyed after it: the tree is torn down while the fixed
    // settings are still installed.
    ScopedSettings settings;
    FakeRoot root;
};

// Each row sorts a new file holding the same four nodes. Direction 1 reverses the whole list,
// folders included, so z ends up last.
TEST_F(FolderOps, SortPutsFoldersFirstByTheChosenKey)
{
    struct Row {
        int direction, field, mode;
        QStringList expected;
    };
    const Row rows[] = {
        {0, 0, 0, {"z", "A", "b", "cc"}},
        {1, 0, 0, {"cc", "b", "A", "z"}},
        {0, 1, 0, {"z", "cc", "b", "A"}},  // abbreviations 3, 2, 1
        {0, 2, 1, {"z", "A", "b", "cc"}},  // content lengths 1, 22, 333
    };
    for (const Row& row : rows) {
        FakeFile* f = NewFile();
        TVdkPhrase* b = NewPhrase(f, QStringLiteral("b"), QStringLiteral("22"));
        TVdkPhrase* a = NewPhrase(f, QStringLiteral("A"), QStringLiteral("1"));
        AddFolder(f, QStringLiteral("z"));
        TVdkPhrase* c = NewPhrase(f, QStringLiteral("cc"), QStringLiteral("333"));
        // The abbreviations run against the names, so field 1 has to give cc, b, A and cannot pass
        // by sorting on descriptions.
        a->SetAutotext(QStringLiteral("3"));
        b->SetAutotext(QStringLiteral("2"));
        c->SetAutotext(QStringLiteral("1"));
        f->Sort(row.direction, false, row.field, row.mode);
        EXPECT_EQ(Names(f), row.expected) << row.direction << "/" << row.field << "/" << row.mode;
        for (int i = 0; i < f->Count(); ++i)
            EXPECT_EQ(f->Child(i)->Position, i);
        // Sorting has to relink the siblings as well as renumber them.
        EXPECT_EQ(f->Child(1)->PrevData(), f->Child(0));
    }
    FakeFile* empty = NewFile();
    empty->IsModified = false;
    empty->Sort(0, true, 0, 0);
    EXPECT_FALSE(empty->IsModified);
}

TEST_F(FolderOps, SortRecursesIntoSubfolders)
{
    FakeFile* f = NewFile();
    TVdkFolder* sub = AddFolder(f, QStringLiteral("sub"));
    NewPhrase(sub, QStringLiteral("y"));
    NewPhrase(sub, QStringLiteral("x"));
    // The second argument asks for subfolders too. The file has one child, so the changed order
    // can only come from the recursion.
    f->Sort(0, true, 0, 0);
    EXPECT_EQ(Names(sub), (QStringList{"x", "y"}));
}

// The names collide on purpose: a folder and a phrase are both called ABC, and of two folders
// called deep one sits inside ABC and one at the end of the file. The results show which kind,
// case and position each search goes by.
TEST_F(FolderOps, SearchesFollowTheirCaseAndOrderRules)
{
    FakeFile* f = NewFile();
    TVdkFolder* one = AddFolder(f, QStringLiteral("ABC"));
    TVdkPhrase* upper = NewPhrase(one, QStringLiteral("ABC"), QStringLiteral("plain"));
    TVdkFolder* deep = AddFolder(one, QStringLiteral("deep"));
    TVdkPhrase* caller = NewPhrase(deep, QStringLiteral("caller"), QStringLiteral("x {#insert ABC} y"));
    TVdkPhrase* macro = NewPhrase(f, QStringLiteral("m"), QStringLiteral("{#date}"));
    NewPhrase(f, QStringLiteral("open"), QStringLiteral("a {# b"));
    NewPhrase(f, QStringLiteral("close"), QStringLiteral("c } d"));
    TVdkFolder* twin = AddFolder(f, QStringLiteral("deep"));
    macro->SetAutotext(QStringLiteral("abcd"));

    EXPECT_EQ(one->FindPhrase(QStringLiteral("abc"), false), upper);
    EXPECT_EQ(f->FindFolder(QStringLiteral("abc"), nullptr, false, false), nullptr);
    EXPECT_EQ(f->FindFolder(QStringLiteral("ABC"), nullptr, false, false), one);
    // The forward search goes down into ABC before its later siblings and meets the nested folder
    // first; the backward search meets the twin first.
    EXPECT_EQ(f->FindFolder(QStringLiteral("deep"), nullptr, false, false), deep);
    EXPECT_EQ(f->FindFolder(QStringLiteral("file"), nullptr, false, false), nullptr) << "files only when allowed";
    EXPECT_EQ(f->FindFolder(QStringLiteral("file"), nullptr, true, false), f);
    EXPECT_EQ(f->FindFolder(QStringLiteral("ABC"), nullptr, false, true), nullptr) << "merge folders only";
    EXPECT_EQ(f->FindFolderBack(QStringLiteral("deep"), nullptr, true, false), twin);
    QList<TCustomVdkData*> found;
    EXPECT_TRUE(f->FindDescription(QStringLiteral("deep"), found));
    EXPECT_EQ(found, (QList<TCustomVdkData*>{deep, twin}));

    upper->SetDataStream(QStringLiteral("plain"), QStringLiteral("{\\rtf1 r}"), {}, nullptr, nullptr, {}, {});
    EXPECT_EQ(one->FindPhraseText({}, QStringLiteral("{\\rtf1 r}"), {}), upper);
    EXPECT_EQ(one->FindPhraseText({}, QStringLiteral("plain"), {}), nullptr) << "only the rich texts compared";
    EXPECT_EQ(f->FindInsertPhrase(QStringLiteral("abc"), nullptr), caller);
    // The second argument is where to resume, and nothing after caller inserts ABC.
    EXPECT_EQ(f->FindInsertPhrase(QStringLiteral("abc"), caller), nullptr);
    EXPECT_EQ(f->FindAnyFolder(), one);
    EXPECT_EQ(f->FindAnyPhrase(), upper);
    EXPECT_EQ(f->BottomChild(), twin);
    // The abbreviation abcd has length 4, and 3 < 4 < 5 holds; with a lower bound of 4 it no
    // longer does.
    EXPECT_EQ(f->AutotextWithLength(3, 5), macro);
    EXPECT_EQ(f->AutotextWithLength(4, 5), nullptr) << "bounds are strict";

    QString all;
    f->GetAllPhraseText(all, false);
    // Each text taken is preceded by a carriage return. The two phrases with a complete {#...} are
    // left out; an unclosed {# or a lone } does not count as one.
    EXPECT_EQ(all, QStringLiteral("\rplain\ra {# b\rc } d"));
}

TEST_F(FolderOps, RightsChangesRespectTheTreeAndForceNarrowerRightsDown)
{
    FakeFile* f = NewFile();
    TVdkFolder* parent = AddFolder(f, QStringLiteral("parent"));
    TVdkFolder* child = AddFolder(parent, QStringLiteral("child"));
    TVdkFolder* grandchild = AddFolder(child, QStringLiteral("grandchild"));
    const QString u = root.User, d = root.Domain, g = root.Groups;
    // The last two arguments are the read and write users. Nothing lies below the grandchild, so
    // there is nothing to force.
    EXPECT_FALSE(grandchild->CheckNeedForcePermissions(u, d, g, {}, {}, {}, {}, u, u));

    // Open subfolders grant more than the new rights: they must be forced.
    EXPECT_TRUE(parent->CheckNeedForcePermissions(u, d, g, {}, {}, {}, {}, u + ",bob", u));
    ASSERT_EQ(parent->SetPermissions(u, d, g, {}, {}, {}, {}, u + ",bob", u), ruOK);
    for (TVdkFolder* x : {child, grandchild}) {
        EXPECT_EQ(x->Permissions()->ReadUsers(), u + ",bob") << x->Description().toStdString();
        EXPECT_EQ(x->Permissions()->WriteUsers(), u) << x->Description().toStdString();
    }
    // A subfolder may not grant more than its ancestors.
    EXPECT_NE(child->SetPermissions(u, d, g, {}, {}, {}, {}, u + ",bob,carol", u), ruOK);
    EXPECT_EQ(child->Permissions()->ReadUsers(), u + ",bob");
    // Narrower is fine.
    EXPECT_EQ(child->SetPermissions(u, d, g, {}, {}, {}, {}, u, u), ruOK);
    // The grandchild still had alice,bob from the first change; narrowing child to alice cuts it
    // as well.
    EXPECT_EQ(grandchild->Permissions()->ReadUsers(), u);
}

TEST_F(FolderOps, OnlyTheSuperUserHandsAFolderOver)
{
    FakeFile* f = NewFile();
    TVdkFolder* folder = AddFolder(f, QStringLiteral("x"));
    folder->Permissions()->SetOwner(QStringLiteral("alice"));
    // Stops the test if it runs under the super user's name, for whom the refusal below is not
    // meant.
    ASSERT_NE(vdk::GetCurrentUserName(), vdkdata::DataSettings().RootUserName());
    EXPECT_FALSE(folder->SetOwner(QStringLiteral("mallory")));
    EXPECT_EQ(folder->Permissions()->Owner(), QStringLiteral("alice"));
}

TEST_F(FolderOps, LegacyAndVersionElements)
{
    struct Row {
        QString pastepos;
        TAutotextCharsMode left, right;
    };
    // In the document pastepos follows two modes of 4 and replaces both for 0 to 3, so 1 gives
    // left 1 and right 0. The number 7 leaves the 4s alone, and the non-number x gives the same
    // modes as 0.
    const Row rows[] = {{"0", 2, 2}, {"1", 1, 0}, {"2", 2, 1}, {"3", 1, 2}, {"7", 4, 4}, {"x", 2, 2}};
    for (const Row& row : rows) {
        FakeFile* f = NewFile();
        f->IsLoading = true;
        const TXMLParseResult r = vdkdata::ReadIntoFolder(
            f, QStringLiteral("<folder><amodeleft>4</amodeleft><amoderight>4</amoderight><pastepos>%1</pastepos>"
                              "<inheritao>True</inheritao></folder>\r\n")
                   .arg(row.pastepos));
        EXPECT_EQ(r.HandlerErrors, 0);
        auto* folder = static_cast<TCustomVdkFolder*>(f->Child(0));
        EXPECT_EQ(folder->StoredLeftAutoCharsMode(), row.left) << row.pastepos.toStdString();
        EXPECT_EQ(folder->RightAutoCharsMode(), row.right) << row.pastepos.toStdString();
        EXPECT_TRUE(folder->fInheritAO);
    }

    // Versions pack as major * 1000000 + minor * 1000 + the last part, so 8.1.5 is 8001005 and
    // adding 1000 raises the minor part by one.
    const QString newer = vdk::VersionToStr(vdk::ProgramVersion() + 1000);
    auto* opened = static_cast<VersionFile*>(NewFile());
    (void)vdkdata::ReadIntoFolder(opened, QStringLiteral("<phrases><version>8.1.5</version><min_ver>%1</min_ver></phrases>").arg(newer));
    EXPECT_TRUE(opened->Blocked);
    EXPECT_EQ(opened->Version, vdk::ProgramVersion() + 1000);

    TFakeDialogService dialogs;
    // During an import the same element leads to a refusal, not a block. The flag is global, so it
    // is cleared again below.
    vdkdata::DataFlags().Importing = true;
    auto* imported = static_cast<VersionFile*>(NewFile());
    // Also global: cleared before the read so that an earlier stop cannot end this one at once.
    XMLCancel = false;
    (void)vdkdata::ReadIntoFolder(imported, QStringLiteral("<phrases><min_ver>%1</min_ver><folder></folder></phrases>").arg(newer));
    // A tree built off the main thread tells nobody: it refuses, and the file reads the document itself.
    XMLCancel = false;
    EXPECT_FALSE(TDetachedTree(vdkdata::TUserIdentity{QStringLiteral("ann"), {}, {}})
                     .Build(QStringLiteral("<phrases><folder><min_ver>%1</min_ver></folder></phrases>").arg(newer)));
    vdkdata::DataFlags().Importing = false;
    EXPECT_FALSE(imported->Blocked);
    EXPECT_EQ(imported->Count(), 0) << "the import stops";
    EXPECT_EQ(imported->Refused, QList<int>{vdk::ProgramVersion() + 1000}) << "the file tells the user once";
    EXPECT_TRUE(dialogs.Calls().isEmpty()) << "the node reader opens no box of its own";
    EXPECT_EQ(imported->Version, vdk::ProgramVersion() + 1000);
    XMLCancel = false;

    auto* current = static_cast<VersionFile*>(NewFile());
    (void)vdkdata::ReadIntoFolder(current, QStringLiteral("<phrases><version>8.1.5</version></phrases>"));
    EXPECT_FALSE(current->Blocked);
    EXPECT_EQ(current->Version, 8001005);
}

// FolderXML drops the rights options and keeps the others, while GenXMLNode with permissions still
// writes nodel.
TEST_F(FolderOps, ExportXMLLeavesOutTheRightsOptions)
{
    FakeFile* f = NewFile();
    TVdkFolder* folder = AddFolder(f, QStringLiteral("x"));
    folder->SetForceNoDelete(true);
    folder->SetHideSubitems(true);
    folder->SetSilent(true);
    const QString xml = folder->FolderXML();
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<silent>True</silent>\r\n<ce>True</ce>\r\n"))) << xml.toStdString();
    EXPECT_FALSE(xml.contains(QStringLiteral("nodel")) || xml.contains(QStringLiteral("hidesubs")));
    EXPECT_TRUE(folder->GenXMLNode(true).contains(QStringLiteral("<nodel>")));
}

} // namespace
