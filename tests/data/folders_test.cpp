/*
 * Tests the node tree itself: links, counts and ids, modified marks, rights, trigger registration,
 * inherited options, row locking and menu entries. The fixture puts a FakeFile below a FakeRoot
 * and makes leaves through the factory. Tests change nodes through their setters and then look at
 * the fakes, such as the root's trigger sets, the file's modified flag or an observer's call list.
 * Locals that the tree points to, such as observers and row stores, have to be detached before the
 * test body ends, because the tree lives longer.
 */
#include "DataFakes.h"

#include "core/Translator.h"
#include "data/NodeRowListener.h"
#include "data/VdkFolder.h"

#include <gtest/gtest.h>

namespace {

class FolderTree : public ::testing::Test {
protected:
    // Inserting hands the file to the root. The modified flag is cleared afterwards so that tests
    // start from an unmarked file.
    void SetUp() override
    {
        file = new FakeFile(&root);
        ASSERT_TRUE(root.InsertBefore(nullptr, file, false));
        file->IsModified = false;
    }

    LeafNode* AddLeaf(TCustomVdkFolder* parent, const QString& name)
    {
        return static_cast<LeafNode*>(parent->Add(vdkdt::Phrase, name, QString(), false));
    }

    // The order matters on teardown: root goes first and takes the nodes with it, while the leaf
    // class and the settings are still in place.
    ScopedSettings settings;
    ScopedLeafClass leafClass;
    FakeRoot root;
    FakeFile* file = nullptr;
};

// Counts cover all descendants but not the node itself. Eight leaves and sub give a 9, the file
// adds a for 10, and the root adds the file for 11. Levels start at 0 for the root, so sub, below
// file and a, is at 3.
TEST_F(FolderTree, PositionsAndCountsAlongTheAncestors)
{
    TVdkFolder* a = AddFolder(file, QStringLiteral("a"));
    EXPECT_EQ(a->Position, 0);
    for (int i = 0; i < 8; ++i)
        AddLeaf(a, QString::number(i));
    EXPECT_EQ(a->LastChild()->Position, 7);
    // Set before sub is made, since a new folder copies the option from its parent.
    a->SetShowInsertMenu(false);
    TVdkFolder* sub = AddFolder(a, QStringLiteral("sub"));
    EXPECT_EQ(sub->Position, 8);
    EXPECT_FALSE(sub->StoredShowInsertMenu());
    EXPECT_EQ(a->TotalCount(), 9);
    EXPECT_EQ(a->FolderCount(), 1);
    EXPECT_EQ(file->TotalCount(), 10);
    EXPECT_EQ(file->FolderCount(), 2);
    EXPECT_EQ(root.TotalCount(), 11);
    EXPECT_EQ(a->Child(3)->NextData(), a->Child(4));
    EXPECT_EQ(a->IndexOf(a->Child(5)), 5);
    EXPECT_EQ(sub->Level(), 3);
}

// Two leaves, inner and the two leaves in inner make 5 below moved. Taking it out costs the file 6
// nodes and 2 folders, as moved counts too; target then goes from 1 to 7.
TEST_F(FolderTree, InsertingAndRemovingASubtreeMovesItsCounts)
{
    TVdkFolder* target = AddFolder(file, QStringLiteral("target"));
    AddLeaf(target, QStringLiteral("x"));
    TVdkFolder* moved = AddFolder(file, QStringLiteral("moved"));
    TVdkFolder* inner = AddFolder(moved, QStringLiteral("inner"));
    for (int i = 0; i < 4; ++i)
        AddLeaf(i < 2 ? moved : inner, QString::number(i));
    ASSERT_EQ(moved->TotalCount(), 5);
    ASSERT_EQ(moved->FolderCount(), 1);
    const int fileTotal = file->TotalCount(), fileFolders = file->FolderCount();

    // Remove unlinks the subtree without freeing it, so the same pointer can be inserted again.
    ASSERT_EQ(file->Remove(moved), moved);
    EXPECT_EQ(file->TotalCount(), fileTotal - 6);
    EXPECT_EQ(file->FolderCount(), fileFolders - 2);
    // A null predecessor means the front, which pushes x to position 1.
    ASSERT_TRUE(target->InsertAfter(nullptr, moved, false));
    EXPECT_EQ(target->FirstChild(), moved);
    EXPECT_EQ(target->Child(1)->Position, 1);
    EXPECT_EQ(target->TotalCount(), 7);
    EXPECT_EQ(target->FolderCount(), 2);
    EXPECT_EQ(file->TotalCount(), fileTotal);
    EXPECT_EQ(moved->Level(), 3);
    EXPECT_EQ(inner->Level(), 4);

    // A predecessor of another folder is refused and changes nothing.
    LeafNode* loose = new LeafNode(&root, file, nullptr, QStringLiteral("loose"), QString());
    EXPECT_FALSE(file->InsertAfter(inner->FirstChild(), loose, false));
    EXPECT_EQ(file->TotalCount(), fileTotal);
    // InsertAfter leaves a refused node with the caller, unlike InsertNew, which frees it.
    TCustomVdkData::Free(loose);
    // A folder cannot go below itself.
    EXPECT_FALSE(inner->InsertAfter(nullptr, moved, false));
}

TEST_F(FolderTree, FreeingAnnouncesEveryNodeAndUnregistersIt)
{
    RecordingObserver observer;
    root.AddObserver(&observer);
    TVdkFolder* a = AddFolder(file, QStringLiteral("a"));
    LeafNode* leaf = AddLeaf(a, QStringLiteral("leaf"));
    leaf->SetAutotext(QStringLiteral("abbr"));
    EXPECT_TRUE(root.Autotexts.contains(leaf));
    EXPECT_EQ(observer.Calls, QStringList({"insert a before -", "insert leaf before -"}));
    observer.Calls.clear();
    file->DeleteChild(a);
    EXPECT_FALSE(root.Autotexts.contains(leaf));
    // Looks for single lines instead of the whole list, so the order of the announcements is left
    // open.
    EXPECT_TRUE(observer.Calls.contains("freed leaf"));
    EXPECT_TRUE(observer.Calls.contains("freed a"));
    EXPECT_TRUE(observer.Calls.contains("remove a"));
    EXPECT_EQ(file->TotalCount(), 0);
    EXPECT_TRUE(file->IsModified);
    // The observer is a local and dies before root, whose teardown frees the remaining nodes and
    // would still announce them to it.
    root.RemoveObserver(&observer);
}

// A node stores -1 until ID() is first called. That call takes the file's NextID, which starts at
// 2, registers the node and marks the file; a node without a file stays at -1.
TEST_F(FolderTree, IdsAreTakenOnFirstUse)
{
    TVdkFolder* a = AddFolder(file, QStringLiteral("a"));
    file->IsModified = false;
    EXPECT_EQ(a->StoredID(), -1);
    EXPECT_EQ(a->ID(), 2);
    EXPECT_TRUE(file->IsModified);
    EXPECT_EQ(file->Ids.value(2), a);
    TVdkFolder loose(nullptr, nullptr, nullptr, QStringLiteral("loose"), QString());
    EXPECT_EQ(loose.ID(), -1);
}

TEST_F(FolderTree, DescriptionChangesAndDefaults)
{
    TVdkFolder* a = AddFolder(file, QStringLiteral("a"));
    file->IsModified = false;
    a->SetDescription(QStringLiteral("a"));
    EXPECT_FALSE(file->IsModified);
    // Text of nothing but white space falls back to the translated default name, and other text is
    // trimmed at both ends.
    a->SetDescription(QStringLiteral("  \t "));
    EXPECT_EQ(a->Description(), Translator().TranslateStr(1005));
    EXPECT_TRUE(file->IsModified);
    a->SetDescription(QStringLiteral(" name\r\n"));
    EXPECT_EQ(a->Description(), QStringLiteral("name"));
}

TEST_F(FolderTree, ModifiedMarksAreHeldBackWhileLoadingOrMerging)
{
    TVdkFolder* a = AddFolder(file, QStringLiteral("a"));
    // A date that no real change would give, so an unwanted stamp shows up. Marks are dropped
    // while loading or merging; on SQL storage the mark is set but the date stays, and on local
    // storage both change.
    a->SetModDate(1.0);
    a->DataModified = false;
    file->IsModified = false;
    file->IsLoading = true;
    a->DoModified();
    EXPECT_FALSE(file->IsModified);
    EXPECT_FALSE(a->DataModified);
    file->IsLoading = false;
    vdkdata::DataFlags().Merging = true;
    a->DoModified();
    vdkdata::DataFlags().Merging = false;
    EXPECT_FALSE(file->IsModified);
    EXPECT_EQ(a->ModDate(), 1.0);
    // An SQL file keeps the date the database gave.
    file->StorageKind = fakekind::SQL;
    a->DoModified();
    EXPECT_TRUE(file->IsModified);
    EXPECT_TRUE(a->DataModified);
    EXPECT_EQ(a->ModDate(), 1.0);
    file->StorageKind = fakekind::Local;
    a->DoModified();
    EXPECT_GT(a->ModDate(), 40000.0);
}

// While the file loads, both kinds of read-only are ignored if the first argument is false, so
// stored values can still be read in. Passing true applies them even then.
TEST_F(FolderTree, ReadOnlyAndForcedReadOnlyWhileLoading)
{
    TVdkFolder* a = AddFolder(file, QStringLiteral("a"));
    a->SetForceReadOnly(true);
    file->IsLoading = true;
    EXPECT_TRUE(a->CheckCanChange(false, false));
    EXPECT_FALSE(a->CheckCanChange(true, false));
    file->IsLoading = false;
    EXPECT_FALSE(a->CheckCanChange(false, false));
    EXPECT_FALSE(a->CheckCanChange(true, false));
    a->SetForceReadOnly(false);
    file->ReadOnly = true;
    file->IsLoading = true;
    EXPECT_TRUE(a->CheckCanChange(false, false));
    EXPECT_FALSE(a->CheckCanChange(true, false));
    file->IsLoading = false;
    // Refused changes are dropped; a node refused by InsertNew is freed.
    RecordingObserver observer;
    root.AddObserver(&observer);
    EXPECT_EQ(a->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("n"), QString(), true), nullptr);
    EXPECT_EQ(a->InsertNew(nullptr, vdkdt::Folder, QStringLiteral("n"), QString(), false), nullptr);
    // The list is compared whole: two refused calls leave one "freed n" and no insert line.
    EXPECT_EQ(observer.Calls, QStringList({"freed n"}));
    root.RemoveObserver(&observer);
    a->SetInfo(QStringLiteral("note"));
    EXPECT_TRUE(a->Info().isEmpty());
    EXPECT_EQ(a->Count(), 0);
}

