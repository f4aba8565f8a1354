// Folders as floating toolbars: where a new one goes, and the desktop layout
// file that keeps their places across restarts.
#include "DataFakes.h"

#include "controls/ExPopupLevel.h"
#include "controls/ExPopupMenu.h"
#include "core/XMLConfigFile.h"
#include "data/DataTypes.h"
#include "data/FolderToolbars.h"
#include "data/NodeRowListener.h"
#include "data/VdkPhrase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Each row gives the open toolbars and the place expected for the next one. The primary monitor is
// passed in as a fixed 1280 by 1024 rectangle, so the results do not depend on the machine that
// runs the test.
TEST(FolderToolbarPlaces, NextFreePlace)
{
    const QRect primary(0, 0, 1280, 1024);
    struct Row {
        const char* name;
        QList<QRect> toolbars;
        QPoint expected;
    };
    // In the second row the lower toolbar ends at 330 + 100 = 430, and 34 + 1 more gives y = 465
    // in the same column. In the third row the same sum gives 540 + 300 + 35 = 875, which is still
    // above 1024, yet the next column is expected. So a start inside the monitor is not enough;
    // there must be room below it too. The new x is 200 + 4 + 1 = 205.
    const Row rows[] = {
        {"none open", {}, {0, 0}},
        {"below the lower of two stacked", {QRect(0, 0, 200, 300), QRect(0, 330, 200, 100)}, {0, 330 + 100 + 34 + 1}},
        {"next column when the bottom is near",
         {QRect(0, 0, 200, 500), QRect(0, 540, 200, 300)},
         {200 + 4 + 1, 0}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(vdkdata::NextFreeFloatPos(row.toolbars, primary, 34, 4), row.expected) << row.name;
}

namespace {

// Holds one file with one folder and one phrase, plus a toolbar manager working on a layout file
// in a temporary directory. Tests play a restart by destroying the manager and calling Open()
// again on the same path while the nodes live on.
class FolderToolbarsTest : public ::testing::Test {
protected:
    FolderToolbarsTest()
    {
        vdkdata::RegisterPhraseClasses();
        file = new FakeFile(&root);
        root.InsertAfter(nullptr, file, false);
        folder = AddFolder(file, QStringLiteral("Greetings"));
        // This phrase is the folder's only child, so a toolbar built from the folder is expected
        // to show exactly one item.
        auto* p = static_cast<TVdkPhrase*>(folder->Add(vdkdt::Phrase, QStringLiteral("hello"), QString(), false));
        p->SetDataStream(QStringLiteral("Hello!"), QString(), QString(), nullptr, nullptr, QString(), QString());
        // Must be set before Open() runs at the end of this constructor, because Open() passes the
        // path to the new manager.
        layout = dir.filePath(QStringLiteral("vdkdesktop.xml"));
        // Toolbars show for the application in front, as the program tells the nodes.
        folder->UpdateAppVisibility(QStringLiteral("gedit"), QString());
        toolbars = Open();
    }
    // Builds a new manager on the same layout path. The two callbacks replace the real screen and
    // the real file path, so places and the section name come out the same on each run.
    std::unique_ptr<TFolderToolbars> Open()
    {
        auto t = std::make_unique<TFolderToolbars>(layout);
        t->Monitors = [] { return QList<QRect>{QRect(0, 0, 1280, 1024)}; };
        t->FileLocation = [](TCustomVdkData*) { return QStringLiteral("/home/u/phrases.vkp"); };
        return t;
    }
    // Opens the layout file afresh, so the answer is what was written to it and not what the
    // manager remembers. The manager supplies the section name, so toolbars must not be null here.
    QString Stored(const QString& key)
    {
        TXMLConfigFile f(layout, TXMLConfigFile::DesktopHeader);
        return f.SelectXPath(toolbars->GetDesktopSection(folder) + QLatin1Char('/') + key);
    }

    // Members are destroyed in reverse order: the manager goes first, then the root with its
    // nodes, and the temporary directory last.
    QTemporaryDir dir;
    QString layout;
    FakeRoot root;
    FakeFile* file = nullptr;
    TVdkFolder* folder = nullptr;
    std::unique_ptr<TFolderToolbars> toolbars;
};

} // namespace

TEST_F(FolderToolbarsTest, PlaceIsStoredPrivatelyAndComesBackAfterARestart)
{
    // 5000, 5000 lies outside the 1280 by 1024 monitor. With no other toolbar open the expected
    // place is 0, 0, as in the first row of the table above.
    toolbars->CreateToolbar(folder, 5000, 5000);
    EXPECT_EQ(QPoint(folder->toolX, folder->toolY), QPoint(0, 0)) << "a place outside every monitor";
    TExPopupMenu* menu = toolbars->ToolPopup(folder);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->ToolbarMode());
    EXPECT_TRUE(menu->PopupVisible());
    EXPECT_EQ(menu->Items()->ChildCount(), 1);
    EXPECT_EQ(Stored(QStringLiteral("visible")), QStringLiteral("-1"));
    EXPECT_EQ(QFile::permissions(layout) & 0077, QFileDevice::Permissions{}) << "the layout file is private";

    // The user drags it elsewhere.
    TExPopupLevel* level = menu->LevelOf(menu->Items());
    // Moving the form stands for the drag itself. EndMove() then marks its end, after which the
    // new place must be in the layout file.
    level->Form()->move(300, 200);
    menu->EndMove(true, false);
    EXPECT_EQ(Stored(QStringLiteral("x")), QStringLiteral("300"));
    EXPECT_EQ(Stored(QStringLiteral("y")), QStringLiteral("200"));

    // The manager goes before the flag is cleared, so it cannot react to the change. With the flag
    // down, a true value further on can only come from RestoreToolbars().
    toolbars.reset();
    folder->showToolbar = false;
    toolbars = Open();
    toolbars->RestoreToolbars(file);
    ASSERT_TRUE(folder->showToolbar);
    ASSERT_NE(toolbars->ToolPopup(folder), nullptr);
    EXPECT_TRUE(toolbars->ToolPopup(folder)->PopupVisible());
    EXPECT_EQ(toolbars->ToolPopup(folder)->Items()->Left(), 300);
    EXPECT_EQ(toolbars->ToolPopup(folder)->Items()->Top(), 200);
}

TEST_F(FolderToolbarsTest, ClosingForgetsThePlace)
{
    toolbars->CreateToolbar(folder, 100, 100);
    // Without this check the missing section at the end would prove nothing, as the place might
    // not have been stored at all.
    ASSERT_FALSE(Stored(QStringLiteral("x")).isEmpty());
    // The close request comes from the menu here; the database test below calls the manager's
    // CloseToolbar() instead. The menu is looked up afresh afterwards because the old pointer may
    // no longer be used.
    toolbars->ToolPopup(folder)->ToolbarCloseRequest();
    EXPECT_EQ(toolbars->ToolPopup(folder), nullptr);
    EXPECT_TRUE(toolbars->Toolbars().isEmpty());
    EXPECT_FALSE(folder->showToolbar);
    TXMLConfigFile f(layout, TXMLConfigFile::DesktopHeader);
    EXPECT_FALSE(f.PathExists(toolbars->GetDesktopSection(folder)));
}

TEST_F(FolderToolbarsTest, DamagedLayoutIsKeptAsideAndIgnored)
{
    toolbars.reset();
    {
        // The inner block closes the file, so all its bytes are on disk before the next manager
        // reads them.
        QFile f(layout);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<xml><desktop><file_");
    }
    toolbars = Open();
    EXPECT_FALSE(toolbars->DesktopConfig().DamagedFileName().isEmpty());
    toolbars->RestoreToolbars(file);
    EXPECT_TRUE(toolbars->Toolbars().isEmpty());
    // Opening a toolbar makes the manager store a place again. The copy set aside must still hold
    // the broken text afterwards, byte for byte.
    toolbars->CreateToolbar(folder, 10, 10);
    QFile kept(toolbars->DesktopConfig().DamagedFileName());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("<xml><desktop><file_"));
}

