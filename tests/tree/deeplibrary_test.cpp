#include "controls/ExMenuItem.h"
#include "tree/DuplicateRemoval.h"
#include "tree/VdkSearch.h"

#include "TreeFixture.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace vdksearch;

namespace {

// Far deeper than the stack the walks get below could hold, were any of them
// to go down the tree by calling itself.
constexpr int kDepth = 20000;
constexpr uint kSmallStack = 256 * 1024;

template <typename F>
bool RunOnSmallStack(F&& work)
{
    std::unique_ptr<QThread> thread(QThread::create(std::forward<F>(work)));
    thread->setStackSize(kSmallStack);
    thread->start();
    return thread->wait(QDeadlineTimer(180000));
}

} // namespace

// Search, duplicate removal, rights checks, moving to a file, the folder menu,
// sorting and the path shown for a phrase all reach the bottom of a library
// nested far deeper than their thread's stack.
TEST(DeepLibrary, EveryWalkReachesTheBottomOnASmallStack)
{
    TreeLibrary lib;
    TCustomVdkFolder* top = lib.Folder(lib.File->RootFolder(), QStringLiteral("top"));
    TVdkPhrase* keep = lib.Phrase(top, QStringLiteral("keep"), QStringLiteral("same"), QStringLiteral("k"));
    // Made as a load makes it: an insertion marks every folder above it modified.
    const bool wasLoading = lib.File->ReadingRows(true);
    TCustomVdkFolder* bottom = top;
    for (int i = 0; i < kDepth; ++i)
        bottom = lib.Folder(bottom, QStringLiteral("level"));
    lib.Phrase(bottom, QStringLiteral("needle"), QStringLiteral("same"), QStringLiteral("d"));
    TVdkPhrase* last = lib.Phrase(bottom, QStringLiteral("zz last"), QStringLiteral("unique"));
    lib.File->ReadingRows(wasLoading);

    QStringList hits;
    bool shownInPopup = false, canCopy = false, canMove = false;
    QString path;
    int menuDepth = 0;
    QString firstAtBottom;
    QStringList left;
    const bool finished = RunOnSmallStack([&] {
        TVdkSearch search;
        TSearchResult result;
        search.StartPhraseSearch(QStringLiteral("needle"), 0, &lib.Root, Bit(stDescription), false, false, false,
                                 true, true, result);
        for (int i = 0; i < search.GetSearchHitCount(); ++i)
            hits << search.GetSearchHit(i)->Description();

        shownInPopup = bottom->ShowInPopup();
        path = last->GetDataPath(QStringLiteral("/"));
        canCopy = top->CheckCanCopy();
        canMove = top->CheckCanMove();
        top->ReassignFile(lib.File->RootFolder());

        TExMenuItem menu;
        top->NewFolderMenu(&menu, QString(), QString(), false);
        menu.Sort(1, 0, 1, true);
        // Down the first folder of each level; the bottom level's first row is a phrase.
        const TExMenuItem* item = &menu;
        while (item->Items() && item->Items()->ChildCount() > 0) {
            item = item->Items();
            ++menuDepth;
        }
        if (item->Items())
            firstAtBottom = item->Items()->Caption(0);

        TDuplicateRemoval removal;
        removal.SetExpansionEnabled = [](bool) {};
        removal.Log = [](const QString&) {};
        removal.RemoveDuplicatePhrases(top, nullptr, top, true, false, true);
        left = TreeLibrary::Children(bottom);
    });
    ASSERT_TRUE(finished);

    EXPECT_EQ(hits, QStringList{"needle"});
    EXPECT_TRUE(shownInPopup);
    EXPECT_TRUE(path.endsWith(QStringLiteral("level/level"))) << qPrintable(path.right(40));
    EXPECT_LE(path.size(), 200);
    EXPECT_TRUE(canCopy);
    EXPECT_TRUE(canMove);
    EXPECT_GE(menuDepth, kDepth);
    EXPECT_EQ(firstAtBottom, QStringLiteral("zz last")) << "sorted descending at the bottom too";
    // The duplicate at the bottom went into the phrase at the top; the folders stay.
    EXPECT_EQ(left, QStringList{"zz last"});
    EXPECT_EQ(keep->Autotext(), QStringLiteral("k|d"));
}