// The last two lists are the read and write users, so alice may read but not change. The leaf has
// no rights of its own and follows its folder, and its setters drop the change without an error.
TEST_F(FolderTree, RightsOfTheCurrentUserDecideChangesAndReading)
{
    TVdkFolder* a = AddFolder(file, QStringLiteral("a"));
    LeafNode* leaf = AddLeaf(a, QStringLiteral("leaf"));
    a->Permissions()->SetOwner(QStringLiteral("bob"));
    a->Permissions()->SetLists(QString(), QString(), QString(), QString(), QStringLiteral("alice"),
                               QStringLiteral("carol"));
    EXPECT_FALSE(a->CheckCanChange(false, false));
    EXPECT_TRUE(a->CheckCanRead());
    leaf->SetDescription(QStringLiteral("changed"));
    EXPECT_EQ(leaf->Description(), QStringLiteral("leaf"));
    leaf->SetCaseSensitive(true);
    EXPECT_FALSE(leaf->CaseSensitive());
    a->SetLeftTextAdd(QStringLiteral("x"));
    EXPECT_TRUE(a->LeftTextAdd().isEmpty());
    // Owner-only rights and a user whose groups are unknown: no way in.
    a->Permissions()->SetLists(QString(), QString(), QString(), QString(), QString(), QString());
    root.Groups.clear();
    EXPECT_FALSE(a->CheckCanChange(false, false));
    EXPECT_FALSE(leaf->CheckCanRead());
    root.User = QStringLiteral("bob");
    EXPECT_TRUE(leaf->CheckCanChange(false, false));
}

