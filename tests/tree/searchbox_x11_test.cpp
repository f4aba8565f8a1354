// The editor's search box on a library of 10,000 phrases, typed at through
// the test X server the way a person types: the list of hits appears, the
// arrow keys walk it from the box, and a text nothing holds brings the tree back.
#include "tree/PhraseEditor.h"
#include "tree/fake/FakeEditorHost.h"
#include "tree/QuickSearchPanel.h"
#include "tree/SearchHitModel.h"
#include "tree/VdkSearch.h"

#include "TreeFixture.h"
#include "X11Harness.h"

#include "controls/FakeDialogService.h"
#include "core/VirtualKeys.h"
#include "platform/fake/FakeClipboard.h"
#include "platform/x11/X11InputSink.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vdktest::TTypist;
using vdktest::X11WaitFor;

namespace {

// Stands in for the editor's frames and remembers only which item was last shown. The test waits
// on Shown to learn that the editor has reacted to a key.
class Frames : public IEditorFrames {
public:
    int LastVisibleData() const override { return Shown ? Shown->DataType() : 0; }
    void ShowItemFrame(TCustomVdkData* item, int) override { Shown = item; }
    void SaveVisibleFrame(bool, bool, bool) override {}
    void ClearFrameItem() override { Shown = nullptr; }
    // Drops the pointer when its item goes away, so that LastVisibleData never asks a deleted item
    // for its type.
    void ForgetItem(TCustomVdkData* item) override
    {
        if (Shown == item)
            Shown = nullptr;
    }
    void ReloadShownItem(TCustomVdkData*) override {}
    void ResetFrameMultipleEdit() override {}
    void FocusDescriptionEdit() override {}
    void MarkMultipleSelection() override {}
    QWidget* ShownFrameWidget() override { return nullptr; }
    void NewPhraseWizStep(int) override {}
    TCustomVdkData* Shown = nullptr;
};

} // namespace

TEST(SearchBoxX11, TypedTextListsTheHitsAndTheArrowsWalkThem)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test X server";
    TreeLibrary lib;
    // One phrase per folder gets the word, the one whose number in the folder equals the folder's
    // number: "Phrase 303" in "Folder 3", for example. That makes exactly 100 hits among the
    // 10,000.
    for (int f = 0; f < 100; ++f) {
        TCustomVdkFolder* folder = lib.Folder(lib.File->RootFolder(), QStringLiteral("Folder %1").arg(f));
        for (int i = 0; i < 100; ++i)
            lib.Phrase(folder, QStringLiteral("Phrase %1").arg(f * 100 + i),
                       QStringLiteral("Dear customer, thank you. %1").arg(i == f ? QStringLiteral("kangaroo") : QString()),
                       QStringLiteral("ab%1").arg(f * 100 + i));
    }
    TFakeDialogService dialogs;
    TVdkSearch search(&lib.Root);
    Frames frames;
    TFakeEditorHost host;
    // Declared after the library, search, frames and host it is given, so it is destroyed before
    // them.
    TPhraseEditor editor(lib.Root, frames, host, &search);
    host.Window.resize(400, 700);
    editor.Build(&host.Window);
    host.Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.Window));
    editor.EditorShown();
    TQuickSearchPanel& panel = *editor.SearchPanel;
    TQuickSearchSettings settings;
    settings.Kinds = {true, true, true, false};
    settings.Visible = 1;
    panel.ApplySettings(settings);
    host.Window.activateWindow();
    panel.FindEdit->setFocus();
    // Typed keys go to whatever window the X server has focused, so typing before this holds would
    // lose letters.
    ASSERT_TRUE(X11WaitFor([&] { return QApplication::focusWidget() == panel.FindEdit; }))
        << "the search box never got the keyboard";

    TTypist typist(display);
    typist.TypeHeld(QStringLiteral("kangaroo"), 60ms);
    // The keys arrive through the X server and are handled in the event loop, so the hits are
    // waited for rather than read at once.
    ASSERT_TRUE(X11WaitFor([&] {
        return editor.ViewMode() == TTreeViewMode::tvmList && editor.ListModel()->rowCount() == 100;
    })) << "hits: " << search.GetSearchHitCount();
    EXPECT_EQ(panel.FindEdit->text(), QStringLiteral("kangaroo"));
    ASSERT_TRUE(X11WaitFor([&] { return frames.Shown != nullptr; }));
    // The first hit is shown without any key or click in the list. It is kept so that the arrow
    // key's effect can be told apart from it.
    TCustomVdkData* first = frames.Shown;

    typist.Press(vdk::VK_DOWN);
    EXPECT_TRUE(X11WaitFor([&] { return frames.Shown && frames.Shown != first; }))
        << "the arrow key did not move through the hits";
    // The list moved but the keyboard stayed in the box, which is why the next letter still
    // extends the search text.
    EXPECT_EQ(QApplication::focusWidget(), panel.FindEdit);

    // The box now reads "kangaroox", which no phrase contains.
    typist.TypeHeld(QStringLiteral("x"), 60ms);
    EXPECT_TRUE(X11WaitFor([&] { return editor.ViewMode() == TTreeViewMode::tvmNormal; }))
        << "a text without hits should bring the tree back";
    EXPECT_EQ(search.GetSearchHitCount(), 0);
    typist.Sink().RestoreSpareKeys();
}