TEST_F(FolderToolbarsTest, HiddenSubitemsGiveAnEmptyToolbarAndAFreedFolderTakesItsToolbar)
{
    folder->SetHideSubitems(true);
    toolbars->CreateToolbar(folder, 10, 10);
    ASSERT_NE(toolbars->ToolPopup(folder), nullptr);
    EXPECT_EQ(toolbars->ToolPopup(folder)->Items()->ChildCount(), 0);

    // The manager learns of deleted nodes as an observer of the root. DeleteChild() leaves the
    // folder pointer dangling, so only the toolbar list is asked afterwards.
    root.AddObserver(toolbars.get());
    file->DeleteChild(folder);
    EXPECT_TRUE(toolbars->Toolbars().isEmpty());
    // The manager is destroyed before the root, so it has to leave the root's observers while both
    // still exist.
    root.RemoveObserver(toolbars.get());
}

namespace {

// A database keeping toolbar rows by folder id, as the file's current user sees them.
class FloatStore : public FakeRowListener {
public:
    QHash<int, TFloatPlace> Rows;
    // While true, all three calls below return false and the rows stay as they are. The message is
    // filled in on success too, so only the return value tells the outcome.
    bool Fails = false;
    // Found and place are filled in even when the call fails, so the caller has to look at the
    // return value first. A folder without a row gets found = false and a default place.
    bool LoadFloat(TCustomVdkData& folder, bool& found, TFloatPlace& place, QString& message) override
    {
        message = QStringLiteral("connection lost");
        found = Rows.contains(folder.ID());
        place = Rows.value(folder.ID());
        return !Fails;
    }
    bool StoreFloat(TCustomVdkData& folder, const TFloatPlace& place, QString& message) override
    {
        message = QStringLiteral("connection lost");
        if (!Fails)
            Rows.insert(folder.ID(), place);
        return !Fails;
    }
    bool DeleteFloat(TCustomVdkData& folder, QString& message) override
    {
        message = QStringLiteral("connection lost");
        if (!Fails)
            Rows.remove(folder.ID());
        return !Fails;
    }
};

} // namespace