// Entering or leaving mode 11 registers the autotext again; repeating 11 or going from 2 to 3 does
// not. The count is compared because the set holds the leaf either way.
TEST_F(FolderTree, RefineModeSwitchReregistersTheAutotext)
{
    LeafNode* leaf = AddLeaf(file, QStringLiteral("leaf"));
    leaf->SetAutotext(QStringLiteral("t"));
    struct Step { TAutotextCharsMode mode; bool reregisters; };
    const Step steps[] = {{11, true}, {11, false}, {2, true}, {3, false}};
    for (const auto& s : steps) {
        const int before = root.AutotextRegistrations;
        leaf->SetRightAutoCharsMode(s.mode);
        EXPECT_EQ(root.AutotextRegistrations > before, s.reregisters) << int(s.mode);
        EXPECT_TRUE(root.Autotexts.contains(leaf)) << int(s.mode);
    }
}

TEST_F(FolderTree, ActivationReregistersTriggers)
{
    TVdkFolder* a = AddFolder(file, QStringLiteral("a"));
    TVdkFolder* sub = AddFolder(a, QStringLiteral("sub"));
    LeafNode* top = AddLeaf(a, QStringLiteral("top"));
    LeafNode* deep = AddLeaf(sub, QStringLiteral("deep"));
    top->SetAutotext(QStringLiteral("t"));
    deep->SetAutotext(QStringLiteral("d"));
    ASSERT_TRUE(root.Autotexts.contains(top) && root.Autotexts.contains(deep));

    // Switching off autotexts reaches the folder's own phrases but not those of subfolders,
    // whereas SetActive(false) below takes the whole subtree out.
    a->SetAutotextActive(false);
    EXPECT_FALSE(root.Autotexts.contains(top));
    EXPECT_TRUE(root.Autotexts.contains(deep));
    EXPECT_TRUE(sub->Active());
    a->SetAutotextActive(true);

    a->SetActive(false);
    EXPECT_FALSE(sub->Active());
    EXPECT_FALSE(root.Autotexts.contains(top));
    EXPECT_FALSE(root.Autotexts.contains(deep));
    // Each BeginUpdate has to be matched by an EndUpdate, or the root would stay in its updating
    // state.
    EXPECT_EQ(root.UpdateDepth, 0);

    // A hotkey without program rules is in force at once; rules follow the program in front.
    a->SetActive(true);
    top->SetHotkey(0x441);
    EXPECT_TRUE(root.Hotkeys.contains(top));
    root.UpdateAppVisibility(QStringLiteral("gedit"), QString());
    EXPECT_TRUE(root.Hotkeys.contains(top));
    top->SetAllowedApps(QStringLiteral("kate"));
    root.UpdateAppVisibility(QStringLiteral("gedit"), QString());
    // Only kate is allowed now, so with gedit in front the hotkey is withdrawn.
    EXPECT_FALSE(root.Hotkeys.contains(top));
}

