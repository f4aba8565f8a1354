/*
 * Loads a small library of phrase files into a root node and checks that abbreviations, regular
 * expressions and hotkeys are found as nodes are loaded, changed, switched on and removed. The
 * fixture registers TestFile with the data factory, so the parser can create the file nodes, and
 * gives the root a hotkey registry that records which nodes hold which key. Both must be in place
 * before a document is loaded. Each test loads the same library document and then asks the root by
 * text or by key. Bulk changes, special files, clearing and failed loads are covered on top of
 * that.
 */
#include "DataFakes.h"

#include "core/Exception.h"
#include "core/PhraseXMLWriter.h"
#include "data/DataFactory.h"
#include "data/VdkMainFileBase.h"
#include "data/VdkVariable.h"

#include <QMap>
#include <gtest/gtest.h>

namespace {

// A phrase file as small as the root's logic needs.
class TestFile : public TCustomVdkFolder, public TPhraseFileSide {
public:
    TestFile(TVdkDataType type, TCustomVdkData* pMain, TCustomVdkData* pFile, TCustomVdkFolder* pData,
             const QString& desc, const QString& owner)
        : TCustomVdkFolder(type, pMain, pFile, pData, desc, owner)
    {
    }
    int Version = CurrentFileVersion;
    bool IsLoading = false, IsModified = false, WithErrors = false;
    int NextID = 2;

    int FileVersion() const override { return Version; }
    void SetFileVersion(int version) override { Version = version; }
    bool Loading() const override { return IsLoading; }
    bool IsReadOnly() const override { return false; }
    int VdkFileType() const override { return fakekind::Local; }
    bool Modified() const override { return IsModified; }
    void SetModified(bool value) override { IsModified = value; }
    bool IsTE() const override { return false; }
    void RefuseNewerDocument(int) override {}
    int GetNextID(TCustomVdkData*) override { return NextID++; }
    // Keeps NextID above every registered id, so GetNextID() does not hand out one already in use.
    // Registering 7 while NextID is 2 makes it 8; registering 3 after that leaves it at 8.
    void RegisterID(int id, TCustomVdkData*) override { NextID = std::max(NextID, id + 1); }
    // An id given up is not handed out again, as NextID only grows.
    void UnregisterID(int, TCustomVdkData*) override {}
    void SetLoadedWithErrors(bool value) override { WithErrors = value; }
    bool LoadedWithErrors() const override { return WithErrors; }
    // Together with the null listener below this makes a file without a database side.
    bool KeepsRows() const override { return false; }
    INodeRowListener* RowListener() const override { return nullptr; }
    void BlockAfterStoreError() override {}

protected:
    // Protected, so only a class built on TestFile can switch the loading state; tests can merely
    // read it through Loading().
    void SetLoading(bool value) { IsLoading = value; }
};

using TestRoot = TVdkMainFileBase<TestFile>;

// The program's hotkey registry: a slot of nodes per code.
class FakeHotkeys : public THotkeyRegistry {
public:
    // Nodes stay in the order in which they registered, which lets a test check that order as
    // well.
    QMap<TExShortcut, QList<TVdkData*>> Slots;
    void hke_RegisterHotkey(TExShortcut key, TVdkData* data) override { Slots[key].append(data); }
    // With two nodes on 1601, removing one leaves the other in the slot, and removing the second
    // drops the slot. An empty map therefore means that no node is registered any more. Asking for
    // an unknown key creates an empty slot for a moment, which the check below takes out again.
    void hke_UnregisterHotkey(TExShortcut key, TVdkData* data) override
    {
        Slots[key].removeOne(data);
        if (Slots[key].isEmpty())
            Slots.remove(key);
    }
    // Appends to the list without clearing it. Reading with value() does not create a slot for an
    // unknown key.
    void FindActiveHotkeys(TExShortcut key, QList<TVdkData*>& list) const override { list += Slots.value(key); }
    bool IsRefused(TExShortcut) const override { return false; }
};

class MainFile : public ::testing::Test {
protected:
    MainFile()
    {
        // The factory's registration lives outside the fixture, so the destructor has to take it
        // back.
        vdkdata::RegisterDataClass(vdkdt::File, [](TCustomVdkData* m, TCustomVdkData* f, TCustomVdkFolder* p,
                                                   const QString& d, const QString& o) -> TCustomVdkData* {
            return new TestFile(vdkdt::File, m, f, p, d, o);
        });
        root = std::make_unique<TestRoot>(vdkdata::TUserIdentity{QStringLiteral("alice"), QStringLiteral("home"),
                                                                 QStringLiteral("staff")});
        // Set before any document is loaded, so that the hotkeys of loaded nodes end up in this
        // registry.
        root->SetHotkeyRegistry(&hotkeys);
    }
    ~MainFile() override
    {
        // The nodes go while their creator is still registered. A test may have reset the root
        // already, in which case this does nothing.
        root.reset();
        vdkdata::RegisterDataClass(vdkdt::File, nullptr);
    }