TEST_F(FolderToolbarsTest, DatabaseFileKeepsItsToolbarsInTheDatabase)
{
    FloatStore store;
    // The kind and the listener together turn the fixture's file into a database file. The
    // listener is a local of this test, so the file's pointer is set back to null before the body
    // ends.
    file->StorageKind = fakekind::SQL;
    file->Store = &store;
    // Clearing the flag between the two managers makes sure that a folder shown afterwards was
    // restored from its row.
    const auto restart = [&] {
        toolbars.reset();
        folder->showToolbar = false;
        toolbars = Open();
        toolbars->RestoreToolbars(file);
    };

    // Opened, moved, the program restarted: the row follows, the layout file never hears of it.
    toolbars->CreateToolbar(folder, 120, 80);
    ASSERT_TRUE(store.Rows.contains(folder->ID()));
    EXPECT_EQ(store.Rows.value(folder->ID()).X, 120);
    TExPopupMenu* menu = toolbars->ToolPopup(folder);
    ASSERT_NE(menu, nullptr);
    menu->LevelOf(menu->Items())->Form()->move(300, 200);
    menu->EndMove(true, false);
    const TFloatPlace moved = store.Rows.value(folder->ID());
    EXPECT_EQ(QPoint(moved.X, moved.Y), QPoint(300, 200));
    // The size depends on how the menu was laid out, so it is compared with the folder's own
    // fields and not with fixed numbers.
    EXPECT_EQ(moved.Width, folder->toolW);
    EXPECT_EQ(moved.Height, folder->toolH);
    EXPECT_FALSE(TXMLConfigFile(layout, TXMLConfigFile::DesktopHeader).PathExists(toolbars->GetDesktopSection(folder)));
    restart();
    ASSERT_TRUE(folder->showToolbar);
    ASSERT_NE(toolbars->ToolPopup(folder), nullptr);
    EXPECT_EQ(toolbars->ToolPopup(folder)->Items()->Left(), 300);
    EXPECT_EQ(toolbars->ToolPopup(folder)->Items()->Top(), 200);

    // Closed: the row goes, and it stays closed after a restart.
    toolbars->CloseToolbar(folder);
    EXPECT_FALSE(store.Rows.contains(folder->ID()));
    restart();
    EXPECT_FALSE(folder->showToolbar);
    EXPECT_TRUE(toolbars->Toolbars().isEmpty());

    // A database that fails: the toolbar stays open for now, and a stored row is
    // neither lost nor taken as "closed" when it cannot be read.
    toolbars->CreateToolbar(folder, 10, 10);
    store.Fails = true;
    // The row with X = 10 cannot be deleted while the store fails, so it outlives the closing. The
    // toolbar opened next at 50 cannot be stored either and the row keeps 10. Once the store
    // answers again, a restart brings the toolbar back from that row.
    toolbars->CloseToolbar(folder);
    EXPECT_TRUE(store.Rows.contains(folder->ID()));
    toolbars->CreateToolbar(folder, 50, 50);
    EXPECT_NE(toolbars->ToolPopup(folder), nullptr);
    restart();
    EXPECT_TRUE(toolbars->Toolbars().isEmpty());
    store.Fails = false;
    restart();
    EXPECT_TRUE(folder->showToolbar);
    EXPECT_EQ(store.Rows.value(folder->ID()).X, 10);

    // Without its connection the file stores nothing anywhere.
    file->Store = nullptr;
    // The place 70 reaches neither the row, which keeps 10, nor the layout file: a database file
    // does not fall back to the layout file.
    toolbars->CreateToolbar(folder, 70, 70);
    EXPECT_EQ(store.Rows.value(folder->ID()).X, 10);
    EXPECT_FALSE(TXMLConfigFile(layout, TXMLConfigFile::DesktopHeader).PathExists(toolbars->GetDesktopSection(folder)));
}