// A hidden parent hides sub without touching its stored value. As sub cannot be toggled then, the
// setter is ignored: the stored value stays true and the file stays unmarked.
TEST_F(FolderTree, PopupVisibilityFollowsTheParent)
{
    TVdkFolder* a = AddFolder(file, QStringLiteral("a"));
    TVdkFolder* sub = AddFolder(a, QStringLiteral("sub"));
    a->SetShowInPopup(false);
    EXPECT_FALSE(sub->ShowInPopup());
    EXPECT_FALSE(sub->CanTogglePopup());
    file->IsModified = false;
    sub->SetShowInPopup(false);
    EXPECT_TRUE(sub->StoredShowInPopup());
    EXPECT_FALSE(file->IsModified);
    EXPECT_TRUE(root.ShowInPopup());
}

TEST_F(FolderTree, DataPathIsShortenedFromTheFront)
{
    TVdkFolder* a = AddFolder(file, QString(100, u'a'));
    TVdkFolder* b = AddFolder(a, QString(98, u'b'));
    LeafNode* leaf = AddLeaf(b, QStringLiteral("leaf"));
    // "file" + "/" + 100 + "/" + 98 = 204 characters.
    const QString path = leaf->GetDataPath(QStringLiteral("/"));
    // The last 126 characters are kept: 98 b, the separator and 27 a, with the dots in front. The
    // leaf's own name is not part of the path.
    const QString expected = QStringLiteral("...") + (QStringLiteral("/") + QString(100, u'a') + u'/' + QString(98, u'b')).right(126);
    EXPECT_EQ(path, Translator().TranslateStr(1013).replace(QStringLiteral("%s"), expected));
    EXPECT_TRUE(root.GetDataPath(QStringLiteral("/")).isEmpty());
}