    // Keeps the order of the nodes, which the hotkey checks rely on.
    QList<QString> Names(const QList<TVdkData*>& nodes)
    {
        QList<QString> names;
        for (TVdkData* n : nodes)
            names << n->Description();
        return names;
    }
    // Sorts the names, so the tests do not depend on the order in which matches are found. A node
    // found twice would still show up twice.
    QStringList FindAbbrev(const QString& text)
    {
        QList<TVdkData*> found;
        root->FindAutotext(text, found);
        QStringList names = Names(found);
        names.sort();
        return names;
    }

    ScopedSettings settings;
    // Declared before the root and so destroyed after it: the nodes give up their hotkeys when
    // they go and need a living registry for that.
    FakeHotkeys hotkeys;
    std::unique_ptr<TestRoot> root;
};

// Descriptions, abbreviations, phrase texts and expressions are written encoded. Numbers and flags
// stand in the document as plain text.
QString Enc(const char* text)
{
    return EncodeXMLValue(QString::fromUtf8(text));
}

// A list of open files as the main window keeps it: two files, folders,
// every node kind and every trigger kind, one inactive folder.
QString LibraryDocument()
{
    // The twenty values are matched to the placeholders by position and put in by a single arg()
    // call, so a percent sign inside a value is not replaced again. Three spots are deliberate:
    // key 1601 occurs in both files, "kr" and "KR" differ only in case, and the unknown element
    // gizmo wraps a phrase that must still be loaded.
    return QStringLiteral(
               "<phrases>\r\n"
               "<file><description>%1</description>\r\n"
               "<folder><description>%2</description>\r\n"
               "<phrase><description>%3</description><autotext>%4</autotext><shortcut>1601</shortcut><text>%5</text></phrase>\r\n"
               "<phrase><description>%6</description><amodeleft>12</amodeleft><regex>%7</regex></phrase>\r\n"
               "<phrase><description>%8</description><amodeleft>12</amodeleft><regex>%9</regex></phrase>\r\n"
               "<variable><description>%10</description><autotext>%11</autotext><value>41</value></variable>\r\n"
               "<separator><description></description></separator>\r\n"
               "</folder>\r\n"
               "<folder><active>False</active><description>%12</description>\r\n"
               "<phrase><description>%13</description><autotext>%14</autotext><shortcut>1602</shortcut></phrase>\r\n"
               "</folder>\r\n"
               "<gizmo><phrase><description>%15</description><autotext>%16</autotext></phrase></gizmo>\r\n"
               "</file>\r\n"
               "<file><description>%17</description>\r\n"
               "<phrase><description>%18</description><autotext>%19</autotext><shortcut>1601</shortcut></phrase>\r\n"
               "<phrase><description>%20</description><viewmode>nonsense</viewmode></phrase>\r\n"
               "</file>\r\n"
               "</phrases>\r\n")
        .arg(Enc("work"), Enc("mail"), Enc("regards"), Enc("brb|kr"), Enc("Kind regards"), Enc("date"),
             Enc("d(\\d+)$"), Enc("broken"), Enc("(unclosed"), Enc("ticket"), Enc("tkt"), Enc("off"), Enc("hidden"),
             Enc("hid"), Enc("wrapped"), Enc("wrp"), Enc("home"), Enc("shared"), Enc("KR"), Enc("bad view"));
}

TEST_F(MainFile, ALoadedDocumentAnswersEveryTriggerInForce)
{
    QStringList invalid;
    // Handlers are set before loading, since the events checked below may be raised during it.
    root->RootEvents.OnInvalidRegEx = [&](TVdkData* node, const QString&, const QString&) {
        invalid << node->Description();
    };
    int countEvents = 0;
    root->RootEvents.OnCountChange = [&](TCustomVdkData*) { ++countEvents; };
    const TXMLParseResult result = root->LoadFromXML(LibraryDocument());
    // One bad value does not stop the load. The broken expression is not counted here; it is
    // reported through OnInvalidRegEx instead.
    EXPECT_EQ(result.HandlerErrors, 1) << "the view mode that is not a number";
    EXPECT_EQ(countEvents, 0) << "no count events while loading";
    EXPECT_FALSE(root->Updating());

    ASSERT_EQ(root->FilesCount(), 2);
    EXPECT_EQ(root->MainFile()->Description(), QStringLiteral("work"));
    auto* home = dynamic_cast<TestFile*>(root->FileList().at(1));
    ASSERT_NE(home, nullptr);
    // The node with the bad view mode lies in the second file, so that is the file that has to
    // carry the mark.
    EXPECT_TRUE(home->WithErrors);

    // Abbreviations: case ignored, alternatives each, inactive folders left out.
    EXPECT_EQ(FindAbbrev(QStringLiteral("brb")), QStringList{QStringLiteral("regards")});
    EXPECT_EQ(FindAbbrev(QStringLiteral("kr")), (QStringList{QStringLiteral("regards"), QStringLiteral("shared")}));
    EXPECT_EQ(FindAbbrev(QStringLiteral("TKT")), QStringList{QStringLiteral("ticket")});
    EXPECT_EQ(FindAbbrev(QStringLiteral("wrp")), QStringList{QStringLiteral("wrapped")});
    EXPECT_TRUE(FindAbbrev(QStringLiteral("hid")).isEmpty());
    // This is the text of the phrase "regards", not one of its abbreviations.
    EXPECT_TRUE(FindAbbrev(QStringLiteral("Kind regards")).isEmpty());

    // Regular expressions: the bad one is reported and skipped, the good one answers.
    EXPECT_EQ(invalid, QStringList{QStringLiteral("broken")});
    std::vector<TStringData<TVdkData*>> matches;
    // The pattern d(\d+)$ finds "d42" at the end of this text.
    root->FindRegExValue(QStringLiteral("see d42"), matches);
    ASSERT_EQ(matches.size(), 1u);
    EXPECT_EQ(matches[0].Data->Description(), QStringLiteral("date"));

    // Hotkeys of nodes without program restrictions are caught at once, before
    // the foreground program is known: both nodes of 1601 in load order, the
    // inactive folder's 1602 not.
    QList<TVdkData*> keyed;
    root->FindHotkey(1601, keyed);
    EXPECT_EQ(Names(keyed), (QList<QString>{QStringLiteral("regards"), QStringLiteral("shared")}));
    root->UpdateAppVisibility(QStringLiteral("kate"), QStringLiteral("notes"));
    // The same list is passed in again and two names are expected, not four, so FindHotkey() must
    // empty the list before it fills it.
    root->FindHotkey(1601, keyed);
    EXPECT_EQ(Names(keyed), (QList<QString>{QStringLiteral("regards"), QStringLiteral("shared")}));
    root->FindHotkey(1602, keyed);
    EXPECT_TRUE(keyed.isEmpty());

    // Switching the folder on inside a bulk change enters its triggers.
    auto* off = static_cast<TCustomVdkFolder*>(root->MainFile()->AsFolder()->Child(1));
    {
        // The bulk change ends with this block, so the lookups after it see the finished state.
        TRootUpdate update(root.get());
        off->SetActive(true);
        EXPECT_TRUE(root->Updating());
    }
    EXPECT_EQ(FindAbbrev(QStringLiteral("hid")), QStringList{QStringLiteral("hidden")});
    root->FindHotkey(1602, keyed);
    EXPECT_EQ(Names(keyed), QList<QString>{QStringLiteral("hidden")});

    // Closing the library leaves no node in the program's hotkey registry.
    root.reset();
    EXPECT_TRUE(hotkeys.Slots.isEmpty());
}

TEST_F(MainFile, BulkChangesSortOnceAndLookupsSeeEveryChange)
{
    root->LoadFromXML(LibraryDocument());
    auto* mail = root->MainFile()->AsFolder()->Child(0)->AsFolder();
    auto* regards = static_cast<TVdkData*>(mail->Child(0));
    // Index 3, because the two phrases with expressions stand between "regards" and this variable.
    auto* ticket = static_cast<TVdkData*>(mail->Child(3));
    // Two starts need two ends. The first end leaves one change open, so the list stays unsorted;
    // the second brings the count to zero and the list is sorted then.
    root->BeginUpdate();
    root->BeginUpdate();
    regards->SetAutotext(QStringLiteral("zz|aa"));
    ticket->SetAutotext(QStringLiteral("mm"));
    root->EndUpdate();
    EXPECT_TRUE(root->AutoList().NeedSort()) << "the inner end does not sort";
    // Replaces "zz|aa" before the list was ever sorted. Neither "zz" nor the loaded "brb" may
    // answer afterwards, only "bb".
    regards->SetAutotext(QStringLiteral("bb"));
    root->EndUpdate();
    EXPECT_FALSE(root->AutoList().NeedSort());
    EXPECT_EQ(FindAbbrev(QStringLiteral("bb")), QStringList{QStringLiteral("regards")});
    EXPECT_TRUE(FindAbbrev(QStringLiteral("zz")).isEmpty());
    EXPECT_TRUE(FindAbbrev(QStringLiteral("brb")).isEmpty());
    EXPECT_EQ(FindAbbrev(QStringLiteral("mm")), QStringList{QStringLiteral("ticket")});
    // This is the third end for two starts. Were the count to fall below zero, the next bulk
    // change would not be seen as one.
    root->EndUpdate();
    EXPECT_FALSE(root->Updating()) << "an unmatched end does not go below zero";
}

TEST_F(MainFile, PopupFirstLevelSpecialFilesAndClear)
{
    root->LoadFromXML(LibraryDocument());
    // The root takes the node over on insertion and deletes it in DeleteChild() below, so the test
    // does not free it.
    auto* clip = new TestFile(vdkdt::ExtendedFile, root.get(), nullptr, root.get(), QStringLiteral("clipboard"),
                              QString());
    ASSERT_TRUE(root->InsertBefore(root->FirstChild(), clip, false));
    root->SetSpecialFile(vdkdata::ExClipboard, clip);
    // The clipboard node is now the first child, yet "work" is still the main file and the count
    // is still 2: extended files are left out of both.
    EXPECT_EQ(root->MainFile()->Description(), QStringLiteral("work"));
    EXPECT_EQ(root->FilesCount(), 2);

    QList<TCustomVdkData*> level;
    root->GetPopupFirstLevel(level);
    QStringList names;
    for (TCustomVdkData* n : level)
        names << n->Description();
    // The two ordinary files are replaced by their children, "mail", "off" and "wrapped" from the
    // first and the other two from the second, while the clipboard file stays a single entry. The
    // inactive folder is listed as well.
    EXPECT_EQ(names, (QStringList{QStringLiteral("clipboard"), QStringLiteral("mail"), QStringLiteral("off"),
                                  QStringLiteral("wrapped"), QStringLiteral("shared"), QStringLiteral("bad view")}));

    QList<int> deleted;
    root->RootEvents.OnExtendedDeleted = [&](int kind) { deleted << kind; };
    // Lowered right before the deletion, so a raised flag afterwards could only come from deleting
    // the special file.
    root->SetModified(false);
    root->DeleteChild(clip);
    EXPECT_EQ(deleted, QList<int>{vdkdata::ExClipboard});
    // The slot must be emptied along with the node, or it would hand out a pointer to a deleted
    // one.
    EXPECT_EQ(root->SpecialFile(vdkdata::ExClipboard), nullptr);
    EXPECT_FALSE(root->Modified());

    // Gives the root an abbreviation and an inactive state of its own, to show that Clear() resets
    // the root itself and not just its children.
    root->SetAutotext(QStringLiteral("rootabbr"));
    root->SetActive(false);
    root->Clear();
    EXPECT_EQ(root->Count(), 0);
    EXPECT_TRUE(root->Autotext().isEmpty());
    EXPECT_TRUE(root->Active());
    EXPECT_EQ(root->AutoList().Count(), 0);
    EXPECT_TRUE(hotkeys.Slots.isEmpty());
    // The one entry comes from the DeleteChild() call above.
    EXPECT_TRUE(deleted.size() == 1) << "clearing fires no deletion events";
}

TEST_F(MainFile, AMalformedDocumentIsAnErrorAndLeavesTheRootUsable)
{
    // The description is still open when the file element ends. The exception leaves in the middle
    // of loading, so the loading state and the bulk change have to be undone on the way out.
    EXPECT_THROW(root->LoadFromXML(QStringLiteral("<phrases><file><description>x</file>")), EVdkException);
    EXPECT_FALSE(root->Loading());
    EXPECT_FALSE(root->Updating());
    root->LoadFromXML(LibraryDocument());
    // Two files and not three: nothing of the half-read document may remain next to the new one.
    EXPECT_EQ(root->FilesCount(), 2);
    EXPECT_EQ(FindAbbrev(QStringLiteral("brb")), QStringList{QStringLiteral("regards")});
}

TEST_F(MainFile, OldFilesTakeTheirInheritanceAtTheEndOfLoading)
{
    QList<TCustomVdkData*> ended;
    root->RootEvents.OnEndLoad = [&](TCustomVdkData* f) { ended << f; };
    // The document holds two files, but only one event is expected, and it names the root.
    root->LoadFromXML(LibraryDocument());
    // Reading the list of open files is the root's own load.
    EXPECT_EQ(ended, QList<TCustomVdkData*>{root.get()});
    ended.clear();
    auto* work = static_cast<TestFile*>(root->MainFile());
    // Raised by hand so that the check below can see DoEndLoad() lower it: a file that has just
    // been loaded does not count as changed.
    work->IsModified = true;
    root->DoEndLoad(work);
    EXPECT_EQ(ended, QList<TCustomVdkData*>{work});
    EXPECT_FALSE(work->IsModified);
}

} // namespace