// InsertNew copies the folder's options to the new child, be it a leaf or a folder. Program names
// come back in lower case, so Kate reads as kate.
TEST_F(FolderTree, NewChildrenInheritTheFolderOptions)
{
    TVdkFolder* a = AddFolder(file, QStringLiteral("a"));
    a->SetRightAutoCharsMode(0);
    a->SetAutoPaste(false);
    a->SetAllowedApps(QStringLiteral("Kate"));
    a->SetCanExport(false);
    TCustomVdkData* n = a->InsertNew(nullptr, vdkdt::Phrase, QStringLiteral("p"), QString(), true);
    auto* leaf = dynamic_cast<LeafNode*>(n);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->RightAutoCharsMode(), 0);
    EXPECT_FALSE(leaf->AutoPaste());
    EXPECT_EQ(leaf->AllowedApps(), QStringLiteral("kate"));
    auto* sub = static_cast<TVdkFolder*>(a->InsertNew(leaf, vdkdt::Folder, QStringLiteral("s"), QString(), true));
    ASSERT_NE(sub, nullptr);
    EXPECT_FALSE(sub->CanExport());
    EXPECT_EQ(sub->Position, 1);
}

// A database that refuses to delete and reports a removed row once.
class FakeStore : public FakeRowListener {
public:
    // Stays at Removed until the test changes it, so a retry can be made to succeed.
    TRowLockResult Next = TRowLockResult::Removed;
    bool DeleteRow(TCustomVdkData&, QString& message) override
    {
        message = QStringLiteral("Data is locked!");
        return false;
    }
    TRowLockResult LockRow(TCustomVdkData& node, TDateTime& modDate, QString&) override
    {
        // Hands back the node's own date, so the row does not appear to have changed in the
        // meantime.
        modDate = node.ModDate();
        return Next;
    }
};

// With SQL storage and a store set, the node is kept as a row, and a refused row deletion has to
// leave the node in the tree.
TEST_F(FolderTree, SQLRowsThatCannotBeDeletedOrLockedKeepTheNode)
{
    TVdkFolder* a = AddFolder(file, QStringLiteral("a"));
    FakeStore store;
    file->Store = &store;
    file->StorageKind = fakekind::SQL;
    ASSERT_TRUE(a->KeptAsRow());
    ASSERT_EQ(a->ID(), 2);
    EXPECT_FALSE(a->Delete(false));
    EXPECT_EQ(file->Count(), 1);

    // Returns true although the lock failed; the failure shows in the flags, and the node cannot
    // be changed while a retry is pending.
    EXPECT_TRUE(a->NoticeEditBegins());
    EXPECT_TRUE(a->DataRemoved());
    EXPECT_TRUE(a->FailedToLock());
    EXPECT_TRUE(a->LockRetryPending());
    EXPECT_FALSE(a->CheckCanChange(false, false));
    store.Next = TRowLockResult::Locked;
    // Called directly so the test need not wait for the timer. A granted lock clears the failure
    // flags and stores the node's id in the parent.
    a->LockRetryTimerTick();
    EXPECT_TRUE(a->DataLocked());
    EXPECT_FALSE(a->FailedToLock());
    EXPECT_FALSE(a->DataRemoved());
    EXPECT_FALSE(a->LockRetryPending());
    EXPECT_EQ(file->LockedChildID, 2);
    a->NoticeEditEnds();
    EXPECT_EQ(file->LockedChildID, -1);
    // The store is a local that dies before the tree, so the file goes back to local storage and
    // lets go of the pointer first.
    file->StorageKind = fakekind::Local;
    file->Store = nullptr;
}

} // namespace

namespace {

// Clicks on an entry reach the root's events with the node behind it, and the mouse handler
// reports through its last argument whether it dealt with the click.
TEST_F(FolderTree, MenuEntriesStandForTheirNodes)
{
    TVdkFolder* a = AddFolder(file, QStringLiteral("a & b"));
    LeafNode* leaf = AddLeaf(a, QStringLiteral("leaf"));
    TCustomVdkData* clicked = nullptr;
    TCustomVdkData* rightClicked = nullptr;
    root.Events().OnPopupItemClick = [&](TExMenuItem*, TCustomVdkData* node) { clicked = node; };
    root.Events().OnPopupItemRightClick = [&](TExMenuItem*, TCustomVdkData* node, Qt::KeyboardModifiers, int, int) {
        rightClicked = node;
    };
    // The caller owns the generated entries.
    std::unique_ptr<TExMenuItem> folderItem(a->GenMenuItem(false));
    std::unique_ptr<TExMenuItem> leafItem(leaf->GenMenuItem(false));
    ASSERT_TRUE(folderItem && leafItem);
    EXPECT_EQ(leafItem->Data, leaf);
    // The menu control doubles "&" in what it stores.
    EXPECT_EQ(folderItem->Caption(0), QStringLiteral("a && b"));
    leafItem->OnClick(leafItem.get());
    EXPECT_EQ(clicked, leaf);
    clicked = nullptr;
    // A plain click on a folder entry reports no node.
    folderItem->OnClick(folderItem.get());
    EXPECT_EQ(clicked, nullptr);
    bool handled = false;
    // Shift with the left button switches the folder's active state instead; the leaf's entry
    // further down looks disabled because of this.
    folderItem->OnMouse(folderItem.get(), Qt::LeftButton, Qt::ShiftModifier, 0, 0, handled);
    EXPECT_TRUE(handled);
    EXPECT_FALSE(a->Active());
    handled = false;
    leafItem->OnMouse(leafItem.get(), Qt::RightButton, Qt::NoModifier, 0, 0, handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(rightClicked, leaf);
    // An entry of an inactive folder's item looks disabled.
    leaf->UpdatePopupItem(leafItem.get(), false);
    EXPECT_TRUE(leafItem->OwnTextColor());
    // Without the read right there is no entry.
    a->Permissions()->SetOwner(QStringLiteral("bob"));
    a->Permissions()->SetLists(QString(), QString(), QString(), QString(), QString(), QStringLiteral("bob"));
    EXPECT_EQ(leaf->GenMenuItem(false), nullptr);
    // A linked node cannot be inserted a second time.
    EXPECT_FALSE(file->InsertAfter(nullptr, leaf, false));
}

} // namespace
